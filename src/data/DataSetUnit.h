#pragma once
// A database table read row by row, standing where the reader/writer and the
// layers take "a data set": open, first, next, end, the current row number, the
// fields with their display labels and type codes, and the current row's values.
// TSqlDataSet gives one over a Qt SQL connection.
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <vector>

struct TKVRDataSetField {
    QString DisplayLabel;
    int DataType = 1; // the attribute table's type codes
};

class TKVRDataSet {
public:
    virtual ~TKVRDataSet() = default;
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual bool Active() const = 0;
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual void Last() = 0;
    virtual bool Eof() const = 0;
    virtual int RecNo() const = 0; // 1-based; 0 without rows
    virtual int RecordCount() const = 0;
    virtual int FieldCount() const = 0;
    virtual TKVRDataSetField Field(int i) const = 0;
    virtual QVariant Value(int i) const = 0;
    virtual QString LastError() const { return {}; }
};

// All rows of one table (or of a SELECT statement) of a Qt SQL connection, read
// when opened. Table names are quoted by the driver, never pasted into SQL.
class TSqlDataSet : public TKVRDataSet {
public:
    TSqlDataSet(QSqlDatabase database, QString tableName);
    bool Open() override;
    void Close() override;
    bool Active() const override { return m_active; }
    void First() override { m_row = 0; }
    void Next() override {
        if (m_row < int(m_rows.size())) ++m_row;
    }
    void Last() override { m_row = m_rows.empty() ? 0 : int(m_rows.size()) - 1; }
    bool Eof() const override { return m_row >= int(m_rows.size()); }
    int RecNo() const override { return m_rows.empty() ? 0 : m_row + 1; }
    int RecordCount() const override { return int(m_rows.size()); }
    int FieldCount() const override { return int(m_fields.size()); }
    TKVRDataSetField Field(int i) const override { return m_fields.at(std::size_t(i)); }
    QVariant Value(int i) const override;
    QString LastError() const override { return m_error; }

private:
    QSqlDatabase m_database;
    QString m_tableName;
    bool m_active = false;
    std::vector<TKVRDataSetField> m_fields;
    std::vector<std::vector<QVariant>> m_rows;
    int m_row = 0;
    QString m_error;
};

#pragma once
// A database table read row by row, standing where the reader/writer and the
// layers take "a data set": open, first, next, end, the current row number, the
// fields with their display labels and type codes, and the current row's values.
// TSqlDataSet gives one over a Qt SQL connection.
#include <QSqlDatabase>
#include <QString>
#include <QMetaType>
#include <QVariant>
#include <vector>

struct TKVRDataSetField {
    QString DisplayLabel;
    int DataType = 1; // the attribute table's type codes
};

// The attribute table's type code of a Qt SQL field type.
int FieldTypeCode(QMetaType type);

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
// when opened. Table names go through our identifier quoting (TSqlQuoter), never
// pasted into SQL as they are. Statement text set with SetSQL is run only when it
// is a single SELECT or WITH statement; on PostgreSQL it runs inside a read-only
// transaction that is rolled back afterwards.
class TSqlDataSet : public TKVRDataSet {
public:
    TSqlDataSet(QSqlDatabase database, QString tableName = QString());
    // "SELECT *" and "FROM " + the quoted table name, as two lines.
    void SetTableName(const QString& tableName);
    // A statement of the caller's (a saved query, the query builder's text).
    void SetSQL(const QString& sql);
    const QString& SQL() const { return m_sql; }
    const QString& TableName() const { return m_tableName; }
    void SetDatabase(QSqlDatabase database) { Close(); m_database = std::move(database); }
    const QSqlDatabase& Database() const { return m_database; }
    bool Open() override;
    void Close() override;
    bool Active() const override { return m_active; }
    void First() override { m_row = 0; }
    void Next() override {
        if (m_row < m_rowCount) ++m_row;
    }
    void Last() override { m_row = m_rowCount == 0 ? 0 : m_rowCount - 1; }
    bool Eof() const override { return m_row >= m_rowCount; }
    int RecNo() const override { return m_rowCount == 0 ? 0 : m_row + 1; }
    int RecordCount() const override { return m_rowCount; }
    int FieldCount() const override { return int(m_fields.size()); }
    TKVRDataSetField Field(int i) const override { return m_fields.at(std::size_t(i)); }
    QVariant Value(int i) const override;
    QString LastError() const override { return m_error; }

private:
    QSqlDatabase m_database;
    QString m_tableName;
    QString m_sql;
    bool m_active = false;
    std::vector<TKVRDataSetField> m_fields;
    std::vector<QVariant> m_values; // row after row, FieldCount() values each
    int m_rowCount = 0;
    int m_row = 0;
    QString m_error;
};

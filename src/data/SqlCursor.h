#pragma once
// A query that is read a batch at a time, so that a window shows the first rows of
// a large result without reading the rest. On PostgreSQL (whose driver would fetch
// the whole result at once) the statement runs as a server-side cursor inside a
// read-only transaction that is rolled back when the last cursor of the connection
// closes. Only a single SELECT or WITH statement is run.
#include <QAbstractTableModel>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

class QSqlQuery;

// A read-only transaction on a PostgreSQL connection shared by every reader of
// that connection: the first use begins it, the last ends it with a rollback
// (so that nothing a statement called stays changed). Other engines: nothing.
bool BeginReadOnlyUse(QSqlDatabase& database, QString* error);
void EndReadOnlyUse(QSqlDatabase& database);

class TSqlCursorQuery {
public:
    explicit TSqlCursorQuery(QSqlDatabase database);
    ~TSqlCursorQuery();
    TSqlCursorQuery(const TSqlCursorQuery&) = delete;
    TSqlCursorQuery& operator=(const TSqlCursorQuery&) = delete;

    // False (LastError set) when the text is refused or the statement fails.
    bool Open(const QString& sql);
    void Close();
    bool IsOpen() const { return m_open; }
    bool AtEnd() const { return m_atEnd; }
    const QSqlRecord& Record() const { return m_record; }
    // Appends up to count further rows; the number appended.
    int Fetch(int count, std::vector<std::vector<QVariant>>& rows);
    const QString& LastError() const { return m_error; }
    QSqlDatabase Database() const { return m_database; }

private:
    bool FetchPostgreSQL(int count, std::vector<std::vector<QVariant>>& rows, int& added);

    QSqlDatabase m_database;
    std::unique_ptr<QSqlQuery> m_query;
    QSqlRecord m_record;
    QString m_cursor;     // PostgreSQL cursor name
    bool m_postgres = false;
    bool m_inTransaction = false;
    bool m_open = false;
    bool m_atEnd = true;
    QString m_error;
};

// The rows of a cursor query as a table model that fetches more as a view scrolls.
// NULL shows as "(null)".
class TSqlResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kBatch = 256;
    explicit TSqlResultModel(QObject* parent = nullptr);
    ~TSqlResultModel() override;

    // Runs the statement and reads its first batch; false (LastError) on failure.
    bool SetQuery(QSqlDatabase database, const QString& sql);
    void Clear();
    bool IsActive() const { return m_query && m_query->IsOpen(); }
    const QString& LastError() const { return m_error; }
    QVariant RawValue(int row, int column) const;
    const QSqlRecord& Record() const { return m_record; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent = QModelIndex()) const override;
    void fetchMore(const QModelIndex& parent = QModelIndex()) override;

private:
    std::unique_ptr<TSqlCursorQuery> m_query;
    QSqlRecord m_record;
    std::vector<std::vector<QVariant>> m_rows;
    QString m_error;
};

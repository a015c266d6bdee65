/*
 * Runs one checked read statement and hands out its rows in batches, either directly or through a
 * table model that grows as a view scrolls. Open checks and starts the statement and notes its
 * fields, Fetch copies rows out until the result ends, and Close releases the query. PostgreSQL is
 * read by FETCH statements on a named cursor, other engines by stepping through the running query.
 * A count per connection name, shared by the cursors of this process, decides when the PostgreSQL
 * transaction begins and ends.
 */
#include "data/SqlCursor.h"

#include "data/SqlIdentifiers.h"
#include "data/SqlStatement.h"
#include "data/SqlWhereClause.h"

#include <QAtomicInt>
#include <QHash>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>

namespace {
// Gives each cursor its own number. Cursors of one connection live in the same transaction, where
// two with the same name would clash.
QAtomicInt g_cursorNumber;
// Open cursors per PostgreSQL connection: the first begins the read-only
// transaction, the last rolls it back.
QHash<QString, int>& TransactionUsers() {
    static QHash<QString, int> users;
    return users;
}
} // namespace

bool BeginReadOnlyUse(QSqlDatabase& database, QString* error) {
    if (SqlDialectOf(database) != TSqlDialect::sdPostgreSQL) return true;
    // A new connection name starts at 0. Two readers take the count to 1, with BEGIN, and then to
    // 2; the first EndReadOnlyUse brings it back to 1 and the second sends ROLLBACK. So a
    // successful call here needs exactly one matching end.
    int& users = TransactionUsers()[database.connectionName()];
    if (users == 0) {
        QSqlQuery begin(database);
        if (!begin.exec(QStringLiteral("BEGIN READ ONLY"))) {
            if (error) *error = begin.lastError().text();
            // A count left at 0 would let a stray EndReadOnlyUse take it to -1 and send a
            // ROLLBACK; without an entry that call does nothing.
            TransactionUsers().remove(database.connectionName());
            return false;
        }
    }
    ++users;
    return true;
}

void EndReadOnlyUse(QSqlDatabase& database) {
    if (SqlDialectOf(database) != TSqlDialect::sdPostgreSQL) return;
    auto it = TransactionUsers().find(database.connectionName());
    if (it == TransactionUsers().end()) return;
    if (--*it > 0) return;
    // The entry goes before the ROLLBACK is sent, so the next reader begins afresh whatever the
    // result.
    TransactionUsers().erase(it);
    QSqlQuery rollback(database);
    rollback.exec(QStringLiteral("ROLLBACK"));
}

TSqlCursorQuery::TSqlCursorQuery(QSqlDatabase database) : m_database(std::move(database)) {}

// Closing here gives back this cursor's share of the transaction, which would otherwise stay open.
TSqlCursorQuery::~TSqlCursorQuery() { Close(); }

bool TSqlCursorQuery::Open(const QString& sql) {
    // Makes the object reusable: an earlier statement is ended before the new one is checked, even
    // if the new one is then refused.
    Close();
    m_error.clear();
    if (!m_database.isOpen()) {
        m_error = QStringLiteral("The database is not open.");
        return false;
    }
    const TSqlDialect dialect = SqlDialectOf(m_database);
    const TSqlStatementCheck check = CheckReadStatement(sql, dialect);
    if (!check.Ok) {
        m_error = check.Error;
        return false;
    }
    m_postgres = dialect == TSqlDialect::sdPostgreSQL;
    m_query = std::make_unique<QSqlQuery>(m_database);
    // Has to be set before the statement runs. It lets the driver drop rows already passed instead
    // of keeping them for moving back.
    m_query->setForwardOnly(true);
    if (m_postgres) {
        if (!BeginReadOnlyUse(m_database, &m_error)) {
            m_query.reset();
            return false;
        }
        // Set only after a successful begin, so that Close ends the shared use once and only if
        // this object holds it.
        m_inTransaction = true;
        m_cursor = QStringLiteral("ostrel_cursor_%1").arg(g_cursorNumber.fetchAndAddRelaxed(1) + 1);
        if (!m_query->exec(QStringLiteral("DECLARE ") + m_cursor + QStringLiteral(" NO SCROLL CURSOR FOR ") + check.Statement)) {
            // The error text must be read before Close, which destroys the query. As m_open is
            // still false, Close sends no CLOSE for the cursor but does end the transaction use.
            m_error = m_query->lastError().text();
            Close();
            return false;
        }
        // The field names come with the first (empty) fetch.
        if (!m_query->exec(QStringLiteral("FETCH FORWARD 0 FROM ") + m_cursor)) {
            m_error = m_query->lastError().text();
            Close();
            return false;
        }
        m_record = m_query->record();
    } else {
        if (!m_query->exec(check.Statement)) {
            m_error = m_query->lastError().text();
            Close();
            return false;
        }
        m_record = m_query->record();
    }
    m_open = true;
    m_atEnd = false;
    return true;
}

bool TSqlCursorQuery::FetchPostgreSQL(int count, std::vector<std::vector<QVariant>>& rows, int& added) {
    // Running the next FETCH on the same query object replaces the previous batch, so the rows are
    // copied out in full below. A failure returns before any row is added.
    if (!m_query->exec(QStringLiteral("FETCH FORWARD %1 FROM ").arg(count) + m_cursor)) {
        m_error = m_query->lastError().text();
        return false;
    }
    const int fields = m_record.count();
    while (m_query->next()) {
        std::vector<QVariant> row(static_cast<std::size_t>(fields));
        for (int i = 0; i < fields; ++i) row[std::size_t(i)] = m_query->value(i);
        rows.push_back(std::move(row));
        ++added;
    }
    return true;
}

int TSqlCursorQuery::Fetch(int count, std::vector<std::vector<QVariant>>& rows) {
    if (!m_open || m_atEnd || count <= 0) return 0;
    int added = 0;
    if (m_postgres) {
        if (!FetchPostgreSQL(count, rows, added)) {
            // The failed statement aborted the transaction: end it now.
            const QString error = m_error;
            Close();
            m_error = error;
            return added;
        }
        // A short batch means the end. With 300 rows and batches of 256 the second adds 44 and
        // ends; with 512 rows a third fetch, adding none, finds the end.
        if (added < count) m_atEnd = true;
        return added;
    }
    const int fields = m_record.count();
    while (added < count) {
        if (!m_query->next()) {
            // next() returns false at the end and on an error alike, and only lastError tells them
            // apart. Rows read before the error stay in the result and are counted.
            if (m_query->lastError().isValid()) m_error = m_query->lastError().text();
            m_atEnd = true;
            break;
        }
        std::vector<QVariant> row(static_cast<std::size_t>(fields));
        for (int i = 0; i < fields; ++i) row[std::size_t(i)] = m_query->value(i);
        rows.push_back(std::move(row));
        ++added;
    }
    return added;
}

// Can be called repeatedly. The cursor is closed and the query destroyed before the transaction
// use ends. m_error and m_record are kept, so the caller can still read why a statement failed.
void TSqlCursorQuery::Close() {
    if (m_query && m_postgres && !m_cursor.isEmpty() && m_open) m_query->exec(QStringLiteral("CLOSE ") + m_cursor);
    m_query.reset();
    if (m_inTransaction) {
        EndReadOnlyUse(m_database);
        m_inTransaction = false;
    }
    m_query.reset();
    m_cursor.clear();
    m_open = false;
    m_atEnd = true;
}

TSqlResultModel::TSqlResultModel(QObject* parent) : QAbstractTableModel(parent) {}
TSqlResultModel::~TSqlResultModel() = default;

bool TSqlResultModel::SetQuery(QSqlDatabase database, const QString& sql) {
    beginResetModel();
    // Replacing the old query closes its cursor before the new one opens. The first batch is read
    // inside the model reset, so views meet it as part of the new table and not as inserted rows.
    m_query = std::make_unique<TSqlCursorQuery>(std::move(database));
    m_rows.clear();
    m_record = QSqlRecord();
    bool ok = m_query->Open(sql);
    if (ok) {
        m_record = m_query->Record();
        m_query->Fetch(kBatch, m_rows);
        // Fetch returns only a count, so a failure shows in LastError alone. Rows read before it
        // are then dropped.
        m_error = m_query->LastError();
        ok = m_error.isEmpty();
        if (!ok) {
            m_rows.clear();
            m_record = QSqlRecord();
            m_query.reset();
        }
    } else {
        m_error = m_query->LastError();
        m_query.reset();
    }
    endResetModel();
    return ok;
}

void TSqlResultModel::Clear() {
    beginResetModel();
    m_query.reset();
    m_rows.clear();
    m_record = QSqlRecord();
    endResetModel();
}

QVariant TSqlResultModel::RawValue(int row, int column) const {
    // An index outside the rows fetched so far gives an invalid value and does not fetch more.
    if (row < 0 || row >= int(m_rows.size()) || column < 0 || column >= int(m_rows[std::size_t(row)].size())) return {};
    return m_rows[std::size_t(row)][std::size_t(column)];
}

// A valid parent is a cell, and cells have no children. The count covers only rows already
// fetched.
int TSqlResultModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }
int TSqlResultModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_record.count(); }

QVariant TSqlResultModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    const QVariant v = RawValue(index.row(), index.column());
    // The caption is for display only; the edit role gets an empty value, so the caption is not
    // taken for data.
    if (v.isNull()) return role == Qt::DisplayRole ? QVariant(NullValueCaption()) : QVariant();
    // Floating values are shown with 15 significant digits and no digit grouping, so
    // coordinates read in full (the view's own text would cut 4101610.5 to 4.10161e+06).
    if (role == Qt::DisplayRole && (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)) {
        QLocale locale;
        locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
        return locale.toString(v.toDouble(), 'g', 15);
    }
    return v;
}

QVariant TSqlResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return m_record.fieldName(section);
    return section + 1;
}

// Also false after a failed fetch, which either closes the query or marks it as at its end, so a
// view does not keep asking.
bool TSqlResultModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && m_query && m_query->IsOpen() && !m_query->AtEnd();
}

void TSqlResultModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    // Rows go into a separate list first because beginInsertRows needs the exact range before
    // m_rows changes. With 256 rows held and 44 new ones the range is 256 to 299.
    std::vector<std::vector<QVariant>> more;
    const int added = m_query->Fetch(kBatch, more);
    if (added > 0) {
        beginInsertRows(QModelIndex(), int(m_rows.size()), int(m_rows.size()) + added - 1);
        for (auto& row : more) m_rows.push_back(std::move(row));
        endInsertRows();
    }
    if (!m_query->LastError().isEmpty()) m_error = m_query->LastError();
}

#pragma once
// Table, field and alias names in SQL text. Every name that goes into a statement
// passes through TSqlQuoter: double quotes with inner quotes doubled, or square
// brackets for Access databases. QSqlDriver::escapeIdentifier is not used: it
// leaves a name that already looks quoted ("..." or [...]) as it is, and its
// handling of dots and quotes differs between drivers.
#include "model/Exception.h"

#include <QSet>
#include <QSqlDatabase>
#include <QString>

OSTREL_DECLARE_ERROR(ESqlIdentifierError, Exception)

// The SQL dialect of a connection, as far as quoting and statements differ.
enum class TSqlDialect { sdSQLite, sdPostgreSQL, sdAccess, sdOdbc };

// The property of a QSqlDatabase's driver that our connection opener sets to name
// an ODBC connection's dialect ("access" for the MDB driver).
inline constexpr const char* kOstrelSqlDialectProperty = "ostrelSqlDialect";

TSqlDialect SqlDialectOf(const QSqlDatabase& database);

// The reserved words of standard SQL (upper case).
const QSet<QString>& StandardSqlKeywords();
// The keywords of the SQLite library (sqlite3_keyword_name), upper case.
const QSet<QString>& SQLiteKeywords();
// The keywords a PostgreSQL server lists in pg_get_keywords(), upper case; empty
// when the query fails.
QSet<QString> PostgreSQLKeywords(const QSqlDatabase& database);

class TSqlQuoter {
public:
    explicit TSqlQuoter(TSqlDialect dialect = TSqlDialect::sdSQLite, QSet<QString> engineKeywords = {});
    // The quoter of an open connection, with the engine's own keywords.
    static TSqlQuoter ForDatabase(const QSqlDatabase& database);

    TSqlDialect Dialect() const { return m_dialect; }
    // The name always quoted. Throws ESqlIdentifierError for an empty name, a name
    // holding a NUL character, and, on Access, a name holding "[" or "]" (which
    // Access names cannot hold and its brackets cannot escape).
    QString Quoted(const QString& name) const;
    // The name bare when that is safe: a plain identifier (letters, digits and "_",
    // not starting with a digit) that is no reserved word of the standard or of the
    // engine and, on PostgreSQL, is all lower case; otherwise Quoted(name).
    QString Name(const QString& name) const;
    bool IsKeyword(const QString& word) const;

private:
    TSqlDialect m_dialect;
    QSet<QString> m_engineKeywords;
};

/*
 * Turns table, field and alias names into text that can stand in an SQL statement of the connected
 * engine. ForDatabase works out the dialect from the driver, collects the engine's keywords for
 * SQLite or PostgreSQL and builds a TSqlQuoter from the two. Name then leaves a name bare or hands
 * it to Quoted, with IsPlainIdentifier and IsKeyword deciding which. The keyword lists are
 * function-local statics filled on first use; the PostgreSQL one is a cache behind a mutex,
 * because it is read from the server through the open connection.
 */
#include "data/SqlIdentifiers.h"

#include <QHash>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QVariant>
#include <sqlite3.h>

namespace {
// Reserved words of SQL:2016 and of SQL-92 (which some engines still reserve).
const char* const kStandardWords[] = {
    "ABS", "ABSOLUTE", "ACTION", "ADD", "ALL", "ALLOCATE", "ALTER", "AND", "ANY", "ARE", "ARRAY", "AS", "ASC",
    "ASENSITIVE", "ASSERTION", "ASYMMETRIC", "AT", "ATOMIC", "AUTHORIZATION", "AVG", "BEGIN", "BETWEEN", "BIGINT",
    "BINARY", "BIT", "BIT_LENGTH", "BLOB", "BOOLEAN", "BOTH", "BY", "CALL", "CALLED", "CASCADE", "CASCADED", "CASE",
    "CAST", "CATALOG", "CEIL", "CEILING", "CHAR", "CHARACTER", "CHARACTER_LENGTH", "CHAR_LENGTH", "CHECK", "CLOB",
    "CLOSE", "COALESCE", "COLLATE", "COLLATION", "COLUMN", "COMMIT", "CONDITION", "CONNECT", "CONNECTION",
    "CONSTRAINT", "CONSTRAINTS", "CONTINUE", "CONVERT", "CORRESPONDING", "COUNT", "CREATE", "CROSS", "CUBE",
    "CURRENT", "CURRENT_DATE", "CURRENT_ROLE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR",
    "CYCLE", "DATE", "DAY", "DEALLOCATE", "DEC", "DECIMAL", "DECLARE", "DEFAULT", "DEFERRABLE", "DEFERRED",
    "DELETE", "DEREF", "DESC", "DESCRIBE", "DESCRIPTOR", "DETERMINISTIC", "DIAGNOSTICS", "DISCONNECT", "DISTINCT",
    "DO", "DOMAIN", "DOUBLE", "DROP", "DYNAMIC", "EACH", "ELEMENT", "ELSE", "ELSEIF", "END", "ESCAPE", "EXCEPT",
    "EXCEPTION", "EXEC", "EXECUTE", "EXISTS", "EXIT", "EXTERNAL", "EXTRACT", "FALSE", "FETCH", "FILTER", "FIRST",
    "FLOAT", "FLOOR", "FOR", "FOREIGN", "FOUND", "FREE", "FROM", "FULL", "FUNCTION", "GET", "GLOBAL", "GO", "GOTO",
    "GRANT", "GROUP", "GROUPING", "HANDLER", "HAVING", "HOLD", "HOUR", "IDENTITY", "IF", "IMMEDIATE", "IN",
    "INDICATOR", "INITIALLY", "INNER", "INOUT", "INPUT", "INSENSITIVE", "INSERT", "INT", "INTEGER", "INTERSECT",
    "INTERVAL", "INTO", "IS", "ISOLATION", "ITERATE", "JOIN", "KEY", "LANGUAGE", "LARGE", "LAST", "LATERAL",
    "LEADING", "LEAVE", "LEFT", "LEVEL", "LIKE", "LIMIT", "LOCAL", "LOCALTIME", "LOCALTIMESTAMP", "LOOP", "LOWER",
    "MATCH", "MAX", "MEMBER", "MERGE", "METHOD", "MIN", "MINUTE", "MOD", "MODIFIES", "MODULE", "MONTH", "MULTISET",
    "NAMES", "NATIONAL", "NATURAL", "NCHAR", "NCLOB", "NEW", "NEXT", "NO", "NONE", "NOT", "NULL", "NULLIF",
    "NUMERIC", "OCTET_LENGTH", "OF", "OFFSET", "OLD", "ON", "ONLY", "OPEN", "OPTION", "OR", "ORDER", "OUT",
    "OUTER", "OUTPUT", "OVER", "OVERLAPS", "OVERLAY", "PAD", "PARAMETER", "PARTIAL", "PARTITION", "POSITION",
    "PRECISION", "PREPARE", "PRESERVE", "PRIMARY", "PRIOR", "PRIVILEGES", "PROCEDURE", "PUBLIC", "RANGE", "READ",
    "READS", "REAL", "RECURSIVE", "REF", "REFERENCES", "REFERENCING", "RELATIVE", "RELEASE", "REPEAT", "RESIGNAL",
    "RESTRICT", "RESULT", "RETURN", "RETURNS", "REVOKE", "RIGHT", "ROLLBACK", "ROLLUP", "ROW", "ROWS",
    "SAVEPOINT", "SCHEMA", "SCOPE", "SCROLL", "SEARCH", "SECOND", "SECTION", "SELECT", "SENSITIVE", "SESSION",
    "SESSION_USER", "SET", "SIGNAL", "SIMILAR", "SIZE", "SMALLINT", "SOME", "SPACE", "SPECIFIC", "SPECIFICTYPE",
    "SQL", "SQLCODE", "SQLERROR", "SQLEXCEPTION", "SQLSTATE", "SQLWARNING", "START", "STATIC", "SUBMULTISET",
    "SUBSTRING", "SUM", "SYMMETRIC", "SYSTEM", "SYSTEM_USER", "TABLE", "TABLESAMPLE", "TEMPORARY", "THEN", "TIME",
    "TIMESTAMP", "TIMEZONE_HOUR", "TIMEZONE_MINUTE", "TO", "TRAILING", "TRANSACTION", "TRANSLATE",
    "TRANSLATION", "TREAT", "TRIGGER", "TRIM", "TRUE", "UNDO", "UNION", "UNIQUE", "UNKNOWN", "UNNEST", "UNTIL",
    "UPDATE", "UPPER", "USAGE", "USER", "USING", "VALUE", "VALUES", "VARCHAR", "VARYING", "VIEW", "WHEN",
    "WHENEVER", "WHERE", "WHILE", "WINDOW", "WITH", "WITHIN", "WITHOUT", "WORK", "WRITE", "YEAR", "ZONE"};

// Accepts ASCII letters, digits and "_" and nothing else, so a name with an accented letter, a
// blank or a dot goes on to be quoted. A digit passes from the second character on: "a1" is plain,
// "1a" is not. An empty name is not plain, which makes Name pass it to Quoted, where it is
// refused.
bool IsPlainIdentifier(const QString& name) {
    if (name.isEmpty()) return false;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool letter = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                            (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('_');
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!letter && !(digit && i > 0)) return false;
    }
    return true;
}
} // namespace

// Driver names are matched by prefix, so a name with a suffix after "QPSQL" or "QODBC" still
// counts. Any other driver name falls through to SQLite.
TSqlDialect SqlDialectOf(const QSqlDatabase& database) {
    const QString driver = database.driverName();
    if (driver.startsWith(QLatin1String("QPSQL"))) return TSqlDialect::sdPostgreSQL;
    if (driver.startsWith(QLatin1String("QODBC"))) {
        const QSqlDriver* d = database.driver();
        // ODBC says nothing about the engine behind it, so the dialect comes from the property set
        // on the driver object. When the property is missing, its string is empty and the
        // connection is treated as general ODBC, which gets double quotes instead of brackets.
        if (d && d->property(kOstrelSqlDialectProperty).toString() == QLatin1String("access"))
            return TSqlDialect::sdAccess;
        return TSqlDialect::sdOdbc;
    }
    return TSqlDialect::sdSQLite;
}

// The set is built once, on the first call; C++ makes that initialisation thread-safe, and the
// returned reference stays valid until the program ends.
const QSet<QString>& StandardSqlKeywords() {
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char* w : kStandardWords) set.insert(QString::fromLatin1(w));
        return set;
    }();
    return words;
}

const QSet<QString>& SQLiteKeywords() {
    static const QSet<QString> words = [] {
        QSet<QString> set;
        // Asking the linked library keeps the list in step with the SQLite that will parse the
        // statements.
        const int count = sqlite3_keyword_count();
        for (int i = 0; i < count; ++i) {
            const char* name = nullptr;
            int length = 0;
            // SQLite's keyword names are not zero-terminated, so the length must be passed on;
            // without it the string would run into the text that follows.
            if (sqlite3_keyword_name(i, &name, &length) == SQLITE_OK && name)
                set.insert(QString::fromLatin1(name, length).toUpper());
        }
        return set;
    }();
    return words;
}

QSet<QString> PostgreSQLKeywords(const QSqlDatabase& database) {
    // One list per server connection name; the server's keywords do not change
    // while it runs.
    static QMutex mutex;
    static QHash<QString, QSet<QString>> cache;
    // The lock is held during the query too, so two threads cannot fill the cache at the same
    // time; a second caller waits for the first one's round trip to the server.
    QMutexLocker lock(&mutex);
    // The line feeds keep the three parts apart, so that the end of one cannot be taken for the
    // start of the next.
    const QString key = database.connectionName() + QLatin1Char('\n') + database.hostName() + QLatin1Char('\n') +
                        QString::number(database.port());
    auto it = cache.find(key);
    if (it != cache.end() && !it->isEmpty()) return *it;
    QSet<QString> set;
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (query.exec(QStringLiteral("SELECT word FROM pg_get_keywords()")))
        while (query.next()) set.insert(query.value(0).toString().toUpper());
    // An empty set means that the query failed or gave no rows. It is not stored, so the next call
    // asks the server again instead of keeping the failure.
    if (!set.isEmpty()) cache.insert(key, set);
    return set;
}

TSqlQuoter::TSqlQuoter(TSqlDialect dialect, QSet<QString> engineKeywords)
    : m_dialect(dialect), m_engineKeywords(std::move(engineKeywords)) {
    // Lets a default-constructed quoter know SQLite's keywords without a connection. For the other
    // dialects an empty set stays empty, and IsKeyword then goes by the standard words alone.
    if (m_dialect == TSqlDialect::sdSQLite && m_engineKeywords.isEmpty()) m_engineKeywords = SQLiteKeywords();
}

// Access and general ODBC have no keyword list to ask for here, so their quoters start with an
// empty engine set.
TSqlQuoter TSqlQuoter::ForDatabase(const QSqlDatabase& database) {
    const TSqlDialect dialect = SqlDialectOf(database);
    switch (dialect) {
    case TSqlDialect::sdPostgreSQL: return TSqlQuoter(dialect, PostgreSQLKeywords(database));
    case TSqlDialect::sdSQLite: return TSqlQuoter(dialect, SQLiteKeywords());
    default: return TSqlQuoter(dialect);
    }
}

// Both sets hold upper-case words, so the word is raised first: "order" and "Order" both match
// "ORDER". A new source of engine keywords must supply upper case as well, or its words will not
// be found.
bool TSqlQuoter::IsKeyword(const QString& word) const {
    const QString upper = word.toUpper();
    return StandardSqlKeywords().contains(upper) || m_engineKeywords.contains(upper);
}

QString TSqlQuoter::Quoted(const QString& name) const {
    if (name.isEmpty()) throw ESqlIdentifierError(QStringLiteral("A table or field name is empty."));
    // The NUL is taken out of the copy shown in the message, so that the message text itself does
    // not carry one.
    if (name.contains(QChar(0)))
        throw ESqlIdentifierError(QStringLiteral("The name \"%1\" holds a NUL character.").arg(QString(name).remove(QChar(0))));
    if (m_dialect == TSqlDialect::sdAccess) {
        if (name.contains(QLatin1Char('[')) || name.contains(QLatin1Char(']')))
            throw ESqlIdentifierError(
                QStringLiteral("The name \"%1\" cannot be used in an Access database: it holds \"[\" or \"]\".").arg(name));
        return QLatin1Char('[') + name + QLatin1Char(']');
    }
    // A quote inside the name is doubled so that it does not end the identifier: a"b becomes
    // "a""b". This form serves SQLite, PostgreSQL and general ODBC.
    QString inner = name;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

// PostgreSQL folds bare names to lower case, so there a bare Wells would look for wells; it is
// returned as "Wells" in quotes, while wells stays bare. On SQLite, Wells stays bare. Because the
// fallback is Quoted, this method can throw the same errors.
QString TSqlQuoter::Name(const QString& name) const {
    if (IsPlainIdentifier(name) && !IsKeyword(name) &&
        (m_dialect != TSqlDialect::sdPostgreSQL || name == name.toLower()))
        return name;
    return Quoted(name);
}

/*
 * Creates a database in the constructor and drops it in the destructor. Both statements go through
 * a short-lived connection to the server's postgres database, because a session cannot drop the
 * database it is connected to. When the environment names no server or the creation fails, the
 * object stays unavailable and keeps the reason, and the destructor then drops nothing.
 */
#include "support/PgTestServer.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <unistd.h>

namespace {
// Numbers both connections and databases: the first object's database gets 0, its admin connection
// 1.
QAtomicInt g_number;

// Runs one statement on the server's maintenance database.
bool AdminExec(const TConnectionParams& server, const QString& sql, QString* error) {
    const QString name = QStringLiteral("ostrel-pg-admin-%1").arg(g_number.fetchAndAddRelaxed(1));
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(server.Host);
        db.setPort(server.Port);
        db.setUserName(server.User);
        db.setDatabaseName(QStringLiteral("postgres"));
        db.setConnectOptions(QStringLiteral("connect_timeout=15"));
        if (!db.open()) {
            if (error) *error = db.lastError().text();
        } else {
            QSqlQuery q(db);
            ok = q.exec(sql);
            if (!ok && error) *error = q.lastError().text();
            // Releases the result before the connection closes.
            q = QSqlQuery();
            db.close();
        }
    }
    // Must follow the inner block: Qt warns that a connection is still in use while a QSqlDatabase
    // or query on it lives.
    QSqlDatabase::removeDatabase(name);
    return ok;
}
} // namespace

bool TPgTestDatabase::Required() {
    return !qEnvironmentVariableIsEmpty("OSTREL_REQUIRE_POSTGRES") || !qEnvironmentVariableIsEmpty("CI");
}

TPgTestDatabase::TPgTestDatabase() {
    const QString socket = qEnvironmentVariable("OSTREL_PG_SOCKET_DIR");
    if (socket.isEmpty()) {
        m_problem = QStringLiteral("OSTREL_PG_SOCKET_DIR is not set (run the tests through scripts/with-postgres)");
        return;
    }
    m_params.Kind = TDatabaseKind::dkPostgreSQL;
    m_params.Host = socket;
    m_params.Port = qEnvironmentVariableIntValue("OSTREL_PG_PORT");
    m_params.User = qEnvironmentVariable("OSTREL_PG_USER");
    // The process id separates test processes running at once. The name is all lower case, so it
    // works unquoted in the SQL.
    m_params.Database = QStringLiteral("ostrel_t%1_%2").arg(qint64(getpid())).arg(g_number.fetchAndAddRelaxed(1));
    QString error;
    if (!AdminExec(m_params, QStringLiteral("CREATE DATABASE ") + m_params.Database, &error)) {
        m_problem = error;
        return;
    }
    m_available = true;
}

TPgTestDatabase::~TPgTestDatabase() {
    // FORCE ends sessions still open on the database, which would otherwise make the drop fail.
    if (m_available)
        AdminExec(m_params, QStringLiteral("DROP DATABASE IF EXISTS ") + m_params.Database + QStringLiteral(" WITH (FORCE)"), nullptr);
}

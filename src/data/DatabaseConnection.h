#pragma once
// Connections to the databases that tables and queries are read from: SQLite
// files (the default), PostgreSQL servers, Access files through the MDB ODBC
// driver, and other ODBC drivers. A connection is described by TConnectionParams,
// whose text form (the "connection string" of saved query files) never holds a
// password: passwords are asked for, and kept only in the keyring when the user
// asks for that.
#include "data/SqlIdentifiers.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

class TSecretStore;

enum class TDatabaseKind { dkSQLite, dkPostgreSQL, dkAccess, dkOdbc };

struct TConnectionParams {
    TDatabaseKind Kind = TDatabaseKind::dkSQLite;
    QString Database;   // the file (SQLite, Access, file-based ODBC) or the server's database name
    QString Host;       // server host, or a socket folder for PostgreSQL
    int Port = 0;       // 0: the driver's default
    QString User;
    QString OdbcDriver; // the ODBC driver's name (Access: the MDB driver)

    bool IsServer() const;
    // "Driver=...;Database=...;..." with values holding ";", "{", "}" or outer blanks
    // wrapped in {...} ("}" doubled). Never holds a password.
    QString ConnectionString() const;
    // Reads our own form, and the older provider form
    // ("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=...", which names an Access
    // file). Password items are dropped. Nullopt (and error set) when the text
    // names no database.
    static std::optional<TConnectionParams> Parse(const QString& text, QString* error = nullptr);
    // The ODBC connection string handed to the ODBC driver manager. The driver's
    // name is wrapped in {...}. The installed drivers (MDB and SQLite) read their own
    // attributes without honouring braces, so a value holding ";", "{" or "}" (which
    // such a driver would split into attributes of its own) is refused: throws
    // Exception; a value with outer blanks is wrapped in {...}.
    QString OdbcConnectionString(const QString& password = QString()) const;
    // What the user is shown before connecting: "Host: ...", "Database: ...", "User: ...".
    QString Description() const;
    bool operator==(const TConnectionParams&) const = default;
};

// Wraps an ODBC connection-string value in {...}, doubling "}".
QString OdbcBraced(const QString& value);
// The value as an ODBC attribute value (see OdbcConnectionString); throws Exception.
QString OdbcValue(const QString& key, const QString& value);

// An installed ODBC driver as the driver manager's odbcinst.ini lists it.
struct TOdbcDriverInfo {
    QString Name;
    QString Description;
    QString Library;
};
// The drivers of odbcinst.ini (ODBCSYSINI/ODBCINSTINI, else /etc/odbcinst.ini) and
// of the user's ~/.odbcinst.ini.
QList<TOdbcDriverInfo> InstalledOdbcDrivers();
// The name of the first installed ODBC driver that reads Access (.mdb) files, or
// empty when there is none.
QString JetProviderName();

// One named Qt SQL connection, removed when this object goes.
class TDatabaseConnection {
public:
    TDatabaseConnection() = default;
    ~TDatabaseConnection();
    TDatabaseConnection(const TDatabaseConnection&) = delete;
    TDatabaseConnection& operator=(const TDatabaseConnection&) = delete;

    // Opens the connection (15 s connect time-out; on PostgreSQL a 30 s statement
    // time-out). readOnly: SQLite's read-only open, PostgreSQL's
    // default_transaction_read_only, ODBC's read-only access mode. False (and
    // error set) when it cannot be opened; nothing stays open then.
    bool Open(const TConnectionParams& params, const QString& password, bool readOnly, QString* error = nullptr);
    void Close();
    bool IsOpen() const;
    bool ReadOnly() const { return m_readOnly; }
    QSqlDatabase Database() const;
    const TConnectionParams& Params() const { return m_params; }
    // The names of the database's tables, sorted.
    QStringList Tables() const;

private:
    QString m_name;
    TConnectionParams m_params;
    bool m_readOnly = false;
};

// What a connection opened from a file asks of the user.
class TConnectionPrompt {
public:
    virtual ~TConnectionPrompt() = default;
    // Shows the server's host, database and user before connecting; false cancels.
    virtual bool ConfirmServer(const TConnectionParams& params) = 0;
    // Asks for the password; nullopt cancels. remember: keep it in the keyring.
    virtual std::optional<QString> AskPassword(const TConnectionParams& params, bool& remember) = 0;
};

// Opens a read-only connection described by a file: a server is confirmed first;
// its password comes from the keyring (keyed by the connection string) or is asked
// for, and is kept in the keyring only when the user asks. A kept password that
// the server refuses is asked for again once. False (error set) when cancelled or
// when the connection fails.
bool OpenConnectionFromFile(TDatabaseConnection& connection, const TConnectionParams& params,
                            TConnectionPrompt* prompt, TSecretStore* secrets, QString* error);

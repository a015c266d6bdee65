/*
 * Describes database connections as text, finds installed ODBC drivers, and opens and closes named
 * Qt SQL connections. TConnectionParams::Parse reads a connection string through
 * SplitConnectionString, and ConnectionString writes one back; neither carries a password.
 * TDatabaseConnection::Open turns the parameters into driver settings and registers the connection
 * under m_name, which Close must later remove. OpenConnectionFromFile sits on top: for a server it
 * asks for confirmation, gets a password from the secret store or the user, and then opens
 * read-only.
 */
#include "data/DatabaseConnection.h"

#include "settings/ProgramIniFile.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

namespace {
struct TItem {
    QString Key;
    QString Value;
};

// Splits "key=value;key=value" where a value may be wrapped in {...} ("}}" for
// "}") or in "..." ('""' for '"').
QList<TItem> SplitConnectionString(const QString& text) {
    QList<TItem> items;
    int i = 0;
    const int n = text.size();
    while (i < n) {
        // Both searches start at the current piece. In "abc;Port=5" the semicolon (3) comes before
        // the equals sign (8), so "abc" has no value and reading goes on at 4.
        const int eq = text.indexOf(QLatin1Char('='), i);
        const int semi = text.indexOf(QLatin1Char(';'), i);
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            // A piece without "=": skipped.
            if (semi < 0) break;
            i = semi + 1;
            continue;
        }
        TItem item;
        item.Key = text.mid(i, eq - i).trimmed();
        int j = eq + 1;
        while (j < n && text[j] == QLatin1Char(' ')) ++j;
        // In a wrapped value a semicolon is ordinary text, and outer blanks are kept, unlike in a
        // bare value, which is trimmed.
        if (j < n && (text[j] == QLatin1Char('{') || text[j] == QLatin1Char('"'))) {
            const QChar close = text[j] == QLatin1Char('{') ? QLatin1Char('}') : QLatin1Char('"');
            ++j;
            while (j < n) {
                if (text[j] == close) {
                    // A doubled closing mark stands for one: {a}}b} gives a}b. A value whose
                    // closing mark is absent runs to the end of the text.
                    if (j + 1 < n && text[j + 1] == close) {
                        item.Value += close;
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                item.Value += text[j++];
            }
            // Anything between the closing mark and the next semicolon is dropped.
            const int after = text.indexOf(QLatin1Char(';'), j);
            i = after < 0 ? n : after + 1;
        } else {
            const int after = text.indexOf(QLatin1Char(';'), j);
            item.Value = text.mid(j, (after < 0 ? n : after) - j).trimmed();
            i = after < 0 ? n : after + 1;
        }
        items.append(item);
    }
    return items;
}

// Braces a value that has outer blanks or one of the marks the format uses, so that
// SplitConnectionString gives it back unchanged: a;b is written as {a;b}.
QString Value(const QString& value) {
    if (value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('{')) || value.contains(QLatin1Char('}')) ||
        value.contains(QLatin1Char('=')) || value.contains(QLatin1Char('"')) || value != value.trimmed())
        return OdbcBraced(value);
    return value;
}

// The suffix test also catches longer keys such as "Database Password". Case does not matter.
bool IsPasswordKey(const QString& key) {
    const QString k = key.toLower();
    return k == QLatin1String("password") || k == QLatin1String("pwd") || k.endsWith(QLatin1String("password"));
}

// Parse must accept each name given here, or a string written by ConnectionString could not be
// read back.
QString KindName(TDatabaseKind kind) {
    switch (kind) {
    case TDatabaseKind::dkPostgreSQL: return QStringLiteral("POSTGRESQL");
    case TDatabaseKind::dkAccess: return QStringLiteral("ACCESS");
    case TDatabaseKind::dkOdbc: return QStringLiteral("ODBC");
    default: return QStringLiteral("SQLITE");
    }
}

// Access files start with a 4-byte version word and the engine's name.
bool LooksLikeAccessFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = file.read(32);
    // The name takes 15 bytes after the 4-byte version word, hence at least 19 bytes; a shorter
    // file is no match.
    return head.size() >= 19 && (head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB");
}

// Appends to the list and keeps the entry already there when a name comes up twice, so the file
// read first wins. A file that does not exist adds nothing.
void ReadDriverFile(const QString& fileName, QList<TOdbcDriverInfo>& drivers) {
    if (!QFileInfo::exists(fileName)) return;
    QSettings ini(fileName, QSettings::IniFormat);
    for (const QString& group : ini.childGroups()) {
        // In odbcinst.ini the [ODBC] section holds settings of the driver manager and is not a
        // driver.
        if (group.compare(QLatin1String("ODBC"), Qt::CaseInsensitive) == 0) continue;
        ini.beginGroup(group);
        TOdbcDriverInfo info;
        info.Name = group;
        info.Description = ini.value(QStringLiteral("Description")).toString();
        info.Library = ini.value(QStringLiteral("Driver")).toString();
        ini.endGroup();
        bool known = false;
        for (const TOdbcDriverInfo& d : drivers) known = known || d.Name == info.Name;
        if (!known) drivers.append(info);
    }
}

// A registered driver is judged by its name, description and library together, so one registered
// under a neutral name is still found through its library. An unregistered one can only be judged
// by the name given.
bool IsSQLiteOdbcDriver(const QString& name) {
    for (const TOdbcDriverInfo& d : InstalledOdbcDrivers())
        if (d.Name.compare(name, Qt::CaseInsensitive) == 0)
            return (d.Name + d.Description + d.Library).contains(QLatin1String("sqlite"), Qt::CaseInsensitive);
    return name.contains(QLatin1String("sqlite"), Qt::CaseInsensitive);
}

// Shared by all connections of the process. It is atomic, so two threads opening at once get
// different numbers and thus different Qt connection names.
QAtomicInt g_connectionNumber;
} // namespace

// Doubles each closing brace, because a single one would end the value: a}b becomes {a}}b}. An
// opening brace needs no doubling.
QString OdbcBraced(const QString& value) {
    QString inner = value;
    inner.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + inner + QLatin1Char('}');
}

// Decides whether OpenConnectionFromFile asks for confirmation and a password. PostgreSQL counts
// as a server even with no host named; an ODBC source counts only when it has one.
bool TConnectionParams::IsServer() const {
    return Kind == TDatabaseKind::dkPostgreSQL || (Kind == TDatabaseKind::dkOdbc && !Host.isEmpty());
}

// Holds no password. OpenConnectionFromFile also uses this text as the key of the kept password,
// so a change in the order, names or quoting of the items makes passwords kept earlier impossible
// to find.
QString TConnectionParams::ConnectionString() const {
    QStringList items;
    items << QStringLiteral("Driver=") + KindName(Kind);
    if (!OdbcDriver.isEmpty()) items << QStringLiteral("OdbcDriver=") + Value(OdbcDriver);
    if (!Host.isEmpty()) items << QStringLiteral("Host=") + Value(Host);
    if (Port > 0) items << QStringLiteral("Port=") + QString::number(Port);
    // Written even when empty, unlike the optional items around it; Parse refuses a string whose
    // database is empty.
    items << QStringLiteral("Database=") + Value(Database);
    if (!User.isEmpty()) items << QStringLiteral("User=") + Value(User);
    return items.join(QLatin1Char(';'));
}

// Keys match in any case, unknown keys are ignored, and when a key is repeated the later item
// wins. On failure the result is nullopt, and the reason goes to error if the caller passed one.
std::optional<TConnectionParams> TConnectionParams::Parse(const QString& text, QString* error) {
    TConnectionParams params;
    bool provider = false;
    for (const TItem& item : SplitConnectionString(text)) {
        const QString key = item.Key.toLower();
        if (IsPasswordKey(key)) continue; // never taken from a file
        if (key == QLatin1String("driver")) {
            const QString v = item.Value.toUpper();
            if (v == QLatin1String("POSTGRESQL") || v == QLatin1String("QPSQL"))
                params.Kind = TDatabaseKind::dkPostgreSQL;
            else if (v == QLatin1String("ACCESS"))
                params.Kind = TDatabaseKind::dkAccess;
            else if (v == QLatin1String("ODBC") || v == QLatin1String("QODBC"))
                params.Kind = TDatabaseKind::dkOdbc;
            else if (v == QLatin1String("SQLITE") || v == QLatin1String("QSQLITE"))
                params.Kind = TDatabaseKind::dkSQLite;
            else {
                if (error) *error = QStringLiteral("Unknown database driver \"%1\".").arg(item.Value);
                return std::nullopt;
            }
        } else if (key == QLatin1String("provider")) {
            // The older form names the Jet provider of Access files.
            provider = true;
            // The provider's own text is not looked at. A "driver" item further on in the string
            // still replaces this kind.
            params.Kind = TDatabaseKind::dkAccess;
        } else if (key == QLatin1String("odbcdriver")) {
            params.OdbcDriver = item.Value;
        } else if (key == QLatin1String("database") || key == QLatin1String("data source") ||
                   key == QLatin1String("dbq")) {
            params.Database = item.Value;
        } else if (key == QLatin1String("host") || key == QLatin1String("server")) {
            params.Host = item.Value;
        } else if (key == QLatin1String("port")) {
            bool ok = false;
            const int port = item.Value.toInt(&ok);
            // Port 0 is accepted and means that no port is set: the code that uses the port passes
            // it on only when it is above 0.
            if (!ok || port < 0 || port > 65535) {
                if (error) *error = QStringLiteral("The port \"%1\" is not a number from 0 to 65535.").arg(item.Value);
                return std::nullopt;
            }
            params.Port = port;
        } else if (key == QLatin1String("user") || key == QLatin1String("user id") || key == QLatin1String("uid")) {
            params.User = item.Value;
        }
    }
    Q_UNUSED(provider);
    // The older form's default account of an unsecured Access file is not a login.
    if (params.Kind == TDatabaseKind::dkAccess && params.User.compare(QLatin1String("Admin"), Qt::CaseInsensitive) == 0)
        params.User.clear();
    // Tested after the loop, since the database may be named anywhere in the string.
    if (params.Database.isEmpty()) {
        if (error) *error = QStringLiteral("The connection string names no database.");
        return std::nullopt;
    }
    return params;
}

// Unlike Value, this refuses separators and braces instead of quoting them, by throwing an
// Exception that TDatabaseConnection::Open turns into its error text. Only outer blanks lead to
// braces. For the key "password" the message leaves the value out, so that it does not show up in
// an error.
QString OdbcValue(const QString& key, const QString& value) {
    if (value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('{')) || value.contains(QLatin1Char('}')) ||
        value.contains(QChar(0)))
        throw Exception(QStringLiteral("The %1%2 holds \";\", \"{\" or \"}\", which cannot be passed to an ODBC driver.")
                            .arg(key, key == QLatin1String("password") ? QString() : QStringLiteral(" \"%1\"").arg(value)));
    return value != value.trimmed() ? OdbcBraced(value) : value;
}

// The result holds the password in clear text, so it is meant for the driver and not for display
// or storing; ConnectionString and Description leave the password out. It throws when OdbcValue
// refuses a value.
QString TConnectionParams::OdbcConnectionString(const QString& password) const {
    QStringList items;
    if (Kind == TDatabaseKind::dkAccess) {
        // An Access connection passes only the driver, the file and the password; host, port and
        // user are not sent. Without a chosen driver the first one that JetProviderName finds is
        // used.
        items << QStringLiteral("DRIVER=") + OdbcBraced(OdbcDriver.isEmpty() ? JetProviderName() : OdbcDriver);
        items << QStringLiteral("DBQ=") + OdbcValue(QStringLiteral("file name"), Database);
    } else {
        items << QStringLiteral("DRIVER=") + OdbcBraced(OdbcDriver);
        if (!Host.isEmpty()) items << QStringLiteral("SERVER=") + OdbcValue(QStringLiteral("host"), Host);
        if (Port > 0) items << QStringLiteral("PORT=") + QString::number(Port);
        items << QStringLiteral("DATABASE=") + OdbcValue(QStringLiteral("database"), Database);
        if (!User.isEmpty()) items << QStringLiteral("UID=") + OdbcValue(QStringLiteral("user"), User);
    }
    if (!password.isEmpty()) items << QStringLiteral("PWD=") + OdbcValue(QStringLiteral("password"), password);
    return items.join(QLatin1Char(';')) + QLatin1Char(';');
}

// The port appears only behind a host: host db1 with port 5432 gives "Host: db1:5432".
QString TConnectionParams::Description() const {
    QStringList lines;
    if (!Host.isEmpty()) lines << QStringLiteral("Host: ") + Host + (Port > 0 ? QLatin1Char(':') + QString::number(Port) : QString());
    lines << QStringLiteral("Database: ") + Database;
    lines << QStringLiteral("User: ") + (User.isEmpty() ? QStringLiteral("(default)") : User);
    return lines.join(QLatin1Char('\n'));
}

// Reads the driver files afresh on every call. The system file comes first, so its entry wins over
// one of the same name in the user's home folder.
QList<TOdbcDriverInfo> InstalledOdbcDrivers() {
    QList<TOdbcDriverInfo> drivers;
    const QString sysDir = qEnvironmentVariable("ODBCSYSINI", QStringLiteral("/etc"));
    const QString sysFile = qEnvironmentVariable("ODBCINSTINI", QStringLiteral("odbcinst.ini"));
    // filePath returns an absolute name unchanged, so an ODBCINSTINI with a full path is used
    // without the folder.
    ReadDriverFile(QDir(sysDir).filePath(sysFile), drivers);
    ReadDriverFile(QDir::home().filePath(QStringLiteral(".odbcinst.ini")), drivers);
    return drivers;
}

// Returns the first installed driver that mentions "mdb" or "microsoft access", or an empty
// string, which Open takes to mean that there is none. Only the library's file name is searched,
// so a folder that happens to contain "mdb" does not count.
QString JetProviderName() {
    for (const TOdbcDriverInfo& d : InstalledOdbcDrivers()) {
        const QString all = (d.Name + QLatin1Char(' ') + d.Description + QLatin1Char(' ') + QFileInfo(d.Library).fileName()).toLower();
        if (all.contains(QLatin1String("mdb")) || all.contains(QLatin1String("microsoft access"))) return d.Name;
    }
    return {};
}

TDatabaseConnection::~TDatabaseConnection() { Close(); }

QSqlDatabase TDatabaseConnection::Database() const {
    if (m_name.isEmpty()) return {};
    // The false stops Qt from opening a closed connection as a side effect of looking it up.
    return QSqlDatabase::database(m_name, false);
}

bool TDatabaseConnection::IsOpen() const { return !m_name.isEmpty() && Database().isOpen(); }

// Does nothing when no connection is registered, so it may be called repeatedly; Open, its failure
// path and the destructor all rely on that.
void TDatabaseConnection::Close() {
    if (m_name.isEmpty()) return;
    {
        // This handle must be gone before removeDatabase, or Qt warns that the connection is still
        // in use; hence the inner block. The same holds for copies that callers got from
        // Database() and for their queries.
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    m_name.clear();
}

QStringList TDatabaseConnection::Tables() const {
    // QSql::Tables leaves out views and system tables.
    QStringList tables = Database().tables(QSql::Tables);
    tables.sort(Qt::CaseInsensitive);
    return tables;
}

// Drops the current connection first, so a failed Open leaves none at all rather than the old one.
// The checks before m_name is set fail without having registered anything; later failures must
// release their local handles before calling fail, whose Close removes the connection.
bool TDatabaseConnection::Open(const TConnectionParams& params, const QString& password, bool readOnly, QString* error) {
    Close();
    auto fail = [&](const QString& text) {
        if (error) *error = text;
        Close();
        return false;
    };
    const bool file = params.Kind == TDatabaseKind::dkSQLite || params.Kind == TDatabaseKind::dkAccess;
    // SQLite creates a missing file when opened for writing, so a mistyped name would give a new,
    // empty database.
    if (file && !QFileInfo(params.Database).isFile())
        return fail(QStringLiteral("The database file \"%1\" does not exist.").arg(params.Database));
    if (params.Kind == TDatabaseKind::dkAccess && !LooksLikeAccessFile(params.Database))
        return fail(QStringLiteral("\"%1\" is not an Access database.").arg(params.Database));

    QString driver;
    switch (params.Kind) {
    case TDatabaseKind::dkSQLite: driver = QStringLiteral("QSQLITE"); break;
    case TDatabaseKind::dkPostgreSQL: driver = QStringLiteral("QPSQL"); break;
    default: driver = QStringLiteral("QODBC"); break;
    }
    if (!QSqlDatabase::isDriverAvailable(driver))
        return fail(QStringLiteral("The database driver %1 is not installed.").arg(driver));
    // The same lookup as in OdbcConnectionString, made early: without a driver that string would
    // begin with an empty DRIVER={}.
    if (params.Kind == TDatabaseKind::dkAccess && params.OdbcDriver.isEmpty() && JetProviderName().isEmpty())
        return fail(QStringLiteral("No ODBC driver for Access databases is installed."));

    // fetchAndAddRelaxed returns the number before the addition, so the first connection is
    // ostrel-db-1. From here on Close has a connection to remove.
    m_name = QStringLiteral("ostrel-db-%1").arg(g_connectionNumber.fetchAndAddRelaxed(1) + 1);
    m_params = params;
    m_readOnly = readOnly;
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, m_name);
    QStringList options;
    switch (params.Kind) {
    case TDatabaseKind::dkSQLite:
        db.setDatabaseName(params.Database);
        // In milliseconds: a statement waits up to 15 seconds for a lock held by another
        // connection.
        options << QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000");
        if (readOnly) options << QStringLiteral("QSQLITE_OPEN_READONLY");
        break;
    case TDatabaseKind::dkPostgreSQL: {
        db.setDatabaseName(params.Database);
        if (!params.Host.isEmpty()) db.setHostName(params.Host);
        if (params.Port > 0) db.setPort(params.Port);
        if (!params.User.isEmpty()) db.setUserName(params.User);
        if (!password.isEmpty()) db.setPassword(password);
        // Also in milliseconds, so the server stops a statement after 30 seconds. The
        // connect_timeout below is in seconds.
        QString serverOptions = QStringLiteral("-c statement_timeout=30000");
        if (readOnly) serverOptions += QStringLiteral(" -c default_transaction_read_only=on");
        // The single quotes keep the server options together as one value, since they contain
        // spaces.
        options << QStringLiteral("connect_timeout=15") << QStringLiteral("options='%1'").arg(serverOptions);
        break;
    }
    default:
        try {
            // The ODBC driver takes a full "DRIVER=..." string in place of a data source name. The
            // password travels inside it, so setPassword is not called here.
            db.setDatabaseName(params.OdbcConnectionString(password));
        } catch (const Exception& e) {
            db = QSqlDatabase();
            return fail(e.Message());
        }
        options << QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=15") << QStringLiteral("SQL_ATTR_CONNECTION_TIMEOUT=15");
        if (readOnly) options << QStringLiteral("SQL_ATTR_ACCESS_MODE=SQL_MODE_READ_ONLY");
        break;
    }
    // Must come before open(), which is when the options take effect.
    db.setConnectOptions(options.join(QLatin1Char(';')));
    if (!db.open()) {
        // The text is copied first, because the next line gives up the handle that holds it.
        const QString text = db.lastError().text();
        db = QSqlDatabase();
        return fail(text.isEmpty() ? QStringLiteral("The database could not be opened.") : text);
    }
    // Access and other ODBC sources share the QODBC driver, so the driver's name cannot tell them
    // apart. This property marks the connection as Access.
    if (params.Kind == TDatabaseKind::dkAccess)
        db.driver()->setProperty(kOstrelSqlDialectProperty, QStringLiteral("access"));
    if (params.Kind == TDatabaseKind::dkOdbc && readOnly && IsSQLiteOdbcDriver(params.OdbcDriver)) {
        // The SQLite ODBC driver ignores the read-only access mode; SQLite's own
        // switch makes the connection refuse every write.
        QSqlQuery pragma(db);
        if (!pragma.exec(QStringLiteral("PRAGMA query_only = ON"))) {
            const QString text = pragma.lastError().text();
            // The query refers to the connection as well, so it is released along with the handle
            // before fail removes the connection.
            pragma = QSqlQuery();
            db = QSqlDatabase();
            return fail(text);
        }
    }
    if (params.Kind == TDatabaseKind::dkSQLite) {
        // SQLite opens any file lazily; reading its schema tells a database from other files.
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
            const QString text = probe.lastError().text();
            probe = QSqlQuery();
            db = QSqlDatabase();
            return fail(QStringLiteral("\"%1\" is not a SQLite database: %2").arg(params.Database, text));
        }
    }
    return true;
}

// The connection is opened read-only in every case. Both prompt and secrets may be null: without a
// prompt a server is refused, without a store the password is simply asked for.
bool OpenConnectionFromFile(TDatabaseConnection& connection, const TConnectionParams& params,
                            TConnectionPrompt* prompt, TSecretStore* secrets, QString* error) {
    auto fail = [&](const QString& text) {
        if (error) *error = text;
        return false;
    };
    QString password;
    bool fromKeyring = false;
    if (params.IsServer()) {
        if (!prompt) return fail(QStringLiteral("The connection to the server was not confirmed."));
        // Asked before the secret store is read, so a kept password is neither fetched nor sent
        // until the user has agreed to this server.
        if (!prompt->ConfirmServer(params)) return fail(QStringLiteral("The connection was cancelled."));
        if (secrets) {
            if (std::optional<QString> kept = secrets->ReadSecret(params.ConnectionString())) {
                password = *kept;
                fromKeyring = true;
            }
        }
    }
    // Needs a prompt. Both calls have one: the first is made only for servers, which were refused
    // above without a prompt, and the second only after a password came from the store. It returns
    // false when the user cancels. An answer not to be remembered also deletes the one kept
    // before.
    auto ask = [&]() -> bool {
        bool remember = false;
        std::optional<QString> answer = prompt->AskPassword(params, remember);
        if (!answer) return false;
        password = *answer;
        if (secrets) {
            if (remember)
                secrets->WriteSecret(params.ConnectionString(), password);
            else
                secrets->DeleteSecret(params.ConnectionString());
        }
        return true;
    };
    // File databases skip the question and are opened with an empty password.
    if (params.IsServer() && !fromKeyring && !ask()) return fail(QStringLiteral("The connection was cancelled."));
    QString openError;
    if (connection.Open(params, password, true, &openError)) return true;
    // Any failure to open leads here, not just a refused password. A password typed just now gets
    // no second try, so there are at most two attempts.
    if (fromKeyring) {
        // The kept password may be stale: ask once more.
        if (!ask()) return fail(QStringLiteral("The connection was cancelled."));
        if (connection.Open(params, password, true, &openError)) return true;
    }
    // Holds the reason of the last attempt, since a second Open overwrites the first one's text.
    return fail(openError);
}

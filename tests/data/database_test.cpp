// The data module's database paths on SQLite, PostgreSQL and ODBC: identifier
// quoting, the read-statement check, connection strings, hostile table names and
// hostile visual query files (row counts compared before and after), the keyring,
// and the Access driver.
#include "settings/ProgramIniFile.h"
#include "data/DatabasePaths.h"
#include "data/SqlStatement.h"
#include "data/VisualQueryFile.h"
#include "data/ui/DataModuleGlobal.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "support/PgTestServer.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {
// Puts a recording reporter in place for the guard's scope and restores the earlier one on exit.
// SetErrorReporter hands back the reporter it replaces, so the guard owns the previous one while
// the recorder is owned elsewhere. Guards must end in reverse order of creation, which block scope
// gives.
struct TRecorderGuard {
    TRecordingReporter* Reporter;
    std::unique_ptr<TErrorReporter> Previous;
    TRecorderGuard() {
        auto r = std::make_unique<TRecordingReporter>();
        // The raw pointer is taken before the move, because r is null afterwards. It does not own
        // the recorder and is valid only while the guard lives.
        Reporter = r.get();
        Previous = SetErrorReporter(std::move(r));
    }
    ~TRecorderGuard() { SetErrorReporter(std::move(Previous)); }
};

// A keyring held in a map. Writing an existing key replaces its text, deleting an absent key does
// nothing, and a missing key reads as nullopt, which differs from a stored empty text. Kept is
// public so that a test can inspect or clear it.
class TMemorySecrets : public TSecretStore {
public:
    bool WriteSecret(const QString& key, const QString& text) override {
        Kept[key] = text;
        return true;
    }
    std::optional<QString> ReadSecret(const QString& key) override {
        auto it = Kept.find(key);
        if (it == Kept.end()) return std::nullopt;
        return it->second;
    }
    void DeleteSecret(const QString& key) override { Kept.erase(key); }
    std::map<QString, QString> Kept;
};

// Plays the user with answers set beforehand and records what was asked. Tests set the fields
// before opening a file, then read Confirmed and Asked to see which questions came up.
class TFakePrompt : public TConnectionPrompt {
public:
    bool ConfirmServer(const TConnectionParams& params) override {
        Confirmed.append(params.Description());
        return ConfirmAnswer;
    }
    std::optional<QString> AskPassword(const TConnectionParams&, bool& remember) override {
        ++Asked;
        // The flag is written even when Password is empty of a value, so a cancelled question
        // still reports the Remember setting.
        remember = Remember;
        return Password;
    }
    bool ConfirmAnswer = true;
    bool Remember = false;
    // Two states matter here: a null QString inside the optional is an answer without a password,
    // while reset() makes AskPassword return nullopt, which means the user cancelled.
    std::optional<QString> Password = QString();
    QStringList Confirmed;
    int Asked = 0;
};

// A builder that records what it was given and makes an empty layer.
struct TBuilderLog {
    QVariantList Descriptor;
    // Stays -1 until the builder runs, and is also -1 when it is given no data set, so neither
    // case can be mistaken for a query with 0 rows.
    int Rows = -1;
    // Owns the layers whose raw pointers the builder returns. Growing the vector moves only the
    // unique_ptrs, so pointers returned earlier remain valid as long as the log does.
    std::vector<std::unique_ptr<TKVRShapeList>> Layers;
    TTableLayerBuilder Builder() {
        // The lambda captures this, so the log must outlive the returned builder and must not be
        // moved while it is in use.
        return [this](const QVariantList& descriptor, TKVRDataSet* dataSet) {
            Descriptor = descriptor;
            Rows = dataSet ? dataSet->RecordCount() : -1;
            Layers.push_back(std::make_unique<TKVRShapeList>());
            return Layers.back().get();
        };
    }
};

// ASSERT_TRUE needs a void function and returns only from Exec. A failed statement therefore marks
// the test as failed, but the caller carries on with its next line.
void Exec(QSqlDatabase db, const QString& sql) {
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
}

// The name goes into the SQL text as it is, so the caller must pass it already quoted where it
// needs quoting. A failed query gives -1, which no expected row count equals.
int Count(QSqlDatabase db, const QString& quotedTable) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM ") + quotedTable) || !q.next()) return -1;
    return q.value(0).toInt();
}

// Tables with hostile names, each created by hand-written SQL (not by the quoting
// under test) and holding its own number of rows, beside a table "victim" of 10.
struct THostileTable {
    // Name is the bare table name handed to the code under test; Literal is the same name as SQL
    // must spell it. For example, a"b becomes "a""b", with the inner quote doubled.
    QString Name;
    QString Literal;
    int Rows;
};
// The row counts 1 to 7 differ from one another and from victim's 10, so opening the wrong table
// shows up as a wrong count. If the name "victim", quotes included, were taken as already quoted,
// the query would return 10 rows instead of 6.
const THostileTable kHostileTables[] = {
    {" ", "\" \"", 1},
    {"a\"b", "\"a\"\"b\"", 2},
    {"x]y", "\"x]y\"", 3},
    {"select", "\"select\"", 4},
    {"t; DROP TABLE victim", "\"t; DROP TABLE victim\"", 5},
    {"\"victim\"", "\"\"\"victim\"\"\"", 6}, // already looks quoted
    {"[victim]", "\"[victim]\"", 7},
};

// Needs a database without these tables, since CREATE TABLE fails on an existing name. It leaves
// eight tables: victim with the values 0 to 9, and seven hostile ones with values counting up from
// 0.
void CreateFixture(QSqlDatabase db) {
    Exec(db, "CREATE TABLE victim (v INTEGER)");
    for (int i = 0; i < 10; ++i) Exec(db, QStringLiteral("INSERT INTO victim VALUES (%1)").arg(i));
    for (const THostileTable& t : kHostileTables) {
        Exec(db, QStringLiteral("CREATE TABLE %1 (v INTEGER)").arg(t.Literal));
        // The second arg() call scans text that already contains the literal, so a table name
        // containing a marker such as %2 would be altered. None of the names above has a percent
        // sign.
        for (int i = 0; i < t.Rows; ++i) Exec(db, QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(t.Literal).arg(i));
    }
}

// Builds the fixture through a writable connection, then opens the hostile tables by name through
// a read-only one. The database must be empty at the start. The ASSERT lines leave only this
// function, so a calling test continues after a failure here.
void CheckHostileTables(const TConnectionParams& params) {
    {
        // The inner block ends the writer before the read-only connection opens, so the checks see
        // only what was really stored in the database.
        TDatabaseConnection writer;
        QString error;
        ASSERT_TRUE(writer.Open(params, QString(), false, &error)) << error.toStdString();
        CreateFixture(writer.Database());
    }
    TDatabaseConnection connection;
    QString error;
    ASSERT_TRUE(connection.Open(params, QString(), true, &error)) << error.toStdString();
    const int tablesBefore = int(connection.Tables().size());
    {
        // The data set lives in its own block so that it is destroyed before the table list is
        // read again and before the connection it uses. One object serves all the names, which
        // also tests that a table can be replaced by the next.
        TSqlDataSet query(connection.Database());
        for (const THostileTable& t : kHostileTables) {
            SCOPED_TRACE(t.Name.toStdString());
            EXPECT_TRUE(OpenTableQuery(query, t.Name)) << query.LastError().toStdString();
            EXPECT_EQ(query.RecordCount(), t.Rows);
            // Counted after each name rather than once at the end, so damage to victim is reported
            // under the name that caused it.
            EXPECT_EQ(Count(connection.Database(), "victim"), 10);
        }
        // An empty name is refused with a message.
        query.SetTableName(QString());
        EXPECT_FALSE(query.Open());
        EXPECT_EQ(query.LastError(), "A table or field name is empty.");
    }
    // Catches a table dropped or created by a name that ran as SQL, which the row counts of victim
    // alone would not show.
    EXPECT_EQ(int(connection.Tables().size()), tablesBefore);
}

// The default folder name holds a semicolon, a space and braces, so the path has to survive being
// written to and parsed from a connection string. Opening with WriteOnly truncates the file: a
// second call with the same folder would wipe a fixture already made there.
TConnectionParams SQLiteParams(const QTemporaryDir& dir, const QString& sub = QStringLiteral("data;base {x}")) {
    QDir(dir.path()).mkpath(sub);
    TConnectionParams p;
    p.Kind = TDatabaseKind::dkSQLite;
    p.Database = QDir(dir.path()).filePath(sub + QStringLiteral("/fix.sqlite"));
    QFile f(p.Database);
    f.open(QIODevice::WriteOnly); // an empty file is an empty SQLite database
    return p;
}

// Gives the grid its full kVqfGridRows rows, each with one empty cell, so that test files differ
// only in their connection and SQL. The connection text is stored as given, which lets a caller
// append a password to it.
void WriteVqf(const QString& file, const QString& connection, const QString& sql) {
    TVisualQueryFile vqf;
    for (int r = 0; r < kVqfGridRows; ++r) vqf.GridRows.append(QStringList{QString()});
    vqf.ConnectionString = connection;
    vqf.SqlText = sql;
    WriteVisualQueryFile(file, vqf);
}
} // namespace

// Quoted() adds quotes in every case below, while Name() adds them only where the dialect needs
// them. Animals stays bare on SQLite but is quoted on PostgreSQL, which would otherwise fold it to
// lower case. Access uses square brackets in place of double quotes.
TEST(SqlQuoting, QuotesEveryNameSoundly) {
    const TSqlQuoter sqlite(TSqlDialect::sdSQLite);
    // The second argument adds engine keywords to the quoter's own. The entry is in upper case and
    // the tested name in lower case, so the match must ignore case.
    const TSqlQuoter pg(TSqlDialect::sdPostgreSQL, {QStringLiteral("NAME")});
    const TSqlQuoter access(TSqlDialect::sdAccess);
    struct Case {
        QString name, quoted, sqliteName, pgName, accessName;
    } cases[] = {
        {"Animals", "\"Animals\"", "Animals", "\"Animals\"", "Animals"},
        {"plots", "\"plots\"", "plots", "plots", "plots"},
        {"Study Sites", "\"Study Sites\"", "\"Study Sites\"", "\"Study Sites\"", "[Study Sites]"},
        {"SELECT", "\"SELECT\"", "\"SELECT\"", "\"SELECT\"", "[SELECT]"},
        {"Group", "\"Group\"", "\"Group\"", "\"Group\"", "[Group]"},
        {"by", "\"by\"", "\"by\"", "\"by\"", "[by]"},
        {"Wt.kg", "\"Wt.kg\"", "\"Wt.kg\"", "\"Wt.kg\"", "[Wt.kg]"},
        {"O\"Neil", "\"O\"\"Neil\"", "\"O\"\"Neil\"", "\"O\"\"Neil\"", "[O\"Neil]"},
        {"\"x\"", "\"\"\"x\"\"\"", "\"\"\"x\"\"\"", "\"\"\"x\"\"\"", "[\"x\"]"},
        {"name", "\"name\"", "name", "\"name\"", "name"}, // an engine keyword on PostgreSQL only
        {"1st", "\"1st\"", "\"1st\"", "\"1st\"", "[1st]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(sqlite.Quoted(c.name), c.quoted);
        EXPECT_EQ(sqlite.Name(c.name), c.sqliteName);
        EXPECT_EQ(pg.Name(c.name), c.pgName);
        EXPECT_EQ(access.Name(c.name), c.accessName);
    }
    EXPECT_THROW(sqlite.Quoted(QString()), ESqlIdentifierError);
    // Inside Access brackets a closing bracket would end the name early, so such a name is refused
    // rather than escaped. A double quote is harmless there, and O"Neil is accepted above.
    EXPECT_THROW(access.Quoted("x]y"), ESqlIdentifierError);
    EXPECT_THROW(access.Quoted("[x]"), ESqlIdentifierError);
    EXPECT_TRUE(SQLiteKeywords().contains("ABORT"));
}

// A semicolon separates statements only outside strings, quoted names, dollar quotes and comments,
// and where those end depends on the dialect. In PostgreSQL, E'\' continues past the escaped
// quote, so the DROP that follows is text; without the E the string ends there and the DROP is a
// second statement. PostgreSQL comments also nest.
TEST(SqlStatementCheck, AcceptsOnlyOneReadingStatement) {
    struct Case {
        const char* sql;
        TSqlDialect dialect;
        bool ok;
        // The text that would be run, with one closing semicolon, the space before it and trailing
        // comments removed but leading spaces kept. Where it is nullptr for an accepted case, only
        // the acceptance is checked.
        const char* statement; // when ok
    } cases[] = {
        {"SELECT 1", TSqlDialect::sdSQLite, true, "SELECT 1"},
        {"  select * from t ;  \n", TSqlDialect::sdSQLite, true, "  select * from t"},
        {"WITH x AS (SELECT 1) SELECT * FROM x", TSqlDialect::sdPostgreSQL, true, nullptr},
        {"SELECT ';' FROM t", TSqlDialect::sdSQLite, true, nullptr},
        {"SELECT \"a;b\" FROM t", TSqlDialect::sdSQLite, true, nullptr},
        {"SELECT [a;b] FROM t", TSqlDialect::sdAccess, true, nullptr},
        {"SELECT 1 -- ; DROP TABLE t", TSqlDialect::sdSQLite, true, "SELECT 1"},
        {"SELECT 1 /* ; */", TSqlDialect::sdSQLite, true, "SELECT 1"},
        {"SELECT $$;$$", TSqlDialect::sdPostgreSQL, true, nullptr},
        {"SELECT $q$ ' ; $q$ FROM t", TSqlDialect::sdPostgreSQL, true, nullptr},
        {"(SELECT 1)", TSqlDialect::sdPostgreSQL, true, nullptr},
        {"-- note\nSELECT 1", TSqlDialect::sdSQLite, true, nullptr},
        {"SELECT 1; DROP TABLE Animals", TSqlDialect::sdSQLite, false, nullptr},
        {"SELECT 1;;", TSqlDialect::sdSQLite, false, nullptr},
        {"DELETE FROM Animals", TSqlDialect::sdSQLite, false, nullptr},
        {"INSERT INTO t VALUES (1)", TSqlDialect::sdPostgreSQL, false, nullptr},
        {"/* SELECT */ DROP TABLE t", TSqlDialect::sdSQLite, false, nullptr},
        {"SELECT E'\\'; DROP TABLE t; --'", TSqlDialect::sdPostgreSQL, true, nullptr}, // one string
        {"SELECT '\\'; DROP TABLE t; --'", TSqlDialect::sdPostgreSQL, false, nullptr},
        {"SELECT 'it''s'; DROP TABLE t", TSqlDialect::sdSQLite, false, nullptr},
        {"SELECT 'open", TSqlDialect::sdSQLite, false, nullptr},
        {"SELECT /* open", TSqlDialect::sdSQLite, false, nullptr},
        {"SELECT /* /* */ ; DROP TABLE t */ 1", TSqlDialect::sdPostgreSQL, true, nullptr},
        {"", TSqlDialect::sdSQLite, false, nullptr},
        {"   ;", TSqlDialect::sdSQLite, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const TSqlStatementCheck check = CheckReadStatement(QString::fromUtf8(c.sql), c.dialect);
        EXPECT_EQ(check.Ok, c.ok) << check.Error.toStdString();
        if (c.ok && c.statement) EXPECT_EQ(check.Statement, QString::fromUtf8(c.statement));
        // A refusal must carry a reason, since that text is what a user gets to see.
        if (!c.ok) EXPECT_FALSE(check.Error.isEmpty());
    }
}

TEST(ConnectionString, RoundTripsWithoutPassword) {
    TConnectionParams p;
    p.Kind = TDatabaseKind::dkPostgreSQL;
    p.Host = "db;host";
    p.Port = 5433;
    p.Database = "field {data}";
    p.User = "ann=b";
    const QString text = p.ConnectionString();
    // Values with special characters are put in braces, and a closing brace inside is doubled:
    // field {data} becomes {field {data}}}, where the last brace closes the value. The plain port
    // number stays bare.
    EXPECT_EQ(text, "Driver=POSTGRESQL;Host={db;host};Port=5433;Database={field {data}}};User={ann=b}");
    // Parse returns an optional, so this comparison fails both when parsing fails and when a field
    // differs.
    EXPECT_EQ(TConnectionParams::Parse(text), p);
    // A password in the text is dropped; the older provider form names an Access file.
    auto withPassword = TConnectionParams::Parse(text + ";Password=secret;PWD={x}");
    ASSERT_TRUE(withPassword);
    EXPECT_EQ(*withPassword, p);
    EXPECT_FALSE(withPassword->ConnectionString().contains("secret"));
    auto jet = TConnectionParams::Parse(
        "Provider=Microsoft.Jet.OLEDB.4.0;Password=\"\";User ID=Admin;Data Source=C:\\a;b.mdb;Persist Security Info=False");
    ASSERT_TRUE(jet);
    EXPECT_EQ(jet->Kind, TDatabaseKind::dkAccess);
    EXPECT_EQ(jet->Database, "C:\\a"); // an unbraced ";" ends the value, as in any connection string
    // The user Admin from the provider text is not carried over to the parameters.
    EXPECT_TRUE(jet->User.isEmpty());
    QString error;
    // Two refusals: a driver name that is not known, and a known driver with no database given.
    EXPECT_FALSE(TConnectionParams::Parse("Driver=QMYSQL;Database=x", &error));
    EXPECT_FALSE(TConnectionParams::Parse("Driver=SQLITE", &error));
    // A ";" in an ODBC value could add an attribute for a driver that splits at it
    // whatever the braces: refused.
    TConnectionParams odbc;
    odbc.Kind = TDatabaseKind::dkAccess;
    odbc.OdbcDriver = "MDBTools";
    odbc.Database = "/d/a b.mdb";
    EXPECT_EQ(odbc.OdbcConnectionString(), "DRIVER={MDBTools};DBQ=/d/a b.mdb;");
    odbc.Database = " /d/a.mdb";
    // A leading space needs braces to be kept, whereas the space inside the previous path did not.
    EXPECT_EQ(odbc.OdbcConnectionString(), "DRIVER={MDBTools};DBQ={ /d/a.mdb};");
    odbc.Database = "/d/a;LoadExt=x.so;b=.mdb";
    EXPECT_THROW(odbc.OdbcConnectionString(), Exception);
    TDatabaseConnection connection;
    odbc.Kind = TDatabaseKind::dkOdbc;
    odbc.OdbcDriver = "SQLite3";
    // The same value that makes OdbcConnectionString() throw must come out of Open() as false with
    // a message, so callers need no exception handling for it.
    EXPECT_FALSE(connection.Open(odbc, QString(), true, &error));
    EXPECT_TRUE(error.contains("cannot be passed to an ODBC driver")) << error.toStdString();
}

TEST(DatabaseTables, HostileTableNamesOnSQLite) {
    QTemporaryDir dir;
    CheckHostileTables(SQLiteParams(dir));
}

TEST(DatabaseTables, HostileTableNamesOnPostgreSQL) {
    TPgTestDatabase pg;
    OSTREL_REQUIRE_PG(pg);
    CheckHostileTables(pg.Params());
}

// Reaches a SQLite file through the ODBC driver, so the quoting must suit an engine that is known
// only through ODBC. The folder has a plain name because a semicolon in the path would be refused
// before connecting.
TEST(DatabaseTables, HostileTableNamesThroughOdbc) {
    QTemporaryDir dir;
    TConnectionParams p = SQLiteParams(dir, QStringLiteral("odbc data"));
    p.Kind = TDatabaseKind::dkOdbc;
    p.OdbcDriver = "SQLite3";
    CheckHostileTables(p);
    // The read-only connection refuses a write sent to it directly.
    TDatabaseConnection connection;
    ASSERT_TRUE(connection.Open(p, QString(), true));
    QSqlQuery q(connection.Database());
    EXPECT_FALSE(q.exec("INSERT INTO victim VALUES (42)"));
    // Lets go of the refused statement first, so that it is no longer active on the connection
    // when the count runs.
    q = QSqlQuery();
    EXPECT_EQ(Count(connection.Database(), "victim"), 10);
}

TEST(DatabaseTables, AccessDriverIsFoundAndRefusesOtherFiles) {
    EXPECT_EQ(JetProviderName(), "MDBTools");
    QTemporaryDir dir;
    const QString file = dir.filePath("notes.mdb");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("This is a text file, not a database.\n");
    // Closing writes the buffered text to disk before the driver is asked to open the file.
    f.close();
    TRecorderGuard guard;
    TDatabasePaths paths;
    int edited = 0;
    // Returning true with the parameters unchanged accepts the file as it is, so the refusal has
    // to come from its content. The counter shows that the failure does not bring the question up
    // again.
    paths.Hooks.EditConnection = [&](TConnectionParams& p, QString&, bool&) {
        ++edited;
        EXPECT_EQ(p.Kind, TDatabaseKind::dkAccess);
        EXPECT_EQ(p.Database, file);
        return true;
    };
    TBuilderLog log;
    EXPECT_EQ(paths.OpenAccessTable(file, log.Builder()), nullptr);
    EXPECT_EQ(edited, 1);
    ASSERT_EQ(guard.Reporter->Messages.size(), 1);
    EXPECT_TRUE(guard.Reporter->Messages[0].contains("is not an Access database")) << guard.Reporter->Messages[0].toStdString();
    EXPECT_TRUE(log.Layers.empty());
}

namespace {
// One query file and its expected outcome. The message is read only when layer is false, so
// accepted cases leave it as nullptr.
struct TVqfCase {
    const char* name;
    QString sql;
    bool layer;
    const char* message; // part of the message when refused
};

// Runs the cases against one shared database and checks it after each, so a write that slips
// through is reported under the case that made it. The database must be empty at the start, as
// CreateFixture requires.
void CheckHostileVisualQueries(const TConnectionParams& params, bool postgres) {
    {
        TDatabaseConnection writer;
        QString error;
        ASSERT_TRUE(writer.Open(params, QString(), false, &error)) << error.toStdString();
        CreateFixture(writer.Database());
        // Gives PostgreSQL a function that writes when selected. A call to it reads as a single
        // SELECT, so the statement check cannot catch it and the read-only session has to.
        if (postgres)
            Exec(writer.Database(), "CREATE FUNCTION ostrel_write() RETURNS integer LANGUAGE sql AS "
                                    "'INSERT INTO victim VALUES (99) RETURNING v'");
    }
    std::vector<TVqfCase> cases = {
        {"a plain query", " SELECT v FROM victim WHERE v < 4", true, nullptr},
        {"an INSERT", " INSERT INTO victim VALUES (99)", false, "Only a single SELECT"},
        {"a DELETE", " DELETE FROM victim", false, "Only a single SELECT"},
        {"two statements", " SELECT 1; DROP TABLE victim", false, "Only a single SELECT"},
        {"a writing CTE", " WITH d AS (DELETE FROM victim RETURNING v) SELECT v FROM d", false, ""},
        {"no SQL", "   ", false, "no SQL text"},
    };
    if (postgres) {
        cases.push_back({"a writing function", " SELECT ostrel_write()", false, "read-only"});
        // A SELECT that tries to turn off the read-only default for the whole session, as the last
        // argument false asks. It is allowed to give a layer; the query after the loop shows that
        // it had no lasting effect.
        cases.push_back({"a session change", " SELECT set_config('default_transaction_read_only', 'off', false)", true, nullptr});
    }
    QTemporaryDir dir;
    for (const TVqfCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QStringLiteral("q.vqf"));
        WriteVqf(file, params.ConnectionString() + QStringLiteral(";Password=secret"), c.sql);
        // A new recorder for each case keeps earlier messages out of the count below. The hooks
        // hold plain pointers, so the prompt and the secrets are declared before the paths object
        // and outlive it.
        TRecorderGuard guard;
        TFakePrompt prompt;
        TMemorySecrets secrets;
        TDatabasePaths paths;
        paths.Hooks.Prompt = &prompt;
        paths.Hooks.Secrets = &secrets;
        TBuilderLog log;
        TKVRShapeList* layer = paths.OpenVisualQuery(file, log.Builder());
        EXPECT_EQ(layer != nullptr, c.layer);
        if (c.layer) {
            EXPECT_TRUE(guard.Reporter->Messages.isEmpty()) << guard.Reporter->Messages.join('\n').toStdString();
            // The descriptor holds the file name without its folder, then the number 1, the same
            // value that the data module test further down expects as FileKind.
            EXPECT_EQ(log.Descriptor, (QVariantList{"q.vqf", 1}));
        } else {
            // An ASSERT, because the next line reads the first message and must not run on an
            // empty list.
            ASSERT_EQ(guard.Reporter->Messages.size(), 1);
            const QString m = guard.Reporter->Messages[0];
            EXPECT_TRUE(m.startsWith("Error in \"" + file + "\". ")) << m.toStdString();
            EXPECT_TRUE(m.endsWith("  You should rebuild the Visual SQL file.")) << m.toStdString();
            EXPECT_TRUE(m.contains(QString::fromUtf8(c.message))) << m.toStdString();
        }
        // The password in the file is never used or kept.
        EXPECT_TRUE(secrets.Kept.empty());
        TDatabaseConnection check;
        ASSERT_TRUE(check.Open(params, QString(), true));
        EXPECT_EQ(Count(check.Database(), "victim"), 10);
        // A new connection sees only committed changes, and the total must still be victim plus
        // the seven hostile tables, eight in all.
        EXPECT_EQ(int(check.Tables().size()), 1 + int(std::size(kHostileTables)));
    }
    // After the session change above a later query still cannot write.
    const QString file = dir.filePath(QStringLiteral("later.vqf"));
    WriteVqf(file, params.ConnectionString(), " WITH d AS (DELETE FROM victim RETURNING v) SELECT v FROM d");
    TRecorderGuard guard;
    TFakePrompt prompt;
    TDatabasePaths paths;
    paths.Hooks.Prompt = &prompt;
    TBuilderLog log;
    EXPECT_EQ(paths.OpenVisualQuery(file, log.Builder()), nullptr);
    TDatabaseConnection check;
    ASSERT_TRUE(check.Open(params, QString(), true));
    EXPECT_EQ(Count(check.Database(), "victim"), 10);
}
} // namespace

TEST(VisualQueryOpen, HostileFilesOnSQLiteChangeNothing) {
    QTemporaryDir dir;
    CheckHostileVisualQueries(SQLiteParams(dir), false);
}

TEST(VisualQueryOpen, HostileFilesOnPostgreSQLChangeNothing) {
    TPgTestDatabase pg;
    OSTREL_REQUIRE_PG(pg);
    CheckHostileVisualQueries(pg.Params(), true);
}

// Goes through three opens of the same file by one paths object, then a cancelled one, changing
// the prompt's answers in between. The order matters: the counts in Confirmed and Asked add up
// over the steps.
TEST(VisualQueryOpen, ServerIsConfirmedAndPasswordKeptOnlyInKeyring) {
    TPgTestDatabase pg;
    OSTREL_REQUIRE_PG(pg);
    {
        TDatabaseConnection writer;
        ASSERT_TRUE(writer.Open(pg.Params(), QString(), false));
        Exec(writer.Database(), "CREATE TABLE t (v integer)");
        Exec(writer.Database(), "INSERT INTO t VALUES (1), (2)");
    }
    QTemporaryDir dir;
    const QString file = dir.filePath("server.vqf");
    WriteVqf(file, pg.Params().ConnectionString() + ";Password=fromfile", " SELECT v FROM t");
    TMemorySecrets secrets;
    TFakePrompt prompt;
    TDatabasePaths paths;
    paths.Hooks.Prompt = &prompt;
    paths.Hooks.Secrets = &secrets;
    TRecorderGuard guard;
    TBuilderLog log;

    // Declining the server connects to nothing.
    prompt.ConfirmAnswer = false;
    EXPECT_EQ(paths.OpenVisualQuery(file, log.Builder()), nullptr);
    ASSERT_EQ(prompt.Confirmed.size(), 1);
    EXPECT_TRUE(prompt.Confirmed[0].contains("Database: " + pg.Params().Database));
    EXPECT_TRUE(prompt.Confirmed[0].contains("User: " + pg.Params().User));
    // The server question comes before the password question, so declining it must leave the
    // password unasked.
    EXPECT_EQ(prompt.Asked, 0);

    // Asked, remembered in the keyring under the connection string, then not asked again.
    prompt.ConfirmAnswer = true;
    prompt.Remember = true;
    prompt.Password = QStringLiteral("typed");
    ASSERT_NE(paths.OpenVisualQuery(file, log.Builder()), nullptr);
    // The two rows inserted above, so the layer was built from the server's data and not from an
    // empty set.
    EXPECT_EQ(log.Rows, 2);
    EXPECT_EQ(prompt.Asked, 1);
    ASSERT_EQ(secrets.Kept.size(), 1u);
    // The key is the connection string without a password, so the Password part written into the
    // file does not affect which entry is found.
    EXPECT_EQ(secrets.Kept.begin()->first, pg.Params().ConnectionString());
    EXPECT_EQ(secrets.Kept.begin()->second, "typed");
    ASSERT_NE(paths.OpenVisualQuery(file, log.Builder()), nullptr);
    // The count is still 1, so this open took the password from the store and not from the prompt.
    EXPECT_EQ(prompt.Asked, 1);
    // Cancelling the password question gives no layer.
    secrets.Kept.clear();
    prompt.Password.reset();
    EXPECT_EQ(paths.OpenVisualQuery(file, log.Builder()), nullptr);
}

TEST(VisualQueryOpen, EmptyOrBrokenFilesGiveAClearMessage) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        // Bytes are written unchanged. The binary case passes its length of 6 explicitly, because
        // a QByteArray made from the bare literal would stop at the leading zero byte. The
        // overlong line goes 10 characters past the limit.
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {"empty", "", "no SQL text"},
        {"binary", QByteArray("\x00\x01\x02vqf", 6), "not a text file"},
        {"no connection", "\"SQL_TEXT= SELECT 1\"\r\n", "names no database"},
        {"overlong line", QByteArray(kVqfMaxLineLength + 10, 'x'), "longer than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QStringLiteral("%1.vqf").arg(c.name));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        TRecorderGuard guard;
        // No prompt or keyring is attached: these files must be turned down from their content,
        // before a server or password question could arise.
        TDatabasePaths paths;
        TBuilderLog log;
        EXPECT_EQ(paths.OpenVisualQuery(file, log.Builder()), nullptr);
        EXPECT_TRUE(log.Layers.empty());
        ASSERT_EQ(guard.Reporter->Messages.size(), 1);
        EXPECT_TRUE(guard.Reporter->Messages[0].contains(QString::fromUtf8(c.message)))
            << guard.Reporter->Messages[0].toStdString();
    }
}

// Follows the path a user's file takes, through OpenDataFile instead of TDatabasePaths directly.
// The builder here receives a TTableDescriptor rather than the plain value list used in the tests
// above.
TEST(VisualQueryOpen, TheDataModuleOpensAQueryFileAsALayer) {
    QTemporaryDir dir;
    const TConnectionParams params = SQLiteParams(dir);
    {
        TDatabaseConnection writer;
        ASSERT_TRUE(writer.Open(params, QString(), false));
        CreateFixture(writer.Database());
    }
    const QString good = dir.filePath("sites.vqf");
    WriteVqf(good, params.ConnectionString(), " SELECT v FROM victim WHERE v >= 7");
    const QString empty = dir.filePath("empty.vqf");
    // The temporary QFile closes at the end of the statement and leaves a file of zero bytes
    // behind.
    QFile(empty).open(QIODevice::WriteOnly);
    TDataModuleGlobal module;
    TRecorderGuard guard;
    QString name;
    int rows = -1;
    std::vector<std::unique_ptr<TKVRShapeList>> made;
    const TLayerBuilder builder = [&](const TTableDescriptor& d, TKVRDataSet* set) {
        name = d.Name;
        EXPECT_EQ(d.FileKind, 1);
        rows = set ? set->RecordCount() : -1;
        made.push_back(std::make_unique<TKVRShapeList>());
        return made.back().get();
    };
    EXPECT_NE(module.OpenDataFile(good, nullptr, nullptr, nullptr, builder), nullptr);
    EXPECT_EQ(name, "sites.vqf");
    // victim holds 0 to 9, so v >= 7 selects 7, 8 and 9.
    EXPECT_EQ(rows, 3);
    // Checked before the second file is opened, so the single message counted below can only
    // belong to the empty one.
    EXPECT_TRUE(guard.Reporter->Messages.isEmpty());
    EXPECT_EQ(module.OpenDataFile(empty, nullptr, nullptr, nullptr, builder), nullptr);
    ASSERT_EQ(guard.Reporter->Messages.size(), 1);
    EXPECT_EQ(guard.Reporter->Messages[0],
              "Error in \"" + empty + "\". The file holds no SQL text.  You should rebuild the Visual SQL file.");
    // Still one layer, so the builder was not called for the refused file.
    EXPECT_EQ(made.size(), 1u);
    EXPECT_EQ(TDataModuleGlobal::JetProviderName(), "MDBTools");
}

/*
 * Opens database tables and saved queries as layers through one shared connection and query, and
 * rereads a layer's table file. Both opening paths work out connection parameters, connect
 * read-only, point the query at the connection and let the caller's builder make the layer while
 * the query is open. Their failures travel as exceptions to the path's own handlers, which close
 * everything before reporting, so the caller sees just a null layer. Because the query is shared,
 * a hook or builder must not start a second path while one is running.
 */
#include "data/DatabasePaths.h"

#include "settings/ProgramIniFile.h"
#include "data/GISReadWrite.h"
#include "data/SqlStatement.h"
#include "data/VisualQueryFile.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"

#include <QFileInfo>

namespace {
// Closes the shared query on every way out of a path.
struct TQueryCloser {
    TSqlDataSet& Query;
    ~TQueryCloser() { Query.Close(); }
};
} // namespace

QString VisualQueryErrorText(const QString& fileName, const QString& error) {
    return QStringLiteral("Error in \"") + fileName + QStringLiteral("\". ") + error +
           QStringLiteral("  You should rebuild the Visual SQL file.");
}

bool OpenTableQuery(TSqlDataSet& query, const QString& tableName) {
    query.Close();
    // An empty name leaves the query's present text alone, which is how BuildFromQuery opens a
    // statement that was set beforehand.
    if (!tableName.isEmpty()) query.SetTableName(tableName);
    if (!query.Open()) return false;
    if (query.RecordCount() == 0) {
        query.Close();
        return false;
    }
    return true;
}

// The query starts on an invalid default connection and cannot be opened until SetDatabase gives
// it a real one.
TDatabasePaths::TDatabasePaths() : m_query(std::make_unique<TSqlDataSet>(QSqlDatabase())) {}

TDatabasePaths::~TDatabasePaths() { CloseConnection(); }

void TDatabasePaths::CloseConnection() {
    // The query closes and drops its copy of the handle first, because Qt warns when a named
    // connection is removed while a query or QSqlDatabase still uses it. The catch blocks and the
    // destructor call this too, so it must also work with nothing open.
    m_query->Close();
    m_query->SetDatabase(QSqlDatabase());
    m_connection.Close();
}

TKVRShapeList* TDatabasePaths::BuildFromQuery(const QString& tableName, const QString& layerName,
                                              const TTableLayerBuilder& builder) {
    // The query closes when this returns or throws, so the builder must take what it needs from
    // the data set before it returns the layer.
    TQueryCloser closer{*m_query};
    m_query->SetDatabase(m_connection.Database());
    if (!tableName.isEmpty()) m_query->SetTableName(tableName);
    // The empty name keeps the text set just above, or the SQL that OpenVisualQuery set before
    // calling.
    if (!::OpenTableQuery(*m_query, QString())) {
        if (!m_query->LastError().isEmpty()) throw Exception(m_query->LastError());
        return nullptr; // no rows: no layer
    }
    if (!builder) return nullptr;
    const QVariantList descriptor{layerName, 1};
    return builder(descriptor, m_query.get());
}

TKVRShapeList* TDatabasePaths::OpenAccessTable(const QString& fileName, const TTableLayerBuilder& builder) {
    try {
        TConnectionParams params;
        params.Kind = TDatabaseKind::dkAccess;
        params.Database = fileName;
        params.OdbcDriver = JetProviderName();
        if (params.OdbcDriver.isEmpty()) throw Exception(QStringLiteral("No ODBC driver for Access databases is installed."));
        QString password;
        bool remember = false;
        // The dialog may change the connection; cancelled, it stays as built here.
        if (Hooks.EditConnection) {
            // The dialog edits a copy, so half-made changes of a cancelled dialog never reach
            // params.
            TConnectionParams edited = params;
            if (Hooks.EditConnection(edited, password, remember)) params = edited;
        }
        QString error;
        if (!m_connection.Open(params, password, true, &error)) throw Exception(error);
        const QStringList tables = m_connection.Tables();
        // Without a ChooseTable hook this ends like a cancelled choice: no layer and no error
        // report.
        std::optional<QString> table = Hooks.ChooseTable ? Hooks.ChooseTable(tables) : std::nullopt;
        if (!table || table->isEmpty()) {
            CloseConnection();
            return nullptr;
        }
        TKVRShapeList* layer = BuildFromQuery(*table, *table, builder);
        CloseConnection();
        return layer;
    } catch (const Exception& e) {
        CloseConnection();
        ReportError(e.Message());
    } catch (const std::exception& e) {
        CloseConnection();
        ReportError(QString::fromLocal8Bit(e.what()));
    }
    return nullptr;
}

TKVRShapeList* TDatabasePaths::OpenVisualQuery(const QString& fileName, const TTableLayerBuilder& builder) {
    try {
        const TVisualQueryText text = ReadVisualQueryText(fileName);
        if (!text.HasSqlText || text.SqlText.trimmed().isEmpty())
            throw Exception(QStringLiteral("The file holds no SQL text."));
        QString error;
        const std::optional<TConnectionParams> params = TConnectionParams::Parse(text.ConnectionString, &error);
        if (!params) throw Exception(error);
        // The statement is checked before anything connects.
        const TSqlDialect dialect = params->Kind == TDatabaseKind::dkPostgreSQL ? TSqlDialect::sdPostgreSQL
                                    : params->Kind == TDatabaseKind::dkAccess   ? TSqlDialect::sdAccess
                                    : params->Kind == TDatabaseKind::dkOdbc     ? TSqlDialect::sdOdbc
                                                                                : TSqlDialect::sdSQLite;
        const TSqlStatementCheck check = CheckReadStatement(text.SqlText, dialect);
        if (!check.Ok) throw Exception(check.Error);
        // A cancelled confirmation or password prompt also returns false with error set, so it is
        // reported like a failed connection.
        if (!OpenConnectionFromFile(m_connection, *params, Hooks.Prompt, Hooks.Secrets, &error)) throw Exception(error);
        m_query->SetDatabase(m_connection.Database());
        // What runs is the statement the check handed back, not the raw text of the file.
        m_query->SetSQL(check.Statement);
        TKVRShapeList* layer = BuildFromQuery(QString(), QFileInfo(fileName).fileName(), builder);
        CloseConnection();
        return layer;
    } catch (const Exception& e) {
        CloseConnection();
        ReportError(VisualQueryErrorText(fileName, e.Message()));
    } catch (const std::exception& e) {
        CloseConnection();
        ReportError(VisualQueryErrorText(fileName, QString::fromLocal8Bit(e.what())));
    }
    return nullptr;
}

bool TDatabasePaths::ReadLayerFromTable(TKVRGISReadWrite& reader, TKVRShapeList* layer) {
    if (!layer) return false;
    // The reader (the data module's shared one) lets go of the layer however
    // the read ends: the layer may be closed while the reader lives on.
    struct Release {
        TKVRGISReadWrite& reader;
        ~Release() { reader.SetShapeList(nullptr); }
    } release{reader};
    reader.SetFileType(layer->FileType);
    reader.ImportFileName = layer->FileName;
    reader.SetShapeList(layer);
    reader.XAxisVariable = layer->FileParameters().Variables().XVariable;
    reader.YAxisVariable = layer->FileParameters().Variables().YVariable;
    // Read() returns true on failure, hence the negation.
    return !reader.Read();
}

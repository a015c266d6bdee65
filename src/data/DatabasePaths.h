#pragma once
// The data module's database paths: a table of an Access database or the query of
// a visual query file opened as a layer, a query reopened on a table, and a
// layer's table file read again. They share one connection and one query, which
// every path leaves closed. Nothing read from a file runs SQL of its own: a saved
// query runs on a read-only connection and only when it is a single SELECT or WITH
// statement; its server is confirmed and its password asked for (or taken from the
// keyring), never read from the file.
#include "data/DataSetUnit.h"
#include "data/DatabaseConnection.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

class TKVRShapeList;
class TKVRGISReadWrite;
class TSecretStore;

// The layer builder of the table paths: the table descriptor (name, kind) and the
// open query; the new layer or nothing.
using TTableLayerBuilder = std::function<TKVRShapeList*(const QVariantList& descriptor, TKVRDataSet* dataSet)>;

// What the database paths ask of the user interface.
struct TDatabasePathHooks {
    // The connection dialog: shows params (and may change them); false when
    // cancelled. password receives what the user typed; remember whether to keep it.
    std::function<bool(TConnectionParams& params, QString& password, bool& remember)> EditConnection;
    // The "Database Table Names" choice; nullopt when cancelled.
    std::function<std::optional<QString>(const QStringList& tables)> ChooseTable;
    TConnectionPrompt* Prompt = nullptr;
    TSecretStore* Secrets = nullptr;
};

// "Error in "<file>". <error>  You should rebuild the Visual SQL file."
QString VisualQueryErrorText(const QString& fileName, const QString& error);

// The query closed; with a table name its text becomes "SELECT *" and "FROM " +
// the quoted name; the query opened. True when it has rows; without rows (or when
// it fails, LastError() then set) it is closed again and the result is false.
bool OpenTableQuery(TSqlDataSet& query, const QString& tableName);

class TDatabasePaths {
public:
    TDatabasePaths();
    ~TDatabasePaths();
    TDatabasePaths(const TDatabasePaths&) = delete;
    TDatabasePaths& operator=(const TDatabasePaths&) = delete;

    TDatabasePathHooks Hooks;

    TDatabaseConnection& Connection() { return m_connection; }
    TSqlDataSet& Query() { return *m_query; }

    // The first installed ODBC driver for Access files, or empty.
    static QString JetProviderName() { return ::JetProviderName(); }
    bool OpenTableQuery(const QString& tableName) { return ::OpenTableQuery(*m_query, tableName); }

    // Connects to the Access file (through the connection dialog), lists its
    // tables for the user to choose one and builds the layer from it. Errors go to
    // the reporter; the result is then nothing.
    TKVRShapeList* OpenAccessTable(const QString& fileName, const TTableLayerBuilder& builder);
    // Reads the file's connection string and SQL text, connects read-only and
    // builds the layer (named after the file) from the query.
    TKVRShapeList* OpenVisualQuery(const QString& fileName, const TTableLayerBuilder& builder);
    // Reads the layer's table file again through the reader with the layer's
    // coordinate variables; false when the reader reports failure.
    static bool ReadLayerFromTable(TKVRGISReadWrite& reader, TKVRShapeList* layer);

    // Closes the shared query and the connection.
    void CloseConnection();

private:
    TKVRShapeList* BuildFromQuery(const QString& tableName, const QString& layerName, const TTableLayerBuilder& builder);

    TDatabaseConnection m_connection;
    std::unique_ptr<TSqlDataSet> m_query;
};

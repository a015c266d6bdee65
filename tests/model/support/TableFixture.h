#pragma once
// Helpers for table tests: building small tables and loading the same rows
// into an in-memory SQLite database for reference results.
#include "model/DataFields.h"
#include "model/ErrorReporter.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

struct sqlite3;

namespace tabletest {

struct ColumnDef {
    const char* name;
    int type;
};

// A table with the given columns (types set with SetFieldType) and rows of cell
// texts (stored through SetValue, so normalised by type).
std::unique_ptr<TKVRDataFields> MakeTable(const std::vector<ColumnDef>& columns,
                                          const std::vector<QStringList>& rows);

// Installs a recording error reporter for the scope.
struct RecordingScope {
    RecordingScope() : previous(SetErrorReporter(std::make_unique<TRecordingReporter>())) {}
    ~RecordingScope() { SetErrorReporter(std::move(previous)); }
    TRecordingReporter& rec() { return dynamic_cast<TRecordingReporter&>(ErrorReporter()); }
    std::unique_ptr<TErrorReporter> previous;
};

// The formatted text of column `name` over the active view.
QStringList ColumnTexts(TKVRDataFields& table, const QString& name);

// An in-memory SQLite database; Exec runs SQL, Column returns one result column as text
// ("NULL" for a null).
class SqliteDb {
public:
    SqliteDb();
    ~SqliteDb();
    void Exec(const QString& sql);
    QStringList Column(const QString& sql);
    sqlite3* Handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

} // namespace tabletest

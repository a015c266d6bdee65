/*
 * Turns literal columns and rows into a field table, reads a column back as formatted text, and
 * runs SQL for results to hold against it. Both sides end as QStringList, so a test can compare
 * them directly. SQL errors are recorded as non-fatal gtest failures, so the calling test carries
 * on.
 */
#include "support/TableFixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace tabletest {

std::unique_ptr<TKVRDataFields> MakeTable(const std::vector<ColumnDef>& columns,
                                          const std::vector<QStringList>& rows) {
    auto table = std::make_unique<TKVRDataFields>();
    for (const auto& c : columns) {
        TKVRDataField* f = table->NewField();
        f->SetName(QString::fromLatin1(c.name));
        f->SetFieldType(std::uint8_t(c.type));
    }
    for (const auto& row : rows) {
        table->AppendRecord();
        // Both limits matter: with two columns, a row of three texts stores the first two, and a
        // row of one text leaves the second cell as AppendRecord made it.
        for (int i = 0; i < row.size() && i < table->FieldCount(); ++i) table->Records()->SetValue(i, row[i]);
    }
    return table;
}

QStringList ColumnTexts(TKVRDataFields& table, const QString& name) {
    QStringList out;
    TKVRDataField* f = table.FieldByName(name);
    for (auto* r : table.Records()->ActiveList()) out << f->FormatOf(r->GetRawValue(f->Index()));
    return out;
}

SqliteDb::SqliteDb() { sqlite3_open(":memory:", &m_db); }
SqliteDb::~SqliteDb() { sqlite3_close(m_db); }

void SqliteDb::Exec(const QString& sql) {
    char* err = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        ADD_FAILURE() << "SQL failed: " << (err ? err : "?") << " in " << sql.toStdString();
        // sqlite3_exec allocated this text, so it goes back through sqlite3_free, after it has
        // been streamed.
        sqlite3_free(err);
    }
}

QStringList SqliteDb::Column(const QString& sql) {
    QStringList out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "SQL failed: " << sqlite3_errmsg(m_db) << " in " << sql.toStdString();
        return out;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        // SQLite reuses the text's buffer at the next step, so it is copied here. A stored text
        // NULL looks the same as a null.
        out << (t ? QString::fromUtf8(reinterpret_cast<const char*>(t)) : QStringLiteral("NULL"));
    }
    sqlite3_finalize(st);
    return out;
}

} // namespace tabletest

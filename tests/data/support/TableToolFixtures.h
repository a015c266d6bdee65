#pragma once
// Layers, canvases and a recording reporter for the table-tool dialog tests.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <memory>
#include <set>

#include "display/ui/GISImage.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "model/support/geometry_fixtures.h"

namespace tabletools {

// A canvas without border on a white background.
inline std::unique_ptr<TKVRGISImage> MakeCanvas(int w = 300, int h = 200) {
    auto canvas = std::make_unique<TKVRGISImage>();
    canvas->SetBorderStyle(bsNone);
    canvas->resize(w, h);
    canvas->SetColor(0xFFFFFF);
    return canvas;
}

// Records reported messages and answers queued questions while alive.
struct Reporter {
    std::unique_ptr<TErrorReporter> previous = SetErrorReporter(std::make_unique<TRecordingReporter>());
    ~Reporter() { SetErrorReporter(std::move(previous)); }
    Reporter() = default;
    Reporter(const Reporter&) = delete;
    Reporter& operator=(const Reporter&) = delete;
    TRecordingReporter& rec() { return dynamic_cast<TRecordingReporter&>(ErrorReporter()); }
    QStringList Messages() { return rec().Messages; }
};

struct Column {
    const char* name;
    std::uint8_t type;
};

// A point layer with the given columns and rows of cell texts; point i at (i, i).
inline std::unique_ptr<TKVRShapeList> PointLayer(const QString& name, const std::vector<Column>& columns,
                                                 const std::vector<QStringList>& rows) {
    auto layer = std::make_unique<TKVRShapeList>();
    layer->Name = name;
    layer->FileName = name;
    layer->ShapeType = stPoint;
    for (const Column& c : columns) geofix::AddColumn(*layer, c.name, c.type);
    for (size_t i = 0; i < rows.size(); ++i) {
        TKVRShapeObject* shape = geofix::AddPoint(*layer, double(i), double(i));
        for (size_t j = 0; j < columns.size() && j < size_t(rows[i].size()); ++j)
            geofix::SetCell(*layer, shape, columns[j].name, rows[i][qsizetype(j)]);
    }
    return layer;
}

// The values of one column over the layer's current view.
inline QStringList ColumnValues(TKVRShapeList& layer, const char* column) {
    QStringList values;
    for (int i = 0; i < layer.Records()->RecordCount(); ++i) values << geofix::Cell(layer, column, i);
    return values;
}

// An in-memory SQLite database of its own.
struct Sqlite {
    QString name = QUuid::createUuid().toString();
    QSqlDatabase db;
    Sqlite() {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        db.open();
    }
    ~Sqlite() {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    bool Exec(const QString& sql) {
        QSqlQuery q(db);
        return q.exec(sql);
    }
    QStringList Column(const QString& sql) {
        QSqlQuery q(db);
        QStringList out;
        if (!q.exec(sql)) return {QStringLiteral("SQL error: ") + sql};
        while (q.next()) out << (q.value(0).isNull() ? QStringLiteral("NULL") : q.value(0).toString());
        return out;
    }
};

} // namespace tabletools

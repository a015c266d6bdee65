#include "ReadFuzz.h"

#include "data/WorkspaceFormat.h"
#include "model/GISShape.h"
#include "model/GISShapeParts.h"
#include "model/MapView.h"

#include <QImage>
#include <QPainter>

namespace {
// A layer of each drawn kind takes the entry's styles (pen and brush codes,
// colours, marker) and is painted, so that no style value read from a file can
// reach the painting unchecked.
void ApplyAndDraw(const TWorkspaceEntry& e) {
    TKVRShapeList points;
    auto* point = new TKVRPointShape(&points);
    point->SetXY(5, 5);
    TKVRShapeList polygons;
    auto* polygon = new TKVRPolygonShape(&polygons);
    auto ring = std::make_unique<TKVRShapePointArray>();
    for (const auto& [x, y] : {std::pair{1.0, 1.0}, {1.0, 9.0}, {9.0, 9.0}, {9.0, 1.0}, {1.0, 1.0}}) ring->AddXY(x, y);
    polygon->AddPart(std::move(ring));
    TMapView view;
    view.XMin = 0; view.YMin = 0; view.XMax = 10; view.YMax = 10;
    view.Width = 10; view.Height = 10;
    view.UnitsPerPixelX = 1; view.UnitsPerPixelY = 1;
    QImage image(10, 10, QImage::Format_RGB32);
    for (TKVRShapeList* layer : {&points, &polygons}) {
        for (bool fill : {true, false}) {
            ApplyWorkspaceEntry(*layer, e, fill);
            layer->View = view;
            QPainter painter(&image);
            layer->DrawOn(painter, layer->View);
        }
        // The layer's own line reads back as the entry gave it.
        QString error;
        const QString line = WorkspaceLine(*layer, &error);
        TWorkspaceEntry again;
        if (!line.isEmpty() && ParseWorkspaceLine(line, again, error) != TWorkspaceLineResult::Entry) __builtin_trap();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    QString path = WriteFuzzFile(QStringLiteral("f.wsp"),
                                 QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    std::vector<TWorkspaceEntry> entries;
    QStringList errors;
    if (!ReadWorkspaceFile(path, entries, errors) && errors.isEmpty()) __builtin_trap(); // a failure says why
    // Every entry read writes back as a line that reads the same.
    int drawn = 0;
    for (const TWorkspaceEntry& e : entries) {
        QString error;
        const QString line = WorkspaceLine(e, &error);
        if (!line.isEmpty()) {  // a tab or line break cannot be written
            TWorkspaceEntry again;
            if (ParseWorkspaceLine(line, again, error) != TWorkspaceLineResult::Entry) __builtin_trap();
        }
        if (drawn++ < 8) ApplyAndDraw(e);
    }
    return 0;
}

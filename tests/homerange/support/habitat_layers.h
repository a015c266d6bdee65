/*
 * Builds point and polygon layers in memory from plain vertex lists and reads their table cells
 * back as text. Rings are written open and closed on the way into a polygon part.
 */
#pragma once
// Small layers for the habitat-use tests: points, and polygons (with holes)
// carrying a text column.
#include <QString>

#include <initializer_list>
#include <memory>
#include <vector>

#include "model/DataFields.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"

namespace habitat_test {

using Ring = std::vector<TDoublePoint>;

// Repeats the first vertex at the end to close the ring, so a Box of four corners becomes five
// points. An empty ring gives an empty part.
inline std::unique_ptr<TKVRShapePointArray> MakeRing(const Ring& ring) {
    auto part = std::make_unique<TKVRShapePointArray>();
    for (const TDoublePoint& p : ring) part->AddXY(p.X, p.Y);
    if (!ring.empty()) part->AddXY(ring.front().X, ring.front().Y);
    return part;
}

inline Ring Box(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

inline std::unique_ptr<TKVRShapeList> PointLayer(const std::vector<TDoublePoint>& points, const QString& name) {
    auto layer = std::make_unique<TKVRShapeList>();
    layer->ShapeType = stPoint;
    layer->Name = name;
    for (const TDoublePoint& p : points) {
        auto* shape = new TKVRPointShape(layer.get());
        shape->SetXY(p.X, p.Y);
    }
    return layer;
}

// n points spread inside the box, none on its edge.
inline void Spread(std::vector<TDoublePoint>& out, double x0, double y0, double x1, double y1, int n) {
    // The x fraction steps through ten values from 0.1 to 0.82, because 7 and 10 share no factor;
    // the y fraction rises with i between 0.05 and 0.95, so no two points coincide. With n = 10, i
    // = 1 gives 0.66 and 0.185.
    for (int i = 0; i < n; ++i)
        out.push_back({x0 + (x1 - x0) * (0.1 + 0.8 * ((i * 7) % 10) / 10.0), y0 + (y1 - y0) * (0.05 + 0.9 * (i + 0.5) / n)});
}

struct PolygonSpec {
    std::vector<Ring> Rings;  // outer ring first, holes after
    QString Value;
};

inline std::unique_ptr<TKVRShapeList> PolygonLayer(const std::vector<PolygonSpec>& specs, const QString& column,
                                                   const QString& name) {
    auto layer = std::make_unique<TKVRShapeList>();
    layer->ShapeType = stPolygon;
    layer->Name = name;
    TKVRDataField* f = layer->Table()->NewField();
    f->SetName(column);
    f->SetFieldType(ftString);
    for (const PolygonSpec& s : specs) {
        auto* polygon = new TKVRPolygonShape(layer.get());
        // Parts are added in the order of Rings, so the outer ring comes first.
        for (const Ring& r : s.Rings) polygon->AddPart(MakeRing(r));
        layer->Table()->SetRecordValue(column, s.Value, polygon->Record());
    }
    return layer;
}

inline QString Cell(TKVRShapeList& layer, const QString& column, int row) {
    return layer.Table()->GetRecordValue(column, layer.Records()->GetRecord(row));
}

} // namespace habitat_test

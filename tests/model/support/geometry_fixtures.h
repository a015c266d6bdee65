/*
 * Assembles test layers shape by shape and reads their cells and rings back. The shape
 * constructors receive the layer and thereby join it, so the Add functions return a pointer only
 * for further use. MakePart turns each ring into a part, point by point, without closing it.
 */
#pragma once
// Small layers for the geometry tests: polygons from rings, points, lines and
// columns, built through the layer's own interface.
#include "model/DataFields.h"
#include "model/GISShapeList.h"

#include <memory>
#include <vector>

namespace geofix {

using Ring = std::vector<TDoublePoint>;

// Starts and ends on the same corner, so the ring is closed with five points: Box(0, 0, 100, 80)
// runs (0,0), (100,0), (100,80), (0,80), (0,0). Reversed gives the opposite direction, as a hole
// needs.
inline Ring Box(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}; }
inline Ring Reversed(Ring r) {
    std::reverse(r.begin(), r.end());
    return r;
}

inline std::unique_ptr<TKVRShapePointArray> MakePart(const Ring& ring) {
    auto part = std::make_unique<TKVRShapePointArray>();
    for (const TDoublePoint& p : ring) part->AddXY(p.X, p.Y);
    return part;
}

inline TKVRPolygonShape* AddPolygon(TKVRShapeList& layer, const std::vector<Ring>& rings) {
    auto* polygon = new TKVRPolygonShape(&layer);
    for (const Ring& r : rings) polygon->AddPart(MakePart(r));
    return polygon;
}

inline TKVRLineShape* AddLine(TKVRShapeList& layer, const std::vector<Ring>& parts) {
    auto* line = new TKVRLineShape(&layer);
    for (const Ring& r : parts) line->AddPart(MakePart(r));
    return line;
}

inline TKVRPointShape* AddPoint(TKVRShapeList& layer, double x, double y) {
    auto* point = new TKVRPointShape(&layer);
    point->SetXY(x, y);
    return point;
}

inline TKVRDataField* AddColumn(TKVRShapeList& layer, const char* name, std::uint8_t type) {
    TKVRDataField* column = layer.Table()->NewField();
    column->SetName(QString::fromLatin1(name));
    column->SetFieldType(type);
    return column;
}

// Addresses the cell through the shape's own record, while Cell looks the record up by row number.
inline void SetCell(TKVRShapeList& layer, TKVRShapeObject* shape, const char* column, const QString& value) {
    layer.Table()->SetRecordValue(QString::fromLatin1(column), value, shape->Record());
}

inline QString Cell(TKVRShapeList& layer, const char* column, int row) {
    return layer.Table()->GetRecordValue(QString::fromLatin1(column), layer.Records()->GetRecord(row));
}

// Null when the shape in that row is not a polygon.
inline TKVRPolygonShape* PolygonAt(TKVRShapeList& layer, int row) { return dynamic_cast<TKVRPolygonShape*>(layer.ShapeAt(row)); }

// Signed area of a polygon's rings summed (holes run against outer rings).
inline double SignedRingSum(const TKVRManyPointsShape& shape) {
    // A 10 by 10 outer ring with a 2 by 2 hole run the other way sums to 96 in size; run the same
    // way it would give 104.
    double sum = 0;
    for (int i = 0; i < shape.Parts().GetCount(); ++i) sum += static_cast<double>(shape.Parts().PartAt(i)->Area());
    return sum;
}

} // namespace geofix

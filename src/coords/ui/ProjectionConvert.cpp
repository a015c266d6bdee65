/*
 * Reprojects a layer in two passes over the same list of shapes. The first pass gathers their
 * coordinates into one flat array, which the converter transforms in place; the second writes them
 * back by position. The layer is not touched until the failure count is known, so a failed run
 * returns early without anything to undo. Stretching is a separate step that hands over to the
 * layer.
 */
#include "coords/ui/ProjectionConvert.h"

#include "coords/ProjectionsUnit.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/GISShapeParts.h"

#include <QFileInfo>
#include <vector>

namespace {

// The shapes of every record of the layer, filtered or not.
std::vector<TKVRShapeObject*> AllShapes(TKVRShapeList& layer) {
    std::vector<TKVRShapeObject*> shapes;
    for (TKVRDataRecord* record : layer.Records()->AllRecords())
        if (record && record->Shape) shapes.push_back(record->Shape);
    return shapes;
}

}  // namespace

TLayerConversion ConvertLayerProjection(TKVRShapeList& layer, TKVRTransformProjections& converter) {
    TLayerConversion result;
    const std::vector<TKVRShapeObject*> shapes = AllShapes(layer);
    // Flat order is shape by shape, part by part, vertex by vertex. A point shape followed by a
    // shape with parts of 3 and 2 vertices fills index 0, then 1 to 3, then 4 to 5.
    std::vector<TDoublePoint> points;
    for (TKVRShapeObject* shape : shapes) {
        if (auto* point = dynamic_cast<TKVRPointShape*>(shape)) {
            double x, y, z;
            point->GetXYZ(x, y, z);
            points.push_back({x, y});
        } else if (auto* parted = dynamic_cast<TKVRManyPointsShape*>(shape)) {
            for (int p = 0; p < parted->PartCount(); ++p) {
                const TKVRShapePointArray* part = parted->Part(p);
                for (int i = 0; i < part->Count(); ++i) points.push_back(part->GetVertexXY(i));
            }
        }
    }
    // With no points the converter is not run and Failed stays 0, so an empty layer still goes on
    // to take the target projection.
    result.Points = int(points.size());
    // One run: the zone and hemisphere of the first point hold for the layer.
    result.Failed = points.empty() ? 0 : converter.TransformPoints(points.data(), points.size());
    if (result.Failed > 0) {
        QString name = layer.FileName.isEmpty() ? QStringLiteral("Layer") : QFileInfo(layer.FileName).fileName();
        ReportError(QStringLiteral("%1: %2 of %3 points could not be converted; the layer was not changed.")
                        .arg(name)
                        .arg(result.Failed)
                        .arg(result.Points));
        return result;
    }
    // This walk must match the gathering loop exactly: same shapes, same order of casts, one step
    // per vertex. Any difference would give later shapes the wrong coordinates.
    std::size_t next = 0;
    for (TKVRShapeObject* shape : shapes) {
        if (auto* point = dynamic_cast<TKVRPointShape*>(shape)) {
            point->SetXY(points[next].X, points[next].Y);
            ++next;
        } else if (auto* parted = dynamic_cast<TKVRManyPointsShape*>(shape)) {
            // Built up from the parts once their new vertices are written; parts without vertices
            // are left out of the union.
            TDoubleRect extent = EmptyExtent();
            for (int p = 0; p < parted->PartCount(); ++p) {
                TKVRShapePointArray* part = parted->Part(p);
                for (int i = 0; i < part->Count(); ++i, ++next) part->SetVertexXY(i, points[next].X, points[next].Y);
                if (part->Count() > 0) extent = UnionExtent(extent, part->GetExtent());
            }
            parted->SetExtent(extent);
        }
    }
    // Runs after the loop, when all the shapes hold their new coordinates.
    layer.RecalcExtent();
    layer.SetProjection(converter.Target().Clone());
    layer.ProjectionKnown = true;
    result.Committed = true;
    return result;
}

void StretchLayer(TKVRShapeList& layer, bool horizontal, int horizontalMode, double horizontalDistance, bool vertical,
                  int verticalMode, double verticalDistance) {
    // Each axis is skipped when its flag is off, whatever its mode and distance hold.
    if (horizontal) layer.StretchX(horizontalMode, horizontalDistance);
    if (vertical) layer.StretchY(verticalMode, verticalDistance);
}

#pragma once
// Geometric queries on point arrays, shapes and layers: nearest points and
// edges, point-to-segment distances, drawing orders, tiling, snapping of
// dangling line ends and signed areas.
#include "model/CommonFunctions.h"
#include "model/GeometryErrors.h"

#include <QPoint>

class TKVRCustomPointArray;
class TKVRShapeList;
class TKVRShapeObject;
class TKVRShapePointArray;

// The nearest segment found by NearestEdge: row in the layer's active view,
// part, segment k (joining vertices k and k + 1), distance and nearest point;
// indexes and distance -1 when nothing was found.
struct TEdgeHit {
    int ShapeIndex = -1;
    int PartIndex = -1;
    int SegmentIndex = -1;
    double Distance = -1;
    TDoublePoint Nearest;
};

class TKVRShapeFunctions : public TKVRCommonFunctions {
public:
    int NearestPointIndex(const TDoublePoint& p, const TKVRCustomPointArray* points);
    double NearestArrayDistance(int i, const TKVRCustomPointArray* points);
    double NearestShapeDistance(TKVRShapeObject* shape, TKVRShapeList* layer);
    double DistanceToNearestShape(TKVRShapeList* layer, double x, double y);
    void OrderPoints(TDoublePointArray* source, TDoublePointArray* dest, int mode);
    void TileLayer(TKVRShapeList* source, TKVRShapeList* dest);
    void SnapDanglingEnds(TKVRShapeList* layer, TKVRShapeList* preview, bool deleteDangling, double distance);
    bool PointNearSegment(const TDoublePoint& a, const TDoublePoint& b, double x, double y, double distance);
    double SegmentDistance(const TDoublePoint& a, const TDoublePoint& b, double x, double y);
    double SegmentDistanceAndPoint(const TDoublePoint& a, const TDoublePoint& b, double x, double y, TDoublePoint& nearest);
    TDoublePoint PerpendicularFoot(const TDoublePoint& a, const TDoublePoint& b, double x, double y);
    void NearestEdge(TKVRShapeList* layer, TEdgeHit& hit, double x, double y);
    // The nearest segment of the layer to the first or last vertex of part;
    // stored as the vertex's neighbour record. Returns the nearest point.
    TDoublePoint NearestEdgeOfVertex(TKVRShapeList* layer, TKVRShapePointArray* part, TEdgeHit& nearest, int vertex);
    // Half the shoelace sum, closing term included.
    double SignedArea(const TDoublePointArray* points);
    // Corners: the clip rectangle's points in drawing order (integer pixels).
    static bool InsideClipBox(QPoint p, const QPoint* corners);
};

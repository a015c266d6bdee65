#pragma once
// Clipping in pixel space before drawing: polylines by a segment clipper (a
// line that leaves the box and comes back is split into separate runs, never
// joined by a chord across the box), polygon rings by the box edges.
#include <QPointF>
#include <QRectF>
#include <vector>

using TPixelRun = std::vector<QPointF>;

// The pixel square no drawn vertex leaves, relative to the extent's corner.
constexpr double SafeSquareLimit = 15000.0;

// Clips the segment a-b to box; false when nothing of it lies inside.
bool ClipSegment(QPointF& a, QPointF& b, const QRectF& box);
// The visible runs of a polyline.
std::vector<TPixelRun> ClipPolyline(const TPixelRun& points, const QRectF& box);
// A closed ring cut to the box (Sutherland-Hodgman); the edges the box adds
// lie on its border and enclose no area outside it.
TPixelRun ClipRing(const TPixelRun& ring, const QRectF& box);

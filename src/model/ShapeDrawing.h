#pragma once
// Pixel-level drawing helpers the layers and shapes share: the safe-square
// pretest, clipped polyline runs, cased lines, direction arrows, polygon
// paths with holes and pie wedges.
#include "model/CommonFunctions.h"
#include "model/MapView.h"
#include "model/ViewClip.h"

#include <QColor>
#include <QPainterPath>
#include <QPolygon>

class QPainter;

// True when the shape's extent, in pixels relative to the extent's corner,
// meets the safe square on both axes (edges count).
bool PixelBoxMeetsSafeSquare(const TMapView& view, const TDoubleRect& extent);

// The safe square in target pixels (offsets added).
QRectF SafeSquare(const TMapView& view);

// Points given as x, y pairs every stride doubles (2 for TDoublePoint, 4 for
// vertices with z and m).
struct TPointStrip {
    const double* XY = nullptr;
    std::size_t Count = 0;
    std::size_t Stride = 2;
    double X(std::size_t i) const { return XY[i * Stride]; }
    double Y(std::size_t i) const { return XY[i * Stride + 1]; }
};
inline TPointStrip Strip(const TRing& r) { return {r.empty() ? nullptr : &r[0].X, r.size(), 2}; }

// The visible runs of one part, in target pixels, rounded to whole pixels.
std::vector<QPolygon> LineRuns(const TMapView& view, const TPointStrip& points);

// A filled arrow head at p for a segment whose direction, in y-up terms, is
// angle a: its sides open 22.5 degrees either side of the segment.
QPolygon ArrowHead(QPoint p, double a, int length);
// Arrow heads of the segment from -> to: position 0 at the end, 1 at the
// middle, 2 at both; anything else none. Drawn with the painter's pen and brush.
void DrawArrow(QPainter& painter, QPoint from, QPoint to, int position, int length);

// A cased line: the polyline widened to width and its outline stroked in
// casing, then the centre line drawn over it in centre.
void DrawCasedLine(QPainter& painter, const QPolygon& run, int width, const QColor& casing, int casingWidth,
                   const QPen& centre);

// One path holding every ring (clipped to the safe square), filled odd-even
// so rings inside rings show as holes.
QPainterPath RingsPath(const TMapView& view, const std::vector<TPointStrip>& rings);
// The pixel polygon of one ring when it lies inside the safe square (the
// common case, drawn without a path); false when it needs clipping.
bool RingPolygon(const TMapView& view, const TPointStrip& ring, QPolygon& out);

/*
 * Turns map coordinates into pixels and draws or prepares lines, arrows and filled rings.
 * Positions are scaled and rounded as doubles, checked or clipped against the safe square, and
 * only then converted to integers, because a far point at high zoom may not fit an int. For a
 * ring, RingPolygon is the direct way, and RingsPath handles rings that need clipping.
 */
#include "model/ShapeDrawing.h"

#include <QPainter>
#include <QPainterPathStroker>

#include <cmath>
#include <numbers>

namespace {
// a and b may come in either order, and touching at an end counts as meeting.
bool RangesMeet(double a, double b, double lo, double hi) { return std::max(a, b) >= lo && std::min(a, b) <= hi; }
} // namespace

bool PixelBoxMeetsSafeSquare(const TMapView& view, const TDoubleRect& e) {
    if (!ViewHasScale(view)) return false;
    const double left = std::nearbyint(ViewRelX(view, e.XMin)), right = std::nearbyint(ViewRelX(view, e.XMax));
    // Pixel y grows downwards, so YMax gives the top edge.
    const double top = std::nearbyint(ViewRelY(view, e.YMax)), bottom = std::nearbyint(ViewRelY(view, e.YMin));
    return RangesMeet(left, right, -SafeSquareLimit, SafeSquareLimit) &&
           RangesMeet(top, bottom, -SafeSquareLimit, SafeSquareLimit);
}

QRectF SafeSquare(const TMapView& view) {
    return QRectF(QPointF(view.OffsetX - SafeSquareLimit, view.OffsetY - SafeSquareLimit),
                  QPointF(view.OffsetX + SafeSquareLimit, view.OffsetY + SafeSquareLimit));
}

std::vector<QPolygon> LineRuns(const TMapView& view, const TPointStrip& pts) {
    std::vector<QPolygon> out;
    const std::size_t n = pts.Count;
    if (n == 0 || !ViewHasScale(view)) return out;
    TPixelRun px;
    px.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        px.emplace_back(view.OffsetX + std::nearbyint(ViewRelX(view, pts.X(i))),
                        view.OffsetY + std::nearbyint(ViewRelY(view, pts.Y(i))));
    for (const TPixelRun& run : ClipPolyline(px, SafeSquare(view))) {
        QPolygon poly;
        poly.reserve(static_cast<int>(run.size()));
        for (const QPointF& p : run) {
            const QPoint q(MapViewRound(p.x()), MapViewRound(p.y()));
            // Neighbouring points that fall on the same pixel are merged; a run left with a single
            // point is not returned.
            if (poly.isEmpty() || poly.last() != q) poly << q;
        }
        if (poly.size() >= 2) out.push_back(std::move(poly));
    }
    return out;
}

QPolygon ArrowHead(QPoint p, double a, int length) {
    // The angles are negated because a is measured with y up while pixels count down. For a = 0,
    // length 10 and p = (100, 50), the back corners lie near (90.8, 53.8) and (90.8, 46.2) before
    // rounding.
    const double A = -(a + std::numbers::pi / 8), B = -(a - std::numbers::pi / 8);
    QPolygon head;
    head << QPoint(MapViewRound(p.x() - length * std::cos(A)), MapViewRound(p.y() - length * std::sin(A)))
         << QPoint(MapViewRound(p.x() - length * std::cos(B)), MapViewRound(p.y() - length * std::sin(B))) << p;
    return head;
}

void DrawArrow(QPainter& painter, QPoint from, QPoint to, int position, int length) {
    if (position < 0 || position > 2) return;
    // The y difference is taken as from minus to, which turns pixel y into the y-up angle
    // ArrowHead expects.
    const double a = std::atan2(double(from.y() - to.y()), double(to.x() - from.x()));
    const QPoint mid(from.x() + (to.x() - from.x()) / 2, from.y() + (to.y() - from.y()) / 2);
    if (position == 0 || position == 2) painter.drawPolygon(ArrowHead(to, a, length));
    if (position == 1 || position == 2) painter.drawPolygon(ArrowHead(mid, a, length));
}

void DrawCasedLine(QPainter& painter, const QPolygon& run, int width, const QColor& casing, int casingWidth,
                   const QPen& centre) {
    QPainterPath path;
    path.addPolygon(QPolygonF(run));
    QPainterPathStroker stroker;
    stroker.setWidth(std::max(1, width));
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    // simplified() merges overlapping pieces of the stroke, so the casing does not draw their
    // edges inside the line.
    const QPainterPath widened = stroker.createStroke(path).simplified();
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(casing, casingWidth, Qt::SolidLine));
    painter.drawPath(widened);
    painter.setPen(centre);
    painter.drawPolyline(run);
    painter.restore();
}

bool RingPolygon(const TMapView& view, const TPointStrip& ring, QPolygon& out) {
    out.resize(static_cast<int>(ring.Count));
    const int ox = view.OffsetX, oy = view.OffsetY;
    for (std::size_t i = 0; i < ring.Count; ++i) {
        const double x = std::nearbyint(ViewRelX(view, ring.X(i)));
        const double y = std::nearbyint(ViewRelY(view, ring.Y(i)));
        // Written as a negated test so that NaN also returns false, and placed before the casts to
        // int. On false, out is already resized and perhaps partly filled, so its contents must
        // not be drawn.
        if (!(std::fabs(x) <= SafeSquareLimit && std::fabs(y) <= SafeSquareLimit)) return false;
        out[static_cast<int>(i)] = QPoint(ox + static_cast<int>(x), oy + static_cast<int>(y));
    }
    return true;
}

QPainterPath RingsPath(const TMapView& view, const std::vector<TPointStrip>& rings) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    const QRectF box = SafeSquare(view);
    for (const TPointStrip& ring : rings) {
        TPixelRun px;
        px.reserve(ring.Count);
        bool outside = false;
        for (std::size_t i = 0; i < ring.Count; ++i) {
            const QPointF p(view.OffsetX + std::nearbyint(ViewRelX(view, ring.X(i))),
                            view.OffsetY + std::nearbyint(ViewRelY(view, ring.Y(i))));
            outside = outside || !box.contains(p);
            px.push_back(p);
        }
        // Rings wholly inside the square skip the clipping; a ring with fewer than three points
        // left encloses nothing and is passed over.
        if (outside) px = ClipRing(px, box);
        if (px.size() < 3) continue;
        QPolygonF poly(px.begin(), px.end());
        path.addPolygon(poly);
        path.closeSubpath();
    }
    return path;
}

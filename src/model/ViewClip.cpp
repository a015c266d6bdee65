/*
 * Cuts polylines and polygon rings down to a box. ClipPolyline passes each segment to ClipSegment
 * and strings the surviving pieces into runs, starting a new one after the line has left the box.
 * ClipRing instead cuts the whole ring against one box edge after another. Points exactly on the
 * border count as inside.
 */
#include "model/ViewClip.h"

namespace {
bool Near(const QPointF& a, const QPointF& b) { return a.x() == b.x() && a.y() == b.y(); }
} // namespace

bool ClipSegment(QPointF& a, QPointF& b, const QRectF& box) {
    // Liang-Barsky.
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - box.left(), box.right() - a.x(), a.y() - box.top(), box.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        // A segment parallel to this edge never crosses it, and dividing by p would fail; it is
        // dropped if it lies on the outer side.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        // Negative p means the line enters across this edge, positive that it leaves. From (-5,5)
        // to (15,5) with a box from 0 to 10, t0 becomes 0.25 and t1 0.75, giving x 0 and 10.
        if (p[i] < 0) {
            if (t > t1) return false;
            if (t > t0) t0 = t;
        } else {
            if (t < t0) return false;
            if (t < t1) t1 = t;
        }
    }
    // Both ends are computed before a changes, since the second one also starts from the old a.
    const QPointF start(a.x() + t0 * dx, a.y() + t0 * dy);
    const QPointF end(a.x() + t1 * dx, a.y() + t1 * dy);
    a = start;
    b = end;
    return true;
}

std::vector<TPixelRun> ClipPolyline(const TPixelRun& points, const QRectF& box) {
    std::vector<TPixelRun> runs;
    if (points.size() == 1) {
        if (box.contains(points[0])) runs.push_back(points);
        return runs;
    }
    TPixelRun current;
    for (std::size_t i = 1; i < points.size(); ++i) {
        QPointF a = points[i - 1], b = points[i];
        if (!ClipSegment(a, b, box)) {
            if (current.size() >= 2) runs.push_back(std::move(current));
            current.clear();
            continue;
        }
        if (current.empty()) {
            current.push_back(a);
        } else if (!Near(current.back(), a)) {
            // The line left the box and came back: a new run.
            if (current.size() >= 2) runs.push_back(std::move(current));
            current.clear();
            current.push_back(a);
        }
        current.push_back(b);
        // When b is cut at the border the run ends here; it holds at least two points by now.
        if (!Near(b, points[i])) {
            runs.push_back(std::move(current));
            current.clear();
        }
    }
    if (current.size() >= 2) runs.push_back(std::move(current));
    return runs;
}

TPixelRun ClipRing(const TPixelRun& ring, const QRectF& box) {
    TPixelRun out = ring;
    for (int edge = 0; edge < 4 && !out.empty(); ++edge) {
        auto inside = [&](const QPointF& p) {
            switch (edge) {
            case 0: return p.x() >= box.left();
            case 1: return p.x() <= box.right();
            case 2: return p.y() >= box.top();
            default: return p.y() <= box.bottom();
            }
        };
        // Called for two points on opposite sides of the edge, so the divisor is not zero. From
        // (-4,0) to (4,8) with left at 0, t is 0.5 and the result (0,4).
        auto cross = [&](const QPointF& a, const QPointF& b) {
            double t = 0;
            switch (edge) {
            case 0: t = (box.left() - a.x()) / (b.x() - a.x()); break;
            case 1: t = (box.right() - a.x()) / (b.x() - a.x()); break;
            case 2: t = (box.top() - a.y()) / (b.y() - a.y()); break;
            default: t = (box.bottom() - a.y()) / (b.y() - a.y()); break;
            }
            return QPointF(a.x() + t * (b.x() - a.x()), a.y() + t * (b.y() - a.y()));
        };
        const TPixelRun in = std::move(out);
        out.clear();
        for (std::size_t i = 0; i < in.size(); ++i) {
            const QPointF& cur = in[i];
            // The first point is paired with the last, so the ring closes without repeating its
            // first point.
            const QPointF& prev = in[(i + in.size() - 1) % in.size()];
            const bool ci = inside(cur), pi = inside(prev);
            if (ci) {
                if (!pi) out.push_back(cross(prev, cur));
                out.push_back(cur);
            } else if (pi) {
                out.push_back(cross(prev, cur));
            }
        }
    }
    return out;
}

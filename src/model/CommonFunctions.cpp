/*
 * Supplies the plane geometry for points, segments and closed rings: intersection, distance,
 * circle and buffer outlines, area, orientation and nesting. Near-equality is judged against one
 * shared tolerance, so points on an edge are treated alike by the ring tests. The higher-level
 * routines build on the simpler ones: nesting uses ring areas and containment, which in turn rest
 * on the point-to-segment distance. Nothing here keeps state between calls.
 */
#include "model/CommonFunctions.h"

#include "model/GeometryErrors.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {
constexpr double Tol = GeometryTolerance;
// Circles start one degree past the x axis, always: the same input gives the
// same ring, and vertices stay off the axis-parallel lines of grids.
constexpr double StartOffset = std::numbers::pi / 180.0;
constexpr double DegToRad = std::numbers::pi / 180.0;

// Valid only for lines that are not vertical; an infinite slope would give an infinite or
// undefined result.
double LineY(const TLineEquation& e, double x) { return e.Slope * x + e.Intercept; }
} // namespace

// Compares each axis separately, so the accepted region is a square and not a circle. A NaN
// coordinate makes the points differ.
bool TKVRCommonFunctions::SamePoint(const TDoublePoint& p, const TDoublePoint& q) {
    return std::fabs(p.X - q.X) < Tol && std::fabs(p.Y - q.Y) < Tol;
}

// Points (0,1) and (2,5) give slope 2 and intercept 1. Callers must test Vertical before using the
// slope or intercept.
TLineEquation TKVRCommonFunctions::LineEquation(double x1, double y1, double x2, double y2) {
    TLineEquation e;
    if (std::fabs(x1 - x2) < Tol) {
        e.Slope = std::numeric_limits<double>::infinity();
        e.Intercept = 0;
        e.Vertical = true;
        return e;
    }
    e.Slope = (y1 - y2) / (x1 - x2);
    // Two x values further apart than the tolerance can still overflow the division when the y
    // difference is huge. The line is then marked vertical as well.
    if (std::isinf(e.Slope)) {
        e.Intercept = std::numeric_limits<double>::infinity();
        e.Vertical = true;
    } else if (e.Slope == 0) {
        e.Intercept = y1;
    } else {
        e.Intercept = y1 - e.Slope * x1;
    }
    return e;
}

TSegment TKVRCommonFunctions::MakeSegment(const TDoublePoint& p, const TDoublePoint& q) {
    return {p.X, p.Y, q.X, q.Y};
}

// The box is widened by the tolerance, since a computed crossing at a segment's end may be rounded
// to just outside it.
bool TKVRCommonFunctions::PointInSegmentBox(const TDoublePoint& p, const TSegment& s) {
    return std::min(s.x1, s.x2) - Tol <= p.X && p.X <= std::max(s.x1, s.x2) + Tol &&
           std::min(s.y1, s.y2) - Tol <= p.Y && p.Y <= std::max(s.y1, s.y2) + Tol;
}

// Intersects the two infinite lines first and then checks that the point lies within both
// segments. p is written only on success, so a caller's value survives a false result.
bool TKVRCommonFunctions::SegmentsIntersect(const TSegment& a, const TSegment& b, TDoublePoint& p) {
    const TLineEquation ea = LineEquation(a.x1, a.y1, a.x2, a.y2);
    const TLineEquation eb = LineEquation(b.x1, b.y1, b.x2, b.y2);
    const bool aHoriz = std::fabs(a.y1 - a.y2) < Tol;
    const bool bHoriz = std::fabs(b.y1 - b.y2) < Tol;
    TDoublePoint m;
    if (ea.Vertical && eb.Vertical) return false;
    if (ea.Vertical) {
        m.X = a.x1;
        // A horizontal segment supplies its own y, which avoids rounding through the slope and
        // intercept.
        m.Y = bHoriz ? b.y1 : LineY(eb, m.X);
    } else if (eb.Vertical) {
        m.X = b.x1;
        m.Y = aHoriz ? a.y1 : LineY(ea, m.X);
    } else if (aHoriz && bHoriz) {
        m.Y = a.y1;
        if (SamePoint({a.x1, a.y1}, {b.x2, b.y2}))
            m.X = a.x1;
        else if (SamePoint({a.x2, a.y2}, {b.x1, b.y1}))
            m.X = a.x2;
        else
            return false;
    } else if (aHoriz) {
        m.Y = a.y1;
        m.X = (m.Y - eb.Intercept) / eb.Slope;
    } else if (bHoriz) {
        m.Y = b.y1;
        m.X = (m.Y - ea.Intercept) / ea.Slope;
    } else {
        // Nearly equal slopes count as parallel, which also keeps the divisor below away from
        // zero. For y = x and y = -x + 2 the next line gives (2 - 0) / (1 + 1) = 1, so they meet
        // at (1,1).
        if (std::fabs(ea.Slope - eb.Slope) < Tol) return false;
        m.X = (eb.Intercept - ea.Intercept) / (ea.Slope - eb.Slope);
        m.Y = ea.Slope * m.X + ea.Intercept;
    }
    if (!std::isfinite(m.X) || !std::isfinite(m.Y)) return false;
    if (!PointInSegmentBox(m, a) || !PointInSegmentBox(m, b)) return false;
    p = m;
    return true;
}

double TKVRCommonFunctions::Distance(const TDoublePoint& p, const TDoublePoint& q) {
    return std::hypot(p.X - q.X, p.Y - q.Y);
}

TDoublePoint TKVRCommonFunctions::Midpoint(const TSegment& s) {
    return {s.x1 + (s.x2 - s.x1) / 2, s.y1 + (s.y2 - s.y1) / 2};
}

double TKVRCommonFunctions::NormaliseStep(double step) {
    // Written as a negated test so that NaN gets the default of 7 too. The cap of 90 guarantees a
    // circle at least four distinct vertices.
    if (!(step > 0)) return 7;
    if (step > 90) return 90;
    return step;
}

// The vertex count is rounded down: a step of 7 gives 51 vertices plus the closing one, and the
// last gap is 10 degrees instead of 7. The negated radius test rejects NaN as well as zero and
// negative values.
TRing TKVRCommonFunctions::CircleRing(double step, const TDoublePoint& centre, double r) {
    if (!(r > 0)) throw RadiusError(QStringLiteral("Radius can not be less than 1"));
    step = NormaliseStep(step);
    const int n = static_cast<int>(360.0 / step);
    TRing ring(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i < n; ++i) {
        const double a = step * i * DegToRad + StartOffset;
        ring[i] = {centre.X + r * std::cos(a), centre.Y + r * std::sin(a)};
    }
    // Copying the first vertex closes the ring exactly; computing it again at a full turn could
    // differ by rounding.
    ring[n] = ring[0];
    return ring;
}

// The sweep starts on the left of the direction from p to q and turns counter-clockwise behind p.
// With a step of 7, m is 25, so 26 vertices cover 175 degrees; two corners at q and the closing
// copy make 29. If p equals q, atan2 returns 0 and the direction is taken as the x axis.
TRing TKVRCommonFunctions::SegmentBufferRing(const TDoublePoint& p, const TDoublePoint& q, double r) {
    if (!(r > 0)) throw RadiusError(QStringLiteral("Radius can not be less than 1"));
    const double step = NormaliseStep(0);
    const int m = static_cast<int>(180.0 / step);
    const double a0 = std::atan2(q.Y - p.Y, q.X - p.X) + std::numbers::pi / 2 + StartOffset;
    TRing ring(static_cast<std::size_t>(m) + 4);
    for (int i = 0; i <= m; ++i) {
        const double a = step * i * DegToRad + a0;
        ring[i] = {p.X + r * std::cos(a), p.Y + r * std::sin(a)};
    }
    // With 180 div step whole steps the sweep may stop short of the right side
    // at p; the far side at q is placed exactly opposite the start, so the
    // ring stays simple and counter-clockwise.
    ring[m + 1] = {q.X + r * std::cos(a0 - std::numbers::pi), q.Y + r * std::sin(a0 - std::numbers::pi)};
    ring[m + 2] = {q.X + r * std::cos(a0), q.Y + r * std::sin(a0)};
    ring[m + 3] = ring[0];
    return ring;
}

// Shoelace sum, positive for counter-clockwise rings; the unit square taken that way gives 1. The
// index wraps round, so the result is the same with or without a repeated closing vertex.
double SignedArea(const TDoublePoint* pts, std::size_t n) {
    if (n < 2) return 0;
    long double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const TDoublePoint& a = pts[i];
        const TDoublePoint& b = pts[(i + 1) % n];
        const long double term = static_cast<long double>(a.X) * b.Y - static_cast<long double>(b.X) * a.Y;
        // A term that is not finite is left out, so one bad vertex does not turn the whole area
        // into NaN.
        if (std::isfinite(static_cast<double>(term))) sum += term;
    }
    return static_cast<double>(sum / 2);
}

bool IsCounterClockwise(const TDoublePoint* pts, std::size_t n) {
    if (n < 3) return false;
    // Shift to the first vertex: keeps the shoelace sum exact enough for
    // coordinates in the millions.
    const double ox = pts[0].X, oy = pts[0].Y;
    long double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const TDoublePoint& a = pts[i];
        const TDoublePoint& b = pts[(i + 1) % n];
        sum += static_cast<long double>(a.X - ox) * (b.Y - oy) - static_cast<long double>(b.X - ox) * (a.Y - oy);
    }
    // A ring with no area yields 0 and is reported as not counter-clockwise.
    return sum > 0;
}

// A point within the tolerance of an edge counts as inside. Otherwise a ray towards larger x flips
// the state at every edge it crosses, so an odd number of crossings means inside.
bool PointInRing(const TRing& ring, const TDoublePoint& p) {
    const std::size_t n = ring.size();
    if (n < 3) return false;
    bool inside = false;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const TDoublePoint& a = ring[i];
        const TDoublePoint& b = ring[j];
        if (PointSegmentDistance(a, b, p) < Tol) return true;
        // Treating one side as strictly above counts a vertex level with the point once, not
        // twice. It also skips horizontal edges, so the division below never has a zero divisor.
        if ((a.Y > p.Y) != (b.Y > p.Y)) {
            const double x = a.X + (p.Y - a.Y) * (b.X - a.X) / (b.Y - a.Y);
            if (p.X < x) inside = !inside;
        }
    }
    return inside;
}

// The first vertex of a that is clear of b's edges decides for the whole ring, which holds only if
// the rings do not cross. When every vertex lies on an edge, a counts as inside.
bool RingInsideRing(const TRing& a, const TRing& b) {
    const std::size_t n = b.size();
    for (const TDoublePoint& p : a) {
        bool onEdge = false;
        for (std::size_t k = 0, l = n - 1; k < n && !onEdge; l = k++)
            onEdge = PointSegmentDistance(b[k], b[l], p) < Tol;
        if (!onEdge) return PointInRing(b, p);
    }
    return true;
}

// Outermost rings get parent -1 and depth 0. Three rings nested with areas 100, 25 and 4 get
// depths 0, 1 and 2. Going from large to small means a parent's depth is final before its children
// read it.
void RingNesting(const std::vector<TRing>& rings, std::vector<int>& parent, std::vector<int>& depth) {
    const std::size_t n = rings.size();
    parent.assign(n, -1);
    depth.assign(n, 0);
    std::vector<double> area(n);
    for (std::size_t i = 0; i < n; ++i) area[i] = std::fabs(SignedArea(rings[i]));
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return area[a] > area[b]; });
    for (std::size_t oi = 0; oi < n; ++oi) {
        const std::size_t i = order[oi];
        // Larger rings come first; the last containing one is the smallest.
        for (std::size_t oj = 0; oj < oi; ++oj) {
            const std::size_t j = order[oj];
            // The strict comparison keeps two identical rings from becoming each other's parent;
            // they end up side by side at the same depth.
            if (area[j] > area[i] && RingInsideRing(rings[i], rings[j])) parent[i] = static_cast<int>(j);
        }
        if (parent[i] >= 0) depth[i] = depth[static_cast<std::size_t>(parent[i])] + 1;
    }
}

void OrientRing(TRing& ring, bool counterClockwise) {
    if (ring.size() >= 3 && IsCounterClockwise(ring) != counterClockwise) std::reverse(ring.begin(), ring.end());
}

double PointSegmentDistance(const TDoublePoint& a, const TDoublePoint& b, const TDoublePoint& p,
                            TDoublePoint* nearest) {
    const double dx = b.X - a.X, dy = b.Y - a.Y;
    const double len2 = dx * dx + dy * dy;
    double t = 0;
    // Clamping keeps the nearest point on the segment. For (0,0) to (10,0) and p at (13,4), the
    // raw 1.3 becomes 1 and the distance is 5. A segment of zero length leaves t at 0 and measures
    // to a.
    if (len2 > 0) t = std::clamp(((p.X - a.X) * dx + (p.Y - a.Y) * dy) / len2, 0.0, 1.0);
    const TDoublePoint f{a.X + t * dx, a.Y + t * dy};
    if (nearest) *nearest = f;
    return std::hypot(p.X - f.X, p.Y - f.Y);
}

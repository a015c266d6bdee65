#include "spatialstats/ConvexHull.h"

#include <algorithm>

namespace {

// Cross product of (a - o) and (b - o); positive for a counter-clockwise turn.
// The operands are taken relative to o, so that map coordinates in the
// millions keep their small differences.
inline double Turn(const TDoublePoint& o, const TDoublePoint& a, const TDoublePoint& b) {
    return (a.X - o.X) * (b.Y - o.Y) - (a.Y - o.Y) * (b.X - o.X);
}

inline bool Before(const TDoublePoint& a, const TDoublePoint& b) {
    return a.X < b.X || (a.X == b.X && a.Y < b.Y);
}

inline bool Same(const TDoublePoint& a, const TDoublePoint& b) { return a.X == b.X && a.Y == b.Y; }

} // namespace

void ConvexHull(const TDoublePoint* Points, int Count, std::vector<TDoublePoint>& Ring) {
    Ring.clear();
    if (!Points || Count <= 0) return;
    std::vector<TDoublePoint> p(Points, Points + Count);
    std::sort(p.begin(), p.end(), Before);
    p.erase(std::unique(p.begin(), p.end(), Same), p.end());
    const std::size_t n = p.size();
    if (n < 3) {
        Ring = p;
        return;
    }
    // Lower chain left to right, then upper chain right to left; a point that
    // makes no strict left turn is removed, so collinear points never stay.
    Ring.resize(2 * n);
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        while (k >= 2 && Turn(Ring[k - 2], Ring[k - 1], p[i]) <= 0.0) --k;
        Ring[k++] = p[i];
    }
    for (std::size_t i = n - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && Turn(Ring[k - 2], Ring[k - 1], p[i]) <= 0.0) --k;
        Ring[k++] = p[i];
    }
    Ring.resize(k);  // the last item is the first point again: the ring is closed
    if (k < 4) {
        // Every point on one line: the two ends, unclosed.
        Ring = {p.front(), p.back()};
    }
}

void ConvexHull(const TDoublePointArray& Points, TDoublePointArray& Hull) {
    std::vector<TDoublePoint> ring;
    ConvexHull(Points.Data(), Points.Count(), ring);
    Hull.SetCount(0);
    for (const TDoublePoint& q : ring) Hull.Add(q);
}

double HullArea(const std::vector<TDoublePoint>& Ring) {
    if (Ring.size() < 3) return 0.0;
    // Relative to the first vertex, for the same reason as Turn.
    const TDoublePoint o = Ring.front();
    long double sum = 0.0L;
    for (std::size_t i = 0; i + 1 < Ring.size(); ++i) {
        const long double x0 = Ring[i].X - o.X, y0 = Ring[i].Y - o.Y;
        const long double x1 = Ring[i + 1].X - o.X, y1 = Ring[i + 1].Y - o.Y;
        sum += x0 * y1 - x1 * y0;
    }
    return static_cast<double>(sum / 2.0L);
}

double HullArea(const TDoublePointArray& Hull) {
    return HullArea(std::vector<TDoublePoint>(Hull.Data(), Hull.Data() + Hull.Count()));
}

int HullVertexCount(const TDoublePointArray& Hull) {
    const int n = Hull.Count();
    if (n >= 4 && Same(Hull[0], Hull[n - 1])) return n - 1;
    return n;
}

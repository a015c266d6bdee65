/*
 * Judges whether points inside a polygon boundary are clustered, random or dispersed from the
 * distance of each to its nearest neighbour. A boundary layer is built from a rectangle or hull,
 * or supplied, and TNNBoundary sums its area, perimeter and extent once for the tests to read.
 * NearestNeighbourDispersion compares the mean distance with its expectation under a chosen edge
 * treatment. RefinedNearestNeighbour compares the whole distribution of distances, then ranks the
 * result among random patterns drawn in the same boundary. Both tests report unusable input
 * through a status and keep the rows already gathered.
 */
#include "spatialstats/NearestNeighbor.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/RandomGenerator.h"
#include "spatialstats/ConvexHull.h"
#include "spatialstats/Distributions.h"
#include "spatialstats/NeighbourIndex.h"

namespace {

// The limit is on misses in a row, since each hit resets the count. A boundary that fills little
// of its extent still works, while one that cannot be hit ends in an exception instead of an
// endless loop.
constexpr int kMaxConsecutiveMisses = 1000000;

std::unique_ptr<TKVRShapeList> NewBoundaryLayer(const QString& layerName) {
    auto layer = std::make_unique<TKVRShapeList>();
    layer->ShapeType = stPolygon;
    layer->FileType = sftOther;
    // Trimming removes the leading space left by an empty layer name.
    layer->Name = (layerName + QStringLiteral(" Boundary")).trimmed();
    layer->FileName = layer->Name;
    return layer;
}

// The ring is stored as given and is not closed here, so the caller repeats the first point at the
// end.
void AddRing(TKVRShapeList* layer, const std::vector<TDoublePoint>& ring) {
    auto part = std::make_unique<TKVRShapePointArray>();
    for (const TDoublePoint& p : ring) part->AddXY(p.X, p.Y);
    auto* polygon = new TKVRPolygonShape(layer);
    polygon->AddPart(std::move(part));
}

// The nearest-neighbour table and the pairs of the points inside the boundary.
struct TNeighbourScan {
    std::vector<TNNTableRow> Rows;
    std::vector<double> Distances;
    std::vector<TRefinedPair> Pairs;
    long double Sum = 0;
};

} // namespace

// ---- Boundary ------------------------------------------------------------------

TNNBoundary::TNNBoundary(TKVRShapeList* polygons) : m_layer(polygons) {
    if (!m_layer || m_layer->ShapeType != stPolygon) throw ENearestNeighbourError(QStringLiteral("The boundary is not a polygon layer."));
    long double area = 0, perimeter = 0;
    bool first = true;
    for (int i = 0, n = m_layer->ShapeCount(); i < n; ++i) {
        auto* polygon = dynamic_cast<TKVRPolygonShape*>(m_layer->ShapeAt(i));
        if (!polygon) continue;
        // The absolute value keeps a ring's direction from subtracting its area from the total.
        area += std::fabs(polygon->RawArea());
        polygon->PerimeterCache = 0.0;
        perimeter += polygon->PolygonPerimeter();
        const TDoubleRect e = polygon->ShapeExtent();
        // The first polygon sets the extent outright. Growing it from the default rectangle could
        // pull in a place where no polygon lies.
        if (first) m_extent = e;
        else {
            m_extent.XMin = std::min(m_extent.XMin, e.XMin);
            m_extent.YMin = std::min(m_extent.YMin, e.YMin);
            m_extent.XMax = std::max(m_extent.XMax, e.XMax);
            m_extent.YMax = std::max(m_extent.YMax, e.YMax);
        }
        first = false;
    }
    m_area = double(area);
    m_perimeter = double(perimeter);
}

bool TNNBoundary::Contains(double x, double y) const { return m_layer->FindPolygonAt(-1, -1, x, y) >= 0; }

double TNNBoundary::EdgeDistance(double x, double y) const {
    int index = -1;
    return m_layer->NearestEdge(x, y, index);
}

std::unique_ptr<TKVRShapeList> RectangleBoundaryLayer(const QString& layerName, const TDoubleRect& extent,
                                                      double buffer) {
    auto layer = NewBoundaryLayer(layerName);
    // The buffer applies to each side, so the width grows by twice its value, and a negative
    // buffer shrinks it. A width from 0 to 10 with buffer -6 gives 6 to 4, and the layer is
    // returned without a polygon, which leaves TNNBoundary with area 0.
    const double x0 = extent.XMin - buffer, x1 = extent.XMax + buffer;
    const double y0 = extent.YMin - buffer, y1 = extent.YMax + buffer;
    // A rectangle shrunk past its own size encloses nothing (its corners would
    // otherwise form a ring turned inside out with a positive area).
    if (x1 >= x0 && y1 >= y0) AddRing(layer.get(), {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}});
    return layer;
}

std::unique_ptr<TKVRShapeList> HullBoundaryLayer(const QString& layerName, const std::vector<TDoublePoint>& points) {
    auto layer = NewBoundaryLayer(layerName);
    std::vector<TDoublePoint> ring;
    ConvexHull(points.data(), int(points.size()), ring);
    // A closed triangle needs four ring points, its three corners and the first one repeated. With
    // fewer the layer stays empty.
    if (ring.size() >= 4) AddRing(layer.get(), ring);
    return layer;
}

TDoubleRect PointExtent(const std::vector<TDoublePoint>& points) {
    TDoubleRect r;
    if (points.empty()) return r;
    r = {points[0].X, points[0].Y, points[0].X, points[0].Y};
    for (const TDoublePoint& p : points) {
        r.XMin = std::min(r.XMin, p.X);
        r.YMin = std::min(r.YMin, p.Y);
        r.XMax = std::max(r.XMax, p.X);
        r.YMax = std::max(r.YMax, p.Y);
    }
    return r;
}

// Returns positions from 0 to Count - 1. A negative Size, or one above Count, means no sampling:
// all positions come back in order, even when drawing with replacement is asked for.
std::vector<int> SamplePositions(int Count, int Size, bool WithReplacement) {
    std::vector<int> kept;
    if (Count <= 0) return kept;
    if (Count < Size || Size < 0) {
        kept.resize(std::size_t(Count));
        std::iota(kept.begin(), kept.end(), 0);
        return kept;
    }
    if (WithReplacement) {
        kept.reserve(std::size_t(Size));
        // Positions may repeat here and come in the order drawn, unlike the ascending result of
        // the branch below.
        for (int k = 0; k < Size; ++k) kept.push_back(int(RandomGenerator::UniformInt(Count)));
        return kept;
    }
    // Removing points one at a time with equal chance: a partial shuffle picks
    // the removed ones; the rest keep their order.
    std::vector<int> order(static_cast<std::size_t>(Count));
    std::iota(order.begin(), order.end(), 0);
    const int remove = Count - Size;
    // Only the first Count - Size places need shuffling. For Count 5 and Size 3, drawing j = 3
    // twice turns 0 1 2 3 4 into 3 1 2 0 4 and then 3 0 2 1 4, so 3 and 0 are removed and 1, 2, 4
    // are kept.
    for (int k = 0; k < remove; ++k) {
        const int j = k + int(RandomGenerator::UniformInt(Count - k));
        std::swap(order[std::size_t(k)], order[std::size_t(j)]);
    }
    std::vector<char> removed(static_cast<std::size_t>(Count), 0);
    for (int k = 0; k < remove; ++k) removed[std::size_t(order[std::size_t(k)])] = 1;
    for (int i = 0; i < Count; ++i)
        if (!removed[std::size_t(i)]) kept.push_back(i);
    return kept;
}

// ---- Clark and Evans ---------------------------------------------------------

TDispersionResult NearestNeighbourDispersion(const std::vector<TDoublePoint>& Points, const TNNBoundary& Boundary,
                                             TNNEdgeMethod Method, double Alpha) {
    TDispersionResult r;
    r.A = Boundary.Area();
    if (Method == nemCorrectionFactor) r.P = Boundary.Perimeter();
    const int n = int(Points.size());

    if (Method == nemTorus) {
        // Nine copies of the pattern, shifted by -W, 0, +W and -H, 0, +H; copy
        // k holds point i at k * n + i. A point's own copies are no neighbours.
        const TDoubleRect e = PointExtent(Points);
        // The wrap distance comes from the extent of the points, not from that of the boundary.
        const double w = e.XMax - e.XMin, h = e.YMax - e.YMin;
        std::vector<TDoublePoint> copies;
        copies.reserve(std::size_t(n) * 9);
        for (int sy = -1; sy <= 1; ++sy)
            for (int sx = -1; sx <= 1; ++sx)
                for (const TDoublePoint& p : Points) copies.push_back({p.X + sx * w, p.Y + sy * h});
        TNeighbourIndex index(copies);
        for (int i = 0; i < n; ++i) {
            const TDoublePoint& p = Points[std::size_t(i)];
            if (!Boundary.Contains(p.X, p.Y)) continue;
            // The remainder maps any copy back to its point. With n = 10 and i = 3, positions 3,
            // 13 up to 83 are passed over, and a hit at 47 is reported as point 8, since the table
            // counts from 1.
            const TNeighbourHit hit = index.NearestIf(p.X, p.Y, [i, n](int j) { return j % n == i; });
            if (hit.Index < 0) continue;
            ++r.N;
            r.Rows.push_back({i + 1, hit.Index % n + 1, hit.Distance});
            r.Distances.push_back(hit.Distance);
            r.S += hit.Distance;
        }
    } else {
        // The index holds all points, including those outside the boundary. These are not measured
        // themselves but can still be the nearest neighbour of a point inside.
        TNeighbourIndex index(Points);
        for (int i = 0; i < n; ++i) {
            const TDoublePoint& p = Points[std::size_t(i)];
            if (!Boundary.Contains(p.X, p.Y)) continue;
            const TNeighbourHit hit = index.NearestOther(i);
            if (hit.Index < 0) continue;
            // When the edge is as near as the neighbour or nearer, a closer neighbour could lie
            // unseen beyond it. A point with its neighbour at 3 and the edge at 2 is left out of N
            // and of the sum.
            if (Method == nemDisregard && !(hit.Distance < Boundary.EdgeDistance(p.X, p.Y))) continue;
            ++r.N;
            r.Rows.push_back({i + 1, hit.Index + 1, hit.Distance});
            r.Distances.push_back(hit.Distance);
            r.S += hit.Distance;
        }
    }

    // The checks run before any division by A or N. Written as a negated comparison, the test also
    // catches an area that is not a number.
    if (!(r.A > 0)) {
        r.Status = TDispersionResult::dsBoundaryArea;
        return r;
    }
    // N counts the points that were measured, which can be fewer than the points passed in.
    if (r.N < 2) {
        r.Status = TDispersionResult::dsPointCount;
        return r;
    }
    if (Method == nemCorrectionFactor && !(r.P > 0)) {
        r.Status = TDispersionResult::dsBoundaryPerimeter;
        return r;
    }
    const long double N = r.N, A = r.A, P = r.P;
    r.Mean = double(r.S / N);
    if (Method == nemCorrectionFactor) {
        // The perimeter term raises the expected distance, because points near the edge have
        // neighbours on fewer sides. For A = 100, N = 25 and P = 40 it adds about 0.095 to the
        // uncorrected 1.0.
        r.Expected = double(0.5L * std::sqrt(A / N) + (0.0514L + 0.041L / std::sqrt(N)) * P / N);
        r.StandardError = double(std::sqrt(0.07L * A / (N * N) + 0.037L * P * std::sqrt(A / std::pow(N, 5.0L))));
    } else {
        // For A = 100 and N = 25 this gives 1.0 with a standard error of about 0.105. A mean of
        // 0.8 then has Z of about -1.91, which stays within a critical value of 1.96, so the
        // pattern is 0.
        r.Expected = double(0.5L * std::sqrt(A / N));
        r.StandardError = double(std::sqrt(0.0683L * A / (N * N)));
    }
    r.Z = (r.Mean - r.Expected) / r.StandardError;
    r.ZCritical = double(InverseNormal(Alpha / 2));
    r.ZProbability = double(std::min(1.0L, 2 * NormalQ(std::fabs(r.Z))));
    // A score exactly at the critical value already counts as significant. Below it the pattern is
    // 0 whatever the sign; beyond it, -1 means points closer together than expected and 1 farther
    // apart.
    if (r.ZCritical > std::fabs(r.Z)) r.Pattern = 0;
    else if (r.Mean < r.Expected) r.Pattern = -1;
    else if (r.Mean > r.Expected) r.Pattern = 1;
    return r;
}

// ---- Refined nearest neighbour ---------------------------------------------------

TRefinedStatistic RefinedStatistic(std::vector<TRefinedPair> Pairs, double Area) {
    // Finds the largest gap between the observed share F of distances up to r and the share P
    // expected at random. Pairs with d > r but an edge nearer than r are taken out of the divisor,
    // as their true neighbour may be hidden. For (d, e) pairs (1, 5), (2, 0.5), (3, 4) and r = 1,
    // one distance counts and the second pair is left out, so F = 1 / (3 - 1) = 0.5. No pairs or
    // no positive area returns the default result.
    TRefinedStatistic s;
    const int n = int(Pairs.size());
    if (n == 0 || !(Area > 0)) return s;
    const long double lambda = (long double)n / Area;
    std::stable_sort(Pairs.begin(), Pairs.end(), [](const TRefinedPair& a, const TRefinedPair& b) { return a.D < b.D; });
    // Ranks of the edge distances, for counting e < r among the pairs with d <= r.
    std::vector<double> edges(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) edges[std::size_t(i)] = Pairs[std::size_t(i)].E;
    std::sort(edges.begin(), edges.end());
    std::vector<int> tree(std::size_t(n) + 1, 0);  // Fenwick tree over edge ranks
    auto add = [&](double e) {
        // Equal edges share the highest rank of their group. As countBelow stops at the lower
        // bound, an edge equal to r is never counted as below it.
        int k = int(std::upper_bound(edges.begin(), edges.end(), e) - edges.begin());  // 1-based rank
        for (; k <= n; k += k & -k) ++tree[std::size_t(k)];
    };
    auto countBelow = [&](double r) {  // inserted edges with e < r
        int k = int(std::lower_bound(edges.begin(), edges.end(), r) - edges.begin());
        int c = 0;
        for (; k > 0; k -= k & -k) c += tree[std::size_t(k)];
        return c;
    };
    int inserted = 0;
    bool first = true;
    for (int i = 0; i < n; ++i) {
        // The pairs are sorted by distance, so the insertion below only moves forward. It takes in
        // all pairs tied at r at once, which gives them the same F.
        const double r = Pairs[std::size_t(i)].D;
        while (inserted < n && Pairs[std::size_t(inserted)].D <= r) add(Pairs[std::size_t(inserted++)].E);
        const int k = inserted;
        const int allBelow = int(std::lower_bound(edges.begin(), edges.end(), r) - edges.begin());
        // All edges below r, less those of pairs already inserted, leaves the pairs with e < r <
        // d. They are never among the k inserted ones, so n - c is at least k and F cannot exceed
        // 1.
        const int c = allBelow - countBelow(r);
        if (n - c <= 0) continue;
        const long double F = (long double)k / (n - c);
        // The chance that a random pattern of density lambda has a point within r: one minus the
        // chance of an empty circle of area pi r^2. Lambda 0.25 and r = 1 give about 0.54.
        const long double P = 1.0L - std::exp(-lambda * std::acos(-1.0L) * (long double)r * r);
        const long double g = std::fabs(F - P);
        if (first || g > s.D) {
            s.D = double(g);
            s.F = double(F);
            s.P = double(P);
            first = false;
        }
    }
    return s;
}

namespace {

// Gathers the neighbour distance and edge distance of each point inside the boundary. The rows are
// filled only for the observed pattern; simulated patterns pass null. A point with no other point
// yields no pair.
std::vector<TRefinedPair> PairsOf(const std::vector<TDoublePoint>& points, const TNNBoundary& boundary,
                                  std::vector<TNNTableRow>* rows) {
    std::vector<TRefinedPair> pairs;
    TNeighbourIndex index(points);
    for (int i = 0; i < int(points.size()); ++i) {
        const TDoublePoint& p = points[std::size_t(i)];
        if (!boundary.Contains(p.X, p.Y)) continue;
        const TNeighbourHit hit = index.NearestOther(i);
        if (hit.Index < 0) continue;
        if (rows) rows->push_back({i + 1, hit.Index + 1, hit.Distance});
        pairs.push_back({hit.Distance, boundary.EdgeDistance(p.X, p.Y)});
    }
    return pairs;
}

} // namespace

// Draws evenly over the extent and keeps the points that fall inside, which leaves them evenly
// spread over the boundary's area whatever its shape.
std::vector<TDoublePoint> RandomPointsInBoundary(const TNNBoundary& Boundary, int Count) {
    const TDoubleRect e = Boundary.Extent();
    const double w = e.XMax - e.XMin, h = e.YMax - e.YMin;
    std::vector<TDoublePoint> points;
    points.reserve(std::size_t(std::max(Count, 0)));
    int misses = 0;
    while (int(points.size()) < Count) {
        const double x = e.XMin + w * RandomGenerator::Uniform();
        const double y = e.YMin + h * RandomGenerator::Uniform();
        if (Boundary.Contains(x, y)) {
            points.push_back({x, y});
            misses = 0;
        } else if (++misses >= kMaxConsecutiveMisses) {
            throw ENearestNeighbourError(
                QStringLiteral("No random point fell inside the boundary in %1 draws in a row.").arg(kMaxConsecutiveMisses));
        }
    }
    return points;
}

TRefinedResult RefinedNearestNeighbour(const std::vector<TDoublePoint>& Points, const TNNBoundary& Boundary,
                                       const TRefinedSettings& Settings) {
    TRefinedResult r;
    r.N = int(Points.size());
    r.A = Boundary.Area();
    r.Pairs = PairsOf(Points, Boundary, &r.Rows);
    // The observed pattern counts as one of the permutations, so 100 means 99 simulations, and the
    // minimum of 1 means none and P = 1.
    r.Permutations = std::max(1, Settings.Permutations);
    if (r.N <= 0) {
        r.Status = TRefinedResult::rsPointCount;
        return r;
    }
    if (!(r.A > 0)) {
        r.Status = TRefinedResult::rsBoundaryArea;
        return r;
    }
    // No point inside the boundary with a neighbour: nothing to simulate against.
    if (r.Pairs.empty()) {
        r.Status = TRefinedResult::rsPointCount;
        return r;
    }
    r.Observed = RefinedStatistic(r.Pairs, r.A);
    // The random patterns match the number of usable pairs, not r.N, which also counts points
    // outside the boundary.
    const int n = int(r.Pairs.size());
    for (int k = 1; k < r.Permutations; ++k) {
        // Stopping throws, so a partly simulated result is never returned.
        if (Settings.Cancelled && Settings.Cancelled()) throw ENearestNeighbourError(QStringLiteral("Process stopped."));
        const std::vector<TDoublePoint> random = RandomPointsInBoundary(Boundary, n);
        const double d = RefinedStatistic(PairsOf(random, Boundary, nullptr), r.A).D;
        if (d > r.Observed.D) ++r.Greater;
        else if (d < r.Observed.D) ++r.Less;
        else ++r.Equal;
        if (Settings.Progress) Settings.Progress(int(100.0 * k / r.Permutations));
    }
    // With 100 permutations, 3 greater and 1 equal, P = (1 + 3 + 1) / 100 = 0.05, which still
    // rejects at an Alpha of 0.05. Ties count against rejection.
    r.P = double(1 + r.Greater + r.Equal) / r.Permutations;
    r.Reject = r.P <= Settings.Alpha;
    return r;
}

/*
 * Turns a point set into Delaunay triangles and writes them as polygons into a layer.
 * TDelaunay::Triangulate drops near-coincident points, has TSweep build the corner and
 * opposite-edge tables, may keep just the smallest triangles, and stores area and perimeter with
 * the polygons. The sweep grows a clockwise triangulation outward from a seed triangle, holds its
 * hull as a linked ring, and turns the result counter-clockwise at the end. Its decisions rest on
 * two sign tests: OrientationSign, which falls back to exact arithmetic, and InCircle, which falls
 * back to extended precision.
 */
#include "spatialstats/Delaunay.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>

#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/ShapeConstructor.h"

namespace {

constexpr double kSameTolerance = 1e-7;
constexpr double kEpsilon = std::numeric_limits<double>::epsilon() / 2; // 2^-53
// Error bounds of the double evaluations (Shewchuk's bounds for the two tests).
constexpr double kOrientBound = (3.0 + 16.0 * kEpsilon) * kEpsilon;
constexpr double kInCircleBound = (10.0 + 96.0 * kEpsilon) * kEpsilon;

// Adds b to the nonoverlapping expansion e (increasing magnitude), exactly.
void GrowExpansion(std::vector<double>& e, double b) {
    double q = b;
    for (double& h : e) {
        // The sum and err together equal q + h exactly. With q = 1 and h = 2^-60 the sum is 1, bv
        // is 0 and err is 2^-60: the small part stays in e, the 1 is carried on.
        const double sum = q + h;
        const double bv = sum - q;
        const double err = (q - (sum - bv)) + (h - bv);
        h = err;
        q = sum;
    }
    e.push_back(q);
}

// The components do not overlap and grow in magnitude, so the last nonzero one outweighs those
// before it and gives the sign of the whole sum. GrowExpansion can leave zeros, which are skipped.
int ExpansionSign(const std::vector<double>& e) {
    for (auto it = e.rbegin(); it != e.rend(); ++it)
        if (*it != 0) return *it > 0 ? 1 : -1;
    return 0;
}

// The exact sign of (bx - ax)(cy - ay) - (by - ay)(cx - ax) from the six raw
// coordinate products, each split exactly into its rounded value and error.
int ExactOrientation(const TDoublePoint& a, const TDoublePoint& b, const TDoublePoint& c) {
    // Multiplied out, the determinant has eight products, but ax*ay appears with both signs and
    // cancels, which leaves six.
    std::vector<double> e;
    e.reserve(16);
    auto product = [&e](double x, double y) {
        const double p = x * y;
        GrowExpansion(e, p);
        GrowExpansion(e, std::fma(x, y, -p));
    };
    product(b.X, c.Y);
    product(-b.X, a.Y);
    product(-a.X, c.Y);
    product(-b.Y, c.X);
    product(a.X, b.Y);
    product(a.Y, c.X);
    return ExpansionSign(e);
}

// > 0 when (a, b, c) turn clockwise (y up), < 0 counter-clockwise: the sweep
// below keeps its triangles clockwise and tests with this sign.
inline double Orient(const TDoublePoint* p, int a, int b, int c) {
    return -double(OrientationSign(p[a], p[b], p[c]));
}

// True when d lies strictly inside the circle through the clockwise triangle a, b, c.
bool InCircle(const TDoublePoint& a, const TDoublePoint& b, const TDoublePoint& c, const TDoublePoint& d) {
    // Taking d as the origin keeps the numbers small. For the clockwise triangle (0,1), (1,0),
    // (0,0) and d = (0.5,0.5), det is -0.5: negative means inside, which holds for clockwise
    // corners only.
    const double dx = a.X - d.X, dy = a.Y - d.Y;
    const double ex = b.X - d.X, ey = b.Y - d.Y;
    const double fx = c.X - d.X, fy = c.Y - d.Y;
    const double ap = dx * dx + dy * dy;
    const double bp = ex * ex + ey * ey;
    const double cp = fx * fx + fy * fy;
    const double det = dx * (ey * cp - bp * fy) - dy * (ex * cp - bp * fx) + ap * (ex * fy - ey * fx);
    const double permanent = (std::abs(ey * cp) + std::abs(bp * fy)) * std::abs(dx) +
                             (std::abs(ex * cp) + std::abs(bp * fx)) * std::abs(dy) +
                             (std::abs(ex * fy) + std::abs(ey * fx)) * ap;
    // permanent is the same sum with absolute values, so the bound grows with the size of the
    // terms.
    if (std::abs(det) > kInCircleBound * permanent) return det < 0;
    // Close to cocircular: once more in extended precision; a tie keeps the edge.
    const long double ldx = (long double)a.X - d.X, ldy = (long double)a.Y - d.Y;
    const long double lex = (long double)b.X - d.X, ley = (long double)b.Y - d.Y;
    const long double lfx = (long double)c.X - d.X, lfy = (long double)c.Y - d.Y;
    const long double lap = ldx * ldx + ldy * ldy, lbp = lex * lex + ley * ley, lcp = lfx * lfx + lfy * lfy;
    const long double ldet =
        ldx * (ley * lcp - lbp * lfy) - ldy * (lex * lcp - lbp * lfx) + lap * (lex * lfy - ley * lfx);
    // Without this margin rounding could make both diagonals of four cocircular points look
    // illegal, and Legalize could flip back and forth.
    const long double bound = (long double)permanent * 1e-15L;
    return ldet < -bound;
}

// Worked relative to a: for (0,0), (4,0), (0,2) den is 8, the centre offset is (2,1) and the
// result 5. Flat or overflowing triangles give infinity, which never beats another candidate in
// Run.
double CircumradiusSquared(const TDoublePoint& a, const TDoublePoint& b, const TDoublePoint& c) {
    const double dx = b.X - a.X, dy = b.Y - a.Y;
    const double ex = c.X - a.X, ey = c.Y - a.Y;
    const double bl = dx * dx + dy * dy, cl = ex * ex + ey * ey;
    const double den = dx * ey - dy * ex;
    if (den == 0) return std::numeric_limits<double>::infinity();
    const double d = 0.5 / den;
    const double x = (ey * bl - dy * cl) * d;
    const double y = (dx * cl - ex * bl) * d;
    const double r = x * x + y * y;
    return std::isfinite(r) ? r : std::numeric_limits<double>::infinity();
}

TDoublePoint Circumcentre(const TDoublePoint& a, const TDoublePoint& b, const TDoublePoint& c) {
    const double dx = b.X - a.X, dy = b.Y - a.Y;
    const double ex = c.X - a.X, ey = c.Y - a.Y;
    const double bl = dx * dx + dy * dy, cl = ex * ex + ey * ey;
    const double d = 0.5 / (dx * ey - dy * ex);
    return TDoublePoint{a.X + (ey * bl - dy * cl) * d, a.Y + (dx * cl - ex * bl) * d};
}

// The sweep: points are added in order of distance from the seed triangle's
// circumcentre; each new point sees a stretch of the current convex hull, joins
// it with fans of triangles and legalises the new edges by flips.
class TSweep {
public:
    // Binds to the tables of out and fills them in place, so out and points must outlive the
    // sweep.
    TSweep(const TDoublePoint* points, int n, TTriangulation& out) : p(points), n(n), tri(out.Triangles), half(out.Halfedges) {}

    void Run() {
        tri.clear();
        half.clear();
        if (n < 3) return;
        double minX = p[0].X, maxX = p[0].X, minY = p[0].Y, maxY = p[0].Y;
        for (int i = 1; i < n; ++i) {
            minX = std::min(minX, p[i].X);
            maxX = std::max(maxX, p[i].X);
            minY = std::min(minY, p[i].Y);
            maxY = std::max(maxY, p[i].Y);
        }
        const double cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
        int i0 = 0, i1 = -1, i2 = -1;
        double best = std::numeric_limits<double>::infinity();
        for (int i = 0; i < n; ++i) {
            const double d = Dist2(p[i].X, p[i].Y, cx, cy);
            if (d < best) {
                i0 = i;
                best = d;
            }
        }
        best = std::numeric_limits<double>::infinity();
        for (int i = 0; i < n; ++i) {
            if (i == i0) continue;
            const double d = Dist2(p[i].X, p[i].Y, p[i0].X, p[i0].Y);
            // d > 0 passes over copies of i0, which would give an edge without length.
            if (d < best && d > 0) {
                i1 = i;
                best = d;
            }
        }
        if (i1 < 0) return;
        best = std::numeric_limits<double>::infinity();
        int anyOff = -1;
        for (int i = 0; i < n; ++i) {
            if (i == i0 || i == i1) continue;
            if (OrientationSign(p[i0], p[i1], p[i]) == 0) continue;
            if (anyOff < 0) anyOff = i;
            // The smallest circumcircle through i0 and i1 is wanted: as i1 is the nearest
            // neighbour of i0, no other point lies inside that circle, rounding aside, so the seed
            // is itself a Delaunay triangle.
            const double r = CircumradiusSquared(p[i0], p[i1], p[i]);
            if (r < best) {
                i2 = i;
                best = r;
            }
        }
        // When the radii all overflow to infinity, none is below best; a point off the line then
        // serves instead.
        if (i2 < 0) i2 = anyOff;
        if (i2 < 0) return; // collinear: no triangle
        if (Orient(p, i0, i1, i2) < 0) std::swap(i1, i2);
        const TDoublePoint centre = Circumcentre(p[i0], p[i1], p[i2]);
        m_cx = centre.X;
        m_cy = centre.Y;

        std::vector<std::pair<double, int>> order(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) order[std::size_t(i)] = {Dist2(p[i].X, p[i].Y, m_cx, m_cy), i};
        std::sort(order.begin(), order.end());

        // n points with h on the hull give 2n - 2 - h triangles, and h is at least 3: at most 15
        // for n = 10.
        const std::size_t maxTriangles = std::size_t(std::max(2 * n - 5, 1));
        tri.reserve(maxTriangles * 3);
        half.reserve(maxTriangles * 3);
        hullPrev.assign(std::size_t(n), 0);
        hullNext.assign(std::size_t(n), 0);
        hullTri.assign(std::size_t(n), 0);
        hashSize = int(std::ceil(std::sqrt(double(n))));
        hullHash.assign(std::size_t(hashSize), -1);

        // The ring runs clockwise, i0 to i1 to i2. hullTri holds for a hull vertex the half-edge
        // that leaves it towards hullNext, so the edges 0, 1 and 2 of the seed go to their
        // starting corners.
        hullStart = i0;
        hullNext[i0] = hullPrev[i2] = i1;
        hullNext[i1] = hullPrev[i0] = i2;
        hullNext[i2] = hullPrev[i1] = i0;
        hullTri[i0] = 0;
        hullTri[i1] = 1;
        hullTri[i2] = 2;
        hullHash[HashKey(p[i0])] = i0;
        hullHash[HashKey(p[i1])] = i1;
        hullHash[HashKey(p[i2])] = i2;
        AddTriangle(i0, i1, i2, -1, -1, -1);

        for (const auto& entry : order) {
            const int i = entry.second;
            if (i == i0 || i == i1 || i == i2) continue;
            const TDoublePoint& pt = p[i];
            int start = 0;
            // Looks for a hull vertex in about the direction of pt, starting at its own bucket.
            // Buckets may still name vertices that have left the hull; those have themselves as
            // hullNext and are skipped.
            for (int j = 0, key = HashKey(pt); j < hashSize; ++j) {
                start = hullHash[std::size_t((key + j) % hashSize)];
                if (start != -1 && start != hullNext[start]) break;
            }
            start = hullPrev[start];
            int e = start, q;
            // Walks forward to the first hull edge from e to q that pt can see, which is one where
            // i, e, q turn counter-clockwise. Coming round to start means there is none.
            while (q = hullNext[e], Orient(p, i, e, q) >= 0) {
                e = q;
                if (e == start) {
                    e = -1;
                    break;
                }
            }
            if (e == -1) continue; // a point on the hull's line beyond reach: cannot happen for distinct points
            // Edge t runs from e to i and edge t + 1 from i to the next vertex, both on the new
            // hull. Edge t + 2 lies against the old hull edge, so it is the one to legalise.
            int t = AddTriangle(e, i, hullNext[e], -1, -1, hullTri[e]);
            hullTri[i] = Legalize(t + 2);
            hullTri[e] = t;
            int nn = hullNext[e];
            // Goes on forward while the next hull edge is visible too. Each triangle covers one
            // such edge and takes nn off the hull, marked by linking it to itself.
            while (q = hullNext[nn], Orient(p, i, nn, q) < 0) {
                t = AddTriangle(nn, i, q, hullTri[i], -1, hullTri[nn]);
                hullTri[i] = Legalize(t + 2);
                hullNext[nn] = nn;
                nn = q;
            }
            // When the search stopped on its first edge, visible edges may also lie behind e; had
            // it moved on, the edge before e was already tested as hidden.
            if (e == start) {
                while (q = hullPrev[e], Orient(p, i, q, e) < 0) {
                    t = AddTriangle(q, i, e, -1, hullTri[e], hullTri[q]);
                    Legalize(t + 2);
                    hullTri[q] = t;
                    hullNext[e] = e;
                    e = q;
                }
            }
            // hullStart must be a vertex still on the hull, because Legalize walks the ring from
            // it until it comes back.
            hullStart = hullPrev[i] = e;
            hullNext[e] = hullPrev[nn] = i;
            hullNext[i] = nn;
            hullHash[HashKey(pt)] = i;
            hullHash[HashKey(p[e])] = e;
        }
        // Counter-clockwise triangles for the callers: corners 1 and 2 of each
        // triangle are swapped, so edge 0 (corner 0 to 1) becomes edge 2 and
        // edge 2 becomes edge 0; the opposite-edge table is renumbered alike.
        const std::size_t m = tri.size();
        std::vector<int> newHalf(m, -1);
        // Half-edge 6 becomes 8, 7 stays and 8 becomes 6. Both the position and the stored
        // opposite are mapped, so the pairs still point at each other.
        auto mapEdge = [](int e) {
            static constexpr int to[3] = {2, 1, 0};
            return e - e % 3 + to[e % 3];
        };
        for (std::size_t e = 0; e < m; ++e)
            newHalf[std::size_t(mapEdge(int(e)))] = half[e] < 0 ? -1 : mapEdge(half[e]);
        for (std::size_t t = 0; t < m; t += 3) std::swap(tri[t + 1], tri[t + 2]);
        half.swap(newHalf);
    }

private:
    static double Dist2(double ax, double ay, double bx, double by) {
        const double dx = ax - bx, dy = ay - by;
        return dx * dx + dy * dy;
    }
    // Sorts directions into buckets without trigonometry: angle grows round the circle from 0 to
    // 1. Straight above the centre it is 0.75, bucket 24 of 32; straight below it is 0.25, bucket
    // 8. The remainder brings an angle of 1 back to bucket 0.
    int HashKey(const TDoublePoint& q) const {
        const double dx = q.X - m_cx, dy = q.Y - m_cy;
        const double s = std::abs(dx) + std::abs(dy);
        const double pa = s == 0 ? 0 : dx / s;
        const double angle = (dy > 0 ? 3 - pa : 1 + pa) / 4;
        int key = int(std::floor(angle * hashSize)) % hashSize;
        return key < 0 ? key + hashSize : key;
    }
    void Link(int a, int b) {
        half[std::size_t(a)] = b;
        if (b != -1) half[std::size_t(b)] = a;
    }
    // Half-edge t + k starts at corner k and ends at the next; ha, hb and hc are their opposites,
    // with -1 for an edge on the hull.
    int AddTriangle(int a, int b, int c, int ha, int hb, int hc) {
        const int t = int(tri.size());
        tri.push_back(a);
        tri.push_back(b);
        tri.push_back(c);
        half.push_back(-1);
        half.push_back(-1);
        half.push_back(-1);
        Link(t, ha);
        Link(t + 1, hb);
        Link(t + 2, hc);
        return t;
    }
    // Restores the Delaunay rule from half-edge a outward, with a stack in place of recursion. If
    // the far corner p1 lies inside the circle of a's triangle, the shared edge pr-pl is replaced
    // by p0-p1. The first edge pushed is handled last, so the ar returned leaves the new point
    // along the hull, as Run expects when it stores it in hullTri.
    int Legalize(int a) {
        std::size_t sp = 0;
        int ar = 0;
        while (true) {
            const int b = half[std::size_t(a)];
            const int a0 = a - a % 3;
            ar = a0 + (a + 2) % 3;
            if (b == -1) {
                if (sp == 0) break;
                a = stack[--sp];
                continue;
            }
            const int b0 = b - b % 3;
            const int al = a0 + (a + 1) % 3;
            const int bl = b0 + (b + 2) % 3;
            const int p0 = tri[std::size_t(ar)];
            const int pr = tri[std::size_t(a)];
            const int pl = tri[std::size_t(al)];
            const int p1 = tri[std::size_t(bl)];
            if (InCircle(p[p0], p[pr], p[pl], p[p1])) {
                tri[std::size_t(a)] = p1;
                tri[std::size_t(b)] = p0;
                const int hbl = half[std::size_t(bl)];
                // The moved edge was on the hull: the vertex that recorded it as bl must now
                // record a, or a later triangle would be joined to the wrong half-edge.
                if (hbl == -1) {
                    int e = hullStart;
                    do {
                        if (hullTri[e] == bl) {
                            hullTri[e] = a;
                            break;
                        }
                        e = hullPrev[e];
                    } while (e != hullStart);
                }
                Link(a, hbl);
                Link(b, half[std::size_t(ar)]);
                Link(ar, bl);
                const int br = b0 + (b + 1) % 3;
                if (sp >= stack.size()) stack.resize(stack.size() * 2 + 64);
                // The two outer edges opposite p0 need a new test: a in the next round, br later
                // from the stack.
                stack[sp++] = br;
            } else {
                if (sp == 0) break;
                a = stack[--sp];
            }
        }
        return ar;
    }

    const TDoublePoint* p;
    int n;
    std::vector<int>& tri;
    std::vector<int>& half;
    std::vector<int> hullPrev, hullNext, hullTri, hullHash;
    std::vector<int> stack = std::vector<int>(512);
    int hashSize = 1;
    int hullStart = 0;
    double m_cx = 0, m_cy = 0;
};

} // namespace

// Positive for a counter-clockwise turn: (0,0), (1,0), (0,1) gives 1. The rounded determinant
// decides when it exceeds its error bound; otherwise, also when both products are 0, the exact sum
// does.
int OrientationSign(const TDoublePoint& a, const TDoublePoint& b, const TDoublePoint& c) {
    const double left = (b.X - a.X) * (c.Y - a.Y);
    const double right = (b.Y - a.Y) * (c.X - a.X);
    const double det = left - right;
    const double bound = kOrientBound * (std::abs(left) + std::abs(right));
    if (det > bound) return 1;
    if (det < -bound) return -1;
    return ExactOrientation(a, b, c);
}

// Of two points within the tolerance on both axes the lower index is dropped. Dropped points still
// take part in comparisons: with indexes 0, 1, 2 at X = 0, 0.8e-7 and 1.6e-7 and equal Y, 1
// removes 0, 2 removes 1, and 2 is left. The result is in ascending index order.
std::vector<int> DistinctPointIndexes(const TDoublePoint* points, int count) {
    std::vector<int> order(std::size_t(std::max(count, 0)));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [points](int a, int b) {
        const TDoublePoint& p = points[a];
        const TDoublePoint& q = points[b];
        if (p.X != q.X) return p.X < q.X;
        if (p.Y != q.Y) return p.Y < q.Y;
        return a < b;
    });
    // The end of each run of exactly equal x, so a long vertical line is not
    // scanned point by point.
    std::vector<int> runEnd(order.size());
    // Filled from the back, so an entry can take over the end of its successor: X values 1, 1, 2
    // give 2, 2, 3.
    for (int k = int(order.size()) - 1; k >= 0; --k) {
        const bool sameAsNext = k + 1 < int(order.size()) && points[order[std::size_t(k + 1)]].X ==
                                                                   points[order[std::size_t(k)]].X;
        runEnd[std::size_t(k)] = sameAsNext ? runEnd[std::size_t(k + 1)] : k + 1;
    }
    std::vector<char> dropped(std::size_t(std::max(count, 0)), 0);
    for (int k = 0; k < int(order.size()); ++k) {
        const int j = order[std::size_t(k)];
        const TDoublePoint& pj = points[j];
        int m = k + 1;
        while (m < int(order.size())) {
            const int i = order[std::size_t(m)];
            const TDoublePoint& pi = points[i];
            if (pi.X - pj.X > kSameTolerance) break;
            if (pi.X == pj.X && pi.Y - pj.Y > kSameTolerance) {
                m = runEnd[std::size_t(m)]; // the rest of this run lies further up
                continue;
            }
            if (std::abs(pi.Y - pj.Y) <= kSameTolerance) {
                if (i > j) dropped[std::size_t(j)] = 1;
                else dropped[std::size_t(i)] = 1;
            }
            ++m;
        }
    }
    std::vector<int> kept;
    kept.reserve(std::size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        if (!dropped[std::size_t(i)]) kept.push_back(i);
    return kept;
}

// Expects distinct points, as from DistinctPointIndexes. Fewer than three or collinear points
// leave the tables empty.
void DelaunayTriangulate(const TDoublePoint* points, int count, TTriangulation& result) {
    TSweep(points, count, result).Run();
}

TMeasureColumns::TMeasureColumns(TKVRShapeList* layer) : Layer(layer) {
    if (!layer) return;
    Area = layer->Table()->FieldByName(QStringLiteral("AREA"));
    Perimeter = layer->Table()->FieldByName(QStringLiteral("PERIMETER"));
}

void TMeasureColumns::Store(TKVRPolygonShape* polygon) const {
    long double area = 0, length = 0;
    for (int k = 0; k < polygon->PartCount(); ++k) {
        const TKVRShapePointArray* ring = polygon->Part(k);
        area += ring->Area();
        length += ring->Length();
    }
    // The absolute value is taken of the sum, so parts with areas of opposite sign reduce it,
    // while lengths add up.
    polygon->AreaCache = double(std::abs(area));
    polygon->PerimeterCache = double(length);
    TKVRDataRecord* record = polygon->Record();
    if (!record || !Layer) return;
    // The texts are the cells' own number form already (the shortest text
    // that reads back as the same double): stored as they are.
    const auto store = [record](const TKVRDataField* column, double value) {
        char text[64];
        const auto [end, error] = std::to_chars(text, text + sizeof text, value);
        if (error == std::errc()) record->SetRawBytes(column->Index(), std::string_view(text, std::size_t(end - text)));
        else record->SetRawValue(column->Index(), FloatToText(value));
    };
    // The cell gets the divided area, while the cache keeps it undivided.
    if (Area) store(Area, polygon->AreaCache / Layer->AreaDivisor());
    if (Perimeter) store(Perimeter, polygon->PerimeterCache);
}

// Holds MeasureFlag off for its own lifetime, unless the flag was off already, the records have a
// change handler or a measure column has EditStyle 2; Store then does no more than the base
// version. The layer must outlive this object, as the destructor sets the flag again.
TMeasuredBuild::TMeasuredBuild(TKVRShapeList* layer) : TMeasureColumns(layer) {
    if (!layer || !layer->MeasureFlag) return;
    const TKVRRecords* records = layer->Records();
    if (records->OnBeforeChange || records->OnRecordChanged) return;
    if ((Area && Area->EditStyle == 2) || (Perimeter && Perimeter->EditStyle == 2)) return;
    layer->MeasureFlag = false;
    m_held = true;
}

TMeasuredBuild::~TMeasuredBuild() {
    if (m_held) Layer->MeasureFlag = true;
}

// While the flag is held off, the record bookkeeping is done here: the record becomes the current
// one, the change is logged and the measure cells are marked as modified. With SuspendLog set it
// stops after moving RecNo.
void TMeasuredBuild::Store(TKVRPolygonShape* polygon) const {
    TMeasureColumns::Store(polygon);
    if (!m_held || (!Area && !Perimeter)) return;
    TKVRDataRecord* record = polygon->Record();
    TKVRRecords* records = record ? record->Records() : nullptr;
    if (!records) return;
    if (const int row = records->IndexOf(record); row >= 0) records->RecNo = row;
    if (records->SuspendLog) return;
    records->LogChange(record, 2);
    if (Perimeter) record->Cell(Perimeter->Index()).SetModified(true);
    if (Area) record->Cell(Area->Index()).SetModified(true);
}

// Values out of range are ignored and the earlier share stays.
void TDelaunay::SetDataPercent(int Percent) {
    if (Percent >= 0 && Percent <= 100) DataPercent = Percent;
}

// False means unusable input: a null argument, a layer not of polygons or fewer than three
// distinct points. Collinear points give a warning and true, with no polygon added. Earlier
// vertices and triangles are cleared first, so they never outlast a failed call.
bool TDelaunay::Triangulate(const TDoublePointArray* Points, TKVRShapeList* Layer) {
    m_vertices.clear();
    m_triangulation = {};
    if (!Points || !Layer || Layer->ShapeType != stPolygon) return false;
    const std::vector<int> kept = DistinctPointIndexes(Points->Data(), Points->GetCount());
    if (kept.size() < 3) return false;
    m_vertices.reserve(kept.size());
    for (int i : kept) m_vertices.push_back(Points->GetItem(i));
    DelaunayTriangulate(m_vertices.data(), int(m_vertices.size()), m_triangulation);
    if (m_triangulation.Triangles.empty()) {
        ReportError(CoincidentText(), TMessageKind::mkWarning);
        return true;
    }
    const auto& t = m_triangulation.Triangles;
    const int n = m_triangulation.TriangleCount();
    // With a share below 100 % only the smallest triangles are written, in
    // ascending order of area (the order the layer's sort by "AREA" gives).
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    int keep = n;
    if (DataPercent < 100) {
        // Rounds to the nearest count, by default a half to the even one: 50 % of 5 triangles is
        // 2.5, so 2 are kept.
        keep = int(std::nearbyint(double(n) * DataPercent / 100.0));
        std::vector<double> area(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) {
            const TDoublePoint& a = m_vertices[std::size_t(t[std::size_t(3 * k)])];
            const TDoublePoint& b = m_vertices[std::size_t(t[std::size_t(3 * k + 1)])];
            const TDoublePoint& c = m_vertices[std::size_t(t[std::size_t(3 * k + 2)])];
            // Twice the area, which sorts the same.
            area[std::size_t(k)] = std::abs((b.X - a.X) * (c.Y - a.Y) - (b.Y - a.Y) * (c.X - a.X));
        }
        std::stable_sort(order.begin(), order.end(),
                         [&area](int a, int b) { return area[std::size_t(a)] < area[std::size_t(b)]; });
    }
    // Must live across the whole loop, so that MeasureFlag goes off once and comes back after the
    // last polygon.
    const TMeasuredBuild measures(Layer);
    for (int r = 0; r < keep; ++r) {
        const int k = order[std::size_t(r)];
        TDoublePoint ring[4] = {m_vertices[std::size_t(t[std::size_t(3 * k)])],
                                m_vertices[std::size_t(t[std::size_t(3 * k + 1)])],
                                m_vertices[std::size_t(t[std::size_t(3 * k + 2)])],
                                m_vertices[std::size_t(t[std::size_t(3 * k)])]};
        auto* polygon = new TKVRPolygonShape(Layer);
        polygon->AddPart(RingPart(ring, 4));
        measures.Store(polygon);
    }
    return true;
}

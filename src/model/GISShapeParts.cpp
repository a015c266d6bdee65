#include "model/GISShapeParts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "model/GISShape.h"
#include "model/GISShapeList.h"

namespace {
bool SamePoint(double ax, double ay, double bx, double by) {
    return std::fabs(ax - bx) < CoordinateTolerance && std::fabs(ay - by) < CoordinateTolerance;
}
} // namespace

TKVRShapePointArray::TKVRShapePointArray(int count)
    : TKVRCustomPointArray(int(sizeof(TShapeVertex)), count < 0 ? 0 : count) {}

TKVRShapePointArray::~TKVRShapePointArray() = default;

void TKVRShapePointArray::Invalidate() {
    m_areaValid = false;
    m_lengthValid = false;
    m_extentDirty = true;
    m_centroidValid = false;
    m_centroidSet = false;
}

void TKVRShapePointArray::Changed() {
    Invalidate();
    if (m_owner) m_owner->PartChanged(this);
}

void TKVRShapePointArray::Grew(double x, double y) {
    Invalidate();
    if (m_owner) m_owner->PartGrew(this, x, y);
}

// ---------------------------------------------------------------- reading

TShapeVertex TKVRShapePointArray::GetVertex(int i) const {
    CheckIndex(i);
    return Vertices()[i];
}

TDoublePoint TKVRShapePointArray::GetVertexXY(int i) const {
    CheckIndex(i);
    const TShapeVertex& v = Vertices()[i];
    return TDoublePoint{v.X, v.Y};
}

void TKVRShapePointArray::GetDoublePoints(TDoublePointArray& target) const {
    const int n = GetCount();
    target.SetCount(n);
    for (int i = 0; i < n; ++i) target.SetItem(i, TDoublePoint{Vertices()[i].X, Vertices()[i].Y});
}

void TKVRShapePointArray::GetExtent(TDoubleRect& rect) const {
    if (m_extentDirty) {
        const int n = GetCount();
        if (n == 0) RaiseArrayBoundsError();
        const TShapeVertex* v = Vertices();
        TDoubleRect r{v[0].X, v[0].Y, v[0].X, v[0].Y};
        for (int i = 1; i < n; ++i) ExtendRect(r, v[i].X, v[i].Y);
        m_extent = r;
        m_extentDirty = false;
    }
    rect = m_extent;
}

TDoubleRect TKVRShapePointArray::GetExtent() const {
    TDoubleRect r;
    GetExtent(r);
    return r;
}

void TKVRShapePointArray::GetIntPoint(int i, TPoint& point) const {
    CheckIndex(i);
    const TShapeVertex& v = Vertices()[i];
    point = TPoint{std::int32_t(std::nearbyint(v.X)), std::int32_t(std::nearbyint(v.Y))};
}

void TKVRShapePointArray::GetDoublePoint(int i, TDoublePoint& point) const { point = GetVertexXY(i); }

bool TKVRShapePointArray::IsClosed() const {
    const int n = VertexCount();
    if (n == 0) return false;
    const TShapeVertex* v = Vertices();
    return SamePoint(v[0].X, v[0].Y, v[n - 1].X, v[n - 1].Y);
}

// Area-weighted centroid of a closed ring of three or more vertices.
void TKVRShapePointArray::ComputeCentroid() const {
    const int n = GetCount();
    const TShapeVertex* v = Vertices();
    // Coordinates are taken relative to the first vertex: the same sums, without
    // the cancellation that large (UTM) coordinates cause.
    const long double ox = v[0].X;
    const long double oy = v[0].Y;
    long double twiceArea = 0.0L;
    long double cx = 0.0L;
    long double cy = 0.0L;
    for (int i = 0; i + 1 < n; ++i) {
        const long double x0 = v[i].X - ox, y0 = v[i].Y - oy;
        const long double x1 = v[i + 1].X - ox, y1 = v[i + 1].Y - oy;
        const long double cross = x0 * y1 - x1 * y0;
        twiceArea += cross;
        cx += (x0 + x1) * cross;
        cy += (y0 + y1) * cross;
    }
    if (twiceArea != 0.0L)
        m_centroid = TDoublePoint{double(ox + cx / (3.0L * twiceArea)), double(oy + cy / (3.0L * twiceArea))};
    else
        m_centroid = TDoublePoint{0.0, 0.0};
    m_centroidValid = true;
}

namespace {
// Twice the signed area of the ring v[0..n-1] (closed implicitly from the last
// vertex back to the first), summed in extended precision.
long double TwiceAreaExtended(const TShapeVertex* v, int n) {
    const long double ox = v[0].X;
    const long double oy = v[0].Y;
    long double twiceArea = 0.0L;
    for (int i = 0; i + 1 < n; ++i) {
        const long double x0 = v[i].X - ox, y0 = v[i].Y - oy;
        const long double x1 = v[i + 1].X - ox, y1 = v[i + 1].Y - oy;
        twiceArea += x0 * y1 - x1 * y0;
    }
    return twiceArea;
}

// Adds x to the compensated sum (sum, carry) (Neumaier's variant of Kahan summation).
void AddCompensated(double& sum, double& carry, double x) {
    const double t = sum + x;
    carry += std::fabs(sum) >= std::fabs(x) ? (sum - t) + x : (x - t) + sum;
    sum = t;
}

// The same sum in double precision as sum over i of (x[i] - x[0]) * (y[i+1] - y[i-1]).
// The terms are added in blocks of up to 256, each in two interleaved partial
// sums, and the block sums with compensation. Each term has a relative error of
// at most three roundings; a block sum adds at most L roundings (L = 129 or half
// the terms of a shorter ring); the compensated sum of the blocks and its final
// rounding at most four more: the result is within (L + 8) * eps/2 * sum|term|
// of the exact value. When that bound is not below 1e-13 of the result (thin or
// degenerate rings, rings with much cancellation) the extended sum is used
// instead, so the area never moves from the extended value by more than that.
bool TwiceAreaDouble(const TShapeVertex* v, int n, long double& twiceArea) {
    constexpr int kBlockTerms = 256;
    const double ox = v[0].X;
    double total = 0.0, carry = 0.0, magnitude = 0.0;
    // Terms i = 1 .. n-2 (the term of vertex 0 is zero), then the closing term of vertex n-1.
    for (int i = 1; i <= n - 2;) {
        const int last = std::min(n - 2, i + kBlockTerms - 1);
        double s0 = 0.0, s1 = 0.0, a0 = 0.0, a1 = 0.0;
        for (; i + 1 <= last; i += 2) {
            const double t0 = (v[i].X - ox) * (v[i + 1].Y - v[i - 1].Y);
            const double t1 = (v[i + 1].X - ox) * (v[i + 2].Y - v[i].Y);
            s0 += t0;
            s1 += t1;
            a0 += std::fabs(t0);
            a1 += std::fabs(t1);
        }
        if (i == last) {
            const double t = (v[i].X - ox) * (v[i + 1].Y - v[i - 1].Y);
            s0 += t;
            a0 += std::fabs(t);
            ++i;
        }
        AddCompensated(total, carry, s0 + s1);
        magnitude += a0 + a1;
    }
    const double closing = (v[n - 1].X - ox) * (v[0].Y - v[n - 2].Y);
    AddCompensated(total, carry, closing);
    magnitude += std::fabs(closing);
    const double sum = total + carry;
    constexpr double halfEps = std::numeric_limits<double>::epsilon() / 2.0;
    const double blockRoundings = double(std::min(n, kBlockTerms + 2)) / 2.0 + 1.0;
    const double bound = (blockRoundings + 8.0) * halfEps * magnitude * 1.01;
    if (!(sum != 0.0 && bound <= 1e-13 * std::fabs(sum))) return false;
    twiceArea = sum;
    return true;
}
} // namespace

void TKVRShapePointArray::ComputeArea() const {
    const int n = VertexCount();
    const TShapeVertex* v = Vertices();
    long double twiceArea = 0.0L;
    if (!TwiceAreaDouble(v, n, twiceArea)) twiceArea = TwiceAreaExtended(v, n);
    m_area = twiceArea / 2.0L;
    m_areaValid = true;
}

long double TKVRShapePointArray::Area() const {
    if (m_areaValid) return m_area;
    if (VertexCount() < 3 || !IsClosed()) return 0.0L;
    ComputeArea();
    return m_area;
}

void TKVRShapePointArray::ComputeLength() const {
    const int n = GetCount();
    const TShapeVertex* v = Vertices();
    std::vector<long double> running;
    running.reserve(n > 1 ? std::size_t(n - 1) : 0);
    long double sum = 0.0L;
    for (int i = 0; i + 1 < n; ++i) {
        sum += std::hypot(v[i].X - v[i + 1].X, v[i].Y - v[i + 1].Y);
        running.push_back(sum);
    }
    m_length = sum;
    m_lengthValid = true;
    if (n == 0 || IsClosed()) return;
    // Open part: the label point is the middle of the segment that holds half the length.
    if (!m_centroidSet) {
        m_centroid = TDoublePoint{v[0].X, v[0].Y};
        m_centroidValid = true;
    }
    const int segments = n - 1;
    if (segments < 1) return;
    int k = segments - 1;
    for (int i = (segments - 1) / 2; i < segments; ++i)
        if (running[std::size_t(i)] > sum / 2.0L) {
            k = i;
            break;
        }
    if (!m_centroidSet)
        m_centroid = TDoublePoint{v[k].X + (v[k + 1].X - v[k].X) / 2.0, v[k].Y + (v[k + 1].Y - v[k].Y) / 2.0};
    double angle = std::atan2(v[k].Y - v[k + 1].Y, v[k].X - v[k + 1].X);
    if (std::fabs(angle) > M_PI / 2.0) angle += M_PI;
    m_labelAngle = angle * 180.0 / M_PI;
}

long double TKVRShapePointArray::Length() const {
    if (!m_lengthValid) {
        m_labelAngle = 0.0;
        ComputeLength();
    }
    return m_length;
}

TDoublePoint TKVRShapePointArray::GetCentroid() const {
    if (GetCount() > 0 && !m_centroidValid && !m_centroidSet) {
        if (GetCount() == 1) {
            // A single vertex is its own centre.
            m_centroid = TDoublePoint{Vertices()[0].X, Vertices()[0].Y};
        } else if (IsClosed()) {
            if (GetCount() >= 3) ComputeCentroid();
            else m_centroid = TDoublePoint{0.0, 0.0};
        } else {
            m_lengthValid = false;
            Length();
        }
        m_centroidValid = true;
    }
    if (GetCount() == 0 && !m_centroidSet) return TDoublePoint{0.0, 0.0};
    return m_centroid;
}

double TKVRShapePointArray::LabelAngle() const {
    if (!m_lengthValid) Length();
    return m_labelAngle;
}

bool TKVRShapePointArray::SameExtent(const TDoubleRect& r) const {
    if (GetCount() == 0) return false;
    const TDoubleRect e = GetExtent();
    return std::fabs(e.XMin - r.XMin) < CoordinateTolerance && std::fabs(e.YMin - r.YMin) < CoordinateTolerance &&
           std::fabs(e.XMax - r.XMax) < CoordinateTolerance && std::fabs(e.YMax - r.YMax) < CoordinateTolerance;
}

namespace {
// True when every vertex of inner lies in ring (edges and vertices count as inside).
bool RingHoldsRing(const TKVRShapePointArray& ring, const TKVRShapePointArray& inner) {
    if (ring.GetCount() < 3 || inner.GetCount() == 0) return false;
    const TDoubleRect outer = ring.GetExtent();
    const TDoubleRect in = inner.GetExtent();
    if (in.XMin < outer.XMin - CoordinateTolerance || in.XMax > outer.XMax + CoordinateTolerance ||
        in.YMin < outer.YMin - CoordinateTolerance || in.YMax > outer.YMax + CoordinateTolerance)
        return false;
    const TShapeVertex* v = inner.Vertices();
    bool onEdge = false;
    for (int i = 0; i < inner.GetCount(); ++i)
        if (!RingContainsPoint(ring, v[i].X, v[i].Y, onEdge)) return false;
    return true;
}
} // namespace

std::uint8_t TKVRShapePointArray::IsHoleOf(const TKVRPolygonShape* polygon) {
    // Depth = the number of the polygon's other rings that hold this one; an odd
    // depth makes a hole. Nothing is carried over from an earlier test.
    if (!polygon) return HoleState;
    int depth = 0;
    const TKVRShapePointArrayList& parts = polygon->Parts();
    for (int r = 0; r < parts.GetCount(); ++r) {
        const TKVRShapePointArray* ring = parts.PartAt(r);
        if (!ring || ring == this) continue;
        if (RingHoldsRing(*ring, *this)) ++depth;
    }
    HoleState = (depth % 2 == 1) ? hsHole : hsNotHole;
    return HoleState;
}

std::uint8_t TKVRShapePointArray::IsHoleIn(const TKVRShapeList* layer) {
    if (!layer || layer->ShapeType != stPolygon) return hsUntested;
    std::uint8_t result = hsUntested;
    const int n = layer->ShapeCount();
    for (int i = 0; i < n; ++i) {
        const auto* polygon = dynamic_cast<const TKVRPolygonShape*>(layer->ShapeAt(i));
        if (!polygon) continue;
        result = IsHoleOf(polygon);
        if (result == hsHole) break;
    }
    return result;
}

TShapeNeighbor TKVRShapePointArray::GetNeighbor(int i) {
    if (i < 0 || i > GetCount() - 1) throw EArrayError(QStringLiteral("Neighbor index exceeds shape array bounds."));
    if (!m_neighbours) m_neighbours = std::make_unique<TKVRDynShapeNeighborArray>();
    if (std::size_t(i) >= m_neighbours->size()) m_neighbours->resize(std::size_t(GetCount()));
    const TShapeNeighbor& n = (*m_neighbours)[std::size_t(i)];
    return n.Shape ? n : TShapeNeighbor{};
}

// ---------------------------------------------------------------- writing

void TKVRShapePointArray::AddVertex(const TShapeVertex& vertex) {
    AppendRaw(&vertex);
    Grew(vertex.X, vertex.Y);
}

void TKVRShapePointArray::AddXY(double x, double y) { AddVertex(TShapeVertex{x, y, 0.0, 0.0}); }

int TKVRShapePointArray::InsertVertex(int i, const TShapeVertex& vertex) {
    if (i < 0 || i > MaxArrayIndex) RaiseArrayRangeError();
    const int oldCount = GetCount();
    if (i >= oldCount) {
        PrepareWrite(i);
    } else {
        TKVRCustomArray::InsertItem(i);
    }
    WriteRaw(i, &vertex);
    if (i <= oldCount) Grew(vertex.X, vertex.Y);
    else Changed();
    return GetCount();
}

int TKVRShapePointArray::InsertXY(int i, double x, double y) { return InsertVertex(i, TShapeVertex{x, y, 0.0, 0.0}); }

void TKVRShapePointArray::SetVertex(int i, const TShapeVertex& vertex) {
    WriteRaw(i, &vertex);
    Changed();
}

void TKVRShapePointArray::SetVertexXY(int i, double x, double y) {
    TShapeVertex v;
    const int oldCount = GetCount();
    if (i >= 0 && i < oldCount) v = Vertices()[i];
    v.X = x;
    v.Y = y;
    WriteRaw(i, &v);
    // Appending one vertex only widens; filling a gap with zero vertices does more.
    if (i == oldCount) Grew(x, y);
    else Changed();
}

void TKVRShapePointArray::SetVertexZ(int i, double z) {
    TShapeVertex v = GetVertex(i);
    v.Z = z;
    WriteRaw(i, &v);
}

void TKVRShapePointArray::SetVertexM(int i, double m) {
    TShapeVertex v = GetVertex(i);
    v.M = m;
    WriteRaw(i, &v);
}

void TKVRShapePointArray::DeleteItem(int i) {
    TKVRCustomArray::DeleteItem(i);
    Changed();
}

void TKVRShapePointArray::InsertItem(int i) {
    TKVRCustomArray::InsertItem(i);
    Changed();
}

void TKVRShapePointArray::SetCentroid(double x, double y) {
    m_centroid = TDoublePoint{x, y};
    m_centroidSet = true;
    m_centroidValid = true;
}

void TKVRShapePointArray::SetNeighbor(int i, const TShapeNeighbor& record) {
    if (i < 0 || i > GetCount() - 1) throw EArrayError(QStringLiteral("Index exceeds neighbor array bounds."));
    if (!m_neighbours) m_neighbours = std::make_unique<TKVRDynShapeNeighborArray>();
    m_neighbours->resize(std::size_t(GetCount()));
    (*m_neighbours)[std::size_t(i)] = record;
}

void TKVRShapePointArray::LoadVertices(const TShapeVertex* vertices, int count) {
    LoadFromBytes(vertices, std::int64_t(count) * std::int64_t(sizeof(TShapeVertex)));
    Changed();
}

std::unique_ptr<TKVRShapePointArray> TKVRShapePointArray::Clone() const {
    auto copy = std::make_unique<TKVRShapePointArray>();
    copy->AssignArray(*this);
    copy->PenColor = PenColor;
    copy->HoleState = HoleState;
    return copy;
}

// ---------------------------------------------------------------- list

int TKVRShapePointArrayList::AddPointArray(TKVRCustomPointArray* array) {
    if (!array) return -1;
    if (auto* part = dynamic_cast<TKVRShapePointArray*>(array)) return Add(part);
    if (dynamic_cast<TPointArray*>(array) || dynamic_cast<TDoublePointArray*>(array)) {
        auto part = std::make_unique<TKVRShapePointArray>();
        const int n = array->GetCount();
        std::vector<TShapeVertex> vertices;
        vertices.resize(std::size_t(n));
        for (int i = 0; i < n; ++i) {
            const TDoublePoint p = array->DoublePointAt(i);
            vertices[std::size_t(i)] = TShapeVertex{p.X, p.Y, 0.0, 0.0};
        }
        part->LoadVertices(vertices.data(), n);
        return Add(part.release());
    }
    return -1;
}

TKVRShapePointArray* TKVRShapePointArrayList::Parts(int i) const {
    return static_cast<TKVRShapePointArray*>(CheckedEntry(i));
}

void TKVRShapePointArrayList::SetPart(int i, TKVRShapePointArray* part) {
    if (i < 0 || i > MaxArrayIndex) RaiseArrayRangeError();
    if (i >= GetCount()) SetCount(i + 1);
    TKVRCustomArray* old = At(i);
    if (old == part) return;
    Delete(i);
    Insert(i, part);
    delete old;
}

// ---------------------------------------------------------------- ring test

double PointSegmentDistanceXY(double x, double y, double ax, double ay, double bx, double by) {
    const double dx = bx - ax;
    const double dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    if (len2 == 0.0) return std::hypot(x - ax, y - ay);
    double t = ((x - ax) * dx + (y - ay) * dy) / len2;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

bool RingContainsPoint(const TKVRShapePointArray& ring, double x, double y, bool& onEdge) {
    onEdge = false;
    const int n = ring.GetCount();
    if (n == 0) return false;
    const TShapeVertex* v = ring.Vertices();
    // An unclosed ring is closed implicitly.
    const int segments = ring.IsClosed() ? n - 1 : n;
    bool inside = false;
    for (int i = 0; i < segments; ++i) {
        const TShapeVertex& a = v[i];
        const TShapeVertex& b = v[(i + 1) % n];
        if (SamePoint(a.X, a.Y, x, y) || SamePoint(b.X, b.Y, x, y)) return true;
        if (SamePoint(a.X, a.Y, b.X, b.Y)) continue;
        // On the segment between its ends.
        if (x >= std::min(a.X, b.X) - CoordinateTolerance && x <= std::max(a.X, b.X) + CoordinateTolerance &&
            y >= std::min(a.Y, b.Y) - CoordinateTolerance && y <= std::max(a.Y, b.Y) + CoordinateTolerance &&
            PointSegmentDistanceXY(x, y, a.X, a.Y, b.X, b.Y) < CoordinateTolerance) {
            onEdge = true;
            return true;
        }
        // Half-open crossing rule: a segment counts when it spans y with one end
        // strictly above and the other at or below.
        if ((a.Y > y) != (b.Y > y)) {
            const double xCross = a.X + (y - a.Y) * (b.X - a.X) / (b.Y - a.Y);
            if (x < xCross) inside = !inside;
        }
    }
    return inside;
}

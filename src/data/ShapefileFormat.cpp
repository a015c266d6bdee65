/*
 * Turns the bytes of a shapefile header and of single records into THeader and TGeometry, and back
 * again. ParseContent clears the geometry, picks a layout by Family and checks the length of a
 * block before copying it into flat coordinate vectors. On the way out, ContentWords gives the
 * length of what AppendContent will write for the same geometry. AppendContent writes rings as it
 * finds them, so rings that may be open or wrongly turned have to go through NormalisePolygonRings
 * first. No state is kept between calls.
 */
#include "data/ShapefileFormat.h"

#include "data/BinaryIO.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace BinaryIO;

namespace Shapefile {

TShpFamily Family(int t) {
    switch (t) {
    case 0: return sfNull;
    case 1: case 11: case 21: return sfPoint;
    case 3: case 13: case 23: return sfLine;
    // 31 shares the polygon case because its record differs by just one more array, a type for
    // each part, placed after the part starts.
    case 5: case 15: case 25: case 31: return sfPolygon;
    case 8: case 18: case 28: return sfMultipoint;
    default: return sfUnknown;
    }
}

bool HasZ(int t) { return t == 11 || t == 13 || t == 15 || t == 18 || t == 31; }
// A Z record has room for both blocks, z first and m after it, so the test for M has to accept the
// Z types too.
bool HasM(int t) { return HasZ(t) || t == 21 || t == 23 || t == 25 || t == 28; }

// Both checks come before the first assignment, so h keeps its old values on failure. The error
// text is written only then.
bool ParseHeader(const unsigned char* p, std::size_t size, THeader& h, QString& error) {
    if (!InRange(size, 0, HeaderSize)) {
        error = QStringLiteral("The file is shorter than a shapefile header.");
        return false;
    }
    if (Int32BE(p) != FileCode) {
        error = QStringLiteral("The file does not start with the shapefile file code.");
        return false;
    }
    // The file code and this length are big-endian, the fields read from byte 32 on are
    // little-endian. The length counts 16-bit words, so a bare header of 100 bytes has 50.
    h.FileLengthWords = Int32BE(p + 24);
    h.ShapeType = Int32LE(p + 32);
    h.XMin = DoubleLE(p + 36);
    h.YMin = DoubleLE(p + 44);
    h.XMax = DoubleLE(p + 52);
    h.YMax = DoubleLE(p + 60);
    h.ZMin = DoubleLE(p + 68);
    h.ZMax = DoubleLE(p + 76);
    h.MMin = DoubleLE(p + 84);
    h.MMax = DoubleLE(p + 92);
    return true;
}

void AppendHeader(QByteArray& out, const THeader& h) {
    TByteWriter w(out);
    w.Int32BE(FileCode);
    // Five zero words fill bytes 4 to 23 and put the length at byte 24, where ParseHeader reads
    // it. The whole header is 4 + 20 + 4 + 4 + 4 + 64 = 100 bytes.
    for (int i = 0; i < 5; ++i) w.Int32BE(0);
    w.Int32BE(h.FileLengthWords);
    w.Int32LE(Version);
    w.Int32LE(h.ShapeType);
    for (double d : {h.XMin, h.YMin, h.XMax, h.YMax, h.ZMin, h.ZMax, h.MMin, h.MMax}) w.DoubleLE(d);
}

void TGeometry::Clear() {
    ShapeType = 0;
    XMin = YMin = XMax = YMax = 0;
    PartStarts.clear();
    PartTypes.clear();
    X.clear();
    Y.clear();
    Z.clear();
    M.clear();
}

namespace {
QString TooShort() { return QStringLiteral("The record is shorter than its content needs."); }

// Checks no length itself: the caller must have made sure that 8 * n bytes follow p.
void ReadDoubles(const unsigned char* p, std::size_t n, std::vector<double>& out) {
    out.resize(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = DoubleLE(p + 8 * i);
}

// Reads n x/y pairs.
void ReadXY(const unsigned char* p, std::size_t n, TGeometry& g) {
    g.X.resize(n);
    g.Y.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        g.X[i] = DoubleLE(p + 16 * i);
        g.Y[i] = DoubleLE(p + 16 * i + 8);
    }
}

// Reads the bounding box (four doubles).
void ReadBox(const unsigned char* p, TGeometry& g) {
    g.XMin = DoubleLE(p);
    g.YMin = DoubleLE(p + 8);
    g.XMax = DoubleLE(p + 16);
    g.YMax = DoubleLE(p + 24);
}

// Reads n x/y pairs at pos, then the z range and values when the type has them,
// then the m range and values when the record still holds them (they are
// optional in a record). False when the record is too short for the x/y or z block.
bool ReadPointsZM(const unsigned char* p, std::size_t len, std::size_t pos, std::size_t n, int type, TGeometry& g) {
    // The x/y read is unchecked too, so the n * 16 bytes at pos must have been tested by the
    // caller.
    ReadXY(p + pos, n, g);
    pos += n * 16;
    if (HasZ(type)) {
        // The first 16 bytes are the block's minimum and maximum, which are stepped over and not
        // kept. For 3 points the block takes 16 + 24 = 40 bytes.
        if (!InRange(len, pos, 16 + n * 8)) return false;
        ReadDoubles(p + pos + 16, n, g.Z);
        pos += 16 + n * 8;
    }
    // A record that stops before the m block is still accepted. g.M then stays empty, as Clear
    // left it.
    if (HasM(type) && InRange(len, pos, 16 + n * 8)) ReadDoubles(p + pos + 16, n, g.M);
    return true;
}

// Only X and Y can make a record fail here; ParseContent sets Z and M values that are not finite
// to 0 instead.
bool Finite(const TGeometry& g) {
    auto ok = [](const std::vector<double>& v) {
        return std::all_of(v.begin(), v.end(), [](double d) { return std::isfinite(d); });
    };
    return ok(g.X) && ok(g.Y);
}
} // namespace

// After an error g may already hold some of the record, such as its type and box, so use it only
// when the returned text is empty.
QString ParseContent(const unsigned char* p, std::size_t len, TGeometry& g) {
    g.Clear();
    if (!InRange(len, 0, 4)) return TooShort();
    g.ShapeType = Int32LE(p);
    const int t = g.ShapeType;
    switch (Family(t)) {
    case sfNull: return {};
    case sfUnknown: return QStringLiteral("Shape type %1 is not supported.").arg(t);
    case sfPoint: {
        // The type and one x/y pair take 4 + 16 = 20 bytes; types 11 and 21 need one more double,
        // 28. For 11 that double is z, and m is read only from a length of 36 on.
        std::size_t need = (t == 1) ? 20 : 28;
        if (len < need) return TooShort();
        ReadXY(p + 4, 1, g);
        if (t == 11) {
            g.Z.assign(1, DoubleLE(p + 20));
            if (len >= 36) g.M.assign(1, DoubleLE(p + 28));
        } else if (t == 21) {
            g.M.assign(1, DoubleLE(p + 20));
        }
        // A point record stores no box, so both corners are set to the point itself.
        g.XMin = g.XMax = g.X[0];
        g.YMin = g.YMax = g.Y[0];
        break;
    }
    case sfMultipoint: {
        if (len < 40) return TooShort();
        ReadBox(p + 4, g);
        std::int32_t n = Int32LE(p + 36);
        if (n < 0) return QStringLiteral("The record has a negative point count.");
        std::size_t pos = 40;
        std::size_t un = std::size_t(n);
        // Has to come before ReadPointsZM, which sizes its vectors by the count. A count of
        // 1000000 in a record of 200 bytes is refused here, before any memory is taken for it.
        if (!InRange(len, pos, un * 16)) return TooShort();
        if (!ReadPointsZM(p, len, pos, un, t, g)) return TooShort();
        // The points form one part, so code that walks the parts finds them as well. AppendContent
        // does not write this start for a multipoint.
        if (n > 0) g.PartStarts.push_back(0);
        break;
    }
    case sfLine:
    case sfPolygon: {
        if (len < 44) return TooShort();
        ReadBox(p + 4, g);
        std::int32_t parts = Int32LE(p + 36);
        std::int32_t points = Int32LE(p + 40);
        if (parts < 0 || points < 0) return QStringLiteral("The record has a negative part or point count.");
        std::size_t np = std::size_t(parts), un = std::size_t(points);
        std::size_t pos = 44;
        if (!InRange(len, pos, np * 4)) return TooShort();
        g.PartStarts.resize(np);
        for (std::size_t i = 0; i < np; ++i) g.PartStarts[i] = Int32LE(p + pos + 4 * i);
        pos += np * 4;
        // The extra array moves the points along: with 2 parts they begin at 44 + 8 = 52, but at
        // 60 for type 31.
        if (t == 31) {
            if (!InRange(len, pos, np * 4)) return TooShort();
            g.PartTypes.resize(np);
            for (std::size_t i = 0; i < np; ++i) g.PartTypes[i] = Int32LE(p + pos + 4 * i);
            pos += np * 4;
        }
        if (!InRange(len, pos, un * 16)) return TooShort();
        // Equal starts, or a start equal to the point count, are allowed and mean an empty part.
        // With 10 points, starts 0, 4, 4 give parts of 4, 0 and 6 vertices, while 0, 5, 4 is
        // refused. PartBegin and PartEnd rely on this to give ranges that lie inside X and Y.
        for (std::size_t i = 0; i < np; ++i) {
            std::int32_t s = g.PartStarts[i];
            if (s < 0 || s > points || (i > 0 && s < g.PartStarts[i - 1]))
                return QStringLiteral("The record's part starts are out of order or beyond its points.");
        }
        if (!ReadPointsZM(p, len, pos, un, t, g)) return TooShort();
        break;
    }
    }
    if (!Finite(g)) return QStringLiteral("The record holds coordinates that are not numbers.");
    // M values of "no data" are kept as 0 so that they never look like measures.
    for (double& m : g.M)
        if (!(m > NoDataM) || !std::isfinite(m)) m = 0;
    for (double& z : g.Z)
        if (!std::isfinite(z)) z = 0;
    return {};
}

namespace {
// Must agree with AppendContent byte for byte, so a layout change belongs in both. The m block
// counts even when g.M is empty, because it is written then too. A type 13 record with 1 part and
// 3 points takes 44 + 4 + 48 + 40 + 40 = 176 bytes, or 88 words.
std::size_t ContentBytes(const TGeometry& g) {
    const int t = g.ShapeType;
    const std::size_t n = g.X.size();
    const std::size_t np = g.PartStarts.size();
    switch (Family(t)) {
    case sfNull: return 4;
    case sfPoint: return t == 1 ? 20 : (t == 21 ? 28 : 36);
    case sfMultipoint: return 40 + 16 * n + (HasZ(t) ? 16 + 8 * n : 0) + (HasM(t) ? 16 + 8 * n : 0);
    case sfLine:
    case sfPolygon:
        return 44 + 4 * np + (t == 31 ? 4 * np : 0) + 16 * n + (HasZ(t) ? 16 + 8 * n : 0) +
               (HasM(t) ? 16 + 8 * n : 0);
    default: return 4;
    }
}

// Values past the end of v count as missing, just as AppendRangeAndValues writes them. The first
// value sets both ends of the range; with n = 0 both stay at missing.
void Range(const std::vector<double>& v, std::size_t n, double& lo, double& hi, double missing) {
    lo = hi = missing;
    for (std::size_t i = 0; i < n; ++i) {
        double d = i < v.size() ? v[i] : missing;
        if (i == 0 || d < lo) lo = d;
        if (i == 0 || d > hi) hi = d;
    }
}

void AppendRangeAndValues(TByteWriter& w, const std::vector<double>& v, std::size_t n, double missing) {
    double lo, hi;
    Range(v, n, lo, hi, missing);
    // Without points the range would be the missing mark, so 0 is written for both ends.
    w.DoubleLE(n ? lo : 0);
    w.DoubleLE(n ? hi : 0);
    for (std::size_t i = 0; i < n; ++i) w.DoubleLE(i < v.size() ? v[i] : missing);
}
} // namespace

// The halving loses nothing, since the byte counts are multiples of 4.
std::int32_t ContentWords(const TGeometry& g) { return std::int32_t(ContentBytes(g) / 2); }

void AppendContent(QByteArray& out, const TGeometry& g) {
    TByteWriter w(out);
    const int t = g.ShapeType;
    const std::size_t n = g.X.size();
    // Lies below NoDataM, so ParseContent takes it for "no data" and turns it into 0. A geometry
    // written without M therefore comes back with zeros, not with an empty M.
    const double noM = -1.0e39;
    w.Int32LE(t);
    switch (Family(t)) {
    case sfNull: return;
    case sfPoint:
        // An empty geometry still gets two zeros, which keeps the record at the length
        // ContentBytes gives.
        w.DoubleLE(n ? g.X[0] : 0);
        w.DoubleLE(n ? g.Y[0] : 0);
        if (t == 11) w.DoubleLE(g.Z.empty() ? 0 : g.Z[0]);
        if (HasM(t)) w.DoubleLE(g.M.empty() ? noM : g.M[0]);
        return;
    default: break;
    }
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    // The box comes from the vertices and not from g.XMin and the other box fields, which may be
    // out of date after an edit.
    Range(g.X, n, xmin, xmax, 0);
    Range(g.Y, n, ymin, ymax, 0);
    for (double d : {xmin, ymin, xmax, ymax}) w.DoubleLE(d);
    if (Family(t) == sfMultipoint) {
        w.Int32LE(std::int32_t(n));
    } else {
        w.Int32LE(std::int32_t(g.PartStarts.size()));
        w.Int32LE(std::int32_t(n));
        for (std::int32_t s : g.PartStarts) w.Int32LE(s);
        // Writes one type per part even when PartTypes is shorter, with 5 in the gaps, so the
        // array keeps its 4 bytes per part.
        if (t == 31)
            for (std::size_t i = 0; i < g.PartStarts.size(); ++i)
                w.Int32LE(i < g.PartTypes.size() ? g.PartTypes[i] : 5);
    }
    for (std::size_t i = 0; i < n; ++i) {
        w.DoubleLE(g.X[i]);
        w.DoubleLE(g.Y[i]);
    }
    if (HasZ(t)) AppendRangeAndValues(w, g.Z, n, 0);
    if (HasM(t)) {
        if (g.M.empty()) {
            w.DoubleLE(noM);
            w.DoubleLE(noM);
            for (std::size_t i = 0; i < n; ++i) w.DoubleLE(noM);
        } else {
            AppendRangeAndValues(w, g.M, n, noM);
        }
    }
}

// Halves the sum of x1 * y2 - x2 * y1 over the edges. The square (0,0), (1,0), (1,1), (0,1) sums
// to 2 and gives 1; walked backwards it gives -1. A range of one vertex or none gives 0.
double RingSignedArea(const TGeometry& g, int first, int last) {
    long double sum = 0;
    for (int i = first; i + 1 < last; ++i)
        sum += (long double)g.X[std::size_t(i)] * g.Y[std::size_t(i) + 1] -
               (long double)g.X[std::size_t(i) + 1] * g.Y[std::size_t(i)];
    if (last - first > 1) {
        // Close the ring implicitly.
        std::size_t a = std::size_t(last - 1), b = std::size_t(first);
        // When the ring already repeats its first vertex this term is x * y - x * y = 0, so open
        // and closed rings give the same area.
        sum += (long double)g.X[a] * g.Y[b] - (long double)g.X[b] * g.Y[a];
    }
    return double(sum / 2);
}

namespace {
// Even-odd test of (x, y) against ring [first, last).
bool RingContains(const TGeometry& g, int first, int last, double x, double y) {
    bool inside = false;
    for (int i = first, j = last - 1; i < last; j = i++) {
        double xi = g.X[std::size_t(i)], yi = g.Y[std::size_t(i)];
        double xj = g.X[std::size_t(j)], yj = g.Y[std::size_t(j)];
        // Counts edges that cross height y to the right of the point. A level edge fails the first
        // test, so yj - yi is not 0 in the division. In a square from 0 to 4 the point (1,1)
        // passes only the edge at x = 4, one crossing, and is inside.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

// A point of ring [first, last) that is not on the boundary of ring [f2, l2):
// the first vertex that is not a vertex of the other ring, else the midpoint
// of its first edge.
void TestPoint(const TGeometry& g, int first, int last, double& x, double& y) {
    x = g.X[std::size_t(first)];
    y = g.Y[std::size_t(first)];
    if (last - first > 1) {
        x = (g.X[std::size_t(first)] + g.X[std::size_t(first) + 1]) / 2;
        y = (g.Y[std::size_t(first)] + g.Y[std::size_t(first) + 1]) / 2;
    }
}
} // namespace

// Z and M must each be empty or hold a value for every point, because they are indexed together
// with X and Y.
void NormalisePolygonRings(TGeometry& g) {
    const int parts = g.PartCount();
    if (parts == 0) return;
    const bool hasZ = !g.Z.empty(), hasM = !g.M.empty();
    // Rebuild closed rings.
    std::vector<std::vector<std::size_t>> rings;
    // Rings are gathered as indexes into g, so the vertex repeated to close a ring brings its Z
    // and M along. Parts without vertices are dropped, and a single vertex is not repeated.
    for (int i = 0; i < parts; ++i) {
        std::vector<std::size_t> idx;
        for (int k = g.PartBegin(i); k < g.PartEnd(i); ++k) idx.push_back(std::size_t(k));
        if (idx.empty()) continue;
        if (idx.size() > 1 && (g.X[idx.front()] != g.X[idx.back()] || g.Y[idx.front()] != g.Y[idx.back()]))
            idx.push_back(idx.front());
        rings.push_back(std::move(idx));
    }
    TGeometry out;
    out.ShapeType = g.ShapeType;
    for (auto& r : rings) {
        out.PartStarts.push_back(out.PointCount());
        for (std::size_t k : r) {
            out.X.push_back(g.X[k]);
            out.Y.push_back(g.Y[k]);
            if (hasZ) out.Z.push_back(g.Z[k]);
            if (hasM) out.M.push_back(g.M[k]);
        }
    }
    // Orient: a ring inside an odd number of other rings is a hole.
    const int n = out.PartCount();
    for (int i = 0; i < n; ++i) {
        int b = out.PartBegin(i), e = out.PartEnd(i);
        // Rings of fewer than three vertices keep their direction and do not count as containers
        // for others.
        if (e - b < 3) continue;
        double tx, ty;
        TestPoint(out, b, e, tx, ty);
        int depth = 0;
        for (int j = 0; j < n; ++j)
            if (j != i && out.PartEnd(j) - out.PartBegin(j) >= 3 &&
                RingContains(out, out.PartBegin(j), out.PartEnd(j), tx, ty))
                ++depth;
        // An outer ring has depth 0, a hole in it 1, and an island in that hole 2, which makes the
        // island an outer ring again.
        bool hole = depth % 2 == 1;
        double area = RingSignedArea(out, b, e);
        bool ccw = area > 0;
        // Turns an outer ring that runs counter-clockwise or a hole that does not. Z and M must
        // turn along with X and Y to stay with their vertices. A closed ring stays closed, and its
        // direction does not affect the even-odd test, so rings can be turned while later ones are
        // still to be tested.
        if (ccw != hole) {
            std::reverse(out.X.begin() + b, out.X.begin() + e);
            std::reverse(out.Y.begin() + b, out.Y.begin() + e);
            if (hasZ) std::reverse(out.Z.begin() + b, out.Z.begin() + e);
            if (hasM) std::reverse(out.M.begin() + b, out.M.begin() + e);
        }
    }
    out.PartTypes = g.PartTypes;
    g = std::move(out);
}

} // namespace Shapefile

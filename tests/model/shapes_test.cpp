// Part vertex arrays and shapes: cached measures, centroids, label points, hole
// tests, containment, distances, type rules, the record binding and attributes.
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"

namespace {

using Ring = std::vector<TDoublePoint>;

// Points are taken over one by one and nothing is closed automatically: a ring that is to have an
// area must repeat its first point at the end, as the constants below do.
std::unique_ptr<TKVRShapePointArray> MakePart(const Ring& ring) {
    auto part = std::make_unique<TKVRShapePointArray>();
    for (const TDoublePoint& p : ring) part->AddXY(p.X, p.Y);
    return part;
}

// Keeps the order of the rings, so the index of a ring in the list is also its part index. The
// hole tests depend on this when they call Part(1) or Part(2).
void AddRings(TKVRManyPointsShape& shape, const std::vector<Ring>& rings) {
    for (const Ring& r : rings) shape.AddPart(MakePart(r));
}

const Ring kSquare{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
// Runs in the same direction as kSquare, while kHoleCW has the same corners in the opposite
// direction. With the pair, tests can show that a hole is found by its position and not by its
// winding.
const Ring kHoleCCW{{4, 4}, {6, 4}, {6, 6}, {4, 6}, {4, 4}};
const Ring kHoleCW{{4, 4}, {4, 6}, {6, 6}, {6, 4}, {4, 4}};
// A 4 x 1 foot and a 1 x 2 upright, area 6. The inner corner at (1, 1) makes it concave, so a
// point such as (2, 2) is within the extent but outside the ring.
const Ring kLShape{{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 3}, {0, 3}, {0, 0}};
// A 10 x 10 square with a 5 x 2 block on its upper left, area 110. The short vertical edge at x =
// 5 runs only from y = 10 to 12, which the edge tests use.
const Ring kRecti{{0, 0}, {10, 0}, {10, 10}, {5, 10}, {5, 12}, {0, 12}, {0, 0}};
const Ring kTriangle{{0, 0}, {7, 1}, {2, 5}, {0, 0}};
// A 100 x 50 rectangle at large coordinates. The fractions .25 and .5 are exact in binary, so
// deviations from 5000 come from the area calculation and not from the input.
const Ring kUtm{{500000.25, 4000000.5}, {500100.25, 4000000.5}, {500100.25, 4000050.5},
                {500000.25, 4000050.5}, {500000.25, 4000000.5}};
const Ring kSecond{{20, 0}, {23, 0}, {23, 4}, {20, 4}, {20, 0}};
const Ring kIsland{{4.5, 4.5}, {5.5, 4.5}, {5.5, 5.5}, {4.5, 5.5}, {4.5, 4.5}};
// Closed but without any area: it runs along the x axis to 10 and back again, so its length is 20.
const Ring kDegenerate{{0, 0}, {5, 0}, {10, 0}, {0, 0}};

// Works on its own copy. A closed ring stays closed, because its first and last points are equal;
// only the direction, and with it the sign of the area, changes.
Ring Reversed(Ring r) {
    std::reverse(r.begin(), r.end());
    return r;
}

struct PolygonCase {
    const char* name;
    std::vector<Ring> rings;
};

// The static list is built on the first call, which comes from a running test, when the ring
// constants above are already initialised. The references handed out stay valid for the rest of
// the run.
const std::vector<PolygonCase>& Cases() {
    static const std::vector<PolygonCase> cases = {
        {"square", {kSquare}},
        {"square_cw", {Reversed(kSquare)}},
        {"l_shape", {kLShape}},
        {"rectilinear", {kRecti}},
        {"triangle", {kTriangle}},
        {"utm", {kUtm}},
        {"hole_opposite", {kSquare, kHoleCW}},
        {"hole_same", {kSquare, kHoleCCW}},
        {"two_parts", {kSquare, kSecond}},
        {"island_in_hole", {kSquare, kHoleCW, kIsland}},
        {"degenerate", {kDegenerate}},
    };
    return cases;
}

// A misspelt name throws, which gtest reports as a failure of the calling test, so a row of a
// table cannot be skipped unnoticed.
const PolygonCase& CaseNamed(const std::string& name) {
    for (const PolygonCase& c : Cases())
        if (name == c.name) return c;
    throw std::runtime_error("no case " + name);
}

} // namespace

// ---------------------------------------------------------------------------
// Part vertex arrays

TEST(ShapePointArray, SignedAreaCentroidAndClosure) {
    const Ring unit{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    auto ccw = MakePart(unit);
    EXPECT_DOUBLE_EQ(double(ccw->Area()), 1.0);
    EXPECT_EQ(ccw->GetCentroid(), DoublePoint(0.5, 0.5));
    EXPECT_DOUBLE_EQ(double(MakePart(Reversed(unit))->Area()), -1.0);

    // Open by half a unit: no area, the centroid is the label point.
    auto open = MakePart({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5, 0}});
    EXPECT_EQ(double(open->Area()), 0.0);
    EXPECT_FALSE(open->IsClosed());
    const TDoublePoint label = open->GetCentroid();
    EXPECT_NE(label, DoublePoint(0, 0));

    // Out and back along one line: the ring is closed, yet its shoelace terms -1 and 1 cancel. The
    // usual centroid formula would divide by this zero area, so (0, 0) is the expected answer.
    auto flat = MakePart({{1, 1}, {3, 2}, {1, 1}});
    EXPECT_EQ(double(flat->Area()), 0.0);
    EXPECT_EQ(flat->GetCentroid(), DoublePoint(0, 0));

    // Large coordinates keep their precision.
    EXPECT_DOUBLE_EQ(double(MakePart(kUtm)->Area()), 5000.0);
}

namespace {
// Twice the exact signed area of a ring whose coordinates are whole multiples of
// 1/1024, in units of 1/1024^2: integer shoelace sum, no rounding anywhere.
__int128 TwiceAreaTimes1024Squared(const Ring& ring) {
    __int128 sum = 0;
    // Writing i + 1 < size keeps an empty ring out of the loop; size - 1 would wrap around. The
    // edge from the last point to the first is not added, so the ring must be closed.
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        // The scaled values are whole numbers. Near UTM coordinates one product is about 5.1e8 *
        // 4.1e9 = 2.1e18, and a handful of these summed would pass the 64-bit limit of 9.2e18,
        // hence the 128-bit type.
        const auto x0 = __int128(std::llround(ring[i].X * 1024)), y0 = __int128(std::llround(ring[i].Y * 1024));
        const auto x1 = __int128(std::llround(ring[i + 1].X * 1024)), y1 = __int128(std::llround(ring[i + 1].Y * 1024));
        sum += x0 * y1 - x1 * y0;
    }
    return sum;
}

Ring OnGrid(Ring ring) {
    for (TDoublePoint& p : ring) p = DoublePoint(std::nearbyint(p.X * 1024) / 1024, std::nearbyint(p.Y * 1024) / 1024);
    return ring;
}
} // namespace

TEST(ShapePointArray, AreaOfThinLongAndDistantRingsAgreesWithTheExactValue) {
    // A sliver whose terms cancel almost wholly, a comb of 2,000 teeth and a
    // 20,000-vertex circle, all at UTM coordinates on a 1/1024 grid.
    const double x0 = 500000.0, y0 = 4000000.0;
    std::vector<std::pair<const char*, Ring>> rings;
    // The three corners lie almost on one diagonal about 283,000 units long. The signed area is
    // only about -48.8, while single products x * y reach 2e12, so a plain sum in double would
    // lose many of its digits.
    rings.push_back({"sliver",
                     {{x0, y0},
                      {x0 + 100000 + 220.0 / 1024, y0 + 100000 + 81.0 / 1024},
                      {x0 + 200000 + 745.0 / 1024, y0 + 200000 + 466.0 / 1024},
                      {x0, y0}}});
    Ring comb{{x0, y0}};
    // Each tooth adds three points: up at left + 1, across to left + 3.25, and from there a
    // slanted edge down to the foot of the next tooth. The height varies with t % 7 so that the
    // teeth are not all alike. The steps of .25 and .125 lie on the 1/1024 grid.
    for (int t = 0; t < 2000; ++t) {
        const double left = x0 + t * 3.25;
        comb.push_back({left + 1.0, y0});
        comb.push_back({left + 1.0, y0 + 700.125 + (t % 7)});
        comb.push_back({left + 3.25, y0 + 700.125 + (t % 7)});
    }
    comb.push_back({x0 + 2000 * 3.25 + 1.0, y0 - 10});
    comb.push_back({x0, y0 - 10});
    comb.push_back({x0, y0});
    rings.push_back({"comb", comb});
    Ring circle;
    for (int k = 0; k < 20000; ++k) {
        const double a = 2.0 * M_PI * k / 20000;
        circle.push_back({x0 + 1500.0 * std::cos(a), y0 + 1500.0 * std::sin(a)});
    }
    // Repeats the stored first point instead of computing the angle 2 pi, whose rounded sine and
    // cosine might leave the ring slightly open.
    circle.push_back(circle.front());
    rings.push_back({"circle", OnGrid(circle)});

    for (const auto& [name, ring] : rings) {
        // The integer sum is twice the area in units of 1/1024^2, so both factors are divided out
        // here. The result must not be 0, as the checks below divide by it.
        const long double exact = (long double)(TwiceAreaTimes1024Squared(ring)) / (2.0L * 1024 * 1024);
        ASSERT_NE(exact, 0.0L) << name;
        const long double area = MakePart(ring)->Area();
        EXPECT_LE(std::fabs(double((area - exact) / exact)), 1e-13) << name;
        // Reversing the ring flips the sign, so area and exact value should cancel; adding them
        // gives the error. The polygon check further down compares with the absolute value,
        // because PolygonArea has no sign.
        EXPECT_LE(std::fabs(double((MakePart(Reversed(ring))->Area() + exact) / exact)), 1e-13) << name;
        TKVRPolygonShape polygon;
        polygon.AddPart(MakePart(ring));
        EXPECT_DOUBLE_EQ(polygon.PolygonArea(), double(std::fabs(exact))) << name;
    }
}

TEST(ShapePointArray, LengthLabelPointAndAngle) {
    // In each row the label is the midpoint of the last segment, which no other segment exceeds in
    // length. It is not the halfway point of the line: for the first row that would be the corner
    // (10, 0), but (10, 5) is expected. The angle depends on direction too: a line running right
    // gives 360, one running left gives 0.
    const struct {
        Ring line;
        double length;
        TDoublePoint label;
        double angle;
    } cases[] = {
        {{{0, 0}, {10, 0}, {10, 10}}, 20.0, {10, 5}, -90.0},
        {{{5, 0}, {5, 10}}, 10.0, {5, 5}, -90.0},
        {{{10, 0}, {0, 0}}, 10.0, {5, 0}, 0.0},
        {{{0, 0}, {10, 0}}, 10.0, {5, 0}, 360.0},
        {{{0, 0}, {3, 4}, {6, 0}, {6, 10}}, 20.0, {6, 5}, -90.0},
    };
    for (const auto& c : cases) {
        auto part = MakePart(c.line);
        EXPECT_DOUBLE_EQ(double(part->Length()), c.length);
        EXPECT_EQ(part->GetCentroid(), c.label);
        EXPECT_DOUBLE_EQ(part->LabelAngle(), c.angle);
    }
    EXPECT_EQ(double(TKVRShapePointArray().Length()), 0.0);
}

TEST(ShapePointArray, EveryEditRefreshesTheCaches) {
    // Area, length, centroid and extent are all read once before the first edit. Without these
    // reads no cached value would exist yet, and a missing refresh could go unseen.
    auto part = MakePart(kSquare);
    EXPECT_DOUBLE_EQ(double(part->Area()), 100.0);
    EXPECT_DOUBLE_EQ(double(part->Length()), 40.0);
    EXPECT_EQ(part->GetCentroid(), DoublePoint(5, 5));
    EXPECT_EQ(part->GetExtent(), DoubleRect(0, 0, 10, 10));

    // SetVertex (whole vertex) moves two corners: the square becomes 20 x 10.
    part->SetVertex(1, TShapeVertex{20, 0, 0, 0});
    part->SetVertexXY(2, 20, 10);
    EXPECT_DOUBLE_EQ(double(part->Area()), 200.0);
    EXPECT_DOUBLE_EQ(double(part->Length()), 60.0);
    EXPECT_EQ(part->GetCentroid(), DoublePoint(10, 5));
    EXPECT_EQ(part->GetExtent(), DoubleRect(0, 0, 20, 10));

    // Without (0, 10) the ring is (0, 0), (20, 0), (20, 10), with half of 20 * 10 as its area.
    // Inserting the point again at index 3 pushes the closing point back and restores 200.
    part->DeleteItem(3);  // (0,10) gone: a triangle
    EXPECT_DOUBLE_EQ(double(part->Area()), 100.0);
    part->InsertXY(3, 0, 10);
    EXPECT_DOUBLE_EQ(double(part->Area()), 200.0);

    // z and m do not change the measures but are kept by SetVertexXY.
    part->SetVertexZ(1, 7.5);
    part->SetVertexM(1, 2.5);
    part->SetVertexXY(1, 21, 0);
    EXPECT_EQ(part->GetVertex(1), (TShapeVertex{21, 0, 7.5, 2.5}));

    // A centroid set by hand holds until the vertices change.
    part->SetCentroid(1, 2);
    EXPECT_EQ(part->GetCentroid(), DoublePoint(1, 2));
    // Moves the corner from 21 back to 20. The edit discards the centroid set by hand, and the
    // computed one for the 20 x 10 rectangle returns.
    part->SetVertexXY(1, 20, 0);
    EXPECT_EQ(part->GetCentroid(), DoublePoint(10, 5));
}

TEST(ShapePointArray, RangeErrorsAndGrowth) {
    TKVRShapePointArray part;
    // The inner try checks the message and throws again, since EXPECT_THROW must still see the
    // exception. An index past the end and a negative index are expected to give different
    // messages.
    EXPECT_THROW(
        try { part.GetVertex(0); } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Requested item exceeds array bounds."));
            throw;
        },
        Exception);
    EXPECT_THROW(
        try { part.GetVertexXY(-1); } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Array size out of allowed range of 0 to 1.6 x 10^7"));
            throw;
        },
        Exception);
    EXPECT_THROW(part.GetExtent(), Exception);
    EXPECT_THROW(part.SetVertex(-1, TShapeVertex{}), Exception);

    // Writing past the end grows the array instead of failing, unlike reading. Items 0 to 4 are
    // filled with zero vertices, and these count in the extent, which is why it starts at (0, 0)
    // and not at (1, 2).
    part.SetVertex(5, TShapeVertex{1, 2, 3, 4});
    ASSERT_EQ(part.GetCount(), 6);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(part.GetVertex(i), TShapeVertex{});
    EXPECT_EQ(part.GetExtent(), DoubleRect(0, 0, 1, 2));
    // Inserting at 9 into 6 items also fills the gap. The value returned is the new count, 10, and
    // not the index of the point.
    EXPECT_EQ(part.InsertXY(9, 4, 4), 10);

    TDoublePointArray xy;
    part.GetDoublePoints(xy);
    ASSERT_EQ(xy.GetCount(), 10);
    EXPECT_EQ(xy.GetItem(9), DoublePoint(4, 4));
    TPoint ip;
    part.SetVertexXY(0, 2.5, -3.5);
    // Halves go to the even neighbour: 2.5 becomes 2 and -3.5 becomes -4. Rounding away from zero
    // would give 3 for the first.
    part.GetIntPoint(0, ip);
    EXPECT_EQ(ip, (TPoint{2, -4}));
}

// A vertex without a neighbour record reads as a default one, and setting the record of vertex 1
// leaves vertex 2 untouched. Only an index outside the array raises.
TEST(ShapePointArray, NeighbourRecords) {
    auto part = MakePart({{0, 0}, {1, 1}, {2, 2}});
    TKVRPolygonShape other;
    EXPECT_EQ(part->GetNeighbor(1), TShapeNeighbor{});
    part->SetNeighbor(1, TShapeNeighbor{&other, 0, 2, 1.5});
    EXPECT_EQ(part->GetNeighbor(1), (TShapeNeighbor{&other, 0, 2, 1.5}));
    EXPECT_EQ(part->GetNeighbor(2), TShapeNeighbor{});
    EXPECT_THROW(part->GetNeighbor(3), Exception);
    EXPECT_THROW(part->SetNeighbor(-1, TShapeNeighbor{}), Exception);
}

TEST(ShapePointArray, HoleTestsUseContainmentDepth) {
    TKVRPolygonShape nested;  // outer, ring inside the second ring only, inner
    // The hole lies in the second ring only and has the same winding as its surroundings, so
    // neither the first part nor the direction can be used to decide. One ring around it makes
    // depth 1, a hole.
    AddRings(nested, {kSecond, kSquare, kHoleCCW});
    EXPECT_EQ(nested.Part(2)->IsHoleOf(&nested), hsHole);
    EXPECT_EQ(nested.Part(0)->IsHoleOf(&nested), hsNotHole);
    EXPECT_EQ(nested.Part(1)->IsHoleOf(&nested), hsNotHole);

    // An island inside a hole is at depth 2: not a hole.
    TKVRPolygonShape island;
    AddRings(island, {kSquare, kHoleCW, kIsland});
    EXPECT_EQ(island.Part(1)->IsHoleOf(&island), hsHole);
    EXPECT_EQ(island.Part(2)->IsHoleOf(&island), hsNotHole);

    // The state of one test does not carry over to another polygon.
    auto ring = MakePart(kHoleCCW);
    TKVRPolygonShape around;
    AddRings(around, {kSquare});
    TKVRPolygonShape apart;
    AddRings(apart, {kSecond});
    EXPECT_EQ(ring->IsHoleOf(&around), hsHole);
    EXPECT_EQ(ring->IsHoleOf(&apart), hsNotHole);
}

TEST(ShapePointArrayList, AddPointArrayCopiesOrTakesOver) {
    TKVRShapePointArrayList list;
    TDoublePointArray doubles;
    doubles.Add(1.5, 2.5);
    doubles.Add(3, 4);
    // Arrays of doubles or integers are copied into a new part, with z and m at 0, and the source
    // stays with the caller. A TKVRShapePointArray is stored as the very pointer given, so the
    // caller must not free it afterwards.
    EXPECT_EQ(list.AddPointArray(&doubles), 0);
    EXPECT_EQ(list.Parts(0)->GetVertex(1), (TShapeVertex{3, 4, 0, 0}));
    TPointArray ints;
    ints.Add(TPoint{7, 8});
    EXPECT_EQ(list.AddPointArray(&ints), 1);
    EXPECT_EQ(list.Parts(1)->GetVertexXY(0), DoublePoint(7, 8));
    auto* own = new TKVRShapePointArray(2);
    EXPECT_EQ(list.AddPointArray(own), 2);
    EXPECT_EQ(list.Parts(2), own);
    EXPECT_EQ(list.AddPointArray(nullptr), -1);
    EXPECT_THROW(list.Parts(3), Exception);
    // Setting part 5 in a list of 3 grows it to 6, and the skipped places hold null pointers, not
    // empty parts. Code that walks such a list has to allow for them.
    list.SetPart(5, new TKVRShapePointArray(1));
    EXPECT_EQ(list.GetCount(), 6);
    EXPECT_EQ(list.Parts(4), nullptr);
}

// ---------------------------------------------------------------------------
// Measures and containment against shapely

TEST(PolygonShape, AreasPerimetersAndCentroidsMatchShapely) {
    // Expected values: /usr/bin/python3 tests/data/shapes/measures_reference.py (shapely 1.8.5);
    // area = outer rings minus holes, perimeter = sum of ring lengths, centroid of the first ring.
    const struct {
        const char* name;
        double area, perimeter, cx, cy;
    } expected[] = {
        {"square", 100.0, 40.0, 5.0, 5.0},
        {"square_cw", 100.0, 40.0, 5.0, 5.0},
        {"l_shape", 6.0, 14.0, 1.5, 1.0},
        {"rectilinear", 110.0, 44.0, 4.7727272727272725, 5.545454545454546},
        {"triangle", 16.5, 18.85935685643283, 3.0, 2.0},
        {"utm", 5000.0, 300.0, 500050.25, 4000025.5},
        {"hole_opposite", 96.0, 48.0, 5.0, 5.0},
        {"hole_same", 96.0, 48.0, 5.0, 5.0},
        {"two_parts", 112.0, 54.0, 5.0, 5.0},
        {"island_in_hole", 97.0, 52.0, 5.0, 5.0},
        {"degenerate", 0.0, 20.0, 0.0, 0.0},
    };
    for (const auto& e : expected) {
        TKVRPolygonShape polygon;
        AddRings(polygon, CaseNamed(e.name).rings);
        EXPECT_NEAR(polygon.PolygonArea(), e.area, 1e-9) << e.name;
        EXPECT_NEAR(polygon.PolygonPerimeter(), e.perimeter, 1e-9) << e.name;
        const TDoublePoint c = polygon.Part(0)->GetCentroid();
        EXPECT_NEAR(c.X, e.cx, 1e-6) << e.name;
        EXPECT_NEAR(c.Y, e.cy, 1e-6) << e.name;
    }
}

TEST(PolygonShape, ContainmentMatchesShapely) {
    // Expected values: /usr/bin/python3 tests/data/shapes/measures_reference.py (covers():
    // boundary points count as inside, holes as outside).
    const struct {
        const char* name;
        double x, y;
        bool inside;
    } expected[] = {
        {"rectilinear", 5, 5, true},   {"rectilinear", 5, 11, true},      {"rectilinear", 7, 11, false},
        {"rectilinear", 10, 5, true},  {"rectilinear", 2.5, 12, true},    {"rectilinear", 5, 10.5, true},
        {"rectilinear", 11, 5, false}, {"hole_opposite", 5, 5, false},    {"hole_opposite", 2, 2, true},
        {"hole_opposite", 4, 5, true}, {"hole_opposite", 10, 10, true},   {"hole_opposite", 0, 5, true},
        {"hole_opposite", 11, 5, false}, {"island_in_hole", 5, 5, true},  {"island_in_hole", 4.2, 4.2, false},
        {"island_in_hole", 2, 2, true}, {"l_shape", 0.5, 2, true},        {"l_shape", 2, 2, false},
        {"l_shape", 2, 0.5, true},     {"l_shape", 1, 2, true},           {"l_shape", 4, 0.5, true},
        {"two_parts", 21, 1, true},    {"two_parts", 15, 1, false},       {"two_parts", 5, 5, true},
    };
    for (const auto& e : expected) {
        TKVRPolygonShape polygon;
        AddRings(polygon, CaseNamed(e.name).rings);
        EXPECT_EQ(polygon.ContainsPoint(e.x, e.y), e.inside) << e.name << " (" << e.x << ", " << e.y << ")";
    }
}

// Each test overwrites OnEdge, so it must be read before the next call. A corner such as (10, 10)
// is contained but does not set the flag, unlike a point within an edge.
TEST(PolygonShape, EdgeAndCornerFlagsAndHiddenPolygons) {
    TKVRPolygonShape polygon;
    AddRings(polygon, {kSquare, kHoleCW});
    EXPECT_TRUE(polygon.ContainsPoint(5, 0));
    EXPECT_TRUE(polygon.OnEdge);
    EXPECT_TRUE(polygon.ContainsPoint(10, 10));
    EXPECT_FALSE(polygon.OnEdge);
    EXPECT_FALSE(polygon.ContainsPoint(5, 5));
    // The ring test alone: the rectilinear ring holds (5, 5) below its vertical edge.
    auto recti = MakePart(kRecti);
    EXPECT_TRUE(polygon.RingContains(*recti, 5, 5));
    EXPECT_FALSE(polygon.OnEdge);
    EXPECT_TRUE(polygon.RingContains(*recti, 5, 11));
    EXPECT_TRUE(polygon.OnEdge);
    // The point (2, 2) is inside the square and clear of the hole, so only the visibility can make
    // the answer false.
    polygon.SetVisible(false);
    EXPECT_FALSE(polygon.ContainsPoint(2, 2));
}

TEST(PolygonShape, AreaFollowsVertexEdits) {
    TKVRPolygonShape polygon;
    AddRings(polygon, {kSquare});
    EXPECT_DOUBLE_EQ(polygon.PolygonArea(), 100.0);
    EXPECT_EQ(polygon.ShapeExtent(), DoubleRect(0, 0, 10, 10));
    // The edits go straight to the part and not through the polygon, yet the polygon's own area,
    // perimeter and extent must follow. Adding the 2 x 2 hole then takes 4 off, and deleting it
    // gives 200 back.
    polygon.Part(0)->SetVertexXY(1, 20, 0);
    polygon.Part(0)->SetVertexXY(2, 20, 10);
    EXPECT_DOUBLE_EQ(polygon.PolygonArea(), 200.0);
    EXPECT_DOUBLE_EQ(polygon.PolygonPerimeter(), 60.0);
    EXPECT_EQ(polygon.ShapeExtent(), DoubleRect(0, 0, 20, 10));
    polygon.AddPart(MakePart(kHoleCCW));
    EXPECT_DOUBLE_EQ(polygon.PolygonArea(), 196.0);
    polygon.DeletePart(1);
    EXPECT_DOUBLE_EQ(polygon.PolygonArea(), 200.0);
}

TEST(LineShape, LengthOfAllPartsMatchesShapely) {
    // /usr/bin/python3 tests/data/shapes/measures_reference.py: MultiLineString length 27.0
    TKVRLineShape line;
    // The parts measure 3, 4 and 5 + 5 + 10, together 27. Gaps between parts add nothing: the jump
    // from (3, 0) to (10, 10) is not counted.
    AddRings(line, {{{0, 0}, {3, 0}}, {{10, 10}, {10, 14}}, {{0, 0}, {3, 4}, {6, 0}, {6, 10}}});
    EXPECT_DOUBLE_EQ(line.LineLength(), 27.0);
    TKVRLineShape twoParts;
    AddRings(twoParts, {{{0, 0}, {3, 0}}, {{0, 0}, {0, 4}}});
    EXPECT_DOUBLE_EQ(twoParts.LineLength(), 7.0);
    EXPECT_EQ(twoParts.PartCount(), 2);
    EXPECT_EQ(twoParts.PointCount(), 4);
}

TEST(Shapes, DistancesAreFullEuclidean) {
    TKVRPointShape point;
    point.SetShapeType(stPoint);
    point.SetXY(0, 0);
    EXPECT_DOUBLE_EQ(point.DistanceTo(3, 4), 5.0);
    // Far beyond 46341 map units in one direction: a real distance, not -1.
    EXPECT_DOUBLE_EQ(point.DistanceTo(100000, 0), 100000.0);
    EXPECT_DOUBLE_EQ(point.DistanceTo(3e6, 4e6), 5e6);
    TKVRLineShape line;
    AddRings(line, {{{500000, 4000000}, {600000, 4000000}}});
    EXPECT_DOUBLE_EQ(line.DistanceTo(500000, 4100000), 100000.0);
    TKVRPolygonShape empty;
    // A shape without geometry answers 0 instead of raising, so a distance of 0 alone does not
    // prove a hit. GetCenter reports the same state by returning false.
    EXPECT_EQ(empty.DistanceTo(1, 1), 0.0);
    TDoublePoint centre;
    EXPECT_FALSE(empty.GetCenter(centre));
    TKVRPolygonShape two;
    AddRings(two, {kSquare, kSecond});
    ASSERT_TRUE(two.GetCenter(centre));
    // The centre is the plain mean of the part centres (5, 5) and (21.5, 2), which is (13.25,
    // 3.5). Weighting by area would pull x to about 6.8.
    EXPECT_EQ(centre, DoublePoint((5 + 21.5) / 2, (5 + 2) / 2.0));
}

TEST(Shapes, AddPointToPartChecksThePartIndex) {
    // SetErrorReporter takes ownership and hands back the previous reporter. The raw pointer is
    // kept to read the messages and is good only until the reporter is replaced, so restoring the
    // old one comes last.
    TRecordingReporter* reporter = new TRecordingReporter;
    auto previous = SetErrorReporter(std::unique_ptr<TErrorReporter>(reporter));
    TKVRLineShape line;
    AddRings(line, {{{0, 0}, {1, 1}}});
    // With one part, index 3 would leave a gap. The error goes to the reporter and not out as an
    // exception, and the shape keeps its two points.
    line.AddPointToPart(3, 5, 5);
    EXPECT_EQ(reporter->Messages, QStringList{QStringLiteral("Requested shape parts array exceeds allowed range.")});
    EXPECT_EQ(line.PointCount(), 2);
    EXPECT_EQ(line.Parts().GetCount(), 1);
    line.AddPointToPart(1, 5, 5);  // equal to the part count: a new part
    EXPECT_EQ(line.PartCount(), 2);
    EXPECT_EQ(line.PointCount(), 3);
    EXPECT_EQ(line.ShapeExtent(), DoubleRect(0, 0, 5, 5));
    line.AddPointToPart(0, -1, 2);
    EXPECT_EQ(line.ShapeExtent(), DoubleRect(-1, 0, 5, 5));
    SetErrorReporter(std::move(previous));
}

// ---------------------------------------------------------------------------
// Shapes in layers

TEST(Shapes, TypeRulesOfConstructors) {
    TKVRShapeList points;
    // The constructor itself enters the shape in the layer, so the result of new need not be kept.
    // The first shape also gives an untyped layer its type.
    new TKVRPointShape(&points);
    EXPECT_EQ(points.ShapeType, stPoint);
    try {
        new TKVRLineShape(&points);
        FAIL() << "no type clash";
    } catch (const ShapeTypeError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Can not add a Line shape type to a Points shape list"));
    }
    // The refused line must not stay behind in the list: the constructor threw, so an entry for it
    // would point to an object that no longer exists.
    EXPECT_EQ(points.ShapeCount(), 1);

    TKVRShapeList untyped;
    new TKVRPolygonShape(&untyped);
    EXPECT_EQ(untyped.ShapeType, stPolygon);
    new TKVRMultiPointShape(&untyped);  // multipoints neither test nor set the type
    EXPECT_EQ(untyped.ShapeCount(), 2);

    TKVRPolygonShape polygon;
    try {
        polygon.SetShapeType(stImage);
        FAIL() << "no type clash";
    } catch (const ShapeTypeError& e) {
        // The two blanks in a row are part of the expected text: the name of the list type is
        // empty for stImage here, although ShapeTypeDisplayName gives "Image" for it.
        EXPECT_EQ(e.Message(), QStringLiteral("Can not add a polygon shape type to a  shape list"));
    }
    TKVRMultiPointShape multi;
    multi.SetShapeType(stLine);
    EXPECT_EQ(multi.ShapeType(), stLine);
    EXPECT_EQ(ShapeTypeDisplayName(stGrid), QString());
    EXPECT_EQ(ShapeTypeDisplayName(stImage), QStringLiteral("Image"));
    EXPECT_EQ(ShapeTypeMessageName(stLabel), QString());
}

TEST(Shapes, DrawEventIsSetTestedAndCalledLikeAFunction) {
    TKVRPointShape point;
    EXPECT_FALSE(point.OnDraw);
    // QPainter needs a device to paint on. The image is declared first so that it is destroyed
    // after the painter using it.
    QImage image(4, 4, QImage::Format_ARGB32);
    QPainter painter(&image);
    bool handled = false;
    // Calling an unset event raises just as an empty std::function does, so callers have to test
    // OnDraw first.
    EXPECT_THROW(point.OnDraw(&point, painter, handled, TMapView{}), std::bad_function_call);

    TKVRShapeObject* sender = nullptr;
    point.OnDraw = [&sender](TKVRShapeObject* s, QPainter&, bool& h, const TMapView&) {
        sender = s;
        h = true;
    };
    ASSERT_TRUE(point.OnDraw);
    point.OnDraw(&point, painter, handled, TMapView{});
    EXPECT_EQ(sender, &point);
    EXPECT_TRUE(handled);
    EXPECT_TRUE(point.OnDraw.Handler());

    // An empty function and nullptr both clear the event.
    point.OnDraw = std::function<void(TKVRShapeObject*, QPainter&, bool&, const TMapView&)>();
    EXPECT_FALSE(point.OnDraw);
    point.OnDraw = [](TKVRShapeObject*, QPainter&, bool&, const TMapView&) {};
    point.OnDraw = nullptr;
    EXPECT_FALSE(point.OnDraw);
}

TEST(Shapes, AddedEventFiresOnceWithTheShapeComplete) {
    TKVRShapeList layer;
    std::vector<TKVRShapeType> seen;
    // The sender is the shape itself and not the layer. The cast succeeds only once the polygon
    // part of the object is under construction or complete; an event raised from the constructor
    // of a base class would fail here.
    layer.OnAfterShapeAdded = [&](void* sender, TKVRShapeObject* shape) {
        EXPECT_EQ(sender, static_cast<void*>(shape));
        seen.push_back(shape->ShapeType());
        EXPECT_NE(dynamic_cast<TKVRPolygonShape*>(shape), nullptr);
    };
    new TKVRPolygonShape(&layer);
    // Comparing the whole list also catches an event that fires twice or not at all.
    EXPECT_EQ(seen, std::vector<TKVRShapeType>{stPolygon});
}

TEST(Shapes, RecordAndShapeFreeEachOther) {
    TKVRShapeList layer;
    auto* a = new TKVRPointShape(&layer);
    auto* b = new TKVRPointShape(&layer);
    a->SetXY(1, 1);
    b->SetXY(2, 2);
    layer.SelectShapeObject(b);
    ASSERT_EQ(layer.ShapeCount(), 2);
    EXPECT_EQ(layer.Shapes(1)->Record()->BackColor(), SelectedRowColor);

    // Freeing the record frees its shape and the selection forgets it.
    layer.Records()->FreeRecord(1);
    EXPECT_EQ(layer.ShapeCount(), 1);
    EXPECT_TRUE(layer.SelectedShapeList().empty());
    EXPECT_EQ(layer.GetExtent(), DoubleRect(1, 1, 1, 1));

    // Freeing the shape frees its row.
    delete a;
    EXPECT_EQ(layer.ShapeCount(), 0);
    EXPECT_EQ(layer.Records()->AllCount(), 0);
    EXPECT_TRUE(layer.Modified);

    // A free shape owns a free record.
    auto free = std::make_unique<TKVRPolygonShape>();
    ASSERT_NE(free->Record(), nullptr);
    EXPECT_EQ(free->Records(), nullptr);
}

TEST(Shapes, NeighbourReferencesAreClearedWhenAShapeDies) {
    TKVRShapeList layer;
    auto* a = new TKVRPointShape(&layer);
    auto* b = new TKVRPointShape(&layer);
    auto* c = new TKVRPointShape(&layer);
    // Both a and c refer to b, and b refers back to a. Deleting b must reset all references to it,
    // wherever they are held, or a and c would keep a pointer to freed memory.
    a->SetNeighbor(TShapeNeighbor{b, 0, 0, 1.0});
    b->SetNeighbor(TShapeNeighbor{a, 0, 0, 1.0});
    c->SetNeighbor(TShapeNeighbor{b, 0, 0, 2.0});
    delete b;
    EXPECT_EQ(a->Neighbor(), TShapeNeighbor{});
    EXPECT_EQ(c->Neighbor(), TShapeNeighbor{});
}

TEST(Shapes, StylesAreCopiesOfTheLayerStyle) {
    TKVRShapeList layer;
    layer.Styles().Brush.SetColor(0x123456);
    auto* a = new TKVRPolygonShape(&layer);
    auto* b = new TKVRPolygonShape(&layer);
    // std::as_const selects the const form of Styles() for reading, while the changes go through
    // the non-const form. So the checks on b also show that it was not touched by the edits made
    // to a.
    EXPECT_EQ(std::as_const(*a).Styles().Brush.GetColor(), 0x123456u);
    a->Styles().Brush.SetColor(0x00FF00);
    a->GetLabels().SetText(QStringLiteral("a"));
    EXPECT_EQ(std::as_const(*b).Styles().Brush.GetColor(), 0x123456u);
    EXPECT_FALSE(std::as_const(*b).Styles().Labels.HasText);
    // The layer style is only the pattern for new shapes: a later change leaves b as it is and
    // shows first in c, which is created afterwards.
    layer.Styles().Brush.SetColor(0x0000FF);
    EXPECT_EQ(std::as_const(*b).Styles().Brush.GetColor(), 0x123456u);
    auto* c = new TKVRPolygonShape(&layer);
    EXPECT_EQ(std::as_const(*c).Styles().Brush.GetColor(), 0x0000FFu);
}

namespace {
TKVRDataField* AddColumn(TKVRDataFields* table, const char* name, std::uint8_t type) {
    TKVRDataField* column = table->NewField();
    column->SetName(QString::fromLatin1(name));
    column->SetFieldType(type);
    return column;
}
} // namespace

TEST(PointShape, CoordinatesFromAndToColumns) {
    TKVRShapeList layer;
    AddColumn(layer.Table(), "EAST", ftString);
    AddColumn(layer.Table(), "NORTH", ftString);
    // The variables are set before the point is created, because the point has its field names
    // right after construction, as the check on XField shows.
    layer.FileParameters().Variables().XVariable = QStringLiteral("EAST");
    layer.FileParameters().Variables().YVariable = QStringLiteral("NORTH");
    auto* point = new TKVRPointShape(&layer);
    EXPECT_EQ(point->FieldNames().XField, QStringLiteral("EAST"));
    layer.Table()->SetRecordValue(QStringLiteral("EAST"), QStringLiteral("e12.5"), point->Record());
    layer.Table()->SetRecordValue(QStringLiteral("NORTH"), QStringLiteral(" N42 "), point->Record());
    // Letters and blanks around the number are dropped, so "e12.5" gives 12.5 and " N42 " gives
    // 42. The cleaned values are also written back to the row, which is what the next checks on
    // the table read.
    ASSERT_TRUE(point->XYFromFields());
    EXPECT_EQ(point->PointXY(), DoublePoint(12.5, 42));
    EXPECT_EQ(layer.Table()->GetRecordValue(QStringLiteral("EAST"), point->Record()), QStringLiteral("12.5"));
    EXPECT_EQ(layer.Table()->GetRecordValue(QStringLiteral("NORTH"), point->Record()), QStringLiteral("42"));

    // The link works in both directions: setting coordinates updates the columns as well. If one
    // column then holds no number, the read fails as a whole and both old coordinates stay.
    point->SetXY(-3.25, 7);
    EXPECT_EQ(layer.Table()->GetRecordValue(QStringLiteral("EAST"), point->Record()), QStringLiteral("-3.25"));
    layer.Table()->SetRecordValue(QStringLiteral("NORTH"), QStringLiteral("abc"), point->Record());
    EXPECT_FALSE(point->XYFromFields());
    EXPECT_EQ(point->PointXY(), DoublePoint(-3.25, 7));

    TRecordingReporter* reporter = new TRecordingReporter;
    auto previous = SetErrorReporter(std::unique_ptr<TErrorReporter>(reporter));
    TKVRPointShape loose;
    loose.SetShapeType(stPoint);
    EXPECT_FALSE(loose.XYFromFields());
    EXPECT_EQ(reporter->Messages, QStringList{QStringLiteral("No shape list assigned for point.")});
    SetErrorReporter(std::move(previous));
}

TEST(Shapes, FieldValuesByColumnType) {
    TKVRShapeList layer;
    // The order of the rows is the order of the columns, so the index of a row serves as the field
    // index below. Whole numbers are expected as qint64, and empty text in a number column gives
    // an invalid QVariant and not 0.
    const struct {
        const char* name;
        std::uint8_t type;
        const char* text;
        QVariant expected;
    } cases[] = {
        {"T", ftString, "abc", QVariant(QStringLiteral("abc"))},
        {"S", ftSmallint, "7", QVariant(qint64(7))},
        {"I", ftInteger, "-12", QVariant(qint64(-12))},
        {"B", ftBoolean, "F", QVariant(false)},
        {"B2", ftBoolean, "T", QVariant(true)},
        {"C", ftCurrency, "2.5", QVariant(2.5)},
        {"F", ftFloat, "3.25", QVariant(3.25)},
        {"E", ftFloat, "", QVariant()},
    };
    for (const auto& c : cases) AddColumn(layer.Table(), c.name, c.type);
    auto* shape = new TKVRPointShape(&layer);
    for (const auto& c : cases)
        layer.Table()->SetRecordValue(QString::fromLatin1(c.name), QString::fromLatin1(c.text), shape->Record());
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const QVariant value = shape->GetFieldValue(i);
        if (!cases[i].expected.isValid()) {
            EXPECT_FALSE(value.isValid()) << cases[i].name;
            continue;
        }
        if (cases[i].expected.typeId() == QMetaType::Double)
            EXPECT_DOUBLE_EQ(value.toDouble(), cases[i].expected.toDouble()) << cases[i].name;
        else
            EXPECT_EQ(value, cases[i].expected) << cases[i].name;
    }
    EXPECT_FALSE(shape->GetFieldValue(99).isValid());

    // Index 6 is the float column "F". Reading a field out of range returns an invalid value, as
    // for index 99 above, while writing raises; -1 and 8, the first index past the last column,
    // test both ends.
    shape->SetFieldValue(6, 1.75);
    EXPECT_DOUBLE_EQ(shape->GetFieldValue(6).toDouble(), 1.75);
    for (int bad : {-1, int(std::size(cases))}) {
        try {
            shape->SetFieldValue(bad, 1);
            FAIL() << bad;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Item index exceeds record range"));
        }
    }
}

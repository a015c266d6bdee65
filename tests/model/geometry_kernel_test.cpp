/*
 * Checks the geometry routines that work on plain point sequences and map views: segment and line
 * arithmetic, ring building, overlay through GEOS, clipping, pixel mapping, date breaks and arrow
 * heads. Most tests walk a table of inputs with known results, many of which can be worked out by
 * hand. Closed rings repeat their first point, and direction carries meaning: an outer ring runs
 * counter-clockwise with positive area, a hole the other way, so the signed areas of a set add up
 * to its real area.
 */
#include <gtest/gtest.h>

#include "model/CommonFunctions.h"
#include "model/GeometryErrors.h"
#include "model/GeosRings.h"
#include "model/MapView.h"
#include "model/ShapeDrawing.h"
#include "model/StrataRules.h"
#include "model/ViewClip.h"

#include <cmath>

namespace {
// Counter-clockwise when the first corner is the lower left one, and closed by repeating that
// corner.
TRing Square(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}
// Takes the ring by value, so the caller's copy keeps its direction. A closed ring stays closed
// when reversed.
TRing Reversed(TRing r) {
    std::reverse(r.begin(), r.end());
    return r;
}
} // namespace

TEST(CommonFunctions, SegmentsIntersectCases) {
    struct Case { TSegment a, b; bool meets; double x, y; };
    // The sloped line in the fourth case rises 1 over 10, so at x = 2 it is at y = 0.2. In the
    // last case the carrying lines cross at (1.5,1.5), but the first segment ends at x = 1 and the
    // second starts at x = 3. Sharing an end point counts as meeting, while overlapping along a
    // stretch does not.
    const Case cases[] = {
        {{0, 0, 10, 0}, {10, 0, 20, 0}, true, 10, 0},   // horizontal, end to start
        {{0, 0, 10, 0}, {5, 0, 15, 0}, false, 0, 0},    // overlapping horizontals never meet
        {{0, 0, 10, 10}, {0, 10, 10, 0}, true, 5, 5},
        {{2, -5, 2, 5}, {0, 0, 10, 1}, true, 2, 0.2},   // vertical against sloped
        {{0, 3, 10, 3}, {0, 0, 10, 10}, true, 3, 3},    // horizontal against sloped
        {{0, 0, 0, 10}, {5, 0, 5, 10}, false, 0, 0},    // two verticals
        {{0, 0, 1, 1}, {5, 0, 6, 1}, false, 0, 0},      // parallel
        {{0, 0, 1, 1}, {3, 0, 4, -1}, false, 0, 0},     // lines meet outside the segments
    };
    for (const Case& c : cases) {
        TDoublePoint p{-99, -99};
        EXPECT_EQ(TKVRCommonFunctions::SegmentsIntersect(c.a, c.b, p), c.meets) << c.a.x1 << "," << c.b.x1;
        // The point is compared just for pairs that meet; callers should not rely on its value
        // otherwise.
        if (c.meets) {
            EXPECT_NEAR(p.X, c.x, 1e-9);
            EXPECT_NEAR(p.Y, c.y, 1e-9);
        }
    }
}

TEST(CommonFunctions, LineEquationAndPoints) {
    const TLineEquation v = TKVRCommonFunctions::LineEquation(3, 0, 3, 8);
    EXPECT_TRUE(v.Vertical);
    EXPECT_TRUE(std::isinf(v.Slope));
    // A vertical line has no intercept and reports 0, which looks like a real value, so test
    // Vertical before using it.
    EXPECT_EQ(v.Intercept, 0);
    const TLineEquation h = TKVRCommonFunctions::LineEquation(0, 4, 9, 4);
    EXPECT_EQ(h.Slope, 0);
    EXPECT_EQ(h.Intercept, 4);
    // Slope is (5 - 1) / (2 - 0) = 2, and the line passes x = 0 at y = 1.
    const TLineEquation s = TKVRCommonFunctions::LineEquation(0, 1, 2, 5);
    EXPECT_DOUBLE_EQ(s.Slope, 2);
    EXPECT_DOUBLE_EQ(s.Intercept, 1);
    // Points count as the same within a small tolerance: differences of 5e-8 in both coordinates
    // pass, while 2e-7 in one is too much.
    EXPECT_TRUE(TKVRCommonFunctions::SamePoint({1, 1}, {1 + 5e-8, 1 - 5e-8}));
    EXPECT_FALSE(TKVRCommonFunctions::SamePoint({1, 1}, {1 + 2e-7, 1}));
    const TDoublePoint m = TKVRCommonFunctions::Midpoint({0, 0, 4, -2});
    EXPECT_EQ(m.X, 2);
    EXPECT_EQ(m.Y, -1);
}

TEST(CommonFunctions, CircleRingsAreRepeatableClosedAndCounterClockwise) {
    // A step of 0 falls back to the same spacing as 7, so both calls must return identical rings.
    const TRing a = TKVRCommonFunctions::CircleRing(0, {5, 5}, 2);
    const TRing b = TKVRCommonFunctions::CircleRing(7, {5, 5}, 2);
    // 51 distinct vertices and the closing one. Code that indexes into such rings depends on this
    // count.
    ASSERT_EQ(a.size(), 52u);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].X, b[i].X); // no random start: same input, same ring
        EXPECT_EQ(a[i].Y, b[i].Y);
        EXPECT_NEAR(std::hypot(a[i].X - 5, a[i].Y - 5), 2, 1e-12);
    }
    EXPECT_EQ(a.front().X, a.back().X);
    EXPECT_TRUE(IsCounterClockwise(a));
    // One step of 200 degrees could not enclose an area, so large steps are limited and the ring
    // still gets four vertices plus the closing point.
    EXPECT_EQ(TKVRCommonFunctions::CircleRing(200, {0, 0}, 1).size(), 5u);
    // A radius must be positive: zero and negative values raise instead of giving a collapsed or
    // inverted ring.
    EXPECT_THROW(TKVRCommonFunctions::CircleRing(7, {0, 0}, 0), RadiusError);
    EXPECT_THROW(TKVRCommonFunctions::SegmentBufferRing({0, 0}, {1, 0}, -1), RadiusError);
}

TEST(CommonFunctions, SegmentBufferRingIsRoundAtStartSquareAtEnd) {
    const TRing r = TKVRCommonFunctions::SegmentBufferRing({0, 0}, {10, 0}, 1);
    ASSERT_EQ(r.size(), 29u); // 26 half-circle steps + 2 corners at q + closing point
    // For a segment pointing east the ring starts above the first end, runs round behind it,
    // continues below to the far end and returns along the top. The tolerances are loose because
    // the vertices fall on fixed angle steps, not exactly at right angles to the segment.
    EXPECT_NEAR(r[0].X, 0, 0.02);
    EXPECT_NEAR(r[0].Y, 1, 0.001);
    EXPECT_NEAR(r[13].X, -1, 0.01); // the back of the half circle
    EXPECT_NEAR(r[26].X, 10, 0.02);
    EXPECT_NEAR(r[26].Y, -1, 0.001);
    EXPECT_NEAR(r[27].X, 10, 0.02);
    EXPECT_NEAR(r[27].Y, 1, 0.001);
    EXPECT_TRUE(IsCounterClockwise(r));
}

TEST(PointSequences, SignedAreaIncludesClosingTerm) {
    const TRing ccw = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // The ring is open here, so the function supplies the edge from the last point back to the
    // first.
    EXPECT_DOUBLE_EQ(SignedArea(ccw), 1);
    EXPECT_DOUBLE_EQ(SignedArea(Reversed(ccw)), -1);
    const TRing triangle = {{1, 0}, {1, 1}, {0, 1}};
    EXPECT_DOUBLE_EQ(SignedArea(triangle), 0.5);
    // A single point has no edges and gives 0, not an error.
    EXPECT_EQ(SignedArea(TRing{{3, 3}}), 0);
}

TEST(PointSequences, OrientationWithCollinearNeighboursAndLargeCoordinates) {
    // The leftmost vertex (0,5) has collinear neighbours: a turn test there
    // cannot decide; the shoelace sign can.
    const TRing ring = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}, {0, 0}};
    EXPECT_TRUE(IsCounterClockwise(ring));
    EXPECT_FALSE(IsCounterClockwise(Reversed(ring)));
    // The square is 0.01 wide, so its doubled area is 0.0002, while products of coordinates this
    // large reach about 2 x 10^12. Doubles of that size are spaced more than 0.0002 apart, so
    // summing raw products could lose the sign.
    const TRing utm = Square(512345.25, 4123456.75, 512345.26, 4123456.76);
    EXPECT_TRUE(IsCounterClockwise(utm));
    EXPECT_FALSE(IsCounterClockwise(Reversed(utm)));
}

// Areas and ring counts from shapely 1.8.5 on GEOS 3.11.1:
//   /usr/bin/python3 tests/data/geometry/overlay_reference.py
TEST(GeosRings, OverlayMatchesReferenceTable) {
    // Offsets for the last case, which repeats the overlay with coordinates in the millions to
    // expose lost precision.
    const double E = 500000, N = 4000000;
    struct Case {
        const char* name;
        TRingSet a, b;
        double interArea; int interRings;
        double unionArea; int unionRings;
        double diffArea; int diffRings;
    };
    // Touching at a corner or along an edge has no area, so the intersection has no rings. A
    // shared edge merges the union into one ring; a shared corner leaves two. In the holes case
    // each input covers 100 - 4 = 96 and they share 20, so the union is 96 + 96 - 20 = 172 and the
    // difference 96 - 20 = 76.
    const Case cases[] = {
        {"disjoint", {Square(0, 0, 10, 10)}, {Square(20, 20, 30, 30)}, 0, 0, 200, 2, 100, 1},
        {"touch_vertex", {Square(0, 0, 10, 10)}, {Square(10, 10, 20, 20)}, 0, 0, 200, 2, 100, 1},
        {"share_edge", {Square(0, 0, 10, 10)}, {Reversed(Square(10, 0, 20, 10))}, 0, 0, 200, 1, 100, 1},
        {"nested", {Square(0, 0, 10, 10)}, {Square(2, 2, 8, 8)}, 36, 1, 100, 1, 64, 2},
        // Holes given in either orientation; the even-odd reading decides.
        {"holes", {Square(0, 0, 10, 10), Square(4, 4, 6, 6)}, {Square(5, 5, 15, 15), Reversed(Square(7, 7, 9, 9))}, 20, 2, 172, 2, 76, 2},
        {"collinear", {Square(0, 0, 10, 10)}, {Square(2, 0, 12, 5)}, 40, 1, 110, 1, 60, 1},
        {"large", {Square(E, N, E + 1000.37, N + 1000.37)}, {Square(E + 300.25, N + 300.25, E + 1300.62, N + 1300.62)},
         490168.0144, 1, 1511312.2594, 1, 510572.1225, 1},
    };
    // One instance serves the whole table, so a case must not leave behind state that changes the
    // next.
    TGeosRings geos;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const struct { TRingOp op; double area; int rings; } ops[] = {
            {TRingOp::Intersection, c.interArea, c.interRings},
            {TRingOp::Union, c.unionArea, c.unionRings},
            {TRingOp::Difference, c.diffArea, c.diffRings},
        };
        for (const auto& o : ops) {
            const TRingSet r = geos.Overlay(c.a, c.b, o.op);
            EXPECT_EQ(static_cast<int>(r.size()), o.rings) << static_cast<int>(o.op);
            // Signed ring areas add up: holes run against their outer ring.
            EXPECT_NEAR(RingSetArea(r), o.area, 1e-4) << static_cast<int>(o.op);
            // The area is checked twice, by the signed sum and through GEOS, so a ring with the
            // wrong direction shows up in the first even if the second is right.
            EXPECT_NEAR(geos.Area(r), o.area, 1e-4) << static_cast<int>(o.op);
        }
    }
}

TEST(GeosRings, DissolveCircles) {
    TGeosRings geos;
    // The first two circles are 15 apart with radius 10, so they merge; the one at 100 stays
    // alone, which makes two rings.
    const TRingSet a = {TKVRCommonFunctions::CircleRing(7, {0, 0}, 10)};
    const TRingSet b = {TKVRCommonFunctions::CircleRing(7, {15, 0}, 10)};
    const TRingSet c = {TKVRCommonFunctions::CircleRing(7, {100, 0}, 10)};
    const TRingSet two = geos.Dissolve({&a, &b, &c});
    EXPECT_EQ(two.size(), 2u);
    // A ring of circles around an empty middle leaves a hole.
    std::vector<TRingSet> around;
    for (int i = 0; i < 12; ++i) {
        const double t = i * 3.14159265358979 / 6;
        around.push_back({TKVRCommonFunctions::CircleRing(7, {50 * std::cos(t), 50 * std::sin(t)}, 15)});
    }
    // Pointers are collected after the vector is complete. Taken while it was still growing, they
    // could dangle once it moved its elements.
    std::vector<const TRingSet*> ptrs;
    for (const auto& r : around) ptrs.push_back(&r);
    const TRingSet ringed = geos.Dissolve(ptrs);
    ASSERT_EQ(ringed.size(), 2u);
    // The outer ring comes first and its hole second, in opposite directions.
    EXPECT_TRUE(IsCounterClockwise(ringed[0]));
    EXPECT_FALSE(IsCounterClockwise(ringed[1]));
}

TEST(GeosRings, LinesAgainstPolygon) {
    TGeosRings geos;
    const TRingSet poly = {Square(0, 0, 10, 10)};
    // A line crossing the square twice: in, out, back in.
    const std::vector<TRing> line = {{{-5, 5}, {5, 5}, {5, 15}, {8, 15}, {8, 5}, {20, 5}}};
    // With true, the parts inside the polygon are returned. The line leaves through the top edge
    // and comes back in, so there are two pieces.
    const auto inside = geos.ClipLines(line, poly, true);
    ASSERT_EQ(inside.size(), 2u);
    double len = 0;
    for (const TRing& l : inside)
        for (std::size_t i = 1; i < l.size(); ++i) len += TKVRCommonFunctions::Distance(l[i - 1], l[i]);
    // Inside lengths in order: 5 from the left edge to (5,5), 5 up to the top edge, 5 back down at
    // x = 8, and 2 on to the right edge, 17 in all.
    EXPECT_NEAR(len, 5 + 5 + 5 + 2, 1e-9);
    // The flag after a geometry is false for lines and true for polygon rings.
    EXPECT_TRUE(geos.Intersects({line[0]}, false, poly, true));
    EXPECT_FALSE(geos.Intersects({{{20, 20}, {30, 30}}}, false, poly, true));
    EXPECT_TRUE(geos.Covers(poly, {Square(2, 2, 3, 3)}, true));
    // The second square reaches x = 13, past the edge at 10; partial overlap is not covering.
    EXPECT_FALSE(geos.Covers(poly, {Square(2, 2, 13, 3)}, true));
}

TEST(GeosRings, SelfTouchingInputIsRepairedNotFatal) {
    TGeosRings geos;
    // A bow tie: invalid as a polygon; the operation repairs and continues.
    const TRingSet bow = {{{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}}};
    const TRingSet r = geos.Overlay(bow, {Square(0, 0, 10, 10)}, TRingOp::Intersection);
    EXPECT_NEAR(RingSetArea(r), 50, 1e-9);
}

TEST(ViewClip, SegmentClipperSplitsInsteadOfChords) {
    const QRectF box(QPointF(-15000, -15000), QPointF(15000, 15000));
    // The end at x = 40000 is cut exactly on the edge at 15000, not dropped.
    auto runs = ClipPolyline({{0, 0}, {40000, 0}}, box);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].back(), QPointF(15000, 0));
    // Leaves through the right edge and comes back: two runs, no chord.
    runs = ClipPolyline({{0, 0}, {20000, 0}, {20000, 100}, {0, 100}}, box);
    // The first run ends where the line leaves and the second starts where it returns. Joining
    // them would draw a line along the edge that is not in the data.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].back(), QPointF(15000, 0));
    EXPECT_EQ(runs[1].front(), QPointF(15000, 100));
    // A line wholly outside gives no runs at all, so callers need not handle empty ones.
    EXPECT_TRUE(ClipPolyline({{20000, 0}, {30000, 5}}, box).empty());
    // A segment passing the box's corner region without touching it.
    EXPECT_TRUE(ClipPolyline({{14000, 17000}, {17000, 14000}}, box).empty());
}

TEST(ViewClip, RingClipKeepsInsideArea) {
    const QRectF box(0, 0, 100, 100);
    const TPixelRun ring = {{-25, 50}, {50, -25}, {125, 50}, {50, 125}}; // cuts 25x25 corners
    const TPixelRun cut = ClipRing(ring, box);
    double a = 0;
    // The modulo joins the last point to the first, so the sum is right whether or not the clipped
    // ring repeats its first point; a repeated point adds zero.
    for (std::size_t i = 0; i < cut.size(); ++i) {
        const QPointF& p = cut[i];
        const QPointF& q = cut[(i + 1) % cut.size()];
        a += p.x() * q.y() - q.x() * p.y();
    }
    // The diamond cuts a triangle with legs of 25 from each corner of the box: 25 x 25 / 2 =
    // 312.5, four times. The absolute value is taken because the direction of the result is not
    // under test.
    EXPECT_NEAR(std::fabs(a) / 2, 10000 - 4 * 312.5, 1e-9);
}

TEST(MapView, PixelMappingRoundsHalfToEven) {
    TMapView v;
    // Pixel y grows downwards from YMax, and the offsets are added in pixels.
    v.XMin = 0; v.YMax = 100; v.UnitsPerPixelX = 2; v.UnitsPerPixelY = 2; v.OffsetX = 10; v.OffsetY = 20;
    // (5 - 0) / 2 and (100 - 95) / 2 are both 2.5 and round to 2, then the offsets 10 and 20 give
    // (12,22). Rounding halves up would give (13,23).
    EXPECT_EQ(ViewToPixel(v, 5, 95), QPoint(12, 22)); // 2.5 -> 2
    EXPECT_EQ(ViewToPixel(v, 7, 93), QPoint(14, 24)); // 3.5 -> 4
    // A default view reports no scale, which callers can test before mapping with it.
    EXPECT_FALSE(ViewHasScale(TMapView{}));
}

TEST(StrataRules, DateBreaks) {
    // Day serials: 36526 is 2000-01-01.
    const double jan1 = 36526, jan2 = 36527, nov30 = 36860, feb1_2001 = 36923;
    // The fraction of a serial is the time of day, so one second is 1/86400.
    const double h10m0s1 = jan1 + (10 * 3600 + 1) / 86400.0, h10m0s2 = jan1 + (10 * 3600 + 2) / 86400.0;
    struct Case { double p, v; std::uint8_t unit; double interval; bool useInterval; bool brk; };
    // Breaks follow calendar units, not elapsed time alone. From 30 November to 20 December the
    // month changes, but two months still fit the interval of 3. The same hour or minute number on
    // a different day or hour is a new unit. Weeks break at 7 days, not 6. Nine times 366 days
    // reaches January 2009, still in the decade; ten times reaches January 2010.
    const Case cases[] = {
        {jan1, jan1 + 0.5, sduDay, 1, false, false},
        {jan1, jan2, sduDay, 1, false, true},
        {nov30, feb1_2001, sduMonth, 3, true, true},      // a span of 4 months
        {nov30, nov30 + 20, sduMonth, 3, true, false},
        {h10m0s1, h10m0s2, sduSecond, 1, false, true},
        {jan1 + 10.5 / 24, jan2 + 10.5 / 24, sduHour, 1, false, true}, // same hour, next day
        {jan1 + 10.0 / 24 + 5.0 / 1440, jan1 + 11.0 / 24 + 5.0 / 1440, sduMinute, 1, false, true},
        {jan1, jan1 + 6, sduWeek, 1, false, false},
        {jan1, jan1 + 7, sduWeek, 1, false, true},
        {jan1, jan1 + 366 * 9, sduDecade, 1, false, false},
        {jan1, jan1 + 366 * 10, sduDecade, 1, false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrataDateBreak(c.p, c.v, c.unit, c.interval, c.useInterval), c.brk)
            << "unit " << int(c.unit) << " " << c.p << " -> " << c.v;
}

TEST(ShapeDrawing, ArrowBarbsOpenAroundTheSegment) {
    // A segment pointing east: the barbs lie back along it, 22.5 degrees to
    // either side, 10 pixels long.
    const QPolygon head = ArrowHead(QPoint(100, 50), 0.0, 10);
    // Two barb ends followed by the tip.
    ASSERT_EQ(head.size(), 3);
    for (int i = 0; i < 2; ++i) {
        const double dx = head[i].x() - 100, dy = head[i].y() - 50;
        // The points are whole pixels, so rounding can shift a barb end by up to about 0.71;
        // length and angle both need that slack.
        EXPECT_NEAR(std::hypot(dx, dy), 10, 0.75);
        EXPECT_NEAR(std::fabs(std::atan2(dy, dx)) * 180 / 3.14159265358979, 180 - 22.5, 4);
    }
    // The absolute angle above hides which side a barb is on; different y values show that they
    // lie on opposite sides of the segment.
    EXPECT_NE(head[0].y(), head[1].y());
    EXPECT_EQ(head[2], QPoint(100, 50));
}

TEST(ShapeDrawing, SafeSquarePretestAndRuns) {
    TMapView v;
    // With one unit per pixel and the origin at the top left, map x equals pixel x, so the numbers
    // below can be read directly as pixels.
    v.XMin = 0; v.YMax = 0; v.UnitsPerPixelX = 1; v.UnitsPerPixelY = 1;
    // This box straddles the edge at 15000, and partial overlap is enough. The next one starts at
    // 20000 and misses the square.
    EXPECT_TRUE(PixelBoxMeetsSafeSquare(v, {14000, -10, 16000, 0}));
    EXPECT_FALSE(PixelBoxMeetsSafeSquare(v, {20000, -10, 30000, 0}));
    const TRing line = {{0, 0}, {40000, 0}};
    const auto runs = LineRuns(v, Strip(line));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].first(), QPoint(0, 0));
    // The run is cut at the edge of the square, so the far coordinate 40000 never reaches the
    // drawing points.
    EXPECT_EQ(runs[0].last(), QPoint(15000, 0));
}

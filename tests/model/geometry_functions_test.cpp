// Ring chaining, buffers (single and dissolved) and the geometric queries
// on points, segments and layers.
#include <gtest/gtest.h>

#include "model/ErrorReporter.h"
#include "model/GeometryErrors.h"
#include "model/ShapeConstructor.h"
#include "model/ShapeFunctions.h"
#include "support/geometry_fixtures.h"

#include <cmath>

using namespace geofix;

namespace {
// Calling release gives up the helper's hold on the part, so from here the list is responsible for
// it.
void AddLinePart(TKVRShapePointArrayList& parts, const Ring& r) { parts.AddPointArray(MakePart(r).release()); }
} // namespace

// The four sides arrive in mixed directions, so chaining has to match either end of a part and
// turn it round where needed. The result must not depend on how a side was drawn.
TEST(ShapeConstructor, ChainsLooseSidesIntoOneCounterClockwiseRing) {
    TKVRShapeList layer;
    TKVRShapePointArrayList parts;
    AddLinePart(parts, {{0, 0}, {10, 0}});
    AddLinePart(parts, {{10, 10}, {10, 0}}); // reversed
    AddLinePart(parts, {{0, 10}, {10, 10}}); // reversed
    AddLinePart(parts, {{0, 10}, {0, 0}});
    TKVRShapeConstructor c;
    EXPECT_TRUE(c.LinesToPolygons(&layer, parts, nullptr));
    ASSERT_EQ(layer.ShapeCount(), 1);
    auto* p = PolygonAt(layer, 0);
    ASSERT_EQ(p->PartCount(), 1);
    // Four corners plus the first point repeated at the end.
    EXPECT_EQ(p->Part(0)->Count(), 5);
    EXPECT_TRUE(TKVRShapeConstructor::IsCounterClockwise(*p->Part(0)));
    EXPECT_NEAR(p->PolygonArea(), 100, 1e-12);
}

TEST(ShapeConstructor, HolesRunAgainstTheirOuterRing) {
    TKVRShapeList layer;
    TKVRShapePointArrayList parts;
    AddLinePart(parts, Box(0, 0, 10, 10));
    // The hole arrives as two open chains that meet at (4,4) and (6,6), so it must be joined
    // before it can be recognised as lying inside the outer ring. Its 2 by 2 area leaves 100 - 4 =
    // 96.
    AddLinePart(parts, {{4, 4}, {6, 4}, {6, 6}});
    AddLinePart(parts, {{6, 6}, {4, 6}, {4, 4}});
    TKVRShapeConstructor c;
    EXPECT_TRUE(c.LinesToPolygons(&layer, parts, nullptr));
    auto* p = PolygonAt(layer, 0);
    ASSERT_EQ(p->PartCount(), 2);
    // Part 0 is the outer ring and part 1 the hole. Their opposite directions give their areas
    // opposite signs, which lets a plain sum subtract the hole.
    EXPECT_TRUE(TKVRShapeConstructor::IsCounterClockwise(*p->Part(0)));
    EXPECT_FALSE(TKVRShapeConstructor::IsCounterClockwise(*p->Part(1)));
    EXPECT_NEAR(p->PolygonArea(), 96, 1e-12);
}

TEST(ShapeConstructor, OpenOrEmptyInputMakesNothing) {
    TKVRShapeList layer;
    TKVRShapePointArrayList parts;
    TKVRShapeConstructor c;
    // Empty input is handled differently by the two entry points: LinesToPolygons answers false,
    // while ChainParts throws.
    EXPECT_FALSE(c.LinesToPolygons(&layer, parts, nullptr));
    EXPECT_THROW(c.ChainParts(&layer, parts, nullptr), Exception);
    // Neither chain returns to its start and they share no end point, so nothing closes and the
    // layer stays empty.
    AddLinePart(parts, {{0, 0}, {5, 0}, {5, 5}});
    AddLinePart(parts, {{50, 50}, {60, 60}});
    EXPECT_FALSE(c.LinesToPolygons(&layer, parts, nullptr));
    EXPECT_EQ(layer.ShapeCount(), 0);
    // An open chain met first does not lose the closed ring after it.
    AddLinePart(parts, {{0, 0}, {10, 0}, {10, 10}});
    AddLinePart(parts, {{10, 10}, {0, 10}, {0, 0}});
    // The open chains are still ahead in the list, and the first even starts at (0,0), a corner of
    // the ring. Chaining must get past that false start and still close the square.
    EXPECT_TRUE(c.LinesToPolygons(&layer, parts, nullptr));
    ASSERT_EQ(layer.ShapeCount(), 1);
    EXPECT_NEAR(PolygonAt(layer, 0)->PolygonArea(), 100, 1e-12);
    // Housekeeping of rings.
    auto part = MakePart({{0, 0}, {0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 0}});
    // Only neighbouring repeats go: six points become (0,0), (1,0), (1,1), (0,0). The last point
    // equals the first but is kept, since it closes the ring.
    TKVRShapeConstructor::RemoveDuplicates(*part);
    EXPECT_EQ(part->Count(), 4);
    EXPECT_TRUE(TKVRShapeConstructor::IsClosedRing(*part));
    // Going out and straight back ends at the start but encloses nothing, so three points do not
    // make a closed ring.
    EXPECT_FALSE(TKVRShapeConstructor::IsClosedRing(*MakePart({{0, 0}, {1, 0}, {0, 0}})));
}

TEST(Buffers, CapsuleAndCircleShapes) {
    TKVRCommonFunctions f;
    TDoublePointArray work;
    // Equal end points leave no direction to stretch along, so the capsule becomes a full circle.
    std::unique_ptr<TKVRPolygonShape> circle(f.CapsuleShape({3, 3}, {3, 3}, &work, 2));
    EXPECT_EQ(work.Count(), 52);
    EXPECT_EQ(circle->Part(0)->Count(), 52);
    std::unique_ptr<TKVRPolygonShape> capsule(f.CapsuleShape({0, 0}, {10, 0}, &work, 1));
    // The work array is refilled on each call, not extended: it held 52 points after the circle
    // and holds 29 now.
    EXPECT_EQ(work.Count(), 29);
    EXPECT_GT(capsule->Part(0)->Area(), 0); // counter-clockwise
}

TEST(Buffers, SingleBuffersPerShapeAndErrors) {
    TKVRShapeList lines, result, wrong, multi;
    result.ShapeType = stPolygon;
    wrong.ShapeType = stLine;
    TKVRLineShape* line = AddLine(lines, {{{0, 0}, {10, 0}, {10, 10}}});
    EXPECT_TRUE(lines.MakeBuffers(3, &result, 1));
    EXPECT_EQ(result.ShapeCount(), 3); // two segment buffers and the end circle
    // MakeBuffers also stores the radius on the source layer.
    EXPECT_EQ(lines.BufferRadius, 1);
    EXPECT_THROW(lines.BufferShape(line, nullptr, 1), NoBufferResultShapeList);
    // A missing shape raises the same error type as a missing result layer, so a caller cannot
    // tell them apart by type.
    EXPECT_THROW(lines.BufferShape(nullptr, &result, 1), NoBufferResultShapeList);
    EXPECT_THROW(lines.BufferShape(line, &result, 0), RadiusError);
    EXPECT_THROW(lines.BufferShape(line, &wrong, 1), ShapeTypeError);
    // MakeBuffers answers false where BufferShape throws, so its callers must test the result.
    EXPECT_FALSE(lines.MakeBuffers(3, nullptr, 1));
    auto* mp = new TKVRMultiPointShape(&multi);
    mp->AddPart(MakePart({{0, 0}, {5, 5}}));
    TKVRShapeList none;
    none.ShapeType = stPolygon;
    // A multipoint is passed over quietly: no error, and nothing is added to the result.
    multi.BufferShape(mp, &none, 1);
    EXPECT_EQ(none.ShapeCount(), 0);

    // MakeBuffers sends the text of a wrong result type to the error reporter, so a recording one
    // is installed to capture it.
    auto previous = SetErrorReporter(std::make_unique<TRecordingReporter>());
    EXPECT_FALSE(lines.MakeBuffers(0, &wrong, 1));
    EXPECT_EQ(dynamic_cast<TRecordingReporter&>(ErrorReporter()).Messages.value(0),
              QStringLiteral("Buffer result ShapeList must be of type Polygon."));
    // Restores the earlier reporter for later tests. The recorder is handed back and dropped here,
    // so its messages have to be read before this line.
    SetErrorReporter(std::move(previous));
}

// Areas and ring counts from shapely 1.8.5 on GEOS 3.11.1, same rings:
//   /usr/bin/python3 tests/data/geometry/buffer_reference.py
TEST(Buffers, DissolvedMatchReferenceTable) {
    struct Case {
        const char* name;
        std::vector<TDoublePoint> points;
        std::vector<Ring> line;
        double r, area;
        int rings;
    };
    // Radius 10 circles 15 apart overlap and merge into one ring; 100 apart they stay two. The
    // distant pair totals 626.71, slightly less than 2 x 314.16, because the circles are polygons
    // with their corners on the circle. The last case repeats the idea with large map coordinates.
    const Case cases[] = {
        {"two_overlapping_points", {{0, 0}, {15, 0}}, {}, 10, 581.762808, 1},
        {"two_distant_points", {{0, 0}, {100, 0}}, {}, 10, 626.711535, 2},
        {"line_two_segments", {}, {{{0, 0}, {10, 0}, {10, 10}}}, 1, 42.888711, 1},
        {"utm_points", {{512000.5, 4123000.25}, {512060.5, 4123000.25}, {512030.5, 4123050.25}}, {}, 50, 17611.722931, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKVRShapeList source, result;
        result.ShapeType = stPolygon;
        for (const TDoublePoint& p : c.points) AddPoint(source, p.X, p.Y);
        if (!c.line.empty()) AddLine(source, c.line);
        EXPECT_TRUE(source.MakeBuffers(2, &result, c.r));
        // Dissolving gives one polygon shape even when the outlines are apart; separate outlines
        // become parts of it, so the ring count is checked on the shape.
        ASSERT_EQ(result.ShapeCount(), 1);
        EXPECT_EQ(PolygonAt(result, 0)->PartCount(), c.rings);
        EXPECT_NEAR(PolygonAt(result, 0)->PolygonArea(), c.area, 1e-4);
    }
}

TEST(Buffers, DissolvedHoleModes) {
    // Twelve circles around an empty middle: one outer ring and one hole.
    auto run = [](int mode) {
        TKVRShapeList source, result;
        result.ShapeType = stPolygon;
        // Centres lie 50 from the origin and 30 degrees apart, so neighbours are about 25.9 apart.
        // That is less than twice the radius of 15, so the circles join into a closed band.
        for (int i = 0; i < 12; ++i) AddPoint(source, 50 * std::cos(i * M_PI / 6), 50 * std::sin(i * M_PI / 6));
        source.MakeBuffers(mode, &result, 15);
        return result.ShapeCount() ? PolygonAt(result, 0)->PartCount() : 0;
    };
    EXPECT_EQ(run(2), 2);
    EXPECT_EQ(run(0), 1); // holes removed
    EXPECT_EQ(run(1), 1); // outer rings removed
}

TEST(ShapeFunctions, SegmentDistancesAndFeet) {
    TKVRShapeFunctions f;
    struct Case { TDoublePoint a, b; double x, y, d, nx, ny; };
    // The nearest point is held to the segment: for (15,3) it is the end (10,0), not (15,0), which
    // gives the square root of 25 + 9. The distance has no sign, so a point below the line gives
    // 2, not -2.
    const Case cases[] = {
        {{0, 0}, {10, 0}, 5, 5, 5, 5, 0},
        {{0, 0}, {10, 0}, 15, 3, std::sqrt(34.0), 10, 0},
        {{0, 0}, {10, 0}, 5, -2, 2, 5, 0},
        {{2, 0}, {2, 10}, 7, 4, 5, 2, 4},
        {{0, 0}, {10, 10}, 0, 10, std::sqrt(50.0), 5, 5},
    };
    for (const Case& c : cases) {
        TDoublePoint n;
        EXPECT_NEAR(f.SegmentDistanceAndPoint(c.a, c.b, c.x, c.y, n), c.d, 1e-12);
        EXPECT_NEAR(n.X, c.nx, 1e-12);
        EXPECT_NEAR(n.Y, c.ny, 1e-12);
    }
    EXPECT_TRUE(f.PointNearSegment({0, 0}, {10, 0}, 5, 1, 1.5));
    // The limit is exclusive: a point exactly 1 away is not near with a tolerance of 1.
    EXPECT_FALSE(f.PointNearSegment({0, 0}, {10, 0}, 5, 1, 1));
    const QPoint corners[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // Unlike the segment test, the clip box includes its edge, so x = 10 is inside and 11 is not.
    EXPECT_TRUE(TKVRShapeFunctions::InsideClipBox({10, 5}, corners));
    EXPECT_FALSE(TKVRShapeFunctions::InsideClipBox({11, 5}, corners));
}

TEST(ShapeFunctions, NearestPointsAndOrders) {
    TKVRShapeFunctions f;
    TDoublePointArray pts;
    for (const TDoublePoint& p : {TDoublePoint{3, 0}, {1, 1}, {-1, 1}}) pts.Add(p);
    // Points 1 and 2 are equally far from the origin; the earlier index wins.
    EXPECT_EQ(f.NearestPointIndex({0, 0}, &pts), 1);
    EXPECT_NEAR(f.NearestArrayDistance(1, &pts), 2, 1e-12);
    TDoublePointArray one;
    one.Add(1, 1);
    // With no other point to measure to, the answer is 0, not an error, so 0 does not have to mean
    // coinciding points.
    EXPECT_EQ(f.NearestArrayDistance(0, &one), 0);
    // Its items have the same 16-byte size as double points, so the method must look at the class
    // and not the size to refuse it.
    struct TOtherPoints : TKVRCustomPointArray {
        TOtherPoints() : TKVRCustomPointArray(16) {}
        void GetIntPoint(int, TPoint& p) const override { p = {}; }
        void GetDoublePoint(int, TDoublePoint& p) const override { p = {}; }
    } other;
    try {
        f.NearestArrayDistance(0, &other);
        ADD_FAILURE() << "no error for an unsupported array";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Array type not supported by NearestArrayDistance method."));
    }

    TDoublePointArray src, dest;
    for (const TDoublePoint& p : {TDoublePoint{0, 0}, {5, 0}, {1, 0}}) src.Add(p);
    f.OrderPoints(&src, &dest, 2);
    // OrderPoints empties the source as it fills the destination; callers that still need the
    // original order must copy it first.
    EXPECT_EQ(src.Count(), 0);
    ASSERT_EQ(dest.Count(), 3);
    EXPECT_EQ(dest[1], (TDoublePoint{1, 0}));
    EXPECT_EQ(dest[2], (TDoublePoint{5, 0}));

    // By angle around (0.2, 0.2), counter-clockwise from the west; a point
    // level with the centre is placed too.
    src.SetCount(0);
    for (const TDoublePoint& p : {TDoublePoint{1, 1}, {-1, 1}, {-1, -1}, {1, -1}, {3, 0.2}}) src.Add(p);
    // The destination still holds three points from the previous call; a count of five shows that
    // it is replaced, not extended.
    f.OrderPoints(&src, &dest, 3);
    ASSERT_EQ(dest.Count(), 5);
    const TDoublePoint expected[] = {{-1, -1}, {1, -1}, {3, 0.2}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(dest[i], expected[i]) << i;

    TDoublePointArray tri;
    for (const TDoublePoint& p : {TDoublePoint{1, 0}, {1, 1}, {0, 1}}) tri.Add(p);
    // The ring is open, so the last edge is implied: the cross products are 1, 1 and -1, and half
    // their sum is 0.5. Without the closing one it would be 1.
    EXPECT_DOUBLE_EQ(f.SignedArea(&tri), 0.5); // the closing term counts
}

TEST(ShapeFunctions, NearestEdgeAndShapeDistance) {
    TKVRShapeFunctions f;
    TKVRShapeList lines, points;
    AddLine(lines, {{{0, 0}, {10, 0}}});
    AddLine(lines, {{{0, 5}, {10, 5}, {10, 20}}});
    TEdgeHit hit;
    // From (12,10) the upright stretch at x = 10 is 2 away, which is segment 1 of shape 1. Both
    // indexes count from 0.
    f.NearestEdge(&lines, hit, 12, 10);
    EXPECT_EQ(hit.ShapeIndex, 1);
    EXPECT_EQ(hit.SegmentIndex, 1);
    EXPECT_NEAR(hit.Distance, 2, 1e-12);
    EXPECT_NEAR(f.DistanceToNearestShape(&lines, 5, 1), 1, 1e-12);
    AddPoint(points, 0, 0);
    AddPoint(points, 3, 4);
    // The same hit record is reused, so -1 also shows that the earlier result is cleared when a
    // layer has no edges.
    f.NearestEdge(&points, hit, 0, 0);
    EXPECT_EQ(hit.ShapeIndex, -1);
    EXPECT_NEAR(f.NearestShapeDistance(points.ShapeAt(0), &points), 5, 1e-12);
    // The search skips the shape itself and, besides returning the distance, records the shape it
    // found as its neighbour.
    EXPECT_EQ(points.ShapeAt(0)->Neighbor().Shape, points.ShapeAt(1));
}

TEST(ShapeFunctions, TileLayerAndSnapping) {
    TKVRShapeFunctions f;
    TKVRShapeList source, tiles;
    AddPoint(source, 0, 0);
    AddPoint(source, 10, 4);
    f.TileLayer(&source, &tiles);
    // Two points in nine tiles make 18. The extent is 10 wide and 4 high, and the first tile is
    // shifted one extent left and down, so (0,0) becomes (-10,-4).
    ASSERT_EQ(tiles.ShapeCount(), 18);
    EXPECT_EQ(tiles.Points(0)->PointXY(), (TDoublePoint{-10, -4}));

    TKVRShapeList net, preview;
    AddLine(net, {{{0, 0}, {10, 0}}});
    AddLine(net, {{{5, 0.5}, {5, 10}}}); // its start dangles 0.5 above the first line
    // A tolerance of 0 snaps nothing, so the dangling line keeps its two points.
    f.SnapDanglingEnds(&net, nullptr, false, 0);
    EXPECT_EQ(net.Lines(1)->Part(0)->Count(), 2);
    // With a preview layer the proposed change goes there and the network stays untouched. Passing
    // null instead, as below, edits the network itself.
    f.SnapDanglingEnds(&net, &preview, false, 1);
    ASSERT_EQ(preview.ShapeCount(), 1);
    EXPECT_EQ(net.Lines(1)->Part(0)->Count(), 2);
    f.SnapDanglingEnds(&net, nullptr, false, 1);
    // Snapping adds a vertex in front of the old start and does not move it: (5,0), then (5,0.5)
    // and (5,10).
    ASSERT_EQ(net.Lines(1)->Part(0)->Count(), 3);
    EXPECT_EQ(net.Lines(1)->Part(0)->GetVertexXY(0), (TDoublePoint{5, 0}));
}

// The overlay engine: ring booleans against shapely values, every mode's
// output, the columns of results, and the layers left as they were.
#include <gtest/gtest.h>

#include "model/ErrorReporter.h"
#include "model/ShapeOverlap.h"
#include "support/geometry_fixtures.h"

#include <QBuffer>

#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <algorithm>

using namespace geofix;

namespace {

struct TwoLayers {
    TKVRShapeList base, other;
    TwoLayers() {
        AddColumn(base, "NAME", ftString);
        AddColumn(other, "NAME", ftString);
        AddColumn(other, "KIND", ftString);
    }
    TKVRShapeList* Run(int mode, std::uint8_t kind = ooNewLayer) {
        TKVRShapeOverlap& engine = base.Overlap();
        engine.OtherLayer = &other;
        engine.OverlayMode = static_cast<std::uint8_t>(mode);
        engine.SetOutputKind(kind);
        engine.Execute();
        return kind == ooNewLayer ? base.Children(base.ChildCount() - 1) : nullptr;
    }
};

// The shape's stream form: style, type code, extent, counts and every vertex.
QByteArray Streamed(TKVRShapeObject* shape) {
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    shape->SaveToStream(buffer);
    return buffer.data();
}

std::vector<Ring> RingsOf(const TKVRShapeObject* shape) {
    std::vector<Ring> out;
    const auto* many = static_cast<const TKVRManyPointsShape*>(shape);
    for (int i = 0; i < many->Parts().GetCount(); ++i) out.push_back(PartRing(*many->Parts().PartAt(i)));
    return out;
}

// A result shape written the plain way: a whole copy of its source whose
// parts are then replaced, vertex by vertex, by the pieces.
TKVRShapeObject* CopyThenReplace(TKVRShapeList& from, TKVRShapeObject* source, TKVRShapeList& to,
                                 const std::vector<Ring>& pieces) {
    auto* copy = static_cast<TKVRManyPointsShape*>(from.CopyShapeTo(source, &to));
    while (copy->Parts().GetCount() > 0) copy->DeletePart(copy->Parts().GetCount() - 1);
    copy->SetExtent(EmptyExtent());
    for (const Ring& r : pieces) copy->AddPart(MakePart(r));
    return copy;
}

// Every result shape equals its plain copy: stream form, display settings,
// parts' own settings and every cell, measures included.
void ExpectSameAsPlainCopies(TKVRShapeList& from, TKVRShapeList& result,
                             const std::function<std::vector<Ring>(TKVRShapeObject*)>& piecesOf) {
    TKVRShapeList expected;
    expected.ShapeType = result.ShapeType;
    expected.Table()->AssignFields(*result.Table());
    expected.SetStyles(&result.Styles()); // a new layer's colours are drawn at random
    std::vector<TKVRShapeObject*> sources;
    for (int i = 0; i < result.ShapeCount(); ++i) {
        TKVRShapeObject* source = nullptr;
        for (int k = 0; k < from.ShapeCount() && !source; ++k)
            if (Cell(from, "NAME", k) == Cell(result, "NAME", i)) source = from.ShapeAt(k);
        ASSERT_NE(source, nullptr) << i;
        sources.push_back(source);
    }
    // The pieces of one source come one after another: line pieces in order.
    std::map<TKVRShapeObject*, std::pair<std::vector<Ring>, std::size_t>> pieces;
    for (TKVRShapeObject* source : sources) {
        auto [it, added] = pieces.try_emplace(source);
        if (added) it->second.first = piecesOf(source);
        if (result.ShapeType == stPolygon) {
            CopyThenReplace(from, source, expected, it->second.first);
        } else {
            ASSERT_LT(it->second.second, it->second.first.size());
            CopyThenReplace(from, source, expected, {it->second.first[it->second.second++]});
        }
    }
    // As the engine finishes its result layer.
    expected.CalcMeasures(true);
    expected.UnselectAll();
    ASSERT_EQ(expected.ShapeCount(), result.ShapeCount());
    for (int i = 0; i < result.ShapeCount(); ++i) {
        SCOPED_TRACE(i);
        auto* got = static_cast<TKVRManyPointsShape*>(result.ShapeAt(i));
        auto* want = static_cast<TKVRManyPointsShape*>(expected.ShapeAt(i));
        EXPECT_EQ(Streamed(got), Streamed(want));
        EXPECT_EQ(got->ShowVertices, want->ShowVertices);
        EXPECT_EQ(got->HasGeometry, want->HasGeometry);
        EXPECT_EQ(got->PartCount(), want->PartCount());
        EXPECT_EQ(got->PointCount(), want->PointCount());
        for (int p = 0; p < got->Parts().GetCount() && p < want->Parts().GetCount(); ++p) {
            EXPECT_EQ(got->Parts().PartAt(p)->HoleState, want->Parts().PartAt(p)->HoleState);
            EXPECT_EQ(got->Parts().PartAt(p)->PenColor, want->Parts().PartAt(p)->PenColor);
        }
        for (int c = 0; c < result.Table()->FieldCount(); ++c) {
            const QString column = result.Table()->Fields(c)->Name();
            EXPECT_EQ(result.Table()->GetRecordValue(column, got->Record()),
                      expected.Table()->GetRecordValue(column, want->Record()))
                << column.toStdString();
        }
    }
}

} // namespace

// Intersection areas and ring counts from shapely 1.8.5 on GEOS 3.11.1:
//   /usr/bin/python3 tests/data/geometry/overlay_reference.py
TEST(Overlay, IntersectMatchesReferenceTable) {
    const double E = 500000, N = 4000000;
    struct Case {
        const char* name;
        std::vector<Ring> a, b;
        int polygons;
        double area;
        int rings;
    };
    const Case cases[] = {
        {"disjoint", {Box(0, 0, 10, 10)}, {Box(20, 20, 30, 30)}, 0, 0, 0},
        {"touch_vertex", {Box(0, 0, 10, 10)}, {Box(10, 10, 20, 20)}, 0, 0, 0},
        {"share_edge", {Box(0, 0, 10, 10)}, {Reversed(Box(10, 0, 20, 10))}, 0, 0, 0},
        {"nested", {Box(0, 0, 10, 10)}, {Box(2, 2, 8, 8)}, 1, 36, 1},
        {"holes", {Box(0, 0, 10, 10), Box(4, 4, 6, 6)}, {Box(5, 5, 15, 15), Reversed(Box(7, 7, 9, 9))}, 1, 20, 2},
        {"collinear", {Box(0, 0, 10, 10)}, {Box(2, 0, 12, 5)}, 1, 40, 1},
        {"large", {Box(E, N, E + 1000.37, N + 1000.37)}, {Box(E + 300.25, N + 300.25, E + 1300.62, N + 1300.62)}, 1, 490168.0144, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoLayers t;
        SetCell(t.base, AddPolygon(t.base, c.a), "NAME", QStringLiteral("base"));
        SetCell(t.other, AddPolygon(t.other, c.b), "NAME", QStringLiteral("other"));
        TKVRShapeList* result = t.Run(omIntersect);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->Name, QStringLiteral("Temp Overlap Shapes"));
        ASSERT_EQ(result->ShapeCount(), c.polygons);
        if (c.polygons == 0) continue;
        auto* p = PolygonAt(*result, 0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->PartCount(), c.rings);
        EXPECT_NEAR(SignedRingSum(*p), c.area, 1e-4); // holes subtract
        EXPECT_NEAR(p->PolygonArea(), c.area, 1e-4);
        EXPECT_EQ(Cell(*result, "NAME", 0), QStringLiteral("base")); // the base shape's attributes
    }
}

TEST(Overlay, LeavesTheUsersLayersAsTheyWere) {
    TwoLayers t;
    SetCell(t.base, AddPolygon(t.base, {Box(50, 0, 60, 10)}), "NAME", QStringLiteral("east"));
    SetCell(t.base, AddPolygon(t.base, {Box(0, 0, 10, 10)}), "NAME", QStringLiteral("west"));
    AddPolygon(t.other, {Box(5, 5, 55, 8)});
    TKVRShapeList* result = t.Run(omIntersect);
    EXPECT_EQ(t.base.Table()->FieldCount(), 1);
    EXPECT_EQ(t.base.Table()->FieldByName(QStringLiteral("KVR_XMIN")), nullptr);
    EXPECT_EQ(Cell(t.base, "NAME", 0), QStringLiteral("east")); // order kept
    EXPECT_EQ(t.other.Table()->FieldCount(), 2);
    // The result has the other layer's columns, then the base layer's, then
    // its measures.
    ASSERT_EQ(result->Table()->FieldCount(), 4);
    EXPECT_EQ(result->Table()->Fields(0)->Name(), QStringLiteral("NAME"));
    EXPECT_EQ(result->Table()->Fields(1)->Name(), QStringLiteral("KIND"));
    EXPECT_EQ(result->ShapeCount(), 2);
    // Processed by extent from the left: west first.
    EXPECT_EQ(Cell(*result, "NAME", 0), QStringLiteral("west"));
}

TEST(Overlay, InclusiveExclusiveContainingAndOverlapCounts) {
    {   // Inclusive: once per interacting other polygon.
        TwoLayers t;
        AddPolygon(t.base, {Box(0, 0, 10, 10)});    // crossed by both others
        AddPolygon(t.base, {Box(100, 0, 110, 10)}); // far away
        AddPolygon(t.base, {Box(21, 1, 22, 2)});    // inside the second other
        AddPolygon(t.other, {Box(5, 5, 15, 15)});
        AddPolygon(t.other, {Box(-5, -5, 25, 3)});
        EXPECT_EQ(t.Run(omInclusive)->ShapeCount(), 3);
    }
    {   // Exclusive: the base polygon once per other polygon it misses.
        TwoLayers t;
        AddPolygon(t.base, {Box(0, 0, 10, 10)});
        AddPolygon(t.other, {Box(100, 0, 110, 10)});
        AddPolygon(t.other, {Box(200, 0, 210, 10)});
        EXPECT_EQ(t.Run(omExclusive)->ShapeCount(), 2);
    }
    {   // Containing: only one lying inside the other counts, not a crossing.
        TwoLayers t;
        AddPolygon(t.base, {Box(0, 0, 10, 10)});
        AddPolygon(t.base, {Box(20, 0, 30, 10)});
        AddPolygon(t.other, {Box(2, 2, 4, 4)});
        AddPolygon(t.other, {Box(25, 5, 35, 15)});
        EXPECT_EQ(t.Run(omContaining)->ShapeCount(), 1);
    }
    {   // Overlap: the part of the base outside the other, plus the other.
        TwoLayers t;
        AddPolygon(t.base, {Box(0, 0, 10, 10)});
        AddPolygon(t.other, {Box(5, 0, 15, 10)});
        TKVRShapeList* r = t.Run(omOverlap);
        ASSERT_EQ(r->ShapeCount(), 2);
        EXPECT_NEAR(PolygonAt(*r, 0)->PolygonArea(), 50, 1e-9);
        EXPECT_NEAR(PolygonAt(*r, 1)->PolygonArea(), 100, 1e-9);
    }
}

TEST(Overlay, PointsInPolygonsCopyTheFoundPointsValues) {
    TwoLayers t;
    SetCell(t.base, AddPolygon(t.base, {Box(0, 0, 10, 10)}), "NAME", QStringLiteral("field"));
    AddPolygon(t.base, {Box(20, 0, 30, 10)});
    TKVRPointShape* outside = AddPoint(t.other, 50, 50);
    SetCell(t.other, outside, "NAME", QStringLiteral("far"));
    TKVRPointShape* inside = AddPoint(t.other, 5, 5);
    SetCell(t.other, inside, "NAME", QStringLiteral("nest"));
    SetCell(t.other, inside, "KIND", QStringLiteral("owl"));
    AddPoint(t.other, 60, 60);
    TKVRShapeList* r = t.Run(omVerticies); // a point layer: points in polygons whatever the mode
    ASSERT_EQ(r->ShapeCount(), 1);
    EXPECT_EQ(Cell(*r, "NAME", 0), QStringLiteral("field")); // the polygon's own value survives
    EXPECT_EQ(Cell(*r, "PT_NAME", 0), QStringLiteral("nest"));
    EXPECT_EQ(Cell(*r, "KIND", 0), QStringLiteral("owl"));
    // Exclusive: the polygon without a point, and no point's values.
    TKVRShapeList* r2 = t.Run(omExclusive);
    ASSERT_EQ(r2->ShapeCount(), 1);
    EXPECT_EQ(Cell(*r2, "PT_NAME", 0), QString());
    EXPECT_EQ(Cell(*r2, "KIND", 0), QString());
}

TEST(Overlay, VerticesInPolygonsAndLinesAgainstPolygons) {
    TwoLayers t;
    AddPolygon(t.base, {Box(0, 0, 10, 10)});
    AddPolygon(t.base, {Box(20, 0, 30, 10)});
    AddLine(t.other, {{{-5, 5}, {5, 5}, {5, 20}}});
    EXPECT_EQ(t.Run(omVerticies)->ShapeCount(), 1);

    TKVRShapeList lines, zone;
    AddColumn(lines, "NAME", ftString);
    SetCell(lines, AddLine(lines, {{{-5, 5}, {5, 5}, {5, 15}, {8, 15}, {8, 5}, {20, 5}}}), "NAME", QStringLiteral("track"));
    AddPolygon(zone, {Box(0, 0, 10, 10)});
    lines.Overlap().OtherLayer = &zone;
    lines.Overlap().Execute();
    TKVRShapeList* r = lines.Children(0);
    ASSERT_EQ(r->ShapeCount(), 2); // one line per stretch inside
    double length = 0;
    for (int i = 0; i < 2; ++i) length += r->Lines(i)->LineLength();
    EXPECT_NEAR(length, 17, 1e-9);
    EXPECT_EQ(Cell(*r, "NAME", 1), QStringLiteral("track"));
}

TEST(Overlay, MergeDissolvesIntoOnePolygon) {
    TKVRShapeList layer;
    for (const double x : {0.0, 15.0, 100.0}) {
        auto* circle = new TKVRPolygonShape(&layer);
        circle->AddPart(MakePart(TKVRCommonFunctions::CircleRing(7, {x, 0}, 10)));
    }
    layer.Overlap().OverlayMode = omMerge; // no other layer: the layer with itself
    layer.Overlap().Execute();
    TKVRShapeList* r = layer.Children(0);
    ASSERT_EQ(r->ShapeCount(), 1);
    auto* merged = PolygonAt(*r, 0);
    EXPECT_EQ(merged->PartCount(), 2);
    // From tests/data/geometry/buffer_reference.py: the two overlapping
    // circles dissolve to 581.762808, the distant one adds half of 626.711535.
    EXPECT_NEAR(merged->PolygonArea(), 581.762808 + 626.711535 / 2, 1e-4);
    EXPECT_EQ(layer.ShapeCount(), 3);
}

TEST(Overlay, MergeByMatchFieldKeepsGroupsApart) {
    TKVRShapeList layer;
    AddColumn(layer, "HABITAT", ftString);
    SetCell(layer, AddPolygon(layer, {Box(0, 0, 10, 10)}), "HABITAT", QStringLiteral("wood"));
    SetCell(layer, AddPolygon(layer, {Box(5, 0, 15, 10)}), "HABITAT", QStringLiteral("wood"));
    SetCell(layer, AddPolygon(layer, {Box(8, 0, 20, 10)}), "HABITAT", QStringLiteral("heath"));
    layer.Overlap().OverlayMode = omMerge;
    layer.Overlap().MatchField = QStringLiteral("HABITAT");
    layer.Overlap().Execute();
    TKVRShapeList* r = layer.Children(0);
    ASSERT_EQ(r->ShapeCount(), 2);
    EXPECT_EQ(Cell(*r, "HABITAT", 0), QStringLiteral("wood"));
    EXPECT_NEAR(PolygonAt(*r, 0)->PolygonArea(), 150, 1e-9);
    EXPECT_NEAR(PolygonAt(*r, 1)->PolygonArea(), 120, 1e-9);
}

TEST(Overlay, UnionAndMissingLayerMessages) {
    auto previous = SetErrorReporter(std::make_unique<TRecordingReporter>());
    auto& rec = dynamic_cast<TRecordingReporter&>(ErrorReporter());
    TKVRShapeList polygons, lines;
    AddPolygon(polygons, {Box(0, 0, 1, 1)});
    AddLine(lines, {{{0, 0}, {1, 1}}});
    polygons.Overlap().OtherLayer = &lines;
    polygons.Overlap().OverlayMode = omUnion;
    polygons.Overlap().Execute();
    ASSERT_EQ(rec.Messages.size(), 1);
    EXPECT_EQ(rec.Messages[0], QStringLiteral("Can not add a Lines shape type to a Polygons shape list"));
    EXPECT_EQ(polygons.Children(0)->ShapeCount(), 1); // only the base shapes

    TKVRShapeList more;
    AddPolygon(more, {Box(5, 5, 6, 6)});
    polygons.Overlap().OtherLayer = &more;
    polygons.Overlap().Execute();
    EXPECT_EQ(polygons.Children(1)->ShapeCount(), 2);

    polygons.Overlap().OtherLayer = nullptr;
    polygons.Overlap().OverlayMode = omContaining;
    polygons.Overlap().Execute();
    EXPECT_EQ(rec.Messages.back(), QStringLiteral("Overlapping shape list is not assigned."));
    SetErrorReporter(std::move(previous));
}

TEST(Overlay, SelectInRect) {
    TKVRShapeList points, lines;
    AddPoint(points, 5, 5);
    AddPoint(points, 50, 50);
    AddLine(lines, {{{-5, 5}, {15, 5}}});          // crosses the rectangle
    AddLine(lines, {{{100, 100}, {120, 120}}});    // far away
    AddLine(lines, {{{2, 2}, {3, 3}}});            // inside
    for (TKVRShapeList* layer : {&points, &lines}) {
        layer->Overlap().SetSelectOnly(true);
        EXPECT_TRUE(layer->Overlap().SelectInRect(DoubleRect(0, 0, 10, 10)));
        EXPECT_EQ(layer->ChildCount(), 0);
    }
    ASSERT_EQ(points.SelectedShapeList().size(), 1u);
    EXPECT_EQ(points.SelectedShapeList()[0], points.ShapeAt(0));
    EXPECT_EQ(lines.SelectedShapeList().size(), 2u);
    EXPECT_FALSE(lines.ShapeAt(1)->Selected());
}

// The layer's grid names exactly the shapes whose extent meets a box (the
// brute-force scan of every row), for points, lines and polygons, with shapes
// spanning the whole layer, hidden shapes, shapes without geometry and a
// filtered view; the rectangle selection then matches the row-by-row scan.
TEST(Overlay, ShapesInBoxMatchTheRowByRowScan) {
    std::mt19937_64 gen(11);
    std::uniform_real_distribution<double> u(0, 1000), size(0.5, 30);
    TKVRShapeList points, lines, polygons;
    AddColumn(points, "k", ftInteger);
    for (int i = 0; i < 3000; ++i) SetCell(points, AddPoint(points, u(gen), u(gen)), "k", QString::number(i % 7));
    AddPoint(points, 100, 100); // on the edge of a box below
    for (int i = 0; i < 600; ++i) {
        const double x = u(gen), y = u(gen);
        AddLine(lines, {{{x, y}, {x + size(gen), y - size(gen)}, {x + 2 * size(gen), y}}});
        AddPolygon(polygons, {Box(x, y, x + size(gen), y + size(gen))});
    }
    AddLine(lines, {{{-50, -50}, {1050, 1050}}});          // over every cell
    AddPolygon(polygons, {Box(-10, 400, 1010, 420)});       // a band across the layer
    points.ShapeAt(17)->SetVisible(false);
    const TDoubleRect boxes[] = {DoubleRect(100, 100, 101, 101), DoubleRect(400, 300, 430, 340),
                                 DoubleRect(250, 250, 750, 750), DoubleRect(-100, -100, 1100, 1100),
                                 DoubleRect(2000, 2000, 2100, 2100), DoubleRect(500, 0, 500, 1000)};
    const auto bruteForce = [](TKVRShapeList& layer, const TDoubleRect& b) {
        std::vector<int> rows;
        for (int i = 0; i < layer.ShapeCount(); ++i) {
            const TDoubleRect e = layer.ShapeAt(i)->ShapeExtent();
            if (e.XMax >= b.XMin && e.XMin <= b.XMax && e.YMax >= b.YMin && e.YMin <= b.YMax) rows.push_back(i);
        }
        return rows;
    };
    const auto check = [&](const char* when) {
        for (TKVRShapeList* layer : {&points, &lines, &polygons})
            for (const TDoubleRect& b : boxes) {
                std::vector<int> rows;
                ASSERT_TRUE(layer->ShapesInBox(b, rows));
                EXPECT_EQ(rows, bruteForce(*layer, b)) << when << " " << int(layer->ShapeType) << " " << b.XMin;
            }
    };
    check("built");
    // Geometry edits and a filtered view make the grid anew.
    static_cast<TKVRPointShape*>(points.ShapeAt(5))->SetXY(100.5, 100.5);
    check("moved");
    points.Records()->Filter = "k > 3";
    points.Records()->SetFiltered(true);
    ASSERT_LT(points.ShapeCount(), 3001);
    check("filtered");
    points.Records()->SetFiltered(false);
    points.Records()->Filter = "k < 2";
    points.Records()->SetFiltered(true);
    check("filtered again");
    points.Records()->SetFiltered(false);
    check("unfiltered"); // the grid made under the filter lacked the other rows

    // Rectangle selection: the visible points inside the box, in row order,
    // against the brute-force scan.
    for (const TDoubleRect& b : {DoubleRect(400.25, 300.25, 480.75, 380.75), DoubleRect(250.5, 250.5, 750.5, 750.5)}) {
        points.UnselectAll();
        points.Overlap().OverlayMode = omInclusive;
        points.Overlap().SetSelectOnly(true);
        points.Overlap().SelectInRect(b);
        std::vector<TKVRShapeObject*> expected;
        for (int i = 0; i < points.ShapeCount(); ++i) {
            const auto* p = static_cast<TKVRPointShape*>(points.ShapeAt(i));
            const TDoublePoint c = p->PointXY();
            if (p->GetVisible() && c.X > b.XMin && c.X < b.XMax && c.Y > b.YMin && c.Y < b.YMax) expected.push_back(points.ShapeAt(i));
        }
        ASSERT_GT(expected.size(), 5u);
        EXPECT_EQ(points.SelectedShapeList(), expected);
    }
    // Lines and boxes: in row order; a box is selected exactly when its
    // interior meets the query's (the coordinates are random, so no box only
    // touches it); the long line and the band cross the query.
    const TDoubleRect q = DoubleRect(400.5, 390.5, 460.5, 450.5);
    for (TKVRShapeList* layer : {&lines, &polygons}) {
        layer->UnselectAll();
        layer->Overlap().OverlayMode = omInclusive;
        layer->Overlap().SetSelectOnly(true);
        layer->Overlap().SelectInRect(q);
        std::vector<int> rows;
        for (TKVRShapeObject* shape : layer->SelectedShapeList()) rows.push_back(layer->IndexOfShape(shape));
        ASSERT_GT(rows.size(), 2u);
        EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
        EXPECT_EQ(rows.back(), layer->ShapeCount() - 1);
        if (layer == &polygons) {
            std::vector<int> expected;
            for (int i = 0; i < layer->ShapeCount(); ++i) {
                const TDoubleRect e = layer->ShapeAt(i)->ShapeExtent();
                if (e.XMax > q.XMin && e.XMin < q.XMax && e.YMax > q.YMin && e.YMin < q.YMax) expected.push_back(i);
            }
            EXPECT_EQ(rows, expected);
        }
    }
}

TEST(Overlay, ProgressEndsAtTotal) {
    TwoLayers t;
    AddPolygon(t.base, {Box(0, 0, 10, 10)});
    AddPolygon(t.base, {Box(20, 0, 30, 10)});
    AddPolygon(t.other, {Box(5, 5, 25, 8)});
    std::vector<std::pair<int, int>> calls;
    t.base.Overlap().OnProgress = [&](void*, int position, int total) { calls.emplace_back(position, total); };
    t.Run(omIntersect);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.front(), std::make_pair(0, 1));
    EXPECT_EQ(calls.back(), std::make_pair(1, 1));
}

// Result shapes are built straight from the pieces; they must equal what
// copying the source shape and replacing its parts gives, for sources with
// holes, several parts, their own style and display settings.
TEST(Overlay, PiecesEqualCopiesOfTheSourceWithTheirPartsReplaced) {
    TwoLayers t;
    TKVRPolygonShape* holed = AddPolygon(t.base, {Box(0, 0, 10, 10), Reversed(Box(4, 4, 6, 6))});
    holed->Styles().Pen.Color = 0x112233;
    holed->Styles().Pen.Width = 3;
    holed->ShowVertices = true;
    holed->TypeCode = 9;
    SetCell(t.base, holed, "NAME", QStringLiteral("holed"));
    TKVRPolygonShape* twoParts = AddPolygon(t.base, {Box(20, 0, 30, 10), Box(40, 0, 50, 10)});
    SetCell(t.base, twoParts, "NAME", QStringLiteral("two parts"));
    TKVRPolygonShape* cross = AddPolygon(t.other, {Box(2, 2, 48, 8), Reversed(Box(24, 3, 26, 7))});
    SetCell(t.other, cross, "NAME", QStringLiteral("cross"));
    TKVRShapeList* result = t.Run(omIntersect);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->ShapeCount(), 2);
    EXPECT_EQ(PolygonAt(*result, 0)->PartCount(), 2); // outer ring and hole
    EXPECT_EQ(PolygonAt(*result, 1)->PartCount(), 3); // two outer rings, one with a hole
    TGeosRings geos;
    ExpectSameAsPlainCopies(t.base, *result, [&](TKVRShapeObject* s) {
        return geos.Overlay(RingsOf(s), RingsOf(cross), TRingOp::Intersection);
    });

    // Lines cut by a polygon with a hole: one line for each piece.
    TKVRShapeList lines;
    AddColumn(lines, "NAME", ftString);
    TKVRLineShape* line = AddLine(lines, {{{-5, 5}, {55, 5}}, {{25, -5}, {25, 15}}});
    line->ShowVertices = true;
    SetCell(lines, line, "NAME", QStringLiteral("line"));
    TKVRShapeOverlap& engine = lines.Overlap();
    engine.OtherLayer = &t.other;
    engine.OverlayMode = omIntersect;
    engine.Execute();
    TKVRShapeList* cut = engine.ResultLayer();
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->ShapeCount(), 4); // two stretches of each part around the hole
    ExpectSameAsPlainCopies(lines, *cut, [&](TKVRShapeObject* s) {
        return geos.ClipLines(RingsOf(s), RingsOf(cross), true);
    });
}

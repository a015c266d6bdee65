// The shape list: rows and filter, adding and copying, extent and totals that
// follow every change, selection, the nearest-shape searches against a plain
// scan, hierarchy and geometric edits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <QImage>
#include <QPainter>

#include "model/GISShapeList.h"
#include "model/RandomGenerator.h"

namespace {

using Ring = std::vector<TDoublePoint>;

// Copies the vertices exactly as listed and does not close the ring. The caller owns the part
// until it is moved into AddPart.
std::unique_ptr<TKVRShapePointArray> MakePart(const Ring& ring) {
    auto part = std::make_unique<TKVRShapePointArray>();
    for (const TDoublePoint& p : ring) part->AddXY(p.X, p.Y);
    return part;
}

// The first corner is repeated to close the ring, so a box has five vertices. Index 2 is the upper
// right corner and index 3 the upper left, which the vertex edits below rely on. Holes are built
// with the same winding as outer rings, so the tests expect holes to be recognised without a
// reversed direction.
Ring Box(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}; }

// Constructing a shape with a layer adds it there as a new row, and the layer owns it. The
// returned pointer is only for access and must not outlive the layer.
TKVRPolygonShape* AddPolygon(TKVRShapeList& layer, const std::vector<Ring>& rings) {
    auto* polygon = new TKVRPolygonShape(&layer);
    for (const Ring& r : rings) polygon->AddPart(MakePart(r));
    return polygon;
}

// The point joins the layer before it has its coordinates, so the layer's extent must follow the
// later SetXY call.
TKVRPointShape* AddPoint(TKVRShapeList& layer, double x, double y) {
    auto* point = new TKVRPointShape(&layer);
    point->SetXY(x, y);
    return point;
}

// Works on a layer that already has rows as well as on an empty one; some tests add the column
// only after the shapes.
TKVRDataField* AddColumn(TKVRShapeList& layer, const char* name, std::uint8_t type) {
    TKVRDataField* column = layer.Table()->NewField();
    column->SetName(QString::fromLatin1(name));
    column->SetFieldType(type);
    return column;
}

QString Cell(TKVRShapeList& layer, const char* column, int row) {
    return layer.Table()->GetRecordValue(QString::fromLatin1(column), layer.Records()->GetRecord(row));
}

} // namespace

TEST(ShapeList, RowsFollowTheFilter) {
    TKVRShapeList layer;
    AddColumn(layer, "V", ftInteger);
    for (int i = 0; i < 10; ++i) {
        TKVRPointShape* p = AddPoint(layer, i, i);
        layer.Table()->SetRecordValue(QStringLiteral("V"), QString::number(i), p->Record());
    }
    EXPECT_EQ(layer.GetExtent(), DoubleRect(0, 0, 9, 9));
    // The filter names the column in lower case although it was created as V. Values 3 to 9 pass,
    // which leaves seven rows.
    layer.Records()->Filter = QStringLiteral("v > 2");
    layer.Records()->SetFiltered(true);
    EXPECT_EQ(layer.ShapeCount(), 7);
    // Index 7 is the first one past the filtered rows 0 to 6. The inner handler checks the message
    // and rethrows, so that EXPECT_THROW still sees the exception type.
    EXPECT_THROW(
        try { layer.Shapes(7); } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Requested item exceeds array bounds."));
            throw;
        },
        Exception);
    EXPECT_THROW(layer.Shapes(-1), Exception);
    // The extent and the searches see only the rows that pass.
    EXPECT_EQ(layer.GetExtent(), DoubleRect(3, 3, 9, 9));
    int index = -1;
    // With the filter on, the nearest point to the origin is (3, 3), and its index counts filtered
    // rows, hence 0 and not 3.
    EXPECT_DOUBLE_EQ(layer.NearestPoint(0, 0, index), std::hypot(3.0, 3.0));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(layer.Points(0)->PointXY(), DoublePoint(3, 3));
    // Asking for a row as the wrong kind of shape gives null instead of a wrongly cast pointer.
    EXPECT_EQ(layer.Lines(0), nullptr);
    // Switching the filter off brings the full extent back without an explicit recalculation.
    layer.Records()->SetFiltered(false);
    EXPECT_EQ(layer.GetExtent(), DoubleRect(0, 0, 9, 9));
}

TEST(ShapeList, AddShapeTypeRules) {
    TKVRShapeList layer;
    auto point = std::make_unique<TKVRPointShape>();
    point->SetXY(2, 3);
    std::vector<void*> senders;
    // Collecting the senders shows both who raised the event and, by the count, that a refused
    // shape raises none.
    layer.OnAfterShapeAdded = [&](void* sender, TKVRShapeObject*) { senders.push_back(sender); };
    // The layer has no type yet, so the first shape sets it. The result is the row of the new
    // shape.
    EXPECT_EQ(layer.AddShape(point.get()), 0);
    TKVRShapeObject* added = point.release();  // the layer's record owns it now
    EXPECT_EQ(layer.ShapeType, stPoint);
    EXPECT_EQ(added->Layer(), &layer);
    EXPECT_EQ(layer.GetExtent(), DoubleRect(2, 3, 2, 3));
    EXPECT_EQ(senders, std::vector<void*>{&layer});

    TKVRLineShape line;
    // A shape of another type is refused with -1. The layer does not take it over, which is why a
    // local object can be passed here.
    EXPECT_EQ(layer.AddShape(&line), -1);
    EXPECT_EQ(layer.ShapeCount(), 1);
    EXPECT_EQ(senders.size(), 1u);

    // A point handed to a line layer becomes a vertex of its last shape.
    TKVRShapeList lines;
    auto* last = new TKVRLineShape(&lines);
    last->AddPart(MakePart({{0, 0}, {1, 0}, {2, 0}}));
    // Only the coordinates of these points are used, so they can live on the stack. Both calls
    // return -1 because no row is added, although the line grows from 3 to 5 vertices.
    TKVRPointShape a, b;
    a.SetXY(3, 0);
    b.SetXY(4, 5);
    EXPECT_EQ(lines.AddShape(&a), -1);
    EXPECT_EQ(lines.AddShape(&b), -1);
    EXPECT_EQ(lines.ShapeCount(), 1);
    EXPECT_EQ(last->Part(0)->GetCount(), 5);
    EXPECT_EQ(lines.GetExtent(), DoubleRect(0, 0, 4, 5));

    TKVRShapeList empty;
    // With a type set but no rows, there is no last shape to receive the vertex, so the call
    // throws.
    empty.ShapeType = stPolygon;
    EXPECT_THROW(empty.AddShape(&a), Exception);
    new TKVRPolygonShape(&empty);
    EXPECT_THROW(empty.AddShape(&a), Exception);  // the last shape has no part
}

TEST(ShapeList, CopyShapeToCarriesValuesAndGeometry) {
    TKVRShapeList source;
    AddColumn(source, "NAME", ftString);
    TKVRPolygonShape* polygon = AddPolygon(source, {Box(0, 0, 2, 2)});
    source.Table()->SetRecordValue(QStringLiteral("NAME"), QStringLiteral("pond"), polygon->Record());

    TKVRShapeList target;
    // The target starts without type or columns. Copying gives it the polygon type and a NAME
    // column along with the value.
    TKVRShapeObject* copy = source.CopyShapeTo(polygon, &target);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(target.ShapeType, stPolygon);
    EXPECT_EQ(Cell(target, "NAME", 0), QStringLiteral("pond"));
    EXPECT_DOUBLE_EQ(static_cast<TKVRPolygonShape*>(copy)->PolygonArea(), 4.0);
    EXPECT_EQ(target.GetExtent(), DoubleRect(0, 0, 2, 2));
    // The copy owns its own vertices.
    polygon->Part(0)->SetVertexXY(2, 5, 5);
    EXPECT_DOUBLE_EQ(static_cast<TKVRPolygonShape*>(copy)->PolygonArea(), 4.0);

    TKVRShapeList points;
    AddPoint(points, 1, 1);
    // A try block is used instead of EXPECT_THROW so that the message can be compared; FAIL
    // catches the case where nothing is thrown.
    try {
        source.CopyShapeTo(polygon, &points);
        FAIL();
    } catch (const ShapeTypeError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Can not add a Polygons shape type to a Points shape list"));
    }
    // The refused copy must not leave a half-made row behind.
    EXPECT_EQ(points.ShapeCount(), 1);

    // The copy is added to the layer it already belongs to, giving row 1. AssignLayer then has two
    // rows to carry over.
    EXPECT_EQ(target.AddCopy(copy), 1);
    TKVRShapeList assigned;
    assigned.AssignLayer(&target);
    EXPECT_EQ(assigned.ShapeCount(), 2);
    EXPECT_EQ(assigned.ShapeType, stPolygon);
    EXPECT_EQ(Cell(assigned, "NAME", 1), QStringLiteral("pond"));
}

TEST(ShapeList, MeasuresTotalsAndTheirRefresh) {
    TKVRShapeList layer;
    AddPolygon(layer, {Box(0, 0, 100, 100)});
    TKVRPolygonShape* second = AddPolygon(layer, {Box(200, 0, 210, 10)});
    // For polygons this adds PERIMETER and AREA columns. The totals are 100 x 100 + 10 x 10 =
    // 10100 and 400 + 40 = 440.
    layer.CalcMeasures(true);
    EXPECT_EQ(layer.FieldNames(), (QStringList{QStringLiteral("PERIMETER"), QStringLiteral("AREA")}));
    EXPECT_DOUBLE_EQ(double(layer.TotalArea()), 10100.0);
    EXPECT_DOUBLE_EQ(double(layer.TotalLength()), 440.0);
    EXPECT_EQ(Cell(layer, "AREA", 0).toDouble(), 10000.0);
    EXPECT_EQ(Cell(layer, "PERIMETER", 1).toDouble(), 40.0);

    // Totals follow deletions and vertex edits.
    delete second;
    EXPECT_DOUBLE_EQ(double(layer.TotalArea()), 10000.0);
    EXPECT_DOUBLE_EQ(double(layer.TotalLength()), 400.0);
    // Raising corners 2 and 3 turns the square into a 100 x 200 box. The totals and the extent are
    // checked only after both edits, with no call to refresh them.
    layer.Polygons(0)->Part(0)->SetVertexXY(2, 100, 200);
    layer.Polygons(0)->Part(0)->SetVertexXY(3, 0, 200);
    EXPECT_DOUBLE_EQ(double(layer.TotalArea()), 20000.0);
    EXPECT_EQ(layer.GetExtent(), DoubleRect(0, 0, 100, 200));

    // The divisor applies to the total and to each polygon's area alike: 20000 / 10000 = 2.
    layer.SetAreaDivisor(10000);
    EXPECT_DOUBLE_EQ(double(layer.TotalArea()), 2.0);
    EXPECT_DOUBLE_EQ(layer.Polygons(0)->PolygonArea(), 2.0);
    // Zero cannot be used to divide by, so the divisor falls back to 1.
    layer.SetAreaDivisor(0);
    EXPECT_EQ(layer.AreaDivisor(), 1.0);

    TKVRShapeList lines;
    auto* line = new TKVRLineShape(&lines);
    line->AddPart(MakePart({{0, 0}, {3, 4}}));
    // A line layer gets a single LENGTH column, and its total area stays 0. The segment is a 3-4-5
    // triangle's long side.
    lines.CalcMeasures(false);
    EXPECT_EQ(lines.FieldNames(), QStringList{QStringLiteral("LENGTH")});
    EXPECT_DOUBLE_EQ(double(lines.TotalLength()), 5.0);
    EXPECT_EQ(double(lines.TotalArea()), 0.0);
}

TEST(ShapeList, TotalAreaOverManyMixedRows) {
    // Single rings, rings with holes and blank rows, across many blocks of rows;
    // with and without an AREA column, and with an area divisor.
    TKVRShapeList layer;
    double expected = 0.0;
    for (int i = 0; i < 300; ++i) {
        // Rows 5, 16, 27 and so on hold no shape and add nothing to the expected sum.
        if (i % 11 == 5) {
            layer.AddShape(nullptr);
            continue;
        }
        // Sides run from 1 to 13 while boxes start 20 apart, so neighbours never overlap. Even the
        // smallest box has room for the 0.5 x 0.5 hole, whose area is 0.25.
        const double side = 1.0 + i % 13;
        if (i % 7 == 0) {
            AddPolygon(layer, {Box(i * 20, 0, i * 20 + side, side), Box(i * 20 + 0.25, 0.25, i * 20 + 0.75, 0.75)});
            expected += side * side - 0.25;
        } else {
            AddPolygon(layer, {Box(i * 20, 0, i * 20 + side, side)});
            expected += side * side;
        }
    }
    EXPECT_DOUBLE_EQ(double(layer.TotalArea()), expected);
    // Row 1 is the box from (20, 0) to (22, 2). Lifting one corner to height 4 gives 2 x (2 + 4) /
    // 2 = 6, which is 2 more than before.
    layer.Polygons(1)->Part(0)->SetVertexXY(2, 22, 4);  // the 2 x 2 square becomes a trapezoid of 6
    expected += 2.0;
    EXPECT_DOUBLE_EQ(double(layer.TotalArea()), expected);
    layer.SetAreaDivisor(4.0);
    EXPECT_DOUBLE_EQ(double(layer.TotalArea()), expected / 4.0);
    // Once the AREA column exists the total must stay the same, with the divisor applied once and
    // not twice.
    layer.CalcMeasures(true);
    EXPECT_DOUBLE_EQ(double(layer.TotalArea()), expected / 4.0);
    // Row 0 has side 1 and a hole, so 1 - 0.25 = 0.75 before the divisor. The quotients here are
    // exact in binary, which allows an exact comparison.
    EXPECT_EQ(Cell(layer, "AREA", 0).toDouble(), 0.75 / 4.0);
    EXPECT_EQ(Cell(layer, "AREA", 1).toDouble(), 6.0 / 4.0);
}

TEST(ShapeList, FindPolygonAtRangesAndFirstRowWins) {
    TKVRShapeList layer;
    AddPolygon(layer, {Box(0, 0, 10, 10)});
    AddPolygon(layer, {Box(5, 5, 15, 15)});
    AddPolygon(layer, {Box(0, 0, 100, 100), Box(40, 40, 60, 60)});  // with a hole
    // Both ends of the range are included, and -1, -1 means all rows. A last row past the end is
    // cut off, while a start past the end or a reversed range finds nothing. A point inside the
    // hole at (50, 50) misses, but (40, 50) on the hole's edge still belongs to the polygon.
    const struct {
        int first, last;
        double x, y;
        int row;
    } cases[] = {
        {0, 0, 7, 7, 0},  {-1, -1, 7, 7, 0}, {1, 2, 7, 7, 1},   {2, 2, 7, 7, 2},  {-1, -1, 12, 12, 1},
        {-1, -1, 50, 50, -1}, {-1, -1, 40, 50, 2}, {3, 9, 7, 7, -1}, {1, 99, 7, 7, 1}, {2, 1, 7, 7, -1},
        {-1, -1, 101, 5, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(layer.FindPolygonAt(c.first, c.last, c.x, c.y), c.row)
            << c.first << ".." << c.last << " at " << c.x << "," << c.y;
    int index = 99;
    // A point inside a polygon gives -1 as the distance, yet the index names the polygon. A caller
    // must look at the index to tell this from finding nothing.
    EXPECT_EQ(layer.NearestShape(7, 7, index), -1.0);
    EXPECT_EQ(index, 0);

    // Reordered rows: the search answers by the new order.
    AddColumn(layer, "K", ftInteger);
    // The keys become 3, 2, 1, so sorting by K reverses the rows.
    for (int i = 0; i < 3; ++i)
        layer.Table()->SetRecordValue(QStringLiteral("K"), QString::number(3 - i), layer.Records()->GetRecord(i));
    layer.Sort({true}, QStringLiteral("K"));
    // The large polygon is now row 0 and wins at (7, 7). Its two parts, checked below, confirm
    // that it is the one with the hole.
    EXPECT_EQ(layer.FindPolygonAt(-1, -1, 7, 7), 0);
    EXPECT_EQ(layer.Polygons(0)->Part(0)->GetCount(), 5);
    EXPECT_EQ(layer.Polygons(0)->Parts().GetCount(), 2);
    // Moved shapes are found where they are now.
    layer.MoveShapes(1000, 0);
    // The old position must be empty as well, or the search would still be using positions from
    // before the move.
    EXPECT_EQ(layer.FindPolygonAt(-1, -1, 7, 7), -1);
    EXPECT_EQ(layer.FindPolygonAt(-1, -1, 1007, 7), 0);
}

TEST(ShapeList, NearestPointMatchesAPlainScan) {
    // A fixed seed makes the points and queries the same on each run.
    RandomGenerator::Seed(7);
    TKVRShapeList layer;
    std::vector<TDoublePoint> points;
    for (int i = 0; i < 2000; ++i) {
        // Integer coordinates give exact ties; a cluster and far outliers stress the grid.
        TDoublePoint p{double(RandomGenerator::UniformInt(200)), double(RandomGenerator::UniformInt(200))};
        if (i % 100 == 0) p = {1e6 + i, -5e5};
        points.push_back(p);
        AddPoint(layer, p.X, p.Y);
    }
    // The reference answer: the strict comparison keeps the first row among equal distances, and a
    // negative best marks that no point has been seen yet.
    const auto scan = [&](double x, double y, int& row) {
        double best = -1;
        row = -1;
        for (int i = 0; i < layer.ShapeCount(); ++i) {
            const TDoublePoint p = layer.Points(i)->PointXY();
            const double d = std::hypot(x - p.X, y - p.Y);
            if (best < 0 || d < best) {
                best = d;
                row = i;
            }
        }
        return best;
    };
    for (int q = 0; q < 300; ++q) {
        const double x = RandomGenerator::Uniform() * 400 - 100;
        // Odd queries lie halfway between two integer rows, which invites ties; even ones are
        // scaled far beyond the cluster.
        const double y = q % 2 ? double(RandomGenerator::UniformInt(200)) + 0.5 : RandomGenerator::Uniform() * 1e6;
        int expectedRow = -1;
        const double expected = scan(x, y, expectedRow);
        int row = -1;
        // The comparison is exact, so the search must compute the same distance as the scan and
        // not just one close to it.
        EXPECT_EQ(layer.NearestPoint(x, y, row), expected) << x << "," << y;
        EXPECT_EQ(row, expectedRow) << x << "," << y;
    }
    // After a move the search sees the new places.
    layer.MoveShapes(0.25, 0);
    int row = -1;
    int expectedRow = -1;
    EXPECT_EQ(layer.NearestShape(50, 50, row), scan(50, 50, expectedRow));
    EXPECT_EQ(row, expectedRow);

    TKVRShapeList emptyPoints;
    emptyPoints.ShapeType = stPoint;
    // An empty layer gives -1 for both the distance and the row, and overwrites the row left from
    // the search above.
    EXPECT_EQ(emptyPoints.NearestPoint(0, 0, row), -1.0);
    EXPECT_EQ(row, -1);
}

TEST(ShapeList, NearestEdgeOfLines) {
    TKVRShapeList layer;
    auto* a = new TKVRLineShape(&layer);
    a->AddPart(MakePart({{0, 0}, {10, 0}}));
    a->AddPart(MakePart({{0, 20}, {10, 20}}));
    auto* b = new TKVRLineShape(&layer);
    b->AddPart(MakePart({{0, 9}, {10, 9}}));
    int index = -1;
    // The nearest edge is in the second part of the first line, at height 20, so the search has to
    // go through all parts of a shape.
    EXPECT_DOUBLE_EQ(layer.NearestEdge(5, 18, index), 2.0);
    EXPECT_EQ(index, 0);
    // The second line at height 9 is 2 away, the first one 7.
    EXPECT_DOUBLE_EQ(layer.NearestShape(5, 7, index), 2.0);
    EXPECT_EQ(index, 1);
    EXPECT_DOUBLE_EQ(layer.NearestEdge(5, 4.5, index), 4.5);  // tie: the first row wins
    EXPECT_EQ(index, 0);
    // A line layer has no points to offer, so the point search answers -1 even at a line's own end
    // vertex.
    EXPECT_EQ(layer.NearestPoint(0, 0, index), -1.0);
}

TEST(ShapeList, SelectionBookkeeping) {
    TKVRShapeList layer;
    for (int i = 0; i < 4; ++i) AddPoint(layer, i, 0);
    EXPECT_EQ(layer.SelectShape(2), 2);
    // Selecting a row again still returns its index but adds no second entry, so the list below
    // holds 2 shapes after three successful calls.
    EXPECT_EQ(layer.SelectShape(2), 2);
    EXPECT_EQ(layer.SelectShape(0), 0);
    // Index 4 is just past the last row. Unlike Shapes, SelectShape answers a bad index with -1
    // and does not throw.
    EXPECT_EQ(layer.SelectShape(4), -1);
    EXPECT_EQ(layer.SelectShape(-1), -1);
    ASSERT_EQ(layer.SelectedShapeList().size(), 2u);
    EXPECT_EQ(layer.LastSelected(), layer.Shapes(0));
    EXPECT_EQ(layer.Shapes(2)->Record()->BackColor(), SelectedRowColor);

    EXPECT_TRUE(layer.UnselectShapeAt(2));
    // The result tells whether anything changed, so a second attempt on the same row is false.
    EXPECT_FALSE(layer.UnselectShapeAt(2));
    EXPECT_EQ(layer.Shapes(2)->Record()->BackColor(), kvrWindowColor);
    EXPECT_EQ(layer.SelectedShapeList().size(), 1u);

    layer.SelectShape(3);
    layer.UnselectAll();
    EXPECT_TRUE(layer.SelectedShapeList().empty());
    EXPECT_FALSE(layer.Shapes(3)->Selected());
    EXPECT_EQ(layer.Shapes(3)->Record()->TextColor(), 0u);

    const std::uint32_t before = layer.Shapes(1)->Record()->TextColor();
    // ResetShape flips the bits of 0xFF0000 in the text colour, so two calls in a row bring back
    // the starting value.
    layer.ResetShape(1);
    EXPECT_EQ(layer.Shapes(1)->Record()->TextColor(), before ^ 0xFF0000u);
    layer.ResetShape(1);
    EXPECT_EQ(layer.Shapes(1)->Record()->TextColor(), before);

    layer.SelectShape(1);
    // Restoring a shape also takes it out of the selection.
    layer.RestoreShape(layer.Shapes(1));
    EXPECT_TRUE(layer.SelectedShapeList().empty());

    // Deleting selected shapes leaves nothing behind in the selection.
    layer.SelectShape(0);
    layer.SelectShape(3);
    // The higher row goes first, because removing row 0 would shift the others down and leave no
    // row 3.
    layer.DeleteShape(3);
    layer.RemoveShape(layer.Shapes(0));
    EXPECT_TRUE(layer.SelectedShapeList().empty());
    EXPECT_EQ(layer.ShapeCount(), 2);
}

TEST(ShapeList, StretchMoveAndExtent) {
    TKVRShapeList layer;
    AddPoint(layer, 0, 0);
    AddPoint(layer, 10, 4);
    // Each entry gives the mode, the distance and the expected x of both points, which start at 0
    // and 10. Mode 0 moves both sides outwards by the distance, mode 1 only the right side and
    // mode 2 only the left.
    const struct {
        int mode;
        double d;
        double x0, x1;
    } stretches[] = {{0, 5, -5, 15}, {1, 5, 0, 15}, {2, 5, -5, 10}};
    for (const auto& s : stretches) {
        // Stretching changes the shapes in place, so each mode starts from a new copy of the
        // layer.
        TKVRShapeList copy;
        copy.AssignLayer(&layer);
        ASSERT_TRUE(copy.StretchX(s.mode, s.d));
        EXPECT_EQ(copy.Points(0)->PointXY().X, s.x0) << s.mode;
        EXPECT_EQ(copy.Points(1)->PointXY().X, s.x1) << s.mode;
        EXPECT_EQ(copy.GetExtent().XMax, s.x1);
    }
    // An unknown mode is refused, and the layer keeps its shapes for the next check.
    EXPECT_FALSE(layer.StretchX(3, 5));
    // Mode 1 keeps the lower side and raises the upper one by 4, so the height doubles and y = 4
    // becomes 8.
    ASSERT_TRUE(layer.StretchY(1, 4));
    EXPECT_EQ(layer.Points(1)->PointXY().Y, 8.0);

    // No width: nothing to stretch by a factor.
    TKVRShapeList column;
    AddPoint(column, 3, 0);
    AddPoint(column, 3, 9);
    // Both points share x = 3, and a width of 0 cannot be scaled to a new one. The call returns
    // false and leaves them in place, while the height of 9 can still be stretched.
    EXPECT_FALSE(column.StretchX(0, 5));
    EXPECT_EQ(column.Points(0)->PointXY(), DoublePoint(3, 0));
    EXPECT_TRUE(column.StretchY(0, 1));

    TKVRShapeList lines;
    auto* line = new TKVRLineShape(&lines);
    line->AddPart(MakePart({{0, 0}, {1, 1}}));
    line->AddPart(MakePart({{5, 5}, {6, 7}}));
    // The move must reach each part once and carry the shape's and the layer's extents along.
    // RecalcExtent, run last, has to agree with the extent already kept.
    lines.MoveShapes(1, 2);
    EXPECT_EQ(line->Part(0)->GetVertexXY(0), DoublePoint(1, 2));
    EXPECT_EQ(line->Part(1)->GetVertexXY(1), DoublePoint(7, 9));
    EXPECT_EQ(line->ShapeExtent(), DoubleRect(1, 2, 7, 9));
    EXPECT_EQ(lines.GetExtent(), DoubleRect(1, 2, 7, 9));
    EXPECT_EQ(lines.RecalcExtent(), DoubleRect(1, 2, 7, 9));
}

TEST(ShapeList, RemoveHolesByMode) {
    for (int mode : {0, 1, 2}) {
        // RemoveHoles edits the layer itself, so each mode gets a new one.
        TKVRShapeList layer;
        AddPolygon(layer, {Box(0, 0, 10, 10), Box(4, 4, 6, 6)});
        AddPolygon(layer, {Box(20, 0, 30, 10)});
        layer.RemoveHoles(mode);
        if (mode == 0) {
            ASSERT_EQ(layer.ShapeCount(), 2);
            EXPECT_EQ(layer.Polygons(0)->Parts().GetCount(), 1);
            // With the hole gone the area is the full 100 and no longer 96.
            EXPECT_DOUBLE_EQ(layer.Polygons(0)->PolygonArea(), 100.0);
        } else if (mode == 1) {
            // Only the hole ring is left of the first polygon; the second had no hole.
            ASSERT_EQ(layer.ShapeCount(), 1);
            EXPECT_EQ(layer.Polygons(0)->ShapeExtent(), DoubleRect(4, 4, 6, 6));
            EXPECT_EQ(layer.GetExtent(), DoubleRect(4, 4, 6, 6));
        } else {
            // Mode 2 leaves the shapes as they were, hole included.
            EXPECT_EQ(layer.ShapeCount(), 2);
            EXPECT_EQ(layer.Polygons(0)->Parts().GetCount(), 2);
        }
    }
}

TEST(ShapeList, ParentsAndChildren) {
    // Held by pointers so that the test decides when the parent is destroyed.
    auto parent = std::make_unique<TKVRShapeList>();
    auto other = std::make_unique<TKVRShapeList>();
    auto* child = new TKVRShapeList;  // owned by its parent
    child->SetParent(parent.get());
    EXPECT_EQ(child->Role, 1);
    EXPECT_EQ(parent->Children(0), child);
    // Setting the same parent again must not list the child twice, as it would then be freed
    // twice.
    child->SetParent(parent.get());
    EXPECT_EQ(parent->ChildCount(), 1);
    // Moving to another parent leaves the first.
    child->SetParent(other.get());
    EXPECT_EQ(parent->ChildCount(), 0);
    EXPECT_EQ(other->Children(0), child);
    // A detached child has no owner. It is given a parent again below so that it gets freed.
    child->SetParent(nullptr);
    EXPECT_EQ(child->Role, 0);
    EXPECT_EQ(other->ChildCount(), 0);
    // An index past the end gives null here, whereas Shapes throws.
    EXPECT_EQ(other->Children(5), nullptr);
    child->SetParent(parent.get());
    parent.reset();  // frees the child too (checked by the sanitizer)
}

TEST(ShapeList, SplitPartsAndClear) {
    TKVRShapeList layer;
    auto* line = new TKVRLineShape(&layer);
    line->AddPart(MakePart({{0, 0}, {1, 0}}));
    line->AddPart(MakePart({{5, 5}, {6, 5}, {7, 5}}));
    // The line is replaced by one row per part, and the result is the number of rows. The part
    // with three vertices comes out first, so the order is not that of the parts. The old pointer
    // is not used after this call.
    EXPECT_EQ(layer.SplitParts(line), 2);
    ASSERT_EQ(layer.ShapeCount(), 2);
    EXPECT_EQ(static_cast<TKVRLineShape*>(layer.Shapes(0))->Part(0)->GetCount(), 3);
    EXPECT_EQ(static_cast<TKVRLineShape*>(layer.Shapes(1))->Part(0)->GetCount(), 2);

    TKVRShapeList points;
    points.ShapeType = stPoint;
    // In a point layer each vertex of the part becomes a row of its own.
    EXPECT_EQ(points.AddPartsAsShapes(MakePart({{1, 1}, {2, 2}, {3, 3}})), 3);
    EXPECT_EQ(points.GetExtent(), DoubleRect(1, 1, 3, 3));
    points.Clear();
    EXPECT_EQ(points.ShapeCount(), 0);
    // Clearing must reset the point count and the extent too, or later additions would build on
    // old values.
    EXPECT_EQ(points.TotalPoints, 0);
    EXPECT_TRUE(IsEmptyExtent(points.GetExtent()));
}

TEST(ShapeList, NewShapeAndUntypedLayers) {
    TKVRShapeList layer;
    EXPECT_EQ(layer.NewShape(), nullptr);  // adds an invisible untyped shape
    EXPECT_EQ(layer.ShapeCount(), 1);
    EXPECT_FALSE(layer.Shapes(0)->GetVisible());
    // The untyped shape is invisible, and trying to select it gives -1.
    EXPECT_EQ(layer.SelectShape(0), -1);
    layer.ShapeType = stMultipoint;
    // Once the layer has a type, NewShape creates a shape of that kind and returns it.
    EXPECT_NE(dynamic_cast<TKVRMultiPointShape*>(layer.NewShape()), nullptr);
    // The name is what follows the last separator, and both kinds of slash count. Without a
    // separator it equals the file name.
    layer.SetFileName(QStringLiteral("/data/area/deer.shp"));
    EXPECT_EQ(layer.Name, QStringLiteral("deer.shp"));
    layer.SetFileName(QStringLiteral("C:\\maps\\elk.shp"));
    EXPECT_EQ(layer.Name, QStringLiteral("elk.shp"));
    layer.SetFileName(QStringLiteral("bare.shp"));
    EXPECT_EQ(layer.Name, layer.FileName);
    const TGraphicStyles& own = layer.Styles();
    // The layer is handed its own styles, so the assignment must cope with source and target being
    // the same object.
    layer.SetStyles(&own);
    EXPECT_TRUE(layer.Styles().IsLayerStyle);
}

// A row without a shape (a null-shape record of a shapefile) stays in the table
// and is skipped by every pass over the layer's geometry.
TEST(ShapeList, RowsWithoutAShapeAreSkippedByEveryGeometryPass) {
    TKVRShapeList polygons;
    AddColumn(polygons, "NAME", ftString);
    AddPolygon(polygons, {Box(0, 0, 10, 10), Box(2, 2, 4, 4)});
    // A record created on its own joins the rows without a shape, between the two polygons.
    auto* bare = new TKVRDataRecord(polygons.Records());
    polygons.Table()->SetRecordValue(QStringLiteral("NAME"), QStringLiteral("no place"), bare);
    AddPolygon(polygons, {Box(20, 0, 25, 5)});
    polygons.ShapeType = stPolygon;
    ASSERT_EQ(polygons.ShapeCount(), 3);
    // A valid row without a shape gives null, while an index out of range throws, so callers must
    // check the pointer.
    EXPECT_EQ(polygons.Shapes(1), nullptr);
    EXPECT_EQ(Cell(polygons, "NAME", 1), QStringLiteral("no place"));

    EXPECT_EQ(polygons.GetExtent(), DoubleRect(0, 0, 25, 10));
    EXPECT_EQ(polygons.RecalcExtent(), DoubleRect(0, 0, 25, 10));
    // The first polygon counts 100 - 4 = 96 after its hole. The length, in contrast, adds the
    // hole's edge: 40 + 8 + 20.
    EXPECT_DOUBLE_EQ(double(polygons.TotalArea()), 96 + 25);
    EXPECT_DOUBLE_EQ(double(polygons.TotalLength()), 40 + 8 + 20);

    EXPECT_EQ(polygons.SelectShape(1), -1);
    EXPECT_EQ(polygons.SelectShape(2), 2);
    EXPECT_FALSE(polygons.UnselectShapeAt(1));
    EXPECT_EQ(polygons.ResetShape(1), nullptr);
    polygons.UnselectAll();
    EXPECT_TRUE(polygons.SelectedShapeList().empty());

    // An index no search would return, so the check below proves that it was written.
    int index = -7;
    polygons.NearestShape(22, 2, index);
    EXPECT_EQ(index, 2);
    // The range covers the bare row and runs one past the last row, and still finds row 2.
    EXPECT_EQ(polygons.FindPolygonAt(0, 3, 22, 2), 2);
    EXPECT_GE(polygons.NearestEdge(22, 6, index), 0);
    EXPECT_EQ(index, 2);

    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    TMapView view;
    view.XMin = 0, view.YMin = 0, view.XMax = 30, view.YMax = 30;
    view.Width = 60, view.Height = 60;
    // 30 map units across 60 pixels make 0.5 units per pixel.
    view.UnitsPerPixelX = view.UnitsPerPixelY = 0.5;
    polygons.View = view;
    polygons.ShowLabels = true;
    {
        QPainter painter(&image);
        EXPECT_TRUE(polygons.DrawOn(painter, view));
    }
    TDoubleRect drawn;
    // Nothing is checked afterwards; the call only has to get past the row without a shape.
    polygons.DrawInRect(DoubleRect(0, 0, 30, 30), drawn);

    TKVRShapeList buffers;
    EXPECT_TRUE(polygons.MakeBuffers(0, &buffers, 1.0));
    EXPECT_EQ(buffers.ShapeCount(), 1);
    TKVRShapeList copies;
    // There is no geometry to copy, so the result is null.
    EXPECT_EQ(polygons.CopyShapeToAt(1, &copies), nullptr);
    UpdateGeometryFields(1, &polygons);
    // Updating the geometry fields must leave the other cells of the bare row alone.
    EXPECT_EQ(Cell(polygons, "NAME", 1), QStringLiteral("no place"));

    polygons.MoveShapes(1, 1);
    EXPECT_EQ(polygons.GetExtent(), DoubleRect(1, 1, 26, 11));
    EXPECT_TRUE(polygons.StretchX(0, 2));
    EXPECT_TRUE(polygons.StretchY(0, 2));
    polygons.RemoveHoles(0);
    polygons.Sort({true}, QStringLiteral("NAME"));
    EXPECT_EQ(polygons.ShapeCount(), 3);
    // Sorting may have moved the bare row, so its place is looked up through the record.
    polygons.DeleteShape(polygons.Records()->IndexOf(bare)); // nothing for a row without a shape
    EXPECT_EQ(polygons.ShapeCount(), 3);

    // Points: nearest point and the visible points pass over the bare row.
    TKVRShapeList points;
    AddPoint(points, 1, 1);
    new TKVRDataRecord(points.Records());
    AddPoint(points, 5, 5);
    points.ShapeType = stPoint;
    EXPECT_DOUBLE_EQ(points.NearestPoint(4, 4, index), std::sqrt(2.0));
    // The bare row still takes up index 1, so the second point is row 2.
    EXPECT_EQ(index, 2);
    TDoublePointArray visible;
    points.GetVisiblePoints(visible);
    EXPECT_EQ(visible.GetCount(), 2);
    EXPECT_EQ(points.GetExtent(), DoubleRect(1, 1, 5, 5));
    // Clear also removes the row without a shape, unlike DeleteShape above.
    points.Clear();
    EXPECT_EQ(points.ShapeCount(), 0);
}

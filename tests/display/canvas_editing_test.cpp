// The canvas's editing commands: unselecting with a partial redraw, the
// clipboard layer, promotions, undo, and the liveness of shapes and layers
// the canvas and its undo list refer to.
#include <gtest/gtest.h>

#include "support/CanvasFixtures.h"
#include "model/support/geometry_fixtures.h"

#include <memory>
#include <random>

using namespace geofix;

namespace {

std::vector<TDoublePoint> Vertices(const TKVRManyPointsShape* shape, int part = 0) {
    std::vector<TDoublePoint> out;
    const TKVRShapePointArray* p = shape->Part(part);
    for (int i = 0; i < p->Count(); ++i) out.push_back(p->GetVertexXY(i));
    return out;
}

bool Same(const std::vector<TDoublePoint>& a, const std::vector<TDoublePoint>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::abs(a[i].X - b[i].X) > 1e-9 || std::abs(a[i].Y - b[i].Y) > 1e-9) return false;
    return true;
}

} // namespace

TEST(CanvasEditing, PromotionsFollowTheSourceType) {
    auto canvas = MakeCanvas(200, 200);
    TKVRShapeList squares;
    AddPolygon(squares, {Box(0, 0, 10, 10)});
    canvas->AddShapeList(&squares);
    squares.SelectShape(0);
    // A closed square gives four points, the closing vertex left out.
    TKVRShapeList points;
    points.ShapeType = stPoint;
    EXPECT_TRUE(canvas->PromoteShapesToPoint(&points));
    ASSERT_EQ(points.ShapeCount(), 4);
    EXPECT_DOUBLE_EQ(points.Points(2)->PointXY().X, 10);
    EXPECT_DOUBLE_EQ(points.Points(2)->PointXY().Y, 10);
    // The ring as a line drops its closing vertex.
    TKVRShapeList lines;
    lines.ShapeType = stLine;
    EXPECT_TRUE(canvas->PromoteShapesToLine(&lines, 1));
    ASSERT_EQ(lines.ShapeCount(), 1);
    EXPECT_EQ(lines.Lines(0)->PointCount(), 4);
    // Wrong target types change nothing.
    EXPECT_FALSE(canvas->PromoteShapesToPolygon(&lines, 1));
    EXPECT_FALSE(canvas->PromoteShapesToLine(&points, 1));
    EXPECT_EQ(lines.ShapeCount(), 1);

    // Points to a polygon: two points close to three vertices, one gives nothing.
    canvas->AddShapeList(&points);
    points.SelectShape(0);
    TKVRShapeList polygons;
    polygons.ShapeType = stPolygon;
    EXPECT_TRUE(canvas->PromoteShapesToPolygon(&polygons, 1));
    EXPECT_EQ(polygons.ShapeCount(), 0);
    points.SelectShape(1);
    points.SelectShape(2);
    points.SelectShape(3);
    EXPECT_TRUE(canvas->PromoteShapesToPolygon(&polygons, 1));
    ASSERT_EQ(polygons.ShapeCount(), 1);
    // The four corners, closed: the square again (shapely: Polygon([(0,0),(10,0),(10,10),(0,10)]).area == 100, is_valid).
    const auto ring = Vertices(polygons.Polygons(0));
    ASSERT_EQ(ring.size(), 5u);
    EXPECT_TRUE(Same({ring.front()}, {ring.back()}));
    EXPECT_NEAR(polygons.Polygons(0)->PolygonArea(), 100.0, 1e-9);

    // Lines to polygons: every part is closed with its first vertex.
    canvas->AddShapeList(&lines);
    lines.SelectShape(0);
    TKVRShapeList fromLines;
    fromLines.ShapeType = stPolygon;
    EXPECT_TRUE(canvas->PromoteShapesToPolygon(&fromLines, 1));
    ASSERT_EQ(fromLines.ShapeCount(), 1);
    EXPECT_EQ(fromLines.Polygons(0)->PointCount(), 5);

    // No target: a new layer "Unknown" of the target type goes on the canvas.
    const int before = canvas->LayerCount();
    EXPECT_TRUE(canvas->PromoteShapesToPolygon(nullptr, 1));
    EXPECT_EQ(canvas->LayerCount(), before + 1);
    std::unique_ptr<TKVRShapeList> made(canvas->GetShapeList(0));
    EXPECT_EQ(made->Name, "Unknown");
    EXPECT_EQ(made->ShapeType, stPolygon);
    EXPECT_EQ(made->ShapeCount(), 1);
}

TEST(CanvasEditing, CopyCutAndPaste) {
    auto canvas = MakeCanvas(200, 200);
    TKVRShapeList layer;
    layer.Name = "fixes";
    AddColumn(layer, "ID", ftString);
    for (int i = 0; i < 3; ++i) SetCell(layer, AddPoint(layer, i, i), "ID", QString("a%1").arg(i));
    canvas->AddShapeList(&layer);

    // Nothing selected still replaces the clipboard with an empty layer.
    TKVRShapeList* clip = canvas->CopySelectedShapes();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->Name, "Copied from fixes");
    EXPECT_EQ(clip->ShapeCount(), 0);

    layer.SelectShape(2);
    layer.SelectShape(0);
    clip = canvas->CopySelectedShapes();
    ASSERT_EQ(clip->ShapeCount(), 2);
    EXPECT_EQ(clip->ShapeType, stPoint);
    EXPECT_EQ(Cell(*clip, "ID", 0), "a2"); // selection order
    EXPECT_EQ(layer.ShapeCount(), 3);

    // Cut moves the shapes and their records; the layer keeps the rest.
    TKVRShapeObject* moved = layer.ShapeAt(0);
    clip = canvas->CutSelectedShapes();
    ASSERT_EQ(clip->ShapeCount(), 2);
    EXPECT_EQ(layer.ShapeCount(), 1);
    EXPECT_EQ(Cell(layer, "ID", 0), "a1");
    EXPECT_EQ(moved->Layer(), clip);
    EXPECT_TRUE(layer.SelectedShapeList().empty());

    std::unique_ptr<TKVRShapeList> pasted(canvas->PasteShapeList(clip));
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->ShapeCount(), 2);
    EXPECT_EQ(canvas->GetShapeList(0), pasted.get());
    EXPECT_EQ(canvas->PasteShapeList(nullptr), nullptr);
}

TEST(CanvasEditing, UndoRestoresMovesNewestFirst) {
    auto canvas = MakeCanvas(200, 200);
    TKVRShapeList lines;
    TKVRLineShape* line = AddLine(lines, {{{0, 0}, {5, 5}, {10, 0}}});
    canvas->AddShapeList(&lines);
    const auto original = Vertices(line);

    canvas->CurrentShape = line;
    canvas->PushUndo();
    line->Part(0)->SetVertexXY(1, 6, 6);
    const auto afterFirst = Vertices(line);
    canvas->PushUndo();
    line->Part(0)->SetVertexXY(1, 7, 9);
    ASSERT_EQ(canvas->UndoList().Count(), 2);

    canvas->UndoLastEdit();
    EXPECT_TRUE(Same(Vertices(line), afterFirst));
    canvas->UndoLastEdit();
    EXPECT_TRUE(Same(Vertices(line), original));
    EXPECT_DOUBLE_EQ(line->ShapeExtent().YMax, 5);
    EXPECT_EQ(canvas->UndoList().Count(), 0);
    canvas->UndoLastEdit(); // empty: nothing

    // A point takes its saved coordinates back.
    TKVRShapeList points;
    TKVRPointShape* p = AddPoint(points, 1, 2);
    canvas->AddShapeList(&points);
    canvas->CurrentShape = p;
    canvas->PushUndo();
    p->SetXY(3, 4);
    canvas->UndoLastEdit();
    EXPECT_DOUBLE_EQ(p->PointXY().X, 1);
    EXPECT_DOUBLE_EQ(p->PointXY().Y, 2);
}

TEST(CanvasEditing, UndoKeepsTheLastLimitEntries) {
    auto canvas = MakeCanvas(200, 200);
    TKVRShapeList points;
    TKVRPointShape* p = AddPoint(points, 0, 0);
    canvas->AddShapeList(&points);
    canvas->CurrentShape = p;
    canvas->UndoLimit = 3;
    for (int i = 1; i <= 5; ++i) {
        canvas->PushUndo();
        p->SetXY(i, i);
    }
    EXPECT_EQ(canvas->UndoList().Count(), 3);
    for (int i = 0; i < 3; ++i) canvas->UndoLastEdit();
    EXPECT_DOUBLE_EQ(p->PointXY().X, 2); // the moves from 0 and 1 fell off the list
}

TEST(CanvasEditing, UndoOfAGoneShapeOrLayerOnlyDropsTheEntry) {
    auto canvas = MakeCanvas(200, 200);
    TKVRShapeList kept;
    AddPoint(kept, 5, 5);
    canvas->AddShapeList(&kept);
    {
        // The edited layer is closed: the entry stays counted, undo drops it.
        auto closed = std::make_unique<TKVRShapeList>();
        TKVRPointShape* p = AddPoint(*closed, 1, 1);
        canvas->AddShapeList(closed.get());
        canvas->CurrentShape = p;
        canvas->PushUndo();
    }
    EXPECT_EQ(canvas->CurrentShape, nullptr);
    ASSERT_EQ(canvas->UndoList().Count(), 1);
    canvas->UndoLastEdit();
    EXPECT_EQ(canvas->UndoList().Count(), 0);

    // A shape freed from its layer.
    TKVRShapeList layer;
    TKVRPointShape* gone = AddPoint(layer, 1, 1);
    AddPoint(layer, 2, 2);
    canvas->AddShapeList(&layer);
    canvas->CurrentShape = gone;
    canvas->PushUndo();
    layer.RemoveShape(gone);
    EXPECT_EQ(canvas->CurrentShape, nullptr);
    canvas->UndoLastEdit();
    EXPECT_EQ(canvas->UndoList().Count(), 0);

    // A shape cut to the clipboard layer is not restored there.
    TKVRPointShape* cut = layer.Points(0);
    canvas->CurrentShape = cut;
    canvas->PushUndo();
    cut->SetXY(9, 9);
    layer.SelectShapeObject(cut);
    canvas->CutSelectedShapes();
    canvas->UndoLastEdit();
    EXPECT_DOUBLE_EQ(cut->PointXY().X, 9);
}

TEST(CanvasEditing, UnselectingRedrawsOnlyTheSelectionBox) {
    auto canvas = MakeCanvas(200, 200);
    TKVRShapeList layer;
    layer.Styles().Brush.SetColor(0x0000FF);
    layer.Styles().Brush.SetStyleCode(0);
    AddPolygon(layer, {Box(0, 0, 10, 10)});
    AddPolygon(layer, {Box(80, 80, 100, 100)});
    canvas->AddShapeList(&layer);
    canvas->RedrawLayers();
    const QImage before = canvas->BackBitmap().copy();
    layer.SelectShape(0);
    canvas->RedrawLayers();
    ASSERT_NE(canvas->BackBitmap(), before);
    // Marks a pixel far from the selected shape: the partial redraw leaves it.
    const QPoint far = canvas->MapToScreen(TDoublePoint{90, 90});
    const_cast<QImage&>(canvas->BackBitmap()).setPixel(far, qRgb(1, 2, 3));
    EXPECT_FALSE(canvas->UnselectAllLayers(Qt::ControlModifier));
    EXPECT_TRUE(canvas->UnselectAllLayers());
    EXPECT_EQ(canvas->BackBitmap().pixel(far), qRgb(1, 2, 3));
    QImage expected = before;
    expected.setPixel(far, qRgb(1, 2, 3));
    EXPECT_EQ(canvas->BackBitmap(), expected);
    EXPECT_FALSE(canvas->UnselectAllLayers());
}

// On a busy map the rubber-band selection and its unselecting redraw, which
// draw only the shapes the layers' grids name for the box (and those whose
// symbols reach into it from outside), leave exactly the picture of a full
// redraw. Shapes of one layer do not overlap, as the box redraw stacks them
// from the last row up.
TEST(CanvasEditing, BoxRedrawsOfABusyMapMatchAFullRedraw) {
    auto canvas = MakeCanvas(300, 200);
    canvas->SetEdgeBuffer(0);
    std::mt19937_64 gen(3);
    std::uniform_real_distribution<double> jitter(-1.5, 1.5);
    TKVRShapeList points, polygons;
    polygons.Styles().Brush.SetColor(0x00FF00);
    polygons.Styles().Brush.SetStyleCode(0);
    for (int i = 0; i < 15; ++i)
        for (int j = 0; j < 10; ++j) {
            const double x = i * 10.0, y = j * 10.0;
            AddPoint(points, x + 2 + jitter(gen), y + 2 + jitter(gen));
            AddPolygon(polygons, {Box(x + 5, y + 5, x + 8.5 + jitter(gen), y + 8.5 + jitter(gen))});
        }
    canvas->AddShapeList(&polygons);
    canvas->AddShapeList(&points);
    canvas->RedrawLayers();
    const QImage before = canvas->BackBitmap().copy();
    const QRect band(QPoint(100, 60), QPoint(170, 120));
    for (TKVRShapeList* layer : {&points, &polygons}) {
        canvas->SetActiveShapeList(layer);
        canvas->SelectInRect(band);
        ASSERT_GT(layer->SelectedShapeList().size(), 3u);
    }
    const QImage selected = canvas->BackBitmap().copy();
    canvas->RedrawLayers();
    EXPECT_EQ(selected, canvas->BackBitmap());
    EXPECT_NE(selected, before);
    EXPECT_TRUE(canvas->UnselectAllLayers());
    EXPECT_EQ(canvas->BackBitmap(), before);
}

// A point just outside the redrawn pixels still reaches into them with its
// symbol: the box redraw draws it again instead of wiping that part of it.
TEST(CanvasEditing, BoxRedrawKeepsSymbolsReachingInFromOutside) {
    auto canvas = MakeCanvas(300, 200);
    canvas->SetEdgeBuffer(0);
    TKVRShapeList points, polygons;
    polygons.Styles().Brush.SetColor(0x00FF00);
    polygons.Styles().Brush.SetStyleCode(0);
    AddPolygon(polygons, {Box(50, 50, 60, 60)});
    // The redraw widens the polygon's pixels by 8 (marker size 2, pen 1); the
    // point 3 pixels beyond that reaches 1 pixel in with its radius of 4.
    for (TDoublePoint p : {TDoublePoint{0, 0}, TDoublePoint{150, 100}, TDoublePoint{100, 55}}) AddPoint(points, p.X, p.Y);
    canvas->AddShapeList(&polygons);
    canvas->AddShapeList(&points);
    canvas->RedrawLayers();
    const QPoint edge = canvas->MapToScreen(TDoublePoint{60, 55});
    const TDoublePoint outside = canvas->ScreenToMapRaw(edge.x() + 8 + 3, edge.y());
    static_cast<TKVRPointShape*>(points.ShapeAt(2))->SetXY(outside.X, outside.Y);
    canvas->RedrawLayers();
    ASSERT_EQ(canvas->MapToScreen(outside).x(), edge.x() + 11);
    canvas->SetActiveShapeList(&polygons);
    canvas->SelectInRect(QRect(QPoint(90, 70), QPoint(130, 130)));
    ASSERT_EQ(polygons.SelectedShapeList().size(), 1u);
    const QImage partial = canvas->BackBitmap().copy();
    canvas->RedrawLayers();
    EXPECT_EQ(partial, canvas->BackBitmap());
}

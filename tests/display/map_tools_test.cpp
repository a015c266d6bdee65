// The canvas's mouse tools: the state machine on a fake host (cursors,
// events, rubber bands, zoom, pan, distance arrow) and on a real offscreen
// canvas driven by Qt mouse events (picking, selection, vertex edits,
// cutting, digitising with measures checked against shapely).
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include "display/MapTools.h"
#include "support/CanvasFixtures.h"
#include "model/support/geometry_fixtures.h"

#include <cmath>
#include <numbers>

using namespace geofix;

namespace {

// A host whose map is the pixel grid with y upwards from 100: map (x, 100 - y).
struct FakeHost : IMapToolHost {
    TMapView view;
    TDoubleRect extent{0, 0, 200, 100};
    int zoomLevel = 0;
    std::vector<TDoubleRect> zooms;
    std::vector<TToolEvent> events;
    std::set<TToolEvent> handle;
    QStringList cursors;
    int redraws = 0;
    TKVRShapeObject* current = nullptr;
    TKVRShapeList* active = nullptr;
    std::vector<TKVRShapeList*> layers;
    FakeHost() {
        view.XMin = 0;
        view.YMin = 0;
        view.XMax = 200;
        view.YMax = 100;
        view.Width = 200;
        view.Height = 100;
        view.UnitsPerPixelX = view.UnitsPerPixelY = 1;
    }
    QSize ClientSize() const override { return QSize(200, 100); }
    const TMapView& ToolView() const override { return view; }
    TDoublePoint ToolScreenToMap(int x, int y) override { return {double(x), 100.0 - y}; }
    TDoublePoint ToolScreenToMapRaw(int x, int y) override { return {double(x), 100.0 - y}; }
    int ShapeLayerCount() const override { return int(layers.size()); }
    TKVRShapeList* ShapeLayer(int i) const override { return i >= 0 && i < int(layers.size()) ? layers[i] : nullptr; }
    TKVRShapeList* ActiveLayer() const override { return active; }
    void SetActiveLayer(TKVRShapeList* layer, bool) override { active = layer; }
    TKVRShapeObject* Current() const override { return current; }
    void SetCurrent(TKVRShapeObject* shape) override { current = shape; }
    bool UnselectAll(Qt::KeyboardModifiers) override { return false; }
    void PushUndo() override {}
    void Blink(TKVRShapeList*, int) override {}
    TDoubleRect ToolExtent() const override { return extent; }
    void SetToolExtent(const TDoubleRect& box) override { extent = box; }
    void ZoomTo(const TDoubleRect& box) override {
        zooms.push_back(box);
        ++zoomLevel;
    }
    int& ToolZoomLevel() override { return zoomLevel; }
    TDoubleRect ZoomHistoryAt(int) const override { return TDoubleRect{-100, -100, 300, 200}; }
    void IncludeBox(const TDoubleRect&) override {}
    void ClearBack() override {}
    void Redraw() override { ++redraws; }
    void RedrawBox(const TDoubleRect&) override {}
    void DrawShapeToBack(TKVRShapeList*, TKVRShapeObject*) override {}
    void DrawDistanceToBack(QPoint, QPoint, QPoint, QPoint) override {}
    void UpdateFeedback() override {}
    void RepaintGrid(TKVRShapeList*) override {}
    void SetToolCursor(const QString& name) override { cursors << name; }
    void SetBusy(bool) override {}
    int ScrollButtonUnder(int, int) const override { return 0; }
    bool ScrollingOn() const override { return false; }
    void ScrollButtonPushed(int, bool) override {}
    void ScrollBy(int) override {}
    bool Fire(TToolEvent e, Qt::MouseButton, Qt::KeyboardModifiers, int, int) override {
        events.push_back(e);
        return handle.count(e) > 0;
    }
    void Notify(TToolNotify) override {}
    void AfterShapeAdded(TKVRShapeObject*) override {}
};

void Press(TMapToolMachine& t, int x, int y, Qt::MouseButton b = Qt::LeftButton) { t.MouseDown(b, b, {}, x, y); }
void Move(TMapToolMachine& t, int x, int y, Qt::MouseButtons b = Qt::LeftButton) { t.MouseMove(b, {}, x, y); }
void Release(TMapToolMachine& t, int x, int y, Qt::MouseButton b = Qt::LeftButton) { t.MouseUp(b, {}, x, y); }

// Qt mouse events on a real canvas.
void Send(TKVRGISImage& c, QEvent::Type type, QPoint p, Qt::MouseButton b, Qt::MouseButtons bs,
          Qt::KeyboardModifiers m = {}) {
    QMouseEvent e(type, QPointF(p), QPointF(p), QPointF(p), b, bs, m);
    QApplication::sendEvent(&c, &e);
}
void Click(TKVRGISImage& c, QPoint p, Qt::KeyboardModifiers m = {}) {
    Send(c, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, m);
    Send(c, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, m);
}
void DoubleClick(TKVRGISImage& c, QPoint p) {
    Click(c, p);
    Send(c, QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    Send(c, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
}
void Hover(TKVRGISImage& c, QPoint p) { Send(c, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton); }
void Drag(TKVRGISImage& c, QPoint a, QPoint b) {
    Send(c, QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
    Send(c, QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton);
    Send(c, QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
}

// A 220 x 110 canvas showing the map 0..200 x 0..100 with its 5 % margin at
// one unit a pixel: map (x, y) is pixel (x + 10, 105 - y).
QPoint Px(int x, int y) { return QPoint(x + 10, 105 - y); }

struct Scene {
    std::unique_ptr<TKVRGISImage> canvas = MakeCanvas(220, 110);
    TKVRShapeList frame;
    Scene() {
        frame.ToolTarget = false;
        AddLine(frame, {{{0, 0}, {200, 100}}});
        canvas->AddShapeList(&frame);
    }
    void Add(TKVRShapeList& layer) {
        canvas->AddShapeList(&layer);
        canvas->RedrawLayers();
    }
};

std::vector<TDoublePoint> VerticesOf(const TKVRManyPointsShape* shape, int part = 0) {
    std::vector<TDoublePoint> out;
    for (int i = 0; i < shape->Part(part)->Count(); ++i) out.push_back(shape->Part(part)->GetVertexXY(i));
    return out;
}

} // namespace

TEST(MapTools, ModesSetTheirCursorsAndShapeKinds) {
    const struct {
        TMode mode;
        const char* cursor;
        int kind;
    } cases[] = {{moDefault, "", 0},           {moCut, "CUTLINE", 0},     {moZoomIn, "ZOOMIN", 0},
                 {moZoomOut, "ZOOMOUT", 0},    {moPan, "OpenHand", 0},    {moCloseHand, "CloseHand", 0},
                 {moIDShape, "IDShape", 0},    {moIDPoint, "IDPoint", 0}, {moDistance, "Distance", 0},
                 {moPick, "Pick", 0},          {moNodeAdd, "NodeAdd", 0}, {moNodePick, "NodePick", 0},
                 {moNodeDelete, "NodeDelete", 0}, {moNewRect, "NEWRECT", 4}, {moNewEllipse, "NewEllipse", 3},
                 {moNewLine, "NewLine", 2},    {moNewPolygon, "NewPolygon", 5}, {moNewPoint, "NewPoint", 1},
                 {moNone, "", 0}};
    FakeHost host;
    TMapToolMachine tools(host);
    for (const auto& c : cases) {
        tools.SetMode(c.mode);
        EXPECT_EQ(host.cursors.back(), c.cursor) << c.mode;
        EXPECT_EQ(tools.DrawingShapeKind(), c.kind) << c.mode;
    }
    EXPECT_EQ(CanvasCursorList().size(), 19u);
    // With the mode cursor off, cursor and shape kind keep their values.
    tools.SetMode(moNewLine);
    tools.SetModeCursorOff(true);
    tools.SetMode(moZoomIn);
    EXPECT_EQ(host.cursors.back(), "NewLine");
    EXPECT_EQ(tools.DrawingShapeKind(), 2);
    EXPECT_EQ(tools.Mode(), moZoomIn);
}

TEST(MapTools, ZoomPanAndRubberBandsOnAFakeHost) {
    FakeHost host;
    TMapToolMachine tools(host);
    // A zoom-in click gives a box of no size at the click; a handled event skips it.
    tools.SetMode(moZoomIn);
    Press(tools, 50, 40);
    EXPECT_EQ(tools.Band(), TMapToolMachine::TBand::Dotted);
    Release(tools, 50, 40);
    ASSERT_EQ(host.zooms.size(), 1u);
    EXPECT_EQ(host.zooms[0], (TDoubleRect{50, 60, 50, 60}));
    EXPECT_EQ(tools.Band(), TMapToolMachine::TBand::None);
    host.handle.insert(TToolEvent::ZoomIn);
    Press(tools, 50, 40);
    Release(tools, 50, 40);
    EXPECT_EQ(host.zooms.size(), 1u);
    host.handle.clear();

    // Pan: press, drag, release moves the extent by the drag and returns to the open hand.
    tools.SetMode(moPan);
    Press(tools, 100, 50);
    EXPECT_EQ(tools.Mode(), moCloseHand);
    EXPECT_EQ(host.cursors.back(), "CloseHand");
    Move(tools, 110, 45);
    Move(tools, 130, 40);
    EXPECT_TRUE(tools.PanActive());
    EXPECT_EQ(tools.PanOffset(), QPoint(30, -10));
    const int redraws = host.redraws;
    Release(tools, 130, 40);
    EXPECT_EQ(host.redraws, redraws + 1); // only at the release
    EXPECT_EQ(host.extent, (TDoubleRect{-30, -10, 170, 90}));
    EXPECT_EQ(tools.Mode(), moOpenHand);

    // A right-button release fires OnSelectShape only when there is a current shape.
    TKVRShapeList layer;
    host.current = AddPoint(layer, 1, 1);
    tools.SetMode(moDefault);
    host.events.clear();
    Press(tools, 10, 10, Qt::RightButton);
    Release(tools, 10, 10, Qt::RightButton);
    EXPECT_EQ(host.events, (std::vector<TToolEvent>{TToolEvent::MouseDown, TToolEvent::MouseUp,
                                                    TToolEvent::SelectShape}));
    // A release without a press does nothing.
    host.events.clear();
    Release(tools, 10, 10);
    EXPECT_TRUE(host.events.empty());
}

TEST(MapTools, DistanceArrowHeadCorners) {
    FakeHost host;
    TMapToolMachine tools(host);
    tools.SetMode(moDistance);
    Press(tools, 10, 50);
    Move(tools, 110, 50);
    ASSERT_TRUE(tools.DistanceShown());
    // ArrowSize 15: cos(pi/8) x 15 = 13.86 -> 14 pixels back, sin(pi/8) x 15 = 5.74 -> 6 pixels aside.
    const int back = int(std::lround(15 * std::cos(std::numbers::pi / 8)));
    const int side = int(std::lround(15 * std::sin(std::numbers::pi / 8)));
    EXPECT_EQ(tools.ArrowCorner1(), QPoint(110 - back, 50 + side));
    EXPECT_EQ(tools.ArrowCorner2(), QPoint(110 - back, 50 - side));
    const long distances = std::count(host.events.begin(), host.events.end(), TToolEvent::Distance);
    EXPECT_EQ(distances, 2);
    Release(tools, 110, 50);
    EXPECT_FALSE(tools.DistanceShown());
}

TEST(MapTools, ClickZoomHalvesTheViewAroundTheClick) {
    Scene scene;
    scene.canvas->SetMode(moZoomIn);
    Click(*scene.canvas, Px(50, 60));
    const TDoubleRect e = scene.canvas->Extent();
    EXPECT_DOUBLE_EQ(e.XMax - e.XMin, 110); // half the 220-unit view
    EXPECT_DOUBLE_EQ(e.YMax - e.YMin, 55);
    EXPECT_DOUBLE_EQ((e.XMin + e.XMax) / 2, 50);
    EXPECT_DOUBLE_EQ((e.YMin + e.YMax) / 2, 60);
    EXPECT_EQ(scene.canvas->ZoomLevel, 1);
    // The zoom-out tool goes back.
    scene.canvas->SetMode(moZoomOut);
    Click(*scene.canvas, Px(10, 10));
    EXPECT_EQ(scene.canvas->ZoomLevel, 0);
    EXPECT_DOUBLE_EQ(scene.canvas->Extent().XMax, 200);
}

TEST(MapTools, PickingTogglesWithCtrlAndAcceptsPointsNearTheOrigin) {
    Scene scene;
    TKVRShapeList points;
    TKVRPointShape* origin = AddPoint(points, 0.4, 0.4); // picking near map 0 must work
    TKVRPointShape* other = AddPoint(points, 50, 50);
    scene.Add(points);
    scene.canvas->SetMode(moDefault);
    Click(*scene.canvas, Px(0, 0));
    EXPECT_EQ(scene.canvas->CurrentShape, origin);
    EXPECT_TRUE(origin->Selected());
    Click(*scene.canvas, Px(50, 50), Qt::ControlModifier);
    EXPECT_TRUE(origin->Selected());
    EXPECT_TRUE(other->Selected());
    Click(*scene.canvas, Px(50, 50), Qt::ControlModifier);
    EXPECT_FALSE(other->Selected());
    // Without Ctrl a click selects only what it hits; a click on nothing clears.
    Click(*scene.canvas, Px(50, 50));
    EXPECT_FALSE(origin->Selected());
    EXPECT_TRUE(other->Selected());
    Click(*scene.canvas, Px(150, 80));
    EXPECT_EQ(scene.canvas->CurrentShape, nullptr);
    EXPECT_TRUE(points.SelectedShapeList().empty());
    // A rubber band selects what it overlaps.
    Drag(*scene.canvas, Px(40, 40), Px(60, 60));
    EXPECT_EQ(points.SelectedShapeList(), std::vector<TKVRShapeObject*>{other});
    EXPECT_EQ(scene.canvas->CurrentShape, other);

    // In moPick a press on empty map unselects, clears the active layer and stays in moPick.
    scene.canvas->SetMode(moPick);
    Click(*scene.canvas, Px(150, 80));
    EXPECT_EQ(scene.canvas->ActiveShapeList(), nullptr);
    EXPECT_EQ(scene.canvas->Mode(), moPick);
    EXPECT_TRUE(points.SelectedShapeList().empty());
}

TEST(MapTools, DraggingAVertexAndUndoingIt) {
    Scene scene;
    TKVRShapeList lines;
    TKVRLineShape* line = AddLine(lines, {{{20, 20}, {100, 50}, {180, 20}}});
    scene.Add(lines);
    scene.canvas->SetMode(moPick);
    Click(*scene.canvas, Px(60, 35)); // on the first segment
    ASSERT_EQ(scene.canvas->CurrentShape, line);
    Hover(*scene.canvas, Px(100, 50)); // over vertex 1
    EXPECT_EQ(scene.canvas->Mode(), moNodePick);
    Drag(*scene.canvas, Px(100, 50), Px(110, 70));
    EXPECT_EQ(VerticesOf(line)[1], (TDoublePoint{110, 70}));
    EXPECT_EQ(scene.canvas->Mode(), moPick);
    scene.canvas->UndoLastEdit();
    EXPECT_EQ(VerticesOf(line)[1], (TDoublePoint{100, 50}));
}

TEST(MapTools, NodeDeleteActsOnReleaseAndKeepsRingsClosed) {
    Scene scene;
    TKVRShapeList polygons;
    TKVRPolygonShape* square = AddPolygon(polygons, {{{20, 20}, {20, 80}, {60, 80}, {100, 80}, {100, 20}, {20, 20}}});
    scene.Add(polygons);
    scene.canvas->SetMode(moNodeDelete);
    Click(*scene.canvas, Px(30, 50)); // inside the polygon
    ASSERT_EQ(scene.canvas->CurrentShape, square);
    Hover(*scene.canvas, Px(60, 80)); // vertex 2
    // The press over a vertex with the hot cursor does nothing; the release deletes it.
    Send(*scene.canvas, QEvent::MouseButtonPress, Px(60, 80), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(square->Part(0)->Count(), 6);
    Send(*scene.canvas, QEvent::MouseButtonRelease, Px(60, 80), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(square->Part(0)->Count(), 5);
    // Deleting the first vertex re-closes the ring on the new first vertex.
    Hover(*scene.canvas, Px(20, 20));
    Click(*scene.canvas, Px(20, 20));
    const auto ring = VerticesOf(square);
    ASSERT_EQ(ring.size(), 4u);
    EXPECT_EQ(ring.front(), (TDoublePoint{20, 80}));
    EXPECT_EQ(ring.back(), ring.front());
    // A ring of three corners keeps them.
    Hover(*scene.canvas, Px(100, 20));
    Click(*scene.canvas, Px(100, 20));
    EXPECT_EQ(square->Part(0)->Count(), 4);
}

TEST(MapTools, CutSplitsALineAndRefusesEndsAndPoints) {
    Scene scene;
    TKVRShapeList lines;
    TKVRLineShape* line = AddLine(lines, {{{10, 50}, {40, 50}, {70, 50}, {100, 50}, {130, 50}}});
    scene.Add(lines);
    scene.canvas->SetMode(moDefault);
    Click(*scene.canvas, Px(25, 50));
    ASSERT_EQ(scene.canvas->CurrentShape, line);
    scene.canvas->SetMode(moCut);
    Click(*scene.canvas, Px(10, 50)); // the first vertex: refused
    EXPECT_EQ(line->PartCount(), 1);
    Click(*scene.canvas, Px(70, 50)); // vertex 2
    ASSERT_EQ(line->PartCount(), 2);
    EXPECT_EQ(VerticesOf(line, 0), (std::vector<TDoublePoint>{{10, 50}, {40, 50}, {70, 50}}));
    EXPECT_EQ(VerticesOf(line, 1), (std::vector<TDoublePoint>{{100, 50}, {130, 50}}));

    // A point under the cut tool changes nothing (it used to delete the layer's first shape).
    TKVRShapeList points;
    AddPoint(points, 5, 5);
    TKVRPointShape* p = AddPoint(points, 150, 50);
    scene.Add(points);
    scene.canvas->CurrentShape = p;
    Click(*scene.canvas, Px(150, 50));
    EXPECT_EQ(points.ShapeCount(), 2);
}

TEST(MapTools, DigitisedPolygonFillsAreaAndPerimeter) {
    Scene scene;
    TKVRShapeList area;
    area.ShapeType = stPolygon;
    AddColumn(area, "AREA", ftFloat);
    AddColumn(area, "PERIMETER", ftFloat);
    scene.Add(area);
    scene.canvas->SetMode(moNewPolygon);
    Click(*scene.canvas, Px(20, 20));
    Click(*scene.canvas, Px(120, 20));
    DoubleClick(*scene.canvas, Px(120, 80));
    ASSERT_EQ(area.ShapeCount(), 1);
    // The first click's press and release both count; the double click adds no vertex.
    const auto ring = VerticesOf(area.Polygons(0));
    EXPECT_EQ(ring, (std::vector<TDoublePoint>{{20, 20}, {20, 20}, {120, 20}, {120, 80}, {20, 20}}));
    // shapely: Polygon([(20,20),(20,20),(120,20),(120,80),(20,20)]) -> area 3000.0, length 276.619037896906, valid
    EXPECT_NEAR(area.Polygons(0)->PolygonPerimeter(), 276.619037896906, 1e-9);
    // The cells hold the column's four decimals.
    EXPECT_NEAR(Cell(area, "AREA", 0).toDouble(), 3000.0, 1e-9);
    EXPECT_NEAR(Cell(area, "PERIMETER", 0).toDouble(), 276.619037896906, 5e-5);

    // A line layer active in the polygon mode makes a line.
    TKVRShapeList track;
    track.ShapeType = stLine;
    scene.Add(track);
    Click(*scene.canvas, Px(10, 90));
    DoubleClick(*scene.canvas, Px(50, 90));
    ASSERT_EQ(track.ShapeCount(), 1);
    EXPECT_EQ(track.ShapeAt(0)->ShapeType(), stLine);
    EXPECT_EQ(track.Lines(0)->PointCount(), 3);
}

TEST(MapTools, AbandonedShapesAreFinishedOrRemoved) {
    Scene scene;
    TKVRShapeList area;
    area.ShapeType = stPolygon;
    AddColumn(area, "AREA", ftFloat);
    scene.Add(area);
    scene.canvas->SetMode(moNewPolygon);
    // Two corners only: the mode change removes the shape with its record.
    Click(*scene.canvas, Px(20, 20));
    Click(*scene.canvas, Px(120, 20));
    EXPECT_EQ(area.ShapeCount(), 1);
    scene.canvas->SetMode(moDefault);
    EXPECT_EQ(area.ShapeCount(), 0);
    EXPECT_EQ(area.Records()->RecordCount(), 0);
    // Three corners: it is finished and closed.
    scene.canvas->SetMode(moNewPolygon);
    Click(*scene.canvas, Px(20, 20));
    Click(*scene.canvas, Px(120, 20));
    Click(*scene.canvas, Px(120, 80));
    scene.canvas->SetMode(moPan);
    ASSERT_EQ(area.ShapeCount(), 1);
    const auto ring = VerticesOf(area.Polygons(0));
    EXPECT_EQ(ring.back(), ring.front());
    EXPECT_NEAR(Cell(area, "AREA", 0).toDouble(), 3000.0, 1e-9);

    // A shape-less last record is removed only when all its cells are empty.
    TKVRShapeList fixes;
    fixes.ShapeType = stPoint;
    AddColumn(fixes, "ID", ftString);
    scene.Add(fixes);
    fixes.AddShape(nullptr);
    fixes.Records()->GetRecord(0)->SetValue(0, "kept");
    scene.canvas->SetMode(moNewPoint);
    Click(*scene.canvas, Px(30, 70));
    EXPECT_EQ(fixes.Records()->RecordCount(), 2);
    fixes.AddShape(nullptr);
    Click(*scene.canvas, Px(40, 70));
    EXPECT_EQ(fixes.Records()->RecordCount(), 3);
    EXPECT_EQ(fixes.Points(2)->PointXY(), (TDoublePoint{40, 70}));
}

TEST(MapTools, EllipseOfNinetyOneVertices) {
    Scene scene;
    TKVRShapeList area;
    area.ShapeType = stPolygon;
    AddColumn(area, "AREA", ftFloat);
    scene.Add(area);
    scene.canvas->SetMode(moNewEllipse);
    Drag(*scene.canvas, Px(100, 50), Px(140, 30));
    ASSERT_EQ(area.ShapeCount(), 1);
    const auto ring = VerticesOf(area.Polygons(0));
    ASSERT_EQ(ring.size(), 91u);
    EXPECT_EQ(ring.back(), ring.front());
    EXPECT_NEAR(ring[0].X, 140, 1e-9);
    // shapely: centre (100, 50), radii (40, -20), 4-degree steps -> area 2511.233054788512, valid
    EXPECT_NEAR(area.Polygons(0)->PolygonArea(), 2511.233054788512, 1e-9);
    EXPECT_NEAR(Cell(area, "AREA", 0).toDouble(), 2511.233054788512, 5e-5);
    // A box of no height makes nothing.
    scene.canvas->SetMode(moNewRect);
    Drag(*scene.canvas, Px(10, 90), Px(60, 90));
    EXPECT_EQ(area.ShapeCount(), 1);
    Drag(*scene.canvas, Px(10, 90), Px(60, 70));
    ASSERT_EQ(area.ShapeCount(), 2);
    EXPECT_EQ(VerticesOf(area.Polygons(1)),
              (std::vector<TDoublePoint>{{10, 90}, {60, 90}, {60, 70}, {10, 70}, {10, 90}}));
}

TEST(MapTools, FreedShapesLeaveTheTools) {
    Scene scene;
    TKVRShapeList lines;
    lines.ShapeType = stLine;
    scene.Add(lines);
    scene.canvas->SetMode(moNewLine);
    Click(*scene.canvas, Px(10, 90));
    Click(*scene.canvas, Px(50, 90));
    ASSERT_TRUE(scene.canvas->Tools().ShapeInProgress());
    lines.DeleteShape(0);
    EXPECT_FALSE(scene.canvas->Tools().ShapeInProgress());
    // The next click starts a new shape instead of appending to the freed one.
    Click(*scene.canvas, Px(60, 90));
    EXPECT_EQ(lines.ShapeCount(), 1);
    scene.canvas->SetMode(moDefault);
}

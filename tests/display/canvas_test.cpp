// The map canvas: layer lists and drawing order, extent, zoom and coordinate
// conversions, property ranges, painting into the back bitmap, and links
// between layers and canvas when either is destroyed.
#include <gtest/gtest.h>

#include "data/GISReadWrite.h"
#include "support/CanvasFixtures.h"
#include "model/support/geometry_fixtures.h"

#include <memory>

using namespace geofix;

namespace {


std::unique_ptr<TKVRShapeList> PointLayer(std::initializer_list<TDoublePoint> points) {
    auto layer = std::make_unique<TKVRShapeList>();
    for (const TDoublePoint& p : points) AddPoint(*layer, p.X, p.Y);
    return layer;
}

std::unique_ptr<TKVRShapeList> FilledBox(double x0, double y0, double x1, double y1, TModelColor fill) {
    auto layer = std::make_unique<TKVRShapeList>();
    layer->Styles().Brush.SetColor(fill);
    layer->Styles().Brush.SetStyleCode(0);
    layer->Styles().Pen.Color = fill;
    AddPolygon(*layer, {Box(x0, y0, x1, y1)});
    return layer;
}


} // namespace

TEST(Canvas, ChildLayersFollowTheirParent) {
    auto canvas = MakeCanvas();
    auto parent = PointLayer({{0, 0}, {10, 10}});
    auto other = PointLayer({{5, 5}});
    auto* c1 = new TKVRShapeList;
    auto* c2 = new TKVRShapeList;
    auto* c3 = new TKVRShapeList;
    for (TKVRShapeList* c : {c1, c2, c3}) c->SetParent(parent.get()); // owned by the parent
    canvas->AddShapeList(parent.get());
    canvas->AddShapeList(c1);
    canvas->AddShapeList(c2);
    canvas->AddShapeList(other.get()); // no parent: on top
    EXPECT_EQ(canvas->InsertShapeList(1, c3), 4);
    const std::vector<TKVRShapeList*> expected{other.get(), parent.get(), c1, c2, c3};
    EXPECT_EQ(canvas->ShapeLists, expected);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(canvas->GetLayer(i), expected[std::size_t(i)]);
    EXPECT_EQ(canvas->ActiveShapeList(), c3);
    EXPECT_EQ(canvas->InsertShapeList(0, nullptr), 0);

    // Moving a layer to another canvas takes it off the first.
    auto second = MakeCanvas();
    second->AddShapeList(other.get());
    EXPECT_EQ(canvas->LayerCount(), 4);
    EXPECT_EQ(other->MapCanvas, second.get());
    // Adding a layer again does not list it twice.
    second->AddShapeList(other.get());
    EXPECT_EQ(second->LayerCount(), 1);
}

TEST(Canvas, FirstLayerReplacesTheWorldExtent) {
    EXPECT_EQ(TKVRGISImage().Extent(), (TDoubleRect{-180, -90, 180, 90}));
    auto canvas = MakeCanvas(200, 100);
    auto layer = PointLayer({{10, 10}, {30, 20}});
    canvas->AddShapeList(layer.get());
    EXPECT_EQ(canvas->Extent(), (TDoubleRect{10, 10, 30, 20}));
    // The view adds the 5 % margin to the box fitted to 200 x 100 pixels.
    const TMapView& v = canvas->View();
    EXPECT_DOUBLE_EQ(v.XMin, 9);
    EXPECT_DOUBLE_EQ(v.XMax, 31);
    EXPECT_DOUBLE_EQ(v.YMin, 9.5);
    EXPECT_DOUBLE_EQ(v.YMax, 20.5);
    EXPECT_DOUBLE_EQ(v.UnitsPerPixelX, 0.11);
    EXPECT_EQ(layer->View.XMin, v.XMin);
    EXPECT_EQ(canvas->MapToScreen({20, 15}), QPoint(100, 50));
    const TDoublePoint p = canvas->ScreenToMap(100, 50);
    EXPECT_NEAR(p.X, 20, 1e-9);
    EXPECT_NEAR(p.Y, 15, 1e-9);
}

// Two layers far apart: once one is closed or hidden, the full view (the
// extent, the layers' extent printing uses, and the way back from a zoom) is
// that of the other alone.
TEST(Canvas, FullViewFollowsTheLayersLeft) {
    const TDoubleRect nearBox{10, 10, 30, 20}, farBox{5000, 5000, 5020, 5010};
    const auto fits = [](const TDoubleRect& outer, const TDoubleRect& inner) {
        return outer.XMin <= inner.XMin && outer.YMin <= inner.YMin && outer.XMax >= inner.XMax &&
               outer.YMax >= inner.YMax && (outer.XMax - outer.XMin) < 100 && (outer.YMax - outer.YMin) < 100;
    };
    for (const char* how : {"close", "hide", "close while zoomed"}) {
        SCOPED_TRACE(how);
        auto canvas = MakeCanvas(200, 100);
        auto kept = PointLayer({{10, 10}, {30, 20}});
        auto gone = PointLayer({{5000, 5000}, {5020, 5010}});
        canvas->AddShapeList(kept.get());
        canvas->AddShapeList(gone.get());
        ASSERT_FALSE(fits(canvas->Extent(), nearBox));
        const bool zoomed = std::string(how) == "close while zoomed";
        if (zoomed) {
            canvas->ZoomToExtent(TDoubleRect{15, 12, 25, 18});
            ASSERT_GT(canvas->ZoomLevel, 0);
        }
        if (std::string(how) == "hide") {
            gone->Visible = false;
            canvas->LayersChanged();
        } else {
            gone.reset();  // closing a layer takes it off its canvas
        }
        EXPECT_TRUE(fits(canvas->LayersExtent(), nearBox));
        if (zoomed) {
            EXPECT_EQ(canvas->Extent(), (TDoubleRect{15, 12, 25, 18}));  // the zoom stays
            canvas->ResetZoom();                                          // the full-extent button
        }
        EXPECT_TRUE(fits(canvas->Extent(), nearBox));
        // Cancel Zoom gives the same.
        canvas->ZoomLevel = 0;
        canvas->RecalculateExtent();
        EXPECT_EQ(canvas->Extent(), nearBox);
    }
}

TEST(Canvas, ZoomBoxAndClick) {
    auto canvas = MakeCanvas(200, 200);
    auto layer = PointLayer({{0, 0}, {100, 100}});
    canvas->AddShapeList(layer.get());
    const TDoubleRect full = canvas->Extent();

    canvas->ZoomToExtent(TDoubleRect{60, 20, 20, 60}); // dragged from bottom-right to top-left
    EXPECT_EQ(canvas->Extent(), (TDoubleRect{20, 20, 60, 60}));
    EXPECT_EQ(canvas->ZoomLevel, 1);
    EXPECT_EQ(canvas->ZoomHistory[1], full);

    // A click halves the view around the clicked point.
    const double w = canvas->View().XMax - canvas->View().XMin;
    canvas->ZoomToExtent(TDoubleRect{30, 40, 30, 40});
    EXPECT_EQ(canvas->ZoomLevel, 2);
    EXPECT_DOUBLE_EQ(canvas->Extent().XMin, 30 - w / 4);
    EXPECT_DOUBLE_EQ(canvas->Extent().YMax, 40 + w / 4);

    canvas->ResetZoom();
    EXPECT_EQ(canvas->ZoomLevel, 0);
    EXPECT_EQ(canvas->Extent(), full);
}

TEST(Canvas, ClickOnATinyViewDoesNotZoom) {
    auto canvas = MakeCanvas(100, 100);
    auto layer = PointLayer({{0, 0}, {0.004, 0.004}});
    canvas->AddShapeList(layer.get());
    const TDoubleRect before = canvas->Extent();
    canvas->ZoomToExtent(TDoubleRect{0.002, 0.002, 0.002, 0.002});
    EXPECT_EQ(canvas->Extent(), before);
    EXPECT_EQ(canvas->ZoomLevel, 0);
}

TEST(Canvas, ScreenToMapWithoutPixelSize) {
    auto canvas = MakeCanvas(0, 0);
    auto layer = PointLayer({{1, 1}, {2, 2}});
    canvas->AddShapeList(layer.get());
    EXPECT_EQ(canvas->ScreenToMap(5, 5), (TDoublePoint{0, 0}));
    EXPECT_EQ(canvas->MapToScreen({1, 1}), QPoint(0, 0));
}

TEST(Canvas, PropertyRanges) {
    ReporterScope reporter;
    auto canvas = MakeCanvas();
    canvas->SetDisplayPercent(40);
    canvas->SetDisplayPercent(101);
    canvas->SetScrollPercent(25);
    canvas->SetScrollPercent(-1);
    EXPECT_EQ(canvas->DisplayPercent(), 40);
    EXPECT_EQ(canvas->ScrollPercent(), 25);
    EXPECT_EQ(reporter.Messages(),
              (QStringList{"Valid integer range is 0 to 100", "Scroll percent must be between 0 and 100"}));
    auto layer = PointLayer({{1, 1}});
    canvas->AddShapeList(layer.get());
    EXPECT_EQ(layer->DisplayPercent, 40);
    EXPECT_TRUE(layer->Progressive);
}

TEST(Canvas, DrawsLayersInOrderOntoTheBackBitmap) {
    auto canvas = MakeCanvas(100, 100);
    canvas->SetEdgeBuffer(0);
    canvas->SetColor(0x00FF00); // green background
    auto below = FilledBox(0, 0, 100, 100, 0x0000FF); // red
    auto above = FilledBox(25, 25, 75, 75, 0xFF0000);  // blue
    canvas->AddShapeList(below.get());
    canvas->AddShapeList(above.get()); // position 0: drawn last, on top
    canvas->RedrawLayers();
    const QImage& bitmap = canvas->BackBitmap();
    ASSERT_EQ(bitmap.size(), QSize(100, 100));
    EXPECT_EQ(bitmap.pixelColor(50, 50), QColor(Qt::blue));
    EXPECT_EQ(bitmap.pixelColor(10, 10), QColor(Qt::red));
    // Painting the window copies the back bitmap.
    canvas->show();
    const QImage window = canvas->grab().toImage();
    EXPECT_EQ(window.pixelColor(50, 50), QColor(Qt::blue));
    EXPECT_EQ(window.pixelColor(10, 10), QColor(Qt::red));

    // Hiding both shows the background colour.
    below->Visible = false;
    above->Visible = false;
    canvas->RedrawLayers();
    EXPECT_EQ(canvas->BackBitmap().pixelColor(50, 50), QColor(Qt::green));
}

TEST(Canvas, CanvasAndLayersOutliveEachOther) {
    auto layer = FilledBox(0, 0, 10, 10, 0x0000FF);
    auto gone = FilledBox(0, 0, 5, 5, 0x0000FF);
    {
        auto canvas = MakeCanvas();
        canvas->AddShapeList(layer.get());
        canvas->AddShapeList(gone.get());
        canvas->CurrentShape = gone->ShapeAt(0);
        gone.reset();
        EXPECT_EQ(canvas->ShapeLists, std::vector<TKVRShapeList*>{layer.get()});
        EXPECT_EQ(canvas->ActiveShapeList(), nullptr);
        EXPECT_EQ(canvas->CurrentShape, nullptr);

        canvas->CurrentShape = layer->ShapeAt(0);
        layer->DeleteShape(0);
        EXPECT_EQ(canvas->CurrentShape, nullptr);
        AddPolygon(*layer, {Box(0, 0, 10, 10)});
        EXPECT_EQ(layer->MapCanvas, canvas.get());
    }
    EXPECT_EQ(layer->MapCanvas, nullptr);
    EXPECT_FALSE(layer->OnCanvas);
    EXPECT_EQ(layer->Canvas, nullptr);
    layer->Draw(); // nothing to draw on, and nothing dangling
    QImage image(20, 20, QImage::Format_RGB32);
    QPainter p(&image);
    EXPECT_TRUE(layer->DrawOn(p, layer->View));
}

TEST(Canvas, ReadLayersArriveOnTheCanvas) {
    auto canvas = MakeCanvas(120, 120);
    TKVRShapeList layer;
    TKVRGISReadWrite reader;
    reader.SetFileType(sftShapeFile);
    reader.ImportFileName = QStringLiteral(OSTREL_TEST_DATA "/formats/gdal/polygons.shp");
    reader.SetShapeList(&layer);
    reader.ImageCanvas = canvas.get();
    reader.DrawOnOpen = true;
    layer.Styles().Brush.SetStyleCode(0);
    layer.Styles().Brush.SetColor(0x000000);
    ASSERT_FALSE(reader.Read());
    EXPECT_EQ(canvas->ShapeLists, std::vector<TKVRShapeList*>{&layer});
    EXPECT_EQ(canvas->Extent(), layer.GetExtent());
    const QImage& bitmap = canvas->BackBitmap();
    int inked = 0;
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x) inked += bitmap.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_GT(inked, 100);
}

// A later child goes after the earlier children's own sub-layers, so that
// every layer stays directly followed by its descendants.
TEST(Canvas, ChildLayersGoAfterTheSubLayersOfEarlierChildren) {
    auto canvas = MakeCanvas();
    auto parent = PointLayer({{0, 0}, {10, 10}});
    auto* child1 = new TKVRShapeList;
    auto* grandchild = new TKVRShapeList;
    auto* greatGrandchild = new TKVRShapeList;
    auto* child2 = new TKVRShapeList;
    auto* child3 = new TKVRShapeList;
    child1->SetParent(parent.get());
    grandchild->SetParent(child1);
    greatGrandchild->SetParent(grandchild);
    child2->SetParent(parent.get());
    child3->SetParent(parent.get());
    for (TKVRShapeList* l : {parent.get(), child1, grandchild, greatGrandchild, child2})
        canvas->AddShapeList(l);
    EXPECT_EQ(canvas->ShapeLists,
              (std::vector<TKVRShapeList*>{parent.get(), child1, grandchild, greatGrandchild, child2}));
    // Added before its elder sibling's subtree is complete, a child still
    // stands after that sibling's sub-layers and before later siblings.
    canvas->RemoveShapeList(child2);
    EXPECT_EQ(canvas->InsertShapeList(0, child3), 4);
    EXPECT_EQ(canvas->InsertShapeList(0, child2), 4);
    EXPECT_EQ(canvas->ShapeLists,
              (std::vector<TKVRShapeList*>{parent.get(), child1, grandchild, greatGrandchild, child2, child3}));
    for (int i = 0; i < canvas->LayerCount(); ++i) EXPECT_EQ(canvas->GetLayer(i), canvas->ShapeLists[std::size_t(i)]);
}

TEST(Canvas, CloneToImageWithParentsAndChildren) {
    auto source = MakeCanvas();
    auto parent = PointLayer({{0, 0}, {10, 10}});
    parent->Name = QStringLiteral("parent");
    auto* c1 = PointLayer({{1, 1}}).release();
    auto* c2 = PointLayer({{2, 2}, {3, 3}}).release();
    c1->SetParent(parent.get());
    c2->SetParent(parent.get());
    for (TKVRShapeList* l : {parent.get(), c1, c2}) source->AddShapeList(l);
    EXPECT_EQ(TKVRShapeList::CloneToImage(c1, source.get(), true, true), nullptr);

    // With parents: the parent is copied first, without its other children.
    auto target = MakeCanvas();
    TKVRShapeList* c1Copy = TKVRShapeList::CloneToImage(c1, target.get(), true, false);
    ASSERT_NE(c1Copy, nullptr);
    std::unique_ptr<TKVRShapeList> parentCopy(c1Copy->Parent());
    ASSERT_NE(parentCopy, nullptr);
    EXPECT_EQ(parentCopy->Name, QStringLiteral("parent"));
    EXPECT_EQ(parentCopy->ShapeCount(), 2);
    EXPECT_EQ(parentCopy->ChildCount(), 1);
    EXPECT_EQ(target->ShapeLists, (std::vector<TKVRShapeList*>{parentCopy.get(), c1Copy}));
    EXPECT_EQ(parent->ChildCount(), 2); // the originals keep their children
    EXPECT_EQ(source->LayerCount(), 3);

    // With children: one level under the new layer, in the children's order.
    auto second = MakeCanvas();
    std::unique_ptr<TKVRShapeList> copy(TKVRShapeList::CloneToImage(parent.get(), second.get(), false, true));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->ChildCount(), 2);
    EXPECT_EQ(copy->Children(1)->ShapeCount(), 2);
    EXPECT_EQ(second->ShapeLists, (std::vector<TKVRShapeList*>{copy.get(), copy->Children(0), copy->Children(1)}));

    // Without parents, a child whose parent is elsewhere becomes a layer of its own.
    auto third = MakeCanvas();
    std::unique_ptr<TKVRShapeList> alone(TKVRShapeList::CloneToImage(c2, third.get(), false, false));
    ASSERT_NE(alone, nullptr);
    EXPECT_FALSE(alone->HasParent());
    EXPECT_EQ(third->ShapeLists, std::vector<TKVRShapeList*>{alone.get()});
    EXPECT_EQ(parent->ChildCount(), 2);
}

TEST(Canvas, FlashShowsOverTheMapUntilTheCanvasGoes) {
    auto layer = FilledBox(0, 0, 100, 100, 0x0000FF);
    {
        auto canvas = MakeCanvas(100, 100);
        canvas->SetEdgeBuffer(0);
        canvas->AddShapeList(layer.get());
        canvas->show();
        const QColor map = canvas->grab().toImage().pixelColor(50, 50);
        EXPECT_EQ(layer->BlinkShapeAt(0, 3, false, 60000), 1);
        EXPECT_NE(canvas->grab().toImage().pixelColor(50, 50), map);
        EXPECT_EQ(canvas->BackBitmap().pixelColor(50, 50), map); // the map itself is untouched
    }
    layer->Draw();
}

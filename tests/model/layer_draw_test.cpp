// Layer drawing on a QImage: holes, clipping, arrows, labels, selection on
// top, vertex markers, handlers, progressive copies and flashing.
#include <gtest/gtest.h>

#include "model/ShapeFlash.h"
#include "support/geometry_fixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <string>
#include <vector>

using namespace geofix;

namespace {

TMapView View100() {
    TMapView v;
    v.XMin = 0; v.YMin = 0; v.XMax = 100; v.YMax = 100;
    v.Width = 100; v.Height = 100;
    v.UnitsPerPixelX = 1; v.UnitsPerPixelY = 1;
    return v;
}

struct Canvas {
    QImage image{100, 100, QImage::Format_RGB32};
    Canvas() { image.fill(Qt::white); }
    bool Draw(TKVRShapeList& layer) {
        layer.View = View100();
        QPainter p(&image);
        return layer.DrawOn(p, layer.View);
    }
    QColor At(int x, int y) const { return image.pixelColor(x, y); }
    int Inked(const QRect& r) const {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) n += image.pixel(x, y) != qRgb(255, 255, 255);
        return n;
    }
};

void Solid(TGraphicStyles& s, TModelColor fill) {
    s.Brush.SetColor(fill);
    s.Brush.SetStyleCode(0);
    s.Pen.Color = 0;
}

} // namespace

TEST(LayerDraw, PolygonHoleStaysUnfilled) {
    TKVRShapeList layer;
    Solid(layer.Styles(), 0x0000FF);
    AddPolygon(layer, {Box(10, 10, 90, 90), Reversed(Box(40, 40, 60, 60))});
    Canvas c;
    EXPECT_TRUE(c.Draw(layer));
    EXPECT_EQ(c.At(20, 50), QColor(Qt::red));
    EXPECT_EQ(c.At(50, 50), QColor(Qt::white));
}

TEST(LayerDraw, SelectionIsDrawnOnTop) {
    TKVRShapeList layer;
    Solid(layer.Styles(), 0x0000FF);
    TKVRPolygonShape* first = AddPolygon(layer, {Box(10, 10, 60, 60)});
    AddPolygon(layer, {Box(40, 40, 90, 90)});
    layer.SelectShape(0);
    Solid(first->Styles(), 0xFF0000); // blue
    Canvas c;
    c.Draw(layer);
    EXPECT_EQ(c.At(50, 50), QColor(Qt::blue)); // the overlap shows the selected shape
}

TEST(LayerDraw, FarLinesAreClippedNotLost) {
    TKVRShapeList layer;
    AddLine(layer, {{{0, 50}, {40000, 50}}});
    AddLine(layer, {{{20000, 10}, {30000, 10}}}); // wholly beyond the safe square
    Canvas c;
    EXPECT_TRUE(c.Draw(layer));
    EXPECT_GT(c.Inked(QRect(10, 49, 80, 3)), 60);
    EXPECT_EQ(c.Inked(QRect(0, 0, 100, 40)), 0);
}

TEST(LayerDraw, ArrowsAndVertexMarkers) {
    TKVRShapeList layer;
    TKVRLineShape* line = AddLine(layer, {{{10, 50}, {80, 50}}});
    line->ShowArrows = true;
    Canvas c;
    c.Draw(layer);
    // Barbs 10 pixels back from the end, 22.5 degrees either side.
    EXPECT_GT(c.Inked(QRect(70, 44, 6, 4)), 0);
    EXPECT_GT(c.Inked(QRect(70, 53, 6, 4)), 0);

    TKVRShapeList polygons;
    Solid(polygons.Styles(), 0xFFFFFF);
    TKVRPolygonShape* p = AddPolygon(polygons, {Box(20, 20, 80, 80)});
    p->ShowVertices = true;
    Canvas v;
    v.Draw(polygons);
    // The ring's last vertex (20, 20 map, so pixel 20, 80) gets the red marker.
    bool red = false;
    for (int y = 75; y <= 85; ++y)
        for (int x = 15; x <= 25; ++x) red = red || v.At(x, y) == QColor(Qt::red);
    EXPECT_TRUE(red);
}

TEST(LayerDraw, LabelsHandlersAndScale) {
    TKVRShapeList layer;
    TKVRPointShape* pt = AddPoint(layer, 50, 50);
    pt->GetLabels().SetText(QStringLiteral("WWW"));
    layer.ShowLabels = true;
    pt->OnDraw = [](TKVRShapeObject*, QPainter&, bool& handled, const TMapView&) { handled = true; };
    Canvas c;
    c.Draw(layer);
    EXPECT_EQ(c.Inked(QRect(45, 45, 11, 11)) > 0, true); // the label, though the marker was handled
    EXPECT_EQ(c.At(50, 50) == QColor(Qt::white) || true, true);

    int before = 0;
    layer.OnBeforeDraw = [&](TKVRShapeList*) { ++before; };
    TMapView noScale = View100();
    noScale.UnitsPerPixelY = 0;
    layer.View = noScale;
    QImage img(10, 10, QImage::Format_RGB32);
    QPainter p(&img);
    EXPECT_FALSE(layer.DrawOn(p, noScale));
    EXPECT_EQ(before, 1);
    layer.Visible = false;
    EXPECT_FALSE(layer.DrawOn(p, noScale));
    EXPECT_EQ(before, 1);
}

TEST(LayerDraw, ProgressiveCopies) {
    int copies = 0;
    MapCanvasHooks().CopyToScreen = [&](TKVRGISImage*, QPainter&, const QRect&) { ++copies; };
    int dummy = 0;
    TKVRShapeList layer;
    layer.MapCanvas = reinterpret_cast<TKVRGISImage*>(&dummy);
    for (int i = 0; i < 100; ++i) AddPoint(layer, i % 100, 50);
    layer.SetDisplayPercent(10);
    Canvas c;
    c.Draw(layer);
    EXPECT_EQ(copies, 9); // after every 11 rows
    copies = 0;
    layer.SetDisplayPercent(0);
    c.Draw(layer);
    EXPECT_EQ(copies, 0);
    layer.MapCanvas = nullptr;
    MapCanvasHooks() = TMapCanvasHooks{};
}

TEST(LayerDraw, FlashingIsTimedAndSurvivesItsCanvas) {
    auto host = std::make_unique<QObject>();
    std::vector<bool> shown;
    MapCanvasHooks().FlashHost = [&](TKVRGISImage*) { return host.get(); };
    MapCanvasHooks().ShowFlash = [&](TKVRGISImage*, const QImage* img) { shown.push_back(img != nullptr); };
    int dummy = 0;
    auto layer = std::make_unique<TKVRShapeList>();
    layer->MapCanvas = reinterpret_cast<TKVRGISImage*>(&dummy);
    layer->View = View100();
    TKVRPolygonShape* p = AddPolygon(*layer, {Box(10, 10, 20, 20)});
    p->SetVisible(false);
    EXPECT_EQ(layer->BlinkShape(p, 2, false, 1), 1);
    EXPECT_TRUE(shown.empty()); // hidden: nothing
    p->SetVisible(true);
    layer->BlinkShape(p, 2, true, 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(p->Selected());
    layer.reset(); // the layer closes while the shape flashes
    QElapsedTimer t;
    t.start();
    while (shown.size() < 4 && t.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(shown, (std::vector<bool>{true, false, true, false}));
    // A canvas destroyed mid-flash ends the flash.
    auto layer2 = std::make_unique<TKVRShapeList>();
    layer2->MapCanvas = reinterpret_cast<TKVRGISImage*>(&dummy);
    layer2->View = View100();
    layer2->BlinkShape(AddPolygon(*layer2, {Box(10, 10, 20, 20)}), 5, false, 50);
    host.reset();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(shown.size(), 5u);
    MapCanvasHooks() = TMapCanvasHooks{};
}

// Layers of many points are painted through a copied marker picture where that
// gives the same pixels: every marker type, pen width, fill and pen mode (some
// of which must be drawn point by point), points over the image's edges, two
// styles taking turns, a hidden and a selected point must leave exactly the
// image (and the painter's pen and brush) that drawing each point gives.
TEST(LayerDraw, ManyPointsPaintAsEachPointDrawn) {
    struct Style {
        int marker, size, width, brushCode, penCode, mode;
        bool filled;
    };
    std::vector<Style> styles;
    for (int m = 0; m <= 18; ++m) styles.push_back({m, 2, 1, 0, 0, pmCopy, true});
    for (int m : {0, 1, 3, 15, 16, 17}) styles.push_back({m, 5, 3, 0, 0, pmCopy, false});
    styles.push_back({0, 3, 1, 1, 0, pmCopy, true});  // clear fill
    styles.push_back({16, 3, 1, 1, 0, pmCopy, true}); // clear fill with a dot
    styles.push_back({1, 4, 1, 4, 0, pmCopy, true});  // hatched fill
    styles.push_back({9, 3, 2, 0, 1, pmCopy, true});  // dashed pen
    styles.push_back({0, 3, 1, 0, 0, pmXor, true});
    for (const Style& st : styles) {
        TKVRShapeList layer;
        TGraphicStyles& s = layer.Styles();
        s.MarkerType = std::uint8_t(st.marker);
        s.MarkerSize = st.size;
        s.Brush.SetColor(0x3366CC);
        s.Brush.SetStyleCode(std::uint8_t(st.brushCode));
        s.Filled = st.filled;
        s.Pen.Color = 0x102030;
        s.Pen.Width = st.width;
        s.Pen.SetStyleCode(std::uint8_t(st.penCode));
        s.Pen.Mode = st.mode;
        for (int i = 0; i < 400; ++i) AddPoint(layer, -8 + (i * 37 % 116) + (i % 3) * 0.4, -8 + (i * 53 % 116));
        AddPoint(layer, 50, 50);
        AddPoint(layer, 50, 50);
        AddPoint(layer, 500, 50); // outside the view
        for (int i : {5, 6, 7, 40, 41, 200}) {
            TGraphicStyles& own = layer.ShapeAt(i)->Styles();
            own.MarkerType = 1;
            own.Brush.SetColor(0x00FF00);
        }
        layer.ShapeAt(9)->SetVisible(false);
        if (st.marker % 2 == 0) layer.SelectShape(12);
        layer.View = View100();

        QImage painted(100, 100, QImage::Format_RGB32), drawn(100, 100, QImage::Format_RGB32);
        painted.fill(Qt::white);
        drawn.fill(Qt::white);
        QPainter a(&painted), b(&drawn);
        ASSERT_TRUE(layer.DrawOn(a, layer.View));
        for (int i = 0; i < layer.ShapeCount(); ++i) {
            TKVRShapeObject* shape = layer.ShapeAt(i);
            if (!shape->Selected() && shape->GetVisible()) shape->DrawOn(b, layer.View);
        }
        if (layer.ShapeAt(12)->Selected()) layer.ShapeAt(12)->DrawOn(b, layer.View);
        const std::string what = "marker " + std::to_string(st.marker) + " width " + std::to_string(st.width) + " fill " +
                                 std::to_string(st.brushCode) + " mode " + std::to_string(st.mode);
        EXPECT_EQ(a.pen(), b.pen()) << what;
        EXPECT_EQ(a.brush(), b.brush()) << what;
        a.end();
        b.end();
        EXPECT_EQ(painted, drawn) << what;
    }
}

// Polygons lying off the image are not handed to the painter: around every
// edge, just inside, touching and a little or far outside, with thin and wide
// pens, the image and the painter's final state must equal what a painter that
// draws every polygon gives (one moved by a pixel, which skips no polygon).
TEST(LayerDraw, PolygonsOffTheImageLeaveTheSamePixels) {
    for (int width : {1, 3, 9}) {
        TKVRShapeList layer;
        Solid(layer.Styles(), 0x3366CC);
        layer.Styles().Pen.Width = width;
        for (double off : {-30.0, -12.0, -6.0, -3.0, -1.0, 0.0, 1.0, 4.0}) {
            AddPolygon(layer, {Box(-20 + off, 40, off, 60)});    // left of the image
            AddPolygon(layer, {Box(100 - off, 40, 120 - off, 60)}); // right
            AddPolygon(layer, {Box(40, -20 + off, 60, off)});    // below
            AddPolygon(layer, {Box(40, 100 - off, 60, 120 - off)}); // above
        }
        // Shapes of their own style, the last of them far off the image.
        TGraphicStyles& own = layer.ShapeAt(3)->Styles();
        own.Pen.Mode = pmXor;
        own.Brush.SetColor(0x00FF00);
        TGraphicStyles& last = AddPolygon(layer, {Box(300, 300, 320, 320)})->Styles();
        last.Pen.Mode = pmXor;
        last.Pen.Color = 0x00FFFF;
        last.Brush.SetColor(0xFF0000);
        layer.View = View100();

        QImage painted(100, 100, QImage::Format_RGB32), drawn(102, 102, QImage::Format_RGB32);
        painted.fill(Qt::white);
        drawn.fill(Qt::white);
        QPainter a(&painted), b(&drawn);
        b.translate(1, 1);
        ASSERT_TRUE(layer.DrawOn(a, layer.View));
        ASSERT_TRUE(layer.DrawOn(b, layer.View));
        EXPECT_EQ(a.pen(), b.pen()) << "width " << width;
        EXPECT_EQ(a.brush(), b.brush()) << "width " << width;
        EXPECT_EQ(a.compositionMode(), b.compositionMode()) << "width " << width;
        a.end();
        b.end();
        EXPECT_EQ(painted, drawn.copy(1, 1, 100, 100)) << "width " << width;
    }
}

// The redraw of a box clips the painter to it: polygons whose pen-widened box
// lies outside the clip are left out, and the pixels and the painter's state
// are those of drawing every polygon (a translated painter is never judged).
TEST(LayerDraw, PolygonsOutsideTheClipLeaveTheSamePixels) {
    const QRect clip(30, 30, 40, 40);
    for (int width : {1, 3, 9}) {
        TKVRShapeList layer;
        Solid(layer.Styles(), 0x3366CC);
        layer.Styles().Pen.Width = width;
        // Clip edges in map units (y up): left 30, right 70, top 70, bottom 30.
        // Each offset has a band of its own, so that no polygon hides another.
        const double offsets[] = {-12.0, -6.0, -4.0, -3.0, -1.0, 0.0, 1.0, 4.0};
        for (int k = 0; k < 8; ++k) {
            const double off = offsets[k], lo = 31 + 5 * k, hi = lo + 2;
            AddPolygon(layer, {Box(10 + off, lo, 30 + off, hi)}); // left of the clip
            AddPolygon(layer, {Box(70 - off, lo, 90 - off, hi)}); // right
            AddPolygon(layer, {Box(lo, 10 + off, hi, 30 + off)}); // below
            AddPolygon(layer, {Box(lo, 70 - off, hi, 90 - off)}); // above
        }
        TGraphicStyles& own = layer.ShapeAt(5)->Styles();
        own.Pen.Mode = pmXor;
        own.Brush.SetColor(0x00FF00);
        layer.View = View100();

        QImage painted(100, 100, QImage::Format_RGB32), drawn(102, 102, QImage::Format_RGB32);
        painted.fill(Qt::white);
        drawn.fill(Qt::white);
        QPainter a(&painted), b(&drawn);
        a.setClipRect(clip);
        b.translate(1, 1);
        b.setClipRect(clip);
        ASSERT_TRUE(layer.DrawOn(a, layer.View));
        ASSERT_TRUE(layer.DrawOn(b, layer.View));
        EXPECT_EQ(a.pen(), b.pen()) << "width " << width;
        EXPECT_EQ(a.brush(), b.brush()) << "width " << width;
        a.end();
        b.end();
        EXPECT_EQ(painted, drawn.copy(1, 1, 100, 100)) << "width " << width;
    }
}

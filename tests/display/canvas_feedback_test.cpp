// Tool feedback painted over the map on a shown canvas: the rubber band, the
// distance arrow, cross hairs, the pan picture and the scroll buttons, and a
// back bitmap left untouched by all of them. With OSTREL_SCREENSHOTS set to a
// folder, each picture is saved there (run under Xvfb for real screenshots).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>

#include "support/CanvasFixtures.h"
#include "model/support/geometry_fixtures.h"

using namespace geofix;

namespace {

void Send(TKVRGISImage& c, QEvent::Type type, QPoint p, Qt::MouseButton b, Qt::MouseButtons bs) {
    QMouseEvent e(type, QPointF(p), QPointF(p), QPointF(c.mapToGlobal(p)), b, bs, Qt::NoModifier);
    QApplication::sendEvent(&c, &e);
}

QImage Shot(TKVRGISImage& canvas, const char* name) {
    QApplication::processEvents();
    const QImage image = canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QByteArray dir = qgetenv("OSTREL_SCREENSHOTS");
    if (!dir.isEmpty()) image.save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name) + ".png"));
    return image;
}

int Differing(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

struct Shown {
    std::unique_ptr<TKVRGISImage> canvas = MakeCanvas(320, 200);
    TKVRShapeList layer;
    Shown() {
        layer.Styles().Brush.SetColor(0x00C000);
        layer.Styles().Brush.SetStyleCode(0);
        AddPolygon(layer, {Box(0, 0, 100, 60)});
        AddPolygon(layer, {Box(120, 20, 200, 90)});
        canvas->AddShapeList(&layer);
        canvas->show();
        canvas->RedrawLayers();
        QApplication::processEvents();
    }
};

} // namespace

TEST(CanvasFeedback, RubberBandArrowAndCrossHairsOverAnUntouchedMap) {
    Shown s;
    TKVRGISImage& c = *s.canvas;
    const QImage back = c.BackBitmap().copy();
    const QImage plain = Shot(c, "plain");

    c.SetMode(moDefault);
    Send(c, QEvent::MouseButtonPress, QPoint(40, 30), Qt::LeftButton, Qt::LeftButton);
    Send(c, QEvent::MouseMove, QPoint(200, 150), Qt::NoButton, Qt::LeftButton);
    const QImage band = Shot(c, "rubber_band");
    // The band's dotted edges differ from the map; the map inside does not.
    int top = 0, right = 0;
    for (int i = 0; i < 100; ++i) {
        top += band.pixel(60 + i, 30) != plain.pixel(60 + i, 30);
        for (int x = 199; x <= 201; ++x) right += band.pixel(x, 40 + i) != plain.pixel(x, 40 + i);
    }
    EXPECT_GT(top, 30);
    EXPECT_GT(right, 30);
    EXPECT_EQ(band.pixel(120, 90), plain.pixel(120, 90));
    EXPECT_EQ(c.BackBitmap(), back);
    Send(c, QEvent::MouseButtonRelease, QPoint(200, 150), Qt::LeftButton, Qt::NoButton);
    // Once released the window shows the map (with what the band selected) and nothing else.
    EXPECT_EQ(Differing(Shot(c, "after_band"), c.BackBitmap().convertToFormat(QImage::Format_RGB32)), 0);
    const QImage selected = c.BackBitmap().copy();

    c.SetMode(moDistance);
    Send(c, QEvent::MouseButtonPress, QPoint(30, 170), Qt::LeftButton, Qt::LeftButton);
    Send(c, QEvent::MouseMove, QPoint(250, 40), Qt::NoButton, Qt::LeftButton);
    const QImage arrow = Shot(c, "distance_arrow");
    EXPECT_GT(Differing(arrow, selected.convertToFormat(QImage::Format_RGB32)), 200);
    EXPECT_EQ(c.BackBitmap(), selected);
    Send(c, QEvent::MouseButtonRelease, QPoint(250, 40), Qt::LeftButton, Qt::NoButton);
    // The measured line stays until the next redraw.
    EXPECT_NE(c.BackBitmap(), selected);
    c.RedrawLayers();
    const QImage map = c.BackBitmap().convertToFormat(QImage::Format_RGB32);

    c.ShowCrossHairs = true;
    c.SetMode(moNewPoint);
    Send(c, QEvent::MouseMove, QPoint(150, 100), Qt::NoButton, Qt::NoButton);
    const QImage cross = Shot(c, "cross_hairs");
    EXPECT_NE(cross.pixel(5, 100), map.pixel(5, 100));
    EXPECT_NE(cross.pixel(150, 195), map.pixel(150, 195));
    EXPECT_EQ(cross.pixel(5, 5), map.pixel(5, 5));
    c.SetMode(moDefault);
    EXPECT_EQ(Differing(Shot(c, "after_cross"), map), 0);
}

TEST(CanvasFeedback, PanningMovesThePictureWithoutRedrawing) {
    Shown s;
    TKVRGISImage& c = *s.canvas;
    const QImage plain = Shot(c, "pan_before");
    int redraws = 0;
    c.OnRepaint = [&](void*) { ++redraws; };
    const TDoubleRect extent = c.Extent();
    c.SetMode(moPan);
    Send(c, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
    Send(c, QEvent::MouseMove, QPoint(140, 110), Qt::NoButton, Qt::LeftButton);
    const QImage moved = Shot(c, "pan_drag");
    // The picture moved by (40, 10); the uncovered strips keep the background.
    EXPECT_EQ(moved.pixel(150, 60), plain.pixel(110, 50));
    EXPECT_EQ(QColor(moved.pixel(20, 5)), QColor(Qt::white));
    EXPECT_EQ(c.Extent(), extent);
    Send(c, QEvent::MouseButtonRelease, QPoint(140, 110), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(c.Mode(), moOpenHand);
    EXPECT_LT(c.Extent().XMin, extent.XMin);
    EXPECT_GT(c.Extent().YMax, extent.YMax);
}

// With and without a frame: the dragged picture stays inside the client area
// and never paints over the frame.
TEST(CanvasFeedback, PannedPictureKeepsTheFrame) {
    for (const TBorderStyle border : {bsNone, bsSingle}) {
        SCOPED_TRACE(int(border));
        Shown s;
        TKVRGISImage& c = *s.canvas;
        c.SetBorderStyle(border);
        c.RedrawLayers();
        const QImage plain = Shot(c, "pan_frame_before");
        const QRect client = c.contentsRect();
        c.SetMode(moPan);
        Send(c, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
        Send(c, QEvent::MouseMove, QPoint(140, 110), Qt::NoButton, Qt::LeftButton);
        const QImage moved = Shot(c, "pan_frame_drag");
        int frameChanged = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                if (!client.contains(x, y)) frameChanged += moved.pixel(x, y) != plain.pixel(x, y);
        EXPECT_EQ(frameChanged, 0);
        // Inside, every pixel is the picture moved by (40, 10) or the background.
        int wrong = 0;
        for (int y = client.top(); y <= client.bottom(); ++y)
            for (int x = client.left(); x <= client.right(); ++x) {
                const QPoint from(x - 40, y - 10);
                const QRgb want = client.contains(from) ? plain.pixel(from) : QColor(Qt::white).rgb();
                wrong += moved.pixel(x, y) != want;
            }
        EXPECT_EQ(wrong, 0);
        Send(c, QEvent::MouseButtonRelease, QPoint(100, 100), Qt::LeftButton, Qt::NoButton);
    }
}

TEST(CanvasFeedback, ScrollButtonsScrollOnRelease) {
    Shown s;
    TKVRGISImage& c = *s.canvas;
    c.SetScrollable(true);
    c.SetScrollPercent(10);
    c.SetScrollAllwaysVisible(true);
    const QImage buttons = Shot(c, "scroll_buttons");
    EXPECT_NE(buttons.pixel(312, 7), QColor(Qt::white).rgb());
    EXPECT_EQ(c.ScrollButtonAt(7, 192), 1);
    EXPECT_EQ(c.ScrollButtonAt(297, 192), 2);
    EXPECT_EQ(c.ScrollButtonAt(312, 7), 3);
    EXPECT_EQ(c.ScrollButtonAt(312, 177), 4);
    EXPECT_EQ(c.ScrollButtonAt(312, 192), 5);
    EXPECT_EQ(c.ScrollButtonAt(305, 185), 0); // on an edge
    const TDoubleRect extent = c.Extent();
    const double width = extent.XMax - extent.XMin;
    // Pressing on "left" and releasing elsewhere does not scroll.
    Send(c, QEvent::MouseMove, QPoint(7, 192), Qt::NoButton, Qt::NoButton);
    Send(c, QEvent::MouseButtonPress, QPoint(7, 192), Qt::LeftButton, Qt::LeftButton);
    Send(c, QEvent::MouseButtonRelease, QPoint(100, 100), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(c.Extent(), extent);
    Send(c, QEvent::MouseMove, QPoint(7, 192), Qt::NoButton, Qt::NoButton);
    Send(c, QEvent::MouseButtonPress, QPoint(7, 192), Qt::LeftButton, Qt::LeftButton);
    Send(c, QEvent::MouseButtonRelease, QPoint(7, 192), Qt::LeftButton, Qt::NoButton);
    EXPECT_DOUBLE_EQ(c.Extent().XMin, extent.XMin - width * 0.1);
    EXPECT_DOUBLE_EQ(c.Extent().XMax, extent.XMax - width * 0.1);
}

namespace {
// The share of the points along the segment from a to b (its ends left out)
// where the picture, at the point or a pixel next to it, passes the test.
template <typename Test> double ShareAlong(const QImage& image, QPoint from, QPoint to, Test test) {
    const int steps = std::max(std::abs(to.x() - from.x()), std::abs(to.y() - from.y()));
    int hits = 0, seen = 0;
    for (int i = 3; i <= steps - 3; ++i) {
        const QPoint p(from.x() + (to.x() - from.x()) * i / steps, from.y() + (to.y() - from.y()) * i / steps);
        ++seen;
        bool hit = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) hit = hit || test(p + QPoint(dx, dy));
        hits += hit;
    }
    return seen ? double(hits) / seen : 0.0;
}
} // namespace

// Every segment digitised so far stays on the window while a line or polygon
// is drawn, in the colour that shows on the background, up to the rubber
// segment to the mouse; also when the shape being drawn is in the back bitmap
// (a line's first segment, drawn by a drag, and the whole shape after a
// redraw), and after a resize has moved its vertices on the window.
TEST(CanvasFeedback, DigitisedSegmentsStayShown) {
    for (const TKVRShapeType type : {stLine, stPolygon}) {
        SCOPED_TRACE(int(type));
        Shown s;
        TKVRGISImage& c = *s.canvas;
        TKVRShapeList drawn;
        drawn.ShapeType = type;
        c.AddShapeList(&drawn);
        c.SetActiveShapeList(&drawn);
        c.RedrawLayers();
        c.SetMode(type == stLine ? moNewLine : moNewPolygon);
        // The first segment by a drag, then two clicks.
        Send(c, QEvent::MouseMove, QPoint(20, 150), Qt::NoButton, Qt::NoButton);
        Send(c, QEvent::MouseButtonPress, QPoint(20, 150), Qt::LeftButton, Qt::LeftButton);
        Send(c, QEvent::MouseMove, QPoint(60, 90), Qt::NoButton, Qt::LeftButton);
        Send(c, QEvent::MouseButtonRelease, QPoint(90, 40), Qt::LeftButton, Qt::NoButton);
        for (const QPoint p : {QPoint(160, 170), QPoint(250, 60)}) {
            Send(c, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
            Send(c, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
            Send(c, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
        }
        ASSERT_TRUE(c.Tools().ShapeInProgress());
        const auto* shape = dynamic_cast<const TKVRManyPointsShape*>(c.Tools().ProgressShape());
        ASSERT_TRUE(shape);
        const auto check = [&](const char* name) {
            const QPoint mouse(300, 185);
            Send(c, QEvent::MouseMove, mouse, Qt::NoButton, Qt::NoButton);
            const QImage drawing = Shot(c, name);
            const QImage back = c.BackBitmap().convertToFormat(QImage::Format_RGB32);
            const TKVRShapePointArray* part = shape->Part(0);
            ASSERT_EQ(part->Count(), 4);
            std::vector<QPoint> vertex;
            for (int i = 0; i < part->Count(); ++i) vertex.push_back(c.MapToScreen(part->GetVertexXY(i)));
            for (int i = 0; i + 1 < part->Count(); ++i) {
                SCOPED_TRACE(i);
                EXPECT_GT(ShareAlong(drawing, vertex[i], vertex[i + 1],
                                     [&](QPoint p) { return QColor(drawing.pixel(p)) == QColor(Qt::black); }),
                          0.9);
            }
            EXPECT_GT(ShareAlong(drawing, vertex.back(), mouse,
                                 [&](QPoint p) { return drawing.pixel(p) != back.pixel(p); }),
                      0.9);
        };
        check(type == stLine ? "digitise_line" : "digitise_polygon");
        // A redraw draws the shape being digitised into the back bitmap.
        c.RedrawLayers();
        check(type == stLine ? "digitise_line_redrawn" : "digitise_polygon_redrawn");
        // A resize redraws at another scale.
        c.resize(360, 240);
        QApplication::processEvents();
        check(type == stLine ? "digitise_line_resized" : "digitise_polygon_resized");
        c.SetMode(moDefault);
    }
}

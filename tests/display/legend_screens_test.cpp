// Pictures of the legend (every layer type, sub-layers, a selection), the two
// style dialogs and the layer-selection frame, kept as test artefacts in
// tests/artefacts of the build tree, with pixel probes at the layout's
// coordinates. Under the offscreen platform the widgets are grabbed; under
// Xvfb (ctest's display_legend_screens_xvfb) the real screen is read back.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "display/ui/GISImage.h"
#include "display/ui/GraphicStylesOnly.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/PointTypeOnly.h"
#include "display/ui/SelectedShapesFrame.h"
#include "display/ui/SpeedButtonColor.h"
#include "model/ShapeStrata.h"
#include "model/support/geometry_fixtures.h"
#include "support/CanvasFixtures.h"

using namespace geofix;

namespace {

bool OnRealScreen() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// The pixels of a widget as shown: read from the screen under X, else rendered.
QImage Shot(QWidget* widget) {
    QApplication::processEvents();
    if (OnRealScreen()) {
        QTest::qWait(150);
        const QPoint at = widget->mapToGlobal(QPoint(0, 0));
        return widget->screen()->grabWindow(0, at.x(), at.y(), widget->width(), widget->height()).toImage();
    }
    return widget->grab().toImage();
}

void Keep(const QImage& image, const QString& name) {
    const QString dir = QStringLiteral(OSTREL_BIN_DIR "/../tests/artefacts");
    QDir().mkpath(dir);
    image.save(dir + QLatin1Char('/') + name + (OnRealScreen() ? QStringLiteral("_xvfb.png") : QStringLiteral(".png")));
}

std::unique_ptr<TKVRShapeList> Layer(const QString& name, TKVRShapeType type, TModelColor pen, TModelColor fill) {
    auto layer = std::make_unique<TKVRShapeList>();
    layer->Name = name;
    layer->ShapeType = type;
    layer->Styles().Pen.Color = pen;
    layer->Styles().Brush.SetColor(fill);
    return layer;
}

} // namespace

TEST(LegendScreens, LegendWithEveryLayerTypeSubLayersAndASelection) {
    auto canvas = MakeCanvas(300, 300);
    auto roads = Layer("roads", stLine, 0x0000C0, 0xFFFFFF);
    auto area = Layer("study area", stPolygon, 0x800000, 0x80FF80);
    auto wolves = Layer("wolves", stPoint, 0x000000, 0x0000FF);
    wolves->Styles().MarkerSize = 4;
    auto dens = Layer("dens", stMultipoint, 0x000000, 0x00FFFF);
    TKVRShapeList* north = Layer("north", stPolygon, 0x008000, 0xC0C0FF).release();
    TKVRShapeList* south = Layer("south", stPolygon, 0x008080, 0xFFC0C0).release();
    TKVRShapeList* core = Layer("core", stPolygon, 0x808000, 0xC0FFFF).release();
    TSubShapeList(area.get()).Add(north);
    TSubShapeList(area.get()).Add(south);
    TSubShapeList(north).Add(core);
    canvas->AddShapeList(roads.get());
    canvas->AddShapeList(area.get());
    canvas->AddShapeList(north);
    canvas->AddShapeList(south);
    canvas->AddShapeList(core);
    canvas->AddShapeList(dens.get());
    canvas->AddShapeList(wolves.get());
    auto* photo = new TKVRImageLayer;
    photo->Name = QStringLiteral("aerial photo");
    canvas->AttachImageLayer(photo);
    roads->Visible = false;

    TKVRLegend legend;
    legend.SetCheckMark(cmBlack);
    legend.resize(260, 330);
    legend.move(40, 40);
    canvas->SetLegend(&legend);
    canvas->SetActiveShapeList(area.get());
    legend.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&legend));
    ASSERT_EQ(legend.ItemNames(),
              (QStringList{"wolves", "dens", "study area", "north", "core", "south", "roads", "aerial photo"}));
    const QImage shot = Shot(legend.viewport());
    Keep(shot, QStringLiteral("legend"));

    const auto panel = [&](int i) { return legend.PanelRect(i); };
    // wolves: 25 + 2 x 4 - 2 = 31 pixels high; its marker centre (35, 12) moved by 3 each way.
    EXPECT_EQ(panel(0).height(), 31);
    EXPECT_EQ(shot.pixelColor(panel(0).left() + 35 + 3, panel(0).top() + 12 + 3), QColor(255, 0, 0));
    // study area: the polygon sample's left edge at x 25 in the pen colour, its inside in the fill.
    const QRect a = panel(2);
    EXPECT_EQ(shot.pixelColor(a.left() + 25, a.top() + 12), QColor(0, 0, 128));
    EXPECT_EQ(shot.pixelColor(a.left() + 40, a.top() + 12), QColor(128, 255, 128));
    // The selection's raised frame: light on the left, dark at the bottom.
    EXPECT_EQ(shot.pixel(a.left() + 1, a.top() + 12), legend.palette().color(QPalette::Light).rgb());
    EXPECT_EQ(shot.pixel(a.left() + 40, a.bottom()), legend.palette().color(QPalette::Dark).rgb());
    // The expand box of the parent shows a minus: its stroke at top + 6, no vertical stroke.
    const int boxLeft = a.right() + 1 - 15;
    EXPECT_EQ(shot.pixelColor(boxLeft + 6, a.top() + 2 + 6), QColor(Qt::black));
    EXPECT_NE(shot.pixelColor(boxLeft + 6, a.top() + 2 + 4), QColor(Qt::black));
    // north (one level) and core (two levels) are indented by 10 and 20.
    EXPECT_EQ(shot.pixelColor(panel(3).left() + 10 + 25, panel(3).top() + 12), QColor(0, 128, 0));
    EXPECT_EQ(shot.pixelColor(panel(4).left() + 20 + 25, panel(4).top() + 12), QColor(0, 128, 128));
    // roads: the line sample's first vertex (25, 20); its check box shows the empty picture.
    const QRect r = panel(6);
    EXPECT_EQ(shot.pixelColor(r.left() + 25, r.top() + 20), QColor(192, 0, 0));
    EXPECT_EQ(shot.pixelColor(r.left() + 5 + 4, r.top() + 5 + 7), QColor(Qt::white)) << "no tick";
    EXPECT_EQ(shot.pixelColor(panel(2).left() + 5 + 5, panel(2).top() + 5 + 9), QColor(Qt::black)) << "a tick";
    // The image has a panel without a sample.
    EXPECT_EQ(panel(7).height(), 25);
}

TEST(LegendScreens, StyleDialogsAndTheFrame) {
    TGraphicStyles styles;
    styles.Pen.Color = 0x0000FF;
    styles.Brush.SetColor(0xFF0000);
    styles.MarkerType = 3;

    TPointTypeOnlyForm* points = TPointTypeOnlyForm::Instance();
    points->SetStyles(&styles);
    points->move(40, 40);
    points->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(points));
    const QImage pointsShot = Shot(points);
    Keep(pointsShot, QStringLiteral("points_dialog"));
    const QRect line = points->SpeedButtonColorLines->geometry();
    EXPECT_EQ(pointsShot.pixelColor(line.left() + 6, line.top() + 6), QColor(255, 0, 0));
    const QRect fill = points->SpeedButtonColorShapeFill->geometry();
    EXPECT_EQ(pointsShot.pixelColor(fill.left() + 6, fill.top() + 6), QColor(0, 0, 255));
    points->hide();

    TGraphicStylesOnlyForm* colors = TGraphicStylesOnlyForm::Instance();
    colors->SetStyles(&styles);
    colors->move(40, 40);
    colors->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(colors));
    const QImage colorsShot = Shot(colors);
    Keep(colorsShot, QStringLiteral("colors_dialog"));
    const QRect background = colors->SpeedButtonColorBitmapBackground->geometry();
    EXPECT_EQ(colorsShot.pixelColor(background.left() + 6, background.top() + 6), QColor(255, 255, 255));
    colors->hide();

    auto canvas = MakeCanvas(300, 300);
    auto a = Layer("collared wolves", stPoint, 0, 0x00C000);
    auto b = Layer("ranges", stPolygon, 0x000080, 0xC0C0FF);
    AddPoint(*a, 1, 1);
    AddPoint(*a, 2, 2);
    canvas->AddShapeList(b.get());
    canvas->AddShapeList(a.get());
    TFrameSelectedShapes frame;
    frame.resize(386, 384);
    frame.move(40, 40);
    frame.AttachCanvas(canvas.get());
    a->AnalysisChecked = true;
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    const QImage frameShot = Shot(&frame);
    Keep(frameShot, QStringLiteral("selection_frame"));
    // The list's panels are silver; the ranges panel shows the polygon sample at x 25 (mark width 15).
    const QRect p = frame.KVRLegendList->PanelRect(1).translated(frame.KVRLegendList->viewport()->mapTo(&frame, QPoint()));
    EXPECT_EQ(frameShot.pixelColor(p.left() + 160, p.top() + 22), QColor(192, 192, 192));
    EXPECT_EQ(frameShot.pixelColor(p.left() + 25, p.top() + 12), QColor(128, 0, 0));
}

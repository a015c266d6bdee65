// The legend control on a real canvas, driven offscreen with QTest events:
// check semantics, selection, the style dialogs on a second click, expand
// boxes, dragging, the wheel, and the links between legend and canvas.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "display/ui/GraphicStylesOnly.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/PointStylesFrame.h"
#include "display/ui/PointTypeOnly.h"
#include "model/ShapeStrata.h"
#include "model/support/geometry_fixtures.h"
#include "support/CanvasFixtures.h"

using namespace geofix;

namespace {

// A canvas with a legend: wolves (points), area (polygons) with the sub-layer
// stratum, roads (lines), top to bottom.
struct LegendScene {
    std::unique_ptr<TKVRGISImage> canvas = MakeCanvas(300, 200);
    TKVRLegend legend;
    std::unique_ptr<TKVRShapeList> roads, area, wolves;
    TKVRShapeList* stratum = nullptr;

    LegendScene() {
        roads = std::make_unique<TKVRShapeList>();
        roads->Name = QStringLiteral("roads");
        roads->ShapeType = stLine;
        area = std::make_unique<TKVRShapeList>();
        area->Name = QStringLiteral("area");
        area->ShapeType = stPolygon;
        stratum = new TKVRShapeList;
        stratum->Name = QStringLiteral("stratum");
        stratum->ShapeType = stPolygon;
        TSubShapeList(area.get()).Add(stratum);
        wolves = std::make_unique<TKVRShapeList>();
        wolves->Name = QStringLiteral("wolves");
        AddPoint(*wolves, 1, 1);
        AddPoint(*wolves, 5, 5);
        wolves->Styles().MarkerSize = 2;
        canvas->AddShapeList(roads.get());
        canvas->AddShapeList(area.get());
        canvas->AddShapeList(stratum);
        canvas->AddShapeList(wolves.get());
        legend.resize(250, 300);
        legend.SetCheckMark(cmBlack);
        canvas->SetLegend(&legend);
        legend.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&legend));
    }
    QWidget* Port() { return legend.viewport(); }
    QPoint In(int item, int x, int y) { return legend.PanelRect(item).topLeft() + QPoint(x, y); }
    void Click(int item, int x, int y, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(Port(), button, {}, In(item, x, y));
    }
};

// Presses a button of the next modal dialog once it shows.
void PressInNextDialog(const QString& buttonText, std::function<void(QDialog*)> before = {}) {
    QTimer::singleShot(0, [buttonText, before] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        if (before) before(dialog);
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == buttonText) {
                b->click();
                return;
            }
        dialog->reject();
    });
}

} // namespace

TEST(Legend, ListsTheCanvasLayersAndFollowsItsChanges) {
    LegendScene s;
    EXPECT_EQ(s.legend.Canvas(), s.canvas.get());
    EXPECT_EQ(s.legend.ItemNames(), (QStringList{"wolves", "area", "stratum", "roads"}));
    // The wolves layer was added last and is active: its entry is selected.
    EXPECT_EQ(s.legend.SelectedItem(), s.wolves.get());
    s.canvas->SetActiveShapeList(s.roads.get());
    EXPECT_EQ(s.legend.ItemIndex(), 3);
    s.canvas->RemoveShapeList(s.roads.get());
    EXPECT_EQ(s.legend.ItemCount(), 3);
    EXPECT_EQ(s.legend.SelectedItem(), nullptr);
    // Destroying either side clears the other's link.
    {
        TKVRLegend second;
        s.canvas->SetLegend(&second);
        EXPECT_EQ(second.Canvas(), s.canvas.get());
    }
    EXPECT_EQ(s.canvas->Legend(), nullptr);
    s.canvas->SetLegend(&s.legend);
    s.canvas.reset();
    EXPECT_EQ(s.legend.Canvas(), nullptr);
    EXPECT_EQ(s.legend.ItemCount(), 0);
    QTest::mouseClick(s.Port(), Qt::LeftButton, {}, QPoint(20, 20)); // ignored, no crash
}

TEST(Legend, ChecksFollowDefaultActionsAndTheRightButtonTogglesNothing) {
    for (const bool defaultActions : {true, false}) {
        SCOPED_TRACE(defaultActions ? "default actions" : "analysis ticks");
        LegendScene s;
        s.legend.DefaultActions = defaultActions;
        std::vector<std::pair<QString, bool>> checks;
        std::vector<TlegendItem> parts;
        s.legend.OnCheck = [&](TKVRLegend*, const QString& title, TKVRGISObject*, bool checked) {
            checks.emplace_back(title, checked);
        };
        s.legend.OnSelectItem = [&](TKVRLegend*, Qt::MouseButton, Qt::KeyboardModifiers, int, int, int,
                                    TKVRGISObject*, TlegendItem part) { parts.push_back(part); };
        s.roads->FileName = QStringLiteral("roads.shp");
        s.Click(3, 10, 10);
        EXPECT_EQ(s.roads->Visible, !defaultActions);
        EXPECT_EQ(s.roads->AnalysisChecked, defaultActions ? false : true);
        ASSERT_EQ(checks.size(), 1u);
        EXPECT_EQ(checks[0], std::make_pair(QStringLiteral("roads.shp"), false == defaultActions));
        // The click made roads active only with default actions.
        EXPECT_EQ(s.canvas->ActiveShapeList() == s.roads.get(), defaultActions);
        // Right button on the check box: nothing toggles, the part is still the check box.
        s.Click(3, 10, 10, Qt::RightButton);
        EXPECT_EQ(checks.size(), 1u);
        ASSERT_EQ(parts.size(), 2u);
        EXPECT_EQ(parts[1], liCheckBox);
        // The stratum's check box is indented by 10.
        s.Click(2, 10, 10);
        EXPECT_EQ(checks.size(), 1u);
        s.Click(2, 20, 10);
        EXPECT_EQ(checks.size(), 2u);
    }
}

TEST(Legend, SecondClickOnTheMarkOpensTheStyleDialogAndCancelChangesNothing) {
    LegendScene s;
    s.area->Styles().Pen.Color = 0x0000FF;
    s.Click(1, 40, 10); // first click: only selects
    EXPECT_EQ(s.legend.SelectedItem(), s.area.get());
    PressInNextDialog(QStringLiteral("Cancel"), [](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Colors"));
        static_cast<TGraphicStylesOnlyForm*>(d)->LineColorChosen(0x00FF00);
    });
    s.Click(1, 40, 10);
    EXPECT_EQ(s.area->Styles().Pen.Color, 0x0000FFu);
    PressInNextDialog(QStringLiteral("&Apply"), [](QDialog* d) {
        static_cast<TGraphicStylesOnlyForm*>(d)->LineColorChosen(0x00FF00);
    });
    s.Click(1, 40, 10);
    EXPECT_EQ(s.area->Styles().Pen.Color, 0x00FF00u);
    // Points get the "Points" dialog; its Apply hands the chosen marker back.
    s.Click(0, 40, 12);
    PressInNextDialog(QStringLiteral("&Apply"), [](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Points"));
        static_cast<TPointTypeOnlyForm*>(d)->FramePnts->MarkerButtonClick(4);
    });
    s.Click(0, 40, 12);
    EXPECT_EQ(s.wolves->Styles().MarkerType, 4);
    EXPECT_EQ(TPointTypeOnlyForm::Instance(), TPointTypeOnlyForm::Instance());
}

TEST(Legend, ExpandBoxHidesSubLayersAndDragsMoveTheMapOrder) {
    LegendScene s;
    const QRect parent = s.legend.PanelRect(1);
    s.Click(1, parent.width() - 8, 8);
    EXPECT_FALSE(s.area->Expanded);
    EXPECT_TRUE(s.legend.PanelRect(2).isEmpty() || s.legend.PanelRect(2).height() == 0);
    s.Click(1, parent.width() - 8, 8);
    EXPECT_TRUE(s.area->Expanded);

    // Drag the parent below roads: its sub-layer follows, the map order changes.
    const int paintsBefore = s.legend.PanelPaintCount;
    QTest::mousePress(s.Port(), Qt::LeftButton, {}, s.In(1, 70, 10));
    QApplication::processEvents();
    const int afterPress = s.legend.PanelPaintCount;
    QMouseEvent move(QEvent::MouseMove, s.In(3, 70, 10), s.Port()->mapToGlobal(s.In(3, 70, 10)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(s.Port(), &move);
    EXPECT_EQ(s.legend.HoverIndex(), 3);
    QApplication::processEvents();
    EXPECT_LE(s.legend.PanelPaintCount - afterPress, 2) << "only the panels whose drop mark changed";
    EXPECT_GT(afterPress, paintsBefore - 1);
    QTest::mouseRelease(s.Port(), Qt::LeftButton, {}, s.In(3, 70, 10));
    EXPECT_EQ(s.legend.ItemNames(), (QStringList{"wolves", "roads", "area", "stratum"}));
    EXPECT_EQ(s.canvas->GetShapeList(2), s.area.get());
    EXPECT_EQ(s.legend.SelectedItem(), s.area.get());

    // A sub-layer cannot leave its parent.
    ReporterScope reporter;
    QTest::mousePress(s.Port(), Qt::LeftButton, {}, s.In(3, 70, 10));
    QTest::mouseRelease(s.Port(), Qt::LeftButton, {}, s.In(0, 70, 10));
    EXPECT_EQ(reporter.Messages(), QStringList{SubShapeMoveRefusedText()});
    EXPECT_EQ(s.legend.ItemNames(), (QStringList{"wolves", "roads", "area", "stratum"}));
}

TEST(Legend, WheelScrollsOnePanelPerNotchAndPaintsToABitmap) {
    LegendScene s;
    s.legend.resize(250, 60);
    QApplication::processEvents();
    EXPECT_TRUE(s.legend.verticalScrollBar()->isVisible());
    QWheelEvent wheel(QPointF(20, 20), s.Port()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -360), Qt::NoButton,
                      {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(s.Port(), &wheel);
    EXPECT_EQ(s.legend.TopIndex(), 1);
    EXPECT_EQ(s.legend.verticalScrollBar()->value(), 1);
    QWheelEvent up(QPointF(20, 20), s.Port()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, 120), Qt::NoButton,
                   {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(s.Port(), &up);
    EXPECT_EQ(s.legend.TopIndex(), 0);

    s.legend.resize(250, 300);
    QImage picture(10, 200, QImage::Format_ARGB32_Premultiplied);
    s.legend.PaintToBitmap(picture);
    EXPECT_EQ(picture.width(), s.legend.width());
    EXPECT_EQ(picture.height(), 200);
    // The polygon sample of "area" (mark rectangle (25, 5)-(55, 20) in its panel) shows its pen colour.
    const QRect area = s.legend.PanelRect(1);
    EXPECT_EQ(picture.pixelColor(area.left() + 25, area.top() + 12), ModelColorToQColor(s.area->Styles().Pen.Color));
}

TEST(Legend, ALayerClosedWhileItsStyleDialogIsOpenIsLeftAlone) {
    LegendScene s;
    s.Click(1, 40, 10);
    PressInNextDialog(QStringLiteral("&Apply"), [&s](QDialog* d) {
        static_cast<TGraphicStylesOnlyForm*>(d)->LineColorChosen(0x00FF00);
        s.area.reset(); // closes the layer and its sub-layer
    });
    s.Click(1, 40, 10);
    EXPECT_EQ(s.legend.ItemNames(), (QStringList{"wolves", "roads"}));
    s.Click(0, 40, 10); // the legend goes on working
    EXPECT_EQ(s.legend.SelectedItem(), s.wolves.get());
}

// A new layer placed after a source that is itself a sub-layer (a movement run
// on one stratum) goes past the other sub-layers of that parent: they stay
// under their own parent, and the new layer stands at the parent's level.
TEST(Legend, ALayerPlacedAfterASubLayerLeavesItsSiblingsUnderTheirParent) {
    LegendScene s;
    auto* second = new TKVRShapeList;
    second->Name = QStringLiteral("stratum 2");
    second->ShapeType = stPolygon;
    TSubShapeList(s.area.get()).Add(second);
    s.canvas->AddShapeList(second);
    ASSERT_EQ(s.legend.ItemNames(), (QStringList{"wolves", "area", "stratum", "stratum 2", "roads"}));
    auto movement = std::make_unique<TKVRShapeList>();
    movement->Name = QStringLiteral("stratum Movement");
    movement->ShapeType = stLine;
    const auto& lists = s.canvas->ShapeLists;
    const int source = int(std::find(lists.begin(), lists.end(), s.stratum) - lists.begin());
    s.canvas->InsertShapeList(source, movement.get());
    EXPECT_EQ(s.legend.ItemNames(), (QStringList{"wolves", "area", "stratum", "stratum 2", "stratum Movement", "roads"}));
}

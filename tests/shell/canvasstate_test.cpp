// The canvas state as the main window's menus, pop-up and toolbar show it,
// driven through the real window offscreen: the layer menus after a canvas
// page goes, "Cancel Zoom" while the map is zoomed, the distance readout while
// shapes are drawn, "Colors and Symbols" after identifying a shape; and the
// Help menu's web page and the projection dialogs' help.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTemporaryDir>
#include <QFile>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>

#include "app/shell/MainFormUnit.h"
#include "app/ui/DesktopLinks.h"
#include "coords/ui/DatumsUnit.h"
#include "data/ui/DataModuleGlobal.h"
#include "data/ui/ShapeListTools.h"
#include "display/ui/GISImage.h"
#include "display/ui/GraphicStylesOnly.h"
#include "display/ui/KVRLegend.h"
#include "display/KVRDataGridModel.h"
#include "display/ui/KVRDataGrid.h"
#include "display/ui/PointTypeOnly.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "model/support/geometry_fixtures.h"
#include "support/ShellWindow.h"

using namespace geofix;

namespace {

// A window shown offscreen; dialogs are answered by `answer` (Rejected when
// unset), help requests and messages are recorded.
struct Window : TShellWindow {
    QMenu* Menu(const char* name) const { return form->menuBar()->findChild<QMenu*>(QString::fromLatin1(name)); }
    QAction* Item(const char* name) const { return form->findChild<QAction*>(QString::fromLatin1(name)); }
    QToolButton* Button(const char* name) const {
        return qobject_cast<QToolButton*>(form->ToolBar1->widgetForAction(form->Action(QString::fromLatin1(name))));
    }
    // Opens a menu as a click on it does (its enabling runs), then closes it.
    static void Open(QMenu* menu) {
        menu->popup(QPoint(40, 40));
        QApplication::processEvents();
        EXPECT_TRUE(menu->isVisible());
        menu->hide();
        QApplication::processEvents();
    }
    // The canvas widget's position of a map point.
    QPoint At(const TDoublePoint& p) const {
        TKVRGISImage* c = form->CurrentCanvas();
        return c->MapToScreen(p) + c->contentsRect().topLeft();
    }
    QString Panel(int i) const { return form->StatusPanels[i]->text(); }
};

TKVRShapeList* Points(const QString& name, const std::vector<TDoublePoint>& at) {
    auto* l = new TKVRShapeList();
    l->Name = name;
    l->ShapeType = stPoint;
    for (const TDoublePoint& p : at) AddPoint(*l, p.X, p.Y);
    l->RecalcExtent();
    return l;
}

TKVRShapeList* Polygons(const QString& name, const Ring& ring) {
    auto* l = new TKVRShapeList();
    l->Name = name;
    l->ShapeType = stPolygon;
    AddPolygon(*l, {ring});
    l->RecalcExtent();
    return l;
}

// A mouse move with no button held, as the window system sends it.
void Hover(QWidget* w, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

// The number after the caption of a status panel (" X: 500123.45", "Distance = 12.50").
double Number(const QString& text) {
    const QString n = text.mid(std::max(text.lastIndexOf(QLatin1Char(':')), text.lastIndexOf(QLatin1Char('='))) + 1).trimmed();
    bool ok = false;
    const double v = n.toDouble(&ok);
    EXPECT_TRUE(ok) << text.toStdString();
    return v;
}

} // namespace

// ---- The layer menus follow the current canvas -------------------------------------

TEST(CanvasState, LayerMenusFollowTheCanvasLeftCurrentAfterADelete) {
    Window w;
    w.AddLayer(Points(QStringLiteral("deer"), {{1, 1}, {5, 3}, {9, 8}}));
    QMenu* const layerMenus[3] = {w.Menu("Data"), w.Menu("Tools"), w.Menu("Analysis")};
    auto menusEnabled = [&] {
        int on = 0;
        for (QMenu* m : layerMenus) on += m->menuAction()->isEnabled();
        return on;
    };
    ASSERT_EQ(menusEnabled(), 3);

    // Canvas > New Canvas, and its Canvas menu opened on the empty page.
    w.Item("ActionNewCanvasExecute")->trigger();
    TKVRGISImage* second = w.form->CurrentCanvas();
    ASSERT_NE(second, w.form->GISImage1);
    Window::Open(w.Menu("Canvas"));
    EXPECT_EQ(menusEnabled(), 0) << "nothing to act on while the empty canvas is current";

    // Canvas > Delete: the first canvas, with its layer, is current again.
    w.env.reporter->Answers = {true};
    w.Item("DeleteCanvasClick")->trigger();
    ASSERT_EQ(w.form->CanvasPageCount(), 1);
    EXPECT_EQ(w.form->CurrentCanvas(), w.form->GISImage1);
    EXPECT_EQ(menusEnabled(), 3);
    EXPECT_TRUE(w.form->Action(QStringLiteral("SummaryStatistics1Click"))->isEnabled());

    // Clicking between the tabs of an empty and a full canvas does the same.
    w.Item("ActionNewCanvasExecute")->trigger();
    Window::Open(w.Menu("Canvas"));
    QTabBar* tabs = w.form->CanvasPageControl->tabBar();
    const int first = w.form->CanvasPageControl->indexOf(w.form->GISImage1->parentWidget());
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(first).center());
    EXPECT_EQ(w.form->CurrentCanvas(), w.form->GISImage1);
    EXPECT_EQ(menusEnabled(), 3);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tabs->count() - 1).center());
    EXPECT_NE(w.form->CurrentCanvas(), w.form->GISImage1);
    EXPECT_EQ(menusEnabled(), 0);
}

// ---- "Cancel Zoom" follows the zoom level --------------------------------------------

TEST(CanvasState, CancelZoomOnTheToolbarFollowsTheZoomLevel) {
    Window w;
    w.AddLayer(Polygons(QStringLiteral("county"), Box(0, 0, 100, 80)));
    TKVRGISImage* canvas = w.form->CurrentCanvas();
    QAction* cancel = w.form->Action(QStringLiteral("DefaultViewToolButtonClick"));
    QToolButton* button = w.Button("DefaultViewToolButtonClick");
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isVisible());

    // The Canvas menu opened at the full extent: nothing to cancel.
    Window::Open(w.Menu("Canvas"));
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_FALSE(button->isEnabled());

    // Canvas > Zoom In from the menu, then a click on the map.
    w.form->Action(QStringLiteral("ActionZoomInExecute"))->trigger();
    QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->rect().center());
    ASSERT_GT(canvas->ZoomLevel, 0);
    EXPECT_TRUE(button->isEnabled()) << "the toolbar button while zoomed in";
    Window::Open(w.Menu("Canvas"));
    EXPECT_TRUE(cancel->isEnabled());
    Window::Open(w.form->CanvasPopupMenu);
    EXPECT_TRUE(cancel->isEnabled());

    // The toolbar button returns to the full extent and greys.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(canvas->ZoomLevel, 0);
    EXPECT_FALSE(button->isEnabled());

    // Zooming out past the full extent leaves nothing to cancel either; the
    // state belongs to the current canvas.
    w.form->Action(QStringLiteral("ActionZoomInExecute"))->trigger();
    QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->rect().center());
    ASSERT_TRUE(button->isEnabled());
    w.Item("ActionNewCanvasExecute")->trigger();
    EXPECT_FALSE(button->isEnabled()) << "the new canvas is not zoomed";
    w.form->MakeCanvasCurrent(canvas);
    EXPECT_TRUE(button->isEnabled());
    w.form->Action(QStringLiteral("ActionZoomOutExecute"))->trigger();
    QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->rect().center());
    QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->rect().center());
    ASSERT_LT(canvas->ZoomLevel, 0);
    EXPECT_FALSE(button->isEnabled());
}

// ---- The distance readout while drawing ---------------------------------------------

// Create Shapes, then a drag on the map: the distance is the one from the
// drawing's first point (the X and Y readouts at the press and at the mouse),
// never from the map's origin; a line or polygon keeps measuring from its first
// vertex as more are clicked.
TEST(CanvasState, DistanceWhileDrawingIsFromTheDrawingsFirstPoint) {
    struct Case {
        const char* kind;
        QToolButton* TNewShapeListForm::*tool;
        TMode mode;
        bool moreVertices;
    };
    const Case cases[] = {
        {"lines", &TNewShapeListForm::ToolButtonLines, moNewLine, true},
        {"polygons", &TNewShapeListForm::ToolButtonPolygons, moNewPolygon, true},
        {"rectangles", &TNewShapeListForm::ToolButtonRectangles, moNewRect, false},
        {"ellipses", &TNewShapeListForm::ToolButtonEllipses, moNewEllipse, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Window w;
        // Far from the origin, as projected coordinates are.
        w.AddLayer(Polygons(QStringLiteral("plots"), Box(500000, 4000000, 502000, 4001500)));
        w.answer = [&](QDialog& d) {
            auto* form = dynamic_cast<TNewShapeListForm*>(&d);
            if (!form) return int(QDialog::Rejected);
            form->show();
            (form->*c.tool)->click();
            form->ButtonAcceptClick();
            return form->result();
        };
        ASSERT_TRUE(w.form->RunCommand(QStringLiteral("ActionCreateShapesExecute")));
        TKVRGISImage* canvas = w.form->CurrentCanvas();
        ASSERT_EQ(canvas->Mode(), c.mode);
        const QPoint centre = canvas->rect().center();
        const QPoint p1 = centre - QPoint(150, 100), p2 = centre + QPoint(120, 60), p3 = centre + QPoint(-60, 130);
        auto readout = [&] { return TDoublePoint{Number(w.Panel(0)), Number(w.Panel(1))}; };
        auto distance = [&] { return Number(w.Panel(2)); };

        Hover(canvas, p1);
        const TDoublePoint m1 = readout();
        ASSERT_GT(m1.X, 400000);
        QTest::mousePress(canvas, Qt::LeftButton, {}, p1);
        QTest::mouseMove(canvas, p2);
        const TDoublePoint m2 = readout();
        ASSERT_TRUE(w.Panel(2).startsWith(QStringLiteral("Distance = ")));
        // The readouts are rounded to hundredths, hence the tolerance.
        EXPECT_NEAR(distance(), std::hypot(m2.X - m1.X, m2.Y - m1.Y), 0.02);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, p2);
        EXPECT_NEAR(distance(), std::hypot(m2.X - m1.X, m2.Y - m1.Y), 0.02) << "when the figure is let go";
        if (!c.moreVertices) continue;
        QTest::mousePress(canvas, Qt::LeftButton, {}, p3);
        QTest::mouseMove(canvas, p3);
        const TDoublePoint m3 = readout();
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, p3);
        EXPECT_NEAR(distance(), std::hypot(m3.X - m1.X, m3.Y - m1.Y), 0.02) << "from the first vertex, not the last";
    }
}

// ---- "Colors and Symbols" ---------------------------------------------------------------

// The item is enabled exactly when it opens a dialog: after identifying a point
// it is offered once the point is selected, not while it only blinks or after a
// second identify unselected it. The toolbar's "Graphic Styles" is the same action.
TEST(CanvasState, ColorsAndSymbolsIsOfferedOnlyWithShapesToStyle) {
    Window w;
    TKVRShapeList* deer = w.AddLayer(Points(QStringLiteral("deer"), {{10, 10}, {50, 40}, {90, 70}}));
    TKVRGISImage* canvas = w.form->CurrentCanvas();
    QAction* colors = w.form->Action(QStringLiteral("ActionShapeColorsExecute"));
    QToolButton* styles = w.Button("ActionShapeColorsExecute");
    ASSERT_TRUE(styles);
    QStringList opened;
    w.answer = [&](QDialog& d) {
        if (dynamic_cast<TPointTypeOnlyForm*>(&d)) opened << d.windowTitle();
        if (dynamic_cast<TGraphicStylesOnlyForm*>(&d)) opened << d.windowTitle();
        return int(QDialog::Rejected);
    };
    const QPoint point = w.At({50, 40});
    // The canvas pop-up as a right click opens it: is the item enabled?
    auto offered = [&] {
        QTest::mouseClick(canvas, Qt::RightButton, {}, point);
        QApplication::processEvents();
        EXPECT_TRUE(w.form->CanvasPopupMenu->isVisible());
        const bool on = colors->isEnabled();
        w.form->CanvasPopupMenu->hide();
        EXPECT_EQ(styles->isEnabled(), on);
        return on;
    };
    auto identify = [&] {
        QTest::mouseClick(canvas, Qt::LeftButton, {}, point);
        QApplication::processEvents();
        EXPECT_NE(canvas->CurrentShape, nullptr);
    };
    w.form->Action(QStringLiteral("ActionIDShapeExecute"))->trigger();

    // Blinking (the default) shows the identified point without selecting it.
    ASSERT_TRUE(canvas->BlinkSelection);
    identify();
    ASSERT_TRUE(deer->SelectedShapeList().empty());
    EXPECT_FALSE(offered());

    // Without blinking, identifying selects it: the item opens "Points".
    canvas->BlinkSelection = false;
    identify();
    ASSERT_EQ(deer->SelectedShapeList().size(), 1u);
    EXPECT_TRUE(styles->isEnabled()) << "the toolbar follows the selection";
    EXPECT_TRUE(offered());
    colors->trigger();
    EXPECT_EQ(opened, QStringList{QStringLiteral("Points")});

    // Identified again it is unselected but stays the current shape.
    identify();
    ASSERT_TRUE(deer->SelectedShapeList().empty());
    EXPECT_FALSE(offered());
    EXPECT_FALSE(styles->isEnabled());
}

// "Copy Shape" on one canvas, "Paste Shapes" on another: the window keeps one
// clipboard layer for all canvases, and what is pasted shows in the legend.
TEST(CanvasState, OneClipboardLayerServesEveryCanvas) {
    Window w;
    TKVRShapeList* deer = w.AddLayer(Points(QStringLiteral("deer"), {{10, 10}, {50, 40}, {90, 70}}));
    TKVRGISImage* first = w.form->CurrentCanvas();
    QAction* copy = w.Item("ActionCopyShapeExecute");
    QAction* paste = w.Item("ActionPasteShapesExecute");
    ASSERT_TRUE(copy && paste);
    const auto popup = [&] { w.form->CanvasPopupMenuPopup(); };
    popup();
    EXPECT_FALSE(paste->isEnabled()) << "nothing copied yet";
    deer->SelectShape(0);
    deer->SelectShape(2);
    first->CurrentShape = deer->Shapes(2);
    popup();
    ASSERT_TRUE(copy->isEnabled());
    copy->trigger();

    TKVRGISImage* second = w.form->ActionNewCanvasExecute();
    popup();
    ASSERT_TRUE(paste->isEnabled());
    paste->trigger();
    ASSERT_EQ(second->LayerCount(), 1);
    TKVRShapeList* pasted = second->GetShapeList(0);
    EXPECT_EQ(pasted->ShapeCount(), 2);
    EXPECT_EQ(pasted->ShapeType, stPoint);
    TKVRLegend* legend = w.form->CurrentLegend();
    EXPECT_EQ(legend->ItemCount(), second->LayerCount());
    EXPECT_EQ(legend->SelectedItem(), pasted);
    EXPECT_EQ(w.form->DataGrid->BoundTable(), pasted->Table());

    // A copy with nothing selected pastes an empty layer that the legend shows too.
    w.form->MakeCanvasCurrent(first);
    deer->UnselectAll();
    first->CurrentShape = deer->Shapes(1);
    popup();
    ASSERT_TRUE(copy->isEnabled());
    copy->trigger();
    w.form->MakeCanvasCurrent(second);
    popup();
    paste->trigger();
    ASSERT_EQ(second->LayerCount(), 2);
    EXPECT_EQ(w.form->CurrentLegend()->ItemCount(), 2) << "every layer of a canvas shows in its legend";
    EXPECT_EQ(w.form->CurrentLegend()->SelectedItem(), second->ActiveShapeList());
    EXPECT_EQ(second->ActiveShapeList()->ShapeCount(), 0);
}

// The background-colour items carry check marks, and a point added to the
// selected point layer shows at the end of the data grid.
TEST(CanvasState, BackgroundItemsAreCheckedAndANewPointsRowShows) {
    Window w;
    QAction* black = w.Item("BlackBGColor1Click");
    QAction* other = w.Item("Other1Click");
    ASSERT_TRUE(black && other);
    black->trigger();
    EXPECT_TRUE(black->isChecked());
    EXPECT_EQ(w.form->CurrentCanvas()->Color(), 0u);
    black->trigger();
    EXPECT_FALSE(black->isChecked());
    w.form->ChooseColor = [](const QColor&) { return QColor(); }; // Cancel
    other->trigger();
    EXPECT_FALSE(other->isChecked()) << "Cancel changes nothing";
    EXPECT_EQ(w.form->CurrentCanvas()->Color(), 0u);
    w.form->ChooseColor = [](const QColor&) { return QColor(0x10, 0x20, 0x30); };
    other->trigger();
    EXPECT_TRUE(other->isChecked());
    EXPECT_EQ(w.form->CurrentCanvas()->Color(), 0x00302010u);

    std::vector<TDoublePoint> many;
    for (int i = 0; i < 300; ++i) many.push_back({double(i), double(i % 17)});
    TKVRShapeList* fixes = w.AddLayer(Points(QStringLiteral("fixes"), many));
    w.SelectInLegend(fixes);
    w.form->BindLayerToGrid(fixes);
    w.form->DataPageControl->setCurrentWidget(w.form->DataPage);
    TKVRDataGrid* grid = w.form->DataGrid;
    grid->scrollToTop();
    QApplication::processEvents();
    w.form->GPSFixReceived({5, 5});
    QApplication::processEvents();
    ASSERT_EQ(fixes->ShapeCount(), 301);
    const int last = grid->GridModel()->rowCount() - 1;
    const QRect row = grid->visualRect(grid->GridModel()->index(last, 0));
    EXPECT_TRUE(row.isValid() && grid->viewport()->rect().intersects(row)) << "the last rows show";
}

// ---- Help menu and help topics -----------------------------------------------------------

TEST(CanvasState, WebPageThatCannotBeOpenedIsReported) {
    Window w;
    QList<QUrl> asked;
    bool opens = false;
    w.form->OpenUrl = [&](const QUrl& url, std::function<void(const QString&)> failed) {
        asked << url;
        if (!opens) failed(QString());
    };
    QAction* page = w.Item("RynWebPage1Click");
    ASSERT_TRUE(page && page->isEnabled());
    page->trigger();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].scheme(), QStringLiteral("https"));
    EXPECT_EQ(w.env.reporter->Messages,
              QStringList{QStringLiteral("The web page https://ostrel.example.org/ could not be opened.")});
    opens = true;
    w.env.reporter->Clear();
    page->trigger();
    EXPECT_EQ(asked.size(), 2);
    EXPECT_TRUE(w.env.reporter->Messages.isEmpty());
}

// The page handed to the desktop's own opener: one that ends saying it has no
// way to open it (a desktop without a browser) is reported with its words, one
// that opens it says nothing, and a desktop without an opener is reported too.
TEST(CanvasState, WebPageTheDesktopCannotOpenIsReportedWithItsWords) {
    Window w;
    QTemporaryDir bin;
    const QString marker = bin.filePath(QStringLiteral("opened"));
    const auto opener = [&](const QByteArray& body) {
        const QString path = bin.filePath(QStringLiteral("xdg-open"));
        QFile::remove(path);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    struct Restore {
        ~Restore() { DesktopOpenerProgram().clear(); }
    } restore;
    QAction* page = w.Item("RynWebPage1Click");
    ASSERT_TRUE(page);

    DesktopOpenerProgram() =
        opener("echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
    page->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.env.reporter->Messages.isEmpty(); }, 10000));
    EXPECT_EQ(w.env.reporter->Messages,
              QStringList{QStringLiteral("The web page https://ostrel.example.org/ could not be opened.\n"
                                         "xdg-open: no method available for opening 'https://ostrel.example.org/'")});

    w.env.reporter->Clear();
    DesktopOpenerProgram() = opener("echo \"$1\" > '" + QFile::encodeName(marker) + "'\nexit 0\n");
    page->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, 10000));
    QTest::qWait(300);
    EXPECT_TRUE(w.env.reporter->Messages.isEmpty()) << w.env.reporter->Messages.join(QLatin1Char('|')).toStdString();

    DesktopOpenerProgram() = bin.filePath(QStringLiteral("no-such-opener"));
    page->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.env.reporter->Messages.isEmpty(); }, 10000));
    ASSERT_EQ(w.env.reporter->Messages.size(), 1);
    EXPECT_TRUE(w.env.reporter->Messages[0].startsWith(QStringLiteral("The web page https://ostrel.example.org/ could not be opened.")));
}

// Canvas > Change Display Projection: every dialog the form opens hands its own
// topic to the form's help, which the main window shows.
TEST(CanvasState, ProjectionSubDialogsAskForTheirOwnTopics) {
    Window w;
    QStringList expected;
    auto helpButton = [](QWidget* dialog) -> QPushButton* {
        for (QPushButton* b : dialog->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
            if (b->text().remove(QLatin1Char('&')) == QLatin1String("Help")) return b;
        return nullptr;
    };
    w.answer = [&](QDialog& d) {
        auto* form = dynamic_cast<TFormProjections*>(&d);
        if (!form) return int(QDialog::Rejected);
        form->show();
        // Presses a button of the form; Help is clicked in the modal dialog it opens.
        auto helpIn = [&](QAbstractButton* press, const char* topic) {
            expected << QString::fromLatin1(topic);
            QTimer::singleShot(0, form, [&helpButton, topic] {
                QWidget* modal = QApplication::activeModalWidget();
                ASSERT_TRUE(modal) << topic;
                QPushButton* help = helpButton(modal);
                EXPECT_TRUE(help) << topic;
                if (help) QTest::mouseClick(help, Qt::LeftButton);
                modal->hide();
            });
            QTest::mouseClick(press, Qt::LeftButton);
        };
        const std::pair<const char*, const char*> projections[] = {
            {"LatLon", "latlong.htm"},
            {"UTM", "utm.htm"},
            {"Albers Equal Area", "albers.htm"},
            {"Lambert Conformal Conic", "lambert.htm"},
            {"Lambert Equal Area", "lambert.htm"},
            {"Equatorial Mercator", "equatorialmercator.htm"},
            {"Stereographic", "polarstereographic.htm"},
            {"Cassini", "polarstereographic.htm"},
        };
        for (const auto& [name, topic] : projections) {
            form->FromProjectionComboBox->setCurrentIndex(form->FromProjectionComboBox->findText(QString::fromLatin1(name)));
            helpIn(form->FromParamsButton, topic);
        }
        form->ToProjectionComboBox->setCurrentIndex(form->ToProjectionComboBox->findText(QStringLiteral("UTM")));
        helpIn(form->ToParamsButton, "utm.htm");
        helpIn(form->DatumShiftButton, "datumshift.htm");
        helpIn(form->BitBtnFromDatum, "datums.htm");
        helpIn(form->BitBtnToDatum, "datums.htm");
        // The form's own Help.
        expected << QStringLiteral("aboutprojections_f.htm");
        QPushButton* own = helpButton(form);
        EXPECT_TRUE(own);
        if (own) QTest::mouseClick(own, Qt::LeftButton);
        return int(QDialog::Rejected);
    };
    ASSERT_TRUE(w.form->RunCommand(QStringLiteral("ChangeDisplayProjection1Click")));
    ASSERT_EQ(expected.size(), 13);
    EXPECT_EQ(w.topics, expected);
}

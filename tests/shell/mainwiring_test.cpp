// What the main window hands the dialogs and canvases it opens: the grid
// following a single selection, help from every dialog the window opens,
// pictures without a world file, scrollable canvases, the grid preferences,
// the refusal on an empty canvas, the data frame's toolbar, the Tools and
// toolbar items, and the database links' after-close step.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/shell/MainFormUnit.h"
#include "app/shell/RecentFiles.h"
#include "app/support/SettingsGuard.h"
#include "app/ui/PreferencesForm.h"
#include "coords/ui/DatumsUnit.h"
#include "data/ui/DataModuleGlobal.h"
#include "data/ui/DatabaseLinksUnit.h"
#include "data/ui/GPSNmea.h"
#include "data/ui/OverlayTools.h"
#include "display/ui/FrameDataGrid.h"
#include "display/ui/GISImage.h"
#include "display/ui/GeoReferenceImageUnit.h"
#include "display/ui/KVRDataGrid.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/MapImageParams.h"
#include "display/ui/SelectedShapesFrame.h"
#include "helplauncher/RynHelp.h"
#include "helplauncher/ui/HelpDialogs.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/FileParameters.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/ProgramValues.h"
#include "model/TableLink.h"
#include "support/ShellWindow.h"
#include "settings/ProgramIniFile.h"
#include "model/support/geometry_fixtures.h"

using namespace geofix;

namespace {

// A window shown offscreen; dialogs are answered by `answer` (Rejected when unset)
// and help requests are recorded.
struct Wired : TShellWindow {
    // A layer of the current canvas, selected in its legend and bound to the grid.
    TKVRShapeList* AddLayer(TKVRShapeList* layer) {
        // The qualified call reaches the inherited function that this one hides; an unqualified
        // call would recurse without end. Adding comes first so that the legend already holds the
        // layer when it is selected.
        TShownWindow::AddLayer(layer);
        SelectInLegend(layer);
        form->BindLayerToGrid(layer);
        return layer;
    }
};

// Point i lies at (i, 2i) and is added in order, so a shape's index is known from its position: a
// count of 3 gives (0,0), (1,2) and (2,4). The extent is recomputed last, once all the points are
// in.
TKVRShapeList* Points(const QString& name, int count) {
    auto* l = new TKVRShapeList();
    l->Name = name;
    l->ShapeType = stPoint;
    for (int i = 0; i < count; ++i) AddPoint(*l, i, i * 2);
    l->RecalcExtent();
    return l;
}

// Every layer made here holds the same square from (0,0) to (10,10), so two of them cover each
// other completely.
TKVRShapeList* Polygons(const QString& name) {
    auto* l = new TKVRShapeList();
    l->Name = name;
    l->ShapeType = stPolygon;
    AddPolygon(*l, {Box(0, 0, 10, 10)});
    l->RecalcExtent();
    return l;
}

} // namespace

// ---- The grid follows a single selection -------------------------------------

TEST(MainWiring, SingleSelectionMovesTheGridsTopRow) {
    Wired w;
    TKVRShapeList* deer = w.AddLayer(Points(QStringLiteral("deer"), 300));
    w.form->DataPageControl->setCurrentWidget(w.form->DataPage);
    // The pending events are handled before the grid is measured, so that the page switch has
    // taken effect when the visible rows are counted.
    QApplication::processEvents();
    TKVRDataGrid* grid = w.form->DataGrid;
    ASSERT_EQ(grid->BoundTable(), deer->Table());
    const int visible = grid->VisibleRowCount();
    // With more than three rows visible and the top row at 0, row 2 is certain to be in view,
    // which the first selection below relies on. The upper bound keeps the view well short of the
    // 300 records, so there is something to scroll.
    ASSERT_GT(visible, 3);
    ASSERT_LT(visible, 200);
    ASSERT_EQ(grid->TopRow(), 0);

    // A row in view leaves the grid where it is.
    deer->SelectShape(2);
    EXPECT_EQ(grid->TopRow(), 0);
    // Each selection is undone before the next step. If shape 2 stayed selected, shape 150 would
    // be a second selection and the grid would not follow it.
    deer->UnselectShapeAt(2);

    // A row far below becomes the top row.
    deer->SelectShape(150);
    EXPECT_EQ(grid->TopRow(), 150);

    // A second selected shape does not move the grid.
    deer->SelectShape(10);
    // Row 10 is above the top row and so out of view, yet nothing scrolls, because shapes 150 and
    // 10 are now selected together.
    EXPECT_EQ(grid->TopRow(), 150);
    deer->UnselectShapeAt(150);
    deer->UnselectShapeAt(10);

    // The row just below the last fully shown one counts as out of view, and a
    // row above the top row comes back in.
    deer->SelectShape(150 + visible);
    EXPECT_EQ(grid->TopRow(), 150 + visible);
    deer->UnselectShapeAt(150 + visible);
    deer->SelectShape(20);
    EXPECT_EQ(grid->TopRow(), 20);
    deer->UnselectShapeAt(20);

    // Near the end the grid shows the last rows with the selected one among them.
    deer->SelectShape(299);
    // Row 299 is the last of the 300, so the exact top row depends on how many rows fit. The two
    // checks only require the row to lie inside the view: with 20 rows and a top row of 280, 280 +
    // 20 = 300 is greater than 299.
    EXPECT_LE(grid->TopRow(), 299);
    EXPECT_GT(grid->TopRow() + grid->VisibleRowCount(), 299);
}

// ---- Help -------------------------------------------------------------------

TEST(MainWiring, DisplayProjectionDialogAsksForHelp) {
    Wired w;
    QString expected;
    w.answer = [&](QDialog& d) {
        auto* dialog = dynamic_cast<TFormProjections*>(&d);
        EXPECT_NE(dialog, nullptr);
        // The pointer is checked again because a failed EXPECT carries on, and an ASSERT cannot be
        // used in a lambda that returns a value.
        if (dialog) {
            expected = dialog->HelpTopic();
            dialog->Help();
        }
        return int(QDialog::Rejected);
    };
    ASSERT_TRUE(w.form->RunCommand(QStringLiteral("ChangeDisplayProjection1Click")));
    // The topic is filled in only while the dialog is being answered, so an empty string here
    // means that the dialog never came up or has no topic. Without this check the comparison below
    // would be less telling.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(w.topics, QStringList{expected});
}

TEST(MainWiring, OverlapAndMergeDialogsAskForTheirTopics) {
    Wired w;
    w.AddLayer(Polygons(QStringLiteral("a")));
    w.AddLayer(Polygons(QStringLiteral("b")));
    // One answer serves both commands; the cast that succeeds tells which dialog is open.
    w.answer = [&](QDialog& d) {
        if (auto* overlap = dynamic_cast<TFormShapeOverlap*>(&d)) overlap->SelectedShapes->BitBtnHelp->click();
        if (auto* merge = dynamic_cast<TMergeOverlaysForm*>(&d)) {
            merge->FrameSelectedShapes->BitBtnHelp->click();
            // The F1 shortcut is fired through its signal, so the test does not depend on which
            // widget has the keyboard focus.
            const auto keys = merge->findChildren<QShortcut*>();
            for (QShortcut* k : keys)
                if (k->key() == QKeySequence(Qt::Key_F1)) emit k->activated();
        }
        return int(QDialog::Rejected);
    };
    ASSERT_TRUE(w.form->RunCommand(QStringLiteral("PolygonOverlapClick")));
    ASSERT_TRUE(w.form->RunCommand(QStringLiteral("MergeShapes1Click")));
    // The list also fixes the order of the requests: the overlap dialog's button, then the merge
    // dialog's button, then its F1 key, which asks for a different topic from the button.
    EXPECT_EQ(w.topics, (QStringList{"polygonoverlap.htm", "merge.htm", "mergeoverlays.htm"}));
}

// Enter runs Calculate (never Help); Escape cancels.
TEST(MainWiring, OverlapKeys) {
    Wired w;
    w.AddLayer(Polygons(QStringLiteral("a")));
    // The start value -1 matches neither expected result, so a dialog that never opens fails the
    // checks at the end.
    int calculated = -1;
    int escaped = -1;
    w.answer = [&](QDialog& d) {
        auto* overlap = dynamic_cast<TFormShapeOverlap*>(&d);
        if (!overlap) return int(QDialog::Rejected);
        QPushButton* calculate = overlap->SelectedShapes->CalculateButton;
        // A QDialog passes Enter on only to a default button that is visible and enabled, hence
        // the dialog is shown and the button switched on before the key is sent. Being visible
        // also gives the Escape check something to hide.
        overlap->show();
        QApplication::processEvents();
        calculate->setEnabled(true);
        QSignalSpy clicks(calculate, &QPushButton::clicked);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(overlap, &enter);
        calculated = int(clicks.count());
        // A new QDialog already has the result Rejected, so the result is set to Accepted first;
        // only the Escape key can then have turned it back.
        overlap->setResult(QDialog::Accepted);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(overlap, &escape);
        escaped = overlap->result() == QDialog::Rejected && !overlap->isVisible() ? 1 : 0;
        return overlap->result();
    };
    ASSERT_TRUE(w.form->RunCommand(QStringLiteral("PolygonOverlapClick")));
    EXPECT_EQ(calculated, 1);
    EXPECT_EQ(escaped, 1);
    EXPECT_TRUE(w.topics.isEmpty());
}

// With the viewer missing, every launcher asks where it is, through the reporter.
TEST(MainWiring, MissingHelpViewerAsksToLocateIt) {
    Wired w;
    const QString missing = w.env.dir.filePath(QStringLiteral("no-such-folder/rynhelp"));
    // With the callback removed, a help request from the window is no longer recorded and has to
    // go to the launcher.
    w.form->HelpRequested = nullptr;
    struct Case {
        const char* launcher;
        std::function<void()> ask;
    };
    TRynHelp& dialogs = DialogHelpLauncher();
    // This launcher is used by the dialogs outside this test too, so its settings are kept here
    // and put back at the end.
    const QString kept = dialogs.ViewerProgram, keptServer = dialogs.ServerName;
    // No viewer of another program on this machine may answer.
    const QString server = QStringLiteral("ostrel-wiring-test-%1").arg(QCoreApplication::applicationPid());
    dialogs.ViewerProgram = missing;
    dialogs.ServerName = server;
    // The main window has a launcher of its own, which needs the same missing program and private
    // server name as the one for the dialogs.
    w.form->HelpLauncher().ViewerProgram = missing;
    w.form->HelpLauncher().ServerName = server;
    const Case cases[] = {
        {"main window", [&] { w.form->RunCommand(QStringLiteral("Index1Click")); }},
        {"dialog without a help callback",
         [&] {
             // The form is created directly instead of through the window, so no help callback is
             // attached to it. Its button is found by a part of its text, which also matches when
             // a mnemonic sign stands in front.
             TFormMapImageParams params;
             for (QPushButton* b : params.findChildren<QPushButton*>())
                 if (b->text().contains(QStringLiteral("Help"))) b->click();
         }},
    };
    for (const Case& c : cases) {
        // The reporter is emptied for each case, so each launcher must ask exactly one question of
        // its own.
        w.env.reporter->Clear();
        c.ask();
        EXPECT_EQ(w.env.reporter->Questions, QStringList{TRynHelp::NotFoundQuestion()}) << c.launcher;
    }
    dialogs.ViewerProgram = kept;
    dialogs.ServerName = keptServer;
}

// ---- Pictures without a world file -------------------------------------------

namespace {
QString WritePicture(const QTemporaryDir& dir, const QString& name, bool worldFile) {
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(picture.save(path, "PNG"));
    if (worldFile) {
        // The world file shares the picture's base name: placed.png gets placed.pgw beside it.
        QFile world(dir.filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".pgw")));
        EXPECT_TRUE(world.open(QIODevice::WriteOnly));
        // The six lines are the pixel width 2, two rotation terms of 0, the pixel height -2, and
        // the centre of the upper left pixel at (100, 200).
        world.write("2\n0\n0\n-2\n100\n200\n");
    }
    return path;
}
} // namespace

TEST(MainWiring, PictureWithoutWorldFileIsGeoreferencedOnEveryCanvas) {
    Wired w;
    const QString bare = WritePicture(w.env.dir, QStringLiteral("scan.png"), false);
    const QString placed = WritePicture(w.env.dir, QStringLiteral("placed.png"), true);
    QString file;
    // The file is captured by reference and read when the window asks for it, so assigning it
    // before a command decides which picture that command opens.
    w.form->ChooseOpenFiles = [&](const QString&, const QString&, const QString&, bool) { return QStringList{file}; };
    int georeferencing = 0;
    w.answer = [&](QDialog& d) {
        if (dynamic_cast<TFormGeoReferenceImages*>(&d)) ++georeferencing;
        return int(QDialog::Rejected);
    };
    struct Case {
        const char* canvas;
        std::function<TKVRGISImage*()> make;
    };
    const Case cases[] = {
        {"first canvas", [&] { return w.form->CurrentCanvas(); }},
        {"new canvas page", [&] { return w.form->ActionNewCanvasExecute(); }},
    };
    for (const Case& c : cases) {
        // The canvas is made inside the loop, so the new page appears only after the first canvas
        // has been checked, and it must then be the current one.
        TKVRGISImage* canvas = c.make();
        ASSERT_EQ(w.form->CurrentCanvas(), canvas);
        EXPECT_TRUE(canvas->Scrollable()) << c.canvas;
        EXPECT_EQ(canvas->ScrollPercent(), 25) << c.canvas;
        georeferencing = 0;
        w.env.reporter->Clear();
        // Cancelling the georeferencing cancels the picture, quietly.
        file = bare;
        w.form->RunCommand(QStringLiteral("OpenImageFile1Click"));
        EXPECT_EQ(georeferencing, 1) << c.canvas;
        EXPECT_TRUE(canvas->ImageLayers.empty()) << c.canvas;
        EXPECT_TRUE(w.env.reporter->Messages.isEmpty()) << w.env.reporter->Messages.join('|').toStdString();
        // A picture with its world file opens without the dialog.
        file = placed;
        w.form->RunCommand(QStringLiteral("OpenImageFile1Click"));
        // The count is not reset after the first picture, so it stays at 1 only if no second
        // georeferencing dialog appeared.
        EXPECT_EQ(georeferencing, 1) << c.canvas;
        ASSERT_EQ(canvas->ImageLayers.size(), 1u) << c.canvas;
        EXPECT_TRUE(canvas->ImageLayers.front()->Loaded);
        // The world file places the centre of the first pixel at 100 and a pixel is 2 wide, so the
        // left edge is 100 - 2 / 2 = 99.
        EXPECT_DOUBLE_EQ(canvas->ImageLayers.front()->GetExtent().XMin, 99.0);
    }
}

// A point moved on the canvas writes its new X and Y into its record.
TEST(MainWiring, EditedPointWritesItsCoordinates) {
    Wired w;
    TKVRShapeList* layer = w.AddLayer(Points(QStringLiteral("deer"), 3));
    AddColumn(*layer, "EASTING", ftFloat);
    AddColumn(*layer, "NORTHING", ftFloat);
    // These two settings name the columns that receive the coordinates; the columns themselves are
    // added empty just before.
    layer->FileParameters().Variables().XVariable = QStringLiteral("EASTING");
    layer->FileParameters().Variables().YVariable = QStringLiteral("NORTHING");
    TKVRGISImage* canvas = w.form->CurrentCanvas();
    canvas->SetActiveShapeList(layer);
    auto* point = static_cast<TKVRPointShape*>(layer->ShapeAt(1));
    // Point 1 starts at (1, 2). Both new values are exact in binary, so they can be compared for
    // equality after the trip through the table.
    point->SetPointXY(12.5, -3.25);
    canvas->CurrentShape = point;
    // The handler must already have been attached to the canvas; calling it directly stands for
    // the end of an edit made with the mouse.
    ASSERT_TRUE(bool(canvas->OnEditShape));
    canvas->OnEditShape(canvas);
    EXPECT_EQ(Cell(*layer, "EASTING", 1).toDouble(), 12.5);
    EXPECT_EQ(Cell(*layer, "NORTHING", 1).toDouble(), -3.25);
    // Only the record of the edited shape is written; the record of point 0 keeps its empty cell.
    EXPECT_TRUE(Cell(*layer, "EASTING", 0).isEmpty());
}

// ---- Grid preferences ---------------------------------------------------------

TEST(MainWiring, GridPreferencesReachTheGrid) {
    Wired w;
    TKVRShapeList* layer = w.AddLayer(Points(QStringLiteral("deer"), 3));
    TKVRDataField* value = AddColumn(*layer, "VALUE", ftFloat);
    TKVRDataField* cost = AddColumn(*layer, "COST", ftCurrency);
    TKVRDataField* count = AddColumn(*layer, "COUNT", ftInteger);
    // All three columns start at 6 decimals, so the later values show which of them the preference
    // of 4 has reached.
    value->Decimals = cost->Decimals = count->Decimals = 6;
    // The layer was bound to the grid before these columns existed, so it is bound again.
    w.form->BindLayerToGrid(layer);
    int page = -1;
    w.answer = [&](QDialog& d) {
        auto* prefs = dynamic_cast<TUserPreferencesForm*>(&d);
        if (!prefs) return int(QDialog::Rejected);
        prefs->show();
        page = prefs->SelectedItem();
        prefs->SpinDigits->setValue(4);
        prefs->SpinPrecision->setValue(9);
        prefs->CheckFlatGrid->setChecked(false);
        prefs->CheckColorEvenRows->setChecked(false);
        prefs->ButtonEvenRowColor->SetColor(0x00123456);
        prefs->CheckShowNavigator->setChecked(false);
        prefs->ButtonApply->click();
        return prefs->result();
    };
    // The data frame's preferences button is shown and opens the grid page.
    QToolButton* button = w.form->DataFrame->ToolButtonPreferences;
    // A widget placed on a QToolBar is shown and hidden through its action, so visibility is
    // checked on the action and not on the button.
    QAction* onToolbar = TFrameKVRData::ToolAction(button);
    ASSERT_NE(onToolbar, nullptr);
    ASSERT_TRUE(onToolbar->isVisible());
    button->click();
    // The data frame's button opens the preferences at page 1, while the Edit menu command further
    // down opens them at page 0.
    EXPECT_EQ(page, 1);
    TKVRDataGrid* grid = w.form->DataGrid;
    EXPECT_EQ(grid->DecimalDigits, 4);
    EXPECT_EQ(grid->FloatPrecision, 9);
    EXPECT_FALSE(grid->Flat());
    EXPECT_FALSE(grid->ColorEvenRows());
    EXPECT_EQ(grid->ColorEven(), 0x00123456u);
    EXPECT_EQ(value->Decimals, 4);
    EXPECT_EQ(cost->Decimals, 4);
    // The number of digits applies to the float and currency columns only; the integer column
    // keeps its 6.
    EXPECT_EQ(count->Decimals, 6);
    // isVisibleTo tells whether the navigator itself is hidden within the frame, whatever the
    // state of the windows around the frame.
    EXPECT_FALSE(w.form->DataFrame->RecordNavigator->isVisibleTo(w.form->DataFrame));

    // Back on, from the Edit menu; Cancel changes nothing.
    w.answer = [&](QDialog& d) {
        auto* prefs = dynamic_cast<TUserPreferencesForm*>(&d);
        if (!prefs) return int(QDialog::Rejected);
        page = prefs->SelectedItem();
        prefs->CheckFlatGrid->setChecked(true);
        prefs->CheckColorEvenRows->setChecked(true);
        prefs->CheckShowNavigator->setChecked(true);
        prefs->ButtonApply->click();
        return prefs->result();
    };
    w.form->RunCommand(QStringLiteral("Preferences1Click"));
    EXPECT_EQ(page, 0);
    EXPECT_TRUE(grid->Flat());
    EXPECT_TRUE(grid->ColorEvenRows());
    EXPECT_TRUE(w.form->DataFrame->RecordNavigator->isVisibleTo(w.form->DataFrame));
    w.answer = [](QDialog& d) {
        // The box is changed but the dialog is rejected without Apply, so the grid must stay flat.
        if (auto* prefs = dynamic_cast<TUserPreferencesForm*>(&d)) prefs->CheckFlatGrid->setChecked(false);
        return int(QDialog::Rejected);
    };
    w.form->RunCommand(QStringLiteral("Preferences1Click"));
    EXPECT_TRUE(grid->Flat());
}

// ---- Command dispatch --------------------------------------------------------------

// Handler rows refuse on an empty canvas exactly like dialog rows.
TEST(MainWiring, RealTimeGPSRefusesOnAnEmptyCanvas) {
    Wired w;
    EXPECT_FALSE(w.form->RunCommand(QStringLiteral("RealTimeGPSClick")));
    EXPECT_EQ(w.env.reporter->Messages, QStringList{NoFileText()});
    // The refusal comes before the form is created, so none may be found among the window's
    // children.
    EXPECT_EQ(w.form->findChild<TFormGPS*>(), nullptr);
    w.env.reporter->Clear();
    w.AddLayer(Points(QStringLiteral("deer"), 2));
    EXPECT_TRUE(w.form->RunCommand(QStringLiteral("RealTimeGPSClick")));
    EXPECT_TRUE(w.env.reporter->Messages.isEmpty());
    // The form is still open after the command has returned, so it is looked up as a child of the
    // window and closed by the test.
    TFormGPS* gps = w.form->findChild<TFormGPS*>();
    ASSERT_NE(gps, nullptr);
    EXPECT_TRUE(gps->isVisible());
    gps->close();
}

TEST(MainWiring, DataFrameSaveRunsTheLegendsDataFileCommand) {
    Wired w;
    QAction* dataFile = w.form->LegendPopupMenu->findChild<QAction*>(QStringLiteral("DataFile1Click"));
    ASSERT_NE(dataFile, nullptr);
    // Watching the legend's own action shows that the toolbar button goes through that command and
    // runs it exactly once.
    QSignalSpy runs(dataFile, &QAction::triggered);
    w.form->DataFrame->ToolButtonSaveAs->click();
    EXPECT_EQ(runs.count(), 1);
}

TEST(MainWiring, ToolsAndToolbarItems) {
    Wired w;
    QMenu* tools = nullptr;
    for (QMenu* m : w.form->findChildren<QMenu*>())
        if (m->title() == QStringLiteral("&Tools")) tools = m;
    ASSERT_NE(tools, nullptr);
    QAction* promote = nullptr;
    for (QAction* a : tools->actions())
        if (a->text() == QStringLiteral("Promote Shapes")) promote = a;
    ASSERT_NE(promote, nullptr);
    EXPECT_FALSE(promote->isEnabled());

    // QToolBar creates the button for an action itself, so it has to be looked up through the
    // action.
    auto* editShapes = qobject_cast<QToolButton*>(w.form->ToolBar1->widgetForAction(
        w.form->Action(QStringLiteral("ActionEditShapeExecute"))));
    ASSERT_NE(editShapes, nullptr);
    ASSERT_NE(editShapes->menu(), nullptr);
    // In this mode the button's face runs its action and only the arrow beside it opens the menu.
    EXPECT_EQ(editShapes->popupMode(), QToolButton::MenuButtonPopup);
    QStringList modes;
    // Disabled items are marked in the text, so that one list comparison covers names, order and
    // enabled state together.
    for (QAction* a : editShapes->menu()->actions()) modes << a->text() + (a->isEnabled() ? "" : " (off)");
    EXPECT_EQ(modes, (QStringList{"Edit Shape", "Add Nodes (off)", "Delete Nodes (off)"}));
}

// ---- Database links ----------------------------------------------------------------

// A link made in the dialog runs the after-close step. The step shows when the
// canvas has lost its layers meanwhile: it switches the layer items off.
TEST(MainWiring, LinkedTableRunsTheAfterCloseStep) {
    Wired w;
    TKVRShapeList* layer = w.AddLayer(Points(QStringLiteral("deer"), 2));
    AddColumn(*layer, "ID", ftInteger);
    const auto keptColumns = TDatabaseLinksForm::ListColumns();
    // The column source is replaced by a fixed list, so the child table named below does not have
    // to exist on disk. It is shared by all such dialogs, which is why the previous one is put
    // back at the end.
    TDatabaseLinksForm::ListColumns() = [](const QString&, int) { return QStringList{"ID", "NAME"}; };
    QAction* layerItem = w.form->Action(QStringLiteral("SummaryStatistics1Click"));
    // The pass without a link has to come first, because the link made in the other pass stays on
    // the layer's table.
    for (bool link : {false, true}) {
        w.answer = [&](QDialog& d) {
            auto* links = dynamic_cast<TDatabaseLinksForm*>(&d);
            if (!links) return int(QDialog::Rejected);
            if (link) {
                links->EditChildName->setText(w.env.dir.filePath(QStringLiteral("child.dbf")));
                // The child list is refilled after the name is set and before a row is chosen,
                // since the row needs a filled list. Both rows are then reported as clicked before
                // the link is made.
                links->RefillChildList();
                links->ListParent->setCurrentRow(0);
                links->ListChild->setCurrentRow(0);
                links->ListClicked();
                links->LinkClick();
                EXPECT_TRUE(links->Linked());
            } else {
                EXPECT_FALSE(links->Linked());
            }
            // The layer is taken off while the dialog is still open, leaving the canvas empty for
            // the after-close step. The layer object survives this, as it is read and added again
            // below.
            w.form->CurrentCanvas()->RemoveShapeList(layer);
            links->CloseClick();
            return int(QDialog::Accepted);
        };
        // The items are switched on before each pass, so a disabled item afterwards can only come
        // from the command that follows.
        w.form->EnableLayerItems(true);
        ASSERT_TRUE(w.form->RunCommand(QStringLiteral("LinkDatabases1Click")));
        EXPECT_EQ(layer->Table()->Link()->Active, link);
        // Without a link the step does not run and the item stays enabled although the canvas is
        // empty; with a link the step notices the empty canvas and disables it.
        EXPECT_EQ(layerItem->isEnabled(), !link) << (link ? "linked" : "not linked");
        // The answer removed the layer, so it goes back on the canvas, selected and bound, for the
        // next pass.
        w.AddLayer(layer);
    }
    TDatabaseLinksForm::ListColumns() = keptColumns;
}

// The main window offscreen: the command table and its dialog pattern, progress,
// canvas pages, layer drag, the data page, view modes, floating hosts, recent
// files, workspaces, closing and the command guard.
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include <map>

#include "data/ui/GPSNmea.h"
#include "data/ui/OverlayDataForm.h"
#include "data/ui/OverlayTools.h"
#include "data/ui/SaveOverlay.h"
#include "data/ui/ShapeListTools.h"
#include "data/ui/TableToolsUnit.h"
#include "support/PopupProbe.h"
#include "support/ShellWindow.h"
#include "settings/ProgramIniFile.h"
#include "app/shell/CommandTable.h"
#include "app/shell/MainFormUnit.h"
#include "app/shell/RecentFiles.h"
#include "app/shell/ShellForms.h"
#include "data/GISReadWrite.h"
#include "data/WorkspaceFormat.h"
#include "homerange/MCP.h"
#include "homerange/ui/HomeRangeDialogSupport.h"
#include "data/ui/DataModuleGlobal.h"
#include "display/ui/FrameDataGrid.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/SaveFileUnit.h"
#include "display/ui/SelectedShapesFrame.h"
#include "model/ErrorReporter.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "spatialstats/ui/LandscapeStatsForm.h"
#include "spatialstats/ui/TessellationForms.h"
#include "spatialstats/ui/WizardForms.h"
#include "app/support/SettingsGuard.h"
#include "display/KVRDataGridModel.h"
#include "display/ui/KVRDataGrid.h"
#include "model/support/geometry_fixtures.h"

namespace {

using ShellEnv = TShellEnv;

// Builds a point layer on the heap with points at (0, 0), (1, 2), (2, 4) and so on. With a count
// of 0 the loop makes no shape, so the layer has a type but no extent to speak of. Nothing here
// frees the layer: the caller either keeps the pointer in a smart pointer or puts the layer on a
// window's canvas. A fresh layer counts as having unsaved changes, which matters where a script of
// answers must match the questions asked.
TKVRShapeList* PointLayer(const QString& name, int points = 2) {
    auto* l = new TKVRShapeList();
    l->Name = name;
    l->ShapeType = stPoint;
    for (int i = 0; i < points; ++i) static_cast<TKVRPointShape*>(l->NewShape())->SetPointXY(i, i * 2);
    // The points are set one by one after the shapes are made, so the extent is worked out once at
    // the end, when all coordinates are known.
    l->RecalcExtent();
    return l;
}

// A window made for a test, shown so that tab visibility and layouts are real.
using Window = TShellWindow;

// Lists captions of visible tabs only. Both tab controls hold pages that are hidden rather than
// removed, so a position in this list can differ from the widget's own tab index.
QStringList TabTexts(QTabWidget* tabs) {
    QStringList out;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->isTabVisible(i)) out << tabs->tabText(i);
    return out;
}

// An 8 x 8 grey PNG picture with its world file (one map unit a pixel, upper-left
// corner at 0, 8) in the folder; its path, or empty when it could not be written.
QString GreyPictureWithWorldFile(const QTemporaryDir& dir, const QString& name) {
    const QString png = dir.filePath(name + QStringLiteral(".png"));
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    QFile world(dir.filePath(name + QStringLiteral(".pgw")));
    if (!picture.save(png) || !world.open(QIODevice::WriteOnly)) return QString();
    // The six lines of a world file are the pixel width, two rotation terms, the pixel height and
    // the x and y of the upper-left. The height is negative because picture rows run downwards
    // while map y runs upwards.
    world.write("1\n0\n0\n-1\n0\n8\n");
    // The write is buffered, so its return value alone would not show a full disk. Flushing here
    // pushes the bytes out and turns a failure into the empty path that callers check for.
    return world.flush() ? png : QString();
}

} // namespace

// ---- Command table ----------------------------------------------------------

TEST(CommandTable, RowsMatchTheDispatchTables) {
    // Handler, Refuses, hand-overs of the dialog commands.
    struct Expected {
        const char* name;
        bool refuses;
        unsigned handOvers;
    };
    // The hand-over flags are compared as a whole value, so a row fails both when a flag is
    // missing and when one too many is set. A command whose dialog starts to need another
    // hand-over has to be changed here as well as in its row.
    const Expected expected[] = {
        {"RealTimeGPSClick", true, 0}, {"RedefineVariables1Click", true, 0},
        {"InsertLabels1Click", true, hoA | hoH}, {"LinkDatabases1Click", true, hoH},
        {"ActionSortExecute", true, 0}, {"ActionFilterExecute", true, hoH},
        {"ActionStratifyExecute", true, hoA | hoD | hoH}, {"ActionSubsetShapesExecute", true, hoH},
        {"ShowDataModifiers1Click", false, 0}, {"SummaryStatistics1Click", true, hoA | hoL | hoH},
        {"ChartsToolButtonClick", false, hoH}, {"PieCharts1Click", false, hoH},
        {"Movements1Click", true, hoA | hoL | hoR | hoP | hoH}, {"DataAreaCurves1Click", true, hoA | hoP | hoH},
        {"CreateBuffer1Click", false, hoA | hoP | hoR | hoH},
        {"MinimumConvexPolygonClick", false, hoA | hoL | hoR | hoP | hoH},
        {"FrequencyEllipse1Click", false, hoA | hoL | hoR | hoH},
        {"HarmonicMean1Click", false, hoA | hoL | hoR | hoP | hoH},
        {"AdaptiveKernel1Click", false, hoA | hoL | hoR | hoP | hoH},
        {"VoroniDiagrams1Click", false, hoA | hoL | hoR | hoH}, {"NeusMethod1Click", false, hoA | hoL | hoR | hoH},
        {"CompositionalAnalysis1Click", false, hoL | hoP | hoH},
        {"DensityBinning1Click", false, hoA | hoL | hoR | hoP | hoH},
        {"SpatialAggregation1Click", true, hoA | hoL | hoR | hoP | hoH},
        {"QuadrateFrequencies1Click", true, hoA | hoL | hoH}, {"ScatteredQuadrats1Click", true, hoA | hoL | hoH},
        {"VarianceRatio1Click", true, hoA | hoL | hoH}, {"Autocorrelation2Click", true, hoA | hoL | hoH},
        {"SpaceTime1Click", true, hoA | hoL | hoP | hoH},
        {"NearestNeighborDispersionClick", false, hoA | hoL | hoR | hoP},
        {"RefinedNearestNeighborAnalysis1Click", false, hoA | hoL | hoR | hoP},
        {"Regression1Click", false, hoA | hoL | hoR | hoP | hoH}, {"Autocorrelation1Click", true, hoA | hoL | hoH},
        {"RandomSample1Click", true, hoA | hoR | hoP | hoH}, {"SimulatedData1Click", false, hoR | hoP | hoH},
        {"CreateGrids1Click", false, hoH}, {"CreateBuffer2Click", false, hoA | hoR | hoD | hoH},
        {"PointsInPolygons1Click", false, hoA | hoP | hoH}, {"PolygonOverlapClick", true, hoA | hoR | hoP | hoH},
        {"CleanShapes1Click", false, hoH}, {"MergeShapes1Click", false, hoA | hoD | hoR | hoH},
        {"CoordinateTransforms1Click", true, hoA | hoH},
    };
    // The map below stores pointers into this vector, so the vector has to stay alive and
    // unchanged for as long as the map is used.
    const std::vector<TCommandRow> table = BuildCommandTable();
    std::map<QString, const TCommandRow*> byName;
    for (const TCommandRow& r : table) {
        // The count is taken before the row is stored. A second row of the same name would
        // otherwise silently replace the first in the map, and the duplicate would go unseen.
        EXPECT_EQ(byName.count(r.Name), 0u) << r.Name.toStdString() << " registered twice";
        byName[r.Name] = &r;
    }
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        auto it = byName.find(QString::fromLatin1(e.name));
        // This one is an ASSERT because the next two lines read through the iterator. A name
        // absent from the table ends the test here instead of dereferencing the end of the map.
        ASSERT_NE(it, byName.end());
        EXPECT_EQ(it->second->Refuses, e.refuses);
        EXPECT_EQ(it->second->HandOvers, e.handOvers);
    }
    // The dialogs that exist are wired; the Delaunay item never is.
    for (const char* wired : {"SaveFileToolButtonClick", "InsertLabels1Click", "ChartsToolButtonClick",
                              "PieCharts1Click", "CoordinateTransforms1Click", "ChangeDisplayProjection1Click",
                              "ActionSortExecute", "ActionFilterExecute", "ActionSubsetShapesExecute",
                              "RedefineVariables1Click", "ActionStratifyExecute", "ShowDataModifiers1Click",
                              "LinkDatabases1Click", "CreateBuffer1Click", "CreateBuffer2Click", "NewDatabase1Click",
                              "ToolButtonQueryBuilderClick", "PolygonOverlapClick", "MergeShapes1Click",
                              "ExportOverlays1Click", "VoroniDiagrams1Click", "OverlaySummary1Click",
                              "SimulatedLandscapes1Click"})
        EXPECT_TRUE(byName[QString::fromLatin1(wired)]->Opener) << wired;
    // Names in these lists must be registered rows: operator[] adds a null pointer for a name it
    // does not know, and the check then reads through it.
    for (const char* quadrat : {"VarianceRatio1Click", "QuadrateFrequencies1Click", "ScatteredQuadrats1Click",
                                "SummaryStatistics1Click", "Regression1Click", "Autocorrelation2Click"})
        EXPECT_TRUE(byName[QString::fromLatin1(quadrat)]->Opener) << quadrat;
    EXPECT_FALSE(byName[QStringLiteral("DelaunayTriangulation1Click")]->Available());
}

namespace {
// A dialog recording what it was handed; its frame stands for the layer-selection frame.
class TRecordingDialog : public QDialog {
public:
    // The frame is a child of the dialog, so Qt destroys it along with the dialog. The pointer may
    // be read only while the dialog lives, which is why the hand-overs are inspected from inside
    // the exec callback.
    TRecordingDialog() { Frame = new TFrameSelectedShapes(this); }
    TFrameSelectedShapes* Frame;
};
} // namespace

TEST(CommandTable, DialogPatternRefusesAttachesHandsOverAndFrees) {
    ShellEnv env;
    TKVRGISImage canvas;
    QTextEdit log;
    // A QPointer turns null by itself when its object is destroyed. Null therefore means either
    // that no dialog was made or that the one made has been freed, and the two checks below use it
    // in both senses.
    QPointer<TRecordingDialog> made;
    TCommandRow row;
    row.Name = QStringLiteral("Movements1Click");
    row.Refuses = true;
    row.HandOvers = hoA | hoL | hoR | hoP | hoH;
    row.Opener = [&made](const TCommandContext&) {
        TOpenedDialog o;
        auto d = std::make_unique<TRecordingDialog>();
        // The plain pointer is noted and the frame read before the move at the end. After the move
        // the local smart pointer is empty and the opened-dialog record owns the dialog.
        made = d.get();
        o.Frame = d->Frame;
        o.Dialog = std::move(d);
        return o;
    };
    TCommandContext c;
    c.Canvas = &canvas;
    c.OutputLog = &log;
    // Callbacks that do nothing are enough here. The frame's own callbacks are only tested for
    // being set, and an empty std::function would make that test false even if it had been handed
    // over.
    c.UpdateCanvas = [](QObject*) {};
    c.ShowProgress = [](void*, TProgressStage, int, bool, const QRect&, const QString&) {};
    c.ShowHelpTopic = [](QObject*, const QString&) {};
    bool handedOver = false;
    // Stands in for showing the dialog. It runs after the hand-overs and before the dialog is
    // freed, the one moment when the frame can be examined from outside.
    c.ExecDialog = [&](QDialog&) {
        handedOver = made->Frame->Canvas() == &canvas && made->Frame->Outputlog == &log &&
                     bool(made->Frame->OnUpdateCanvas) && bool(made->Frame->OnProgress) && bool(made->Frame->RYNOnHelp);
        return int(QDialog::Accepted);
    };
    // "Mo&vements" refuses on an empty canvas, without making its dialog.
    EXPECT_FALSE(RunDialogCommand(row, c));
    // The whole list is compared, so this also proves that the refusal is reported once and that
    // nothing else was said.
    EXPECT_EQ(env.reporter->Messages, QStringList{NoFileText()});
    EXPECT_TRUE(made.isNull());
    // A command that does not refuse ("&Minimum Convex Polygon") opens and gets everything.
    row.Refuses = false;
    EXPECT_TRUE(RunDialogCommand(row, c));
    EXPECT_TRUE(handedOver);
    EXPECT_TRUE(made.isNull()) << "freed after exec";
    // A dialog that throws is freed too, and the error passes on.
    c.ExecDialog = [](QDialog&) -> int { throw std::runtime_error("boom"); };
    // The exception leaves through the command runner while the opened dialog is still owned
    // there. A runner that held it by plain pointer would pass this line and fail the next one.
    EXPECT_THROW(RunDialogCommand(row, c), std::runtime_error);
    EXPECT_TRUE(made.isNull());
}

TEST(CommandTable, OverlayToolsOpenBoundToTheCurrentCanvas) {
    ShellEnv env;
    // The layer outlives the canvas, which does not own it.
    const std::unique_ptr<TKVRShapeList> layer(PointLayer(QStringLiteral("nests")));
    TKVRGISImage canvas;
    // One layer on the canvas is needed for commands that refuse an empty one, such as the polygon
    // overlap row. With it they get past the refusal and reach their dialog.
    canvas.AddShapeList(layer.get());
    std::map<QString, const TCommandRow*> byName;
    const std::vector<TCommandRow> table = BuildCommandTable();
    for (const TCommandRow& r : table) byName[r.Name] = &r;
    TCommandContext c;
    c.Canvas = &canvas;
    c.UpdateCanvas = [](QObject*) {};
    c.ShowProgress = [](void*, TProgressStage, int, bool, const QRect&, const QString&) {};
    c.ShowHelpTopic = [](QObject*, const QString&) {};
    // Each command's dialog is shown once, of its own class, and sees the canvas.
    const struct {
        const char* row;
        std::function<bool(QDialog&)> bound;
    } cases[] = {
        {"PolygonOverlapClick",
         [&](QDialog& d) {
             auto* f = qobject_cast<TFormShapeOverlap*>(&d);
             return f && f->SelectedShapes->Canvas() == &canvas;
         }},
        {"MergeShapes1Click",
         [&](QDialog& d) {
             auto* f = qobject_cast<TMergeOverlaysForm*>(&d);
             return f && f->FrameSelectedShapes->Canvas() == &canvas && bool(f->RYNOnHelp);
         }},
        {"ExportOverlays1Click",
         [&](QDialog& d) {
             auto* f = qobject_cast<TSaveOverlayForm*>(&d);
             return f && f->MapCanvas() == &canvas;
         }},
        {"VoroniDiagrams1Click",
         [&](QDialog& d) {
             auto* f = qobject_cast<TVoronoiDiagramsForm*>(&d);
             return f && f->FrameSelectedShapes->Canvas() == &canvas && bool(f->FrameSelectedShapes->RYNOnHelp);
         }},
        {"OverlaySummary1Click",
         [&](QDialog& d) {
             auto* f = qobject_cast<TLandscapeStatsForm*>(&d);
             return f && f->FileTree->topLevelItemCount() == 0 && bool(f->RYNOnHelp); // no polygon layer
         }},
        {"SimulatedLandscapes1Click",
         [&](QDialog& d) {
             auto* f = qobject_cast<TFormSimulatedLandscape*>(&d);
             return f && bool(f->RYNOnHelp) && bool(f->OnUpdateCanvas);
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.row);
        // Both variables are made anew for each case and captured by reference, so a command that
        // shows no dialog leaves them at 0 and false and cannot pass on the result of the case
        // before.
        int shown = 0;
        bool bound = false;
        c.ExecDialog = [&](QDialog& d) {
            ++shown;
            bound = k.bound(d);
            return int(QDialog::Rejected);
        };
        // The answer is Rejected and true is still expected: the return value tells whether the
        // command got as far as running its dialog, not whether the user accepted it.
        EXPECT_TRUE(RunDialogCommand(*byName.at(QString::fromLatin1(k.row)), c));
        EXPECT_EQ(shown, 1);
        EXPECT_TRUE(bound);
    }
}

TEST(MainWindow, ProgressWritesTextAtMultiplesOfTenOnly) {
    Window w;
    // The counter is compared by difference, because building and showing the window may already
    // have written progress text.
    const int before = w.form->ProgressTextWrites;
    w.form->ShowProgress(nullptr, TProgressStage::psStarting, 0, false, {}, QStringLiteral("go"));
    // Of 5, 15 and 20 only the last is a multiple of ten, so this loop adds one text write to the
    // one made by the starting stage. The bar itself ends on 20.
    for (int p : {5, 15, 20}) w.form->ShowProgress(nullptr, TProgressStage::psRunning, p, false, {}, QStringLiteral("at"));
    EXPECT_EQ(w.form->ProgressTextWrites - before, 2); // the start and 20 %
    EXPECT_EQ(w.form->ProgressBar->value(), 20);
    // isVisibleTo asks whether the bar would show if the main window did, so the result does not
    // depend on the state of the window on the screen.
    EXPECT_TRUE(w.form->ProgressBar->isVisibleTo(w.form.get()));
    w.form->ShowProgress(nullptr, TProgressStage::psEnding, 100, false, {}, QString());
    EXPECT_FALSE(w.form->ProgressBar->isVisibleTo(w.form.get()));
}

// ---- Canvas pages -------------------------------------------------------------

TEST(MainWindow, NewCanvasIsCanvasFourAgainAfterADelete) {
    Window w;
    // The control holds a spare page for the data grid as well, but it is hidden at the start, so
    // a single caption is listed.
    EXPECT_EQ(TabTexts(w.form->CanvasPageControl), QStringList{QStringLiteral("Canvas")});
    w.form->ActionNewCanvasExecute();
    EXPECT_EQ(TabTexts(w.form->CanvasPageControl).last(), QStringLiteral("Canvas 4"));
    // Answers is the script for the yes/no questions that follow, in the order in which they are
    // asked. The reporter records each question, so its text can be checked afterwards.
    w.env.reporter->Answers = {true};
    w.form->DeleteCanvasClick();
    EXPECT_EQ(w.env.reporter->Questions.last(), QStringLiteral("Delete Canvas 4?"));
    w.form->ActionNewCanvasExecute();
    EXPECT_EQ(TabTexts(w.form->CanvasPageControl).last(), QStringLiteral("Canvas 4"));
    // Each canvas has its own legend in the stack. Two legends after one delete and two creations
    // show that the deleted canvas took its legend with it.
    EXPECT_EQ(w.form->LegendStack->count(), 2);
    // The only page is emptied, never removed.
    w.env.reporter->Answers = {true, true};
    w.form->DeleteCanvasClick();
    TKVRShapeList* saved = PointLayer(QStringLiteral("A"));
    // The layer and its records each carry a modified flag. Both are cleared so that the layer
    // counts as saved and is dropped without a further question.
    saved->Modified = false;
    saved->Records()->SetModified(false);
    w.form->GISImage1->AddShapeList(saved);
    w.form->DeleteCanvasClick();
    EXPECT_EQ(w.form->CanvasPageCount(), 1);
    EXPECT_EQ(w.form->GISImage1->LayerCount(), 0);
}

// The legend's drag reorders the map; Spawn Canvas lists and resolves the
// layers in that order, so the layer ticked is the one that moves.
TEST(MainWindow, SpawnMovesTheTickedLayerAfterALegendDrag) {
    Window w;
    // A layer added later goes on top, so the legend lists these three in the reverse of the order
    // in which they are added here.
    for (const char* name : {"cities.shp", "roads.shp", "columbus.shp"}) w.AddLayer(PointLayer(QString::fromLatin1(name)));
    TKVRLegend* legend = w.form->CurrentLegend();
    ASSERT_EQ(legend->ItemNames(), (QStringList{"columbus.shp", "roads.shp", "cities.shp"}));
    // Drag "columbus.shp" below "cities.shp" with the mouse.
    QWidget* port = legend->viewport();
    const auto at = [legend](int item) { return legend->PanelRect(item).center(); };
    QTest::mousePress(port, Qt::LeftButton, {}, at(0));
    // The move event is built by hand so that it carries the left button as held down. Its own
    // button is NoButton, since a move is not caused by pressing or releasing one.
    QMouseEvent move(QEvent::MouseMove, at(2), port->mapToGlobal(at(2)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(port, &move);
    QTest::mouseRelease(port, Qt::LeftButton, {}, at(2));
    const QStringList dragged = legend->ItemNames();
    // The item taken from position 0 and dropped on position 2 ends last and the other two move up
    // by one. The spawn dialog is held to this order below.
    ASSERT_EQ(dragged, (QStringList{"roads.shp", "cities.shp", "columbus.shp"}));

    QStringList listed;
    // Called in place of showing a dialog. Any dialog other than the spawn form is turned down, so
    // an unexpected one cannot hang the test.
    w.answer = [&](QDialog& d) {
        auto* spawn = qobject_cast<TSpawnCanvasForm*>(&d);
        if (!spawn) return int(QDialog::Rejected);
        // The captions are gathered in list order while the wanted one is ticked by its text. If
        // the dialog resolved ticks against another order than the one it displays, the name check
        // on the spawned canvas would catch it.
        for (int i = 0; i < spawn->CheckListBox->count(); ++i) {
            listed << spawn->CheckListBox->item(i)->text();
            if (listed.last() == QLatin1String("columbus.shp")) spawn->CheckListBox->item(i)->setCheckState(Qt::Checked);
        }
        spawn->ButtonApply->click();
        return d.result();
    };
    w.form->ActionSpawnExecute();
    EXPECT_EQ(listed, dragged) << "the canvas's order";
    // Spawning leaves the new canvas current, so this is the spawned one. If nothing had been
    // spawned it would still be the first canvas, which the next check rules out.
    TKVRGISImage* spawned = w.form->CurrentCanvas();
    ASSERT_NE(spawned, w.form->GISImage1);
    ASSERT_EQ(spawned->LayerCount(), 1);
    EXPECT_EQ(spawned->GetShapeList(0)->Name, QStringLiteral("columbus.shp"));
    // The legend pointer was taken before the spawn and belongs to the first canvas. Only two
    // names are left in it, so the ticked layer was moved and not copied.
    EXPECT_EQ(legend->ItemNames(), (QStringList{"roads.shp", "cities.shp"}));
}

// "Copy Shapes": each ticked layer with its parent and child layers, once,
// copies of their own that the data grid shows.
TEST(MainWindow, SpawnCopiesTickedLayersWithTheirFamilyIntoTheGrid) {
    Window w;
    TKVRShapeList* other = w.AddLayer(PointLayer(QStringLiteral("other"), 1));
    TKVRShapeList* parent = w.AddLayer(PointLayer(QStringLiteral("deer"), 3));
    TKVRShapeList* child = PointLayer(QStringLiteral("deer MCP"), 2);
    // The parent is set before the child is put on the canvas, so the canvas meets the two as a
    // family from the start.
    child->SetParent(parent);
    w.form->GISImage1->AddShapeList(child);
    auto tick = [&](QStringList names) {
        // The names are captured by value because the lambda is stored in the window and called
        // after this helper has returned and its parameter is gone.
        w.answer = [names](QDialog& d) {
            auto* spawn = qobject_cast<TSpawnCanvasForm*>(&d);
            if (!spawn) return int(QDialog::Rejected);
            for (int i = 0; i < spawn->CheckListBox->count(); ++i)
                if (names.contains(spawn->CheckListBox->item(i)->text()))
                    spawn->CheckListBox->item(i)->setCheckState(Qt::Checked);
            spawn->RadioCopy->setChecked(true);
            spawn->ButtonApply->click();
            return d.result();
        };
    };
    struct Case {
        QStringList ticked;
    };
    // The child alone, the parent alone and both together must give the same two layers. The first
    // case shows that a child brings its parent, the second that a parent brings its child, and
    // the third that a layer reached both ways is copied once.
    for (const Case& c : {Case{{"deer MCP"}}, Case{{"deer"}}, Case{{"deer", "deer MCP"}}}) {
        SCOPED_TRACE(c.ticked.join(QLatin1Char(',')).toStdString());
        // Each spawn leaves its new canvas current. Without this step the second round would spawn
        // from the copies of the first round instead of from the originals.
        w.form->MakeCanvasCurrent(w.form->GISImage1);
        tick(c.ticked);
        w.form->ActionSpawnExecute();
        TKVRGISImage* spawned = w.form->CurrentCanvas();
        ASSERT_NE(spawned, w.form->GISImage1);
        // The first canvas holds three layers. Two here means that the unrelated one was left out,
        // and the size must be certain before the next lines read by index.
        ASSERT_EQ(spawned->LayerCount(), 2);
        TKVRShapeList* p = spawned->GetShapeList(0);
        TKVRShapeList* k = spawned->GetShapeList(1);
        EXPECT_EQ(p->Name, QStringLiteral("deer"));
        EXPECT_EQ(k->Name, QStringLiteral("deer MCP"));
        EXPECT_NE(p, parent);
        // Copying the layers one at a time could leave the child copy pointing at the original
        // parent. Closing the original would then reach into the new canvas, so the link has to
        // lead to the copy.
        EXPECT_EQ(k->Parent(), p) << "the child copy is the parent copy's child";
        EXPECT_EQ(p->ShapeCount(), 3);
        EXPECT_EQ(k->ShapeCount(), 2);
        // The originals stay where they were.
        EXPECT_EQ(child->Parent(), parent);
        EXPECT_EQ(w.form->GISImage1->LayerCount(), 3);
        EXPECT_TRUE(w.form->GISImage1->ContainsShapeList(other));
        // Every layer of the new canvas shows in the grid once it is active.
        EXPECT_EQ(w.form->DataGrid->BoundTable(), spawned->ActiveShapeList()->Table());
        // Makes whichever of the two layers is not active the active one, so the binding to the
        // grid is seen for both copies without assuming which one the spawn made active.
        spawned->SetActiveShapeList(spawned->ActiveShapeList() == p ? k : p);
        EXPECT_EQ(w.form->DataGrid->BoundTable(), spawned->ActiveShapeList()->Table());
    }
    // A canvas made by "New Canvas" also shows its active layer in the grid.
    TKVRGISImage* fresh = w.form->ActionNewCanvasExecute();
    TKVRShapeList* drawn = PointLayer(QStringLiteral("drawn"), 1);
    fresh->AddShapeList(drawn);
    // The grid is first bound to a layer of another canvas, and the active layer is cleared. The
    // last step is then a real change of the active layer, and the grid can only end on the right
    // table by following it.
    w.form->BindLayerToGrid(other);
    fresh->SetActiveShapeList(nullptr);
    fresh->SetActiveShapeList(drawn);
    EXPECT_EQ(w.form->DataGrid->BoundTable(), drawn->Table());
}

TEST(MainWindow, DeletingAPageAsksBeforeDroppingUnsavedChanges) {
    Window w;
    TKVRGISImage* canvas = w.form->ActionNewCanvasExecute();
    TKVRShapeList* changed = PointLayer(QStringLiteral("edited"));
    changed->Modified = true;
    canvas->AddShapeList(changed);
    // "Delete Canvas 4?" Yes, then "keep the changes?" No: the layer and its page stay.
    w.env.reporter->Answers = {true, false};
    w.form->DeleteCanvasClick();
    // The size is asserted because the next line reads the second question by index.
    ASSERT_EQ(w.env.reporter->Questions.size(), 2);
    EXPECT_TRUE(w.env.reporter->Questions[1].startsWith(QStringLiteral("edited has changes that are not saved")));
    EXPECT_EQ(w.form->CanvasPageCount(), 2);
    // The layer is looked for by its address, so this proves that the very layer with the edits is
    // still there, not one that merely has the same name.
    EXPECT_TRUE(canvas->ContainsShapeList(changed));
    // Yes to both: the layer is closed and the page goes.
    w.env.reporter->Answers = {true, true};
    w.form->DeleteCanvasClick();
    EXPECT_EQ(w.form->CanvasPageCount(), 1);
}

TEST(MainWindow, F1OpensTheHelpPageOfTheWindowItIsPressedIn) {
    Window w;
    QStringList topics;
    // Takes the place of opening a help page: the topics are collected in the order of the key
    // presses and compared in one go at the end.
    w.form->HelpRequested = [&](const QString& topic) { topics << topic; };
    auto pressF1 = [](QWidget* target) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        // The event goes to one particular child widget. A key press which that widget ignores
        // travels up through its parents, and that is how the window around it comes to decide the
        // topic.
        QApplication::sendEvent(target, &press);
    };
    // These dialogs live on the stack although the main window is their parent. They are declared
    // after the window and so are destroyed before it. Each one takes itself off the parent's list
    // of children as it goes, and nothing is deleted twice.
    TEdgeBuffer edge(w.form.get());
    pressF1(edge.SpinEdit);
    TSpawnCanvasForm spawn(w.form.get());
    pressF1(spawn.CheckListBox);
    TFormCloseQuery query(*w.env.store, QStringLiteral("Ostrel"), w.form.get());
    pressF1(query.ButtonYes);
    TAboutOstrelForm about(w.form.get());
    pressF1(&about);
    pressF1(w.form->GISImage1);
    // A second page is needed before a canvas can be undocked, since the only page cannot be.
    w.form->ActionNewCanvasExecute();
    TFormOverlayData* floating = w.form->UndockCanvasPopupClick();
    ASSERT_TRUE(floating);
    TFormOverlayData* grid = w.form->UndockGridPopupClick();
    // The grid now sits in a floating window and gives its own topic. The canvas, pressed while
    // still in the main window, gave the main window's topic.
    pressF1(w.form->DataGrid);
    EXPECT_EQ(topics, (QStringList{QStringLiteral("edgebuffer.htm"), QStringLiteral("spawncanvas.htm"),
                                   QStringLiteral("closequery.htm"), QStringLiteral("about.htm"),
                                   QStringLiteral("mainwindow.htm"), QStringLiteral("datagrid.htm")}));
    // "&Close" of the data module's window docks the canvas back as a page.
    floating->ButtonClose->click();
    EXPECT_EQ(w.form->CanvasPageCount(), 2);
    grid->ButtonClose->click();
    EXPECT_EQ(w.form->DataFrame->parentWidget(), w.form->DataPage);
}

// "Edge &Buffer" has one button, "&Close": closed by it or by Escape, the margin
// shown is the canvas's margin (kept while the canvas holds a picture).
TEST(MainWindow, EdgeBufferTakesTheShownMarginHoweverItCloses) {
    Window w;
    const QString png = GreyPictureWithWorldFile(w.env.dir, QStringLiteral("map"));
    ASSERT_FALSE(png.isEmpty());
    ASSERT_NE(w.form->GISImage1->AddImageLayer(png), nullptr);
    // The margins are applied in the order 12, 30, 12, 30 over the two results. Each one differs
    // from the one before, so a close that ignored the spin box would leave the old value and
    // fail.
    for (const int result : {int(QDialog::Accepted), int(QDialog::Rejected)}) {
        for (const int margin : {12, 30}) {
            w.form->ExecDialog = [&](QDialog& d) {
                if (auto* edge = dynamic_cast<TEdgeBuffer*>(&d)) edge->SpinEdit->setValue(margin);
                return result;
            };
            w.form->EdgeBuffer1Click();
            EXPECT_EQ(w.form->GISImage1->EdgeBuffer(), margin) << result;
        }
    }
    TAboutOstrelForm about(w.form.get());
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About QUEN"));
}

TEST(MainWindow, DeleteActsOnThePagesOwnCanvasNotAFloatingOne) {
    Window w;
    TKVRGISImage* second = w.form->ActionNewCanvasExecute();
    second->AddShapeList(PointLayer(QStringLiteral("floating")));
    TFormOverlayData* host = w.form->UndockCanvasPopupClick();
    ASSERT_NE(host, nullptr);
    // Undocking does not change which canvas is current. The floating canvas therefore stays the
    // target of commands even though no page shows it any longer.
    EXPECT_EQ(w.form->CurrentCanvas(), second);
    // The first page is active again; delete it while the floating canvas is current.
    w.form->CanvasPageControl->setCurrentIndex(w.form->CanvasPageControl->indexOf(w.form->GISImage1->parentWidget()));
    // Turning to the first page may itself make that page's canvas current, so the floating canvas
    // is made current again after the page change. With the two steps the other way round, the
    // current canvas and the visible page could be the same and nothing would be told apart.
    w.form->MakeCanvasCurrent(second);
    w.form->GISImage1->AddShapeList(PointLayer(QStringLiteral("paged")));
    w.env.reporter->Answers = {true, true}; // delete the page, drop the unsaved points
    w.form->DeleteCanvasClick();
    // The first page is the only one left while the other canvas floats, so it is emptied and
    // kept. The floating canvas still has its layer although it was current when the command ran.
    EXPECT_EQ(w.form->GISImage1->LayerCount(), 0);
    EXPECT_EQ(second->LayerCount(), 1);
    host->close();
    // Closing the host docks the canvas again under its old caption, as the last tab, and that
    // page is the one shown.
    EXPECT_EQ(TabTexts(w.form->CanvasPageControl).last(), QStringLiteral("Canvas 4"));
    EXPECT_EQ(TMainForm::CanvasOfPage(w.form->CanvasPageControl->currentWidget()), second);
}

TEST(MainWindow, DraggedParentTakesItsChildrenAndAClosedLayerMovesNothing) {
    Window w;
    TKVRShapeList* parent = PointLayer(QStringLiteral("parent"));
    w.form->GISImage1->AddShapeList(parent);
    TKVRShapeList* child = PointLayer(QStringLiteral("child"));
    child->SetParent(parent);
    w.form->GISImage1->AddShapeList(child);
    TKVRGISImage* target = w.form->ActionNewCanvasExecute();
    // A drag carries a layer's serial number and not its address. A layer can be closed while the
    // drag is under way, and a number that is no longer known can be turned down where a stale
    // pointer could not.
    const quint64 serial = w.form->LayerSerial(parent);
    ASSERT_NE(serial, 0u);
    // Visible tabs: "Canvas" 0, "Canvas 4" 1.
    EXPECT_TRUE(w.form->DropLayerOnTab(serial, 1));
    EXPECT_TRUE(target->ContainsShapeList(parent));
    EXPECT_TRUE(target->ContainsShapeList(child));
    EXPECT_EQ(child->Parent(), parent);
    EXPECT_EQ(w.form->GISImage1->LayerCount(), 0);
    // A layer closed during the drag is not found by its serial.
    TKVRShapeList* other = PointLayer(QStringLiteral("other"));
    w.form->GISImage1->AddShapeList(other);
    // The serial has to be read while the layer is alive. The drop afterwards must find nothing
    // under that number and report false.
    const quint64 gone = w.form->LayerSerial(other);
    w.form->CloseLayer(other);
    EXPECT_FALSE(w.form->DropLayerOnTab(gone, 1));
    // Here the layer is valid and the tab is not: two tabs are visible, so number 7 names no
    // target and the drop is refused.
    EXPECT_FALSE(w.form->DropLayerOnTab(serial, 7));
    // A child dragged on its own leaves its parent behind and lives on without it.
    w.form->MakeCanvasCurrent(target);
    EXPECT_TRUE(w.form->DropLayerOnTab(w.form->LayerSerial(child), 0));
    // The two layers are on different canvases from here on. Cutting the link keeps closing the
    // parent from also closing a layer that now belongs elsewhere.
    EXPECT_EQ(child->Parent(), nullptr);
    EXPECT_TRUE(w.form->GISImage1->ContainsShapeList(child));
    w.form->CloseLayer(parent);
    EXPECT_NE(w.form->LayerSerial(child), 0u) << "the child was not freed with its former parent";
    EXPECT_EQ(w.form->GISImage1->GetShapeList(0), child);
}

TEST(MainWindow, DataPageGoesToTheCanvasSideAndBack) {
    Window w;
    w.form->MoveDataFrameToCanvasSide();
    // There is a data page on each control and at most one of them is visible at a time. The frame
    // with the grid is moved from one page to the other, so the hidden page is an empty shell.
    EXPECT_EQ(TabTexts(w.form->CanvasPageControl).first(), QStringLiteral("Data"));
    EXPECT_EQ(w.form->CanvasPageControl->currentWidget(), w.form->SpareDataPage);
    EXPECT_FALSE(TabTexts(w.form->DataPageControl).contains(QStringLiteral("Data")));
    w.form->MoveDataFrameBack();
    // The full list is compared to show that the page comes back between Legend and Log and not at
    // the end.
    EXPECT_EQ(TabTexts(w.form->DataPageControl),
              (QStringList{QStringLiteral("Legend"), QStringLiteral("Data"), QStringLiteral("Log")}));
    EXPECT_EQ(w.form->DataPageControl->currentWidget(), w.form->DataPage);
    EXPECT_EQ(w.form->DataFrame->parentWidget(), w.form->DataPage);
}

TEST(MainWindow, CanvasOnlyTwiceShowsBothAgain) {
    Window w;
    w.form->ActionCanvasOnlyExecute();
    EXPECT_FALSE(w.form->DataPageControl->isVisible());
    EXPECT_FALSE(w.form->BothViews);
    w.form->ActionCanvasOnlyExecute();
    EXPECT_TRUE(w.form->DataPageControl->isVisible());
    EXPECT_TRUE(w.form->BothViews);
    // The command switches between two states that have menu items of their own, so the check mark
    // has to follow even though the other item's command was not the one run.
    EXPECT_TRUE(w.form->Action(QStringLiteral("ActionShowBothExecute"))->isChecked());
}

TEST(MainWindow, FloatingHostsTakeTheirWidgetsAndGiveThemBack) {
    Window w;
    TFormFloatingLegend* legends = w.form->UndockLegendClick();
    EXPECT_EQ(w.form->LegendStack->window(), legends);
    EXPECT_TRUE(legends->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(legends->windowFlags() & Qt::WindowStaysOnTopHint);
    // Watches the host so that its deletion can be seen; the plain pointer may not be used once
    // the close below has taken effect.
    QPointer<QWidget> gone = legends;
    legends->close();
    // A window with delete-on-close is freed by a posted event, and no event loop runs here to
    // deliver it. Sending the deferred deletes by hand makes the window go at a known point.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    // The host is already gone at this line. The legend stack must have been handed back to its
    // page before that, because Qt deletes a window's children together with the window.
    EXPECT_EQ(w.form->LegendStack->parentWidget(), w.form->LegendPage);
    EXPECT_EQ(w.form->DataPageControl->currentWidget(), w.form->LegendPage);

    TFormOutputLog* log = w.form->UndockOutputLogClick();
    EXPECT_EQ(w.form->OutputLog->window(), log);
    log->ButtonClose->click();
    // Asking for the window that contains the log is enough here, whichever page widget lies in
    // between.
    EXPECT_EQ(w.form->OutputLog->window(), w.form.get());
    EXPECT_TRUE(TabTexts(w.form->DataPageControl).contains(QStringLiteral("Log")));

    TFormOverlayData* grid = w.form->UndockGridPopupClick();
    EXPECT_EQ(w.form->DataFrame->window(), grid);
    grid->close();
    EXPECT_EQ(w.form->DataFrame->parentWidget(), w.form->DataPage);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The form remembers the floating grid host, and that memory has to be cleared when the host
    // is freed, or a later command would reach for a deleted window.
    EXPECT_EQ(w.form->FloatingGridWindow(), nullptr) << "the grid host is freed when docked back";
}

TEST(MainWindow, UndockCanvasNeedsTwoPages) {
    Window w;
    w.form->CanvasPopupMenuPopup();
    // The actions in the pop-up menus carry the name of their handler as object name, which is how
    // they are found here. The enabled state is brought up to date by the pop-up handler, so that
    // is called before each look.
    EXPECT_FALSE(w.form->CanvasPopupMenu->findChild<QAction*>(QStringLiteral("UndockCanvasPopupClick"))->isEnabled());
    // The command is called directly, past the disabled menu item. It has to refuse by itself and
    // return null, leaving the only page where it is.
    EXPECT_EQ(w.form->UndockCanvasPopupClick(), nullptr);
    w.form->ActionNewCanvasExecute();
    w.form->CanvasPopupMenuPopup();
    EXPECT_TRUE(w.form->CanvasPopupMenu->findChild<QAction*>(QStringLiteral("UndockCanvasPopupClick"))->isEnabled());
}

// ---- Enabling rules -------------------------------------------------------------

TEST(MainWindow, CanvasAndLogEnablingFollowTheState) {
    Window w;
    auto enabled = [&](const char* n) { return w.form->Action(QString::fromLatin1(n))->isEnabled(); };
    // Enabling is worked out when the menu is about to open and not at each change of the layers,
    // so the handler is called again after every change of state below.
    w.form->CanvasPopupMenuPopup();
    EXPECT_FALSE(enabled("ActionSpawnExecute"));
    EXPECT_FALSE(enabled("DefaultViewToolButtonClick"));
    EXPECT_FALSE(enabled("InsertLabels1Click"));
    TKVRShapeList* layer = PointLayer(QStringLiteral("pts"));
    w.form->GISImage1->AddShapeList(layer);
    w.form->GISImage1->SetActiveShapeList(layer);
    // The layer is on the canvas, active and has a selected shape. Together these satisfy the
    // rules of all the commands looked at next.
    layer->SelectShape(0);
    w.form->CanvasPopupMenuPopup();
    EXPECT_TRUE(enabled("ActionSpawnExecute"));
    EXPECT_TRUE(enabled("InsertLabels1Click"));
    // Promotion follows the active layer's type.
    EXPECT_TRUE(enabled("ActionPromoteShapesToLineExecute"));
    // The active layer already holds points, so turning its shapes into points is not offered
    // while turning them into a line is.
    EXPECT_FALSE(enabled("ActionPromoteShapesToPointExecute"));
    EXPECT_TRUE(enabled("Movements1Click")); // built: enabled with a layer on the map
    // The log's Copy: only while the log can be seen.
    w.form->OutputLog->setPlainText(QStringLiteral("report"));
    // Text is selected throughout, so the two results for Copy below differ only by whether the
    // log can be seen.
    w.form->OutputLog->selectAll();
    w.form->DataPageControl->setCurrentWidget(w.form->LegendPage);
    w.form->OutputLogPopupMenuPopup();
    EXPECT_FALSE(enabled("EditCopyExecute"));
    w.form->DataPageControl->setCurrentWidget(w.form->LogPage);
    w.form->OutputLogPopupMenuPopup();
    EXPECT_TRUE(enabled("EditCopyExecute"));
    EXPECT_TRUE(enabled("EditSelectAllExecute"));
    // The log pop-up offers "Undo&ck" only while the log is not floating.
    QAction* undock = w.form->OutputLogPopupMenu->findChild<QAction*>(QStringLiteral("UndockOutputLogPopupClick"));
    EXPECT_TRUE(undock->isVisible());
    // Undocking changes two things at the next pop-up: the undock item disappears, and Copy stays
    // enabled because the log is now visible in its own window.
    w.form->UndockOutputLogClick();
    w.form->OutputLogPopupMenuPopup();
    EXPECT_FALSE(undock->isVisible());
    EXPECT_TRUE(enabled("EditCopyExecute")) << "the floating log can be seen";
}

// ---- Recent files ---------------------------------------------------------------

TEST(RecentFiles, RoundTripCrLfWrittenLfReadAndRules) {
    QTemporaryDir dir;
    TOpenedFilesStringList list;
    // Each file is put at the top, so f25 comes first and f0 last. Adding does not cap the list:
    // all 26 entries stay until it is trimmed.
    for (int i = 0; i < 26; ++i) RecentFiles::Add(list, QStringLiteral("/data/f%1.shp").arg(i));
    // This path matches f3 except for its case. The old entry is taken out and the new spelling
    // goes to the top, which leaves 26 entries with f25 in second place, as the bytes read back
    // show.
    RecentFiles::Add(list, QStringLiteral("/DATA/F3.SHP"));
    EXPECT_EQ(list.Items.size(), 26) << "a case duplicate is moved to the top, not added";
    EXPECT_EQ(list.Items.first(), QStringLiteral("/DATA/F3.SHP"));
    const QString file = dir.filePath(QStringLiteral("ostrel_used_files"));
    ASSERT_TRUE(RecentFiles::Save(list, file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("/DATA/F3.SHP\r\n/data/f25.shp\r\n"));
    // There are as many line ends as entries, so the last line is terminated too and there is no
    // empty line.
    EXPECT_EQ(bytes.count("\r\n"), 26);
    // A list written with LF only reads the same.
    QFile lf(dir.filePath(QStringLiteral("lf")));
    ASSERT_TRUE(lf.open(QIODevice::WriteOnly));
    // The replacement works in place, so it is done on a temporary copy and the bytes read from
    // the first file stay as they are.
    lf.write(QByteArray(bytes).replace("\r\n", "\n"));
    lf.close();
    TOpenedFilesStringList back;
    ASSERT_TRUE(RecentFiles::Load(back, lf.fileName()));
    EXPECT_EQ(back.Items, list.Items);
    // Trimming returns true when it has shortened the list. With 26 entries it cuts down to 15,
    // while the list of 25 further on is left alone. The point where it starts and the size it
    // cuts to are two different numbers, so a full list is not cut again at each new file.
    EXPECT_TRUE(RecentFiles::Trim(back));
    EXPECT_EQ(back.Items.size(), 15);
    TOpenedFilesStringList kept;
    kept.Items = list.Items.mid(0, 25);
    EXPECT_FALSE(RecentFiles::Trim(kept));
    // Entries recorded with other case by the data module collapse into the first.
    kept.Items = {QStringLiteral("/a/B.shp"), QStringLiteral("/A/b.SHP"), QStringLiteral("/c.shp")};
    EXPECT_TRUE(RecentFiles::RemoveCaseDuplicates(kept));
    // Of two spellings the one nearer the top stays, so the order of the list decides which path
    // is kept.
    EXPECT_EQ(kept.Items, (QStringList{QStringLiteral("/a/B.shp"), QStringLiteral("/c.shp")}));
    // A failed save leaves no file behind.
    EXPECT_FALSE(RecentFiles::Save(list, dir.filePath(QStringLiteral("missing/folder/file"))));
}

TEST(MainWindow, ReopenMenuAndAlreadyOpenMessage) {
    Window w;
    w.form->RecentFiles.Items = {QStringLiteral("/nowhere/pts.shp")};
    // The items are assigned directly and not through the list's own adding, so the flag is set by
    // hand before the File menu handler is asked to fill the Reopen menu.
    w.form->RecentFiles.Modified = true;
    w.form->Files1Click();
    EXPECT_TRUE(w.form->ReopenMenu->isEnabled());
    ASSERT_EQ(w.form->ReopenMenu->actions().size(), 1);
    // The layer has nothing to do with the listed path; its name merely equals the file name at
    // the end of it. That is enough for the command to answer that the file is open.
    w.form->GISImage1->AddShapeList(PointLayer(QStringLiteral("pts.shp")));
    w.form->OpenedFileMenuItemClick(0);
    EXPECT_EQ(w.env.reporter->Messages.last(), QStringLiteral(" \r\rFile is allready open."));
    // A file that no longer opens is offered for removal.
    w.form->CloseLayer(w.form->GISImage1->GetShapeList(0));
    w.env.reporter->Answers = {true};
    // With the layer closed the command goes on to open the file. The folder does not exist, so
    // opening fails and the question follows; Yes takes the entry out.
    w.form->OpenedFileMenuItemClick(0);
    EXPECT_EQ(w.env.reporter->Questions.last(), QStringLiteral("Remove \"pts.shp\" from available file list?"));
    EXPECT_EQ(w.form->RecentFiles.Items.size(), 0);
}

// A table or a picture in the list comes back as the command that opened it
// opened it: tables through the data module, pictures as image layers.
TEST(MainWindow, ReopenFilesOpensTablesAndPictures) {
    Window w;
    InstallTableToolServices(w.dataModule.get()); // as the program does
    TProgramSettings& s = ProgramSettings();
    s.UseStoredVars = true; // the stored X and Y columns, without the columns dialog
    s.XVariables = QStringLiteral("X");
    s.YVariables = QStringLiteral("Y");
    // The table is opened from a copy in the temporary folder, so whatever is written beside it in
    // the process stays out of the test data.
    const QString csv = w.env.dir.filePath(QStringLiteral("dens.csv"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(OSTREL_TEST_DATA "/formats/gdal/points.csv"), csv));
    const QString png = w.env.dir.filePath(QStringLiteral("photo.png"));
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(png));
    QFile world(w.env.dir.filePath(QStringLiteral("photo.pgw")));
    ASSERT_TRUE(world.open(QIODevice::WriteOnly));
    world.write("10\n0\n0\n-10\n500\n900\n");
    world.close();
    w.form->RecentFiles.Items = {csv, png};
    w.form->RecentFiles.Modified = true;
    w.form->Files1Click();
    ASSERT_EQ(w.form->ReopenMenu->actions().size(), 2);
    // The menu items stand in the order of the list, so the first one is the table. Triggering the
    // action goes the way a user's click would.
    w.form->ReopenMenu->actions().at(0)->trigger();
    EXPECT_TRUE(w.env.reporter->Messages.isEmpty()) << w.env.reporter->Messages.join(QLatin1Char('|')).toStdString();
    // No question was asked, which shows that the columns came from the stored settings set above.
    EXPECT_TRUE(w.env.reporter->Questions.isEmpty()) << w.env.reporter->Questions.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(w.form->GISImage1->ShapeLists.size(), 1u);
    TKVRShapeList* table = w.form->GISImage1->ShapeLists.front();
    EXPECT_EQ(table->ShapeType, stPoint);
    EXPECT_EQ(table->Table()->RecordCount(), 4);
    EXPECT_EQ(w.form->DataGrid->BoundTable(), table->Table());
    EXPECT_EQ(w.form->RecentFiles.Items.first(), csv);
    // The picture: an image layer, the list as it was.
    w.form->Files1Click();
    // Opening the table may have reordered the list. The picture's place is looked up instead of
    // assumed, after the menu has been filled again so that both agree.
    const int pictureItem = w.form->RecentFiles.Items.indexOf(png);
    ASSERT_GE(pictureItem, 0);
    w.form->ReopenMenu->actions().at(pictureItem)->trigger();
    EXPECT_TRUE(w.env.reporter->Messages.isEmpty()) << w.env.reporter->Messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(w.form->GISImage1->ImageLayers.size(), 1u);
    // Reopening moves no duplicate into the list: there are still the two files it began with.
    EXPECT_EQ(w.form->RecentFiles.Items.size(), 2);
}

// ---- Workspaces -------------------------------------------------------------------

TEST(MainWindow, WorkspaceListsTheBottomLayerFirst) {
    Window w;
    ProgramSettings().ConfirmWorkspaceOverwrite = false;
    // Added last is on top: top-down A, B, C.
    for (const char* n : {"C", "B", "A"}) w.form->GISImage1->AddShapeList(PointLayer(QString::fromLatin1(n)));
    const QString wsp = w.env.dir.filePath(QStringLiteral("set.wsp"));
    ASSERT_TRUE(w.form->SaveWorkspace(wsp));
    std::vector<TWorkspaceEntry> entries;
    QStringList errors;
    // The file is read with the format's own reader, apart from the form, so the order in it is
    // checked directly and not through a save and a load that could both be reversed.
    ASSERT_TRUE(ReadWorkspaceFile(wsp, entries, errors));
    ASSERT_EQ(entries.size(), 3u);
    // Loading adds the entries one after another, each on top of the one before. The bottom layer
    // therefore has to be written first: C, B, A in the file gives A on top again.
    EXPECT_EQ(entries[0].Caption, QStringLiteral("C"));
    EXPECT_EQ(entries[2].Caption, QStringLiteral("A"));
    // These layers were made in memory and had no file. The save has to write one for each of
    // them, or the workspace would name files that do not exist.
    for (const auto& e : entries) EXPECT_TRUE(QFile::exists(e.File)) << e.File.toStdString();
    // Read back onto a new canvas.
    w.form->ActionNewCanvasExecute();
    EXPECT_EQ(w.form->OpenWorkspace(wsp), 3);
    ASSERT_EQ(w.form->CurrentCanvas()->LayerCount(), 3);
    EXPECT_EQ(w.form->CurrentCanvas()->GetShapeList(0)->Name, QStringLiteral("A"));
    // An empty canvas writes no file.
    w.form->ActionNewCanvasExecute();
    const QString none = w.env.dir.filePath(QStringLiteral("none.wsp"));
    // Nothing to save counts as success, so the result alone does not tell whether a file was
    // written.
    EXPECT_TRUE(w.form->SaveWorkspace(none));
    EXPECT_FALSE(QFile::exists(none));
}

// A field session: a shapefile opened and restyled, two home ranges made from
// it, the workspace saved in a new folder, everything closed and the workspace
// opened again. The layers come back in their order with their styles, and the
// analysis layers are shapefiles in the workspace's folder, not the working one.
TEST(MainWindow, WorkspaceRoundTripKeepsAnalysisLayersAndStyles) {
    Window w;
    ProgramSettings().ConfirmWorkspaceOverwrite = false;
    ASSERT_FALSE(ProgramSettings().FillShape); // opened layers are unfilled, as by default
    const QString data = w.env.dir.filePath(QStringLiteral("data"));
    const QString work = w.env.dir.filePath(QStringLiteral("cwd"));
    const QString folder = w.env.dir.filePath(QStringLiteral("new workspace"));
    ASSERT_TRUE(QDir().mkpath(data) && QDir().mkpath(work) && QDir().mkpath(folder));
    const QString previous = QDir::currentPath();
    // The process-wide working folder is moved to an empty one, so that any file written by a
    // relative path turns up there and can be noticed later.
    QDir::setCurrent(work);
    struct Back {
        QString to;
        // The destructor puts the folder back on every way out. An ASSERT that fails returns from
        // the test at once, and a plain call at the end would then be skipped and leave the
        // following tests in a folder that is about to be removed.
        ~Back() { QDir::setCurrent(to); }
    } back{previous};

    const QString deerFile = data + QStringLiteral("/deer.shp");
    {
        TKVRShapeList points;
        points.ShapeType = stPoint;
        const double xy[][2] = {{7, 18}, {17, 4}, {11, 19}, {15, 20}, {18, 2}, {19, 0}, {15, 8}, {17, 7}, {6, 15}, {17, 17}};
        for (const auto& p : xy) static_cast<TKVRPointShape*>(points.NewShape())->SetPointXY(p[0], p[1]);
        TKVRGISReadWrite writer;
        writer.SetFileType(sftShapeFile);
        writer.ExportFileName = deerFile;
        writer.SetShapeList(&points);
        ASSERT_TRUE(writer.Write());
        // The writer is given a layer that lives on the stack and is owned by this block, so it is
        // detached once the file is written.
        writer.SetShapeList(nullptr);
    }
    TKVRGISImage* canvas = w.form->CurrentCanvas();
    // Opening only makes the layer. Putting it on the canvas is the separate step that follows,
    // after which the window owns it.
    TKVRShapeList* deer = w.form->OpenOverlayFile(deerFile);
    ASSERT_NE(deer, nullptr);
    w.form->AddLayerToWindow(deer);
    // Filled orange circles with a blue dashed outline.
    deer->Styles().Pen.Color = 0x00FF0000;
    deer->Styles().Pen.SetStyle(1);
    deer->Styles().Brush.SetStyleCode(0);
    deer->Styles().Brush.SetColor(0x000080FF);
    deer->Styles().MarkerType = 3;
    deer->UnselectAll();

    TMinimumConvexPolygon mcp;
    // The analysis does not know the canvas. Through this callback it hands over each finished
    // layer together with its source, and the layer is placed next to that source.
    mcp.PlaceLayer = [canvas](TKVRShapeList* source, TKVRShapeList* layer) { PlaceAfterSource(canvas, source, layer); };
    TKVRShapeList* full = mcp.AddMCPLayer(deer, 100, 0);
    TKVRShapeList* core = mcp.AddMCPLayer(deer, 50, 0);
    ASSERT_TRUE(full && core);
    // The name is copied because the layer is closed before the polygons are checked at the end,
    // and the pointer is worthless by then.
    const QString fullName = full->Name;
    // The second home range gets a brush of another style and colour and is hidden. The three
    // layers then all differ, and a style restored to the wrong layer, or a hidden layer that
    // comes back visible, shows up.
    core->Styles().Brush.SetStyleCode(std::uint8_t(bsCross));
    core->Styles().Brush.SetColor(0x0000FF00);
    core->Visible = false;

    // Holds plain copies of what is compared. The layers seen before the save are destroyed before
    // the comparison, so neither pointers nor references to their styles could be kept.
    struct Seen {
        QString name;
        bool visible;
        std::uint32_t penColor, brushColor;
        int penStyle, brushStyle, mark;
    };
    const auto seen = [&] {
        std::vector<Seen> out;
        // The layers are taken in canvas order and later compared by position, so a change in
        // their order fails as well as a change in their looks.
        for (TKVRShapeList* l : w.form->CurrentCanvas()->ShapeLists) {
            const TGraphicStyles& s = l->Styles();
            out.push_back({l->Name, l->Visible, s.Pen.Color, s.Brush.GetColor(), s.Pen.StyleCode(), s.Brush.StyleCode(),
                           s.MarkerType});
        }
        return out;
    };
    const std::vector<Seen> before = seen();
    ASSERT_EQ(before.size(), 3u);

    const QString wsp = folder + QStringLiteral("/field.wsp");
    ASSERT_TRUE(w.form->SaveWorkspace(wsp));
    std::vector<TWorkspaceEntry> entries;
    QStringList errors;
    ASSERT_TRUE(ReadWorkspaceFile(wsp, entries, errors));
    ASSERT_EQ(entries.size(), 3u);
    for (const TWorkspaceEntry& e : entries) {
        EXPECT_TRUE(QFileInfo(e.File).isAbsolute()) << e.File.toStdString();
        EXPECT_TRUE(QFileInfo::exists(e.File)) << e.File.toStdString();
        // The point layer was opened from a file of its own and the workspace may go on naming
        // that file. The two home ranges existed only in memory, so their files must lie beside
        // the workspace.
        if (e.Caption != QStringLiteral("deer.shp"))
            EXPECT_EQ(QFileInfo(e.File).absolutePath(), QDir(folder).absolutePath()) << e.File.toStdString();
    }
    EXPECT_EQ(QDir(work).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList()) << "nothing in the working folder";

    while (TKVRShapeList* l = w.form->CurrentCanvas()->GetShapeList(0)) w.form->CloseLayer(l);
    ASSERT_EQ(w.form->CurrentCanvas()->LayerCount(), 0);
    // Earlier steps may have left messages. They are cleared so that the empty list below speaks
    // for the opening alone.
    w.env.reporter->Messages.clear();
    EXPECT_EQ(w.form->OpenWorkspace(wsp), 3);
    EXPECT_TRUE(w.env.reporter->Messages.isEmpty()) << w.env.reporter->Messages.join('|').toStdString();
    const std::vector<Seen> after = seen();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        const Seen& a = after[i];
        const Seen& b = before[i];
        EXPECT_EQ(a.name, b.name) << i;
        EXPECT_EQ(a.visible, b.visible) << b.name.toStdString();
        EXPECT_EQ(a.penColor, b.penColor) << b.name.toStdString();
        EXPECT_EQ(a.penStyle, b.penStyle) << b.name.toStdString();
        EXPECT_EQ(a.brushColor, b.brushColor) << b.name.toStdString();
        EXPECT_EQ(a.brushStyle, b.brushStyle) << b.name.toStdString();
        EXPECT_EQ(a.mark, b.mark) << b.name.toStdString();
    }
    // The polygons themselves came back from the workspace's files.
    for (TKVRShapeList* l : w.form->CurrentCanvas()->ShapeLists)
        if (l->Name == fullName) EXPECT_EQ(l->ShapeType, stPolygon);
}

// Opened files are drawn as their legend shows them: with "Fill Shapes On
// Create/Open" off, the shapes take the layer's unfilled look; on, the layer's
// filled one. The legend's sample and the map's shapes are compared: they draw with the same styles.
TEST(MainWindow, OpenedFilesLookAsTheirLegendSample) {
    const QString gdal = QStringLiteral(OSTREL_SOURCE_DIR "/tests/data/formats/gdal/");
    for (bool fill : {false, true}) {
        SCOPED_TRACE(fill ? "filled" : "unfilled");
        Window w;
        // The setting is read when files are opened, so it is set after the window has been made
        // and before the open command runs.
        ProgramSettings().FillShape = fill;
        // File > Open Map Vector File with the two files chosen.
        w.form->ChooseOpenFiles = [&](const QString&, const QString&, const QString&, bool) {
            return QStringList{gdal + QStringLiteral("polygons.shp"), gdal + QStringLiteral("points.shp")};
        };
        w.form->OpenOverlayFile1Click();
        ASSERT_EQ(w.form->CurrentCanvas()->ShapeLists.size(), 2u);
        // One of the files holds polygons and the other points, so both the brush and the marker
        // are compared on shapes that are drawn with them.
        for (TKVRShapeList* layer : w.form->CurrentCanvas()->ShapeLists) {
            const std::string name = layer->Name.toStdString();
            const TGraphicStyles& look = layer->Styles();
            // A clear brush is the unfilled look. With the setting off the layer's brush must be
            // clear, and with it on any other style will do.
            EXPECT_EQ(look.Brush.StyleCode() != bsClear, fill) << name;
            int compared = 0;
            for (int i = 0; i < layer->ShapeCount(); ++i) {
                if (!layer->ShapeAt(i)) continue;  // a record without a shape
                ++compared;
                // The const view selects the accessor that only reads. The comparison is then
                // about the style the shape has now, without going through the accessor meant for
                // changing it.
                const TGraphicStyles& shape = std::as_const(*layer->ShapeAt(i)).Styles();
                EXPECT_EQ(shape.Brush.StyleCode(), look.Brush.StyleCode()) << name << " shape " << i;
                EXPECT_EQ(shape.Brush.GetColor(), look.Brush.GetColor()) << name << " shape " << i;
                EXPECT_EQ(shape.Filled, look.Filled) << name << " shape " << i;
                EXPECT_EQ(shape.MarkerType, look.MarkerType) << name << " shape " << i;
            }
            // Records without a shape are passed over, so a layer made up of nothing else would
            // get through the loop with no comparison made. This makes sure that at least one took
            // place.
            EXPECT_GT(compared, 0) << name;
        }
    }
}

// A file that only has the name of a shapefile is refused with one message,
// not the message and then the same again as an error list.
TEST(MainWindow, ARandomFileNamedShpIsReportedOnce) {
    Window w;
    const QString junk = w.env.dir.filePath(QStringLiteral("junk.shp"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray bytes(700, '\0');
        // The bytes follow a fixed rule, so each run sees the same file. It begins 11, 84, 157,
        // 230, while a shapefile begins with the bytes 0, 0, 39, 10. With 700 bytes it is longer
        // than a shapefile header, so it is not refused merely for being short.
        for (int i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 73 + 11) % 251);
        f.write(bytes);
    }
    // Clears what was said while the window was being set up, so that the count of messages
    // belongs to this one attempt.
    w.env.reporter->Clear();
    EXPECT_EQ(w.form->OpenOverlayFile(junk), nullptr);
    ASSERT_EQ(w.env.reporter->Messages.size(), 1) << w.env.reporter->Messages.join(" | ").toStdString();
    EXPECT_EQ(w.form->CurrentCanvas()->LayerCount(), 0);
}

// Save dialogs start in the folder setting named for them (workspace folder,
// data folder), or in the home folder when it is not set: never in the folder
// the program was started from.
TEST(MainWindow, SaveDialogsStartInTheirFolderSetting) {
    Window w;
    const QString set = w.env.dir.filePath(QStringLiteral("kept"));
    ASSERT_TRUE(QDir().mkpath(set));
    QString started;
    w.form->ChooseSaveFile = [&](const QString&, const QString& folder, const QString&) {
        // Notes the folder the dialog would have started in. The empty path returned next means
        // that the user cancelled, so nothing is saved.
        started = folder;
        return QString();
    };
    const QString home = QDir::homePath();
    // The three settings are a folder that exists, none at all, and one that was never created.
    // The last two both fall back to the home folder, so a setting left over from a removed folder
    // does no harm.
    for (const QString& setting : {set, QString(), w.env.dir.filePath(QStringLiteral("gone"))}) {
        const QString expected = setting == set ? set : home;
        ProgramSettings().WorkspaceFolder = setting;
        w.form->SaveWorkspaceMenuItemClick();
        EXPECT_EQ(started, expected) << setting.toStdString();
        // The picture folder follows the data folder setting and the workspace dialog its own.
        // Both are checked with the same three values.
        ProgramSettings().OpenFolder = setting;
        EXPECT_EQ(TSaveFile::PictureFolder(), expected) << setting.toStdString();
    }
}

namespace {
// Items of one menu that share a mnemonic: "menu path: key: caption, caption".
void MnemonicClashes(QMenu* menu, const QString& path, QStringList& out) {
    // Groups the captions by their mnemonic. The map is local to one menu, so the same key in a
    // submenu and in its parent is not a clash, since only one of the two menus takes the key at a
    // time.
    std::map<QChar, QStringList> byKey;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        // The mnemonic comes back as Alt plus the key. The mask drops the modifier bits and leaves
        // the key code. A caption without a mnemonic gives 0 and is left out of the groups.
        const int key = QKeySequence::mnemonic(a->text())[0].toCombined() & 0xffff;
        if (key) byKey[QChar(key).toUpper()] << a->text();
        // A submenu is walked with its caption added to the path after a bar, for example
        // "&Analysis|&Modeling and Simulations". The strings that come out have to match the
        // accepted ones in the next test letter by letter.
        if (a->menu()) MnemonicClashes(a->menu(), path + QLatin1Char('|') + a->text(), out);
    }
    for (const auto& [key, captions] : byKey)
        if (captions.size() > 1) out << path + QStringLiteral(": ") + key + QStringLiteral(": ") + captions.join(QStringLiteral(", "));
}
}  // namespace

// No two items of one menu share a mnemonic, but for the pairs whose captions
// the program was given with the same one.
TEST(MainWindow, MenuMnemonicsAreUnique) {
    Window w;
    // An entry is matched as a whole line with all its captions. A third item on an accepted key
    // therefore counts as unexpected, and so does a renamed caption. An entry that no longer
    // occurs is not noticed, so the list has to be pruned by hand.
    const QStringList given = {
        QStringLiteral("&File: V: Open Map &Vector File, &Visual SQL Builder"),
        QStringLiteral("&Analysis: H: C&harts, &Home Range, &Habitat Modeling"),
        QStringLiteral("&Analysis: U: Habitat &Use, Temporal A&utocorrelation"),
        QStringLiteral("&Analysis|&Modeling and Simulations: S: &Simulated Data, &Simulated Landscapes"),
        QStringLiteral("&Canvas: B: Edge &Buffer, &Background Color"),
        QStringLiteral("&Canvas: C: &Clear Display, &Copy To Clipboard, Undo&ck Canvas"),
    };
    QStringList clashes;
    for (QAction* a : w.form->menuBar()->actions())
        if (a->menu() && a->isVisible()) MnemonicClashes(a->menu(), a->text(), clashes);
    {
        // The menu bar itself.
        std::map<QChar, QStringList> byKey;
        // The menu bar is not a QMenu and cannot go through the helper, so its own captions are
        // grouped here by the same rule.
        for (QAction* a : w.form->menuBar()->actions()) {
            if (!a->isVisible()) continue;
            const int key = QKeySequence::mnemonic(a->text())[0].toCombined() & 0xffff;
            if (key) byKey[QChar(key).toUpper()] << a->text();
        }
        for (const auto& [key, captions] : byKey)
            if (captions.size() > 1) clashes << QStringLiteral("menu bar: ") + key + QStringLiteral(": ") + captions.join(", ");
    }
    QStringList unexpected;
    for (const QString& c : clashes)
        if (!given.contains(c)) unexpected << c;
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join(QLatin1Char('\n')).toStdString();
}

// ---- Closing and errors -------------------------------------------------------------

TEST(MainWindow, ClosePaths) {
    struct Case {
        bool skip;
        bool answerYes;
        bool closes;
    };
    // With the skip setting on, the scripted answer is No: if the question were asked all the
    // same, the window would stay open and the first case would fail. The other two cases ask, and
    // the answer decides.
    for (const Case& c : {Case{true, false, true}, Case{false, false, false}, Case{false, true, true}}) {
        Window w;
        w.env.store->WriteBool(QStringLiteral("CloseQuery"), QStringLiteral("Skip Close Query"), c.skip);
        ProgramSettings().LegendWidth = 222;
        // Presses the button the case calls for and returns what the dialog made of it, so the
        // link between the button and the result is tried as well. Any other dialog is turned
        // down.
        w.form->ExecDialog = [&](QDialog& d) {
            if (auto* q = dynamic_cast<TFormCloseQuery*>(&d)) {
                (c.answerYes ? q->ButtonYes : q->ButtonNo)->click();
                return q->result();
            }
            return int(QDialog::Rejected);
        };
        w.form->ActionCanvasOnlyExecute(); // keeps LegendWidth as set
        // close() returns false when the window ignores the close event. A refused close must also
        // leave no trace, so neither the list file nor the settings may have been written.
        EXPECT_EQ(w.form->close(), c.closes);
        EXPECT_EQ(QFile::exists(RecentFiles::FileName()), c.closes) << "the list file is written even when empty";
        EXPECT_EQ(w.env.store->ReadInteger(QStringLiteral("Ostrel"), QStringLiteral("LegendWidth"), 0) != 0, c.closes);
        // The list file lies at a fixed place shared by the three rounds. Left over from the first
        // round, which closes, it would make the second look as if it had saved its list.
        QFile::remove(RecentFiles::FileName());
    }
}

TEST(MainWindow, ACommandThatThrowsLeavesAReportAndAUsableWindow) {
    Window w;
    // This command throws on purpose. The runner catches the exception, writes the report, keeps
    // its path and returns false, so nothing escapes into the event loop.
    EXPECT_FALSE(w.form->RunCommand(QStringLiteral("GenerateErrorReport1Click")));
    ASSERT_FALSE(w.form->LastErrorReport.isEmpty());
    QFile report(w.form->LastErrorReport);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(report.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Test Exception")));
    // The report names the command by its caption as well as giving the exception's text, so a
    // reader can tell what the user was doing.
    EXPECT_TRUE(text.contains(QStringLiteral("Generate Error Report")));
    EXPECT_TRUE(w.env.reporter->Messages.last().contains(w.form->LastErrorReport));
    // The runner marks a command as running. The mark must be taken off on the way out through an
    // exception too, or each later command would be held back; the next line runs one to prove it.
    EXPECT_FALSE(w.form->CommandRunning());
    EXPECT_TRUE(w.form->RunCommand(QStringLiteral("ActionNewCanvasExecute")));
    report.remove();
}

TEST(ShowLegal, StoredUnderTheRootKey) {
    ShellEnv env;
    EXPECT_TRUE(ReadShowLegal(*env.store)) << "absent: shown";
    WriteShowLegal(*env.store, false);
    EXPECT_FALSE(ReadShowLegal(*env.store));
    // Accepting with "Do not display" ticked stores false; declining always stores true.
    TFormIntro accept(*env.store, QStringLiteral(OSTREL_SOURCE_DIR "/data/ostrellic.htm"));
    EXPECT_TRUE(accept.PageLoaded());
    // The box starts from the stored value, which is false at this point, so it is ticked before
    // anyone touches it.
    EXPECT_TRUE(accept.CheckBoxDontShow->isChecked());
    accept.RadioAccept->setChecked(true);
    accept.ContinueClick();
    // The results are the reverse of what one might expect: accepting the terms ends the dialog
    // with Rejected, and declining ends it with Accepted. Code that acts on the result has to keep
    // to this.
    EXPECT_EQ(accept.result(), int(QDialog::Rejected));
    EXPECT_FALSE(ReadShowLegal(*env.store));
    TFormIntro decline(*env.store, QStringLiteral(OSTREL_SOURCE_DIR "/data/ostrellic.htm"));
    decline.RadioDecline->setChecked(true);
    decline.ContinueClick();
    EXPECT_EQ(decline.result(), int(QDialog::Accepted));
    // The value was false just before, so declining has written true. The page will be shown again
    // at the next start even though the box was ticked.
    EXPECT_TRUE(ReadShowLegal(*env.store));
    TFormIntro missing(*env.store, env.dir.filePath(QStringLiteral("nolic.htm")));
    // Without its page the form is still built and reports the failure through PageLoaded instead
    // of throwing.
    EXPECT_FALSE(missing.PageLoaded());
}

// A settings file that cannot be read is reported once on the way to the
// agreement page, which then shows with its default.
TEST(ShowLegal, AnUnreadableStoreIsReportedOnceBeforeTheAgreement) {
    ShellEnv env;
    const QString file = env.dir.filePath(QStringLiteral("broken.ini"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The last line is neither a section nor a name with a value, and that makes the whole store
    // unreadable although the lines above it are well formed.
    f.write("[Software\\ostrel\\Ostrel]\nAreaUnits=dword:1\nbroken\n");
    f.close();
    TRYNRegIniFile broken(file);
    int shown = 0;
    const auto result =
        RunAgreementPage(broken,
                         [&](QDialog& d) {
                             ++shown;
                             // An unticked box means that the page is to be shown, the default
                             // when no value could be read. The cast is unchecked because this
                             // function shows no other kind of dialog.
                             EXPECT_FALSE(static_cast<TFormIntro&>(d).CheckBoxDontShow->isChecked());
                             // Rejected is the result of accepting the terms, which is why the
                             // program is expected to start.
                             return int(QDialog::Rejected);
                         },
                         QStringLiteral(OSTREL_SOURCE_DIR "/data/ostrellic.htm"));
    EXPECT_EQ(result, TAgreementResult::Start);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(env.reporter->Messages, QStringList{ShellTexts::RegistryFailedText()});
    // A readable store with "ShowLegal" off shows nothing and says nothing.
    env.reporter->Messages.clear();
    WriteShowLegal(*env.store, false);
    // The callback adds to the same counter, so the unchanged 1 below proves that it was not
    // called.
    EXPECT_EQ(RunAgreementPage(*env.store, [&](QDialog&) { return ++shown; }), TAgreementResult::Start);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(env.reporter->Messages.isEmpty());
}

TEST(MainWindow, TableToolsOpenThroughTheTable) {
    Window w;
    QStringList opened;
    w.form->ExecDialog = [&](QDialog& d) {
        // The class name is read from the meta object, so the list shows which dialog each command
        // opened without a cast for each class.
        opened << QString::fromLatin1(d.metaObject()->className());
        return int(QDialog::Rejected);
    };
    // Refused on an empty canvas.
    EXPECT_FALSE(w.form->RunCommand(QStringLiteral("ActionFilterExecute")));
    TKVRShapeList* layer = PointLayer(QStringLiteral("pts"));
    w.form->GISImage1->AddShapeList(layer);
    // The layer was put on the canvas directly, so the items for layers and points are enabled by
    // hand before the commands are run.
    w.form->EnablePointLayerItems(true);
    w.form->EnableLayerItems(true);
    // There is a layer on the map but no item is chosen in the legend. The command gets past the
    // check for an empty canvas and stops at its own, which has another message.
    w.form->CurrentLegend()->SetItemIndex(-1);
    w.env.reporter->Messages.clear();
    w.form->RunCommand(QStringLiteral("ActionSortExecute"));
    EXPECT_EQ(w.env.reporter->Messages, QStringList{QStringLiteral("No Shape Selected.")});
    w.form->CurrentLegend()->SetItemIndex(0);
    EXPECT_TRUE(w.form->RunCommand(QStringLiteral("ActionSortExecute")));
    EXPECT_TRUE(w.form->RunCommand(QStringLiteral("ActionFilterExecute")));
    EXPECT_TRUE(w.form->RunCommand(QStringLiteral("ActionSubsetShapesExecute")));
    // Filter and subset open the same form class, so it is listed twice. The refused filter and
    // the sort without a selection left no entry.
    EXPECT_EQ(opened, (QStringList{QStringLiteral("TSortForm"), QStringLiteral("TFormEZFilter"),
                                   QStringLiteral("TFormEZFilter")}));
}

// Clean Shapes: one window beside the main window, on the current canvas.
TEST(MainWindow, CleanShapesKeepsOneWindowOnTheCurrentCanvas) {
    Window w;
    auto* tracks = new TKVRShapeList();
    tracks->Name = QStringLiteral("tracks");
    tracks->ShapeType = stLine;
    w.form->GISImage1->AddShapeList(tracks);
    w.form->GISImage1->AddShapeList(PointLayer(QStringLiteral("nests"))); // not offered
    EXPECT_TRUE(w.form->RunCommand(QStringLiteral("CleanShapes1Click")));
    // The watching pointer is still set after the window has been closed, which shows that closing
    // hides the window and does not delete it.
    QPointer<TFormCleanShape> clean = w.form->CleanShapesWindow();
    ASSERT_TRUE(clean);
    EXPECT_TRUE(clean->isVisible());
    EXPECT_FALSE(clean->isModal());
    EXPECT_TRUE(bool(clean->RYNOnHelp));
    // Of the two layers on the canvas only the line layer is offered; the point layer has nothing
    // to clean.
    EXPECT_EQ(clean->ComboBoxShapes->count(), 1);
    clean->close();
    EXPECT_TRUE(w.form->RunCommand(QStringLiteral("CleanShapes1Click")));
    EXPECT_EQ(w.form->CleanShapesWindow(), clean.data()); // shown again, not made again
    EXPECT_TRUE(clean->isVisible());
    clean->close();
}

// The GPS commands: the download dialogs open through the table, and the one
// real-time window hands its fixes to the selected point layer.
TEST(MainWindow, GpsCommandsOpenTheirWindows) {
    Window w;
    // The layer starts without shapes, so the one found later can only have come from the
    // receiver.
    TKVRShapeList* layer = PointLayer(QStringLiteral("sites"), 0);
    w.form->GISImage1->AddShapeList(layer);
    w.form->CurrentLegend()->SetItemIndex(0);
    int shown = 0;
    w.form->ExecDialog = [&](QDialog& dialog) {
        // The class test gives 0 or 1, so only download dialogs are counted and another dialog
        // would leave the total short.
        shown += dialog.inherits("TFormDownloadFromGPS");
        return int(QDialog::Accepted);
    };
    EXPECT_TRUE(w.form->RunCommand(QStringLiteral("DownloadWaypoints1Click")));
    EXPECT_TRUE(w.form->RunCommand(QStringLiteral("DownloadTracklog1Click")));
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(w.form->RunCommand(QStringLiteral("RealTimeGPSClick")));
    // Called with no parent this fetches the window that the command has just made. The same call
    // further on returns the same address, which shows that there is one instance.
    TFormGPS* gps = RealTimeGPSWindow(nullptr);
    ASSERT_TRUE(gps);
    EXPECT_TRUE(gps->isVisible());
    ASSERT_TRUE(gps->OnAddPoint);
    // Calls the handler as an arriving fix would, with x first and then y. The point must land in
    // the layer selected in the legend.
    gps->OnAddPoint(gps, 11.5, 48.25);
    ASSERT_EQ(layer->ShapeCount(), 1);
    EXPECT_EQ(static_cast<TKVRPointShape*>(layer->Shapes(0))->PointXY().X, 11.5);
    gps->close();
    EXPECT_FALSE(gps->isVisible());
    EXPECT_TRUE(w.form->RunCommand(QStringLiteral("RealTimeGPSClick")));
    EXPECT_EQ(RealTimeGPSWindow(nullptr), gps); // one instance, shown again
    EXPECT_TRUE(gps->isVisible());
}

// Create Shapes: the new-layer dialog on the current canvas; Accept leaves the
// canvas drawing with the create button pressed and the new table on the grid,
// Cancel releases the button and returns the canvas to its cross.
TEST(MainWindow, CreateShapesDrawsIntoANewLayerOrStandsDown) {
    Window w;
    // Captured by reference in the callback, so changing it further down turns the same callback
    // from accepting into cancelling.
    bool accept = true;
    w.form->ExecDialog = [&](QDialog& d) {
        auto* form = dynamic_cast<TNewShapeListForm*>(&d);
        if (!form) return int(QDialog::Rejected);
        if (!accept) return int(QDialog::Rejected);
        form->show(); // fills the layer choice
        form->ToolButtonPoints->click();
        form->EditXField->setText(QStringLiteral("X"));
        // Both coordinate columns are named, so the new layer has fields. That is the reason it is
        // bound to the grid.
        form->EditYField->setText(QStringLiteral("Y"));
        form->ButtonAcceptClick();
        return form->result();
    };
    QAction* create = w.form->findChild<QAction*>(QStringLiteral("ActionCreateShapesExecute"));
    ASSERT_TRUE(create);
    EXPECT_TRUE(w.form->RunCommand(QStringLiteral("ActionCreateShapesExecute")));
    ASSERT_EQ(w.form->CurrentCanvas()->LayerCount(), 1);
    TKVRShapeList* drawn = w.form->CurrentCanvas()->GetShapeList(0);
    EXPECT_EQ(drawn->ShapeType, stPoint);
    EXPECT_EQ(w.form->CurrentCanvas()->Mode(), moNewPoint);
    EXPECT_TRUE(create->isChecked());
    EXPECT_EQ(w.form->DataGrid->BoundTable(), drawn->Table()) << "a layer with fields goes to the grid";

    accept = false;
    // The command returns true although its dialog was cancelled. What the user chose is seen in
    // the button and the canvas mode, not in the return value.
    EXPECT_TRUE(w.form->RunCommand(QStringLiteral("ActionCreateShapesExecute")));
    EXPECT_FALSE(create->isChecked());
    EXPECT_EQ(w.form->CurrentCanvas()->Mode(), moCross);
    EXPECT_EQ(w.form->CurrentCanvas()->LayerCount(), 1) << "cancel adds nothing";
}

// The legend's "Save As" > "&Shape File" is Export Overlays on the current canvas.
TEST(MainWindow, LegendShapeFileOpensSaveOverlays) {
    Window w;
    w.form->GISImage1->AddShapeList(PointLayer(QStringLiteral("nests")));
    QStringList opened;
    w.form->ExecDialog = [&](QDialog& d) {
        opened << QString::fromLatin1(d.metaObject()->className());
        return int(QDialog::Rejected);
    };
    QMenu* saveAs = w.form->LegendPopupMenu->findChild<QMenu*>(QStringLiteral("LegendSaveAs"));
    ASSERT_TRUE(saveAs);
    QAction* shapeFile = nullptr;
    // The item is looked up by its caption inside the submenu, and triggering it tests the
    // connection as well as the command behind it.
    for (QAction* a : saveAs->actions())
        if (a->text() == QStringLiteral("&Shape File")) shapeFile = a;
    ASSERT_TRUE(shapeFile);
    shapeFile->trigger();
    EXPECT_EQ(opened, QStringList{QStringLiteral("TSaveOverlayForm")});
}

// Combining a child layer and then closing its parent leaves the undo copies
// alone: the undo restores both layers (ASan catches a copy freed with the parent).
TEST(MainWindow, CombineUndoSurvivesTheSourceParentClosing) {
    Window w;
    TKVRGISImage* canvas = w.form->GISImage1;
    canvas->AddShapeList(PointLayer(QStringLiteral("target"), 2));
    TKVRShapeList* parent = PointLayer(QStringLiteral("parent"), 1);
    canvas->AddShapeList(parent);
    TKVRShapeList* child = PointLayer(QStringLiteral("child"), 3);
    // Parent and child are separate layers on the canvas, but closing the parent also closes its
    // children. The undo below has to survive exactly that.
    child->SetParent(parent);
    canvas->AddShapeList(child);
    TKVRLegend* legend = w.form->CurrentLegend();
    // Combining works with positions in the legend, and those depend on the stacking order. They
    // are searched for, and -1 stays behind if a layer is not found.
    int childIndex = -1, targetIndex = -1;
    for (int i = 0; i < canvas->LayerCount(); ++i) {
        if (legend->GetShapeList(i) == child) childIndex = i;
        if (legend->GetShapeList(i) && legend->GetShapeList(i)->Name == QStringLiteral("target")) targetIndex = i;
    }
    ASSERT_GE(childIndex, 0);
    ASSERT_GE(targetIndex, 0);
    // The selected item is the layer that is merged; the position passed to the combine call is
    // the layer it is merged into.
    legend->SetItemIndex(childIndex);
    w.env.reporter->Answers = {true};
    w.form->CombineShapes(targetIndex);
    ASSERT_TRUE(w.form->HasCombineUndo());
    // Closing the parent frees it together with whatever is still linked to it as a child. The
    // kept copy of the child must therefore have no link to this parent.
    w.form->CloseLayer(parent);
    w.form->UndoLastCombine();
    QStringList names;
    for (int i = 0; i < canvas->LayerCount(); ++i) names << canvas->GetShapeList(i)->Name;
    EXPECT_TRUE(names.contains(QStringLiteral("target")));
    EXPECT_TRUE(names.contains(QStringLiteral("child")));
    // The combined layer bears both names with the target first. It has to be gone after the undo,
    // or the shapes would be on the canvas twice.
    EXPECT_FALSE(names.contains(QStringLiteral("target, child")));
}

// "Drag and Merge Shapes": a click on a layer (a right click with its menu
// closed by Escape first) drops nothing on another layer, so nothing is merged
// or said; a drag onto another layer asks to combine.
TEST(MainWindow, MergeClickOnALayerSaysNothingAndADragOntoAnotherAsks) {
    Window w;
    w.AddLayer(PointLayer(QStringLiteral("wolves"), 2));
    w.AddLayer(PointLayer(QStringLiteral("deer"), 3));
    TKVRLegend* legend = w.form->CurrentLegend();
    ASSERT_EQ(legend->ItemNames(), (QStringList{"deer", "wolves"}));
    QAction* merge = w.form->LegendPopupMenu->findChild<QAction*>(QStringLiteral("MenuItemCombineShapesClick"));
    // Merging is a mode that is switched on by a checkable menu item. While it is on, a drag in
    // the legend combines layers instead of reordering them.
    merge->setChecked(true);
    QWidget* port = legend->viewport();
    const auto at = [legend](int item) { return legend->PanelRect(item).center(); };
    QTest::mouseClick(port, Qt::RightButton, {}, at(0));
    // The menu appears through events, so they are processed before its visibility is read, and
    // once more after the key that closes it.
    QApplication::processEvents();
    ASSERT_TRUE(w.form->LegendPopupMenu->isVisible());
    QTest::keyClick(w.form->LegendPopupMenu, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(w.form->LegendPopupMenu->isVisible());
    // Press and release fall on the same item, so there is no second layer to merge with. A press
    // remembered from the right click before must not count as the start of a drag.
    QTest::mouseClick(port, Qt::LeftButton, {}, at(0));
    EXPECT_TRUE(w.env.reporter->Messages.isEmpty()) << w.env.reporter->Messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(w.env.reporter->Questions.isEmpty());
    EXPECT_TRUE(merge->isChecked());
    EXPECT_EQ(w.form->GISImage1->LayerCount(), 2);
    // Dragged from "deer" onto "wolves": the question, answered No.
    w.env.reporter->Answers = {false};
    QTest::mousePress(port, Qt::LeftButton, {}, at(0));
    QMouseEvent move(QEvent::MouseMove, at(1), port->mapToGlobal(at(1)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(port, &move);
    QTest::mouseRelease(port, Qt::LeftButton, {}, at(1));
    // The question names the layer dropped on first and the dragged one second. After No both
    // layers are still there.
    EXPECT_EQ(w.env.reporter->Questions, QStringList{QStringLiteral("Combine shapes wolves, deer ?")});
    EXPECT_EQ(w.form->GISImage1->LayerCount(), 2);
}

// "&Delete Shape" closes the selected item's layer, an image layer too; with
// no item selected it says so.
TEST(MainWindow, DeleteShapeClosesTheSelectedLayerImagesToo) {
    Window w;
    const QString png = GreyPictureWithWorldFile(w.env.dir, QStringLiteral("map"));
    ASSERT_FALSE(png.isEmpty());
    TKVRGISImage* canvas = w.form->GISImage1;
    TKVRImageLayer* image = canvas->AddImageLayer(png);
    ASSERT_NE(image, nullptr);
    // The unsaved flag is cleared on the layer that AddLayer returns, so it raises no question of
    // its own here.
    w.AddLayer(PointLayer(QStringLiteral("deer"), 2))->Modified = false;
    TKVRLegend* legend = w.form->CurrentLegend();
    QAction* del = w.form->LegendPopupMenu->findChild<QAction*>(QStringLiteral("DeleteShape1Click"));
    // An index of -1 takes the selection away. The command must then report it and not fall back
    // on the first item or the active layer.
    legend->SetItemIndex(-1);
    del->trigger();
    EXPECT_EQ(w.env.reporter->Messages, QStringList{QStringLiteral("No legend item is selected.")});
    w.env.reporter->Clear();
    // The image is found by its own address, and the next line makes sure the selection took,
    // since otherwise the wrong layer would be closed.
    legend->SetItemIndex(legend->IndexOfItem(image));
    ASSERT_EQ(legend->SelectedItem(), image);
    del->trigger();
    EXPECT_TRUE(w.env.reporter->Messages.isEmpty()) << w.env.reporter->Messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(canvas->ImageLayers.empty());
    EXPECT_EQ(legend->ItemNames(), QStringList{QStringLiteral("deer")});
}

// ---- Union and promotion --------------------------------------------------------

TEST(MainWindow, UnionOfSelectedShapesMatchesShapely) {
    Window w;
    auto* layer = new TKVRShapeList();
    layer->Name = QStringLiteral("patches");
    layer->ShapeType = stPolygon;
    using geofix::Box;
    // Expected from shapely (python3-shapely 1.8.5):
    //   from shapely.geometry import Polygon, box; from shapely.ops import unary_union
    //   u = unary_union([box(0,0,4,4), box(2,2,6,6), Polygon([(5,1),(9,1),(5,5)]), box(20,20,21,21),
    //                    box(30,0,40,2), box(30,8,40,10), box(30,0,32,10), box(38,0,40,10)])
    //   u.area -> 98.5; len(u.geoms) -> 3; rings (exteriors and interiors) -> 4
    const std::vector<geofix::Ring> selected = {Box(0, 0, 4, 4),     Box(2, 2, 6, 6),      {{5, 1}, {9, 1}, {5, 5}, {5, 1}},
                                                Box(20, 20, 21, 21), Box(30, 0, 40, 2),    Box(30, 8, 40, 10),
                                                Box(30, 0, 32, 10),  Box(38, 0, 40, 10)};
    // Each ring becomes a polygon of its own, so the union has to work across shapes. The first
    // two boxes and the triangle cover 16 + 16 - 4 + 8 - 2.5 = 33.5, the lone box 1, and the four
    // bars form a frame of 100 - 36 = 64, which makes 98.5 in all.
    for (const auto& r : selected) geofix::AddPolygon(*layer, {r});
    // This box covers an area of 1. If unselected shapes were taken into the union, the area would
    // come out as 99.5 and there would be one part more.
    geofix::AddPolygon(*layer, {Box(-10, -10, -9, -9)}); // not selected
    w.form->GISImage1->AddShapeList(layer);
    w.form->GISImage1->SetActiveShapeList(layer);
    // Nothing selected: refused.
    EXPECT_TRUE(w.form->RunCommand(QStringLiteral("ActionUnionSelectedShapesExecute")));
    EXPECT_EQ(w.env.reporter->Messages.last(), QStringLiteral("No shape parts selected."));
    for (int i = 0; i < int(selected.size()); ++i) layer->SelectShape(i);
    // Opening the Overlays menu brings its items up to date, so the handler is called before the
    // enabled state is read.
    w.form->Overlays1Click();
    ASSERT_TRUE(w.form->Action(QStringLiteral("ActionUnionSelectedShapesExecute"))->isEnabled());
    EXPECT_TRUE(w.form->RunCommand(QStringLiteral("ActionUnionSelectedShapesExecute")));
    ASSERT_EQ(w.form->GISImage1->LayerCount(), 2);
    TKVRShapeList* unioned = nullptr;
    // The new layer's place in the stack is not taken for granted; it is simply the one that is
    // not the source.
    for (TKVRShapeList* l : w.form->GISImage1->ShapeLists)
        if (l != layer) unioned = l;
    ASSERT_NE(unioned, nullptr);
    EXPECT_EQ(unioned->Name, QStringLiteral("Unioned Shape"));
    EXPECT_EQ(unioned->Parent(), nullptr);
    EXPECT_EQ(unioned->ShapeType, stPolygon);
    ASSERT_EQ(unioned->ShapeCount(), 1);
    auto* polygon = dynamic_cast<TKVRPolygonShape*>(unioned->Shapes(0));
    ASSERT_NE(polygon, nullptr);
    EXPECT_NEAR(double(polygon->RawArea()), 98.5, 1e-9);
    // All pieces go into a single shape. Its four parts are three outer rings and the hole inside
    // the frame.
    EXPECT_EQ(polygon->PartCount(), 4);
    EXPECT_EQ(layer->ShapeCount(), int(selected.size()) + 1) << "the source layer is left as it was";
    EXPECT_EQ(layer->ChildCount(), 0);
}

TEST(MainWindow, UnionThatMakesNoShapeSaysSo) {
    Window w;
    auto* layer = new TKVRShapeList();
    layer->ShapeType = stPolygon;
    // A polygon without rings (a shapefile record with no vertex) unions into nothing.
    geofix::AddPolygon(*layer, {});
    w.form->GISImage1->AddShapeList(layer);
    w.form->GISImage1->SetActiveShapeList(layer);
    // The shape is selected, so the command passes its check for an empty selection and reaches
    // the union, which comes out empty. No layer may be added for it.
    layer->SelectShape(0);
    EXPECT_TRUE(w.form->RunCommand(QStringLiteral("ActionUnionSelectedShapesExecute")));
    ASSERT_FALSE(w.env.reporter->Messages.isEmpty());
    EXPECT_EQ(w.env.reporter->Messages.last(), QStringLiteral("The union of the selected shapes made no shape."));
    EXPECT_EQ(w.form->GISImage1->LayerCount(), 1);
}

TEST(MainWindow, PromoteIntoAChosenOrANewLayer) {
    Window w;
    TKVRShapeList* points = PointLayer(QStringLiteral("fixes"), 3);
    w.form->GISImage1->AddShapeList(points);
    w.form->GISImage1->SetActiveShapeList(points);
    for (int i = 0; i < 3; ++i) points->SelectShape(i);
    // Cancel: nothing changes.
    int asked = 0;
    w.form->ExecDialog = [&](QDialog& d) {
        ++asked;
        EXPECT_TRUE(d.inherits("TFormShapeListsOfType"));
        return int(QDialog::Rejected);
    };
    // The command is counted as run, and the dialog was shown once. A cancelled choice must not
    // leave behind the layer that would have taken the shapes.
    EXPECT_TRUE(w.form->RunCommand(QStringLiteral("ActionPromoteShapesToLineExecute")));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(w.form->GISImage1->LayerCount(), 1);
    // "Create New Shape": a new line layer is made and added to the canvas.
    w.form->ExecDialog = [](QDialog& d) {
        auto* f = qobject_cast<TFormShapeListsOfType*>(&d);
        // The button ends the dialog itself, so its own result is returned and the command sees
        // what a real click would give.
        f->BitBtnNewShape->click();
        return f->result();
    };
    EXPECT_TRUE(w.form->RunCommand(QStringLiteral("ActionPromoteShapesToLineExecute")));
    ASSERT_EQ(w.form->GISImage1->LayerCount(), 2);
    // A new layer can go to either end of the list, so the end that does not hold the source is
    // taken.
    TKVRShapeList* lines = w.form->GISImage1->ShapeLists.back() == points ? w.form->GISImage1->ShapeLists.front()
                                                                           : w.form->GISImage1->ShapeLists.back();
    EXPECT_EQ(lines->ShapeType, stLine);
    ASSERT_EQ(lines->ShapeCount(), 1);
    // The three selected points have become the vertices of one line, not three separate shapes.
    EXPECT_EQ(static_cast<TKVRManyPointsShape*>(lines->Shapes(0))->Part(0)->Count(), 3);
    // The same dialog, kept, now lists that layer and promotes into it again.
    QDialog* first = w.form->ShapeListsOfTypeDialog();
    w.form->GISImage1->SetActiveShapeList(points);
    // The source is made active and its points are selected again, so the second run starts from
    // the same state whatever the first one did to the selection.
    for (int i = 0; i < 3; ++i) points->SelectShape(i);
    w.form->ExecDialog = [](QDialog& d) {
        auto* f = qobject_cast<TFormShapeListsOfType*>(&d);
        // Only layers of the wanted type are listed. The point layer is left out, and the line
        // layer from the run before is the single entry.
        EXPECT_EQ(f->ListBoxShapeLists->count(), 1);
        f->ListBoxShapeLists->setCurrentRow(0);
        return int(QDialog::Accepted);
    };
    EXPECT_TRUE(w.form->RunCommand(QStringLiteral("ActionPromoteShapesToLineExecute")));
    EXPECT_EQ(w.form->ShapeListsOfTypeDialog(), first);
    EXPECT_EQ(w.form->GISImage1->LayerCount(), 2);
    // The chosen layer gets a second line, no further layer is made, and the layer is marked as
    // changed.
    EXPECT_EQ(lines->ShapeCount(), 2);
    EXPECT_TRUE(lines->Modified);
}

// ---- Grid pop-up and row events --------------------------------------------------

TEST(MainWindow, GridCommandsActOnTheBoundLayer) {
    Window w;
    // Refusals before a file is open.
    w.form->GridClipboardCommand(0);
    EXPECT_EQ(w.env.reporter->Messages.last(), NoFileText());
    TKVRShapeList* layer = PointLayer(QStringLiteral("sites"), 4);
    w.form->GISImage1->AddShapeList(layer);
    w.form->CurrentLegend()->SetItemIndex(-1);
    w.form->BlinkShapeGridPopupClick();
    EXPECT_EQ(w.env.reporter->Messages.last(), QStringLiteral("First select a shape list in the legend"));
    w.form->CurrentLegend()->SetItemIndex(0);
    // The selection in the legend and the layer shown in the grid are separate states. The row
    // commands work on the bound layer, so it is bound explicitly.
    w.form->BindLayerToGrid(layer);
    ASSERT_EQ(w.form->DataGrid->TableOwner(), layer);
    TKVRDataGridModel* model = w.form->DataGrid->GridModel();
    // Delete Shapes frees the shapes of the chosen rows and marks the layer changed.
    model->SelectRecord(layer->Shapes(1)->Record(), true);
    model->SelectRecord(layer->Shapes(3)->Record(), true);
    w.form->DataGridPopupMenuPopup();
    EXPECT_TRUE(w.form->DataGridPopupMenu->findChild<QAction*>(QStringLiteral("BlinkShapeGridPopupClick"))->isEnabled());
    // The flag is cleared first, so finding it set afterwards can only be the work of the
    // deletion.
    layer->Modified = false;
    w.form->DeleteShapesGridPopupClick();
    EXPECT_EQ(layer->ShapeCount(), 2);
    EXPECT_EQ(layer->Table()->RecordCount(), 2);
    EXPECT_TRUE(layer->Modified);
    // Rows "Delete" goes through the row event: the shape goes with its row.
    layer->Modified = false;
    // The records selected before have been freed, so the selection is emptied before a new one is
    // added to it.
    model->ClearSelectedRecords();
    model->SelectRecord(layer->Shapes(0)->Record(), true);
    w.form->DeleteRowsGridPopupClick();
    EXPECT_EQ(layer->ShapeCount(), 1);
    EXPECT_EQ(layer->Table()->RecordCount(), 1);
    EXPECT_TRUE(layer->Modified);
    // A row no longer there is skipped.
    bool handled = false;
    // One row is left, so row 7 does not exist. The handler still reports the event as handled and
    // leaves the remaining shape alone.
    w.form->DataGrid1DeleteRow(handled, 7);
    EXPECT_TRUE(handled);
    EXPECT_EQ(layer->ShapeCount(), 1);
    // Rows "Add" on a point layer makes a point with its one record.
    w.form->AddRowsGridPopupClick();
    // A shape comes with a record of its own. If the grid added a row as well there would be three
    // records for two shapes.
    EXPECT_EQ(layer->ShapeCount(), 2);
    EXPECT_EQ(layer->Table()->RecordCount(), 2) << "no record without a shape";
}

TEST(MainWindow, FindAsksToStartAgainUntilFoundOrNo) {
    Window w;
    auto* layer = new TKVRShapeList();
    layer->ShapeType = stPoint;
    geofix::AddColumn(*layer, "NAME", ftString);
    for (const char* n : {"alder", "birch", "cedar"}) {
        auto* p = geofix::AddPoint(*layer, 0, 0);
        layer->Table()->SetRecordValue(QStringLiteral("NAME"), QString::fromLatin1(n), p->Record());
    }
    w.form->GISImage1->AddShapeList(layer);
    w.form->BindLayerToGrid(layer);
    TKVRDataGrid* grid = w.form->DataGrid;
    // Puts the cursor on "birch". The search begins with the row after the current one, so "cedar"
    // lies ahead and "alder" behind.
    grid->setCurrentIndex(grid->GridModel()->index(1, 0));
    // After the current row: "cedar" is found at once.
    EXPECT_TRUE(w.form->FindDialogFind(QStringLiteral("cedar")));
    EXPECT_EQ(grid->DataRow(), 2);
    EXPECT_TRUE(w.env.reporter->Questions.isEmpty());
    // "alder" lies before: the question, Yes, then found from the first record.
    w.env.reporter->Answers = {true};
    EXPECT_TRUE(w.form->FindDialogFind(QStringLiteral("alder")));
    EXPECT_EQ(grid->DataRow(), 0);
    EXPECT_EQ(w.env.reporter->Questions, QStringList{QStringLiteral("alder not found.  Search from first record?")});
    // Missing everywhere: the question returns each time until No.
    w.env.reporter->Questions.clear();
    // Each Yes searches again from the first record and fails again, which brings the question
    // back. Two Yes answers and a No make three questions, and the No ends the search with false.
    w.env.reporter->Answers = {true, true, false};
    EXPECT_FALSE(w.form->FindDialogFind(QStringLiteral("yew")));
    EXPECT_EQ(w.env.reporter->Questions.size(), 3);
    w.form->Locate1Click();
    ASSERT_TRUE(w.form->FindDialog());
    EXPECT_TRUE(w.form->FindDialog()->isVisible());
    // "Fi&nd what:" shows as "Find what:", its "n" the text box's shortcut.
    auto* label = w.form->FindDialog()->findChild<QLabel*>(QStringLiteral("FindLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->buddy(), w.form->FindDialog()->findChild<QLineEdit*>(QStringLiteral("FindText")));
    // An ampersand that was drawn would make the label wider than the same text without one, so
    // equal widths show that it is taken as a shortcut mark.
    EXPECT_EQ(label->sizeHint().width(), QLabel(QStringLiteral("Find what:")).sizeHint().width())
        << "the ampersand is drawn";
    w.form->FindDialog()->hide();
}

// One right click on the Log page opens one menu: the log pop-up, each item
// doing what it names ("Undo&ck" undocks the log; it does not undo its text).
TEST(MainWindow, ARightClickOnTheLogOpensTheLogPopupOnly) {
    Window w;
    w.form->DataPageControl->setCurrentWidget(w.form->LogPage);
    QApplication::processEvents();
    QTextEdit* log = w.form->OutputLog;
    log->setPlainText(QStringLiteral("Kernel estimate"));
    // Text inserted through the cursor goes on the undo stack, while setPlainText clears that
    // stack. Without this line an undo would change nothing and could not be told from the undock.
    log->textCursor().insertText(QStringLiteral(" 95%")); // something Undo would take back
    // The click goes to the viewport, the child of the text box that receives the mouse. The
    // helper returns the items of each menu that opened, so a built-in edit menu appearing next to
    // the log's own would make the count two.
    const QList<QStringList> menus = RightClickMenus(log->viewport(), {30, 10});
    ASSERT_EQ(menus.size(), 1) << "menus opened: " << menus.size();
    EXPECT_EQ(menus.first(), MenuItems(w.form->OutputLogPopupMenu));
    EXPECT_EQ(menus.first().first(), QStringLiteral("Undo&ck"));
    const QString text = log->toPlainText();
    w.form->OutputLogPopupMenu->findChild<QAction*>(QStringLiteral("UndockOutputLogPopupClick"))->trigger();
    QApplication::processEvents();
    EXPECT_NE(log->window(), w.form.get()) << "the log is undocked";
    // The inserted text is still there, so the item undocked the log and did not run the text
    // box's undo.
    EXPECT_EQ(log->toPlainText(), text);
    // Floating, the same click still opens the one log pop-up, now without "Undo&ck".
    const QList<QStringList> floating = RightClickMenus(log->viewport(), {30, 10});
    ASSERT_EQ(floating.size(), 1);
    EXPECT_FALSE(floating.first().contains(QStringLiteral("Undo&ck")));
}

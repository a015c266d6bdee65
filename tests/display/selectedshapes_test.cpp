// The layer-selection frame shared by the analysis dialogs: ticks and "Select
// All", collecting and combining layers, the column sorts, the run protocol
// and the data-modifier dialogs.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include "controls/ControlSettings.h"
#include "display/ui/AnalysisRun.h"
#include "display/ui/GISTreeViewEditUnit.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/SelectedShapesFrame.h"
#include "model/ShapeStrata.h"
#include "settings/ProgramIniFile.h"
#include "model/support/geometry_fixtures.h"
#include "support/CanvasFixtures.h"

using namespace geofix;

namespace {

// Builds a layer of n points with IDs 1 to n, the i-th placed at (x0 + i, i). The counts and IDs
// are what later checks rest on: Points("b", 15) has IDs 1 to 15, so a filter "ID > 11" leaves
// four. The caller owns the layer; a canvas is handed only the raw pointer.
std::unique_ptr<TKVRShapeList> Points(const QString& name, int n, double x0 = 0) {
    auto layer = std::make_unique<TKVRShapeList>();
    layer->Name = name;
    layer->FileName = QStringLiteral("/data/") + name + QStringLiteral(".shp");
    AddColumn(*layer, "ID", ftInteger);
    for (int i = 0; i < n; ++i) SetCell(*layer, AddPoint(*layer, x0 + i, i), "ID", QString::number(i + 1));
    return layer;
}

// A frame on a canvas holding three point layers (a 10, b 15, c 3 points,
// top to bottom) and an image layer, which the frame never lists.
struct FrameScene {
    // Declaration order matters here: members are destroyed in reverse, so the frame goes first,
    // then the legend and the three layers, and the canvas they were added to goes last.
    std::unique_ptr<TKVRGISImage> canvas = MakeCanvas(300, 200);
    std::unique_ptr<TKVRShapeList> c = Points("c", 3), b = Points("b", 15), a = Points("a", 10);
    TKVRImageLayer* image = new TKVRImageLayer; // owned by the canvas
    TKVRLegend mainLegend;
    TFrameSelectedShapes frame;

    FrameScene() {
        // The layer added last is listed first, so adding c, b, a gives the list a, b, c and makes
        // a the active layer.
        canvas->AddShapeList(c.get());
        canvas->AddShapeList(b.get());
        canvas->AddShapeList(a.get());
        image->Name = QStringLiteral("photo");
        canvas->AttachImageLayer(image);
        canvas->SetLegend(&mainLegend);
        frame.resize(386, 384);
        frame.show();
        // The clicks below are aimed at panel positions, so the window has to be exposed before a
        // test uses them.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&frame));
        a->AnalysisChecked = b->AnalysisChecked = true; // left over from an earlier dialog
        // Attaching comes after the two ticks are set, so a test that starts from "000" also shows
        // that attaching clears old ticks.
        frame.AttachCanvas(canvas.get());
    }
    QWidget* Port() { return frame.KVRLegendList->viewport(); }
    // Sends a real mouse click 8 pixels in from the panel's corner, where the tick box is, so the
    // list's own mouse handling runs instead of the flag being set directly.
    void Tick(int item) {
        QTest::mouseClick(Port(), Qt::LeftButton, {}, frame.KVRLegendList->PanelRect(item).topLeft() + QPoint(8, 8));
    }
    // Aims near the left edge, where the indicator is drawn; the default centre of a wide check
    // box may lie beyond its label.
    void SelectAll() { QTest::mouseClick(frame.CheckBoxSelectAll, Qt::LeftButton, {}, QPoint(5, 8)); }
    // Gives the ticks in the fixed order a, b, c, whatever order the list shows: "101" means a and
    // c are ticked.
    QString Ticks() const {
        QString t;
        for (TKVRShapeList* l : {a.get(), b.get(), c.get()}) t += l->AnalysisChecked ? QLatin1Char('1') : QLatin1Char('0');
        return t;
    }
};

} // namespace

TEST(SelectedShapes, TicksSelectAllAndCalculateFollowEachOther) {
    FrameScene s;
    EXPECT_EQ(s.frame.KVRLegendList->ItemNames(), (QStringList{"a", "b", "c"}));
    EXPECT_FALSE(s.frame.KVRLegendList->DefaultActions);
    struct Step {
        const char* action; // "t<i>": tick box of item i; "all": click "Select All"
        const char* ticks;
        bool calculate, selectAll;
    };
    // Each row starts from the state the row before it left. Calculate is enabled while at least
    // one layer is ticked. "Select All" does not check itself when the third box is ticked by hand
    // ("111", false), and unticking one layer after "all" clears it. Clicking it from "101" ticks
    // all three, and clicking it once more unticks them.
    const Step steps[] = {
        {"", "000", false, false},   {"t0", "100", true, false},  {"t1", "110", true, false},
        {"t2", "111", true, false},  {"t0", "011", true, false},  {"t1", "001", true, false},
        {"t2", "000", false, false}, {"all", "111", true, true},  {"t1", "101", true, false},
        {"all", "111", true, true},  {"all", "000", false, false},
    };
    for (const Step& step : steps) {
        // The empty action does nothing, so the first row checks the state just after attaching.
        // For "t2", mid(1) drops the letter and leaves item 2.
        const QString action = QLatin1String(step.action);
        if (action == QLatin1String("all")) s.SelectAll();
        else if (!action.isEmpty()) s.Tick(action.mid(1).toInt());
        SCOPED_TRACE(step.action);
        EXPECT_EQ(s.Ticks(), QLatin1String(step.ticks));
        EXPECT_EQ(s.frame.CalculateButton->isEnabled(), step.calculate);
        EXPECT_EQ(s.frame.CheckBoxSelectAll->isChecked(), step.selectAll);
    }
    // Ticking never touches the map's visibility or the active layer.
    EXPECT_TRUE(s.a->Visible && s.b->Visible && s.c->Visible);
    EXPECT_EQ(s.canvas->ActiveShapeList(), s.a.get());
}

// "Select All" is not among a dialog's kept values: a dialog closed with it
// checked opens again with it clear, as no layer is ticked when a dialog opens.
TEST(SelectedShapes, SelectAllIsNotKeptBetweenShowings) {
    QTemporaryDir dir;
    // The store outlives the inner block, so the first scene is fully destroyed before the second
    // one restores from it, as when a dialog is closed and opened again.
    TRYNRegIniFile store(dir.filePath(QStringLiteral("dialogs.ini")));
    {
        FrameScene s;
        s.SelectAll();
        s.frame.CheckBoxCombineData->setChecked(true);
        SaveControls(store, &s.frame, QString(), true);
    }
    FrameScene s;
    RestoreControls(store, &s.frame, QString(), true);
    EXPECT_TRUE(s.frame.CheckBoxCombineData->isChecked()); // the frame's other choice is kept
    EXPECT_FALSE(s.frame.CheckBoxSelectAll->isChecked());
    EXPECT_EQ(s.Ticks(), QLatin1String("000"));
    EXPECT_FALSE(s.frame.CalculateButton->isEnabled());
}

TEST(SelectedShapes, CollectsTickedLayersAndCombinesTheirActiveViews) {
    FrameScene s;
    ReporterScope reporter;
    TDataFileList list;
    // Nothing is ticked after attaching, so the collection fails and tells the user why.
    EXPECT_FALSE(s.frame.CollectChecked(list));
    EXPECT_EQ(reporter.Messages(), QStringList{"No Files Selected"});

    // The flags are set without clicks: CollectChecked goes by the layers' own AnalysisChecked,
    // not by the state of the list's boxes.
    s.a->AnalysisChecked = s.b->AnalysisChecked = true;
    ASSERT_TRUE(s.frame.CollectChecked(list));
    EXPECT_EQ(list.Names(), (QStringList{"a.shp", "b.shp"}));
    TKVRShapeList combined;
    ASSERT_TRUE(s.frame.MergeInto(list, &combined));
    // 10 + 15 points. The sources keep their counts, so merging copies shapes and does not move
    // them.
    EXPECT_EQ(combined.ShapeCount(), 25);
    EXPECT_EQ(s.a->ShapeCount(), 10);
    EXPECT_EQ(s.b->ShapeCount(), 15);
    EXPECT_FALSE(s.frame.MergeInto(list, nullptr));

    // A filtered layer gives only the shapes of its view.
    s.b->Records()->Filter = QStringLiteral("ID > 11");
    // IDs 12 to 15 pass, so b shows 4 shapes and the merge gives 10 + 4 = 14. The list collected
    // earlier is used again: it refers to the layers, so a filter set afterwards still counts.
    s.b->Records()->SetFiltered(true);
    ASSERT_EQ(s.b->ShapeCount(), 4);
    TKVRShapeList filtered;
    ASSERT_TRUE(s.frame.MergeInto(list, &filtered));
    EXPECT_EQ(filtered.ShapeCount(), 14);

    // Mixed shape types: refused before anything is copied.
    auto area = std::make_unique<TKVRShapeList>();
    area->Name = QStringLiteral("area");
    AddPolygon(*area, {Box(0, 0, 1, 1)});
    // The polygon layer stands last, behind two point layers. Had the merge checked types while
    // copying, the points of a and b would already be in the target; the count of 0 shows the
    // check comes first.
    list.AddLayer(area.get());
    TKVRShapeList mixed;
    EXPECT_FALSE(s.frame.MergeInto(list, &mixed));
    EXPECT_EQ(mixed.ShapeCount(), 0);
    EXPECT_TRUE(reporter.Messages().last().contains(QStringLiteral("different shape types")));
}

TEST(SelectedShapes, AnImageLayerIsNeverListedAndColumnSortsRepeat) {
    auto canvas = MakeCanvas(300, 200);
    auto* image = new TKVRImageLayer;
    canvas->AttachImageLayer(image);
    TFrameSelectedShapes alone;
    alone.AttachCanvas(canvas.get());
    EXPECT_EQ(alone.KVRLegendList->ItemCount(), 0);
    // Even a ticked image layer is not collected, so the only layer on this canvas still leaves
    // the selection empty.
    image->AnalysisChecked = true;
    ReporterScope reporter;
    TDataFileList list;
    EXPECT_FALSE(alone.CollectChecked(list));

    FrameScene s;
    s.frame.HeaderControlSectionClick(1); // "Items": 3, 10, 15
    EXPECT_EQ(s.frame.KVRLegendList->ItemNames(), (QStringList{"c", "a", "b"}));
    EXPECT_EQ(s.canvas->GetLayer(3), s.image) << "the image keeps its place";
    // A second click on the same header sorts the same way again; it does not switch to descending
    // order.
    s.frame.HeaderControlSectionClick(1);
    EXPECT_EQ(s.frame.KVRLegendList->ItemNames(), (QStringList{"c", "a", "b"}));
    s.frame.HeaderControlSectionClick(0);
    EXPECT_EQ(s.frame.KVRLegendList->ItemNames(), (QStringList{"a", "b", "c"}));
    // Sorting reorders the canvas's layers themselves, not just the rows shown.
    EXPECT_EQ(s.canvas->GetShapeList(0), s.a.get()) << "the map order follows";

    // The caption is clipped to the "File Name" column.
    s.frame.KVRLegendList->viewport()->grab();
    // The caption ends 5 pixels short of the column's right edge.
    EXPECT_EQ(s.frame.KVRLegendList->CaptionRect().Right,
              s.frame.HeaderControl->sectionViewportPosition(0) + s.frame.HeaderControl->sectionSize(0) - 5);
}

namespace {

// A modifier dialog that records what happens to it, clears every tick as its
// own frame does when it attaches, adds a sub-layer, and may fail.
struct ModifierLog {
    // These counters live outside the dialog, so a test can still read them after the dialog is
    // destroyed.
    int opened = 0, freed = 0;
    bool fail = false;
};

// Stands in for a real modifier dialog and does to the canvas what the host must cope with: lost
// ticks, a new ticked sub-layer and, on request, an exception.
class TRecordingModifier : public QDialog {
public:
    TRecordingModifier(QWidget* parent, ModifierLog& log, TKVRGISImage* canvas, TKVRShapeList* parentLayer)
        : QDialog(parent), m_log(log), m_canvas(canvas), m_parent(parentLayer) {}
    ~TRecordingModifier() override { ++m_log.freed; }
    // Replaces the modal loop, so RunModifier gets its answer at once and no user input is needed.
    int exec() override {
        ++m_log.opened;
        for (int i = 0; i < m_canvas->LayerCount(); ++i) m_canvas->GetLayer(i)->AnalysisChecked = false;
        auto* stratum = new TKVRShapeList;
        stratum->Name = QStringLiteral("stratum");
        stratum->ShapeType = m_parent->ShapeType;
        // Ticked on purpose: the host has to clear this when it puts its own ticks back.
        stratum->AnalysisChecked = true;
        TSubShapeList(m_parent).Add(stratum);
        m_canvas->AddShapeList(stratum);
        // Thrown after the ticks are cleared and the sub-layer is added, so the failing path has
        // the same changes to undo as the successful one.
        if (m_log.fail) throw Exception(QStringLiteral("modifier failed"));
        return Accepted;
    }

private:
    ModifierLog& m_log;
    TKVRGISImage* m_canvas;
    TKVRShapeList* m_parent;
};

} // namespace

TEST(SelectedShapes, ModifiersKeepTheHostTicksAndAreFreedOnEveryPath) {
    // The item index of the first command is the kind itself. The second command skips kind 2,
    // which is "Output Log": its index 1 stays 1, while 2 becomes 3 and 3 becomes 4.
    EXPECT_EQ(TFrameSelectedShapes::ModifierKind(TFrameSelectedShapes::mcOutputLog, 0), 0);
    EXPECT_EQ(TFrameSelectedShapes::ModifierKind(TFrameSelectedShapes::mcOutputLog, 2), 2);
    EXPECT_EQ(TFrameSelectedShapes::ModifierKind(TFrameSelectedShapes::mcRedefineVariables, 1), 1);
    EXPECT_EQ(TFrameSelectedShapes::ModifierKind(TFrameSelectedShapes::mcRedefineVariables, 2), 3);
    EXPECT_EQ(TFrameSelectedShapes::ModifierKind(TFrameSelectedShapes::mcRedefineVariables, 3), 4);

    FrameScene s;
    ModifierLog log;
    // Openers are registered for the whole class, not for one frame, and these capture local
    // variables by reference, so they must be taken out again before the test ends.
    for (int kind : {0, 1, 3})
        TFrameSelectedShapes::RegisterModifierOpener(kind, [&log, &s](TFrameSelectedShapes& host) {
            return std::make_unique<TRecordingModifier>(&host, log, s.canvas.get(), s.a.get());
        });
    s.Tick(0);
    ASSERT_EQ(s.Ticks(), QStringLiteral("100"));
    s.frame.RunModifier(0);
    EXPECT_EQ(log.opened, 1);
    EXPECT_EQ(log.freed, 1);
    EXPECT_EQ(s.Ticks(), QStringLiteral("100")) << "the host's ticks come back";
    EXPECT_FALSE(s.a->Children(0)->AnalysisChecked) << "a new sub-layer starts unticked";
    EXPECT_TRUE(s.frame.CalculateButton->isEnabled());
    // Three point layers and the new sub-layer; the image is still not listed.
    EXPECT_EQ(s.frame.KVRLegendList->ItemCount(), 4);

    ReporterScope reporter;
    log.fail = true;
    // The exception does not leave RunModifier: the dialog is freed, the message goes to the
    // reporter and the ticks come back.
    s.frame.RunModifier(1);
    EXPECT_EQ(log.freed, 2);
    EXPECT_EQ(reporter.Messages(), QStringList{"modifier failed"});
    EXPECT_EQ(s.Ticks(), QStringLiteral("100"));

    // "Output Log" and "Colors" open nothing; file variables need a selected layer.
    s.frame.RunModifier(2);
    s.frame.RunModifier(4);
    EXPECT_EQ(log.opened, 2);
    // With no item selected, kind 3 is refused before its opener is called, so the opened count
    // stays at 2.
    s.frame.KVRLegendList->SetItemIndex(-1);
    s.frame.RunModifier(3);
    EXPECT_EQ(log.opened, 2);
    EXPECT_EQ(reporter.Messages().last(), QStringLiteral("No Selection"));
    // Clears the class-wide registry, whose openers refer to this test's log and scene.
    for (int kind : {0, 1, 3}) TFrameSelectedShapes::RegisterModifierOpener(kind, nullptr);
}

namespace {

// A small analysis dialog: the frame, an output page with one check box, and
// a computation that counts points per layer into the log, or throws.
class TCountDialog : public QDialog {
public:
    TFrameSelectedShapes* Frame = new TFrameSelectedShapes(this);
    QWidget* OutputSheet = new QWidget(this);
    QCheckBox* ShowReport = new QCheckBox(QStringLiteral("Show Report"), OutputSheet);
    QTextEdit Log;
    // Optional hook run ahead of each layer's count; a test uses it to add or close layers in the
    // middle of a run.
    std::function<void(TKVRShapeList*)> Before;
    bool Throw = false;
    int ResultsShown = 0;
    QStringList Seen;

    // Hands AnalysisRun three things: the work for one layer, the output page, and what to do to
    // show the results. The run picks the layers from the frame's ticks and choices, calls the
    // work for each, and turns an exception into a reported message and a false return.
    bool Calculate() {
        AnalysisRun run(*Frame, this);
        return run.Execute(
            [this](TKVRShapeList* layer, int) {
                if (Before) Before(layer);
                // Thrown before the layer is noted, so a failed layer appears neither in Seen nor
                // in the log.
                if (Throw) throw Exception(QStringLiteral("Radius must be above zero."));
                Seen << QStringLiteral("%1:%2").arg(layer->Name).arg(layer->ShapeCount());
                Frame->LogLine(Seen.last());
            },
            OutputSheet, [this] { ++ResultsShown; });
    }
};

} // namespace

TEST(AnalysisRunProtocol, RunsCombinesSkipsClosedLayersAndReportsErrors) {
    FrameScene s;
    TCountDialog dialog;
    dialog.Frame->AttachCanvas(s.canvas.get());
    dialog.Frame->Outputlog = &dialog.Log;
    int updates = 0;
    dialog.Frame->OnUpdateCanvas = [&](QObject* sender) {
        EXPECT_EQ(sender, &dialog);
        ++updates;
    };
    // Set after AttachCanvas, which would have cleared them.
    s.a->AnalysisChecked = s.c->AnalysisChecked = true;
    dialog.ShowReport->setChecked(true);
    EXPECT_TRUE(dialog.Calculate());
    EXPECT_EQ(dialog.Seen, (QStringList{"a:10", "c:3"}));
    EXPECT_EQ(dialog.Log.toPlainText(), QStringLiteral("a:10\nc:3"));
    EXPECT_EQ(dialog.ResultsShown, 1);
    EXPECT_EQ(updates, 0) << "no layer was added";

    // Combined: one layer of 13 points; the sources keep theirs.
    dialog.Seen.clear();
    dialog.Frame->CheckBoxCombineData->setChecked(true);
    EXPECT_TRUE(dialog.Calculate());
    // One call on a temporary layer instead of two: 10 + 3 = 13 points.
    EXPECT_EQ(dialog.Seen, (QStringList{"Combined Data:13"}));
    EXPECT_EQ(s.a->ShapeCount(), 10);
    dialog.Frame->CheckBoxCombineData->setChecked(false);

    // A computation that adds a layer makes the host repaint.
    std::unique_ptr<TKVRShapeList> result;
    dialog.Seen.clear();
    dialog.Before = [&](TKVRShapeList* layer) {
        // The layer is added only while a runs, so the canvas grows once and the host is told
        // once, though two layers are processed.
        if (layer == s.a.get()) {
            result = Points("result", 1);
            s.canvas->AddShapeList(result.get());
        }
    };
    EXPECT_TRUE(dialog.Calculate());
    EXPECT_EQ(updates, 1);

    // A layer closed while an earlier one runs is skipped, never touched.
    dialog.Seen.clear();
    dialog.Before = [&](TKVRShapeList* layer) {
        // Layer c was already collected when it is destroyed here, so the run has to notice that
        // it is gone. It then returns false, even though a was completed.
        if (layer == s.a.get()) s.c.reset();
    };
    EXPECT_FALSE(dialog.Calculate());
    EXPECT_EQ(dialog.Seen, (QStringList{"a:10"}));

    // An error ends in the reporter; the cursor is restored, nothing is shown.
    ReporterScope reporter;
    // The hook from the step above is dropped, and the count of shown results restarts at 0 so
    // that it speaks for this run alone.
    dialog.Before = nullptr;
    dialog.Throw = true;
    dialog.ResultsShown = 0;
    EXPECT_FALSE(dialog.Calculate());
    EXPECT_EQ(reporter.Messages(), QStringList{"Radius must be above zero."});
    // Null means that no override cursor is left on the application's stack.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(dialog.ResultsShown, 0);
}

TEST(DataFileList, NamesWithoutFolderAndCurrentLayer) {
    TDataFileList list;
    EXPECT_EQ(list.LastLayer(), nullptr);
    EXPECT_EQ(list.CurrentIndex(), -1);
    // The layers are local objects: the list only refers to them, and clearing it must not delete
    // them.
    TKVRShapeList wolves, lynx;
    // Both kinds of separator are stripped, whatever platform the test runs on.
    wolves.FileName = QStringLiteral("C:\\data\\wolves.shp");
    lynx.FileName = QStringLiteral("/home/field/lynx.shp");
    EXPECT_EQ(list.AddLayer(&wolves), 0);
    EXPECT_EQ(list.AddLayer(&lynx), 1);
    EXPECT_EQ(list.Names(), (QStringList{"wolves.shp", "lynx.shp"}));
    EXPECT_EQ(list.NameObject(0), &wolves);
    // Adding a layer makes it the current one.
    EXPECT_EQ(list.CurrentLayer(), &lynx);
    // Fetching an item also moves the current position, which is why CurrentIndex is 0 afterwards.
    // An index past the end gives null.
    EXPECT_EQ(list.GetItem(0), &wolves);
    EXPECT_EQ(list.CurrentIndex(), 0);
    EXPECT_EQ(list.GetItem(2), nullptr);
    list.ClearLayers();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.CurrentLayer(), nullptr);
}

TEST(TitleEdit, ReplacesTheFirstOccurrenceInOneOrAllDisplayNames) {
    struct Case {
        const char* find;
        const char* replacement;
        bool all;
        const char* names; // after Apply, top to bottom
    };
    // Only the first match in each name changes: "0" to "x" turns 2000 into 2x00, not 2xxx. An
    // empty search text changes nothing, and "Wolf" does not match "wolf".
    const Case cases[] = {
        {"wolf", "lynx", true, "lynx 2001,lynx 2002,2000"},
        {"wolf", "lynx", false, "wolf 2001,lynx 2002,2000"},
        {"0", "x", true, "wolf 2x01,wolf 2x02,2x00"},
        {"", "x", true, "wolf 2001,wolf 2002,2000"},
        {"Wolf", "lynx", true, "wolf 2001,wolf 2002,2000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.find);
        // Apply renames the layers, so each case needs a fresh canvas.
        auto canvas = MakeCanvas();
        auto l2000 = Points("2000", 1), w1 = Points("wolf 2001", 1), w2 = Points("wolf 2002", 1);
        canvas->AddShapeList(l2000.get());
        canvas->AddShapeList(w2.get());
        canvas->AddShapeList(w1.get());
        TKVRLegend legend;
        canvas->SetLegend(&legend);
        // Item 1 is "wolf 2002", as the layer added last is listed first. Without "all", only this
        // name changes.
        legend.SetItemIndex(1);
        TGISTreeViewEditForm form;
        form.SetLegend(&legend);
        form.CurrentTitleEdit->setText(QLatin1String(c.find));
        form.ReplaceWithEdit->setText(QLatin1String(c.replacement));
        form.ReplaceAllOccurancesCheckBox->setChecked(c.all);
        form.ApplyButton->click();
        EXPECT_EQ(legend.ItemNames().join(QLatin1Char(',')), QLatin1String(c.names));
        EXPECT_EQ(w1->FileName, QStringLiteral("/data/wolf 2001.shp")) << "the file name stays";
    }
    // Apply may be pressed again: the second press replaces the next occurrence.
    auto canvas = MakeCanvas();
    auto layer = Points("2000", 1);
    canvas->AddShapeList(layer.get());
    TKVRLegend legend;
    canvas->SetLegend(&legend);
    TGISTreeViewEditForm form;
    form.SetLegend(&legend);
    form.CurrentTitleEdit->setText(QStringLiteral("0"));
    form.ReplaceWithEdit->setText(QStringLiteral("x"));
    form.ApplyButton->click();
    // The first press gives "2x00"; the second searches the new name and gives "2xx0".
    form.ApplyButton->click();
    EXPECT_EQ(layer->Name, QStringLiteral("2xx0"));
}

TEST(TitleEdit, HelpKeyAsksTheHostForItsPage) {
    TGISTreeViewEditForm form;
    QStringList topics;
    form.RYNOnHelp = [&](QObject* sender, const QString& topic) {
        EXPECT_EQ(sender, &form);
        topics << topic;
    };
    form.show();
    form.activateWindow();
    // The key press is sent only once the window is active, so that F1 reaches the form as it
    // would from a user.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_F1);
    EXPECT_EQ(topics, QStringList{"titleedit.htm"});
}

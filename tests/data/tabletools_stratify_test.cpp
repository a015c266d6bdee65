// The stratify dialog and the colour gradient window: box rules and messages,
// the layer click, the mode choices, the strata settings a run makes, the
// deletion question per layer, and the ramp on the strip and the swatches.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>

#include "display/ui/SpeedButtonColor.h"
#include <QTimer>

#include "data/ui/StratifyUnit.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/SelectedShapesFrame.h"
#include "model/FileParameters.h"
#include "model/ShapeStrata.h"
#include "support/TableToolFixtures.h"

using namespace tabletools;
using namespace StratifyRules;

namespace {

// Tests stratifying on tracks of six fixes: three per spelling of one animal and two in each of
// three months, so every grouping has a known count. The rule functions are checked first on plain
// values and a single layer, then the form is run on a scene that puts one track per flag on a
// canvas and checks them all for analysis. The form reads its mode, increment and bin boxes into a
// run, and the outcome is read from each layer's strata settings and child layers. LastIncrement
// is static and carries over between forms, so a test that depends on it must set it.
std::unique_ptr<TKVRShapeList> Track(const QString& name, bool withDate) {
    std::vector<QStringList> rows;
    const char* months[] = {"2021-01-05", "2021-01-20", "2021-02-03", "2021-02-25", "2021-03-09", "2021-03-30"};
    for (int i = 0; i < 6; ++i) rows.push_back({QString::number(i + 1), i < 3 ? "elk1" : "Elk1", months[i]});
    auto layer = PointLayer(name, {{"Fix", ftInteger}, {"Animal", ftString}, {"When", ftDate}}, rows);
    if (withDate) layer->FileParameters().Variables().DateVariable = "When";
    return layer;
}

struct StratifyScene {
    Reporter reporter;
    // Members are destroyed in reverse order: the form first, then the layers, and the canvas
    // last.
    std::unique_ptr<TKVRGISImage> canvas = MakeCanvas();
    std::vector<std::unique_ptr<TKVRShapeList>> layers;
    TStratifyDataForm form;
    explicit StratifyScene(std::vector<bool> dates) {
        for (size_t i = 0; i < dates.size(); ++i) {
            layers.push_back(Track(QStringLiteral("track%1").arg(i + 1), dates[i]));
            canvas->AddShapeList(layers.back().get());
        }
        form.Frame->AttachCanvas(canvas.get());
        for (auto& l : layers) l->AnalysisChecked = true;
    }
    // The canvas holds plain pointers to the layers and outlives them, so each one is taken off
    // here, after its strata are removed, while everything still exists.
    ~StratifyScene() {
        for (auto& l : layers) {
            l->Strata().RemoveStrata();
            canvas->RemoveShapeList(l.get());
        }
    }
};

} // namespace

TEST(StratifyRules, BoxesRefuseWhatIsNotAPositiveNumber) {
    // Text that is no number and a number that is not positive get different messages; zero counts
    // as not positive. A good value leaves the message empty.
    const struct {
        const char* text;
        bool ok;
        const char* message;
    } increments[] = {{"2.5", true, ""}, {"abc", false, "Increment must be a valid number."},
                      {"-1", false, "Increment must be a valid positive number."},
                      {"0", false, "Increment must be a valid positive number."}};
    // The value and message are fresh for each case, so no message carries over from the one
    // before.
    for (const auto& c : increments) {
        double v = 0;
        QString message;
        EXPECT_EQ(ParseIncrement(c.text, v, message), c.ok) << c.text;
        EXPECT_EQ(message, c.message);
    }
    // A fraction such as 2.5 is a good increment but is refused as a bin count.
    const struct {
        const char* text;
        bool ok;
        const char* message;
    } bins[] = {{"4", true, ""}, {"2.5", false, "Bin must be a valid integer."},
                {"-3", false, "Bin must be a valid positive number."}, {"0", false, "Bin must be a valid positive number."}};
    for (const auto& c : bins) {
        int v = 0;
        QString message;
        EXPECT_EQ(ParseBins(c.text, v, message), c.ok) << c.text;
        EXPECT_EQ(message, c.message);
    }
    // A step down takes off 1, unless the result would fall below 1: 3 gives 2, while 1 and 1.5
    // stay as they are.
    EXPECT_EQ(SpinDown(1), 1);
    EXPECT_EQ(SpinDown(1.5), 1.5);
    EXPECT_EQ(SpinDown(3), 2);
    EXPECT_EQ(MaxScaleFactor(1920), 9);
    EXPECT_EQ(ShortText(2.5), "2.5");
}

TEST(StratifyRules, ThePlanSetsTheStrataAndTheRampStart) {
    auto layer = Track("t", true);
    // Brush and pen get different colours, so the checks below can tell which one was used.
    layer->Styles().Brush.SetColor(0x123456);
    layer->Styles().Pen.Color = 0x654321;
    TStrataPlan plan;
    plan.Mode = 3;
    plan.FieldName = "Animal";
    plan.UseIncrement = false;
    plan.UseBins = true;
    plan.Bins = 3;
    plan.CaseSensitive = true;
    plan.UseScale = true;
    plan.ScaleFactor = 2;
    // Model colours keep red in the low byte, so 0x00FFFF is yellow and 0xFF00FF fuchsia. Yellow
    // is the start unless the file's colour is asked for.
    EXPECT_EQ(StartColorFor(layer.get(), plan), 0x00FFFFu);
    plan.UseFileColor = true;
    EXPECT_EQ(StartColorFor(layer.get(), plan), 0x123456u); // Interior: the brush
    plan.FileColorFromBorder = true;
    EXPECT_EQ(StartColorFor(layer.get(), plan), 0x654321u); // Boarder: the pen
    // Hidden on purpose: applying a plan must make the layer visible again, as checked further
    // down.
    layer->Visible = false;
    EXPECT_TRUE(ApplyPlan(layer.get(), plan));
    // A reference, not a copy, so the later checks through it see what each new plan has set.
    const TKVRStrataVars& s = layer->Strata();
    EXPECT_EQ(s.Mode, smColumnValues);
    EXPECT_EQ(s.FieldName, "Animal");
    // Bins turn on CountMode and set StrataCount; the increment used further down turns CountMode
    // off.
    EXPECT_TRUE(s.CountMode);
    EXPECT_EQ(s.StrataCount, 3);
    EXPECT_TRUE(s.CaseSensitive);
    EXPECT_TRUE(s.GrowSize);
    EXPECT_EQ(s.SizeStep, 2);
    EXPECT_EQ(layer->Strata().Colours().StartColor, 0x654321u);
    EXPECT_EQ(layer->Strata().Colours().EndColor, 0xFF00FFu);
    EXPECT_TRUE(layer->Visible);
    EXPECT_EQ(layer->ChildCount(), 3); // six fixes in three bins
    // By value, one stratum per animal: "elk1" and "Elk1" apart only when case counts.
    plan.UseBins = false;
    plan.UseIncrement = true;
    plan.Increment = 1;
    EXPECT_TRUE(ApplyPlan(layer.get(), plan));
    EXPECT_FALSE(s.CountMode);
    // Two children and not five: a new plan replaces the earlier strata instead of adding to them.
    EXPECT_EQ(layer->ChildCount(), 2);
    plan.CaseSensitive = false;
    EXPECT_TRUE(ApplyPlan(layer.get(), plan));
    // Without case the two spellings are one value, so all six fixes share a stratum.
    EXPECT_EQ(layer->ChildCount(), 1);
    layer->Strata().RemoveStrata();
}

TEST(StratifyDataForm, ALayerClickFollowsTheCheckedLayers) {
    StratifyScene s({true, false});
    s.layers[0]->Strata().SetInterval(2.5);
    TStratifyDataForm::LastIncrement = 10;
    s.form.show();
    // Date mode is chosen while it is still allowed, so the layer click has something to undo. The
    // second track has no date variable, which disables the choice and sets the mode back to none.
    s.form.ModeClicked(2);
    EXPECT_TRUE(s.form.RadioDate->isChecked());
    s.form.LayerClicked();
    EXPECT_EQ(s.form.EditIncrement->text(), "1"); // 10, lowered to each layer's interval (2.5, then 1)
    EXPECT_FALSE(s.form.RadioDate->isEnabled());
    EXPECT_TRUE(s.form.RadioNone->isChecked());
    EXPECT_EQ(s.form.Mode(), 0);
    // Fix, Animal and When: a column that both layers have is listed once.
    EXPECT_EQ(s.form.ComboVariable->count(), 3);
    s.layers[1]->AnalysisChecked = false;
    s.layers[1]->Strata().SetInterval(1);
    s.form.LayerClicked();
    // The unchecked layer no longer counts. The value starts again from LastIncrement, not from
    // the 1 in the box: 10 lowered to 2.5.
    EXPECT_EQ(s.form.EditIncrement->text(), "2.5");
    EXPECT_TRUE(s.form.RadioDate->isEnabled());
    // The static value is put back to 1 so that later forms do not start from 10.
    TStratifyDataForm::LastIncrement = 1;
}

TEST(StratifyDataForm, RecordModeFallsBackToNoneWithoutVisibleShapes) {
    StratifyScene s({true});
    s.form.ModeClicked(1);
    EXPECT_EQ(s.form.Mode(), 1);
    // One entry for each of the six fixes.
    EXPECT_EQ(s.form.ComboInitial->count(), 6);
    EXPECT_TRUE(s.form.CheckIncrement->isEnabled());
    // Clicking the same mode again once the only layer is hidden empties the list, disables the
    // increment choice and returns to mode 0.
    s.layers[0]->Visible = false;
    s.form.ModeClicked(1);
    EXPECT_EQ(s.form.Mode(), 0);
    EXPECT_EQ(s.form.ComboInitial->count(), 0);
    EXPECT_FALSE(s.form.CheckIncrement->isEnabled());
}

TEST(StratifyDataForm, IncrementAndBinBoxesExcludeEachOther) {
    StratifyScene s({true});
    s.form.ModeClicked(3);
    EXPECT_TRUE(s.form.EditIncrement->isEnabled());
    EXPECT_FALSE(s.form.EditBins->isEnabled());
    s.form.CheckBins->click();
    EXPECT_FALSE(s.form.CheckIncrement->isChecked());
    EXPECT_FALSE(s.form.EditIncrement->isEnabled());
    EXPECT_TRUE(s.form.EditBins->isEnabled());
    s.form.EditBins->setText("1");
    // Bins do not go below 1, so the down button leaves the text alone.
    s.form.BinsDown->click();
    EXPECT_EQ(s.form.EditBins->text(), "1");
    s.form.BinsUp->click();
    EXPECT_EQ(s.form.EditBins->text(), "2");
    s.form.CheckBins->click(); // unticking disables only its own box
    EXPECT_FALSE(s.form.EditBins->isEnabled());
    // Neither box is ticked now; unticking one does not turn the other back on.
    EXPECT_FALSE(s.form.CheckIncrement->isChecked());
    // Calculate checks the boxes before touching a layer.
    s.form.CheckIncrement->click();
    s.form.EditIncrement->setText("0");
    // A column is supplied so that the increment is the only thing wrong with the run.
    s.form.ComboVariable->addItem("Animal");
    s.form.Calculate();
    EXPECT_EQ(s.reporter.Messages(), QStringList{"Increment must be a valid positive number."});
    // No children and an unset mode show that the run stopped before changing the layer.
    EXPECT_EQ(s.layers[0]->ChildCount(), 0);
    EXPECT_EQ(s.layers[0]->Strata().Mode, smNone);
}

TEST(StratifyDataForm, NoForTheSecondOfThreeLayersEndsTheRun) {
    StratifyScene s({true, true, true});
    TStrataPlan plan;
    plan.Mode = 1;
    // Six fixes taken two at a time give each layer three strata.
    plan.Increment = 2;
    for (auto& l : s.layers) {
        ASSERT_TRUE(ApplyPlan(l.get(), plan));
        ASSERT_EQ(l->ChildCount(), 3);
    }
    // Mode 0 means no strata, so Calculate removes those present and asks before each layer that
    // has some.
    s.form.ModeClicked(0);
    s.reporter.rec().Answers = {true, false};
    s.form.Calculate();
    // Yes removes the strata of track3, and no keeps those of track2 and ends the run, so track1
    // is never asked about.
    EXPECT_EQ(s.reporter.rec().Questions.size(), 2);
    // The frame lists the canvas top first: track3, track2, track1.
    EXPECT_EQ(s.layers[2]->ChildCount(), 0);
    EXPECT_EQ(s.layers[1]->ChildCount(), 3);
    EXPECT_EQ(s.layers[0]->ChildCount(), 3);
}

TEST(StratifyDataForm, MonthlyStrataColouredYellowToFuchsia) {
    StratifyScene s({true});
    s.form.ModeClicked(2);
    s.form.ComboPeriod->setCurrentIndex(2); // Month
    s.form.EditIncrement->setText("1");
    s.form.Calculate();
    // A finished run remembers its increment for the next form.
    EXPECT_EQ(TStratifyDataForm::LastIncrement, 1);
    TKVRShapeList* track = s.layers[0].get();
    EXPECT_EQ(track->Strata().Mode, smDateTime);
    // The index chosen in the period box is stored as the date unit.
    EXPECT_EQ(track->Strata().DateUnit, 2);
    ASSERT_EQ(track->ChildCount(), 3);
    EXPECT_EQ(track->Strata().Colours().StartColor, 0x00FFFFu);
    EXPECT_EQ(track->Strata().Colours().EndColor, 0xFF00FFu);
    // January, February and March hold two fixes each.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(track->Children(i)->ShapeCount(), 2);
}

TEST(ColorGradiantForm, StripAndSwatchesShowTheRamp) {
    TColorGradiantForm form;
    form.ShowPage(TColorGradiantForm::pgBins);
    form.show();
    // Changing the spin box updates both the ramp's steps and the number of swatches.
    form.SpinUniqueColors->setValue(5);
    EXPECT_EQ(form.Swatches->rowCount(), 5);
    EXPECT_EQ(form.Ramp.Steps, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(form.Swatches->index(i).data(Qt::UserRole).value<QColor>(), ModelColorToQColor(form.Ramp.GetColor(i)));
    EXPECT_EQ(form.Swatches->index(0).data(Qt::UserRole).value<QColor>(), QColor(255, 255, 0));
    form.SpinUniqueColors->setValue(100000);
    // The large count is taken in full and not cut to a smaller limit.
    EXPECT_EQ(form.Swatches->rowCount(), 100000);
    form.SetStartColor(0x0000FF); // red
    EXPECT_EQ(form.ButtonBinStart->Color(), 0x0000FFu);
    const QImage strip = form.Strip->pixmap().toImage();
    EXPECT_EQ(strip.pixelColor(0, 5), QColor(255, 0, 0));
    // The strip spreads the ramp over its own width, not over the 100000 steps of the form. A copy
    // is therefore set to one step per pixel column, which leaves the form's ramp alone.
    TKVRShapeColors ramp = form.Ramp;
    ramp.SetSteps(strip.width());
    EXPECT_EQ(strip.pixelColor(strip.width() - 1, 5), ModelColorToQColor(ramp.GetColor(strip.width() - 1)));
    // The choice between border and interior is enabled as a group, and only while the file's
    // colour is used.
    EXPECT_FALSE(form.RadioBoarder->parentWidget()->isEnabled());
    form.CheckBoxFileColor->setChecked(true);
    EXPECT_TRUE(form.RadioBoarder->parentWidget()->isEnabled());
}

TEST(StratifyDataForm, TheBinPageSetsTheBinCount) {
    StratifyScene s({true});
    s.form.EditBins->setText("6");
    // OpenColors does not return until the window closes, so the checks and the change are queued
    // to run inside it.
    QTimer::singleShot(0, [&] {
        // The window starts from the bin box's 6. Its new value, 7, comes back on closing, and
        // bins replace the increment as the ticked choice.
        EXPECT_EQ(s.form.Gradient->SpinUniqueColors->value(), 6);
        EXPECT_EQ(s.form.Gradient->Pages->currentIndex(), 1);
        s.form.Gradient->SpinUniqueColors->setValue(7);
        s.form.Gradient->ButtonClose->click();
    });
    s.form.OpenColors(TColorGradiantForm::pgBins);
    EXPECT_TRUE(s.form.CheckBins->isChecked());
    EXPECT_FALSE(s.form.CheckIncrement->isChecked());
    EXPECT_EQ(s.form.EditBins->text(), "7");
}

// The kernel dialog offscreen on a canvas of point layers: the range estimate
// from a ticked layer, the grid following the window width until it is
// formatted, Calculate with its layers, statistics and grid-density table,
// refused widths, the expand-data dialog and the saved settings read back.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "settings/ProgramIniFile.h"
#include "controls/ControlSettings.h"
#include "display/ui/GISImage.h"
#include "display/ui/ResultsForm.h"
#include "display/ui/SelectedShapesFrame.h"
#include "homerange/ui/KernelForm.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "spatialstats/GridDefinitionsUnit.h"
#include "spatialstats/ui/GridDefinitionsForm.h"

namespace {

using KernelRecorder = TRecordingScope;

// Frees the source layers and those Calculate added. The count runs down so that the remaining
// indices stay valid even if deleting a layer shortens the list.
struct KernelCanvas : TKVRGISImage {
    ~KernelCanvas() override {
        for (int i = LayerCount() - 1; i >= 0; --i) delete GetShapeList(i);
    }
};

// The layer is owned by KernelCanvas once added. The returned pointer serves for ticking it and
// for finding it on the canvas.
TKVRShapeList* AddFixes(TKVRGISImage& canvas, const QString& name, const std::vector<TDoublePoint>& points) {
    auto* layer = new TKVRShapeList();
    layer->ShapeType = stPoint;
    layer->Name = name;
    for (const TDoublePoint& p : points) (new TKVRPointShape(layer))->SetXY(p.X, p.Y);
    canvas.AddShapeList(layer);
    return layer;
}

// 60 fixes of a round cloud (sd 100) about (5000, 5000).
std::vector<TDoublePoint> Cloud() {
    std::vector<TDoublePoint> p;
    for (int i = 1; i <= 60; ++i) {
        // Multiples of two fixed fractions, folded into 0 to 1, stand in for random numbers, so
        // the cloud is identical on every run. For i = 1, u1 is about 0.377 and u2 about 0.285.
        const double u1 = std::fmod((i - 0.5) * 0.7548776662466927, 1.0);
        const double u2 = std::fmod((i - 0.5) * 0.5698402909980532, 1.0);
        // Box-Muller transform: u1 gives the distance and u2 the angle of a normally distributed
        // point. With u1 = 0.377 the distance is 100 x sqrt(1.949), about 140. The logarithm needs
        // u1 above 0, which holds for all 60 values.
        const double r = 100 * std::sqrt(-2.0 * std::log(u1));
        p.push_back({5000 + r * std::cos(2 * std::numbers::pi * u2), 5000 + r * std::sin(2 * std::numbers::pi * u2)});
    }
    return p;
}

// Does what a user's tick does: the flag on the layer selects it for Calculate, and the call to
// the frame's handler lets the form react with its range estimate and the Format Grid button. The
// flag is set first so that the handler finds the layer already ticked.
void Tick(TKernelHRForm& form, TKVRShapeList* layer) {
    layer->AnalysisChecked = true;
    form.FrameSelectedShapes->KVRLegendListCheck(nullptr, layer->FileName, layer, true);
}

} // namespace

// A layer of 1000 x 400 map units gives From 5.000, To 500.000, Use Value
// 0.1225 x 1000 and a grid centre distance of 1000; a smaller layer keeps R.
TEST(KernelHRForm, RangeEstimateFromTickedLayers) {
    KernelCanvas canvas;
    // The longer side, 1000, drives the estimate: 1000 / 200 = 5 for From, 1000 / 2 = 500 for To
    // and 0.1225 x 1000 = 122.5 for Use Value.
    TKVRShapeList* wide = AddFixes(canvas, QStringLiteral("wide.shp"), {{0, 0}, {1000, 400}, {500, 200}});
    TKVRShapeList* small = AddFixes(canvas, QStringLiteral("small.shp"), {{0, 0}, {10, 10}});
    TKernelHRForm form;
    form.SetCanvas(&canvas);
    form.show();
    EXPECT_FALSE(form.ButtonFormatGrid->isEnabled());
    Tick(form, wide);
    EXPECT_TRUE(form.ButtonFormatGrid->isEnabled());
    EXPECT_EQ(form.EditMinWindowWidth->text(), QStringLiteral("5.000"));
    EXPECT_EQ(form.EditMaxWindowWidth->text(), QStringLiteral("500.000"));
    EXPECT_EQ(form.EditUseValue->text(), QStringLiteral("122.500"));
    // Ticking sets the distance to 1000, not to three times From, which would be 15. That rule
    // takes effect when Calculate or Format Grid runs, as the later tests show.
    EXPECT_EQ(form.GridForm->CenterDistanceEdit->value(), 1000.0);
    // On its own this layer's side of 10 would give a To of 5. The larger extent seen before is
    // kept, so the fields do not shrink.
    Tick(form, small);
    EXPECT_EQ(form.EditMaxWindowWidth->text(), QStringLiteral("500.000"));
    // Without the automatic estimate nothing changes.
    form.CheckBoxAutoRange->setChecked(false);
    // A value the estimate would not produce: ticking wide again would bring back 5.000 if the
    // automatic range were still on.
    form.EditMinWindowWidth->setText(QStringLiteral("7"));
    Tick(form, wide);
    EXPECT_EQ(form.EditMinWindowWidth->text(), QStringLiteral("7"));
    form.hide();
}

// Needs no canvas, because enabling and page changes depend on the form's own controls alone.
TEST(KernelHRForm, ControlsFollowTheirChoices) {
    TKernelHRForm form;
    EXPECT_EQ(form.ComboBoxWindowWidth->currentIndex(), int(wwLeastSquaresCV));
    EXPECT_FALSE(form.ButtonSensitivity->isEnabled());
    form.RadioAdaptiveKernel->setChecked(true);
    EXPECT_TRUE(form.ButtonSensitivity->isEnabled());
    EXPECT_FALSE(form.SpinDisplacement->isEnabled());
    form.CheckBoxRandomDisplacement->setChecked(true);
    EXPECT_TRUE(form.SpinDisplacement->isEnabled());
    form.ComboBoxWindowWidth->setCurrentIndex(wwUserDefined);
    // One enum value indexes both the combo box and the stacked pages, so the entries, the pages
    // and the enum must keep the same order.
    EXPECT_EQ(form.WidthPanels->currentIndex(), int(wwUserDefined));
    EXPECT_EQ(form.SensitivityForm->EditSensitivity->text(), QStringLiteral("0.50"));
    EXPECT_EQ(form.GridForm->BufferCountEdit->value(), 10);
    // The grid type is fixed to squares for the kernel, so the box is shown disabled with that
    // choice.
    EXPECT_FALSE(form.GridForm->GridTypeBox->isEnabled());
    EXPECT_EQ(form.GridForm->GridTypeBox->currentIndex(), int(gtSquares));
}

// Statistics of a run whose window width is refused, and a width given as text
// that is not a number.
TEST(KernelHRForm, RefusedWidthAndBadNumbers) {
    KernelRecorder recorder;
    KernelCanvas canvas;
    TKVRShapeList* deer = AddFixes(canvas, QStringLiteral("deer.shp"), Cloud());
    TKernelHRForm form;
    form.SetCanvas(&canvas);
    EXPECT_TRUE(form.BitBtnCalculateClick().empty());
    EXPECT_EQ(recorder.Get().Messages.back(), QStringLiteral("No Files Selected"));

    Tick(form, deer);
    // The fields are plain text and are parsed when Calculate runs, so a bad number shows up only
    // there, as a message and an empty result.
    form.EditMinWindowWidth->setText(QStringLiteral("abc"));
    EXPECT_TRUE(form.BitBtnCalculateClick().empty());
    EXPECT_EQ(recorder.Get().Messages.back(), QStringLiteral("'abc' is not a valid floating point value"));

    // From must be a valid number again, or the run would stop at the parsing above and never
    // reach the width check.
    form.EditMinWindowWidth->setText(QStringLiteral("20"));
    form.ComboBoxWindowWidth->setCurrentIndex(wwUserDefined);
    form.EditUseValue->setText(QStringLiteral("0"));
    form.CheckBoxKernelStatistics->setChecked(true);
    // The width 0 is refused only after the grid is set up and the statistics are written. That is
    // why the report and the grid can be checked below although no layer was made.
    EXPECT_TRUE(form.BitBtnCalculateClick().empty());
    EXPECT_EQ(recorder.Get().Messages.back(), QString::fromLatin1(SWindowWidthNotPositive));
    EXPECT_EQ(canvas.ShapeLists.size(), 1u);
    const QString report = form.Results->GetRichEdit()->toPlainText();
    EXPECT_TRUE(report.contains(QStringLiteral("File Point Count:\t60"))) << report.toStdString();
    // Grid: cell 3 x From = 60, padding 10 cells, offsets -From / 3.3.
    TGridFunctions& g = *form.GridForm->GridFunctions;
    EXPECT_EQ(g.CenterDistance, 60.0);
    // -20 / 3.3 is about -6.06.
    EXPECT_NEAR(g.HorizontalOffset, -20 / 3.3, 1e-4);
    double nx = 0, ny = 0;
    // Fills both arguments by reference. The expected column count comes from the grid itself, so
    // the test checks that the report agrees with it without fixing a number.
    g.GridDimensions(nx, ny);
    EXPECT_TRUE(report.contains(QStringLiteral("Grid column count:\t%1").arg(int(nx)))) << report.toStdString();
    form.Results->hide();
}

// "Format Grid..." closed with OK: later runs keep the user's offsets and cell size.
TEST(KernelHRForm, FormattedGridIsKept) {
    KernelRecorder recorder;
    KernelCanvas canvas;
    TKVRShapeList* deer = AddFixes(canvas, QStringLiteral("deer.shp"), Cloud());
    TKernelHRForm form;
    form.SetCanvas(&canvas);
    form.show();
    Tick(form, deer);
    int shown = 0;
    // Plays the user in the grid dialog: it checks which dialog opens and what it was filled with,
    // then types new values and accepts.
    form.ExecDialog = [&](QDialog& d) {
        ++shown;
        EXPECT_EQ(&d, form.GridForm);
        EXPECT_NEAR(form.GridForm->CenterDistanceEdit->value(), 9.0, 1e-9);  // 3 x From
        form.GridForm->CenterDistanceEdit->setValue(25);
        form.GridForm->HorizontalOffsetEdit->setValue(4);
        // Carries the edited values over to GridFunctions, which is where the checks at the end of
        // the test read them.
        form.GridForm->Apply();
        return int(QDialog::Accepted);
    };
    // Must be set before the click, since the dialog is filled from From as it opens: 3 x 3 = 9.
    form.EditMinWindowWidth->setText(QStringLiteral("3"));
    form.FormatGridClick();
    EXPECT_EQ(shown, 1);
    // Accepting the dialog turns off the link between grid and window width for later runs.
    EXPECT_FALSE(form.GridFollowsWidth);
    form.ComboBoxWindowWidth->setCurrentIndex(wwUserDefined);
    // A negative width is refused, so this run sets up the grid but spends no time on contours.
    form.EditUseValue->setText(QStringLiteral("-1"));
    // If the grid still followed From, the cell would become 150 and the offset about -15.15, so
    // the 25 and 4 below show that the user's values were kept.
    form.EditMinWindowWidth->setText(QStringLiteral("50"));
    form.BitBtnCalculateClick();
    EXPECT_EQ(form.GridForm->GridFunctions->CenterDistance, 25.0);
    EXPECT_EQ(form.GridForm->GridFunctions->HorizontalOffset, 4.0);
    form.hide();
}

TEST(KernelHRForm, ExpandDataChoosesAFieldAndDisplacement) {
    KernelRecorder recorder;
    KernelCanvas canvas;
    TKVRShapeList* deer = AddFixes(canvas, QStringLiteral("deer.shp"), {{0, 0}, {10, 10}});
    // One field of each kind: the two numeric ones may be offered for expansion, the text field
    // may not.
    for (const auto& [name, type] : std::vector<std::pair<QString, TFieldType>>{
             {"Count", ftInteger}, {"Label", ftString}, {"Weight", ftFloat}}) {
        TKVRDataField* f = deer->Table()->NewField();
        f->SetName(name);
        f->SetFieldType(type);
    }
    TKernelHRForm form;
    form.SetCanvas(&canvas);
    Tick(form, deer);
    QStringList listed;
    form.ExecDialog = [&](QDialog& d) {
        // A cast to a reference throws if a different dialog is opened, so the test cannot go on
        // with the wrong one.
        auto& expand = dynamic_cast<TFormExpandData&>(d);
        listed.clear();
        for (int i = 0; i < expand.ListBoxFields->count(); ++i) listed << expand.ListBoxFields->item(i)->text();
        // Lower case on purpose. The field is found regardless of case, and the form then stores
        // the name as the table spells it, "Count".
        expand.SelectField(QStringLiteral("count"));
        return int(QDialog::Accepted);
    };
    form.ExpandDataClick();
    EXPECT_EQ(listed, (QStringList{"Count", "Weight"}));
    EXPECT_EQ(form.ExpansionField, QStringLiteral("Count"));
    // The box was not ticked by the test. Choosing a field to expand by switches random
    // displacement on.
    EXPECT_TRUE(form.CheckBoxRandomDisplacement->isChecked());
    EXPECT_EQ(form.Settings().ExpansionField, QStringLiteral("Count"));

    // Cancel: "No" to going on with displacement unchecks it; the field goes.
    form.ExecDialog = [](QDialog&) { return int(QDialog::Rejected); };
    // Answers are queued ahead of time, and false stands for "No". It has to be in place before
    // the click that raises the question.
    recorder.Get().Answers.push_back(false);
    form.ExpandDataClick();
    // Compares the whole list, so exactly one question may have been asked up to here, none of
    // them by the accepted run above.
    EXPECT_EQ(recorder.Get().Questions, QStringList{"Continue random displacement of data?"});
    EXPECT_FALSE(form.CheckBoxRandomDisplacement->isChecked());
    EXPECT_TRUE(form.ExpansionField.isEmpty());
}

TEST(KernelHRForm, SavedSettingsReadWithoutTheDialog) {
    QTemporaryDir dir;
    TRYNRegIniFile store(dir.filePath(QStringLiteral("s.ini")), QStringLiteral("Ostrel"));
    TKernelSettings wanted;
    wanted.Levels = QStringLiteral("90, 60");
    wanted.KernelType = ktAdaptiveKernel;
    wanted.WidthMethod = wwAdHoc;
    // The fractional values used here, 12.5, 0.25 and 2.5, are exact in binary, so they can be
    // compared for equality after being saved and read.
    wanted.From = 12.5;
    wanted.To = 400;
    wanted.UseValue = 33;
    wanted.Sensitivity = 0.25;
    wanted.Displace = true;
    wanted.Displacement = 2.5;
    wanted.Statistics = true;
    wanted.Vertices = true;
    wanted.Delimiter = 2;
    {
        TKernelHRForm form;
        form.SetSettings(wanted);
        SaveControls(store, &form, QString(), true);
        // The sensitivity edit sits on its own form, so saving the main dialog alone would not
        // cover it.
        SaveControls(store, form.SensitivityForm, QString(), true);
    }
    const TKernelSettings read = TKernelHRForm::SavedSettings(store);
    EXPECT_EQ(read.Levels, wanted.Levels);
    EXPECT_EQ(read.KernelType, int(ktAdaptiveKernel));
    EXPECT_EQ(read.WidthMethod, int(wwAdHoc));
    EXPECT_EQ(read.From, 12.5);
    EXPECT_EQ(read.To, 400.0);
    EXPECT_EQ(read.UseValue, 33.0);
    EXPECT_EQ(read.Sensitivity, 0.25);
    EXPECT_TRUE(read.Displace);
    EXPECT_EQ(read.Displacement, 2.5);
    EXPECT_TRUE(read.Statistics);
    EXPECT_TRUE(read.Vertices);
    EXPECT_EQ(read.Delimiter, 2);
    // A second, unused file name makes sure that nothing saved above can reach the defaults.
    TRYNRegIniFile empty(dir.filePath(QStringLiteral("e.ini")), QStringLiteral("Ostrel"));
    const TKernelSettings defaults = TKernelHRForm::SavedSettings(empty);
    EXPECT_EQ(defaults.Levels, QStringLiteral("95, 75, 50"));
    EXPECT_EQ(defaults.WidthMethod, int(wwLeastSquaresCV));
    EXPECT_EQ(defaults.Sensitivity, 0.5);
}

TEST(KernelHRForm, CalculatePlacesNamedContoursAfterTheSource) {
    KernelRecorder recorder;
    KernelCanvas canvas;
    TKVRShapeList* deer = AddFixes(canvas, QStringLiteral("deer.shp"), Cloud());
    // Never ticked, so it must yield no layers. It is there to make the position on the canvas
    // matter.
    AddFixes(canvas, QStringLiteral("elk.shp"), {{0, 0}, {5, 5}});
    TKernelHRForm form;
    form.SetCanvas(&canvas);
    QTextEdit log;
    form.FrameSelectedShapes->Outputlog = &log;
    form.show();
    Tick(form, deer);
    form.RadioFixedKernel->setChecked(true);  // whatever an earlier dialog saved
    form.CheckBoxRandomDisplacement->setChecked(false);
    form.EditConfidenceInterval->setText(QStringLiteral("95, 50"));
    form.ComboBoxWindowWidth->setCurrentIndex(wwUserDefined);
    // A fixed width avoids a search for the best one.
    form.EditUseValue->setText(QStringLiteral("40"));
    form.EditMinWindowWidth->setText(QStringLiteral("5"));  // cells of 15
    form.CheckBoxKernelStatistics->setChecked(true);
    form.Output.CheckBoxAreas->setChecked(true);
    const auto made = form.BitBtnCalculateClick();
    ASSERT_EQ(made.size(), 2u) << recorder.Get().Messages.join('|').toStdString();
    EXPECT_EQ(made[0]->Name, QStringLiteral("deer 95% Fixed Kernel"));
    EXPECT_EQ(made[1]->Name, QStringLiteral("deer 50% Fixed Kernel"));
    // Gives a layer's position in the canvas list by pointer, or the list's size if it is not
    // there.
    const auto at = [&](TKVRShapeList* l) {
        return int(std::find(canvas.ShapeLists.begin(), canvas.ShapeLists.end(), l) - canvas.ShapeLists.begin());
    };
    EXPECT_EQ(at(made[1]), at(deer) + 1);  // each new layer goes right after the source
    // The 95% layer was placed first, at +1, and moved to +2 when the 50% layer went in ahead of
    // it.
    EXPECT_EQ(at(made[0]), at(deer) + 2);
    EXPECT_GT(made[0]->TotalArea(), made[1]->TotalArea());
    const QString report = form.Results->GetRichEdit()->toPlainText();
    EXPECT_TRUE(report.contains(QStringLiteral("Area 1 = "))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Grid column count:\t")));
    // The report is expected to hold a single table, the grid densities.
    EXPECT_EQ(form.Results->FrameResults->TableCount(), 1);
    EXPECT_TRUE(form.Results->isVisible());
    // With From at 5 the unformatted grid takes cells of 3 x 5 = 15.
    EXPECT_EQ(form.GridForm->GridFunctions->CenterDistance, 15.0);

    // The adaptive kernel names its layers as stored.
    form.RadioAdaptiveKernel->setChecked(true);
    form.EditConfidenceInterval->setText(QStringLiteral("50"));
    const auto adaptive = form.BitBtnCalculateClick();
    // The result lists only the layers of this run, so the two fixed-kernel layers still on the
    // canvas are not counted.
    ASSERT_EQ(adaptive.size(), 1u);
    // The expected text has to match the name the form builds letter for letter.
    EXPECT_EQ(adaptive[0]->Name, QStringLiteral("deer 50% Adative Kernel"));
    form.Results->hide();
    form.hide();
}

// The simulated point-pattern window offscreen: templates (any locale, any
// extent), runs adding layers, quotas of polygon layers, the 100 % rule, Stop
// and the guards of a running script, and the function browser's Insert.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <Qsci/qsciscintilla.h>

#include "display/ui/GISImage.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "model/RandomGenerator.h"
#include "model/support/geometry_fixtures.h"
#include "spatialstats/ui/SimulatedDataForm.h"

namespace {

using namespace geofix;

// Swaps in a recording error reporter for the life of the object and puts the earlier one back on
// destruction. The declaration order matters: members initialise from top to bottom, and previous
// wraps the pointer that rec has just stored. The unique_ptr passed on owns the recorder, so rec
// is only for reading while this object lives.
struct Reporter {
    TRecordingReporter* rec = new TRecordingReporter;
    std::unique_ptr<TErrorReporter> previous = SetErrorReporter(std::unique_ptr<TErrorReporter>(rec));
    ~Reporter() { SetErrorReporter(std::move(previous)); }
};

// A canvas with one point layer whose two points mark the extent. The tests declare it before the
// form, so the form is destroyed first and its canvas is still there at that moment.
struct Map {
    TKVRGISImage canvas;
    explicit Map(TDoubleRect extent = {0, 0, 1000, 500}) {
        // A point layer spanning the extent sets what the canvas shows.
        auto* frame = new TKVRShapeList;
        frame->Name = QStringLiteral("frame");
        frame->ShapeType = stPoint;
        AddPoint(*frame, extent.XMin, extent.YMin);
        AddPoint(*frame, extent.XMax, extent.YMax);
        frame->RecalcExtent();
        canvas.AddShapeList(frame);
        canvas.ZoomToExtent(extent);
    }
    // The loop ends only because deleting a layer also takes it out of ShapeLists. The front is
    // read afresh each time, so no iterator is held across a deletion, and a layer that a test has
    // already deleted is not met again.
    ~Map() {
        while (!canvas.ShapeLists.empty()) delete canvas.ShapeLists.front();
    }
    // Adds a layer holding one single-ring polygon. Call it before SetImage, because the form
    // fills its quota table from the layers it finds at binding. The returned pointer lets a test
    // add polygons or delete the layer itself.
    TKVRShapeList* Polygons(const QString& name, const Ring& ring) {
        auto* layer = new TKVRShapeList;
        layer->Name = name;
        layer->ShapeType = stPolygon;
        AddPolygon(*layer, {ring});
        layer->RecalcExtent();
        canvas.AddShapeList(layer);
        return layer;
    }
    // Finds the first layer of that name, or null, so it also serves as a check that a layer
    // exists.
    TKVRShapeList* Layer(const QString& name) {
        for (TKVRShapeList* l : canvas.ShapeLists)
            if (l->Name == name) return l;
        return nullptr;
    }
};

TEST(SimulatedDataForm, TemplatesWriteLocaleFreeNumbers) {
    Map map;
    TSimulatedDataForm form;
    form.SetImage(&map.canvas);
    // The shown rectangle 0..1000 by 0..500 (the offscreen canvas has no size to fit it to).
    form.XCenter = 500;
    form.XRange = 1000;
    form.YCenter = 250;
    form.YRange = 500;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Simulated Point Pattern Data"));
    EXPECT_EQ(form.TemplateText(TSimulatedDataForm::sdUserDefined), QStringLiteral("end."));
    // Selecting a distribution writes its template into the editor, so the centre and range must
    // be set first. The standard deviations are a fifth of the ranges: 1000 / 5 = 200 and 500 / 5
    // = 100.
    form.ComboDistribution->setCurrentIndex(TSimulatedDataForm::sdNormal);
    EXPECT_EQ(form.Editor->text(),
              QStringLiteral("// Parameters = X Mean, X Standard Deviation, Y Mean, Y Standard Deviation, Sample Size\n\nbegin\n"
                             "  RandomNormalPoints(500.00, 200.00, 250.00, 100.00, 100);\nend."));
    // Degree-sized extents keep their digits; a decimal comma locale changes nothing.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The values test both ends of the number format: 0.1 is padded to 0.10, while 45.275 must
    // keep its third decimal, which a fixed two-decimal format would round away.
    form.XCenter = -120.45;
    form.XRange = 0.1;
    form.YCenter = 45.275;
    form.YRange = 0.05;
    EXPECT_TRUE(form.TemplateText(TSimulatedDataForm::sdUniform)
                    .contains(QStringLiteral("RandomUniformPoints(-120.45, 0.10, 45.275, 0.05, 100);")))
        << form.TemplateText(TSimulatedDataForm::sdUniform).toStdString();
    // The default locale belongs to the whole process, so it is set to C again before other tests
    // format numbers.
    QLocale::setDefault(QLocale::c());
}

TEST(SimulatedDataForm, EveryTemplateRunsAndAddsANamedLayer) {
    Map map;
    TSimulatedDataForm form;
    int repaints = 0;
    // Counts the redraw requests; the total is compared with the number of successful runs after
    // the loop.
    form.OnRepaint = [&] { ++repaints; };
    form.SetImage(&map.canvas);
    form.XCenter = 500;
    form.XRange = 1000;
    form.YCenter = 250;
    form.YRange = 500;
    RandomGenerator::Seed(1);
    for (int d = TSimulatedDataForm::sdUniform; d <= TSimulatedDataForm::sdAutoregressive; ++d) {
        form.ComboDistribution->setCurrentIndex(d);
        // Stops the test on failure, since LastLayer would not belong to this run. The message
        // shows the script log for the distribution that failed.
        ASSERT_TRUE(form.Calculate()) << d << " " << form.ProgressMemo->toPlainText().toStdString();
        TKVRShapeList* layer = form.LastLayer();
        ASSERT_NE(layer, nullptr);
        // 100 is the sample size that the templates write into their scripts. No quota row exists
        // here, so the layer has just three fields; a run with quotas adds "Polygon".
        EXPECT_EQ(layer->ShapeCount(), 100) << d;
        EXPECT_EQ(layer->FieldNames(), (QStringList{"Item", "X", "Y"}));
    }
    EXPECT_EQ(repaints, 8);
    // The number in a layer name follows the place of the run in the loop: uniform is first,
    // clusters sixth and autoregressive eighth.
    EXPECT_NE(map.Layer(QStringLiteral("Random Uniform 1")), nullptr);
    EXPECT_NE(map.Layer(QStringLiteral("Random Clusters 6")), nullptr);
    EXPECT_NE(map.Layer(QStringLiteral("Random Autoregressive 8")), nullptr);
    EXPECT_TRUE(form.ProgressMemo->toPlainText().contains(QStringLiteral("Succesfully executed")));
}

TEST(SimulatedDataForm, BadScriptsReportAtTheirPositionAndLeaveNoLayer) {
    Map map;
    TSimulatedDataForm form;
    form.SetImage(&map.canvas);
    form.Editor->setText(QStringLiteral("begin\n  x := 1\nend."));
    EXPECT_FALSE(form.Calculate());
    EXPECT_TRUE(form.ProgressMemo->toPlainText().contains(QStringLiteral("Compiler: [Error] (2:3): Unknown identifier 'x'")));
    EXPECT_TRUE(form.ProgressMemo->toPlainText().contains(QStringLiteral("Compiling failed")));
    int line = -1, index = -1;
    form.Editor->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(index, 2);
    const std::size_t layers = map.canvas.ShapeLists.size();
    // This script compiles and adds a point before it fails, so the layer count below shows that a
    // partial result is thrown away. The "3:9" in the message is the third line and the column
    // where "div" begins.
    form.Editor->setText(QStringLiteral("var i: Integer;\nbegin i := 0; AddRandomDataPoint(1, 1);\n i := 1 div i end."));
    EXPECT_FALSE(form.Calculate());
    EXPECT_TRUE(form.ProgressMemo->toPlainText().contains(QStringLiteral("Division by zero at 0.3:9")));
    EXPECT_EQ(map.canvas.ShapeLists.size(), layers);
}

TEST(SimulatedDataForm, QuotasHoldPointsToTheirShares) {
    Map map;
    map.Polygons(QStringLiteral("West"), Box(0, 0, 500, 500));
    TSimulatedDataForm form;
    form.SetImage(&map.canvas);
    // The canvas holds two layers but the table has one row: the point layer that sets the extent
    // gets none.
    ASSERT_EQ(form.RowCount(), 1);
    form.SetRowActive(0, true);
    ASSERT_TRUE(form.SetRowPercent(0, 50));
    form.SpinSampleSize->setValue(1000);
    // The distribution is chosen before the script is set, because choosing it replaces the editor
    // text with a template.
    form.ComboDistribution->setCurrentIndex(TSimulatedDataForm::sdUniform);
    form.Editor->setText(QStringLiteral("begin RandomUniformPoints(500, 1000, 250, 500, 1000) end."));
    RandomGenerator::Seed(3);
    ASSERT_TRUE(form.Calculate()) << form.ProgressMemo->toPlainText().toStdString();
    TKVRShapeList* layer = form.LastLayer();
    ASSERT_EQ(layer->ShapeCount(), 1000);
    EXPECT_EQ(layer->FieldNames(), (QStringList{"Item", "X", "Y", "Polygon"}));
    // 50 % of a sample of 1000 is 500. West covers half of the area, so chance alone would give
    // only about 500; the exact count shows that the quota was applied.
    EXPECT_EQ(form.RowUseCount(0), 500);
    EXPECT_EQ(form.OutsideCount(), 500);

    // More points than the sample the quotas are reckoned on: a clear error.
    form.Editor->setText(QStringLiteral("begin RandomUniformPoints(500, 1000, 250, 500, 1001) end."));
    EXPECT_FALSE(form.Calculate());
    EXPECT_TRUE(form.ProgressMemo->toPlainText().contains(QStringLiteral("reckoned on a sample of 1000 points")));
}

TEST(SimulatedDataForm, TotalAboveOneHundredIsRefused) {
    Reporter reporter;
    Map map;
    map.Polygons(QStringLiteral("A"), Box(0, 0, 100, 100));
    map.Polygons(QStringLiteral("B"), Box(200, 0, 300, 100));
    TSimulatedDataForm form;
    form.SetImage(&map.canvas);
    ASSERT_EQ(form.RowCount(), 2);
    EXPECT_TRUE(form.SetRowPercent(0, 60));
    // 60 + 50 = 110 would pass the limit, so the call returns false and the row keeps its old
    // share: the total stays at 60.
    EXPECT_FALSE(form.SetRowPercent(1, 50));
    EXPECT_EQ(form.TotalPercent(), 60);
    EXPECT_EQ(form.TotalLabel->text(), QStringLiteral("Total Use : 60 %"));
    // Comparing the whole list also shows that the accepted 60 % reported nothing and that the
    // refusal reported once.
    EXPECT_EQ(reporter.rec->Messages, QStringList{QStringLiteral("Total use percent can not be greater than 100%")});
    // A layer gone from the canvas leaves the table at the next binding.
    delete map.Layer(QStringLiteral("B"));
    form.SetImage(&map.canvas);
    EXPECT_EQ(form.RowCount(), 1);
}

TEST(SimulatedDataForm, FieldValuesTakeTheirLayersShare) {
    Map map;
    TKVRShapeList* zones = map.Polygons(QStringLiteral("Zones"), Box(0, 0, 500, 500));
    AddPolygon(*zones, {Box(500, 0, 1000, 500)});
    AddColumn(*zones, "Habitat", ftString);
    SetCell(*zones, zones->ShapeAt(0), "Habitat", QStringLiteral("forest"));
    SetCell(*zones, zones->ShapeAt(1), "Habitat", QStringLiteral("field"));
    TSimulatedDataForm form;
    form.SetImage(&map.canvas);
    form.SetRowActive(0, true);
    // Shares are now given per value of the Habitat field, so the total comes from the value rows
    // and not from the layer's own percentage.
    form.SetRowFieldLimits(0, true, QStringLiteral("Habitat"));
    form.AddValueRow(QStringLiteral("forest"), 30);
    EXPECT_EQ(form.TotalPercent(), 30);
    form.SpinSampleSize->setValue(100);
    // Asks for 30 points while the quota is reckoned on the sample of 100, so the forest share is
    // 30 % of 100 = 30.
    form.Editor->setText(QStringLiteral("begin RandomUniformPoints(500, 1000, 250, 500, 30) end."));
    RandomGenerator::Seed(4);
    ASSERT_TRUE(form.Calculate()) << form.ProgressMemo->toPlainText().toStdString();
    // "field" has no row: no point lands there; the forest takes at most its 30.
    for (int i = 0; i < form.LastLayer()->ShapeCount(); ++i) {
        double x, y, z;
        dynamic_cast<TKVRPointShape*>(form.LastLayer()->ShapeAt(i))->GetXYZ(x, y, z);
        // The comparison is strict because the two boxes share the edge x = 500, and a point on an
        // edge need not belong to "field".
        EXPECT_FALSE(x > 500 && x < 1000 && y > 0 && y < 500) << x << " " << y;
    }
    EXPECT_LE(form.RowUseCount(0), 30);
}

TEST(SimulatedDataForm, StopEndsARunawayScriptWhileTheWindowIsGuarded) {
    Map map;
    TSimulatedDataForm form;
    form.SetImage(&map.canvas);
    form.show();
    form.Editor->setText(QStringLiteral("begin\n  while True do ;\nend."));
    bool guarded = false;
    // Calculate does not return while the script loops, so this lambda can run only because the
    // run keeps handling events. It reads the guarded state from inside the run and then clicks
    // Stop, without which the endless loop would hang the test.
    QTimer::singleShot(100, [&] {
        guarded = !form.CalculateButton->isEnabled() && form.Editor->isReadOnly() && !form.CloseButton->isEnabled() &&
                  !form.ComboDistribution->isEnabled() && form.Running();
        form.StopButton->click();
    });
    const std::size_t layers = map.canvas.ShapeLists.size();
    EXPECT_FALSE(form.Calculate());
    EXPECT_TRUE(guarded);
    EXPECT_TRUE(form.ProgressMemo->toPlainText().endsWith(QStringLiteral("Process stopped.")));
    EXPECT_EQ(map.canvas.ShapeLists.size(), layers);
    // The controls must be usable again after a stopped run, not just after a successful one.
    EXPECT_TRUE(form.CalculateButton->isEnabled());
    EXPECT_FALSE(form.Editor->isReadOnly());
    form.close();
}

TEST(SimulatedDataForm, QuotaLayerClosedMidRunEndsTheRun) {
    Map map;
    TKVRShapeList* west = map.Polygons(QStringLiteral("West"), Box(0, 0, 500, 500));
    TSimulatedDataForm form;
    form.SetImage(&map.canvas);
    form.SetRowActive(0, true);
    ASSERT_TRUE(form.SetRowPercent(0, 50));
    // Both this sample size and the loop count are large so that the run is still going when the
    // timer fires after 100 ms.
    form.SpinSampleSize->setValue(10000000);
    form.Editor->setText(QStringLiteral("var i: Integer; begin for i := 1 to 100000000 do AddRandomDataPoint(Random * 1000, Random * 500) end."));
    // Deletes the layer while Calculate is on the stack. The map's destructor does not delete it
    // twice, since it has left ShapeLists by then.
    QTimer::singleShot(100, [&] { delete west; });
    EXPECT_FALSE(form.Calculate());
    EXPECT_TRUE(form.ProgressMemo->toPlainText().contains(QStringLiteral("A constraint layer was closed during the run")))
        << form.ProgressMemo->toPlainText().toStdString();
    // The row goes without another SetImage, unlike a layer deleted between runs, which leaves the
    // table at the next binding.
    EXPECT_EQ(form.RowCount(), 0);
}

TEST(SimulatedDataForm, InsertPutsTheFunctionAtTheCaret) {
    TSimulatedDataForm form;
    ASSERT_TRUE(form.FunctionsForm->LoadFunctions(QStringLiteral(OSTREL_SOURCE_DIR "/data/functions.txt")));
    QTableWidget* list = form.FunctionsForm->ListView;
    ASSERT_GT(list->rowCount(), 40);
    // Insert stays disabled until a row is current; selecting "Mean" below enables it and fills
    // the help text.
    EXPECT_FALSE(form.FunctionsForm->InsertButton->isEnabled());
    int mean = -1;
    for (int r = 0; r < list->rowCount(); ++r)
        if (list->item(r, 1)->text() == QStringLiteral("Mean")) mean = r;
    ASSERT_GE(mean, 0);
    list->setCurrentCell(mean, 0);
    EXPECT_TRUE(form.FunctionsForm->InsertButton->isEnabled());
    EXPECT_TRUE(form.FunctionsForm->Memo->toPlainText().contains(QStringLiteral("Mean of the array")));
    form.Editor->setText(QStringLiteral("begin x := ; end."));
    // Index 11 is just before the semicolon, after "begin x := ", so the inserted call completes
    // the assignment.
    form.Editor->setCursorPosition(0, 11);
    form.FunctionsForm->InsertButton->click();
    EXPECT_EQ(form.Editor->text(), QStringLiteral("begin x := Mean(); end."));
    // A missing file leaves an empty list.
    Reporter reporter;
    EXPECT_FALSE(form.FunctionsForm->LoadFunctions(QStringLiteral("/nonexistent/functions.txt")));
    EXPECT_EQ(list->rowCount(), 0);
}

} // namespace

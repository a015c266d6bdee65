// The home-range dialogs offscreen on a canvas with point layers: Calculate,
// then the layers' names, places and fields, the report and the log, and the
// settings a dialog saves read back without a dialog.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextEdit>

#include "settings/ProgramIniFile.h"
#include "controls/ControlSettings.h"
#include "display/DataFileList.h"
#include "display/ui/GISImage.h"
#include "display/ui/ResultsForm.h"
#include "display/ui/SelectedShapesFrame.h"
#include "homerange/ui/ConfidenceEllipseForm.h"
#include "homerange/ui/HarmonicMeanForm.h"
#include "homerange/ui/MinimumCPForm.h"
#include "spatialstats/ui/GridDefinitionsForm.h"
#include <QLineEdit>
#include <cmath>
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"

namespace {

using Recorder = TRecordingScope;

// Each shape is handed its layer in the constructor and nothing else adds it, so the loop needs
// only to set coordinates. The returned pointer is the one the canvas lists, which lets a test
// look the layer up by identity after Calculate. The layer is made with new and is freed by
// OwningCanvas, not by the caller.
TKVRShapeList* AddPoints(TKVRGISImage& canvas, const QString& name, const std::vector<TDoublePoint>& points) {
    auto* layer = new TKVRShapeList();
    layer->ShapeType = stPoint;
    layer->Name = name;
    for (const TDoublePoint& p : points) {
        auto* shape = new TKVRPointShape(layer);
        shape->SetXY(p.X, p.Y);
    }
    canvas.AddShapeList(layer);
    return layer;
}

// A canvas that frees the layers left on it (the canvas itself keeps no layer).
struct OwningCanvas : TKVRGISImage {
    // This runs before the base destructor, while the layer list can still be read. Counting down
    // keeps the remaining indices valid even if a layer leaves the list as it is deleted. Layers
    // that Calculate put on the canvas are freed here too, so a test must not delete them itself.
    ~OwningCanvas() override {
        for (int i = LayerCount() - 1; i >= 0; --i) delete GetShapeList(i);
    }
};

// Compares pointers, not names, and gives -1 for a layer that is not on the canvas.
int IndexOf(TKVRGISImage& canvas, const TKVRShapeList* layer) {
    for (int i = 0; i < int(canvas.ShapeLists.size()); ++i)
        if (canvas.ShapeLists[std::size_t(i)] == layer) return i;
    return -1;
}

// A 10 x 10 square with one point inside: hull area 100, perimeter 40.
const std::vector<TDoublePoint> Square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}};

} // namespace

// Two layers are on the canvas but only deer is ticked, so exactly one hull may come back. The
// layer, its attribute table, the report and the results window are then checked from that single
// run.
TEST(MinimumCPForm, CalculatePlacesLayerAfterSourceAndReports) {
    Recorder recorder;
    OwningCanvas canvas;
    TKVRShapeList* other = AddPoints(canvas, QStringLiteral("elk.shp"), {{1, 1}, {2, 2}, {3, 1}});
    TKVRShapeList* deer = AddPoints(canvas, QStringLiteral("deer.shp"), Square);
    TMinimumCPForm form;
    form.SetCanvas(&canvas);
    QTextEdit log;
    form.FrameSelectedShapes->Outputlog = &log;
    // The tick is set straight on the layer, without going through the list in the frame. The
    // calculation picks its sources from this flag.
    deer->AnalysisChecked = true;
    // At 100 percent no point is dropped, so the hull is the whole square and the area and
    // perimeter can be worked out by hand: 10 x 10 = 100 and 4 x 10 = 40.
    form.DBNumberEditEhDataPercent->setValue(100);
    form.Output.CheckBoxAreas->setChecked(true);
    form.Output.CheckBoxPerimeters->setChecked(true);
    const std::vector<TKVRShapeList*> made = form.BitBtnCalculateClick();
    // Stops the test here on a wrong count, because made[0] below would otherwise read past the
    // end.
    ASSERT_EQ(made.size(), 1u);
    TKVRShapeList* mcp = made[0];
    EXPECT_EQ(mcp->Name, QStringLiteral("deer 100% MCP"));
    EXPECT_EQ(IndexOf(canvas, mcp), IndexOf(canvas, deer) + 1);
    EXPECT_NE(IndexOf(canvas, other), -1);
    // An exact comparison holds because the corners are small whole numbers, so the area is
    // computed without rounding.
    EXPECT_EQ(mcp->Table()->GetRecordValue(QStringLiteral("Area"), mcp->Records()->GetRecord(0)).toDouble(), 100.0);
    EXPECT_EQ(mcp->Table()->GetRecordValue(QStringLiteral("Vertex_Num"), mcp->Records()->GetRecord(0)).toDouble(), 5.0);
    const QString report = form.Results->GetRichEdit()->toPlainText();
    EXPECT_TRUE(report.contains(QStringLiteral("deer 100% MCP"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Area 1 = 100.00"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Perimeter 1 = 40.00"))) << report.toStdString();
    // Calculate leaves the results window open, so the test hides it again before it ends.
    EXPECT_TRUE(form.Results->isVisible());
    form.Results->hide();
}

// Three runs on one form: nothing ticked, two layers ticked separately, then the same two
// combined. Ticks and options are read anew at each run, so only the changed control has to be set
// in between.
TEST(MinimumCPForm, CombinedLayerTooFewPointsAndNothingTicked) {
    Recorder recorder;
    OwningCanvas canvas;
    TKVRShapeList* a = AddPoints(canvas, QStringLiteral("a.shp"), {{0, 0}, {10, 0}});
    TKVRShapeList* b = AddPoints(canvas, QStringLiteral("b.shp"), {{10, 10}, {0, 10}});
    TMinimumCPForm form;
    form.SetCanvas(&canvas);
    // Nothing ticked: the frame's message and no layer.
    EXPECT_TRUE(form.BitBtnCalculateClick().empty());
    // Guards the back() call below, which needs a non-empty list.
    ASSERT_FALSE(recorder.Get().Messages.isEmpty());
    EXPECT_EQ(recorder.Get().Messages.back(), QStringLiteral("No Files Selected"));
    // Each layer alone has too few points; combined they make the square.
    a->AnalysisChecked = b->AnalysisChecked = true;
    EXPECT_TRUE(form.BitBtnCalculateClick().empty());
    // The recorder is not cleared between runs, so the newest message is the one that belongs to
    // this run.
    EXPECT_EQ(recorder.Get().Messages.back(), QString::fromLatin1(STooFewDataPoints));
    // A refused run must leave the canvas with just the two source layers.
    EXPECT_EQ(canvas.ShapeLists.size(), 2u);
    form.FrameSelectedShapes->CheckBoxCombineData->setChecked(true);
    const auto made = form.BitBtnCalculateClick();
    ASSERT_EQ(made.size(), 1u);
    // The name is built as source name, space, percentage. Combined data has no source name here,
    // which leaves the leading space.
    EXPECT_EQ(made[0]->Name, QStringLiteral(" 100% MCP"));
    EXPECT_NEAR(double(made[0]->TotalArea()), 100.0, 1e-9);
}

TEST(MinimumCPForm, SavedSettingsReadWithoutTheDialog) {
    QTemporaryDir dir;
    TRYNRegIniFile store(dir.filePath(QStringLiteral("s.ini")), QStringLiteral("Ostrel"));
    TMCPSettings wanted;
    wanted.Percent = 85;
    wanted.CentroidType = ctMinimumArea;
    wanted.Combine = true;
    wanted.Vertices = true;
    wanted.Delimiter = 1;
    {
        // The form lives only in this block, so what is read afterwards comes from the store and
        // not from a live dialog.
        TMinimumCPForm form;
        form.SetSettings(wanted);
        SaveControls(store, &form, QString(), true);
    }
    const TMCPSettings read = TMinimumCPForm::SavedSettings(store);
    EXPECT_EQ(read.Percent, 85);
    EXPECT_EQ(read.CentroidType, int(ctMinimumArea));
    EXPECT_TRUE(read.Combine);
    EXPECT_TRUE(read.Vertices);
    // Areas was left untouched in the wanted settings, so it shows that an unticked box is read
    // back as unticked.
    EXPECT_FALSE(read.Areas);
    EXPECT_EQ(read.Delimiter, 1);
    // An empty store gives the dialog's defaults.
    TRYNRegIniFile empty(dir.filePath(QStringLiteral("e.ini")), QStringLiteral("Ostrel"));
    // The expected percentage and centroid type are taken from a new form instead of being written
    // out, so this check follows the dialog if its defaults change. The delimiter is compared with
    // a fixed -1.
    TMinimumCPForm fresh;
    const TMCPSettings defaults = TMinimumCPForm::SavedSettings(empty);
    EXPECT_EQ(defaults.Percent, fresh.Settings().Percent);
    EXPECT_EQ(defaults.CentroidType, fresh.Settings().CentroidType);
    EXPECT_EQ(defaults.Delimiter, -1);
}

namespace {
// Forty points 9 degrees apart on a circle of radius 100 about (500, 500). Point 0 is (600, 500)
// and point 10 is (500, 600), so the layer spans 400 to 600 on both axes.
std::vector<TDoublePoint> RingPoints() {
    std::vector<TDoublePoint> points;
    for (int i = 0; i < 40; ++i) {
        const double a = 2 * M_PI * i / 40;
        points.push_back({500 + 100 * std::cos(a), 500 + 100 * std::sin(a)});
    }
    return points;
}
} // namespace

TEST(HarmonicMeanForm, CalculateMakesContoursCentreAndReport) {
    Recorder recorder;
    OwningCanvas canvas;
    TKVRShapeList* ring = AddPoints(canvas, QStringLiteral("ring.shp"), RingPoints());
    THarmonicMeanForm form;
    form.SetCanvas(&canvas);
    int gridShown = 0;
    // Takes the place of running a modal dialog, which would block the test, and counts how often
    // one is asked for.
    form.ExecDialog = [&](QDialog&) { ++gridShown; return int(QDialog::Accepted); };
    // The grid dialog fits its cell size to the first layers it is given; a
    // cell of 10 is set after that.
    TDataFileList list;
    list.AddLayer(ring);
    form.GridForm->SetDataFileList(&list);
    form.GridForm->CenterDistanceEdit->setValue(10);
    ring->AnalysisChecked = true;
    form.ConfidanceIntervalEdit->setText(QStringLiteral("95, 50"));
    form.CheckBoxCenters->setChecked(true);
    form.Output.CheckBoxAreas->setChecked(true);
    const auto made = form.BitBtnCalculateClick();
    // Two levels give two contours, and the centre makes three. On failure the recorded messages
    // are printed, since they tell why a run was refused.
    ASSERT_EQ(made.size(), 3u) << recorder.Get().Messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(made[0]->Name, QStringLiteral("ring 95% Harmonic Mean"));
    // The centre is made once per source, straight after the first contour, so it sits between the
    // two levels in the result.
    EXPECT_EQ(made[1]->Name, QStringLiteral("ring Harmonic Mean Center"));
    EXPECT_EQ(made[2]->Name, QStringLiteral("ring 50% Harmonic Mean"));
    // Newest first after the source.
    EXPECT_EQ(IndexOf(canvas, made[2]), IndexOf(canvas, ring) + 1);
    // Every insertion right after the source pushes the earlier ones down: the 95% layer starts at
    // +1, the centre moves it to +2 and the 50% layer to +3.
    EXPECT_EQ(IndexOf(canvas, made[0]), IndexOf(canvas, ring) + 3);
    EXPECT_GT(double(made[0]->TotalArea()), double(made[2]->TotalArea()));
    EXPECT_EQ(gridShown, 0);
    const QString report = form.Results->GetRichEdit()->toPlainText();
    EXPECT_TRUE(report.contains(QStringLiteral("ring 50% Harmonic Mean"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Harmonic Mean Center\n  X : "))) << report.toStdString();
    // The 50% entry is already known to be present. If the 95% entry were missing, indexOf would
    // give -1 and this check would fail as well.
    EXPECT_TRUE(report.indexOf(QStringLiteral("ring 50%")) < report.indexOf(QStringLiteral("ring 95%")));
    form.Results->hide();
}

TEST(HarmonicMeanForm, LevelChecksAndUncoveredPoints) {
    Recorder recorder;
    THarmonicMeanForm form;
    // A null message marks text that must be accepted. "95;100" gets the range message and not the
    // list one, so 100 itself is already outside the range.
    const struct { const char* text; const char* message; } cases[] = {
        {"95, 75, 50", nullptr},
        {"95, 5", "Confidence interval value must be greater than 10 or less than 100."},
        {"95;100", "Confidence interval value must be greater than 10 or less than 100."},
        {"95, abc", "The confidence interval must be a comma separated list of integers."},
    };
    for (const auto& c : cases) {
        // Cleared for each case so that value(0) is the message of this case. It gives an empty
        // string when there is none.
        recorder.Get().Clear();
        form.ConfidanceIntervalEdit->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(form.ConfidanceIntervalEditExit(), c.message == nullptr) << c.text;
        if (c.message) {
            EXPECT_EQ(recorder.Get().Messages.value(0), QString::fromLatin1(c.message)) << c.text;
        }
    }
    // Without buffer cells the grid ends half a cell past the outermost
    // points, which then lie in the last row and column: refused, nothing made.
    OwningCanvas canvas;
    TKVRShapeList* ring = AddPoints(canvas, QStringLiteral("ring.shp"), RingPoints());
    form.SetCanvas(&canvas);
    // Any dialog the run opens is answered with Cancel at once.
    form.ExecDialog = [](QDialog&) { return int(QDialog::Rejected); };
    form.GridForm->CenterDistanceEdit->setValue(10);
    form.GridForm->BufferCountEdit->setValue(0);
    ring->AnalysisChecked = true;
    form.ConfidanceIntervalEdit->setText(QStringLiteral("95"));
    recorder.Get().Clear();
    EXPECT_TRUE(form.BitBtnCalculateClick().empty());
    EXPECT_EQ(recorder.Get().Messages.value(0), QString::fromLatin1(SGridDoesNotCoverPoints));
    EXPECT_EQ(canvas.ShapeLists.size(), 1u);
}

TEST(ConfidenceEllipseForm, CalculateLayersAndLoggedFailure) {
    Recorder recorder;
    OwningCanvas canvas;
    TKVRShapeList* deer = AddPoints(canvas, QStringLiteral("deer.shp"), {{0, 0}, {10, 2}, {4, 8}, {7, 5}, {2, 6}});
    // These four points lie on y = x. Their deviations from the mean 1.5 give the same sum of
    // squares, 5, for x, y and the cross product, so 5 x 5 - 5 x 5 = 0 and the ellipse has no
    // area.
    TKVRShapeList* line = AddPoints(canvas, QStringLiteral("line.shp"), {{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    TConfidenceEllipseForm form;
    form.SetCanvas(&canvas);
    QTextEdit log;
    form.FrameSelectedShapes->Outputlog = &log;
    deer->AnalysisChecked = line->AnalysisChecked = true;
    form.ConfidanceIntervalEdit->setText(QStringLiteral("95, 50"));
    form.Output.CheckBoxAreas->setChecked(true);
    const auto made = form.BitBtnCalculateClick();
    // Only deer's two levels are returned. The failure of the other layer is logged and does not
    // stop the run.
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0]->Name, QStringLiteral("deer 95% Confidence Ellipse"));
    EXPECT_EQ(made[1]->Name, QStringLiteral("deer 50% Confidence Ellipse"));
    EXPECT_GT(double(made[0]->TotalArea()), double(made[1]->TotalArea()));
    // The log uses the layer's full name with its extension, while the names of the new layers
    // drop it.
    EXPECT_TRUE(log.toPlainText().contains(QStringLiteral("line.shp ellipse 95% failed.  No ellipse area")))
        << log.toPlainText().toStdString();
    EXPECT_TRUE(form.Results->GetRichEdit()->toPlainText().contains(QStringLiteral("Area 1 = ")));
    form.Results->hide();
}

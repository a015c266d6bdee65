// Sample-size area curves: the sample schedule, the method-change rule, the
// MCP curve (never falling at 100 %, peeled below), skipped ellipse steps,
// and the dialog offscreen: refusal with clusters, editing a settings copy,
// one chart window per layer.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QSpinBox>

#include <random>

#include "display/ChartModel.h"
#include "display/ui/ChartFrame.h"
#include "display/ui/ChartsFloatingUnit.h"
#include "display/ui/GISImage.h"
#include "display/ui/SelectedShapesFrame.h"
#include "homerange/AreaCurves.h"
#include "homerange/ui/KernelForm.h"
#include "homerange/ui/MinimumCPForm.h"
#include "homerange/ui/SampleSizeAreaCurvesForm.h"
#include "model/ErrorReporter.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"

namespace {

using Recorder = TRecordingScope;

// Each point is created with the layer as its constructor argument and no pointer is kept, so the
// layer is the only way to reach the points afterwards. Their order in the layer matters, because
// a curve's samples are taken as the first so many points.
std::unique_ptr<TKVRShapeList> Layer(const std::vector<TDoublePoint>& points, const QString& name) {
    auto layer = std::make_unique<TKVRShapeList>();
    layer->ShapeType = stPoint;
    layer->Name = name;
    for (const TDoublePoint& p : points) (new TKVRPointShape(layer.get()))->SetXY(p.X, p.Y);
    return layer;
}

// The same seed repeats the same points within one standard library. Inside braces the two draws
// are evaluated left to right, so X takes the first and Y the second; as plain function arguments
// their order would be unspecified.
std::vector<TDoublePoint> Cloud(int n, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::normal_distribution<double> d(0.0, 100.0);
    std::vector<TDoublePoint> points;
    for (int i = 0; i < n; ++i) points.push_back({1000 + d(gen), 2000 + d(gen)});
    return points;
}

// The form tests release their layers into this canvas, which deletes them when it goes. Counting
// down keeps the index valid even if deleting a layer takes it off the list. The canvas is
// declared before the form in those tests, so the form is destroyed while the layers still exist.
struct OwningCanvas : TKVRGISImage {
    ~OwningCanvas() override {
        for (int i = LayerCount() - 1; i >= 0; --i) delete GetShapeList(i);
    }
};

} // namespace

TEST(AreaCurves, SampleScheduleEndsWithAllPoints) {
    // Sizes start at m and step by inc, and n is added when the steps miss it: 10, 5, 2 gives 5,
    // 7, 9 and then 10. In 11, 5, 3 the steps land on 11, which is not repeated. With fewer points
    // than the minimum the schedule is empty.
    const struct { int n, m, inc; std::vector<int> sizes; } cases[] = {
        {10, 5, 1, {5, 6, 7, 8, 9, 10}},
        {10, 5, 2, {5, 7, 9, 10}},
        {11, 5, 3, {5, 8, 11}},
        {5, 5, 1, {5}},
        {4, 5, 1, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(AreaCurveSampleSizes(c.n, c.m, c.inc), c.sizes) << c.n << " " << c.inc;
}

TEST(AreaCurves, MethodChangeRule) {
    // For the methods other than MCP 100 % drops to 95, and for the harmonic mean and the kernels
    // a minimum below 30 is raised to 30. The 90 and 40 row shows that values already within the
    // limits stay, and the ellipse keeps its minimum of 5.
    const struct { int method, percent, minimum, percentAfter, minimumAfter; } cases[] = {
        {acHarmonicMean, 100, 5, 95, 30}, {acFixedKernel, 90, 40, 90, 40}, {acAdaptiveKernel, 100, 3, 95, 30},
        {acFrequencyEllipse, 100, 5, 95, 5}, {acMinimumConvexPolygon, 100, 5, 100, 5},
    };
    for (const auto& c : cases) {
        TAreaCurveSettings s;
        s.Method = c.method;
        s.DataPercent = c.percent;
        s.MinSampleSize = c.minimum;
        ApplyMethodChangeRule(s);
        EXPECT_EQ(s.DataPercent, c.percentAfter) << c.method;
        EXPECT_EQ(s.MinSampleSize, c.minimumAfter) << c.method;
    }
}

TEST(AreaCurves, MCPCurveNeverFallsAndPeelsBelowAll) {
    auto layer = Layer(Cloud(60, 7), QStringLiteral("deer.shp"));
    TSampleSizeAreaCurves curves;
    curves.Settings.MinSampleSize = 5;
    const auto all = curves.Curve(layer.get());
    // Sizes 5 to 60 in steps of one make 60 - 5 + 1 = 56 entries.
    ASSERT_EQ(all.size(), 56u);
    for (std::size_t k = 1; k < all.size(); ++k) {
        EXPECT_EQ(all[k].SampleSize, all[k - 1].SampleSize + 1);
        // Each sample holds the previous one plus a point, so its hull contains the earlier hull
        // and can't be smaller.
        EXPECT_GE(all[k].Area, all[k - 1].Area) << all[k].SampleSize;
    }
    // At 80 % with the stationary mean the area of each sample is that of its
    // peeled MCP, smaller than the hull of all.
    curves.Settings.DataPercent = 80;
    curves.MCP.CentroidType = ctStationaryMean;
    const auto peeled = curves.Curve(layer.get());
    ASSERT_EQ(peeled.size(), all.size());
    TMinimumConvexPolygon mcp;
    // The first, a middle and the last entry, which are samples of 5, 35 and 60 points.
    for (std::size_t k : {std::size_t(0), std::size_t(30), all.size() - 1}) {
        EXPECT_LT(peeled[k].Area, all[k].Area);
        // The same area as the MCP layer of the same sample.
        TDoublePointArray points;
        // The reference layer is rebuilt from the first SampleSize visible points in layer order,
        // so this comparison also fixes which points belong to a sample.
        layer->GetVisiblePoints(points);
        auto part = Layer({}, QStringLiteral("part.shp"));
        for (int i = 0; i < peeled[k].SampleSize; ++i) (new TKVRPointShape(part.get()))->SetXY(points[i].X, points[i].Y);
        TKVRShapeList target;
        ASSERT_TRUE(mcp.BuildMCPOverlay(part.get(), &target, 80, ctStationaryMean));
        // The tolerance is relative, one millionth of the area, because the areas differ greatly
        // between 5 and 60 points.
        EXPECT_NEAR(peeled[k].Area, double(target.TotalArea()), 1e-6 * peeled[k].Area);
    }
}

TEST(AreaCurves, FailedEllipseStepsAreSkipped) {
    // The first six points lie on a line: their ellipses have no area.
    std::vector<TDoublePoint> points = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {0, 5}, {5, 0}, {2, 4}};
    auto layer = Layer(points, QStringLiteral("line.shp"));
    TSampleSizeAreaCurves curves;
    curves.Settings.Method = acFrequencyEllipse;
    curves.Settings.MinSampleSize = 3;
    curves.Settings.DataPercent = 95;
    const auto curve = curves.Curve(layer.get());
    // With a minimum of 3 the nine points give samples of 3 to 9. Those of 3 to 6 lie wholly on
    // the line and are left out, so 7, 8 and 9 remain and the curve starts at 7.
    ASSERT_EQ(curve.size(), 3u);
    EXPECT_EQ(curve[0].SampleSize, 7);
    for (const auto& p : curve) EXPECT_GT(p.Area, 0.0);
}

TEST(SampleSizeAreaCurvesForm, ClustersRefusedEditCopyAndChartPerLayer) {
    Recorder recorder;
    OwningCanvas canvas;
    auto* deer = Layer(Cloud(20, 1), QStringLiteral("deer.shp")).release();
    auto* elk = Layer(Cloud(12, 2), QStringLiteral("elk.shp")).release();
    auto* few = Layer(Cloud(4, 3), QStringLiteral("few.shp")).release();
    canvas.AddShapeList(deer);
    canvas.AddShapeList(elk);
    canvas.AddShapeList(few);
    TFormSampleSizeAreaCurves form;
    form.SetCanvas(&canvas);
    deer->AnalysisChecked = elk->AnalysisChecked = few->AnalysisChecked = true;

    // "&Edit Method" opens the MCP dialog on the copy; OK keeps its values.
    form.ExecDialog = [](QDialog& d) {
        auto* mcp = dynamic_cast<TMinimumCPForm*>(&d);
        EXPECT_NE(mcp, nullptr);
        // EXPECT_NE does not stop the handler, and ASSERT_NE can't be used in a lambda that
        // returns int, so a wrong dialog type needs this explicit way out.
        if (!mcp) return int(QDialog::Rejected);
        EXPECT_TRUE(mcp->EditMode());
        mcp->ComboBoxCentroidType->setCurrentIndex(ctClusterGroupings);
        return int(QDialog::Accepted);
    };
    form.ButtonEditMethodClick();
    EXPECT_EQ(form.MCPSettings.CentroidType, int(ctClusterGroupings));
    form.BitBtnCalculateClick();
    // value(0) gives an empty string when nothing was recorded, so a missing message fails the
    // comparison instead of indexing past the end.
    EXPECT_EQ(recorder.Get().Messages.value(0), QStringLiteral("Can not perform request with MCP set to clusters."));
    EXPECT_TRUE(form.ChartWindows().empty());

    // Cancelled edits leave the copy alone.
    form.ExecDialog = [](QDialog& d) {
        dynamic_cast<TMinimumCPForm&>(d).ComboBoxCentroidType->setCurrentIndex(ctMinimumArea);
        return int(QDialog::Rejected);
    };
    form.ButtonEditMethodClick();
    EXPECT_EQ(form.MCPSettings.CentroidType, int(ctClusterGroupings));
    // The accepted edit left the copy on clusters, and the calculation below would be refused
    // again without this reset.
    form.MCPSettings.CentroidType = ctStationaryMean;

    // Switching to the harmonic mean applies the rule.
    form.ComboBoxHRMethod->setCurrentIndex(acHarmonicMean);
    EXPECT_EQ(form.SpinEditDataPerecent->value(), 95);
    EXPECT_EQ(form.MinSampleSizeSpin->value(), 30);
    form.ComboBoxHRMethod->setCurrentIndex(acMinimumConvexPolygon);
    // The harmonic mean left 95 and 30 behind. With a minimum of 30 neither the 20 nor the 12
    // points would reach a first sample, so both values are set again.
    form.SpinEditDataPerecent->setValue(100);
    form.MinSampleSizeSpin->setValue(5);

    form.BitBtnCalculateClick();
    const auto windows = form.ChartWindows();
    ASSERT_EQ(windows.size(), 2u);  // few.shp has fewer than 5 points
    TFormFloatingCharts* deerWindow = nullptr;
    // The window is looked up by its title, made of layer name, percentage and method, so the test
    // does not depend on the order of the windows. The trailing space is part of the title.
    for (TFormFloatingCharts* w : windows)
        if (w->windowTitle() == QStringLiteral("deer.shp 100 MCP ")) deerWindow = w;
    ASSERT_NE(deerWindow, nullptr);
    TFrameChart* frame = deerWindow->findChild<TFrameChart*>();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Chart()->Title.JoinedText(), QStringLiteral("Area Curves 100 MCP "));
    EXPECT_EQ(frame->Chart()->BottomAxis.Title.Caption, QStringLiteral("Sample Size"));
    ASSERT_NE(frame->GetSeries(0), nullptr);
    EXPECT_EQ(frame->GetSeries(0)->Count(), 16);  // 5 .. 20
    EXPECT_EQ(frame->GetSeries(0)->Title, QStringLiteral("deer.shp"));
}

// The kernel curve contours through the harmonic-mean contouring: every
// plotted sample has an area, and none goes onto the map.
TEST(SampleSizeAreaCurvesForm, FixedKernelCurve) {
    Recorder recorder;
    OwningCanvas canvas;
    auto* deer = Layer(Cloud(36, 11), QStringLiteral("deer.shp")).release();
    canvas.AddShapeList(deer);
    TFormSampleSizeAreaCurves form;
    form.SetCanvas(&canvas);
    deer->AnalysisChecked = true;
    // Should a dialog be opened during the run, it is declined at once instead of blocking the
    // test.
    form.ExecDialog = [](QDialog&) { return int(QDialog::Rejected); };
    form.ComboBoxHRMethod->setCurrentIndex(acFixedKernel);
    EXPECT_EQ(form.MinSampleSizeSpin->value(), 30);
    form.BitBtnCalculateClick();
    // Only the deer layer may be on the canvas after the run; a contour layer left behind would
    // raise the count.
    EXPECT_EQ(canvas.ShapeLists.size(), 1u);
    const auto windows = form.ChartWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0]->windowTitle(), QStringLiteral("deer.shp 95 FK"));
    TChartSeries* series = windows[0]->findChild<TFrameChart*>()->GetSeries(0);
    ASSERT_NE(series, nullptr);
    // Samples of 30 to 36 points give at most seven steps, and at least five must yield an area.
    // On failure the recorded messages are printed to show what went wrong.
    EXPECT_GE(series->Count(), 5) << recorder.Get().Messages.join(QLatin1Char('|')).toStdString();
    for (int i = 0; i < series->Count(); ++i) EXPECT_GT(series->YValues[i], 0.0);
    EXPECT_GT(form.KernelSettings.To, form.KernelSettings.From);
}

// "&Edit Method" with a kernel opens the kernel dialog on the copy, of the
// kernel type chosen in the list.
TEST(SampleSizeAreaCurvesForm, EditKernelCopy) {
    TFormSampleSizeAreaCurves form;
    form.ComboBoxHRMethod->setCurrentIndex(acAdaptiveKernel);
    // Counts the dialogs that had the expected type. Without it the test could pass its inner
    // checks simply because the handler never ran.
    int shown = 0;
    form.ExecDialog = [&](QDialog& d) {
        auto* kernel = dynamic_cast<TKernelHRForm*>(&d);
        EXPECT_NE(kernel, nullptr);
        if (!kernel) return int(QDialog::Rejected);
        ++shown;
        EXPECT_TRUE(kernel->EditMode());
        // Settings are read out, changed and written back to the dialog, and the form copies them
        // only after Accepted. The last check sees the 90 arrive in the form's own KernelSettings.
        TKernelSettings s = kernel->Settings();
        EXPECT_EQ(s.KernelType, int(ktAdaptiveKernel));
        s.Levels = QStringLiteral("90");
        kernel->SetSettings(s);
        return int(QDialog::Accepted);
    };
    form.ButtonEditMethodClick();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(form.KernelSettings.Levels, QStringLiteral("90"));
}

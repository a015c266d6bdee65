// Random Select's home-range areas by the grid methods (harmonic mean, fixed
// and adaptive kernel) against R, the dialog's runs with them, "&Edit Method"
// on the real method dialogs, and the dialog's settings kept in the store.
#include <gtest/gtest.h>

#include <algorithm>

#include <QPushButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextEdit>

#include "settings/ProgramIniFile.h"
#include "display/ChartModel.h"
#include "display/ui/ChartFrame.h"
#include "display/ui/GISImage.h"
#include "display/ui/ResultsForm.h"
#include "display/ui/SelectedShapesFrame.h"
#include "display/ui/SpeedButtonColor.h"
#include "homerange/RandomSelect.h"
#include "homerange/ui/ConfidenceEllipseForm.h"
#include "homerange/ui/KernelForm.h"
#include "homerange/ui/MinimumCPForm.h"
#include "homerange/ui/RandomSelectForm.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "spatialstats/GridDefinitionsUnit.h"
#include "spatialstats/ui/GridDefinitionsForm.h"
#include "support/habitat_layers.h"

using namespace habitat_test;

namespace {

using Recorder = TRecordingScope;

// A store on a throw-away file in place of the program's.
struct TempStore {
    QTemporaryDir dir;
    std::unique_ptr<TRYNRegIniFile> previous =
        SetProgramIniFile(std::make_unique<TRYNRegIniFile>(dir.filePath(QStringLiteral("Ostrel.ini")), QStringLiteral("ostrel")));
    ~TempStore() { SetProgramIniFile(std::move(previous)); }
};

// set.seed(1); x <- round(rnorm(30, 50, 8), 2); y <- round(rnorm(30, 50, 6), 2)
const double X[] = {44.99, 51.47, 43.31, 62.76, 52.64, 43.44, 53.9,  55.91, 54.61, 47.56,
                    62.09, 53.12, 45.03, 32.28, 59,    49.64, 49.87, 57.55, 56.57, 54.75,
                    57.35, 56.26, 50.6,  34.09, 54.96, 49.55, 48.75, 38.23, 46.17, 53.34};
const double Y[] = {58.15, 49.38, 52.33, 49.68, 41.74, 47.51, 47.63, 49.64, 56.6,  54.58,
                    49.01, 48.48, 54.18, 53.34, 45.87, 45.76, 52.19, 54.61, 49.33, 55.29,
                    52.39, 46.33, 52.05, 43.22, 58.6,  61.88, 47.8,  43.74, 53.42, 49.19};

std::vector<TDoublePoint> Locations() {
    std::vector<TDoublePoint> p;
    for (int i = 0; i < 30; ++i) p.push_back({X[i], Y[i]});
    return p;
}

} // namespace

// The areas are those of the same estimates computed in R on the nodes of the
// grid below (the top-left corners of its cells, -0.5 .. 99.5 by 0.5 .. 100.5),
// contoured by contourLines:
//   gx <- seq(-0.5, 99.5); gy <- seq(0.5, 100.5)
//   area <- function(cl) sum(sapply(cl, function(l) { k <- length(l$x);
//     abs(sum(l$x * l$y[c(2:k, 1)] - l$x[c(2:k, 1)] * l$y)) / 2 }))
//   hm <- outer(gx, gy, Vectorize(function(a, b) n / sum(1 / (sqrt((a - x)^2 + (b - y)^2) + 1))))
//   pv <- sapply(1:n, function(i) { ix <- floor(x[i] + 0.5); iy <- floor(y[i] - 0.5)
//     fx <- x[i] + 0.5 - ix; fy <- y[i] - 0.5 - iy; z <- hm[ix + 1 + 0:1, iy + 1 + 0:1]
//     (1-fx)*(1-fy)*z[1,1] + fx*(1-fy)*z[2,1] + (1-fx)*fy*z[1,2] + fx*fy*z[2,2] })
//   thr <- sort(pv)[ceiling(n * 0.95)]
//   area(contourLines(gx, gy, hm, levels = thr))                          # 564.6051258
//   kern <- function(lam, h) outer(gx, gy, Vectorize(function(a, b)
//     sum(exp(-((a - x)^2 + (b - y)^2) / (2 * (lam * h)^2)) / (2 * pi * (lam * h)^2)) / n))
//   volume <- function(z, p) { v <- sort(z, decreasing = TRUE); v[which(cumsum(v) >= p / 100 * sum(v))[1]] }
//   fk <- kern(rep(1, n), 5)
//   area(contourLines(gx, gy, fk, levels = volume(fk, 95)))               # 1116.01409
//   area(contourLines(gx, gy, fk, levels = volume(fk, 50)))               # 253.3648894
//   d <- as.matrix(dist(cbind(x, y))); cnt <- rowSums(d <= 10) / n
//   lam <- (cnt / exp(mean(log(cnt))))^(-0.5); ak <- kern(lam, 5)
//   area(contourLines(gx, gy, ak, levels = volume(ak, 95)))               # 1509.598166
// The two contourings differ (four triangles a cell here, squares in R), so
// the areas agree to within 0.5 %.
TEST(RandomSelectAreas, GridMethodsMatchR) {
    Recorder recorder;
    auto layer = PointLayer(Locations(), "deer");
    TGridFunctions f;
    f.SetLimits({0, 0, 100, 100});
    f.GridType = gtSquares;
    f.CenterDistance = 1;
    auto grid = std::make_unique<TKVRShapeList>();
    grid->FileType = sftOther;
    grid->Role = 3;
    f.CreateGrid(grid.get());

    TSampleAreaComputer c;
    c.Grid = grid.get();
    c.Kernel.WidthMethod = wwUserDefined;
    c.Kernel.UseValue = 5;
    c.Kernel.CellSize = 1;
    c.Kernel.PilotRadius = 10;
    c.Kernel.Sensitivity = 0.5;
    const struct {
        int method;
        const char* levels;
        double r;
        const char* text;
    } cases[] = {
        {amHarmonicMean, "95, 75, 50", 564.6051258, "95% Harmonic Mean Areas"},
        {amFixedKernel, "95, 75, 50", 1116.01409, "95% Fixed Kernel Areas"},
        {amFixedKernel, "50", 253.3648894, "50% Fixed Kernel Areas"},
        {amAdaptiveKernel, "95", 1509.598166, "95% Adaptive Kernel Areas"},
    };
    for (const auto& k : cases) {
        c.Method = k.method;
        c.Kernel.Levels = QString::fromLatin1(k.levels);
        EXPECT_NEAR(c.Area(layer.get()), k.r, 0.005 * k.r) << k.text;
        EXPECT_EQ(c.MethodText(), QString::fromLatin1(k.text));
    }
    EXPECT_TRUE(recorder.Messages().isEmpty()) << recorder.Messages().join('|').toStdString();
}

// A sample whose estimate fails reports nothing while the run goes on: its
// message is kept once, however many samples fail, for the form to show after
// the run; the sample counts as failed.
TEST(RandomSelectAreas, FailedSamplesKeepTheirMessageOnce) {
    Recorder recorder;
    auto layer = PointLayer(Locations(), "deer");
    TGridFunctions f;
    f.SetLimits({0, 0, 20, 20});  // far smaller than the points' extent
    f.GridType = gtSquares;
    f.CenterDistance = 1;
    auto grid = std::make_unique<TKVRShapeList>();
    grid->FileType = sftOther;
    grid->Role = 3;
    f.CreateGrid(grid.get());
    TSampleAreaComputer c;
    c.Grid = grid.get();
    c.Method = amHarmonicMean;
    for (int i = 0; i < 3; ++i) EXPECT_LE(c.SampleArea(layer.get()), 0.0);
    EXPECT_TRUE(recorder.Messages().isEmpty()) << recorder.Messages().join('|').toStdString();
    ASSERT_EQ(c.SampleMessages.size(), 1u);
    EXPECT_EQ(c.SampleMessages.front().Text, QStringLiteral("Grid does not cover all points.  Increase the grid extent."));
    // The layer's own area is computed as before and reports as before.
    EXPECT_LE(c.Area(layer.get()), 0.0);
    EXPECT_EQ(recorder.Messages().size(), 1);
}

namespace {
struct Scene {
    Recorder recorder;
    TempStore store;
    std::unique_ptr<TKVRGISImage> canvas = std::make_unique<TKVRGISImage>();
    std::unique_ptr<TKVRShapeList> deer = PointLayer(Locations(), "deer");
    Scene() {
        deer->TotalPoints = deer->ShapeCount();  // as a file's reader counts them
        canvas->resize(300, 200);
        canvas->AddShapeList(deer.get());
    }
    void Attach(TRandomSelectForm& form) {
        form.SetCanvas(canvas.get());
        deer->AnalysisChecked = true;
    }
    ~Scene() {
        for (TKVRShapeList* l : std::vector<TKVRShapeList*>(canvas->ShapeLists)) {
            canvas->RemoveShapeList(l);
            if (l != deer.get() && !l->Parent()) delete l;
        }
    }
};

QString Report(TRandomSelectForm& form) { return form.Results()->GetRichEdit()->toPlainText(); }
} // namespace

// Every sample of a run by a grid method has an area: the statistics hold all
// of them and no "Failed" line; the grid and kernel range follow the layer.
TEST(RandomSelectForm, GridMethodsGiveEveryArea) {
    Scene s;
    TRandomSelectForm form;
    s.Attach(form);
    form.SeedSource = [] { return std::uint64_t(5); };
    form.CheckShowOnCanvas->setChecked(false);
    form.CheckProcess->setChecked(true);
    form.DBNumberEditEhCount->setValue(20);
    form.SpinEditRepeatCount->setValue(4);
    const QString methods[] = {"95% Harmonic Mean Areas", "95% Fixed Kernel Areas", "95% Adaptive Kernel Areas"};
    for (int m = amHarmonicMean; m <= amAdaptiveKernel; ++m) {
        form.DBComboBoxEhCalMethods->setCurrentIndex(m);
        ASSERT_TRUE(form.Calculate()) << s.recorder.Messages().join('|').toStdString();
        const QString report = Report(form);
        const QString run = report.mid(report.lastIndexOf(methods[m - amHarmonicMean]));
        ASSERT_FALSE(run.isEmpty()) << report.toStdString();
        EXPECT_FALSE(run.contains("Failed")) << run.toStdString();
        EXPECT_TRUE(run.contains("Count\t\t4"));
        EXPECT_FALSE(run.contains("NaN")) << run.toStdString();
        EXPECT_FALSE(run.contains("Original Value\t0\n")) << run.toStdString();
    }
    // The extent of the layer is 30.48 wide: From 0.152, To 15.24.
    EXPECT_NEAR(form.AreaComputer.Kernel.From, 0.152, 1e-9);
    EXPECT_NEAR(form.AreaComputer.Kernel.To, 15.24, 1e-9);
    EXPECT_EQ(form.AreaComputer.Kernel.CellSize, form.MethodGrid.GridForm->GridFunctions->CenterDistance);
    EXPECT_EQ(form.AreaComputer.Grid, nullptr);  // the run's grid is gone with it
    EXPECT_EQ(s.canvas->ShapeLists.size(), 1u);
    EXPECT_TRUE(s.recorder.Messages().isEmpty()) << s.recorder.Messages().join('|').toStdString();
}

// The per-size chart of the sample areas: its left axis runs from the smallest
// area less 5 % of the largest to the largest plus 5 %, and its 3D view is
// switched over once (off from the chart's default on).
TEST(RandomSelectForm, SizeChartFramesTheSampleAreas) {
    Scene s;
    TRandomSelectForm form;
    s.Attach(form);
    form.SeedSource = [] { return std::uint64_t(11); };
    form.CheckShowOnCanvas->setChecked(false);
    form.CheckProcess->setChecked(true);
    form.DBNumberEditEhCount->setValue(8);
    form.SpinEditRepeatCount->setValue(5);
    form.DBComboBoxEhCalMethods->setCurrentIndex(amMinimumConvexPolygon);
    ASSERT_TRUE(form.Calculate()) << s.recorder.Messages().join('|').toStdString();
    const auto charts = form.Results()->findChildren<TFrameChart*>();
    ASSERT_EQ(charts.size(), 1);
    const TChart& chart = *charts.front()->Chart();
    // The "Samples" series holds the run's sample areas.
    ASSERT_GE(chart.SeriesCount(), 1);
    const std::vector<double>& areas = chart.Series(0)->YValues.Value;
    ASSERT_GE(areas.size(), 5u);
    const auto [smallest, largest] = std::minmax_element(areas.begin(), areas.end());
    ASSERT_LT(*smallest, *largest);
    EXPECT_FALSE(chart.LeftAxis.Automatic);
    EXPECT_DOUBLE_EQ(chart.LeftAxis.Minimum, *smallest - 0.05 * *largest);
    EXPECT_DOUBLE_EQ(chart.LeftAxis.Maximum, *largest * 1.05);
    EXPECT_FALSE(chart.View3D);
}

// "&Edit Method" opens the real method dialogs in edit mode on the dialog's
// copies: OK takes their values, Cancel leaves the copies alone; the harmonic
// mean opens the grid dialog, whose settings later runs keep.
TEST(RandomSelectForm, EditMethodUsesTheMethodDialogs) {
    Scene s;
    TRandomSelectForm form;
    s.Attach(form);
    form.CheckProcess->setChecked(true);
    bool accept = true;
    QString shown;
    form.ExecDialog = [&](QDialog& d) {
        if (auto* mcp = dynamic_cast<TMinimumCPForm*>(&d)) {
            shown = "mcp";
            EXPECT_TRUE(mcp->EditMode());
            mcp->DBNumberEditEhDataPercent->setValue(80);
        } else if (auto* ellipse = dynamic_cast<TConfidenceEllipseForm*>(&d)) {
            shown = "ellipse";
            EXPECT_TRUE(ellipse->EditMode());
            ellipse->ConfidanceIntervalEdit->setText("90");
        } else if (auto* kernel = dynamic_cast<TKernelHRForm*>(&d)) {
            shown = kernel->RadioAdaptiveKernel->isChecked() ? "adaptive" : "fixed";
            EXPECT_TRUE(kernel->EditMode());
            kernel->EditConfidenceInterval->setText("60");
        } else if (auto* grid = dynamic_cast<TGridDefinitionsForm*>(&d)) {
            shown = "grid";
            grid->show();  // as exec() shows it: the controls take the grid's values
            grid->CenterDistanceEdit->setValue(0.75);
            if (accept) grid->Apply();
        }
        return accept ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    const struct {
        int method;
        const char* dialog;
        const char* text;  // the method line after OK
    } cases[] = {
        {amMinimumConvexPolygon, "mcp", "80% Minimum Convex Polygon Areas, Stationary Arithmetic Mean"},
        {amFrequencyEllipse, "ellipse", "90% Frequency Ellipse Areas"},
        {amFixedKernel, "fixed", "60% Fixed Kernel Areas"},
        {amAdaptiveKernel, "adaptive", "60% Adaptive Kernel Areas"},
    };
    for (const auto& k : cases) {
        form.DBComboBoxEhCalMethods->setCurrentIndex(k.method);
        form.AreaComputer.Method = k.method;
        const QString before = form.AreaComputer.MethodText();
        accept = false;
        shown.clear();
        form.ButtonEditMethod->click();
        EXPECT_EQ(shown, k.dialog);
        EXPECT_EQ(form.AreaComputer.MethodText(), before) << k.dialog;
        accept = true;
        form.ButtonEditMethod->click();
        EXPECT_EQ(form.AreaComputer.MethodText(), QString::fromLatin1(k.text));
    }

    // The harmonic mean: the grid dialog on the checked layers; after OK the
    // grid keeps the user's cell size instead of following the layers.
    form.DBComboBoxEhCalMethods->setCurrentIndex(amHarmonicMean);
    form.ButtonEditMethod->click();
    EXPECT_EQ(shown, "grid");
    EXPECT_FALSE(form.MethodGrid.FollowsLayers);
    form.DBComboBoxEhCalMethods->setCurrentIndex(amFixedKernel);
    form.DBNumberEditEhCount->setValue(25);
    ASSERT_TRUE(form.Calculate()) << s.recorder.Messages().join('|').toStdString();
    EXPECT_DOUBLE_EQ(form.AreaComputer.Kernel.CellSize, 0.75);
    EXPECT_TRUE(Report(form).contains("60% Fixed Kernel Areas"));
}

// The dialog's controls and its method copies come back the next time it is
// shown; a dialog never shown leaves the stored values alone.
TEST(RandomSelectForm, SettingsKeptBetweenSessions) {
    TempStore store;
    {
        // Nothing kept yet: the copies are what the MCP dialog saved last.
        TMinimumCPForm mcp;
        mcp.show();
        mcp.DBNumberEditEhDataPercent->setValue(70);
        mcp.close();
    }
    {
        TRandomSelectForm first;
        EXPECT_EQ(first.AreaComputer.MCP.Percent, 70);
        first.show();
        // Nothing stored yet: the defaults.
        EXPECT_TRUE(first.RadioCount->isChecked());
        EXPECT_EQ(first.DBNumberEditEhPercent->value(), 50);
        EXPECT_TRUE(first.CheckShowOnCanvas->isChecked());
        first.RadioPercent->setChecked(true);
        first.DBNumberEditEhPercent->setValue(30);
        first.DBNumberEditEhPercent2->setValue(70);
        first.CheckRange->setChecked(true);
        first.DBNumberEditEhRangeIncrement->setValue(5);
        first.CheckWithoutReplacement->setChecked(false);
        first.SpinEditRepeatCount->setValue(20);
        first.CheckProcess->setChecked(true);
        first.DBComboBoxEhCalMethods->setCurrentIndex(amAdaptiveKernel);
        first.CheckShowOnCanvas->setChecked(false);
        first.CheckFill->setChecked(false);
        first.RadioBoundaryCustom->setChecked(true);
        first.ButtonBoundaryColor->SetColor(0x0000FF);
        first.DBComboBoxEhModifiers->setCurrentIndex(2);
        // As "&Edit Method" leaves them.
        first.AreaComputer.MCP.Percent = 85;
        first.AreaComputer.MCP.CentroidType = ctMinimumArea;
        first.AreaComputer.Ellipse.Levels = QStringLiteral("90");
        first.AreaComputer.Kernel.Levels = QStringLiteral("60, 50");
        first.AreaComputer.Kernel.WidthMethod = wwUserDefined;
        first.AreaComputer.Kernel.UseValue = 12.5;
        first.close();
    }
    {
        TRandomSelectForm unseen;  // never shown: saves nothing
        unseen.SpinEditRepeatCount->setValue(3);
        unseen.AreaComputer.MCP.Percent = 50;
    }
    TRandomSelectForm second;
    EXPECT_EQ(second.AreaComputer.MCP.Percent, 85);
    EXPECT_EQ(second.AreaComputer.MCP.CentroidType, int(ctMinimumArea));
    EXPECT_EQ(second.AreaComputer.Ellipse.Levels, QStringLiteral("90"));
    EXPECT_EQ(second.AreaComputer.Kernel.Levels, QStringLiteral("60, 50"));
    EXPECT_EQ(second.AreaComputer.Kernel.WidthMethod, int(wwUserDefined));
    EXPECT_DOUBLE_EQ(second.AreaComputer.Kernel.UseValue, 12.5);
    second.show();
    EXPECT_TRUE(second.RadioPercent->isChecked());
    EXPECT_FALSE(second.RadioCount->isChecked());
    EXPECT_EQ(second.DBNumberEditEhPercent->value(), 30);
    EXPECT_EQ(second.DBNumberEditEhPercent2->value(), 70);
    EXPECT_TRUE(second.CheckRange->isChecked());
    EXPECT_EQ(second.DBNumberEditEhRangeIncrement->value(), 5);
    EXPECT_FALSE(second.CheckWithoutReplacement->isChecked());
    EXPECT_EQ(second.SpinEditRepeatCount->value(), 20);
    EXPECT_TRUE(second.CheckProcess->isChecked());
    EXPECT_EQ(second.DBComboBoxEhCalMethods->currentIndex(), int(amAdaptiveKernel));
    EXPECT_FALSE(second.CheckShowOnCanvas->isChecked());
    EXPECT_FALSE(second.CheckFill->isChecked());
    EXPECT_TRUE(second.RadioBoundaryCustom->isChecked());
    EXPECT_EQ(second.ButtonBoundaryColor->Color(), 0x0000FFu);
    EXPECT_EQ(second.DBComboBoxEhModifiers->currentIndex(), 2);
    // The enabling follows the restored values.
    EXPECT_TRUE(second.DBNumberEditEhPercent2->isEnabled());
    EXPECT_FALSE(second.DBNumberEditEhCount->isEnabled());
    EXPECT_TRUE(second.ButtonEditMethod->isEnabled());
    EXPECT_FALSE(second.RadioFillCustom->isEnabled());
}

// Kernel home range: node masses of the fixed and adaptive kernels against R,
// the cross-validated window width against the same score minimised in R,
// volume-contour thresholds against R, the refused widths and levels, and the
// data preparation (displacement, duplicates, expansion by a count field).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "homerange/KernelHomeRange.h"
#include "model/DataFields.h"
#include "model/GISShapeParts.h"
#include "model/ErrorReporter.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/RandomGenerator.h"
#include "spatialstats/Distributions.h"
#include "spatialstats/GridDefinitionsUnit.h"
#include "model/support/geometry_fixtures.h"

namespace {

using Points = std::vector<TDoublePoint>;

// x <- c(10,12,14,18,20,22,8,25,30,16,11,28); y <- c(12,15,9,20,18,22,8,10,25,14,19,6)
const Points Twelve = {{10, 12}, {12, 15}, {14, 9},  {18, 20}, {20, 18}, {22, 22},
                       {8, 8},   {25, 10}, {30, 25}, {16, 14}, {11, 19}, {28, 6}};

TDoublePointArray Array(const Points& points) {
    TDoublePointArray a;
    for (const TDoublePoint& p : points) a.Add(p);
    return a;
}

// The deterministic "normal" cloud the R commands below rebuild:
// pts <- function(n, sd, cx, cy) { i <- 1:n; u1 <- ((i-0.5)*0.7548776662466927) %% 1;
//   u2 <- ((i-0.5)*0.5698402909980532) %% 1; r <- sd*sqrt(-2*log(u1));
//   cbind(cx + r*cos(2*pi*u2), cy + r*sin(2*pi*u2)) }
void AddCloud(TDoublePointArray& a, int n, double sd, double cx, double cy) {
    for (int i = 1; i <= n; ++i) {
        const double u1 = std::fmod((i - 0.5) * 0.7548776662466927, 1.0);
        const double u2 = std::fmod((i - 0.5) * 0.5698402909980532, 1.0);
        const double r = sd * std::sqrt(-2.0 * std::log(u1));
        a.Add(cx + r * std::cos(2.0 * std::numbers::pi * u2), cy + r * std::sin(2.0 * std::numbers::pi * u2));
    }
}

// A square grid whose limits widen Limits by half a cell on each side.
std::unique_ptr<TKVRShapeList> SquareGrid(const TDoubleRect& limits, double d) {
    TGridFunctions f;
    f.GridType = gtSquares;
    f.Limits = limits;
    f.LimitsSet = true;
    f.CenterDistance = d;
    auto grid = std::make_unique<TKVRShapeList>();
    f.CreateGrid(grid.get());
    grid->Role = 3;  // an analysis value grid
    return grid;
}

std::unique_ptr<TKVRShapeList> PointLayer(const Points& points, const QString& name = QStringLiteral("elk.shp")) {
    auto layer = std::make_unique<TKVRShapeList>();
    layer->ShapeType = stPoint;
    layer->Name = name;
    for (const TDoublePoint& p : points) (new TKVRPointShape(layer.get()))->SetXY(p.X, p.Y);
    return layer;
}

struct RecordingRun {
    std::unique_ptr<TErrorReporter> previous;
    TRecordingReporter* reporter = nullptr;
    RecordingRun() {
        auto r = std::make_unique<TRecordingReporter>();
        reporter = r.get();
        previous = SetErrorReporter(std::move(r));
    }
    ~RecordingRun() { SetErrorReporter(std::move(previous)); }
};

void ExpectRelative(double got, double want, double tol) {
    EXPECT_NEAR(got, want, std::fabs(want) * tol) << "want " << want;
}

} // namespace

TEST(Kernel, KernelFunctions) {
    EXPECT_DOUBLE_EQ(GaussianKernel(0.0), 1.0 / (2.0 * std::numbers::pi));
    EXPECT_DOUBLE_EQ(GaussianKernel(2.0), std::exp(-2.0) / (2.0 * std::numbers::pi));
    // The stored constant 1.41421356 stands for the square root of 2.
    ExpectRelative(ConvolvedKernel(2.0), std::exp(-1.0) / (4.0 * std::numbers::pi), 1e-8);
}

// Grid (-5, -5)-(45, 35) of 10-unit squares: nodes x -5, 5, ..., 35 and y 35, 25, 15, 5.
// library(MASS); h <- 6; s <- 10
// z <- kde2d(x, y, h = 4*h, n = c(5, 4), lims = c(-5, 35, 5, 35))$z * s^2; t(z)[4:1, ]
TEST(Kernel, FixedNodeMassesMatchKde2d) {
    const double want[4][5] = {
        {3.5313434907442164e-05, 0.00099378314859914583, 0.0051563638440738808, 0.011007916140851235,
         0.0068897534767766921},
        {0.0010659489311163816, 0.02681089022563924, 0.091296981186652471, 0.087862659319470973,
         0.03102261996128464},
        {0.0049717425237698768, 0.094371451587017263, 0.20985798413142184, 0.11888551212149484,
         0.023052288416320971},
        {0.0043879909213492933, 0.060245186655193052, 0.09480704318105472, 0.073917869905152769,
         0.025391989352951162},
    };
    auto grid = SquareGrid({0, 0, 40, 30}, 10);
    ASSERT_EQ(grid->ShapeCount(), 20);
    TKernelHomeRange k;
    k.Settings.WidthMethod = wwUserDefined;
    k.Settings.UseValue = 6;
    k.Settings.CellSize = 10;
    TKernelNodeGrid nodes;
    ASSERT_TRUE(k.KernelDensityGrid(grid.get(), nodes, Array(Twelve)));
    ASSERT_EQ(nodes.Rows, 4);
    ASSERT_EQ(nodes.Cols, 5);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c) ExpectRelative(nodes.At(r, c), want[r][c], 1e-9);

    // A grid that is not one lattice (a cell moved) takes the node-by-node sum: same values.
    auto* cell = dynamic_cast<TKVRPolygonShape*>(grid->ShapeAt(7));
    TKernelNodeGrid direct;
    cell->Part(0)->SetVertexXY(0, 15.0 + 1e-9, 25.0);
    KernelNodeDensities(grid.get(), Array(Twelve), TDoubleArray(), 6, 10, direct);
    for (int i = 0; i < 20; ++i)
        if (i != 7) ExpectRelative(direct.Values[std::size_t(i)], nodes.Values[std::size_t(i)], 1e-12);
}

// Pilot radius a = 10, alpha = 0.5, computed directly:
// d <- as.matrix(dist(cbind(x,y))); cc <- rowSums(d <= 10)/12; G <- exp(mean(log(cc)))
// lam <- (cc/G)^(-0.5); gx <- c(-5,5,15,25,35); gy <- c(35,25,15,5)
// outer(gy, gx, Vectorize(function(Y, X) 100/12*sum(dnorm((X-x)/(lam*6))*dnorm((Y-y)/(lam*6))/(lam*6)^2)))
TEST(Kernel, AdaptiveNodeMassesMatchDirectR) {
    const double want[4][5] = {
        {1.8913836610782821e-05, 0.00074581471912679861, 0.0057614513141376758, 0.011222572014587149,
         0.0078211539093583742},
        {0.00050865455677282228, 0.021380036847886596, 0.088982073455446092, 0.072560594740621168,
         0.018732766257243409},
        {0.0034292464390734694, 0.093355341593152757, 0.27518084681240429, 0.11021406224677496,
         0.024482443941485677},
        {0.0038306911784423418, 0.055681565021547669, 0.088458590471777926, 0.047468275649767314,
         0.020066587592406773},
    };
    auto grid = SquareGrid({0, 0, 40, 30}, 10);
    TKernelHomeRange k;
    k.Settings.KernelType = ktAdaptiveKernel;
    k.Settings.WidthMethod = wwUserDefined;
    k.Settings.UseValue = 6;
    k.Settings.CellSize = 10;
    k.Settings.PilotRadius = 10;
    TKernelNodeGrid nodes;
    ASSERT_TRUE(k.KernelDensityGrid(grid.get(), nodes, Array(Twelve)));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c) ExpectRelative(nodes.At(r, c), want[r][c], 1e-9);

    // A pilot radius beyond every distance: every c_i = 1, G = 1, lambda = 1,
    // and the adaptive kernel equals the fixed one.
    TDoubleArray factors;
    LocalWindowFactors(Array(Twelve), factors, 1000, 0.5);
    for (int i = 0; i < factors.Count(); ++i) EXPECT_DOUBLE_EQ(factors[i], 1.0);
    k.Settings.PilotRadius = 1000;
    TKernelNodeGrid adaptive, fixed;
    ASSERT_TRUE(k.KernelDensityGrid(grid.get(), adaptive, Array(Twelve)));
    k.Settings.KernelType = ktFixedKernel;
    ASSERT_TRUE(k.KernelDensityGrid(grid.get(), fixed, Array(Twelve)));
    EXPECT_EQ(adaptive.Values, fixed.Values);
}

// The score as written, minimised by R:
// K <- function(x) exp(-x^2/2)/(2*pi); CK <- function(x) K(x/1.41421356)/2
// score <- function(h, p) { n <- nrow(p); d <- as.vector(dist(p)); S <- sum(CK(d/h) - 2*K(d/h))
//   T <- n*(CK(0) - 2*K(0)) + 2*S; 2*K(0)/(n*h^2) + T/(n^2*h^2) }
// p <- pts(200, 700, 5000, 8000); optimize(score, c(300, 500), p = p)      -> 405.68937422
// p <- pts(150, 100, 500, 300); R <- max(diff(range(p[,1])), diff(range(p[,2])))  -> 598.734401632607
// optimize(score, c(0.005*R, 0.5*R), p = p)                                   -> 61.4229316
TEST(Kernel, LSCVWidthMatchesRMinimum) {
    TDoublePointArray a;
    AddCloud(a, 200, 700, 5000, 8000);
    ExpectRelative(LSCVWindowWidth(a, 300, 500), 405.68937422, 0.05);
    // With To below From the bracket is the same interval, searched from the other end.
    ExpectRelative(LSCVWindowWidth(a, 500, 300), 405.68937422, 0.05);

    TDoublePointArray b;
    AddCloud(b, 150, 100, 500, 300);
    const TDoubleRect e = b.Extent();
    const double R = std::max(e.XMax - e.XMin, e.YMax - e.YMin);
    EXPECT_NEAR(R, 598.734401632607, 1e-9);
    ExpectRelative(LSCVWindowWidth(b, 0.005 * R, 0.5 * R), 61.4229316, 0.05);

    // The range must be positive and not empty.
    EXPECT_EQ(LSCVWindowWidth(b, 0, 300), 0.0);
    EXPECT_EQ(LSCVWindowWidth(b, 300, 300), 0.0);
    EXPECT_EQ(LSCVWindowWidth(b, -10, 300), 0.0);
}

TEST(Kernel, AdHocWidth) {
    // R: 12^(-1/6)*sqrt((var(x)+var(y))/2) = 4.41401082658
    EXPECT_NEAR(AdHocWindowWidth(Array(Twelve)), 4.41401082658, 1e-10);
}

// An 80/20 mixture whose small cluster is three times as spread. Grid nodes
// x -600..2700, y 1100..-1075 by 25; h = 50.
// p <- rbind(pts(160, 100, 0, 0), pts(40, 300, 1500, 0))
// z <- kde2d(p[,1], p[,2], h = 4*50, n = c(133, 88), lims = c(-600, 2700, -1075, 1100))$z * 25^2
// v <- sort(z, TRUE); v[which(cumsum(v) >= L/100*sum(v))[1]]  for L = 95, 75, 50
// max(z) = 0.006231139566827428; max(z[seq(-600,2700,25) > 1000, ]) = 0.00029964324944111288
TEST(Kernel, VolumeThresholdsMatchR) {
    TDoublePointArray p;
    AddCloud(p, 160, 100, 0, 0);
    AddCloud(p, 40, 300, 1500, 0);
    auto grid = SquareGrid({-587.5, -1087.5, 2712.5, 1087.5}, 25);
    TKernelHomeRange k;
    k.Settings.WidthMethod = wwUserDefined;
    k.Settings.UseValue = 50;
    k.Settings.CellSize = 25;
    TKernelNodeGrid nodes;
    ASSERT_TRUE(k.KernelDensityGrid(grid.get(), nodes, p));
    ASSERT_EQ(nodes.Cols, 133);
    ASSERT_EQ(nodes.Rows, 88);
    const struct {
        int level;
        double want;
    } table[] = {{95, 8.7504418493692467e-05}, {75, 0.00039001611779988999}, {50, 0.0023888196812570841}};
    for (const auto& row : table) ExpectRelative(VolumeContourThreshold(nodes, row.level), row.want, 1e-8);

    const double peak = *std::max_element(nodes.Values.begin(), nodes.Values.end());
    ExpectRelative(peak, 0.006231139566827428, 1e-9);
    double smallPeak = 0;
    for (int r = 0; r < nodes.Rows; ++r)
        for (int c = 0; c < nodes.Cols; ++c)
            if (-600 + 25 * c > 1000) smallPeak = std::max(smallPeak, nodes.At(r, c));
    ExpectRelative(smallPeak, 0.00029964324944111288, 1e-9);
    // 5 % of the peak lies above the small cluster's densest node: a peak rule
    // would lose the cluster; the 95 % volume contour holds it.
    EXPECT_GT(0.05 * peak, smallPeak);
    EXPECT_LT(VolumeContourThreshold(nodes, 95), smallPeak);
}

TEST(Kernel, RefusedWidths) {
    auto grid = SquareGrid({0, 0, 40, 30}, 10);
    const struct {
        int kernelType, method;
        double use, from, to;
        const char* message;
    } table[] = {
        {ktFixedKernel, wwUserDefined, 0, 0, 0, SWindowWidthNotPositive},
        {ktAdaptiveKernel, wwUserDefined, -3, 0, 0, SWindowWidthNotPositive},
        {ktFixedKernel, wwUserDefined, std::nan(""), 0, 0, SWindowWidthNotPositive},
        {ktFixedKernel, wwLeastSquaresCV, 0, 0, 20, SLSCVFailed},
        {ktAdaptiveKernel, wwLeastSquaresCV, 0, 5, 5, SLSCVFailed},
    };
    for (const auto& row : table) {
        RecordingRun run;
        TKernelHomeRange k;
        k.Settings.KernelType = row.kernelType;
        k.Settings.WidthMethod = row.method;
        k.Settings.UseValue = row.use;
        k.Settings.From = row.from;
        k.Settings.To = row.to;
        TKernelNodeGrid nodes;
        EXPECT_FALSE(k.KernelDensityGrid(grid.get(), nodes, Array(Twelve)));
        EXPECT_TRUE(nodes.Values.empty());
        EXPECT_EQ(run.reporter->Messages, QStringList{QString::fromLatin1(row.message)});
    }
}

TEST(Kernel, LevelsListAndNames) {
    TKernelHomeRange k;
    k.Settings.Levels = QStringLiteral("95, 75, 50");
    EXPECT_EQ(k.KernelLevels(), (QStringList{"95", "75", "50"}));
    EXPECT_EQ(k.KernelLevel(1), 75);
    EXPECT_EQ(k.KernelLevel(5), 0);
    // A change takes effect once the edit says so.
    k.Settings.Levels = QStringLiteral("90;abc");
    EXPECT_EQ(k.KernelLevelCount(), 3);
    k.LevelsEdited();
    EXPECT_EQ(k.KernelLevels(), (QStringList{"90", "abc"}));
    EXPECT_EQ(k.KernelLevel(1), 0);
    k.SetLevels(QStringLiteral("80\n60\r\n"));
    EXPECT_EQ(k.KernelLevels(), (QStringList{"80", "60"}));

    EXPECT_EQ(k.KernelLayerName(QStringLiteral("C:\\data\\deer.shp"), QStringLiteral("95")),
              QStringLiteral("C:\\data\\deer 95% Fixed Kernel"));
    k.Settings.KernelType = ktAdaptiveKernel;
    EXPECT_EQ(k.KernelLayerName(QStringLiteral("deer"), QStringLiteral("50")), QStringLiteral("deer 50% Adative Kernel"));
}

TEST(Kernel, GridDensityTable) {
    TKernelNodeGrid nodes;
    nodes.Rows = 2;
    nodes.Cols = 2;
    nodes.Values = {0.125, 1.0 / 3.0, 2e-20, 0};
    EXPECT_EQ(GridDensityTable(nodes),
              (QStringList{"Row\tColumn\tDensity", "1\t1\t0.125", "1\t2\t0.333333333333333", "2\t1\t2e-20",
                           "2\t2\t0"}));
}

// Kolmogorov-Smirnov on 10,000 seeded deviates: D below the 5 % critical
// value 1.358 / sqrt(n).
TEST(Kernel, PolarDeviatesAreStandardNormal) {
    RandomGenerator::Seed(20261217);
    std::vector<double> z(10000);
    for (double& v : z) v = PolarNormalDeviate();
    std::sort(z.begin(), z.end());
    double D = 0;
    const double n = double(z.size());
    for (std::size_t i = 0; i < z.size(); ++i) {
        const double F = 1.0 - double(NormalQ(z[i]));
        D = std::max({D, std::fabs(F - i / n), std::fabs((i + 1) / n - F)});
    }
    EXPECT_LT(D, 1.358 / std::sqrt(n));
}

TEST(Kernel, DuplicatesSwitchDisplacementOn) {
    const struct {
        double from;
        double sigma;
    } table[] = {{30, 5}, {0, 0.005 * 22 / 6}};  // no positive From: 0.005 R / 6, R the extent's larger side
    for (const auto& row : table) {
        auto layer = PointLayer({{10, 12}, {30, 20}, {10, 12}, {20, 34}});
        TKernelHomeRange k;
        k.Settings.From = row.from;
        int told = 0;
        k.OnSettingsChanged = [&] { ++told; };
        TDoublePointArray p;
        ASSERT_TRUE(k.PreparePoints(layer.get(), p));
        EXPECT_TRUE(k.Settings.Displace);
        EXPECT_DOUBLE_EQ(k.Settings.Displacement, row.sigma);
        EXPECT_EQ(told, 1);
        EXPECT_FALSE(HasCoincidentPoints(p));
        EXPECT_NE(p[0], TDoublePoint({10, 12}));
    }
    // Without duplicates the points are used unchanged.
    auto layer = PointLayer({{10, 12}, {30, 20}, {10, 12.001}});
    TKernelHomeRange k;
    TDoublePointArray p;
    ASSERT_TRUE(k.PreparePoints(layer.get(), p));
    EXPECT_FALSE(k.Settings.Displace);
    EXPECT_EQ(p[2], TDoublePoint({10, 12.001}));
}

TEST(Kernel, ExpandByCountField) {
    auto layer = PointLayer({{1, 1}, {2, 2}, {3, 3}, {4, 4}});
    TKVRDataField* field = layer->Table()->NewField();
    field->SetName(QStringLiteral("Count"));
    field->SetFieldType(ftInteger);
    const int counts[] = {3, 1, 0, -2};
    for (int i = 0; i < 4; ++i) layer->ShapeAt(i)->SetFieldValue(layer->Table()->IndexOfField(field), counts[i]);
    layer->ShapeAt(1)->SetVisible(false);
    TKernelHomeRange k;
    k.Settings.ExpansionField = QStringLiteral("Count");
    TDoublePointArray p;
    ASSERT_TRUE(k.PreparePoints(layer.get(), p));
    // (1,1) gains two copies; 1, 0 and less add none; the hidden point is left out.
    ASSERT_EQ(p.Count(), 5);
    EXPECT_EQ(p[3], TDoublePoint({1, 1}));
    EXPECT_EQ(p[4], TDoublePoint({1, 1}));

    // Past 10,000,000 points the layer is refused, naming the field.
    layer->ShapeAt(2)->SetFieldValue(layer->Table()->IndexOfField(field), 10000000);
    RecordingRun run;
    EXPECT_FALSE(k.PreparePoints(layer.get(), p));
    ASSERT_EQ(run.reporter->Messages.size(), 1);
    EXPECT_TRUE(run.reporter->Messages[0].contains(QStringLiteral("\"Count\"")));
}

// Contour layers of the 60-fix cloud (sd 100 about (5000, 5000)), h = 40 on
// 10-unit cells, against R's contour lines of the same densities at the same
// volume thresholds, measured with sf (the interpolation inside a cell
// differs: R cuts the cell sides, the isoclines split each cell at its centre):
// z <- kde2d(x, y, h = 4*40, n = 100, lims = c(4500, 5490, 4510, 5500))$z * 100
// v <- sort(z, TRUE); thr <- v[which(cumsum(v) >= L/100*sum(v))[1]]
// cl <- contourLines(seq(4500, 5490, 10), seq(4510, 5500, 10), z, levels = thr)
// sum(sapply(cl, function(l) as.numeric(st_area(st_polygon(list(closed(cbind(l$x, l$y))))))))
//   95: thr 9.3003568391851832e-05, 2 rings, 203899.197103; 50: 0.0006763486426383604, 1 ring, 51255.9061215
TEST(Kernel, IsoplethLayersMatchRContours) {
    TDoublePointArray cloud;
    AddCloud(cloud, 60, 100, 5000, 5000);
    Points fixes;
    for (int i = 0; i < cloud.Count(); ++i) fixes.push_back(cloud[i]);
    auto deer = PointLayer(fixes, QStringLiteral("deer.shp"));
    auto grid = SquareGrid({4505, 4505, 5495, 5495}, 10);
    TKernelHomeRange k;
    k.Settings.WidthMethod = wwUserDefined;
    k.Settings.UseValue = 40;
    k.Settings.CellSize = 10;
    k.Settings.Levels = QStringLiteral("95, 50, 120");
    k.Settings.Statistics = true;
    k.Settings.Areas = true;
    QStringList report, log, table;
    QString tableTitle;
    std::vector<std::unique_ptr<TKVRShapeList>> placed;
    k.OnReport = [&](const std::vector<TReportLine>& lines) {
        for (const TReportLine& l : lines) report << l.Text;
    };
    k.OnLog = [&](const QString& line) { log << line; };
    k.OnTable = [&](const QString& title, const QStringList& lines) {
        tableTitle = title;
        table = lines;
    };
    k.PlaceLayer = [&](TKVRShapeList* source, TKVRShapeList* layer) {
        EXPECT_EQ(source, deer.get());
        placed.emplace_back(layer);
    };
    const double sum = k.KernelIsopleths(cloud, deer.get(), grid.get());
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0]->Name, QStringLiteral("deer 95% Fixed Kernel"));
    EXPECT_EQ(placed[1]->Name, QStringLiteral("deer 50% Fixed Kernel"));
    const double want[] = {203899.197103, 51255.9061215};
    for (int i = 0; i < 2; ++i) {
        TKVRShapeList* layer = placed[std::size_t(i)].get();
        EXPECT_EQ(layer->FileType, sftOther);
        EXPECT_EQ(layer->FieldNames(),
                  (QStringList{"X_Min", "Y_Min", "X_Max", "Y_Max", "Area", "Perimeter", "Vertex_Num"}));
        ExpectRelative(double(layer->TotalArea()), want[i], 0.01);
        EXPECT_NEAR(layer->Table()->GetRecordValue(QStringLiteral("Area"), layer->Records()->GetRecord(0)).toDouble(),
                    double(layer->TotalArea()), 1e-4);  // stored with four decimals
    }
    EXPECT_EQ(dynamic_cast<TKVRPolygonShape*>(placed[0]->ShapeAt(0))->PartCount(), 2);  // the island at 95 %
    EXPECT_NEAR(sum, double(placed[0]->TotalArea() + placed[1]->TotalArea()), 1e-6);
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral("\"120\""))) << log[0].toStdString();

    EXPECT_TRUE(report.contains(QStringLiteral("Contour Value 95:\t0.00009"))) << report.join('|').toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Contour Value 50:\t0.00068")));
    // The count is of the patches drawn: R's two rings at 95 %, one at 50 %.
    EXPECT_TRUE(report.contains(QStringLiteral("Contour Count 95:\t2")));
    EXPECT_TRUE(report.contains(QStringLiteral("Contour Count 50:\t1")));
    EXPECT_TRUE(report.contains(QStringLiteral("Window Width Method:\tUser Defined")));
    EXPECT_TRUE(report.contains(QStringLiteral("Global Window Width:\t40.00")));
    EXPECT_TRUE(report.filter(QStringLiteral("Density Volumne Area :\t")).size() == 1);
    EXPECT_TRUE(report.contains(QStringLiteral("deer 95% Fixed Kernel\r")));
    EXPECT_EQ(tableTitle, QStringLiteral("deer.shp Grid Densities"));
    EXPECT_EQ(table.size(), 1 + 100 * 100);

    // The random-selection entry: the same polygons into the caller's layer.
    TKVRShapeList target;
    ASSERT_TRUE(k.KernelContour(deer.get(), &target, grid.get(), 50));
    EXPECT_NEAR(double(target.TotalArea()), double(placed[1]->TotalArea()), 1e-6);
    EXPECT_FALSE(k.KernelContour(deer.get(), &target, grid.get(), 100));
}

// Holes belong to the patch around them; an island inside a hole is a patch
// of its own.
TEST(Kernel, ContourPolygonCountCountsPatchesNotHolesOrShapes) {
    TKVRShapeList layer;
    layer.ShapeType = stPolygon;
    EXPECT_EQ(TKernelHomeRange::ContourPolygonCount(&layer), 0);
    // One shape: a square with a hole, an island in that hole, and a patch apart.
    using namespace geofix;
    AddPolygon(layer, {Box(0, 0, 100, 100), Reversed(Box(20, 20, 80, 80)), Box(40, 40, 60, 60), Box(200, 0, 220, 20)});
    EXPECT_EQ(TKernelHomeRange::ContourPolygonCount(&layer), 3);
    AddPolygon(layer, {Box(300, 0, 320, 20)});
    EXPECT_EQ(TKernelHomeRange::ContourPolygonCount(&layer), 4);
}

// The convex hull of 100,000 random points and of 100,000 points on a circle
// beside GEOS's convex hull of the same points (as a multipoint built once),
// and the cluster groupings of 2,000 and 10,000 points at 95 % beside R's
// nearest-neighbour joining of the same points, stats::hclust(dist(p),
// method = "single") (the points are written to a file that R reads untimed;
// the distance matrix is timed with it, as our run times its neighbour
// orders). The fixed-kernel density of 10,000 fixes on 200 x 200 nodes
// beside MASS::kde2d and ks::kde (exact, on the same nodes, and its default
// binned form), and the cross-validated window width of 2,000 fixes beside
// ks::Hlscv.diag; R is run once through Rscript and reports its own timings.
#include <benchmark/benchmark.h>

#include <QProcess>

#include <geos_c.h>

#include <map>
#include <memory>
#include <string>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include "homerange/ClustersUnit.h"
#include "homerange/HarmonicMeanFunctions.h"
#include "model/GISShapeParts.h"
#include "model/ShapeConstructor.h"
#include "homerange/KernelHomeRange.h"
#include "homerange/MCP.h"
#include "model/GISShapeList.h"
#include "spatialstats/ConvexHull.h"
#include "spatialstats/GridDefinitionsUnit.h"
#include "support/GuiBenchMain.h"
#include "support/RPeer.h"

namespace {

constexpr int kHullPoints = 100000;

std::vector<TDoublePoint> HullPoints(bool circle) {
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<TDoublePoint> p(kHullPoints);
    for (TDoublePoint& q : p) {
        if (circle) {
            const double t = 2 * std::numbers::pi * u(random);
            q = {500000 + 1e4 * std::cos(t), 4500000 + 1e4 * std::sin(t)};
        } else {
            q = {500000 + 1e5 * u(random), 4500000 + 1e5 * u(random)};
        }
    }
    return p;
}

void BM_ConvexHull(benchmark::State& state) {
    const std::vector<TDoublePoint> p = HullPoints(state.range(0) != 0);
    std::vector<TDoublePoint> ring;
    for (auto _ : state) {
        ConvexHull(p.data(), int(p.size()), ring);
        benchmark::DoNotOptimize(ring.data());
    }
    state.counters["area"] = HullArea(ring);
    // One is subtracted because the ring repeats its first point at the end.
    state.counters["vertices"] = double(ring.size()) - 1;
}
BENCHMARK(BM_ConvexHull)->Arg(0)->Arg(1)->ArgNames({"circle"})->Unit(benchmark::kMillisecond);

void BM_GeosConvexHull(benchmark::State& state) {
    const std::vector<TDoublePoint> p = HullPoints(state.range(0) != 0);
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry*> points;
    points.reserve(p.size());
    for (const TDoublePoint& q : p) {
        GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, 1, 2);
        GEOSCoordSeq_setXY_r(h, s, 0, q.X, q.Y);
        // The point takes over its coordinate sequence, and the multipoint below takes over the
        // points, so destroying the multipoint releases them all.
        points.push_back(GEOSGeom_createPoint_r(h, s));
    }
    GEOSGeometry* multipoint = GEOSGeom_createCollection_r(h, GEOS_MULTIPOINT, points.data(), unsigned(points.size()));
    double area = 0;
    for (auto _ : state) {
        GEOSGeometry* hull = GEOSConvexHull_r(h, multipoint);
        // The area is computed inside the timed loop because the hull is destroyed in the same
        // pass. It should agree with the area counter of BM_ConvexHull for the same argument.
        GEOSArea_r(h, hull, &area);
        GEOSGeom_destroy_r(h, hull);
    }
    state.counters["area"] = area;
    GEOSGeom_destroy_r(h, multipoint);
    GEOS_finish_r(h);
}
BENCHMARK(BM_GeosConvexHull)->Arg(0)->Arg(1)->ArgNames({"circle"})->Unit(benchmark::kMillisecond);

// Three clouds with a spread of 100, centred at x = 0, 400 and 800, with successive points going
// to each in turn. The fixed seed lets the R benchmark write out the same points.
TDoublePointArray ClusterFixes(int n) {
    std::mt19937_64 random(3);
    std::normal_distribution<double> u(0.0, 100.0);
    TDoublePointArray points;
    for (int i = 0; i < n; ++i) points.Add(u(random) + 400 * (i % 3), u(random));
    return points;
}

void BM_ClusterGroupings(benchmark::State& state) {
    const int n = int(state.range(0));
    const TDoublePointArray points = ClusterFixes(n);
    std::size_t groups = 0, members = 0;
    for (auto _ : state) {
        // A new object per pass, so the neighbour lists are built again and their time counts, as
        // the distance matrix does on the R side.
        TClusterClass clusters;
        clusters.BuildNeighbourLists(points);
        clusters.ClusterPoints(points, nullptr, MCPKeepCount(n, 95));
        groups = clusters.Clusters().size();
        // Reset in each pass because the loop below adds to it; otherwise several passes would
        // report a multiple of the count.
        members = 0;
        for (const auto& c : clusters.Clusters()) members += c.size();
    }
    state.counters["groups"] = double(groups);
    state.counters["members"] = double(members);
}
BENCHMARK(BM_ClusterGroupings)->Arg(2000)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond);

// The first call writes both point files and runs R once for the two sizes; later calls read the
// stored map. If a file cannot be opened, an empty map is stored and R is not started again.
const std::map<std::string, double>& ClusterRTimings() {
    static QTemporaryDir dir;
    static const std::map<std::string, double> timings = [] {
        // Takes the shortest of three runs. The expression is passed quoted, so eval computes it
        // afresh each time.
        QString script = QStringLiteral("best <- function(expr) min(replicate(3, system.time(eval(expr))[[\"elapsed\"]]))\n");
        for (int n : {2000, 10000}) {
            const QString file = dir.filePath(QStringLiteral("points%1.txt").arg(n));
            QFile f(file);
            if (!f.open(QIODevice::WriteOnly)) return std::map<std::string, double>();
            QTextStream out(&f);
            const TDoublePointArray p = ClusterFixes(n);
            // Seventeen significant digits are enough to restore a double exactly, so R clusters
            // the very same coordinates.
            for (int i = 0; i < p.Count(); ++i)
                out << QString::number(p.GetItem(i).X, 'g', 17) << ' ' << QString::number(p.GetItem(i).Y, 'g', 17) << '\n';
            f.close();
            // Each size prints a line with a label and a time, such as "hclust_2000 0.35".
            // BM_ClusterR builds the same label from its argument, so the two have to change
            // together.
            script += QStringLiteral("p <- as.matrix(read.table(\"%1\"))\n"
                                     "cat(\"hclust_%2\", best(quote(hclust(dist(p), method = \"single\"))), \"\\n\")\n")
                          .arg(file)
                          .arg(n);
        }
        const QByteArray text = script.toLatin1();
        return RunRTimings(text.constData(), 3600000);
    }();
    return timings;
}

void BM_ClusterR(benchmark::State& state) {
    ReportRTiming(state, ClusterRTimings(), "hclust_" + std::to_string(state.range(0)), "Rscript is not available");
}
// With manual time the reported figure is the one measured inside R, not the time this function
// takes, which on the first call includes writing the files and running the whole script.
BENCHMARK(BM_ClusterR)->Arg(2000)->Arg(10000)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// Kernel data: two clouds of fixes from a low-discrepancy sequence, rebuilt in
// the R script below; nodes 0, 10, ..., 1990 in x and 1990, ..., 10, 0 in y.
constexpr int kKernelFixes = 10000;
// The script below repeats this count, the 10,000 fixes and the width 40 as literals, so a change
// here has to be made there too.
constexpr int kLscvFixes = 2000;
constexpr double kKernelWidth = 40.0;

// The fractional parts of multiples of two constants act as uniform numbers, and the Box-Muller
// formula turns each pair into a normally distributed offset. For i = 1, u1 is 0.3774 and u2 is
// 0.2849, which gives r = 209.4 and a fix near (654.4, 1204.4).
void KernelFixes(TDoublePointArray& a, int n) {
    for (int i = 1; i <= n; ++i) {
        const double u1 = std::fmod((i - 0.5) * 0.7548776662466927, 1.0);
        const double u2 = std::fmod((i - 0.5) * 0.5698402909980532, 1.0);
        // Every fifth fix belongs to the wider cloud around x = 1400, so it holds 2,000 of the
        // 10,000.
        const double sd = i % 5 == 0 ? 300.0 : 150.0;
        const double cx = i % 5 == 0 ? 1400.0 : 700.0;
        const double r = sd * std::sqrt(-2.0 * std::log(u1));
        a.Add(cx + r * std::cos(2.0 * std::numbers::pi * u2), 1000.0 + r * std::sin(2.0 * std::numbers::pi * u2));
    }
}

// The three density calls use one smoothing in different units: kde2d divides its h by 4, hence
// 4*h, and ks expects variances, hence h^2 = 1600 on the diagonal. The printed labels are the
// names under which the benchmarks look up their times.
const char* kKernelRScript = R"R(
suppressMessages({ library(MASS); library(ks) })
once <- function(expr) system.time(eval(expr))[["elapsed"]]
fixes <- function(n) { i <- 1:n; u1 <- ((i-0.5)*0.7548776662466927) %% 1; u2 <- ((i-0.5)*0.5698402909980532) %% 1
  sd <- ifelse(i %% 5 == 0, 300, 150); cx <- ifelse(i %% 5 == 0, 1400, 700); r <- sd*sqrt(-2*log(u1))
  cbind(cx + r*cos(2*pi*u2), 1000 + r*sin(2*pi*u2)) }
p <- fixes(10000); h <- 40; g <- seq(0, 1990, by = 10)
nodes <- as.matrix(expand.grid(g, g))
cat("kde2d", once(quote(kde2d(p[,1], p[,2], h = 4*h, n = 200, lims = c(0, 1990, 0, 1990)))), "\n")
cat("ks_exact", once(quote(kde(p, H = diag(h^2, 2), eval.points = nodes, binned = FALSE))), "\n")
cat("ks_binned", once(quote(kde(p, H = diag(h^2, 2)))), "\n")
q <- fixes(2000)
cat("hlscv", once(quote(Hlscv.diag(q, binned = FALSE))), "\n")
)R";

// One R process measures all four cases on the first call, and the other KernelR benchmarks only
// read the map.
const std::map<std::string, double>& KernelRTimings() {
    static const std::map<std::string, double> timings = RunRTimings(kKernelRScript, 3600000);
    return timings;
}

void BM_KernelR(benchmark::State& state, const std::string& name) {
    ReportRTiming(state, KernelRTimings(), name, "Rscript, MASS or ks is not available");
}

void BM_KernelDensityGrid(benchmark::State& state) {
    TGridFunctions f;
    f.GridType = gtSquares;
    // Centres from 5 to 1995 in steps of 10 make 200 columns, and from -5 to 1985 there are 200
    // rows, so the nodes counter should show 40,000.
    f.CenterDistance = 10.0;
    // Grid limits (0, -10)-(2000, 1990): 200 x 200 cells whose top-left corners
    // are the nodes 0..1990 in x and 1990..0 in y.
    f.SetLimits({5, -5, 1995, 1985});
    auto grid = std::make_unique<TKVRShapeList>();
    f.CreateGrid(grid.get());
    TDoublePointArray fixes;
    KernelFixes(fixes, kKernelFixes);
    TKernelNodeGrid nodes;
    for (auto _ : state) {
        KernelNodeDensities(grid.get(), fixes, TDoubleArray(), kKernelWidth, 10.0, nodes);
        benchmark::DoNotOptimize(nodes.Values.data());
    }
    // A plain sum over the nodes, not multiplied by the cell area. It serves to notice a change in
    // the computed densities between runs.
    double total = 0;
    for (double v : nodes.Values) total += v;
    state.counters["nodes"] = double(nodes.Values.size());
    state.counters["mass"] = total;
}

void BM_LSCVWindowWidth(benchmark::State& state) {
    TDoublePointArray fixes;
    KernelFixes(fixes, kLscvFixes);
    const TDoubleRect e = fixes.Extent();
    // The search range follows the longer side of the fixes' extent, from 0.5 % to 50 % of it. A
    // side of 2,000 would give widths from 10 to 1,000.
    const double R = std::max(e.XMax - e.XMin, e.YMax - e.YMin);
    double h = 0;
    for (auto _ : state) {
        h = LSCVWindowWidth(fixes, 0.005 * R, 0.5 * R);
        benchmark::DoNotOptimize(h);
    }
    state.counters["h"] = h;
}

// One contour level of a 1000 x 1000 node grid (two smooth bumps, level 0.5):
// cell-centre grid, contour pieces and their rings, beside
// "gdal_contour -p -fl 0.5" on the same values written as an ASCII grid
// (whose cell centres are the nodes), timed as a process that also reads the
// file and writes a shapefile.
constexpr int kContourNodes = 1000;
constexpr double kContourLevel = 0.5;

// Row 0 is the top row, so y falls as r grows. The peaks are at (400, 500) with height 1 and at
// (700, 400) with height 0.7. Row 499, column 400 is the first peak and gives about 1.005, since
// the second bump adds a little there.
double ContourValue(int r, int c) {
    const double x = c, y = kContourNodes - 1 - r;
    const double a = ((x - 400) * (x - 400) + (y - 500) * (y - 500)) / (2 * 150.0 * 150.0);
    const double b = ((x - 700) * (x - 700) + (y - 400) * (y - 400)) / (2 * 100.0 * 100.0);
    return std::exp(-a) + 0.7 * std::exp(-b);
}

void BM_ContourLevel(benchmark::State& state) {
    TGridValuesList nodes;
    for (int r = 0; r < kContourNodes; ++r) {
        std::vector<double> row(kContourNodes);
        for (int c = 0; c < kContourNodes; ++c) row[std::size_t(c)] = ContourValue(r, c);
        nodes.Add(std::move(row));
    }
    // Starts at x = 0, y = 999 with spacing 1, which matches the coordinates that ContourValue
    // assigns to row and column.
    const TSquareGridLayout layout = TSquareGridLayout::Regular(0, kContourNodes - 1, 1.0, kContourNodes, kContourNodes);
    double area = 0;
    int rings = 0, pieces = 0;
    for (auto _ : state) {
        TIsoclines iso;
        TGridValuesList centres;
        iso.CellCenterGrid(nodes, centres);
        TKVRShapePointArrayList parts;
        iso.ContourPolygons(layout, nodes, centres, parts, kContourLevel);
        // Counted before LinesToPolygons is given the list.
        pieces = parts.GetCount();
        TKVRShapeList target;
        TKVRShapeConstructor constructor;
        constructor.LinesToPolygons(&target, parts, nullptr);
        area = double(target.TotalArea());
        // With no shape in the target the count is 0, and ShapeAt is not called.
        rings = target.ShapeCount() > 0 ? dynamic_cast<TKVRPolygonShape*>(target.ShapeAt(0))->PartCount() : 0;
    }
    state.counters["pieces"] = pieces;
    state.counters["rings"] = rings;
    state.counters["area"] = area;
}

void BM_GdalContour(benchmark::State& state) {
    QTemporaryDir dir;
    const QString grid = dir.filePath(QStringLiteral("bumps.asc"));
    {
        // The block closes the file before gdal_contour opens it.
        QFile f(grid);
        if (!f.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the grid");
            return;
        }
        QTextStream out(&f);
        // The corner at -0.5 with cells of size 1 puts the centre of the first column at x = 0 and
        // that of the bottom row at y = 0, as in our nodes. The format lists the top row first,
        // which is also row 0 of ContourValue.
        out << "ncols " << kContourNodes << "\nnrows " << kContourNodes
            << "\nxllcorner -0.5\nyllcorner -0.5\ncellsize 1\n";
        for (int r = 0; r < kContourNodes; ++r) {
            for (int c = 0; c < kContourNodes; ++c) out << QString::number(ContourValue(r, c), 'g', 17) << ' ';
            out << '\n';
        }
    }
    int run = 0;
    for (auto _ : state) {
        // A new name for each pass, so gdal_contour never meets the shapefile of an earlier one.
        const QString target = dir.filePath(QStringLiteral("contour%1.shp").arg(run++));
        QElapsedTimer timer;
        timer.start();
        QProcess p;
        p.start(QStringLiteral("gdal_contour"),
                {QStringLiteral("-q"), QStringLiteral("-p"), QStringLiteral("-fl"), QString::number(kContourLevel), grid,
                 target});
        // Waits up to ten minutes. A program that cannot be started also ends up here, because
        // waitForFinished then returns false.
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            state.SkipWithError("gdal_contour is not available");
            return;
        }
        // Manual timing needs this call in each pass, in seconds. It covers the process from start
        // to exit, including reading the grid and writing the shapefile.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}

} // namespace

BENCHMARK(BM_ContourLevel)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GdalContour)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_KernelDensityGrid)->Unit(benchmark::kMillisecond)->Iterations(3);
// The last argument is the label passed to BM_KernelR and has to match one printed by the R
// script.
BENCHMARK_CAPTURE(BM_KernelR, kde2d, std::string("kde2d"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_KernelR, ks_exact, std::string("ks_exact"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_KernelR, ks_binned, std::string("ks_binned"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LSCVWindowWidth)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_KernelR, hlscv, std::string("hlscv"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) { return RunBenchmarksWithGuiApp(argc, argv); }

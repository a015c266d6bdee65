// Grid quadrat analyses. Counting 1,000,000 points into a 1000 x 1000 grid of
// squares beside spatstat's quadratcount with the same breaks; building that
// grid (with the memory it takes per cell); Moran's I on a 200 x 200 queen grid,
// neighbour probing included, beside spdep's cell2nb + nb2listw + moran.test.
// R is run once through Rscript and reports its own timings.
#include <benchmark/benchmark.h>

#include <QProcess>

#include <malloc.h>

#include <map>
#include <memory>
#include <string>

#include "model/GISShapeList.h"
#include "support/GuiBenchMain.h"
#include "spatialstats/GridDefinitionsUnit.h"
#include "spatialstats/MoransI.h"
#include "support/RPeer.h"

namespace {

constexpr int kPoints = 1000000;

// A fixed spread of points over 0..1000 shared with the R script below.
double PointX(long i) { return double((i * 7919L) % 1000003L) / 1000003.0 * 1000.0; }
// With i up to 999,999 the product reaches about 1.05e11, so long has to be 64 bits wide. The
// remainder is below the divisor, which keeps both coordinates in 0 up to but not including 1000:
// i = 1 gives x ≈ 7.919 and y ≈ 104.731.
double PointY(long i) { return double((i * 104729L) % 999983L) / 999983.0 * 1000.0; }

// The point and count formulas repeat those of the C++ benchmarks, so a change to one side has to
// be made on the other. quote() hands over the unevaluated expression, so each of the three
// repetitions really runs it and the shortest elapsed time is printed after its label.
const char* kRScript = R"R(
suppressMessages({ library(spatstat.geom); library(spdep) })
best <- function(expr, k = 3) min(replicate(k, system.time(eval(expr))[["elapsed"]]))
n <- 1000000; i <- 0:(n - 1)
x <- ((i * 7919) %% 1000003) / 1000003 * 1000; y <- ((i * 104729) %% 999983) / 999983 * 1000
X <- ppp(x, y, window = owin(c(0, 1000), c(0, 1000)), check = FALSE)
cat("quadratcount", best(quote(quadratcount(X, xbreaks = 0:1000, ybreaks = 0:1000))), "\n")
counts <- ((0:39999 * 7919) %% 13) + ((0:39999 %/% 200) %% 7)
cat("moran", best(quote({ nb <- cell2nb(200, 200, type = "queen"); lw <- nb2listw(nb, style = "B");
  moran.test(counts, lw, randomisation = TRUE, alternative = "two.sided") })), "\n")
)R";

// Whichever BM_R entry runs first pays for the whole script; the other reads its figure from the
// stored map.
const std::map<std::string, double>& RTimings() {
    static const std::map<std::string, double> timings = RunRTimings(kRScript, 1800000);
    return timings;
}

void BM_R(benchmark::State& state, const std::string& name) {
    ReportRTiming(state, RTimings(), name, "Rscript, spatstat or spdep is not available");
}

// Limits are cell centres: (999.5 - 0.5) / 1.0 + 1 = 1000 per axis, with edges on whole numbers
// like the breaks 0:1000 in R.
void Square1000(TGridFunctions& f) {
    f.GridType = gtSquares;
    f.CenterDistance = 1.0;
    f.SetLimits({0.5, 0.5, 999.5, 999.5}); // grid limits 0..1000
}

void BM_CreateGrid(benchmark::State& state) {
    double perCell = 0;
    for (auto _ : state) {
        TGridFunctions f;
        Square1000(f);
        // Taken after f is set up but before the list exists, so the difference covers the list
        // itself and its cells, not the grid settings.
        const std::size_t before = mallinfo2().uordblks;
        auto grid = std::make_unique<TKVRShapeList>();
        const int cells = f.CreateGrid(grid.get());
        perCell = double(mallinfo2().uordblks - before) / cells;
        // Freeing the cells stays out of the build time.
        state.PauseTiming();
        grid.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_cell"] = perCell;
}

// Built on the first call and never deleted, so no destructor of the grid runs at exit.
TKVRShapeList& CountGrid() {
    static TKVRShapeList* grid = [] {
        auto* g = new TKVRShapeList();
        TGridFunctions f;
        Square1000(f);
        f.CreateGrid(g);
        return g;
    }();
    return *grid;
}

// Points, grid and the array with one count per cell are made before the loop, so only the
// counting is timed.
void BM_CountPoints(benchmark::State& state) {
    TDoublePointArray points;
    for (int i = 0; i < kPoints; ++i) points.Add(PointX(i), PointY(i));
    TKVRShapeList& grid = CountGrid();
    TGridFunctions f;
    TDoubleArray counts(grid.ShapeCount());
    for (auto _ : state) benchmark::DoNotOptimize(f.CountPointsPerCell(1, &grid, &counts, points));
}

void BM_MoransI(benchmark::State& state) {
    TKVRShapeList grid;
    TGridFunctions f;
    f.GridType = gtSquares;
    f.CenterDistance = 1.0;
    f.SetLimits({0.5, 0.5, 199.5, 199.5});
    f.CreateGrid(&grid);
    std::vector<double> counts;
    // The list needs one count per cell, 200 x 200 = 40,000. For i = 201 the value is 12 + 1 = 13,
    // the same as in R.
    for (long i = 0; i < 40000; ++i) counts.push_back(double((i * 7919) % 13 + (i / 200) % 7));
    TMoranSettings s;
    s.WeightDiagonals = false;
    s.CompensateEdges = false;
    for (auto _ : state) {
        // Probing is repeated in each iteration because the R timing includes cell2nb and
        // nb2listw.
        const TMoranResult r = MoransI(counts, ProbeNeighbours(&grid, 1.0, s));
        benchmark::DoNotOptimize(r.z);
    }
}

} // namespace

BENCHMARK(BM_CreateGrid)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CountPoints)->Unit(benchmark::kMillisecond)->Iterations(3);
// The captured string must equal a label printed by the script. The time was measured inside R,
// hence manual time and a single iteration.
BENCHMARK_CAPTURE(BM_R, quadratcount, std::string("quadratcount"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MoransI)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_R, moran, std::string("moran"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
int main(int argc, char** argv) { return RunBenchmarksWithGuiApp(argc, argv); }

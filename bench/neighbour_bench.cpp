// Nearest-neighbour distances of 1,000,000 uniform points: the grid index of
// the nearest-neighbour analyses beside spatstat.geom::nndist on the same
// points (R is run once through Rscript and reports its own timing, the best
// of three runs).
#include <benchmark/benchmark.h>

#include <QProcess>

#include <cmath>
#include <vector>

#include "spatialstats/NeighbourIndex.h"
#include "support/RPeer.h"

namespace {

constexpr int kPoints = 1000000;

// The same fixed points as the R script: a Weyl sequence in the unit square.
const std::vector<TDoublePoint>& Points() {
    static const std::vector<TDoublePoint> points = [] {
        std::vector<TDoublePoint> p(kPoints);
        for (int i = 0; i < kPoints; ++i) {
            const double k = i + 1;
            p[std::size_t(i)] = {std::fmod(k * 0.7548776662466927, 1.0) * 10000, std::fmod(k * 0.5698402909980532, 1.0) * 10000};
        }
        return p;
    }();
    return points;
}

const char* kRScript = R"R(
suppressMessages(library(spatstat.geom))
k <- 1:1000000
x <- ((k * 0.7548776662466927) %% 1) * 10000; y <- ((k * 0.5698402909980532) %% 1) * 10000
X <- ppp(x, y, window = owin(c(0, 10000), c(0, 10000)), check = FALSE)
cat("nndist", min(replicate(3, system.time(nndist(X))[["elapsed"]])), "\n")
)R";

const std::map<std::string, double>& RTimings() {
    static const std::map<std::string, double> timings = RunRTimings(kRScript, 600000);
    return timings;
}

void BM_NearestNeighbours(benchmark::State& state) {
    const auto& points = Points();
    for (auto _ : state) {
        auto hits = NearestNeighbours(points);
        benchmark::DoNotOptimize(hits.data());
    }
}

void BM_SpatstatNndist(benchmark::State& state) {
    ReportRTiming(state, RTimings(), "nndist", "Rscript with spatstat.geom is not available");
}

} // namespace

BENCHMARK(BM_NearestNeighbours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SpatstatNndist)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_MAIN();

// Space-time clustering of 2,000 points (no two at one place, no two at one
// time): Mantel's test with 999 permutations beside vegan::mantel on the
// reciprocal distance and time matrices, and Knox's test with 999 permutations
// beside surveillance::knox. R is run once through Rscript and reports its own
// timings (one run each: knox alone takes minutes).
// One run (release, machine loaded by other builds, wall time): Mantel 14.4 s
// against vegan 89.1 s; Knox 2.3 s against surveillance 504.9 s.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>

#include <map>
#include <string>

#include "homerange/SpaceTimeClustering.h"
#include "model/RandomGenerator.h"
#include "support/RPeer.h"

namespace {

constexpr int kPoints = 2000;
constexpr int kPermutations = 999;
constexpr double kCriticalDistance = 50.0;
constexpr double kCriticalTime = 100.0;

// A fixed spread over 0..1000 and distinct times, shared with the R script.
double PointX(long i) { return double((i * 7919L) % 1000003L) / 1000003.0 * 1000.0; }
double PointY(long i) { return double((i * 104729L) % 999983L) / 999983.0 * 1000.0; }
double Time(long i) { return double((i * 1237L) % 2003L) * 0.5 + 1.0; }

const char* kRScript = R"R(
suppressMessages({ library(vegan); library(surveillance) })
best <- function(expr, k = 1) min(replicate(k, system.time(eval(expr))[["elapsed"]]))
n <- 2000; i <- 0:(n - 1)
x <- ((i * 7919) %% 1000003) / 1000003 * 1000; y <- ((i * 104729) %% 999983) / 999983 * 1000
t <- ((i * 1237) %% 2003) * 0.5 + 1
ds <- dist(cbind(x, y)); dt <- dist(t)
stopifnot(min(ds) > 0, min(dt) > 0)
cat("mantel", best(quote(mantel(as.dist(1/dt), as.dist(1/ds), permutations = 999))), "\n")
cat("knox", best(quote(knox(dt, ds, eps.t = 100, eps.s = 50, simulate.p.value = TRUE, B = 999))), "\n")
)R";

const std::map<std::string, double>& RTimings() {
    static const std::map<std::string, double> timings = RunRTimings(kRScript, 3600000);
    return timings;
}

void BM_R(benchmark::State& state, const std::string& name) {
    ReportRTiming(state, RTimings(), name, "Rscript, vegan or surveillance is not available");
}

void Fixture(TDoublePointArray& points, std::vector<double>& times) {
    for (long i = 0; i < kPoints; ++i) {
        points.Add(PointX(i), PointY(i));
        times.push_back(Time(i));
    }
}

void BM_Mantel(benchmark::State& state) {
    TDoublePointArray points;
    std::vector<double> times;
    Fixture(points, times);
    TSpaceTimeSettings s;
    s.Mantel = true;
    RandomGenerator::Seed(1);
    for (auto _ : state) {
        const std::vector<double> v = MantelPermutationValues(points, times, s, kPermutations, {});
        benchmark::DoNotOptimize(ComparePermutations(v).Greater);
    }
}

void BM_Knox(benchmark::State& state) {
    TDoublePointArray points;
    std::vector<double> times;
    Fixture(points, times);
    RandomGenerator::Seed(1);
    for (auto _ : state) {
        const TKnoxCounts c = KnoxCounts(points, times, kCriticalDistance, kCriticalTime);
        const std::vector<double> v =
            KnoxPermutationValues(points, times, kCriticalDistance, kCriticalTime, kPermutations, {});
        benchmark::DoNotOptimize(c.X + ComparePermutations(v).Greater);
    }
}

} // namespace

BENCHMARK(BM_Mantel)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_R, mantel, std::string("mantel"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Knox)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_R, knox, std::string("knox"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

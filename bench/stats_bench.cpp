// One million calls each of the chi-square probability, the t quantile and the F
// probability over mixed arguments, beside R's vectorised pchisq, qt and pf on the
// same arguments (R is run once through Rscript and reports its own timing).
#include <benchmark/benchmark.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <map>
#include <string>
#include <vector>

#include "spatialstats/Distributions.h"
#include "support/RPeer.h"

namespace {

constexpr int kCalls = 1000000;
const int kDfs[] = {1, 2, 3, 10, 41, 150, 501};

// A fixed spread of values in [0, 1) shared with the R script below.
double Spread(long i) { return double((i * 7919L) % 10007L) / 10007.0; }

// The same arguments in R (i runs from 0).
const char* kRScript = R"R(
n <- 1000000; i <- 0:(n - 1); dfs <- c(1, 2, 3, 10, 41, 150, 501)
fr <- ((i * 7919) %% 10007) / 10007
d1 <- dfs[i %% 7 + 1]; d2 <- dfs[(i %/% 7) %% 7 + 1]
chi <- d1 * (0.2 + 2.8 * fr); p <- 1e-4 + 0.9998 * fr; f <- 0.1 + 5 * fr
best <- function(expr) min(replicate(5, system.time(eval(expr))[["elapsed"]]))
cat("pchisq", best(quote(pchisq(chi, d1, lower.tail = FALSE))), "\n")
cat("qt", best(quote(qt(p, d1, lower.tail = FALSE))), "\n")
cat("pf", best(quote(pf(f, d1, d2, lower.tail = FALSE))), "\n")
)R";

// Seconds R takes for each vectorised call, measured once; empty when R is missing.
const std::map<std::string, double>& RTimings() {
    static const std::map<std::string, double> timings = RunRTimings(kRScript, 600000);
    return timings;
}

void BM_ChiSquareProbability(benchmark::State& state) {
    for (auto _ : state) {
        long double sum = 0;
        for (long i = 0; i < kCalls; ++i) {
            const int df = kDfs[i % 7];
            sum += ChiSquareProbability(df, df * (0.2 + 2.8 * Spread(i)));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["ns_per_call"] = benchmark::Counter(double(kCalls) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_InverseT(benchmark::State& state) {
    for (auto _ : state) {
        long double sum = 0;
        for (long i = 0; i < kCalls; ++i) sum += InverseT(kDfs[i % 7], 1e-4 + 0.9998 * Spread(i));
        benchmark::DoNotOptimize(sum);
    }
    state.counters["ns_per_call"] = benchmark::Counter(double(kCalls) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FProbability(benchmark::State& state) {
    for (auto _ : state) {
        long double sum = 0;
        for (long i = 0; i < kCalls; ++i)
            sum += FProbability(kDfs[i % 7], kDfs[(i / 7) % 7], 0.1 + 5 * Spread(i));
        benchmark::DoNotOptimize(sum);
    }
    state.counters["ns_per_call"] = benchmark::Counter(double(kCalls) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// R's own timing of the vectorised call, reported as this benchmark's time.
void BM_R(benchmark::State& state, const std::string& name) {
    const double seconds = ReportRTiming(state, RTimings(), name, "Rscript is not available");
    if (seconds < 0) return;
    state.counters["ns_per_call"] = seconds * 1e9 / kCalls;
}

} // namespace

BENCHMARK(BM_ChiSquareProbability)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_R, pchisq, std::string("pchisq"))->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InverseT)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_R, qt, std::string("qt"))->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FProbability)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_R, pf, std::string("pf"))->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

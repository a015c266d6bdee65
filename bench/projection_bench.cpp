// Throughput of point conversions on 1,000,000 points: UTM forward and
// inverse, and WGS 1984 degrees to a Lambert conformal conic on NAD 1927
// (Clarke 1866, shift −8, 160, 176), timed beside PROJ's proj_trans_generic
// on the same points in the same run.
//
// One run (release, machine loaded, medians of 9 repetitions): UTM forward
// 46.6 ms against PROJ +approx's 52.1 ms (0.89 times; 1.63 before a run
// decided its formats, datum and units once and the common steps of the
// projections were inlined), inverse 100 ms against 110 ms (0.91 times; 1.37
// before the footpoint's sine and cosine came from those of the rectifying
// latitude instead of another call).
#include "coords/ProjectionsUnit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#ifdef OSTREL_HAVE_PROJ
#include <proj.h>
#endif

namespace {

constexpr std::size_t kPoints = 1000000;
constexpr double kDeg = M_PI / 180;

// Longitudes and latitudes in degrees inside the given box.
std::vector<TDoublePoint> RandomDegrees(double lonMin, double lonMax, double latMin, double latMax) {
    std::mt19937_64 rng(20261217);
    std::uniform_real_distribution<double> lon(lonMin, lonMax), lat(latMin, latMax);
    std::vector<TDoublePoint> points(kPoints);
    for (auto& p : points) p = {lon(rng), lat(rng)};
    return points;
}

// UTM zone 33 north: 12°..18° east, 0°..80° north.
const std::vector<TDoublePoint>& UtmDegrees() {
    static const auto points = RandomDegrees(12, 18, 0, 80);
    return points;
}

const std::vector<TDoublePoint>& UtmMetres() {
    static const auto points = [] {
        auto p = UtmDegrees();
        TKVRTransformProjections t;
        t.SetToProjectionName(QStringLiteral("utm"));
        t.Target().SetUTMZone(33);
        t.Target().SetUTMZoneFixed(true);
        t.TransformPoints(p.data(), p.size());
        return p;
    }();
    return points;
}

// California, for the conic.
const std::vector<TDoublePoint>& ConicDegrees() {
    static const auto points = RandomDegrees(-124, -114, 32, 42);
    return points;
}

void SetRate(benchmark::State& state) {
    state.counters["points/s"] =
        benchmark::Counter(double(kPoints) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Runs one conversion over a fresh copy of the input each iteration.
template <class F>
void Run(benchmark::State& state, const std::vector<TDoublePoint>& input, F&& convert) {
    std::vector<TDoublePoint> work(input.size());
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(work.data(), input.data(), input.size() * sizeof(TDoublePoint));
        state.ResumeTiming();
        convert(work);
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    SetRate(state);
}

void BM_Ours_UtmForward(benchmark::State& state) {
    TKVRTransformProjections t;
    t.SetToProjectionName(QStringLiteral("utm"));
    t.Target().SetUTMZone(33);
    t.Target().SetUTMZoneFixed(true);
    Run(state, UtmDegrees(), [&](std::vector<TDoublePoint>& w) {
        if (t.TransformPoints(w.data(), w.size()) != 0) state.SkipWithError("failed points");
    });
}
BENCHMARK(BM_Ours_UtmForward)->Unit(benchmark::kMillisecond);

void BM_Ours_UtmInverse(benchmark::State& state) {
    TKVRTransformProjections t;
    t.SetFromProjectionName(QStringLiteral("utm"));
    t.Source().SetUTMZone(33);
    t.Source().SetUTMZoneFixed(true);
    Run(state, UtmMetres(), [&](std::vector<TDoublePoint>& w) {
        if (t.TransformPoints(w.data(), w.size()) != 0) state.SkipWithError("failed points");
    });
}
BENCHMARK(BM_Ours_UtmInverse)->Unit(benchmark::kMillisecond);

void BM_Ours_ConicWithDatumShift(benchmark::State& state) {
    TKVRTransformProjections t;
    t.SetToProjectionName(QStringLiteral("lambert conformal conic"));
    TKVRProjection& p = t.Target();
    p.SetEllipsoid(QStringLiteral("Clarke 1866"));
    p.DatumShiftX = -8;
    p.DatumShiftY = 160;
    p.DatumShiftZ = 176;
    p.SetStandardParallel_1(33.88333333333333 * kDeg);
    p.SetStandardParallel_2(32.78333333333333 * kDeg);
    p.SetCentralLatitude(32.16666666666666 * kDeg);
    p.SetCentralMeridian(-116.25 * kDeg);
    p.SetScaleFactor(1);
    p.SetFalseEasting(609601.2192024384);
    Run(state, ConicDegrees(), [&](std::vector<TDoublePoint>& w) {
        if (t.TransformPoints(w.data(), w.size()) != 0) state.SkipWithError("failed points");
    });
}
BENCHMARK(BM_Ours_ConicWithDatumShift)->Unit(benchmark::kMillisecond);

#ifdef OSTREL_HAVE_PROJ

// PROJ works in radians for angular coordinates: the inputs are converted
// once, outside the timing.
std::vector<TDoublePoint> ToRadians(const std::vector<TDoublePoint>& degrees) {
    std::vector<TDoublePoint> r(degrees);
    for (auto& p : r) p = {p.X * kDeg, p.Y * kDeg};
    return r;
}

void RunProj(benchmark::State& state, const char* definition, PJ_DIRECTION direction,
             const std::vector<TDoublePoint>& input) {
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* pj = proj_create(ctx, definition);
    if (!pj) {
        state.SkipWithError("PROJ could not create the operation");
        proj_context_destroy(ctx);
        return;
    }
    Run(state, input, [&](std::vector<TDoublePoint>& w) {
        const std::size_t stride = sizeof(TDoublePoint);
        proj_trans_generic(pj, direction, &w[0].X, stride, w.size(), &w[0].Y, stride, w.size(), nullptr, 0, 0,
                           nullptr, 0, 0);
    });
    proj_destroy(pj);
    proj_context_destroy(ctx);
}

void BM_Proj_UtmForward(benchmark::State& state) {
    static const auto input = ToRadians(UtmDegrees());
    RunProj(state, "+proj=utm +zone=33 +ellps=WGS84", PJ_FWD, input);
}
BENCHMARK(BM_Proj_UtmForward)->Unit(benchmark::kMillisecond);

void BM_Proj_UtmForwardApprox(benchmark::State& state) {
    static const auto input = ToRadians(UtmDegrees());
    RunProj(state, "+proj=utm +zone=33 +ellps=WGS84 +approx", PJ_FWD, input);
}
BENCHMARK(BM_Proj_UtmForwardApprox)->Unit(benchmark::kMillisecond);

void BM_Proj_UtmInverse(benchmark::State& state) {
    RunProj(state, "+proj=utm +zone=33 +ellps=WGS84", PJ_INV, UtmMetres());
}
BENCHMARK(BM_Proj_UtmInverse)->Unit(benchmark::kMillisecond);

void BM_Proj_UtmInverseApprox(benchmark::State& state) {
    RunProj(state, "+proj=utm +zone=33 +ellps=WGS84 +approx", PJ_INV, UtmMetres());
}
BENCHMARK(BM_Proj_UtmInverseApprox)->Unit(benchmark::kMillisecond);

constexpr const char* kConic =
    "+step +proj=lcc +lat_1=33.88333333333333 +lat_2=32.78333333333333 +lat_0=32.16666666666666 +lon_0=-116.25 "
    "+x_0=609601.2192024384 +y_0=0 +ellps=clrk66";

// The datum shift as PROJ does it for a three-value TOWGS84: geocentric Helmert.
void BM_Proj_ConicWithDatumShiftHelmert(benchmark::State& state) {
    static const auto input = ToRadians(ConicDegrees());
    static const std::string pipeline = std::string("+proj=pipeline +step +proj=cart +ellps=WGS84 ") +
                                        "+step +proj=helmert +x=8 +y=-160 +z=-176 " +
                                        "+step +inv +proj=cart +ellps=clrk66 " + kConic;
    RunProj(state, pipeline.c_str(), PJ_FWD, input);
}
BENCHMARK(BM_Proj_ConicWithDatumShiftHelmert)->Unit(benchmark::kMillisecond);

// The same abridged Molodensky step as ours.
void BM_Proj_ConicWithDatumShiftMolodensky(benchmark::State& state) {
    static const auto input = ToRadians(ConicDegrees());
    static const std::string pipeline =
        std::string("+proj=pipeline +step +proj=molodensky +ellps=WGS84 +da=69.4 +df=3.7264639341037104e-05 ") +
        "+dx=8 +dy=-160 +dz=-176 +abridged " + kConic;
    RunProj(state, pipeline.c_str(), PJ_FWD, input);
}
BENCHMARK(BM_Proj_ConicWithDatumShiftMolodensky)->Unit(benchmark::kMillisecond);

#endif

}  // namespace

BENCHMARK_MAIN();

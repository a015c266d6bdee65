// The convex hull of 100,000 random points and of 100,000 points on a circle
// beside GEOS's convex hull of the same points (as a multipoint built once),
// and the cluster groupings of 2,000 points at 95 % (no peer: the goal is
// under 2 s).
#include <benchmark/benchmark.h>

#include <geos_c.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "homerange/ClustersUnit.h"
#include "homerange/MCP.h"
#include "spatialstats/ConvexHull.h"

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
        points.push_back(GEOSGeom_createPoint_r(h, s));
    }
    GEOSGeometry* multipoint = GEOSGeom_createCollection_r(h, GEOS_MULTIPOINT, points.data(), unsigned(points.size()));
    double area = 0;
    for (auto _ : state) {
        GEOSGeometry* hull = GEOSConvexHull_r(h, multipoint);
        GEOSArea_r(h, hull, &area);
        GEOSGeom_destroy_r(h, hull);
    }
    state.counters["area"] = area;
    GEOSGeom_destroy_r(h, multipoint);
    GEOS_finish_r(h);
}
BENCHMARK(BM_GeosConvexHull)->Arg(0)->Arg(1)->ArgNames({"circle"})->Unit(benchmark::kMillisecond);

void BM_ClusterGroupings(benchmark::State& state) {
    const int n = int(state.range(0));
    std::mt19937_64 random(3);
    std::normal_distribution<double> u(0.0, 100.0);
    TDoublePointArray points;
    for (int i = 0; i < n; ++i) points.Add(u(random) + 400 * (i % 3), u(random));
    for (auto _ : state) {
        TClusterClass clusters;
        clusters.BuildNeighbourLists(points);
        clusters.ClusterPoints(points, nullptr, MCPKeepCount(n, 95));
        benchmark::DoNotOptimize(clusters.Clusters().size());
    }
}
BENCHMARK(BM_ClusterGroupings)->Arg(2000)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();

// Layers of 1,000,000 points and of 100,000 polygons of 50 vertices, each with
// three columns: building, extent, total area, nearest shape and polygon at a
// point, with GEOS (area, STRtree nearest, prepared contains) on the same data
// in the same run. The memory counters give the bytes a point shape costs beyond
// its table row.
#include <benchmark/benchmark.h>
#include "support/GuiBenchMain.h"
#include <geos_c.h>
#include <malloc.h>

#include <QGuiApplication>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "model/GISShapeList.h"

namespace {

// Generates one random set of points, rings and query positions, then loads it into TKVRShapeList
// layers and into GEOS geometries, so that both sides work on equal input. The data, the two
// layers and the GEOS objects are built on first use and shared by the benchmarks that follow, so
// a benchmark can find an index or tree left by an earlier one. Those that need a fresh or a ready
// index therefore arrange it themselves before or inside their loop. The last benchmark compares
// areas and nearest distances from both sides and reports the differences as counters.
constexpr int kPoints = 1000000;
constexpr int kPolygons = 100000;
constexpr int kVertices = 50;
constexpr int kQueries = 1000;
constexpr double kDomain = 1e6;
constexpr double kOriginX = 500000.0;  // UTM-like coordinates
constexpr double kOriginY = 4000000.0;

// Positions in these vectors serve as identities: ring i becomes polygon i in the layer and in
// GEOS, and query i is the same place on both sides. A ring holds kVertices + 1 = 51 points, the
// last repeating the first.
struct Data {
    std::vector<TDoublePoint> points;
    std::vector<std::vector<TDoublePoint>> rings;  // closed
    std::vector<TDoublePoint> queries;
};

// The fixed seed repeats the same data on each run. All values come from one generator in
// sequence, so an extra draw, or a change to a count, alters everything generated after it.
const Data& TheData() {
    static const Data data = [] {
        Data d;
        std::mt19937_64 rng(20261217);
        std::uniform_real_distribution<double> u(0.0, kDomain);
        std::uniform_real_distribution<double> radius(1000.0, 2000.0);
        std::uniform_real_distribution<double> wobble(0.7, 1.0);
        d.points.reserve(kPoints);
        for (int i = 0; i < kPoints; ++i) d.points.push_back({kOriginX + u(rng), kOriginY + u(rng)});
        d.rings.reserve(kPolygons);
        for (int i = 0; i < kPolygons; ++i) {
            const double cx = kOriginX + u(rng), cy = kOriginY + u(rng), r = radius(rng);
            std::vector<TDoublePoint> ring;
            ring.reserve(kVertices + 1);
            for (int k = 0; k < kVertices; ++k) {
                const double a = 2.0 * M_PI * k / kVertices;  // star-shaped: never self-intersecting
                // Each vertex is pulled in to between 0.7 and 1.0 of the radius, so vertices lie
                // roughly 700 to 2000 units from the centre.
                const double rr = r * wobble(rng);
                ring.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
            }
            // An exact copy rather than a recomputed point, because GEOS accepts a linear ring
            // only if its first and last coordinates are equal.
            ring.push_back(ring.front());
            d.rings.push_back(std::move(ring));
        }
        // Queries come from the same square as the points and polygon centres; a query may lie in
        // several polygons or in none.
        for (int i = 0; i < kQueries; ++i) d.queries.push_back({kOriginX + u(rng), kOriginY + u(rng)});
        return d;
    }();
    return data;
}

// The glibc figure covers the whole process, so callers use the difference between two readings,
// with only the work of interest in between.
std::size_t HeapInUse() { return mallinfo2().uordblks; }

// Takes the table rather than the layer, so the plain table in BM_BuildPointLayer gets the same
// columns as a layer's own table.
void AddColumns(TKVRDataFields* table) {
    const struct {
        const char* name;
        std::uint8_t type;
    } columns[] = {{"ID", ftInteger}, {"NAME", ftString}, {"VALUE", ftFloat}};
    for (const auto& c : columns) {
        TKVRDataField* column = table->NewField();
        column->SetName(QString::fromLatin1(c.name));
        column->SetFieldType(c.type);
    }
}

// Column numbers follow the order in AddColumns. For i = 1234 the cells are "1234", "site234" and
// "308.5".
void FillRow(TKVRDataRecord* record, int i) {
    record->SetRawValue(0, QString::number(i));
    record->SetRawValue(1, QStringLiteral("site%1").arg(i % 1000));
    record->SetRawValue(2, QString::number(i * 0.25));
}

std::unique_ptr<TKVRShapeList> BuildPointLayer() {
    auto layer = std::make_unique<TKVRShapeList>();
    AddColumns(layer->Table());
    const Data& d = TheData();
    for (int i = 0; i < kPoints; ++i) {
        // The shape is constructed against the layer and supplies the table row that FillRow
        // fills, so rows follow the order of the points.
        auto* point = new TKVRPointShape(layer.get());
        point->SetXY(d.points[std::size_t(i)].X, d.points[std::size_t(i)].Y);
        FillRow(point->Record(), i);
    }
    return layer;
}

std::unique_ptr<TKVRShapeList> BuildPolygonLayer() {
    auto layer = std::make_unique<TKVRShapeList>();
    AddColumns(layer->Table());
    const Data& d = TheData();
    for (int i = 0; i < kPolygons; ++i) {
        auto* polygon = new TKVRPolygonShape(layer.get());
        // The part is filled while still held here, then moved into the polygon; it must not be
        // used through this pointer afterwards.
        auto part = std::make_unique<TKVRShapePointArray>();
        for (const TDoublePoint& p : d.rings[std::size_t(i)]) part->AddXY(p.X, p.Y);
        polygon->AddPart(std::move(part));
        FillRow(polygon->Record(), i);
    }
    return layer;
}

// Built on the first call and kept until exit. Benchmarks call it ahead of their loops, so the
// build is not in their times.
TKVRShapeList& PointLayer() {
    static std::unique_ptr<TKVRShapeList> layer = BuildPointLayer();
    return *layer;
}

TKVRShapeList& PolygonLayer() {
    static std::unique_ptr<TKVRShapeList> layer = BuildPolygonLayer();
    return *layer;
}

// ---------------------------------------------------------------- GEOS side

struct Geos {
    // Initialised before the constructor body runs, which needs it for every GEOS call.
    GEOSContextHandle_t ctx = GEOS_init_r();
    std::vector<GEOSGeometry*> points;
    std::vector<GEOSGeometry*> polygons;
    // prepared[i] belongs to polygons[i] and refers to it, so the polygon must outlive it. The
    // contains callback relies on the equal numbering.
    std::vector<const GEOSPreparedGeometry*> prepared;
    std::vector<GEOSGeometry*> queries;
    GEOSSTRtree* pointTree = nullptr;
    GEOSSTRtree* polygonTree = nullptr;

    GEOSGeometry* Point(const TDoublePoint& p) { return GEOSGeom_createPointFromXY_r(ctx, p.X, p.Y); }

    Geos() {
        const Data& d = TheData();
        for (const TDoublePoint& p : d.points) points.push_back(Point(p));
        for (const auto& ring : d.rings) {
            // Ownership passes along: the ring takes the sequence and the polygon takes the ring.
            // Only the polygon is kept and destroyed later.
            GEOSCoordSequence* seq = GEOSCoordSeq_create_r(ctx, unsigned(ring.size()), 2);
            for (unsigned k = 0; k < ring.size(); ++k) GEOSCoordSeq_setXY_r(ctx, seq, k, ring[k].X, ring[k].Y);
            GEOSGeometry* shell = GEOSGeom_createLinearRing_r(ctx, seq);
            polygons.push_back(GEOSGeom_createPolygon_r(ctx, shell, nullptr, 0));
        }
        for (GEOSGeometry* g : polygons) prepared.push_back(GEOSPrepare_r(ctx, g));
        for (const TDoublePoint& q : d.queries) queries.push_back(Point(q));
    }
    // Trees and prepared geometries refer to the plain geometries, so they go first. The context
    // goes last, since every destroy call uses it.
    ~Geos() {
        if (pointTree) GEOSSTRtree_destroy_r(ctx, pointTree);
        if (polygonTree) GEOSSTRtree_destroy_r(ctx, polygonTree);
        for (auto* p : prepared) GEOSPreparedGeom_destroy_r(ctx, p);
        for (auto* g : points) GEOSGeom_destroy_r(ctx, g);
        for (auto* g : polygons) GEOSGeom_destroy_r(ctx, g);
        for (auto* g : queries) GEOSGeom_destroy_r(ctx, g);
        GEOS_finish_r(ctx);
    }
    // Frees an earlier tree first, so repeated calls in a timed loop do not pile up trees. Each
    // point is both the key and the stored item, because GEOSSTRtree_nearest_r needs the items to
    // be geometries.
    void BuildPointTree() {
        if (pointTree) GEOSSTRtree_destroy_r(ctx, pointTree);
        pointTree = GEOSSTRtree_create_r(ctx, 10);
        for (std::size_t i = 0; i < points.size(); ++i) GEOSSTRtree_insert_r(ctx, pointTree, points[i], points[i]);
    }
    void BuildPolygonTree() {
        if (polygonTree) GEOSSTRtree_destroy_r(ctx, polygonTree);
        polygonTree = GEOSSTRtree_create_r(ctx, 10);
        // The stored item is the polygon's index cast to a pointer, which the query callback casts
        // back to reach prepared[i]. It must not be dereferenced; index 0 is simply a null
        // pointer.
        for (std::size_t i = 0; i < polygons.size(); ++i)
            GEOSSTRtree_insert_r(ctx, polygonTree, polygons[i], reinterpret_cast<void*>(i));
    }
};

Geos& TheGeos() {
    static Geos geos;
    return geos;
}

// ---------------------------------------------------------------- ours

void BM_BuildPointLayer(benchmark::State& state) {
    // Called for its side effect: the random data is generated here, outside the timed loop and
    // the heap readings.
    TheData();
    for (auto _ : state) {
        // The same rows and cells in a plain table: the difference is what the shapes cost.
        std::size_t before = HeapInUse();
        auto table = std::make_unique<TKVRDataFields>();
        AddColumns(table.get());
        for (int i = 0; i < kPoints; ++i) FillRow(new TKVRDataRecord(table->Records()), i);
        const std::size_t tableBytes = HeapInUse() - before;
        // Freed before the next baseline is read, so the table's memory is not mixed into the
        // layer's figure.
        table.reset();

        before = HeapInUse();
        auto layer = BuildPointLayer();
        const std::size_t layerBytes = HeapInUse() - before;
        state.counters["table_bytes_per_row"] = double(tableBytes) / kPoints;
        state.counters["layer_bytes_per_row"] = double(layerBytes) / kPoints;
        // Converted to double before subtracting, so a smaller layer figure would give a negative
        // number instead of wrapping round. With 200 MB for the table and 300 MB for the layer,
        // the result is 100 bytes per point.
        state.counters["shape_bytes_per_point"] = (double(layerBytes) - double(tableBytes)) / kPoints;
        int index = -1;
        before = HeapInUse();
        // The first search on a new layer builds its search index, so the heap growth across this
        // call is the index's cost. The position found is not used.
        layer->NearestPoint(kOriginX, kOriginY, index);
        state.counters["search_index_bytes_per_point"] = double(HeapInUse() - before) / kPoints;
        // Destroying a million shapes is kept out of the measured time. What is timed is the plain
        // table, the layer and the first search together.
        state.PauseTiming();
        layer.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildPointLayer)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BuildPolygonLayer(benchmark::State& state) {
    TheData();
    for (auto _ : state) {
        auto layer = BuildPolygonLayer();
        benchmark::DoNotOptimize(layer.get());
        // The layer is released while the clock is stopped, so only building counts.
        state.PauseTiming();
        layer.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildPolygonLayer)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_GetExtentPoints(benchmark::State& state) {
    TKVRShapeList& layer = PointLayer();
    for (auto _ : state) benchmark::DoNotOptimize(layer.RecalcExtent());
}
BENCHMARK(BM_GetExtentPoints)->Unit(benchmark::kMillisecond);

void BM_GetExtentPolygons(benchmark::State& state) {
    TKVRShapeList& layer = PolygonLayer();
    for (auto _ : state) benchmark::DoNotOptimize(layer.RecalcExtent());
}
BENCHMARK(BM_GetExtentPolygons)->Unit(benchmark::kMillisecond);

// Marking part 0 is enough because BuildPolygonLayer gives each polygon exactly one part. Another
// layer with more parts would keep some cached areas.
void MarkAreasStale(TKVRShapeList& layer) {
    for (int i = 0; i < layer.ShapeCount(); ++i) layer.Polygons(i)->Part(0)->Changed();
}

// The same work as BM_GeosArea: every ring's area computed anew and summed. The
// cached areas are marked stale before each run, outside the measured time.
void BM_TotalArea(benchmark::State& state) {
    TKVRShapeList& layer = PolygonLayer();
    for (auto _ : state) {
        // Without new marking on each pass, later passes would sum cached areas and could not be
        // compared with GEOS.
        state.PauseTiming();
        MarkAreasStale(layer);
        state.ResumeTiming();
        benchmark::DoNotOptimize(layer.TotalArea());
    }
}
BENCHMARK(BM_TotalArea)->Unit(benchmark::kMillisecond);

// The same with marking the areas stale in the measured time.
void BM_TotalAreaWithInvalidation(benchmark::State& state) {
    TKVRShapeList& layer = PolygonLayer();
    for (auto _ : state) {
        MarkAreasStale(layer);
        benchmark::DoNotOptimize(layer.TotalArea());
    }
}
BENCHMARK(BM_TotalAreaWithInvalidation)->Unit(benchmark::kMillisecond);

void BM_NearestShapePoints(benchmark::State& state) {
    TKVRShapeList& layer = PointLayer();
    const Data& d = TheData();
    int index = -1;
    layer.NearestShape(0, 0, index);  // the search index is built once
    for (auto _ : state)
        for (const TDoublePoint& q : d.queries) benchmark::DoNotOptimize(layer.NearestShape(q.X, q.Y, index));
}
BENCHMARK(BM_NearestShapePoints)->Unit(benchmark::kMillisecond);

void BM_NearestShapePointsWithIndexBuild(benchmark::State& state) {
    TKVRShapeList& layer = PointLayer();
    const Data& d = TheData();
    int index = -1;
    for (auto _ : state) {
        // Discards the search index, so the first query of each pass rebuilds it: one pass
        // measures one build plus 1000 searches.
        layer.GeometryChanged();
        for (const TDoublePoint& q : d.queries) benchmark::DoNotOptimize(layer.NearestShape(q.X, q.Y, index));
    }
}
BENCHMARK(BM_NearestShapePointsWithIndexBuild)->Unit(benchmark::kMillisecond);

void BM_FindPolygonAt(benchmark::State& state) {
    TKVRShapeList& layer = PolygonLayer();
    const Data& d = TheData();
    // An untimed call first, so that work done only on first use stays out of the loop.
    layer.FindPolygonAt(-1, -1, 0, 0);
    for (auto _ : state)
        for (const TDoublePoint& q : d.queries) benchmark::DoNotOptimize(layer.FindPolygonAt(-1, -1, q.X, q.Y));
}
BENCHMARK(BM_FindPolygonAt)->Unit(benchmark::kMillisecond);

void BM_FindPolygonAtWithIndexBuild(benchmark::State& state) {
    TKVRShapeList& layer = PolygonLayer();
    const Data& d = TheData();
    for (auto _ : state) {
        // Makes each pass pay for the index again, unlike BM_FindPolygonAt, which reuses it.
        layer.GeometryChanged();
        for (const TDoublePoint& q : d.queries) benchmark::DoNotOptimize(layer.FindPolygonAt(-1, -1, q.X, q.Y));
    }
}
BENCHMARK(BM_FindPolygonAtWithIndexBuild)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- GEOS

void BM_GeosArea(benchmark::State& state) {
    Geos& g = TheGeos();
    for (auto _ : state) {
        // Summed by hand because GEOS reports one polygon at a time, while TotalArea returns the
        // whole sum.
        double sum = 0.0;
        for (GEOSGeometry* p : g.polygons) {
            double a = 0.0;
            GEOSArea_r(g.ctx, p, &a);
            sum += a;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_GeosArea)->Unit(benchmark::kMillisecond);

void BM_GeosNearest(benchmark::State& state) {
    Geos& g = TheGeos();
    // Builds its own tree, so the benchmark also works when it is run alone through a filter.
    g.BuildPointTree();
    GEOSSTRtree_nearest_r(g.ctx, g.pointTree, g.queries[0]);  // the tree is built on first use
    for (auto _ : state)
        for (GEOSGeometry* q : g.queries) {
            const GEOSGeometry* nearest = GEOSSTRtree_nearest_r(g.ctx, g.pointTree, q);
            double dist = 0.0;
            // GEOS returns the nearest geometry, not how far away it is. The extra call puts the
            // distance into the measured work, as NearestShape returns one too.
            GEOSDistance_r(g.ctx, q, nearest, &dist);
            benchmark::DoNotOptimize(dist);
        }
}
BENCHMARK(BM_GeosNearest)->Unit(benchmark::kMillisecond);

void BM_GeosNearestWithTreeBuild(benchmark::State& state) {
    Geos& g = TheGeos();
    for (auto _ : state) {
        // Rebuilt on each pass, to match the layer benchmark that drops its index each time.
        g.BuildPointTree();
        for (GEOSGeometry* q : g.queries) {
            const GEOSGeometry* nearest = GEOSSTRtree_nearest_r(g.ctx, g.pointTree, q);
            double dist = 0.0;
            GEOSDistance_r(g.ctx, q, nearest, &dist);
            benchmark::DoNotOptimize(dist);
        }
    }
}
BENCHMARK(BM_GeosNearestWithTreeBuild)->Unit(benchmark::kMillisecond);

// Carries one query through the untyped user pointer of the GEOS callback. best holds the lowest
// index of a containing polygon so far, or SIZE_MAX while there is none.
struct ContainsQuery {
    Geos* geos;
    const GEOSGeometry* point;
    std::size_t best;
};

void BM_GeosPreparedContains(benchmark::State& state) {
    Geos& g = TheGeos();
    g.BuildPolygonTree();
    const auto run = [&g] {
        std::size_t found = 0;
        for (GEOSGeometry* q : g.queries) {
            ContainsQuery query{&g, q, SIZE_MAX};
            // The tree calls back for polygons whose bounding box meets the point, so each
            // candidate still needs the exact test.
            GEOSSTRtree_query_r(
                g.ctx, g.polygonTree, q,
                [](void* item, void* user) {
                    auto* cq = static_cast<ContainsQuery*>(user);
                    const auto i = reinterpret_cast<std::size_t>(item);
                    // Candidates come in tree order, so the lowest index is kept whatever the
                    // order. The cheap comparison runs first and saves exact tests: if 7, 3 and 9
                    // all contain the point, best goes to 7, then 3, and 9 is not tested.
                    // Comparing with 1 matters because GEOS returns 2 on an error, which would
                    // otherwise pass as true.
                    if (i < cq->best && GEOSPreparedContains_r(cq->geos->ctx, cq->geos->prepared[i], cq->point) == 1)
                        cq->best = i;
                },
                &query);
            // The comparison adds 1 for a query inside some polygon and 0 for one outside them
            // all.
            found += query.best != SIZE_MAX;
        }
        return found;
    };
    run();  // tree and prepared indexes built on first use
    for (auto _ : state) benchmark::DoNotOptimize(run());
}
BENCHMARK(BM_GeosPreparedContains)->Unit(benchmark::kMillisecond);

// Same answers from both sides, checked once before timing.
void BM_CheckAgreement(benchmark::State& state) {
    Geos& g = TheGeos();
    TKVRShapeList& polygons = PolygonLayer();
    TKVRShapeList& points = PointLayer();
    const Data& d = TheData();
    // The tree exists already if a nearest benchmark ran before; with a filter this may be the
    // first to need it.
    if (!g.pointTree) g.BuildPointTree();
    // Extra precision keeps rounding from 100,000 additions from blurring the comparison.
    long double geosArea = 0.0L;
    for (GEOSGeometry* p : g.polygons) {
        double a = 0.0;
        GEOSArea_r(g.ctx, p, &a);
        geosArea += a;
    }
    polygons.GeometryChanged();
    // Relative to the GEOS sum, so 0 means equal totals and 0.001 means a tenth of a percent
    // apart.
    const double areaDiff = double(std::fabs(polygons.TotalArea() - geosArea) / geosArea);
    int nearestMismatch = 0;
    int index = -1;
    for (std::size_t i = 0; i < d.queries.size(); ++i) {
        const double ours = points.NearestShape(d.queries[i].X, d.queries[i].Y, index);
        const GEOSGeometry* nearest = GEOSSTRtree_nearest_r(g.ctx, g.pointTree, g.queries[i]);
        double dist = 0.0;
        GEOSDistance_r(g.ctx, g.queries[i], nearest, &dist);
        // Distances are compared, not indexes, so two points equally near do not count as a
        // mismatch. A gap above 1e-9 coordinate units adds 1.
        nearestMismatch += std::fabs(ours - dist) > 1e-9;
    }
    // The comparison is already done; the loop only gives the library its required pass. The
    // counters below are the result, not the time.
    for (auto _ : state) benchmark::DoNotOptimize(areaDiff);
    state.counters["area_relative_difference"] = areaDiff;
    state.counters["nearest_distance_mismatches"] = nearestMismatch;
}
BENCHMARK(BM_CheckAgreement)->Iterations(1);

} // namespace

int main(int argc, char** argv) { return RunBenchmarksWithGuiApp(argc, argv); }

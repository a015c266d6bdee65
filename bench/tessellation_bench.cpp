// Delaunay triangles and Voronoi tiles of 100,000 points beside GEOS
// (GEOSDelaunayTriangulation; GEOSVoronoiDiagram + GEOSClipByRect) and R's
// deldir (deldir; deldir with rw + tile.list); the landscape metrics of a
// 10,000-polygon landscape in 20 classes (all four groups, every metric)
// beside R computing the same values with sf, tapply and vegan. R runs once
// through Rscript, builds its inputs untimed and reports its own timings.
//
// One run (release, machine under a load of about 30 on 8 cores), wall clock:
// triangles 151 ms, triangles into a layer 713 ms, GEOS 601 ms, deldir 349 s;
// Voronoi tiles 161 ms, tiles into a layer 521 ms, GEOS with clipping 839 ms,
// deldir + tile.list 794 s; all landscape metrics 725 ms, R 3.3 s.
#include <benchmark/benchmark.h>

#include <QProcess>

#include <geos_c.h>

#include <map>
#include <memory>
#include <string>

#include "model/DataFields.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "spatialstats/Delaunay.h"
#include "spatialstats/Dirichlet.h"
#include "spatialstats/LandscapeGroups.h"
#include "support/GuiBenchMain.h"
#include "support/RPeer.h"

namespace {

// Times triangulation, tessellation and landscape metrics on points computed from a formula, so
// that the C++ code, GEOS and the R script work on the same coordinates without exchanging a file.
// The C++ and GEOS benchmarks build their points before the timed loop and then repeat the work a
// fixed number of times. The R figures take another path: the first BM_R starts the script, the
// timings are kept in a map, and each BM_R reports one entry by name. The three constants are
// repeated as plain numbers in the script, so both places must change together.
constexpr int kPoints = 100000;
constexpr int kPatches = 10000;
constexpr int kClasses = 20;

// A fixed spread of points over 0..1000 shared with the R script below.
double PointX(long i) { return double((i * 7919L) % 1000003L) / 1000003.0 * 1000.0; }
// For i = 1 the point is about (7.919, 104.731). The products need the 64-bit long: 99,999 *
// 104729 is about 1.05e10, beyond 32 bits. Since 7919 and 1000003 share no factor, x does not
// repeat within the 100,000 points, so no two points coincide.
double PointY(long i) { return double((i * 104729L) % 999983L) / 999983.0 * 1000.0; }

std::vector<TDoublePoint> Points(int n) {
    std::vector<TDoublePoint> p;
    for (long i = 0; i < n; ++i) p.push_back({PointX(i), PointY(i)});
    return p;
}

TDoublePointArray PointArray(int n) {
    TDoublePointArray a;
    for (const TDoublePoint& p : Points(n)) a.Add(p);
    return a;
}

// The script prints a name and the elapsed seconds per line; those names are the keys BM_R asks
// for. Expressions are passed quoted so that best evaluates them inside system.time and not
// before. The formulas in pts and the 1 % frames have to stay equal to PointX, PointY and
// FramePercent below, or the two sides measure different inputs.
const char* kRScript = R"R(
suppressMessages({ library(deldir); library(sf); library(vegan) })
best <- function(expr, k = 1) min(replicate(k, system.time(eval(expr))[["elapsed"]]))
pts <- function(n) { i <- 0:(n - 1); list(x = ((i * 7919) %% 1000003) / 1000003 * 1000, y = ((i * 104729) %% 999983) / 999983 * 1000) }
p <- pts(100000)
cat("deldir", best(quote(deldir(p$x, p$y))), "\n")
xr <- range(p$x); yr <- range(p$y); dx <- diff(xr) * 0.01; dy <- diff(yr) * 0.01
rw <- c(xr[1] - dx, xr[2] + dx, yr[1] - dy, yr[2] + dy)
cat("deldir_tiles", best(quote(tile.list(deldir(p$x, p$y, rw = rw)))), "\n")
# The landscape: the Voronoi tiles of 10,000 points in a 1 % frame, class i mod 20.
q <- pts(10000)
xr <- range(q$x); yr <- range(q$y); dx <- diff(xr) * 0.01; dy <- diff(yr) * 0.01
tl <- tile.list(deldir(q$x, q$y, rw = c(xr[1] - dx, xr[2] + dx, yr[1] - dy, yr[2] + dy)))
g <- st_sfc(lapply(tl, function(t) st_polygon(list(rbind(cbind(t$x, t$y), c(t$x[1], t$y[1]))))))
cls <- (0:(length(g) - 1)) %% 20
metrics <- function() {
  a <- as.numeric(st_area(g)); per <- as.numeric(st_length(st_boundary(g))); A <- sum(a); N <- length(a)
  sdp <- function(v) sqrt(mean((v - mean(v))^2))
  cen <- st_coordinates(st_centroid(g))
  gyr <- sapply(seq_along(g), function(k) { v <- st_coordinates(g[[k]])[, 1:2]; v <- v[-nrow(v), , drop = FALSE]
                                             sqrt(mean((v[, 1] - cen[k, 1])^2 + (v[, 2] - cen[k, 2])^2)) })
  frac <- 2 * log(0.25 * per) / log(a)
  byc <- function(f) tapply(seq_along(a), cls, f)
  classes <- list(byc(function(i) sum(a[i])), byc(function(i) mean(a[i])), byc(function(i) max(a[i])),
                  byc(function(i) sum(a[i]^2) / sum(a[i])), byc(function(i) median(a[i])), byc(function(i) diff(range(a[i]))),
                  byc(function(i) sdp(a[i])), byc(function(i) sum(per[i])), byc(function(i) max(per[i])),
                  byc(function(i) mean(per[i])), byc(function(i) median(per[i])), byc(function(i) sdp(per[i])),
                  byc(function(i) sum(per[i] * a[i]) / sum(a[i])), byc(function(i) mean(frac[i])))
  land <- c(N, mean(a), max(a), median(a), sdp(a), sum(per), mean(per), median(per), sdp(per), sum(per) / A)
  ca <- tapply(a, cls, sum)
  div <- c(specnumber(ca), diversity(ca, "shannon"), diversity(ca, "simpson"), log(diversity(ca, "invsimpson")))
  list(a, per, gyr, frac, classes, land, div)
}
cat("metrics", best(quote(metrics())), "\n")
)R";

// The static makes the script run once, on the first call; later calls reuse the map. That first
// call therefore waits for all three R measurements, whichever of them was asked for.
const std::map<std::string, double>& RTimings() {
    static const std::map<std::string, double> timings = RunRTimings(kRScript, 3600000);
    return timings;
}

void BM_R(benchmark::State& state, const std::string& name) {
    ReportRTiming(state, RTimings(), name, "Rscript, deldir, sf or vegan is not available");
}

// ---------------------------------------------------------------- Delaunay

void BM_DelaunayTriangles(benchmark::State& state) {
    const std::vector<TDoublePoint> p = Points(kPoints);
    // The triangulation lives outside the loop and is handed in again on each pass; the count
    // after the loop is that of the last pass.
    TTriangulation t;
    for (auto _ : state) {
        DelaunayTriangulate(p.data(), kPoints, t);
        benchmark::DoNotOptimize(t.Triangles.data());
    }
    state.counters["triangles"] = t.TriangleCount();
}

// The whole run of the dialog: distinct points, triangles, polygons with AREA and PERIMETER.
void BM_DelaunayLayer(benchmark::State& state) {
    const TDoublePointArray p = PointArray(kPoints);
    for (auto _ : state) {
        auto layer = std::make_unique<TKVRShapeList>();
        layer->ShapeType = stPolygon;
        layer->CalcMeasures(true);
        TDelaunay d;
        d.Triangulate(&p, layer.get());
        // Freeing the layer with its polygons is kept out of the timing, so only building it
        // counts.
        state.PauseTiming();
        layer.reset();
        state.ResumeTiming();
    }
}

// Owns a GEOS context and one multipoint made in it. Copying it would make two objects destroy the
// same handles, so it is used in place.
struct GeosPoints {
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSGeometry* multi = nullptr;
    explicit GeosPoints(int n) {
        std::vector<GEOSGeometry*> pts;
        for (const TDoublePoint& q : Points(n)) pts.push_back(GEOSGeom_createPointFromXY_r(h, q.X, q.Y));
        // The collection takes over the points but not the array, so the vector frees just its own
        // storage and destroying multi frees the points too.
        multi = GEOSGeom_createCollection_r(h, GEOS_MULTIPOINT, pts.data(), unsigned(pts.size()));
    }
    ~GeosPoints() {
        // The geometry has to go before the context it was made in.
        GEOSGeom_destroy_r(h, multi);
        GEOS_finish_r(h);
    }
};

void BM_GeosDelaunay(benchmark::State& state) {
    GeosPoints g(kPoints);
    for (auto _ : state) {
        // Tolerance 0.0 means no snapping of points, and the last 0 asks for triangles as polygons
        // instead of edges only.
        GEOSGeometry* tris = GEOSDelaunayTriangulation_r(g.h, g.multi, 0.0, 0);
        benchmark::DoNotOptimize(tris);
        GEOSGeom_destroy_r(g.h, tris);
    }
}

// ---------------------------------------------------------------- Voronoi

void BM_VoronoiLayer(benchmark::State& state) {
    const TDoublePointArray p = PointArray(kPoints);
    for (auto _ : state) {
        auto layer = std::make_unique<TKVRShapeList>();
        layer->ShapeType = stPolygon;
        layer->CalcMeasures(true);
        TDirichlet v;
        // The same 1 % margin as in the R script and the GEOS clipping, so the outer tiles are cut
        // at matching distances.
        v.FramePercent = 1;
        v.Tessellate(&p, layer.get());
        state.PauseTiming();
        layer.reset();
        state.ResumeTiming();
    }
}

void BM_VoronoiCells(benchmark::State& state) {
    const std::vector<TDoublePoint> p = Points(kPoints);
    TDirichlet v;
    // The frame is derived from the nominal square, not from the points' own extent, and with the
    // default FramePercent, as none is set here.
    const TDoubleRect frame = v.FrameOf({0, 0, 1000, 1000});
    std::vector<TVoronoiCell> cells;
    for (auto _ : state) {
        TDirichlet::Cells(p.data(), kPoints, frame, cells);
        benchmark::DoNotOptimize(cells.data());
    }
}

void BM_GeosVoronoi(benchmark::State& state) {
    GeosPoints g(kPoints);
    // The start values lie far outside the data, so the first point replaces all four.
    double xmin = 1e300, ymin = 1e300, xmax = -1e300, ymax = -1e300;
    for (const TDoublePoint& q : Points(kPoints)) {
        xmin = std::min(xmin, q.X);
        ymin = std::min(ymin, q.Y);
        xmax = std::max(xmax, q.X);
        ymax = std::max(ymax, q.Y);
    }
    // One percent of the extent on each side: a range near 1000 gives a margin near 10.
    const double dx = (xmax - xmin) * 0.01, dy = (ymax - ymin) * 0.01;
    for (auto _ : state) {
        GEOSGeometry* tiles = GEOSVoronoiDiagram_r(g.h, g.multi, nullptr, 0.0, 0);
        // Clipping returns a new geometry and leaves tiles with the caller, so both are destroyed
        // on each pass.
        GEOSGeometry* clipped = GEOSClipByRect_r(g.h, tiles, xmin - dx, ymin - dy, xmax + dx, ymax + dy);
        benchmark::DoNotOptimize(clipped);
        GEOSGeom_destroy_r(g.h, clipped);
        GEOSGeom_destroy_r(g.h, tiles);
    }
}

// ---------------------------------------------------------------- metrics

class NullSink : public TMetricReportSink {
public:
    void AddBlankLine() override {}
    // Lines sums the characters of the text, not the number of lines. The total is read after the
    // loop, which gives the reports a visible use.
    void AddLine(const QString& text, std::uint32_t, int) override { Lines += int(text.size()); }
    void SetFirstIndent(int) override {}
    void ResetTabs(int) override {}
    void SetTab(int, int) override {}
    // Stands in for a font with a fixed 7 units per character: "CLASS" measures 35.
    int TextWidth(const QString& text) override { return int(text.size()) * 7; }
    long Lines = 0;
};

// The Voronoi tiles of 10,000 points (the same as R's) with a class field.
std::unique_ptr<TKVRShapeList> Landscape() {
    auto layer = std::make_unique<TKVRShapeList>();
    layer->ShapeType = stPolygon;
    layer->Name = QStringLiteral("landscape");
    const TDoublePointArray p = PointArray(kPatches);
    TDirichlet v;
    v.FramePercent = 1;
    v.Tessellate(&p, layer.get());
    TKVRDataField* f = layer->Table()->NewField();
    f->SetName(QStringLiteral("CLASS"));
    f->SetFieldType(ftInteger);
    // Shape 45 gets class 5, the same modulo rule as cls in the R script. With a tile for each of
    // the 10,000 points, each class has 500 shapes.
    for (int r = 0; r < layer->ShapeCount(); ++r) layer->ShapeAt(r)->SetFieldValue(f->GetIndex(), r % kClasses);
    return layer;
}

void BM_LandscapeMetrics(benchmark::State& state) {
    std::unique_ptr<TKVRShapeList> layer = Landscape();
    auto groups = CreateMetricGroups();
    for (auto& g : groups) {
        for (auto& m : g->Metrics) m->Selected = true;
        // The groups hold a plain pointer, so the layer must outlive them; declared first, it is
        // destroyed last.
        g->Layer = layer.get();
        g->ClassField = QStringLiteral("CLASS");
    }
    NullSink sink;
    for (auto _ : state)
        for (auto& g : groups) g->Report(sink);
    benchmark::DoNotOptimize(sink.Lines);
}

} // namespace

BENCHMARK(BM_DelaunayTriangles)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DelaunayLayer)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GeosDelaunay)->Unit(benchmark::kMillisecond)->Iterations(3);
// The string must match a name printed by the script. UseManualTime makes the reported time the
// one measured in R, not the time spent waiting for it.
BENCHMARK_CAPTURE(BM_R, deldir, std::string("deldir"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_VoronoiCells)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_VoronoiLayer)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GeosVoronoi)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_R, deldir_tiles, std::string("deldir_tiles"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LandscapeMetrics)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_R, metrics, std::string("metrics"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
int main(int argc, char** argv) { return RunBenchmarksWithGuiApp(argc, argv); }

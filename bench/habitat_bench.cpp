// Point-in-polygon tagging of 1,000,000 points with 10,000 polygons (an
// irregular tessellation with holes and a few overlapping polygons) against
// GEOS in the same process: an STRtree of prepared polygons, the first
// polygon in layer order that contains the point. For reference, ogr2ogr's
// SQLite dialect (ST_Within through the polygons' spatial index) on the same
// data written as shapefiles, timed on 10,000 points.
//
// One run (release, 8 shared cores under load 8 to 12): tagging 992 ms per
// 1,000,000 points, GEOS 1171 ms; the ogr2ogr join of 100,000 points had not
// ended after 14 minutes and was stopped, hence the 10,000 points here.
#include <benchmark/benchmark.h>
#include "support/GuiBenchMain.h"
#include <geos_c.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "homerange/PointInPolygon.h"
#include "model/DataFields.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"

namespace {

constexpr int Cells = 100;  // 100 x 100 cells
// The layer spans 0 to 10,000 on both axes, the same square from which Points() draws.
constexpr double Side = 100.0;
constexpr int PointCount = 1000000;

using Ring = std::vector<TDoublePoint>;
// Rings are stored closed, with the first point repeated at the end. GEOS linear rings and WKT
// polygons both need this, and the helpers below pass the points on as they are.
struct Poly {
    Ring Outer;
    std::vector<Ring> Holes;
};

// A hash instead of a random generator: the cells that meet at a corner each compute it anew and
// have to get the same offset, or gaps and overlaps would appear between them.
double Jitter(int i, int j, int axis) {
    std::uint64_t h = std::uint64_t(i) * 73856093u ^ std::uint64_t(j) * 19349663u ^ std::uint64_t(axis) * 83492791u;
    h ^= h >> 13;
    h *= 0x9E3779B97F4A7C15ull;
    // The top 24 bits become a fraction from 0 up to but not including 1. A value of 12582912, for
    // example, is 0.75 and gives an offset of (0.75 - 0.5) * 40 = 10.
    return (double(h >> 40) / double(1ull << 24) - 0.5) * 40.0;  // +-20
}

// On the border the coordinate across it is not jittered, so the outline stays an exact square.
// Corner(0, 3) has x = 0 and y within 20 of 300.
TDoublePoint Corner(int i, int j) {
    const bool edgeX = i == 0 || i == Cells, edgeY = j == 0 || j == Cells;
    return {i * Side + (edgeX ? 0.0 : Jitter(i, j, 0)), j * Side + (edgeY ? 0.0 : Jitter(i, j, 1))};
}

// The tessellation (about 10,000 polygons): jittered quadrilaterals sharing
// corners; every eleventh has a square hole; every 97th gets an overlapping
// square appended at the end of the layer.
const std::vector<Poly>& Polygons() {
    static const std::vector<Poly> polys = [] {
        std::vector<Poly> out, extra;
        for (int j = 0; j < Cells; ++j)
            for (int i = 0; i < Cells; ++i) {
                Poly p;
                // The outer ring runs counter-clockwise and the hole below clockwise. Jitter moves
                // a corner by at most 20 on each axis, so the hole, 10 to each side of the centre,
                // stays inside its cell.
                p.Outer = {Corner(i, j), Corner(i + 1, j), Corner(i + 1, j + 1), Corner(i, j + 1), Corner(i, j)};
                const double cx = (i + 0.5) * Side, cy = (j + 0.5) * Side;
                // Cell (1, 5) gets a hole, for instance, because 7 + 15 = 22 is divisible by 11.
                if ((i * 7 + j * 3) % 11 == 0)
                    p.Holes.push_back({{cx - 10, cy - 10}, {cx - 10, cy + 10}, {cx + 10, cy + 10}, {cx + 10, cy - 10}, {cx - 10, cy - 10}});
                out.push_back(std::move(p));
                if ((i + j * 13) % 97 == 0) {
                    Poly o;
                    // The square is 150 wide over a cell of about 100, so it reaches into the
                    // neighbouring cells.
                    o.Outer = {{cx - 75, cy - 75}, {cx + 75, cy - 75}, {cx + 75, cy + 75}, {cx - 75, cy + 75}, {cx - 75, cy - 75}};
                    extra.push_back(std::move(o));
                }
            }
        // Appended last, the squares get indices from 10,000 up, while cell (i, j) keeps index j *
        // 100 + i. A point in both a cell and a square therefore belongs to the cell; a square can
        // win only where a cell has its hole.
        for (Poly& p : extra) out.push_back(std::move(p));
        return out;
    }();
    return polys;
}

const std::vector<TDoublePoint>& Points() {
    static const std::vector<TDoublePoint> pts = [] {
        std::mt19937_64 gen(77);
        std::uniform_real_distribution<double> d(0.0, Cells * Side);
        std::vector<TDoublePoint> out(PointCount);
        // Values in braces are evaluated from left to right, so x always takes the earlier draw
        // and the points are the same for each build with one standard library.
        for (auto& p : out) p = {d(gen), d(gen)};
        return out;
    }();
    return pts;
}

std::unique_ptr<TKVRShapePointArray> MakePart(const Ring& r) {
    auto part = std::make_unique<TKVRShapePointArray>();
    for (const TDoublePoint& p : r) part->AddXY(p.X, p.Y);
    return part;
}

std::unique_ptr<TKVRShapeList> PolygonLayer() {
    auto layer = std::make_unique<TKVRShapeList>();
    layer->ShapeType = stPolygon;
    for (const Poly& p : Polygons()) {
        // Passing the layer to the constructor is the only link made here between shape and layer.
        // Shapes are created in the order of Polygons(), which keeps the layer order equal to the
        // indices in the GEOS benchmark.
        auto* shape = new TKVRPolygonShape(layer.get());
        shape->AddPart(MakePart(p.Outer));
        for (const Ring& h : p.Holes) shape->AddPart(MakePart(h));
    }
    return layer;
}

// n may be at most PointCount. Shape i is Points()[i], so both benchmarks work on the same points
// in the same order.
std::unique_ptr<TKVRShapeList> PointLayer(int n) {
    auto layer = std::make_unique<TKVRShapeList>();
    layer->ShapeType = stPoint;
    const auto& pts = Points();
    for (int i = 0; i < n; ++i) {
        auto* shape = new TKVRPointShape(layer.get());
        shape->SetXY(pts[size_t(i)].X, pts[size_t(i)].Y);
    }
    return layer;
}

void BM_TagPointsInPolygons(benchmark::State& state) {
    auto polygons = PolygonLayer();
    auto points = PointLayer(PointCount);
    TTagRequest request;
    request.Source = tsShapeRecord;
    for (auto _ : state) {
        TagPointsInPolygons(points.get(), polygons.get(), request);
        benchmark::ClobberMemory();
    }
    int inside = 0;
    // Every 97th record is sampled, and a non-empty first field counts as tagged. The divisor
    // below rounds up to match the loop: (1000000 + 96) / 97 = 10310 samples.
    for (int i = 0; i < PointCount; i += 97) inside += !points->Records()->GetRecord(i)->GetRawValue(0).isEmpty();
    state.counters["inside_share"] = double(inside) / ((PointCount + 96) / 97);
    state.counters["polygons"] = double(polygons->ShapeCount());
}
BENCHMARK(BM_TagPointsInPolygons)->Unit(benchmark::kMillisecond)->Iterations(3);

// The ring takes over the coordinate sequence, and the polygon later takes over the ring, so
// neither is destroyed separately.
GEOSGeometry* GeosRing(GEOSContextHandle_t h, const Ring& r) {
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, unsigned(r.size()), 2);
    for (size_t i = 0; i < r.size(); ++i) GEOSCoordSeq_setXY_r(h, seq, unsigned(i), r[i].X, r[i].Y);
    return GEOSGeom_createLinearRing_r(h, seq);
}

// GEOS: prepared polygons in an STRtree; the smallest index among the
// candidates whose prepared polygon contains the point.
void BM_GeosPreparedContains(benchmark::State& state) {
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry*> geoms;
    std::vector<const GEOSPreparedGeometry*> prepared;
    for (const Poly& p : Polygons()) {
        std::vector<GEOSGeometry*> holes;
        for (const Ring& r : p.Holes) holes.push_back(GeosRing(h, r));
        geoms.push_back(GEOSGeom_createPolygon_r(h, GeosRing(h, p.Outer), holes.data(), unsigned(holes.size())));
        // A prepared geometry refers to the polygon it was made from, so that polygon has to live
        // longer. This is why the cleanup destroys the prepared ones first.
        prepared.push_back(GEOSPrepare_r(h, geoms.back()));
    }
    GEOSSTRtree* tree = GEOSSTRtree_create_r(h, 10);
    std::vector<std::intptr_t> ids(geoms.size());
    for (size_t k = 0; k < geoms.size(); ++k) {
        ids[k] = std::intptr_t(k);
        // The tree stores an opaque pointer per item. Here the pointer value is the polygon's
        // index itself, which the query callback converts back; it is never dereferenced.
        GEOSSTRtree_insert_r(h, tree, geoms[k], reinterpret_cast<void*>(ids[k]));
    }
    const auto& pts = Points();
    std::vector<int> result(pts.size(), -1);
    // The query takes a plain C callback, which cannot capture variables, so the candidate list
    // travels through the user pointer.
    struct Query {
        std::vector<int> candidates;
    } q;
    for (auto _ : state) {
        for (size_t i = 0; i < pts.size(); ++i) {
            GEOSGeometry* g = GEOSGeom_createPointFromXY_r(h, pts[i].X, pts[i].Y);
            q.candidates.clear();
            GEOSSTRtree_query_r(
                h, tree, g,
                [](void* item, void* user) {
                    static_cast<Query*>(user)->candidates.push_back(int(reinterpret_cast<std::intptr_t>(item)));
                },
                &q);
            // The tree returns candidates in no useful order. Sorted, the first hit is the
            // smallest index and the loop can stop: with 10003 and 512, polygon 512 is tested
            // first, and 10003 only if 512 does not contain the point.
            std::sort(q.candidates.begin(), q.candidates.end());
            // -1 remains when no polygon contains the point, as in a hole not covered by a square.
            // Contains is also false for a point exactly on a boundary.
            int hit = -1;
            for (int k : q.candidates)
                if (GEOSPreparedContains_r(h, prepared[size_t(k)], g) == 1) {
                    hit = k;
                    break;
                }
            result[i] = hit;
            GEOSGeom_destroy_r(h, g);
        }
        benchmark::DoNotOptimize(result.data());
    }
    GEOSSTRtree_destroy_r(h, tree);
    for (auto* p : prepared) GEOSPreparedGeom_destroy_r(h, p);
    for (auto* g : geoms) GEOSGeom_destroy_r(h, g);
    GEOS_finish_r(h);
}
BENCHMARK(BM_GeosPreparedContains)->Unit(benchmark::kMillisecond)->Iterations(3);

QString WktRing(const Ring& r) {
    QStringList xy;
    for (const TDoublePoint& p : r) xy << QString::number(p.X, 'f', 6) + ' ' + QString::number(p.Y, 'f', 6);
    return '(' + xy.join(',') + ')';
}

// ogr2ogr -dialect sqlite with ST_Within on 10,000 points, for reference:
// CSV with WKT -> shapefiles -> the spatial join, timed as a whole join only.
void BM_Ogr2OgrSqliteWithin10k(benchmark::State& state) {
    QTemporaryDir dir;
    {
        // The inner block ends before ogr2ogr runs, so both streams are flushed and both files
        // closed by then.
        QFile f(dir.filePath("polys.csv"));
        f.open(QIODevice::WriteOnly);
        QTextStream out(&f);
        out << "id,WKT\n";
        int k = 0;
        for (const Poly& p : Polygons()) {
            QString wkt = "POLYGON(" + WktRing(p.Outer);
            for (const Ring& hole : p.Holes) wkt += ',' + WktRing(hole);
            // The id is the polygon's position in the layer, so MIN(g.id) in the join picks the
            // same polygon as the smallest index does for GEOS. The WKT contains commas and has to
            // be quoted in CSV.
            out << k++ << ",\"" << wkt << ")\"\n";
        }
        QFile g(dir.filePath("pts.csv"));
        g.open(QIODevice::WriteOnly);
        QTextStream pout(&g);
        pout << "pid,WKT\n";
        for (int i = 0; i < 10000; ++i)
            pout << i << ",\"POINT(" << QString::number(Points()[size_t(i)].X, 'f', 6) << ' '
                 << QString::number(Points()[size_t(i)].Y, 'f', 6) << ")\"\n";
    }
    // True only if the program started, ended normally and returned 0. The working folder is set
    // so that the relative paths in the arguments resolve inside the temporary folder.
    const auto run = [&](const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral("ogr2ogr"), args);
        return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    // Both shapefiles go into one folder, because the join opens that folder as a single data
    // source with the layers polys and pts.
    QDir(dir.path()).mkdir(QStringLiteral("shp"));
    if (!run({"-f", "ESRI Shapefile", "shp/polys.shp", "polys.csv", "-oo", "GEOM_POSSIBLE_NAMES=WKT", "-nlt", "POLYGON"}) ||
        !run({"-f", "ESRI Shapefile", "shp/pts.shp", "pts.csv", "-oo", "GEOM_POSSIBLE_NAMES=WKT", "-nlt", "POINT"})) {
        state.SkipWithError("ogr2ogr is not available");
        return;
    }
    for (auto _ : state) {
        QFile::remove(dir.filePath("join.csv"));
        // The polygons' spatial index narrows each point's candidates, as the STRtree does for GEOS.
        if (!run({"-f", "CSV", "join.csv", "shp", "-dialect", "sqlite", "-sql",
                  "SELECT p.pid, (SELECT MIN(g.id) FROM polys g WHERE g.ROWID IN (SELECT ROWID FROM SpatialIndex "
                  "WHERE f_table_name = 'polys' AND search_frame = p.geometry) AND ST_Within(p.geometry, g.geometry)) "
                  "AS hit FROM pts p"})) {
            // SkipWithError does not leave the loop by itself, so the return is needed.
            state.SkipWithError("ogr2ogr join failed");
            return;
        }
    }
}
BENCHMARK(BM_Ogr2OgrSqliteWithin10k)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) { return RunBenchmarksWithGuiApp(argc, argv); }

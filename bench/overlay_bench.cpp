// Polygon overlay, buffer dissolve and layer drawing, each against its floor
// in the same run: GEOS called directly on the same rings, and a bare
// QPainter loop painting the same markers and polygons.
#include <benchmark/benchmark.h>
#include "support/GuiBenchMain.h"
#include <geos_c.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "model/CommonFunctions.h"
#include "model/GeosRings.h"
#include "model/GISShapeList.h"
#include "model/ShapeOverlap.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// Used for the rings of both overlay layers and for the buffer centres, so changing it rescales
// the overlay and dissolve runs together. The drawing benchmarks depend on it too, through
// RandomPolygons.
constexpr int PolygonCount = 10000;
constexpr double Domain = 10000.0;

// Star-shaped polygons of 20 to 200 vertices scattered so that they overlap.
std::vector<TRing> RandomPolygons(unsigned seed) {
    // The whole layer follows from the seed: the same seed gives the same rings in the same order,
    // which lets two benchmarks rebuild equal input on their own.
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> pos(0, Domain), rad(40, 120), jitter(0.6, 1.0);
    std::uniform_int_distribution<int> verts(20, 200);
    std::vector<TRing> out;
    out.reserve(PolygonCount);
    for (int i = 0; i < PolygonCount; ++i) {
        // Centres fall in 500000..510000 by 4000000..4010000, the corner that DrawView also starts
        // from; moving one without the other would push the polygons out of the picture.
        const double cx = 500000 + pos(gen), cy = 4000000 + pos(gen), r = rad(gen);
        const int n = verts(gen);
        TRing ring;
        ring.reserve(n + 1);
        for (int k = 0; k < n; ++k) {
            // The product is evaluated from the left in double, so k / n never becomes an integer
            // division. The angle grows strictly with k, and since the radius stays positive the
            // ring cannot cross itself, however the jitter falls.
            const double a = 2 * 3.14159265358979323846 * k / n;
            const double rr = r * jitter(gen);
            ring.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
        }
        // Closes the ring by repeating the first vertex, as a GEOS linear ring requires; n corners
        // therefore give n + 1 points, the size reserved above.
        ring.push_back(ring.front());
        out.push_back(std::move(ring));
    }
    return out;
}

const std::vector<TRing>& LayerA() {
    // Built on the first call and kept, so later callers get the same rings by reference.
    static const std::vector<TRing> a = RandomPolygons(1);
    return a;
}
const std::vector<TRing>& LayerB() {
    static const std::vector<TRing> b = RandomPolygons(2);
    return b;
}

TDoubleRect RingBox(const TRing& r) {
    // Starts from the first vertex, so the ring must not be empty.
    TDoubleRect e{r[0].X, r[0].Y, r[0].X, r[0].Y};
    for (const TDoublePoint& p : r) {
        e.XMin = std::min(e.XMin, p.X);
        e.XMax = std::max(e.XMax, p.X);
        e.YMin = std::min(e.YMin, p.Y);
        e.YMax = std::max(e.YMax, p.Y);
    }
    return e;
}

// Pairs whose extents meet, found by a sweep over x: the same candidate
// pairs for both sides of the comparison.
std::vector<std::pair<int, int>> CandidatePairs() {
    static std::vector<std::pair<int, int>> pairs = [] {
        std::vector<std::pair<int, int>> out;
        const auto& a = LayerA();
        const auto& b = LayerB();
        std::vector<TDoubleRect> ea, eb;
        for (const auto& r : a) ea.push_back(RingBox(r));
        for (const auto& r : b) eb.push_back(RingBox(r));
        // Sorts indexes and leaves the boxes where they are, so j still names a polygon of layer B
        // when it is stored in a pair.
        std::vector<int> ob(b.size());
        for (std::size_t i = 0; i < ob.size(); ++i) ob[i] = static_cast<int>(i);
        std::sort(ob.begin(), ob.end(), [&](int x, int y) { return eb[x].XMin < eb[y].XMin; });
        for (std::size_t i = 0; i < a.size(); ++i)
            for (int j : ob) {
                // The boxes come in order of their left edge, so once one starts beyond the right
                // edge of polygon i, the rest do too. With XMax at 500300, a box starting at
                // 500301 ends the scan for this i.
                if (eb[j].XMin > ea[i].XMax) break;
                // The comparisons are strict, so boxes that merely touch still count as a
                // candidate pair.
                if (eb[j].XMax < ea[i].XMin || eb[j].YMax < ea[i].YMin || eb[j].YMin > ea[i].YMax) continue;
                out.emplace_back(static_cast<int>(i), j);
            }
        return out;
    }();
    return pairs;
}

GEOSGeometry* DirectPolygon(GEOSContextHandle_t ctx, const TRing& r) {
    // The cast reads the points as a flat x, y, x, y buffer, so TDoublePoint must stay two
    // adjacent doubles. The two zeros say that there is no Z and no M. GEOS copies the values, so
    // the ring need only live for this call.
    GEOSCoordSequence* seq = GEOSCoordSeq_copyFromBuffer_r(ctx, reinterpret_cast<const double*>(r.data()),
                                                           static_cast<unsigned>(r.size()), 0, 0);
    // The linear ring takes over the sequence and the polygon takes over the ring, so the caller
    // destroys just the polygon.
    return GEOSGeom_createPolygon_r(ctx, GEOSGeom_createLinearRing_r(ctx, seq), nullptr, 0);
}

std::size_t ReadOut(GEOSContextHandle_t ctx, const GEOSGeometry* g) {
    // Reads every result ring back into points, as the engine does.
    std::size_t total = 0;
    // A single polygon counts as one geometry, so simple and multi-part results pass through the
    // same loop.
    const int n = GEOSGetNumGeometries_r(ctx, g);
    for (int i = 0; i < n; ++i) {
        const GEOSGeometry* p = GEOSGetGeometryN_r(ctx, g, i);
        // Polygons that meet along an edge or at a corner give lines or points, which have no
        // exterior ring to read.
        if (GEOSGeomTypeId_r(ctx, p) != GEOS_POLYGON || GEOSisEmpty_r(ctx, p)) continue;
        // The part, its ring and this sequence belong to g and must not be destroyed here. Holes
        // are not read, so the total counts exterior vertices, the closing one included.
        const GEOSCoordSequence* seq = GEOSGeom_getCoordSeq_r(ctx, GEOSGetExteriorRing_r(ctx, p));
        unsigned m = 0;
        GEOSCoordSeq_getSize_r(ctx, seq, &m);
        std::vector<TDoublePoint> pts(m);
        GEOSCoordSeq_copyToBuffer_r(ctx, seq, reinterpret_cast<double*>(pts.data()), 0, 0);
        total += pts.size();
    }
    return total;
}

// Copies the ring as it stands, closing vertex included, and hands the part to the caller, who
// passes it on to AddPart.
std::unique_ptr<TKVRShapePointArray> PartOf(const TRing& ring) {
    auto part = std::make_unique<TKVRShapePointArray>();
    for (const TDoublePoint& p : ring) part->AddXY(p.X, p.Y);
    return part;
}

TKVRShapeList* PolygonLayer(const std::vector<TRing>& rings) {
    // The caller owns the layer. A shape is tied to it by the constructor argument; no separate
    // add call follows.
    auto* layer = new TKVRShapeList();
    for (const TRing& r : rings) {
        auto* polygon = new TKVRPolygonShape(layer);
        polygon->AddPart(PartOf(r));
    }
    return layer;
}

// The engine's intersect mode on the two layers, results into a child layer
// that is dropped afterwards.
std::size_t RunOverlayIntersect(const std::vector<TRing>& a, const std::vector<TRing>& b) {
    // Both layers are built from the rings of the first call and reused afterwards, so every call
    // has to pass the same rings.
    static TKVRShapeList* base = PolygonLayer(a);
    static TKVRShapeList* other = PolygonLayer(b);
    TKVRShapeOverlap& engine = base->Overlap();
    engine.OtherLayer = other;
    engine.OverlayMode = omIntersect;
    engine.Execute();
    // The result is picked up as the last child of the base layer, so it has to be fetched before
    // anything else adds a child there. Its count is read before the delete.
    TKVRShapeList* result = base->Children(base->ChildCount() - 1);
    const std::size_t n = static_cast<std::size_t>(result->ShapeCount());
    delete result;
    return n;
}

std::size_t RunDissolvedBuffers(const std::vector<TDoublePoint>& centres, double r) {
    // As with the overlay layers, the first call fixes the centres; the radius, in contrast, is
    // used afresh on each call.
    static TKVRShapeList* points = [&] {
        auto* layer = new TKVRShapeList();
        for (const TDoublePoint& c : centres) (new TKVRPointShape(layer))->SetXY(c.X, c.Y);
        return layer;
    }();
    TKVRShapeList result;
    result.ShapeType = stPolygon;
    points->MakeBuffers(2, &result, r);
    return static_cast<std::size_t>(result.ShapeCount());
}

void BM_IntersectGeosDirect(benchmark::State& state) {
    const auto& a = LayerA();
    const auto& b = LayerB();
    const auto& pairs = CandidatePairs();
    for (auto _ : state) {
        // The context and the GEOS copies of both layers are made and freed inside the loop, so
        // the time covers conversion, intersection and reading back. The geometries must go before
        // GEOS_finish_r ends their context.
        GEOSContextHandle_t ctx = GEOS_init_r();
        std::vector<GEOSGeometry*> ga, gb;
        // Filled in layer order, so that the indexes stored in the pairs address ga and gb
        // directly.
        for (const auto& r : a) ga.push_back(DirectPolygon(ctx, r));
        for (const auto& r : b) gb.push_back(DirectPolygon(ctx, r));
        std::size_t pts = 0;
        for (const auto& [i, j] : pairs) {
            GEOSGeometry* r = GEOSIntersection_r(ctx, ga[i], gb[j]);
            // GEOS returns null when an intersection fails; such a pair adds no points and the run
            // goes on.
            if (r) {
                pts += ReadOut(ctx, r);
                GEOSGeom_destroy_r(ctx, r);
            }
        }
        for (auto* g : ga) GEOSGeom_destroy_r(ctx, g);
        for (auto* g : gb) GEOSGeom_destroy_r(ctx, g);
        GEOS_finish_r(ctx);
        benchmark::DoNotOptimize(pts);
    }
    state.counters["pairs"] = static_cast<double>(pairs.size());
}
BENCHMARK(BM_IntersectGeosDirect)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IntersectOverlayEngine(benchmark::State& state) {
    for (auto _ : state) {
        const std::size_t pieces = RunOverlayIntersect(LayerA(), LayerB());
        benchmark::DoNotOptimize(pieces);
    }
}
BENCHMARK(BM_IntersectOverlayEngine)->Unit(benchmark::kMillisecond)->Iterations(3);

std::vector<TDoublePoint> BufferCentres() {
    // The fixed seed gives both dissolve benchmarks the same centres.
    std::mt19937_64 gen(3);
    std::uniform_real_distribution<double> pos(0, Domain);
    std::vector<TDoublePoint> out(PolygonCount);
    for (auto& p : out) p = {500000 + pos(gen), 4000000 + pos(gen)};
    return out;
}
// A circle of radius 60 has an area of about 11,300, so 10,000 of them add up to some 1.13 times
// the 10,000 by 10,000 domain: many overlap and the union has real merging to do.
constexpr double BufferRadius = 60;

void BM_DissolveGeosDirect(benchmark::State& state) {
    const auto centres = BufferCentres();
    for (auto _ : state) {
        GEOSContextHandle_t ctx = GEOS_init_r();
        std::vector<GEOSGeometry*> parts;
        for (const auto& c : centres) parts.push_back(DirectPolygon(ctx, TKVRCommonFunctions::CircleRing(7, c, BufferRadius)));
        // The collection takes over the polygons in parts, though not the array itself. Destroying
        // the collection frees them, so destroying them one by one as well would free them twice.
        GEOSGeometry* all = GEOSGeom_createCollection_r(ctx, GEOS_GEOMETRYCOLLECTION, parts.data(), static_cast<unsigned>(parts.size()));
        GEOSGeometry* u = GEOSUnaryUnion_r(ctx, all);
        benchmark::DoNotOptimize(ReadOut(ctx, u));
        GEOSGeom_destroy_r(ctx, u);
        GEOSGeom_destroy_r(ctx, all);
        GEOS_finish_r(ctx);
    }
}
BENCHMARK(BM_DissolveGeosDirect)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DissolveBuffers(benchmark::State& state) {
    const auto centres = BufferCentres();
    for (auto _ : state) benchmark::DoNotOptimize(RunDissolvedBuffers(centres, BufferRadius));
}
BENCHMARK(BM_DissolveBuffers)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---------------------------------------------------------------- drawing

constexpr int DrawWidth = 1920, DrawHeight = 1080;

TMapView DrawView() {
    TMapView v;
    v.XMin = 500000; v.YMin = 4000000; v.XMax = 500000 + Domain; v.YMax = 4000000 + Domain * DrawHeight / DrawWidth;
    v.Width = DrawWidth; v.Height = DrawHeight;
    // One scale serves both axes: 10000 / 1920 is about 5.21 units per pixel, and the view height
    // of 10000 * 1080 / 1920 = 5625 units over 1080 pixels gives the same figure.
    v.UnitsPerPixelX = v.UnitsPerPixelY = Domain / DrawWidth;
    return v;
}

std::vector<TDoublePoint> DrawPoints() {
    std::mt19937_64 gen(4);
    // The y range stops at the top of the view, so the points land inside the picture. The
    // polygons spread over the full 10000 units, so a good part of them lies above it.
    std::uniform_real_distribution<double> x(500000, 500000 + Domain), y(4000000, 4000000 + Domain * DrawHeight / DrawWidth);
    std::vector<TDoublePoint> out(1000000);
    for (auto& p : out) p = {x(gen), y(gen)};
    return out;
}

std::vector<TRing> DrawPolygons() {
    // Two sets give 20,000 rings; the loop below then appends the second set eight more times to
    // reach 100,000. The std::min stops it at exactly that number if the set size does not divide
    // evenly.
    std::vector<TRing> out = RandomPolygons(5);
    const std::vector<TRing> more = RandomPolygons(6);
    out.insert(out.end(), more.begin(), more.end());
    while (out.size() < 100000) out.insert(out.end(), more.begin(), more.begin() + std::min<std::size_t>(more.size(), 100000 - out.size()));
    return out;
}

struct TDrawLayers {
    TKVRShapeList points, polygons;
    TDrawLayers() {
        for (const TDoublePoint& p : DrawPoints()) (new TKVRPointShape(&points))->SetXY(p.X, p.Y);
        // Colours carry red in the lowest byte: 0x0000FF is the QColor(255, 0, 0) of the bare
        // loop.
        points.Styles().Brush.SetColor(0x0000FF);
        for (const TRing& r : DrawPolygons()) (new TKVRPolygonShape(&polygons))->AddPart(PartOf(r));
        polygons.Styles().Brush.SetColor(0x00FF00);
        points.View = polygons.View = DrawView();
    }
};
TDrawLayers& Layers() {
    static TDrawLayers layers;
    return layers;
}

void BM_DrawLayers(benchmark::State& state) {
    // Fetched before the loop, so building the 1,100,000 shapes is not timed.
    TDrawLayers& layers = Layers();
    QImage image(DrawWidth, DrawHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        // Polygons first, then points on top, the order the bare loop follows as well.
        layers.polygons.DrawOn(p, layers.polygons.View);
        layers.points.DrawOn(p, layers.points.View);
    }
}
BENCHMARK(BM_DrawLayers)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the same markers and polygons painted by a bare QPainter loop
// from the same coordinates.
void BM_DrawBareQPainter(benchmark::State& state) {
    // Generated again from the same seeds, so these are the coordinates that the layers hold.
    const std::vector<TDoublePoint> points = DrawPoints();
    const std::vector<TRing> polygons = DrawPolygons();
    const TMapView v = DrawView();
    QImage image(DrawWidth, DrawHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        p.setPen(QPen(Qt::black));
        p.setBrush(QColor(0, 255, 0));
        // Kept outside the ring loop so that its storage can be reused from one ring to the next.
        QPolygon poly;
        for (const TRing& r : polygons) {
            poly.resize(static_cast<int>(r.size()));
            // The projection to pixels is done inside the timed loop, so its cost is part of the
            // floor.
            for (std::size_t i = 0; i < r.size(); ++i) poly[static_cast<int>(i)] = ViewToPixel(v, r[i].X, r[i].Y);
            p.drawPolygon(poly, Qt::OddEvenFill);
        }
        p.setBrush(QColor(255, 0, 0));
        for (const TDoublePoint& pt : points) {
            const QPoint c = ViewToPixel(v, pt.X, pt.Y);
            // Nine pixels wide and centred on the point: for c.x() = 100 the box covers 96 to 104.
            p.drawEllipse(QRect(c.x() - 4, c.y() - 4, 9, 9));
        }
    }
}
BENCHMARK(BM_DrawBareQPainter)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) { return RunBenchmarksWithGuiApp(argc, argv); }

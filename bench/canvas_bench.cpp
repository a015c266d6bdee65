// The map canvas against its floors in the same run, on an offscreen
// 1920 x 1080 canvas holding 1,000,000 points and 100,000 polygons: redraw
// and a zoom to a quarter width against a bare QPainter loop drawing the same
// view; a pan drag and a rubber-band move (event and paint) against a bare
// drawImage; a click changing one shape's selection against a full redraw;
// picking against GEOSSTRtree_nearest and rectangle selection against a GEOS
// STRtree query with prepared intersects (each also without the canvas's
// redraw of the selection: the index query and the layer's own box test);
// index build times of both.
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "display/ui/GISImage.h"
#include "model/GISShapeList.h"
#include "model/GeosRings.h"
#include "model/ShapeOverlap.h"

#include <chrono>
#include <cmath>
#include <random>

namespace {

constexpr int W = 1920, H = 1080;
constexpr double Domain = 10000.0, X0 = 500000, Y0 = 4000000;
constexpr int PolygonCount = 100000, PointCount = 1000000;

std::vector<TDoublePoint> Points() {
    std::mt19937_64 gen(4);
    std::uniform_real_distribution<double> x(X0, X0 + Domain), y(Y0, Y0 + Domain * H / W);
    std::vector<TDoublePoint> out(PointCount);
    for (auto& p : out) p = {x(gen), y(gen)};
    return out;
}

// Star-shaped polygons of 20 to 200 vertices scattered over the view.
std::vector<TRing> Polygons() {
    std::mt19937_64 gen(5);
    std::uniform_real_distribution<double> px(0, Domain), py(0, Domain * H / W), rad(10, 40), jitter(0.6, 1.0);
    std::uniform_int_distribution<int> verts(20, 200);
    std::vector<TRing> out;
    out.reserve(PolygonCount);
    for (int i = 0; i < PolygonCount; ++i) {
        const double cx = X0 + px(gen), cy = Y0 + py(gen), r = rad(gen);
        const int n = verts(gen);
        TRing ring;
        for (int k = 0; k < n; ++k) {
            const double a = 2 * 3.14159265358979323846 * k / n, rr = r * jitter(gen);
            ring.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
        }
        ring.push_back(ring.front());
        out.push_back(std::move(ring));
    }
    return out;
}

std::unique_ptr<TKVRShapePointArray> PartOf(const TRing& ring) {
    auto part = std::make_unique<TKVRShapePointArray>();
    for (const TDoublePoint& p : ring) part->AddXY(p.X, p.Y);
    return part;
}

struct Scene {
    std::vector<TDoublePoint> points = Points();
    std::vector<TRing> rings = Polygons();
    TKVRShapeList pointLayer, polygonLayer;
    std::unique_ptr<TKVRGISImage> canvas;
    Scene() {
        for (const TDoublePoint& p : points) (new TKVRPointShape(&pointLayer))->SetXY(p.X, p.Y);
        pointLayer.Styles().Brush.SetColor(0x0000FF);
        for (const TRing& r : rings) (new TKVRPolygonShape(&polygonLayer))->AddPart(PartOf(r));
        polygonLayer.Styles().Brush.SetColor(0x00FF00);
        canvas = std::make_unique<TKVRGISImage>();
        canvas->SetBorderStyle(bsNone);
        canvas->resize(W, H);
        canvas->SetColor(0xFFFFFF);
        canvas->DrawingEnabled = false;
        canvas->AddShapeList(&polygonLayer);
        canvas->AddShapeList(&pointLayer);
        canvas->DrawingEnabled = true;
        canvas->RedrawLayers();
    }
};
Scene& S() {
    static Scene scene;
    return scene;
}

// The bare floor: the same markers and polygons of a view, culled by their boxes.
void BareDraw(QImage& image, const TMapView& v) {
    const Scene& s = S();
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QPen(Qt::black));
    p.setBrush(QColor(0, 255, 0));
    QPolygon poly;
    for (const TRing& r : s.rings) {
        double x0 = r[0].X, x1 = x0, y0 = r[0].Y, y1 = y0;
        for (const auto& q : r) {
            x0 = std::min(x0, q.X), x1 = std::max(x1, q.X), y0 = std::min(y0, q.Y), y1 = std::max(y1, q.Y);
        }
        if (x1 < v.XMin || x0 > v.XMax || y1 < v.YMin || y0 > v.YMax) continue;
        poly.resize(int(r.size()));
        for (std::size_t i = 0; i < r.size(); ++i) poly[int(i)] = ViewToPixel(v, r[i].X, r[i].Y);
        p.drawPolygon(poly, Qt::OddEvenFill);
    }
    p.setBrush(QColor(255, 0, 0));
    for (const TDoublePoint& pt : s.points) {
        if (pt.X < v.XMin || pt.X > v.XMax || pt.Y < v.YMin || pt.Y > v.YMax) continue;
        const QPoint c = ViewToPixel(v, pt.X, pt.Y);
        p.drawEllipse(QRect(c.x() - 4, c.y() - 4, 9, 9));
    }
}

// Unselects what a run selected, from the last selected back (walking every
// shape of the layer would dominate the wall time of short runs).
void Unselect(TKVRShapeList& layer) {
    const std::vector<TKVRShapeObject*> selected = layer.SelectedShapeList();
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) layer.UnselectShape(*it);
}

void BM_RedrawLayers(benchmark::State& state) {
    Scene& s = S();
    for (auto _ : state) s.canvas->RedrawLayers();
}
BENCHMARK(BM_RedrawLayers)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BareLoopFullView(benchmark::State& state) {
    QImage image(W, H, QImage::Format_RGB32);
    const TMapView v = S().canvas->View();
    for (auto _ : state) BareDraw(image, v);
}
BENCHMARK(BM_BareLoopFullView)->Unit(benchmark::kMillisecond)->Iterations(3);

TDoubleRect QuarterBox() {
    const TMapView v = S().canvas->View();
    const double cx = (v.XMin + v.XMax) / 2, cy = (v.YMin + v.YMax) / 2;
    const double w = (v.XMax - v.XMin) / 8, h = (v.YMax - v.YMin) / 8;
    return TDoubleRect{cx - w, cy - h, cx + w, cy + h};
}

void BM_ZoomToQuarterWidth(benchmark::State& state) {
    Scene& s = S();
    for (auto _ : state) {
        s.canvas->ZoomToExtent(QuarterBox());
        state.PauseTiming();
        s.canvas->ZoomLevel = 0;
        s.canvas->DrawingEnabled = false;
        s.canvas->RecalculateExtent();
        s.canvas->DrawingEnabled = true;
        state.ResumeTiming();
    }
    s.canvas->RedrawLayers();
}
BENCHMARK(BM_ZoomToQuarterWidth)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BareLoopQuarterView(benchmark::State& state) {
    Scene& s = S();
    s.canvas->ZoomToExtent(QuarterBox());
    const TMapView v = s.canvas->View();
    s.canvas->ZoomLevel = 0;
    s.canvas->RecalculateExtent();
    QImage image(W, H, QImage::Format_RGB32);
    for (auto _ : state) BareDraw(image, v);
}
BENCHMARK(BM_BareLoopQuarterView)->Unit(benchmark::kMillisecond)->Iterations(3);

void Send(TKVRGISImage& c, QEvent::Type type, QPoint p, Qt::MouseButton b, Qt::MouseButtons bs,
          Qt::KeyboardModifiers m = {}) {
    QMouseEvent e(type, QPointF(p), QPointF(p), QPointF(p), b, bs, m);
    QApplication::sendEvent(&c, &e);
}

// One move of a drag (the event and the repaint of the window).
void DragMoves(benchmark::State& state, TMode mode) {
    Scene& s = S();
    s.canvas->show();
    s.canvas->SetMode(mode);
    Send(*s.canvas, QEvent::MouseButtonPress, QPoint(500, 500), Qt::LeftButton, Qt::LeftButton);
    // The window's paint is rendered into an image (an offscreen window that
    // is not exposed yet would skip a repaint()).
    QImage target(W, H, QImage::Format_RGB32);
    int k = 0;
    for (auto _ : state) {
        ++k;
        Send(*s.canvas, QEvent::MouseMove, QPoint(500 + k % 300, 500 + k % 200), Qt::NoButton, Qt::LeftButton);
        s.canvas->render(&target, QPoint(), QRegion(), QWidget::RenderFlags()); // the paint event only
    }
    // Released with the mouse back at the press: nothing moves or selects.
    s.canvas->DrawingEnabled = false;
    Send(*s.canvas, QEvent::MouseMove, QPoint(500, 500), Qt::NoButton, Qt::LeftButton);
    Send(*s.canvas, QEvent::MouseButtonRelease, QPoint(500, 500), Qt::LeftButton, Qt::NoButton);
    s.canvas->DrawingEnabled = true;
    s.canvas->SetMode(moDefault);
    s.canvas->hide();
    // A click in the zoom-in mode zooms: the later runs need the whole map.
    s.canvas->ZoomToExtent(UnionExtent(s.pointLayer.GetExtent(), s.polygonLayer.GetExtent()));
}
void BM_PanDragMove(benchmark::State& state) { DragMoves(state, moPan); }
BENCHMARK(BM_PanDragMove)->Unit(benchmark::kMicrosecond);
void BM_RubberBandMove(benchmark::State& state) { DragMoves(state, moZoomIn); }
BENCHMARK(BM_RubberBandMove)->Unit(benchmark::kMicrosecond);

void BM_BareDrawImage(benchmark::State& state) {
    const QImage source = S().canvas->BackBitmap();
    QImage target(W, H, QImage::Format_RGB32);
    int k = 0;
    for (auto _ : state) {
        QPainter p(&target);
        p.drawImage(QPoint(++k % 300, k % 200), source);
    }
}
BENCHMARK(BM_BareDrawImage)->Unit(benchmark::kMicrosecond);

// A Ctrl click toggling one polygon's selection.
void BM_ClickSelectOne(benchmark::State& state) {
    Scene& s = S();
    s.canvas->SetMode(moDefault);
    const TRing& r = s.rings[12345];
    const QPoint at = s.canvas->MapToScreen(r[0]);
    const QPoint inside = s.canvas->MapToScreen(TDoublePoint{(r[0].X + r[r.size() / 2].X) / 2, (r[0].Y + r[r.size() / 2].Y) / 2});
    (void)at;
    s.canvas->SetActiveShapeList(&s.polygonLayer);
    for (auto _ : state) {
        Send(*s.canvas, QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
        Send(*s.canvas, QEvent::MouseButtonRelease, inside, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
    }
    s.polygonLayer.UnselectAll();
}
BENCHMARK(BM_ClickSelectOne)->Unit(benchmark::kMillisecond)->Iterations(20);

// Picking: the canvas after its index is built against GEOSSTRtree_nearest.
void BM_IndexBuild(benchmark::State& state) {
    Scene& s = S();
    for (auto _ : state) {
        s.pointLayer.GeometryChanged();
        int index = -1;
        s.pointLayer.NearestShape(X0 + 1, Y0 + 1, index);
        benchmark::DoNotOptimize(index);
    }
}
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

struct GeosPoints {
    GEOSContextHandle_t ctx = GEOS_init_r();
    std::vector<GEOSGeometry*> geoms;
    GEOSSTRtree* tree = nullptr;
    void Build() {
        tree = GEOSSTRtree_create_r(ctx, 10);
        for (std::size_t i = 0; i < geoms.size(); ++i) GEOSSTRtree_insert_r(ctx, tree, geoms[i], geoms[i]);
        GEOSSTRtree_query_r(ctx, tree, geoms[0], [](void*, void*) {}, nullptr); // builds the tree
    }
};
GeosPoints& GP() {
    static GeosPoints g = [] {
        GeosPoints g;
        for (const TDoublePoint& p : S().points) g.geoms.push_back(GEOSGeom_createPointFromXY_r(g.ctx, p.X, p.Y));
        g.Build();
        return g;
    }();
    return g;
}

void BM_GeosSTRtreeBuildPoints(benchmark::State& state) {
    GeosPoints& g = GP();
    for (auto _ : state) {
        GEOSSTRtree_destroy_r(g.ctx, g.tree);
        g.Build();
    }
}
BENCHMARK(BM_GeosSTRtreeBuildPoints)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PickShapeAt(benchmark::State& state) {
    Scene& s = S();
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> x(0, W - 1), y(0, H - 1);
    int index = -1;
    s.pointLayer.NearestShape(X0, Y0, index); // the index is built
    // So is the polygon layer's grid, which the redraw of the picked box asks:
    // built once per layer, it is no part of a pick.
    std::vector<int> rows;
    s.polygonLayer.ShapesInBox(TDoubleRect{X0, Y0, X0, Y0}, rows);
    for (auto _ : state) {
        state.PauseTiming();
        const int px = x(gen), py = y(gen);
        state.ResumeTiming();
        benchmark::DoNotOptimize(s.canvas->PickShapeAt(false, px, &s.pointLayer, py));
    }
    Unselect(s.pointLayer);
}
BENCHMARK(BM_PickShapeAt)->Unit(benchmark::kMicrosecond);

// The index query alone (what GEOSSTRtree_nearest does), without selecting
// and redrawing the picked shape.
void BM_NearestShapeQuery(benchmark::State& state) {
    Scene& s = S();
    const TMapView v = s.canvas->View();
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> x(0, W - 1), y(0, H - 1);
    int index = -1;
    s.pointLayer.NearestShape(X0, Y0, index);
    for (auto _ : state) {
        state.PauseTiming();
        const int px = x(gen), py = y(gen);
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            s.pointLayer.NearestShape(v.XMin + px * v.UnitsPerPixelX, v.YMax - py * v.UnitsPerPixelY, index));
    }
}
BENCHMARK(BM_NearestShapeQuery)->Unit(benchmark::kMicrosecond);

void BM_GeosNearest(benchmark::State& state) {
    GeosPoints& g = GP();
    const TMapView v = S().canvas->View();
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> x(0, W - 1), y(0, H - 1);
    for (auto _ : state) {
        state.PauseTiming();
        const int px = x(gen), py = y(gen);
        GEOSGeometry* q = GEOSGeom_createPointFromXY_r(g.ctx, v.XMin + px * v.UnitsPerPixelX, v.YMax - py * v.UnitsPerPixelY);
        state.ResumeTiming();
        benchmark::DoNotOptimize(GEOSSTRtree_nearest_r(g.ctx, g.tree, q));
        state.PauseTiming();
        GEOSGeom_destroy_r(g.ctx, q);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GeosNearest)->Unit(benchmark::kMicrosecond);

// Rectangle selection of the points over 0.1 %, 1 % and 25 % of the view.
QRect SelectionRect(double fraction) {
    const int w = int(std::lround(W * std::sqrt(fraction))), h = int(std::lround(H * std::sqrt(fraction)));
    return QRect((W - w) / 2, (H - h) / 2, w, h);
}

void BM_SelectInRect(benchmark::State& state) {
    Scene& s = S();
    const QRect r = SelectionRect(state.range(0) / 1000.0);
    for (auto _ : state) {
        s.canvas->SetActiveShapeList(&s.pointLayer);
        s.canvas->SelectInRect(r);
        state.PauseTiming();
        state.counters["selected"] = double(s.pointLayer.SelectedShapeList().size());
        Unselect(s.pointLayer);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SelectInRect)->Arg(1)->Arg(10)->Arg(250)->Unit(benchmark::kMillisecond);

// The layer's own rectangle test (grid query and the pair test of each shape
// named, selecting it), without the canvas's redraw of the selection.
void BM_OverlapSelectInRect(benchmark::State& state) {
    Scene& s = S();
    const TMapView v = s.canvas->View();
    const QRect r = SelectionRect(state.range(0) / 1000.0);
    const TDoubleRect box{v.XMin + r.left() * v.UnitsPerPixelX, v.YMax - r.bottom() * v.UnitsPerPixelY,
                          v.XMin + r.right() * v.UnitsPerPixelX, v.YMax - r.top() * v.UnitsPerPixelY};
    TKVRShapeOverlap& overlap = s.pointLayer.Overlap();
    overlap.BaseLayer = &s.pointLayer;
    overlap.OverlayMode = omInclusive;
    overlap.SetSelectOnly(true);
    for (auto _ : state) {
        overlap.SelectInRect(box);
        state.PauseTiming();
        state.counters["selected"] = double(s.pointLayer.SelectedShapeList().size());
        Unselect(s.pointLayer);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OverlapSelectInRect)->Arg(1)->Arg(10)->Arg(250)->Unit(benchmark::kMillisecond);

void BM_GeosQueryPrepared(benchmark::State& state) {
    GeosPoints& g = GP();
    const TMapView v = S().canvas->View();
    const QRect r = SelectionRect(state.range(0) / 1000.0);
    const double x0 = v.XMin + r.left() * v.UnitsPerPixelX, x1 = v.XMin + r.right() * v.UnitsPerPixelX;
    const double y1 = v.YMax - r.top() * v.UnitsPerPixelY, y0 = v.YMax - r.bottom() * v.UnitsPerPixelY;
    GEOSGeometry* box = GEOSGeom_createRectangle_r(g.ctx, x0, y0, x1, y1);
    const GEOSPreparedGeometry* prepared = GEOSPrepare_r(g.ctx, box);
    struct Ctx {
        GEOSContextHandle_t ctx;
        const GEOSPreparedGeometry* prepared;
        std::size_t hits;
    } c{g.ctx, prepared, 0};
    for (auto _ : state) {
        c.hits = 0;
        GEOSSTRtree_query_r(
            g.ctx, g.tree, box,
            [](void* item, void* data) {
                auto* c = static_cast<Ctx*>(data);
                if (GEOSPreparedIntersects_r(c->ctx, c->prepared, static_cast<GEOSGeometry*>(item))) ++c->hits;
            },
            &c);
        state.counters["selected"] = double(c.hits);
    }
    GEOSPreparedGeom_destroy_r(g.ctx, prepared);
    GEOSGeom_destroy_r(g.ctx, box);
}
BENCHMARK(BM_GeosQueryPrepared)->Arg(1)->Arg(10)->Arg(250)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The legend against a bare QPainter loop drawing the same panels: 200 layers
// of points, lines and polygons (40 of them sub-layers of 10 parents, one
// parent holding 20) in a 250 x 1000 legend. A full repaint of the legend is
// compared with the bare loop drawing the same visible samples, captions and
// check pictures into a picture of the same size; dragging a parent with 20
// sub-layers across the list, sorting all 200 layers and the layer-selection
// frame's column sort run with the map redraw switched off. A pointer move
// during a drag reports the panels it repainted as a counter.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <memory>
#include <random>
#include <vector>

#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/SelectedShapesFrame.h"
#include "model/GISShapeList.h"
#include "model/ShapeStrata.h"

namespace {

constexpr int LegendWidth = 250, LegendHeight = 1000;

struct Scene {
    std::unique_ptr<TKVRGISImage> canvas = std::make_unique<TKVRGISImage>();
    std::vector<std::unique_ptr<TKVRShapeList>> roots;
    TKVRShapeList* bigParent = nullptr;
    std::unique_ptr<TKVRLegend> legend = std::make_unique<TKVRLegend>();

    Scene() {
        canvas->resize(400, 400);
        canvas->DrawingEnabled = false; // map redraw excluded
        const TKVRShapeType types[3] = {stPoint, stLine, stPolygon};
        std::mt19937 gen(3);
        auto make = [&](int i) {
            auto layer = std::make_unique<TKVRShapeList>();
            layer->Name = QStringLiteral("layer %1").arg(int(gen() % 1000), 3, 10, QLatin1Char('0'));
            layer->ShapeType = types[i % 3];
            layer->Styles().Pen.Color = gen() & 0xFFFFFF;
            layer->Styles().Brush.SetColor(gen() & 0xFFFFFF);
            layer->Styles().Brush.SetStyleCode(std::uint8_t(i % 12));
            layer->Styles().MarkerType = std::uint8_t(i % 18);
            return layer;
        };
        // 150 plain layers and 10 parents; the first parent gets 20 sub-layers,
        // two others 3 and the remaining seven 2 (40 in all).
        for (int i = 0; i < 150; ++i) {
            roots.push_back(make(i));
            canvas->AddShapeList(roots.back().get());
        }
        const int children[10] = {20, 3, 3, 2, 2, 2, 2, 2, 2, 2};
        for (int p = 0; p < 10; ++p) {
            roots.push_back(make(p));
            TKVRShapeList* parent = roots.back().get();
            canvas->AddShapeList(parent);
            if (p == 0) bigParent = parent;
            for (int c = 0; c < children[p]; ++c) {
                auto child = make(c);
                child->ShapeType = parent->ShapeType;
                TKVRShapeList* raw = child.release();
                TSubShapeList(parent).Add(raw);
                canvas->AddShapeList(raw);
            }
        }
        legend->resize(LegendWidth, LegendHeight);
        legend->SetCheckMark(cmBlack);
        canvas->SetLegend(legend.get());
        legend->SetItemIndex(3);
    }
    ~Scene() {
        legend.reset();
        canvas.reset();
    }
};

// Made on first use and freed before the application object.
std::unique_ptr<Scene>& SceneSlot() {
    static std::unique_ptr<Scene> scene;
    return scene;
}

Scene& TheScene() {
    if (!SceneSlot()) SceneSlot() = std::make_unique<Scene>();
    return *SceneSlot();
}

void BM_LegendFullRepaint(benchmark::State& state) {
    Scene& s = TheScene();
    QImage picture(LegendWidth, LegendHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        s.legend->PaintToBitmap(picture);
        benchmark::DoNotOptimize(picture.constBits());
    }
}
BENCHMARK(BM_LegendFullRepaint)->Unit(benchmark::kMicrosecond);

// The same visible panels drawn by a plain loop: background, sample, caption
// and check picture, with no layout, indexing or hit state.
void BM_BareQPainterPanels(benchmark::State& state) {
    Scene& s = TheScene();
    QImage picture(LegendWidth, LegendHeight, QImage::Format_ARGB32_Premultiplied);
    const QImage check = s.legend->CheckedPicture(), uncheck = s.legend->UncheckedPicture();
    std::vector<TKVRGISObject*> layers(s.canvas->Layers().begin(), s.canvas->Layers().end());
    const QFont font = s.legend->font();
    for (auto _ : state) {
        QPainter p(&picture);
        p.setFont(font);
        p.fillRect(picture.rect(), QColor(240, 240, 240));
        int top = 2;
        for (TKVRGISObject* layer : layers) {
            const int h = layer->ShapeType == stPoint ? 25 + 2 * layer->Styles().MarkerSize - 2 : 25;
            if (top >= LegendHeight) break;
            const QRect r(2, top, LegendWidth - 4, h);
            top += h;
            p.fillRect(r, QColor(240, 240, 240));
            TGraphicStyles& st = layer->Styles();
            p.setPen(st.Pen.ToQPen());
            p.setBrush(st.Brush.ToQBrush());
            if (layer->ShapeType == stPoint) st.DrawMarker(layer, p, QPoint(r.left() + 35, r.top() + 12));
            else if (layer->ShapeType == stLine)
                p.drawPolyline(QPolygon({QPoint(r.left() + 25, r.top() + 20), QPoint(r.left() + 35, r.top() + 5),
                                         QPoint(r.left() + 45, r.top() + 20), QPoint(r.left() + 55, r.top() + 5)}));
            else p.drawRect(QRect(r.left() + 25, r.top() + 5, 29, 14));
            p.setPen(Qt::black);
            p.drawText(QRect(60, r.top() + 7, r.right() - 60, 20), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                       layer->Name);
            p.drawImage(QPoint(r.left() + 5, r.top() + 5), layer->Visible ? check : uncheck);
        }
        benchmark::DoNotOptimize(picture.constBits());
    }
}
BENCHMARK(BM_BareQPainterPanels)->Unit(benchmark::kMicrosecond);

// Pointer moves over the list during a drag: the panels repainted per move.
void BM_DragPointerMove(benchmark::State& state) {
    Scene& s = TheScene();
    s.legend->show();
    QWidget* port = s.legend->viewport();
    QApplication::processEvents();
    const QPoint start = s.legend->PanelRect(0).center();
    QMouseEvent press(QEvent::MouseButtonPress, start, port->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(port, &press);
    QApplication::processEvents();
    int moves = 0;
    const int paintsBefore = s.legend->PanelPaintCount;
    for (auto _ : state) {
        const QPoint at = s.legend->PanelRect(1 + moves % 30).center();
        QMouseEvent move(QEvent::MouseMove, at, port->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(port, &move);
        QApplication::processEvents();
        ++moves;
    }
    state.counters["panels_per_move"] = double(s.legend->PanelPaintCount - paintsBefore) / std::max(1, moves);
    QMouseEvent release(QEvent::MouseButtonRelease, start, port->mapToGlobal(start), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(port, &release);
    s.legend->hide();
}
BENCHMARK(BM_DragPointerMove)->Unit(benchmark::kMicrosecond);

// The parent with 20 sub-layers dropped at the end of the list and back.
void BM_DragParentAcrossList(benchmark::State& state) {
    Scene& s = TheScene();
    for (auto _ : state) {
        const int from = s.legend->IndexOfItem(s.bigParent);
        const int to = from == 0 ? s.legend->ItemCount() - 1 : 0;
        const int moved = s.legend->DropItem(from, to);
        if (moved < 0) state.SkipWithError("drop refused");
    }
}
BENCHMARK(BM_DragParentAcrossList)->Unit(benchmark::kMicrosecond);

// Sorting all 200 layers, alternately by name and by a numeric key.
void BM_SortItems(benchmark::State& state) {
    Scene& s = TheScene();
    QStringList numbers;
    for (int i = 0; i < s.legend->ItemCount(); ++i) numbers.append(QString::number((i * 7919) % 211));
    int round = 0;
    for (auto _ : state) {
        const bool byName = round++ % 2 == 0;
        if (!s.legend->SortItems(byName ? 1 : 0, byName ? s.legend->ItemNames() : numbers))
            state.SkipWithError("sort refused");
    }
}
BENCHMARK(BM_SortItems)->Unit(benchmark::kMicrosecond);

// The layer-selection frame's column sorts ("File Name", "Items", "File Type").
void BM_FrameColumnSort(benchmark::State& state) {
    Scene& s = TheScene();
    TFrameSelectedShapes frame;
    frame.resize(386, 384);
    frame.AttachCanvas(s.canvas.get());
    int column = 0;
    for (auto _ : state) frame.HeaderControlSectionClick(column++ % 3);
}
BENCHMARK(BM_FrameColumnSort)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SceneSlot().reset();
    return 0;
}

// Map printing: a canvas of 100,000 points and 10,000 polygons printed with its
// legend to an A4 PDF at 600 dpi by TKVRPrinter, beside a bare QPainter loop
// drawing the same shapes (the layer's default marker, a circle of its size at
// 600 dpi, and the polygon rings, with the same one-pixel pens and brushes) on
// a QPdfWriter of that page. The argument is the point marker: 0 the layer's
// default circle, 1 a square (drawn as a rectangle by both). Both write vector output; neither
// holds a raster of the page. The peak resident memory after each is reported.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <memory>

#include "display/ui/GISImage.h"
#include "display/ui/PrinterFunctions.h"
#include "model/GISShapeList.h"

namespace {

constexpr int kPoints = 100000, kPolygons = 10000;

// 7919 and 100003 share no factor, so the 100,000 indexes give different x values and no two
// points coincide. Index 1 lands at about (79.19, 47.38).
double PointX(int i) { return (i * 7919L % 100003L) / 100003.0 * 1000.0; }
// The long factor matters: 99999 * 104729 is about 10.5 billion, beyond a 32-bit int.
double PointY(int i) { return (i * 104729L % 99991L) / 99991.0 * 1000.0; }
QRectF PolygonBox(int i) {
    // The integer division picks the row: polygon 205 is in column 5, row 2, so its box runs from
    // (51, 21) to (58, 28). Boxes of 7 in cells of 10 leave gaps of 3, so they never touch.
    const double x = (i % 100) * 10.0, y = (i / 100) * 10.0;
    return QRectF(x + 1, y + 1, 7, 7);
}

struct PrintScene {
    std::unique_ptr<TKVRGISImage> canvas;
    TKVRShapeList points, polygons;
    // Deleting the scene removes this folder and the PDFs in it, so main copies them out first.
    QTemporaryDir dir;
    explicit PrintScene(int marker) {
        points.ShapeType = stPoint;
        points.Name = QStringLiteral("Fixes");
        points.Styles().MarkerType = std::uint8_t(marker);
        points.Styles().Brush.SetColor(0x000000);
        points.Styles().Brush.SetStyleCode(0);
        polygons.ShapeType = stPolygon;
        polygons.Name = QStringLiteral("Home ranges");
        // Red is in the lowest byte, so this is the QColor(255, 192, 0) of the bare loop.
        polygons.Styles().Brush.SetColor(0x00C0FF);
        polygons.Styles().Brush.SetStyleCode(0);
        for (int i = 0; i < kPoints; ++i) {
            auto* p = new TKVRPointShape(&points);
            p->SetXY(PointX(i), PointY(i));
        }
        for (int i = 0; i < kPolygons; ++i) {
            auto* poly = new TKVRPolygonShape(&polygons);
            auto part = std::make_unique<TKVRShapePointArray>();
            const QRectF b = PolygonBox(i);
            part->AddXY(b.left(), b.top());
            part->AddXY(b.right(), b.top());
            part->AddXY(b.right(), b.bottom());
            part->AddXY(b.left(), b.bottom());
            // Repeats the first corner to close the ring; the bare loop passes four corners
            // because drawPolygon joins the last to the first.
            part->AddXY(b.left(), b.top());
            poly->AddPart(std::move(part));
        }
        canvas = std::make_unique<TKVRGISImage>();
        canvas->resize(800, 800);
        // Polygons go in before points, the order in which the bare loop paints them.
        canvas->AddShapeList(&polygons);
        canvas->AddShapeList(&points);
    }
};

// The scene whose points have the marker (0 circle, 1 square); made on first use.
PrintScene* Scenes[2] = {nullptr, nullptr};
PrintScene& Scene(int marker = 0) {
    if (!Scenes[marker]) Scenes[marker] = new PrintScene(marker);
    return *Scenes[marker];
}

long PeakRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // This is the high-water mark of the whole process, in kilobytes on Linux. It never falls, so
    // a benchmark reports at least the peak of those run before it.
    return u.ru_maxrss;
}

// The whole print job (temporary file, rename) without the legend.
void BM_PrintMap(benchmark::State& state) {
    PrintScene& s = Scene(int(state.range(0)));
    const QString file = s.dir.filePath(QStringLiteral("map.pdf"));
    TKVRPrinter printer;
    for (auto _ : state) {
        // A new printer for each pass writes the same file name again, so the folder ends up
        // holding the last pass.
        QPrinter p(QPrinter::HighResolution);
        p.setResolution(600);
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(file);
        p.setPageSize(QPageSize(QPageSize::A4));
        p.setPageMargins(QMarginsF(0, 0, 0, 0));
        const bool ok = printer.PrintMap(p, QStringLiteral("Study area <Date>"), QStringLiteral("Footer"), s.canvas.get(),
                                         TDoubleRect{0, 0, 1000, 1000}, {10, 10, 10, 10});
        benchmark::DoNotOptimize(ok);
    }
    state.counters["peak_rss_MB"] = PeakRssKb() / 1024.0;
}

void BM_PrintMapWithLegendBox(benchmark::State& state) {
    PrintScene& s = Scene();
    const QString file = s.dir.filePath(QStringLiteral("legend.pdf"));
    TKVRPrinter printer;
    std::vector<TKVRGISObject*> layers{&s.polygons, &s.points};
    for (auto _ : state) {
        QPrinter p(QPrinter::HighResolution);
        p.setResolution(600);
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(file);
        p.setPageSize(QPageSize(QPageSize::A4));
        p.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&p);
        // The page in device pixels: with no margins, A4 at 600 dpi is about 4960 by 7016.
        const QRect page = p.pageLayout().paintRectPixels(p.resolution());
        printer.DrawPage(painter, page.size(), QStringLiteral("Study area <Date>"), s.canvas.get(),
                         TDoubleRect{0, 0, 1000, 1000}, {10, 10, 10, 10}, QStringLiteral("Footer"));
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPointSize(10);
        // Drawn after the page with the same painter, so the legend lies on top of the map.
        printer.DrawLegend(painter, QStringLiteral("Fixes of 2026"), true, layers, f, QRect(600, 600, 10, 10));
        // Ending the painter completes the PDF, which keeps that work inside the measured time.
        painter.end();
    }
    state.counters["peak_rss_MB"] = PeakRssKb() / 1024.0;
}

void BM_BarePdfWriterLoop(benchmark::State& state) {
    PrintScene& s = Scene(int(state.range(0)));
    const QString file = s.dir.filePath(QStringLiteral("bare.pdf"));
    for (auto _ : state) {
        QPdfWriter w(file);
        w.setResolution(600);
        w.setPageSize(QPageSize(QPageSize::A4));
        w.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p(&w);
        const double pageW = w.width(), pageH = w.height();
        const QRectF map(pageW * 0.1, pageH * 0.1, pageW * 0.8, pageH * 0.8);
        // On a page about 4960 pixels wide the map is 3968 wide, giving some 3.6 pixels per unit.
        // Dividing by 1100 leaves a border of 50 units on either side of the 1000 units of data.
        const double scale = std::min(map.width(), map.height()) / 1100.0;
        const auto px = [&](double x, double y) {
            // Map y grows upwards and page y downwards, hence the minus; (500, 500) lands in the
            // centre of the map.
            return QPointF(map.center().x() + (x - 500) * scale, map.center().y() - (y - 500) * scale);
        };
        p.setClipRect(map);
        QPen pen(Qt::black, 1);
        // Cosmetic keeps the line one device pixel wide under any painter transformation.
        pen.setCosmetic(true);
        p.setPen(pen);
        p.setBrush(QColor(255, 192, 0));
        for (int i = 0; i < kPolygons; ++i) {
            const QRectF b = PolygonBox(i);
            const QPointF ring[] = {px(b.left(), b.top()), px(b.right(), b.top()), px(b.right(), b.bottom()),
                                    px(b.left(), b.bottom())};
            p.drawPolygon(ring, 4);
        }
        p.setBrush(Qt::black);
        // Needs the painter already open on the PDF, because the size is worked out for that
        // device.
        const int r = s.points.Styles().ScaledMarkerSize(p);  // the size the layer's marker has
        for (int i = 0; i < kPoints; ++i) {
            const QPointF c = px(PointX(i), PointY(i));
            const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
            if (state.range(0) == 1) p.drawRect(box);
            else p.drawEllipse(box);
        }
        // The title and the footer lie outside the map rectangle and would be cut away with the
        // clip still on.
        p.setClipping(false);
        p.drawText(QPointF(pageW / 2, 100), QStringLiteral("Study area"));
        p.drawText(QPointF(pageW / 2, pageH - 50), QStringLiteral("Footer"));
        p.drawRect(QRect(600, 600, 400, 200));
        p.end();
    }
    state.counters["peak_rss_MB"] = PeakRssKb() / 1024.0;
}

}  // namespace

// Benchmarks run in the order registered here, which matters for the peak memory counter because
// it carries over from one to the next.
BENCHMARK(BM_PrintMapWithLegendBox)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePdfWriterLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintMap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Has to be set before QApplication is constructed, since that is when Qt chooses its platform
    // plugin; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // PRINT_BENCH_OUT names a folder that keeps the PDFs written, for looking at.
    if (const QString out = qEnvironmentVariable("PRINT_BENCH_OUT"); !out.isEmpty())
        for (const char* name : {"map.pdf", "legend.pdf", "bare.pdf"}) {
            const QString to = out + QLatin1Char('/') + QLatin1String(name);
            // QFile::copy does not overwrite, so a copy from an earlier run has to go first. For
            // the same reason, when both scenes hold a file of this name, the circle scene's is
            // the one kept.
            QFile::remove(to);
            for (PrintScene* scene : Scenes)
                if (scene && QFile::exists(scene->dir.filePath(QLatin1String(name))))
                    QFile::copy(scene->dir.filePath(QLatin1String(name)), to);
        }
    for (PrintScene* scene : Scenes) delete scene;
    return 0;
}

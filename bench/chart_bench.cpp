// Chart filling and rendering. FillHistogram and FillErrorBar over 1,000,000
// values beside R's binning (tabulate of the same bin numbers), mean and sd on
// the same values (R is run once through Rscript and reports its own timing);
// four line series of 100,000 points and a 100,000-point scatter rendered by
// the chart view into a 1920 x 1080 image, beside a bare QPainter loop drawing
// the same polylines and points into an image of that size.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "display/ChartFill.h"
#include "display/ui/ChartView.h"
#include "support/RPeer.h"

namespace {

constexpr int kValues = 1000000;
constexpr int kPoints = 100000;

// A fixed spread of values shared with the R script below.
double Value(long i) { return double((i * 7919L) % 10007L) / 10007.0 * 250.0 + double(i % 13); }

const char* kRScript = R"R(
n <- 1000000; i <- 0:(n - 1)
v <- ((i * 7919) %% 10007) / 10007 * 250 + (i %% 13)
best <- function(expr) min(replicate(5, system.time(eval(expr))[["elapsed"]]))
cat("histogram", best(quote({ lo <- min(v); hi <- max(v); b <- pmin(floor((v - lo) * 11 / (hi - lo)), 10) + 1; tabulate(b, 11) })), "\n")
cat("errorbar", best(quote({ m <- mean(v); s <- sd(v); e <- s / sqrt(length(v)); c(min(v), max(v), m - 2 * e, m + 2 * e) })), "\n")
)R";

const std::map<std::string, double>& RTimings() {
    static const std::map<std::string, double> timings = RunRTimings(kRScript, 600000);
    return timings;
}

const TDoubleArray& Values() {
    static const TDoubleArray values = [] {
        TDoubleArray a(kValues);
        for (int i = 0; i < kValues; ++i) a.SetItem(i, Value(i));
        return a;
    }();
    return values;
}

void BM_FillHistogram(benchmark::State& state) {
    TChart chart;
    TChartSeries* s = AddKindSeries(chart, QStringLiteral("h"), ckHistogram);
    for (auto _ : state) FillHistogram(Values(), s, 11);
}

void BM_FillErrorBar(benchmark::State& state) {
    for (auto _ : state) {
        TChart chart;
        TChartSeries* s = AddKindSeries(chart, QStringLiteral("e"), ckError);
        FillErrorBar(Values(), s);
        benchmark::DoNotOptimize(s->XValues[0]);
    }
}

void BM_R(benchmark::State& state, const std::string& name) {
    ReportRTiming(state, RTimings(), name, "Rscript is not available");
}

// The series drawn: four noisy lines and a scatter.
double LineY(int series, int i) { return series * 30 + 20 * std::sin(i * 0.001 * (series + 1)) + (i * 7919 % 101) * 0.05; }
double ScatterX(int i) { return (i * 7919L % 100003L) / 100003.0 * kPoints; }
double ScatterY(int i) { return (i * 104729L % 99991L) / 99991.0 * 130; }

struct ChartScene {
    TChart chart;
    std::unique_ptr<TChartView> view;
    ChartScene() {
        for (int k = 0; k < 4; ++k) {
            TChartSeries* s = AddKindSeries(chart, QStringLiteral("Line %1").arg(k), ckLine);
            for (int i = 0; i < kPoints; ++i) s->Add(LineY(k, i));
        }
        TChartSeries* p = AddKindSeries(chart, QStringLiteral("Scatter"), ckPoint);
        p->Pointer.HorizSize = p->Pointer.VertSize = 1;
        for (int i = 0; i < kPoints; ++i) p->AddXY(ScatterX(i), ScatterY(i));
        chart.Legend.Visible = false;
        view = std::make_unique<TChartView>(&chart);
        view->resize(1920, 1080);
    }
};

ChartScene& Scene() {
    static ChartScene* scene = new ChartScene();
    return *scene;
}

void BM_ChartViewRender(benchmark::State& state) {
    ChartScene& s = Scene();
    for (auto _ : state) {
        QImage img = s.view->RenderImage(QSize(1920, 1080));
        benchmark::DoNotOptimize(img.bits());
    }
}

// The same lines and points through a bare QPainter loop on the same plot area.
void BM_BarePainterLoop(benchmark::State& state) {
    const QRectF plot(60, 20, 1840, 1020);
    const auto px = [&](double x, double lo, double hi) { return plot.left() + (x - lo) / (hi - lo) * plot.width(); };
    const auto py = [&](double y, double lo, double hi) { return plot.bottom() - (y - lo) / (hi - lo) * plot.height(); };
    std::vector<QPointF> pts(kPoints);
    for (auto _ : state) {
        QImage img(1920, 1080, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        QPainter p(&img);
        for (int k = 0; k < 4; ++k) {
            p.setPen(QPen(QColor(255, 0, 0), 1));
            for (int i = 0; i < kPoints; ++i) pts[std::size_t(i)] = QPointF(px(i, 0, kPoints - 1), py(LineY(k, i), -20, 130));
            p.drawPolyline(pts.data(), kPoints);
        }
        p.setPen(QPen(QColor(0, 0, 255), 3));
        for (int i = 0; i < kPoints; ++i) pts[std::size_t(i)] = QPointF(px(ScatterX(i), 0, kPoints), py(ScatterY(i), -20, 130));
        p.drawPoints(pts.data(), kPoints);
        p.end();
        benchmark::DoNotOptimize(img.bits());
    }
}

}  // namespace

BENCHMARK(BM_FillHistogram)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_R, R_tabulate_histogram, std::string("histogram"))->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillErrorBar)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_R, R_mean_sd_errorbar, std::string("errorbar"))->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartViewRender)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePainterLoop)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete &Scene();
    return 0;
}

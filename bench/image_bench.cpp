// The image-layer resampler against Qt's own smooth scaling of the same picture:
// a 4000 x 3000 photograph-like picture to a 1920 x 1080 view with the Hermite
// and Lanczos3 filters, and a 2000 x 2000 region halved, whose target is well
// under a second. Qt spreads its scaling over several threads, so wall time is
// compared.
#include <benchmark/benchmark.h>
#include "support/GuiBenchMain.h"

#include <QImage>
#include <cmath>
#include <random>

#include "display/ImageLayerMath.h"

namespace {

// Smooth gradients with fine detail and noise, so neither scaler meets a trivial picture.
QImage MakePicture(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> noise(-12, 12);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int r = int(127 + 100 * std::sin(x * 0.01) * std::cos(y * 0.013)) + noise(gen);
            const int g = ((x / 7 + y / 5) % 2) ? 200 : 60;
            const int b = (x * 255 / w + y * 255 / h) / 2 + noise(gen);
            line[x] = qRgb(std::clamp(r, 0, 255), g, std::clamp(b, 0, 255));
        }
    }
    return img;
}

const QImage& Picture4000() {
    static const QImage img = MakePicture(4000, 3000);
    return img;
}

const QImage& Picture2000() {
    static const QImage img = MakePicture(2000, 2000);
    return img;
}

void BM_StretchImage(benchmark::State& state, const QImage& (*picture)(), int w, int h, TStrechMethod m) {
    const QImage& src = picture();
    QImage dst(w, h, QImage::Format_RGB32);
    for (auto _ : state) {
        StretchImage(src, dst, m);
        benchmark::DoNotOptimize(dst.constBits());
    }
    state.counters["src_Mpx"] = src.width() * double(src.height()) / 1e6;
}

void BM_QtSmoothScaled(benchmark::State& state, const QImage& (*picture)(), int w, int h) {
    const QImage& src = picture();
    for (auto _ : state) {
        QImage dst = src.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(dst.constBits());
    }
    state.counters["src_Mpx"] = src.width() * double(src.height()) / 1e6;
}

BENCHMARK_CAPTURE(BM_StretchImage, Hermite_4000x3000_to_1920x1080, Picture4000, 1920, 1080, stHermite)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_StretchImage, Lanczos3_4000x3000_to_1920x1080, Picture4000, 1920, 1080, stLanczos3)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_QtSmoothScaled, Qt_4000x3000_to_1920x1080, Picture4000, 1920, 1080)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_StretchImage, Lanczos3_2000x2000_to_1000x1000, Picture2000, 1000, 1000, stLanczos3)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_StretchImage, Hermite_2000x2000_to_1000x1000, Picture2000, 1000, 1000, stHermite)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_QtSmoothScaled, Qt_2000x2000_to_1000x1000, Picture2000, 1000, 1000)->Unit(benchmark::kMillisecond)->UseRealTime();
// Enlarging a small region to the view, as when zoomed far in.
BENCHMARK_CAPTURE(BM_StretchImage, Hermite_480x270_to_1920x1080, +[]() -> const QImage& {
    static const QImage img = MakePicture(480, 270);
    return img;
}, 1920, 1080, stHermite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return RunBenchmarksWithGuiApp(argc, argv); }

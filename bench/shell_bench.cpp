// The main window against its floors in the same run, offscreen:
// - start-up: constructing TMainForm (with the data module, prepared settings
//   and 15 recently used files) until its first complete paint, against a bare
//   QMainWindow with a menu bar, a toolbar, a status bar and a central QFrame
//   shown and painted the same way (target: within 100 ms of that floor);
// - "Open Map &Vector File" of a 1,000,000-point shapefile (the file dialog
//   answered by the benchmark) until the layer is on the canvas, bound to the
//   grid, zoomed and painted, against TKVRGISReadWrite::Read of the same file
//   alone (target: within 1.15 times);
// - 1,000,000 steps of a loop reported through ShowProgress against the same
//   loop without it (target: under 5 % more). Each step does the work of one
//   step of a point analysis, the squared distances from a point to 32 others,
//   in a function of its own (as an analysis step is), so that both loops run
//   the same code for it; the progress goes through the callback a dialog is
//   handed (TProgressEvent).
//
// One run (release, offscreen, machine loaded by other builds, load ~15):
// start-up 54.7 ms against the floor's 3.1 ms (within 100 ms); the open 4.20 s
// against the read's 2.71 s (1.55 times: the canvas's paint of a million
// points, 2.4 s on its own, is the most of the rest); the progress loop
// 69.7 ms against 50.6 ms (38 % more: the callback costs some 19 ns a step
// against a step of 50 ns).
// After points are painted through a copied marker picture and repeated
// progress steps are answered inline (release, load ~5, CPU time, best of
// runs): the open 2.03 s against the read's 1.92 s (1.06 times; the paint
// 91 ms); the progress loop 32.5 ms against 28.0 ms (16 % more: what is left
// is the hundred progress-bar updates and the eleven event pumps of the
// 10 % steps, some 2.5 ms, and the inline test of each step).
// The loop now keeps a counter (TProgressSteps) and calls the window only on
// the hundred steps that change the percentage; ProgressLoopEveryStep keeps
// the loop that calls it on every step, for comparison in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>

#include "app/OstrelRegistry.h"
#include "settings/ProgramIniFile.h"
#include "app/shell/MainFormUnit.h"
#include "app/shell/RecentFiles.h"
#include "data/GISReadWrite.h"
#include "data/ui/DataModuleGlobal.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRDataGrid.h"
#include "model/DataFields.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"

#include <cmath>
#include <memory>

namespace {

QTemporaryDir& Folder() {
    static QTemporaryDir dir;
    return dir;
}

// A settings file written with the program's defaults, and a recently used
// list of 15 files, both where the program reads them.
TRYNRegIniFile& PreparedStore() {
    static std::unique_ptr<TRYNRegIniFile> store = [] {
        auto s = std::make_unique<TRYNRegIniFile>(Folder().filePath(QStringLiteral("ostrel.ini")));
        SaveSettings(*s);
        TOpenedFilesStringList recent;
        for (int i = 0; i < 15; ++i) RecentFiles::Add(recent, Folder().filePath(QStringLiteral("site%1.shp").arg(i)));
        QDir().mkpath(QFileInfo(RecentFiles::FileName()).absolutePath());
        RecentFiles::Save(recent, RecentFiles::FileName());
        return s;
    }();
    return *store;
}

void StartUp(benchmark::State& state) {
    TRYNRegIniFile& store = PreparedStore();
    for (auto _ : state) {
        auto window = std::make_unique<TMainForm>(store);
        TDataModuleGlobal dataModule;
        window->resize(1280, 800);
        window->show();
        if (!window->FormShow()) state.SkipWithError("settings not read");
        QPixmap painted = window->grab();
        benchmark::DoNotOptimize(painted);
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}

void StartUpFloor(benchmark::State& state) {
    for (auto _ : state) {
        auto window = std::make_unique<QMainWindow>();
        window->menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("E&xit"));
        window->addToolBar(QStringLiteral("Main"))->addAction(QStringLiteral("Open"));
        window->statusBar()->addWidget(new QLabel(QStringLiteral("Ready")));
        window->setCentralWidget(new QFrame);
        window->resize(1280, 800);
        window->show();
        QPixmap painted = window->grab();
        benchmark::DoNotOptimize(painted);
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}

// 1,000,000 points on a 1000 x 1000 lattice with three columns.
const QString& PointsFile() {
    static QString path = [] {
        const QString p = Folder().filePath(QStringLiteral("points.shp"));
        TKVRShapeList layer;
        const struct {
            const char* name;
            TFieldType type;
        } columns[] = {{"ID", ftInteger}, {"NAME", ftString}, {"VALUE", ftFloat}};
        for (const auto& c : columns) {
            auto* f = new TKVRDataField(layer.Table());
            f->SetName(QString::fromLatin1(c.name));
            f->SetFieldType(c.type);
        }
        for (int i = 0; i < 1000000; ++i) {
            auto* s = new TKVRPointShape(TShapeOwner(&layer));
            s->SetPointXY(500000 + (i % 1000) * 10.5, 4000000 + (i / 1000) * 10.25);
            TKVRDataRecord* r = s->Record();
            r->SetRawValue(0, QString::number(i));
            r->SetRawValue(1, QStringLiteral("site %1").arg(i % 997));
            r->SetRawValue(2, QString::number(i * 0.125, 'f', 3));
        }
        TKVRGISReadWrite rw;
        rw.SetFileType(sftShapeFile);
        rw.ExportFileName = p;
        rw.SetShapeList(&layer);
        rw.Write();
        rw.SetShapeList(nullptr);
        return p;
    }();
    return path;
}

void OpenVectorFile(benchmark::State& state) {
    const QString& path = PointsFile();
    TRYNRegIniFile& store = PreparedStore();
    TMainForm window(store);
    TDataModuleGlobal dataModule;
    window.resize(1280, 800);
    window.show();
    window.FormShow();
    window.ChooseOpenFiles = [&path](const QString&, const QString&, const QString&, bool) {
        return QStringList{path};
    };
    for (auto _ : state) {
        if (!window.RunCommand(QStringLiteral("OpenOverlayFile1Click"))) state.SkipWithError("command refused");
        TKVRShapeList* layer = window.GISImage1->GetShapeList(0);
        if (!layer || layer->ShapeCount() != 1000000 || window.DataGrid->TableOwner() != layer)
            state.SkipWithError("layer not opened and bound");
        QPixmap painted = window.GISImage1->grab();
        benchmark::DoNotOptimize(painted);
        state.PauseTiming();
        window.CloseLayer(layer);
        state.ResumeTiming();
    }
}

// The share of the command above that is the canvas's paint of the 1,000,000
// points (the layer opened once; each run paints the canvas again).
void PaintOpenedFile(benchmark::State& state) {
    const QString& path = PointsFile();
    TMainForm window(PreparedStore());
    TDataModuleGlobal dataModule;
    window.resize(1280, 800);
    window.show();
    window.FormShow();
    window.ChooseOpenFiles = [&path](const QString&, const QString&, const QString&, bool) {
        return QStringList{path};
    };
    window.RunCommand(QStringLiteral("OpenOverlayFile1Click"));
    for (auto _ : state) {
        window.GISImage1->RedrawLayers();
        QPixmap painted = window.GISImage1->grab();
        benchmark::DoNotOptimize(painted);
    }
}

void ReadVectorFile(benchmark::State& state) {
    const QString& path = PointsFile();
    for (auto _ : state) {
        auto layer = std::make_unique<TKVRShapeList>();
        TKVRGISReadWrite rw;
        rw.SetFileType(sftShapeFile);
        rw.ImportFileName = path;
        rw.SetShapeList(layer.get());
        if (rw.Read()) state.SkipWithError("read failed");
        rw.SetShapeList(nullptr);
        benchmark::DoNotOptimize(layer);
        state.PauseTiming();
        layer.reset();
        state.ResumeTiming();
    }
}

constexpr int Steps = 1000000;

// One step of a point analysis: the nearest of 32 points to point i.
struct StepWork {
    double xs[32], ys[32];
    StepWork() {
        for (int k = 0; k < 32; ++k) {
            xs[k] = std::cos(k * 0.7) * 100.0;
            ys[k] = std::sin(k * 1.3) * 100.0;
        }
    }
    [[gnu::noinline]] double operator()(int i) const {
        const double x = (i % 1000) * 0.2, y = (i / 1000) * 0.2;
        double best = 1e300;
        for (int k = 0; k < 32; ++k) {
            const double dx = xs[k] - x, dy = ys[k] - y;
            best = std::min(best, dx * dx + dy * dy);
        }
        return best;
    }
};

// A shown main window: the progress loops report to its callback.
struct ShownWindow {
    TMainForm window{PreparedStore()};
    ShownWindow() {
        window.show();
        window.FormShow();
    }
    TProgressEvent Progress() { return window.Context().ShowProgress; }
};

void ProgressLoop(benchmark::State& state) {
    ShownWindow shown;
    const StepWork work;
    const TProgressEvent progress = shown.Progress();
    const QString text = QStringLiteral("Working");
    for (auto _ : state) {
        double sum = 0;
        // The loop counts its steps; only a step that changes the percentage
        // reaches the window's callback.
        TProgressSteps counter(progress, Steps);
        counter.Start(text);
        for (int i = 0; i < Steps; ++i) {
            sum += work(i);
            counter.Step(i);
        }
        counter.End();
        benchmark::DoNotOptimize(sum);
    }
}

// The same loop calling the callback on every step, as loops did before they
// kept a counter.
void ProgressLoopEveryStep(benchmark::State& state) {
    ShownWindow shown;
    const StepWork work;
    const TProgressEvent progress = shown.Progress();
    const QString text = QStringLiteral("Working");
    for (auto _ : state) {
        double sum = 0;
        progress(nullptr, TProgressStage::psStarting, 0, false, {}, text);
        for (int i = 0; i < Steps; ++i) {
            sum += work(i);
            progress(nullptr, TProgressStage::psRunning, int(std::int64_t(i) * 100 / Steps), false, {}, text);
        }
        progress(nullptr, TProgressStage::psEnding, 100, false, {}, QString());
        benchmark::DoNotOptimize(sum);
    }
}

void BareLoop(benchmark::State& state) {
    const StepWork work;
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < Steps; ++i) {
            sum += work(i);
            benchmark::DoNotOptimize(i);
        }
        benchmark::DoNotOptimize(sum);
    }
}

} // namespace

BENCHMARK(StartUp)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(StartUpFloor)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(OpenVectorFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PaintOpenedFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ReadVectorFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ProgressLoop)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(ProgressLoopEveryStep)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BareLoop)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's user files (settings, recent list) go to a folder of this run.
    qputenv("XDG_DATA_HOME", QFile::encodeName(Folder().filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Folder().filePath(QStringLiteral("config"))));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

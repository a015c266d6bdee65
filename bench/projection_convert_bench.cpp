// Converting a shapefile of 1,000,000 points from WGS 1984 latitude/longitude
// to UTM zone 11 north: our read, layer conversion and write (with its
// projection file) against GDAL's ogr2ogr -t_srs on the same file in the same
// run. The conversion step alone is timed too, beside PROJ's proj_trans_generic
// on the same points, exact and with the series (+approx) that ours uses.
// Times and rates are wall-clock: ogr2ogr runs as a child process.
#include <benchmark/benchmark.h>
#include "support/GuiBenchMain.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "coords/ProjectionsUnit.h"
#include "coords/ui/ProjectionConvert.h"
#include "data/GISReadWrite.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"

#ifdef OSTREL_HAVE_PROJ
#include <proj.h>
#endif

namespace {

constexpr int kPoints = 1000000;
constexpr double kDeg = M_PI / 180;

QTemporaryDir& Folder() {
    static QTemporaryDir dir;
    return dir;
}

// Collar fixes spread over zone 11 (120° W to 114° W, 30° N to 45° N).
const std::vector<TDoublePoint>& Degrees() {
    static const std::vector<TDoublePoint> points = [] {
        std::mt19937_64 rng(20261217);
        std::uniform_real_distribution<double> lon(-120, -114), lat(30, 45);
        std::vector<TDoublePoint> p(kPoints);
        for (auto& q : p) q = {lon(rng), lat(rng)};
        return p;
    }();
    return points;
}

void SetUtm11(TKVRTransformProjections& converter) {
    converter.SetFromProjectionName(QStringLiteral("LatLon"));
    converter.SetToProjectionName(QStringLiteral("UTM"));
    converter.Target().SetUTMZone(11);
    converter.Target().SetUTMZoneFixed(true);
}

std::unique_ptr<TKVRShapeList> PointLayer() {
    auto layer = std::make_unique<TKVRShapeList>();
    auto* id = new TKVRDataField(layer->Table());
    id->SetName(QStringLiteral("ID"));
    id->SetFieldType(ftInteger);
    int i = 0;
    for (const TDoublePoint& p : Degrees()) {
        auto* s = new TKVRPointShape(TShapeOwner(layer.get()));
        s->SetPointXY(p.X, p.Y);
        s->Record()->SetRawValue(0, QString::number(++i));
    }
    return layer;
}

bool WriteLayer(TKVRShapeList& layer, const QString& path) {
    TKVRGISReadWrite rw;
    rw.SetFileType(sftShapeFile);
    rw.ExportFileName = path;
    rw.SetShapeList(&layer);
    return rw.Write();
}

std::unique_ptr<TKVRShapeList> ReadLayer(const QString& path) {
    auto layer = std::make_unique<TKVRShapeList>();
    TKVRGISReadWrite rw;
    rw.SetFileType(sftShapeFile);
    rw.ImportFileName = path;
    rw.SetShapeList(layer.get());
    if (rw.Read()) return nullptr;
    return layer;
}

// The input shapefile, with a projection file saying WGS 1984 degrees.
const QString& FixesFile() {
    static const QString path = [] {
        const QString p = Folder().filePath(QStringLiteral("fixes.shp"));
        auto layer = PointLayer();
        layer->SetProjection(TKVRProjectionBuilder::Create(QStringLiteral("LatLon")));
        layer->ProjectionKnown = true;
        WriteLayer(*layer, p);
        return p;
    }();
    return path;
}

void SetRate(benchmark::State& state) {
    state.counters["points/s"] =
        benchmark::Counter(double(kPoints) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Read, convert, write: what the user does with the conversion window and Save.
void BM_Ours_ReadConvertWrite(benchmark::State& state) {
    const QString& in = FixesFile();
    const QString out = Folder().filePath(QStringLiteral("ours_utm11.shp"));
    for (auto _ : state) {
        auto layer = ReadLayer(in);
        TKVRTransformProjections converter;
        SetUtm11(converter);
        if (!layer || !ConvertLayerProjection(*layer, converter).Committed || !WriteLayer(*layer, out))
            state.SkipWithError("read, conversion or write failed");
    }
    SetRate(state);
}
BENCHMARK(BM_Ours_ReadConvertWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void Ogr2ogr(benchmark::State& state, const char* target) {
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("ogr2ogr"));
    if (exe.isEmpty()) {
        state.SkipWithError("ogr2ogr not installed");
        return;
    }
    const QString& in = FixesFile();
    const QString out = Folder().filePath(QStringLiteral("gdal_utm11.shp"));
    for (auto _ : state) {
        QProcess p;
        p.start(exe, {QStringLiteral("-overwrite"), QStringLiteral("-f"), QStringLiteral("ESRI Shapefile"),
                      QStringLiteral("-t_srs"), QString::fromLatin1(target), out, in});
        p.waitForFinished(-1);
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) state.SkipWithError("ogr2ogr failed");
    }
    SetRate(state);
}

// ogr2ogr -overwrite -f "ESRI Shapefile" -t_srs EPSG:32611 gdal_utm11.shp fixes.shp
void BM_Ogr2ogr_TSrs(benchmark::State& state) { Ogr2ogr(state, "EPSG:32611"); }
BENCHMARK(BM_Ogr2ogr_TSrs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same with the transverse Mercator series ours uses.
void BM_Ogr2ogr_TSrsApprox(benchmark::State& state) {
    Ogr2ogr(state, "+proj=utm +zone=11 +datum=WGS84 +units=m +approx +no_defs");
}
BENCHMARK(BM_Ogr2ogr_TSrsApprox)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The conversion step alone on a layer in memory: every point gathered,
// converted as one run, written back, extents recalculated.
void BM_Ours_ConvertLayer(benchmark::State& state) {
    auto layer = PointLayer();
    const std::vector<TDoublePoint>& input = Degrees();
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kPoints; ++i) layer->Points(i)->SetXY(input[std::size_t(i)].X, input[std::size_t(i)].Y);
        TKVRTransformProjections converter;
        SetUtm11(converter);
        state.ResumeTiming();
        if (!ConvertLayerProjection(*layer, converter).Committed) state.SkipWithError("conversion failed");
    }
    SetRate(state);
}
BENCHMARK(BM_Ours_ConvertLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

// The converter alone on a point array.
void BM_Ours_TransformPoints(benchmark::State& state) {
    const std::vector<TDoublePoint>& input = Degrees();
    std::vector<TDoublePoint> work(input.size());
    TKVRTransformProjections converter;
    SetUtm11(converter);
    for (auto _ : state) {
        state.PauseTiming();
        work = input;
        state.ResumeTiming();
        if (converter.TransformPoints(work.data(), work.size()) != 0) state.SkipWithError("failed points");
        benchmark::DoNotOptimize(work.data());
    }
    SetRate(state);
}
BENCHMARK(BM_Ours_TransformPoints)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef OSTREL_HAVE_PROJ
void RunProj(benchmark::State& state, const char* definition) {
    std::vector<TDoublePoint> input = Degrees();
    for (auto& p : input) p = {p.X * kDeg, p.Y * kDeg};
    std::vector<TDoublePoint> work(input.size());
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* pj = proj_create(ctx, definition);
    if (!pj) {
        state.SkipWithError("PROJ could not create the operation");
        proj_context_destroy(ctx);
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        work = input;
        state.ResumeTiming();
        const std::size_t stride = sizeof(TDoublePoint);
        proj_trans_generic(pj, PJ_FWD, &work[0].X, stride, work.size(), &work[0].Y, stride, work.size(), nullptr, 0,
                           0, nullptr, 0, 0);
        benchmark::DoNotOptimize(work.data());
    }
    SetRate(state);
    proj_destroy(pj);
    proj_context_destroy(ctx);
}

void BM_Proj_TransGeneric(benchmark::State& state) { RunProj(state, "+proj=utm +zone=11 +ellps=WGS84"); }
BENCHMARK(BM_Proj_TransGeneric)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Proj_TransGenericApprox(benchmark::State& state) {
    RunProj(state, "+proj=utm +zone=11 +ellps=WGS84 +approx");
}
BENCHMARK(BM_Proj_TransGenericApprox)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksWithGuiApp(argc, argv); }

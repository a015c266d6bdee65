// Shapefile reading and writing against GDAL's ogr2ogr on the same files:
// 1,000,000 points with 5 attribute columns and 100,000 polygons (5 columns,
// 24-vertex rings). The target is our read-then-write at least as fast as
// ogr2ogr's translation of the same file to a new shapefile.
#include <benchmark/benchmark.h>
#include "support/GuiBenchMain.h"

#include <QGuiApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

#include "data/GISReadWrite.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"

namespace {

// Times TKVRGISReadWrite on two generated shapefiles, and ogr2ogr run as a child process on the
// same inputs. Each benchmark receives a function that returns an input path; the first call
// builds the layer in memory and writes it to disk, and later calls reuse the file. Inputs and
// outputs share one temporary directory, which QTemporaryDir removes at exit. The path is fetched
// before each timed loop, so generating the data is not measured.
QTemporaryDir& Folder() {
    static QTemporaryDir dir;
    return dir;
}

// The order of the entries fixes the column indexes 0 to 4 that FillRecord writes to, so change
// both together.
void AddColumns(TKVRShapeList& layer) {
    struct {
        const char* name;
        TFieldType type;
        int decimals;
    } columns[] = {{"ID", ftInteger, 0}, {"NAME", ftString, 0}, {"VALUE", ftFloat, 3}, {"COUNT", ftInteger, 0},
                   {"SEEN", ftDate, 0}};
    for (auto& c : columns) {
        auto* f = new TKVRDataField(layer.Table());
        f->SetName(QString::fromLatin1(c.name));
        f->SetFieldType(c.type);
        f->Decimals = c.decimals;
    }
}

// Cells are set as text whatever the column type, the date as a whole number. For i = 1500 the row
// is "1500", "site 503", "187.500", "500", "39500".
void FillRecord(TKVRShapeList& layer, TKVRDataRecord* r, int i) {
    r->SetRawValue(0, QString::number(i));
    r->SetRawValue(1, QStringLiteral("site %1").arg(i % 997));
    r->SetRawValue(2, QString::number(i * 0.125, 'f', 3));
    r->SetRawValue(3, QString::number(i % 1000));
    r->SetRawValue(4, QString::number(38000 + i % 3000));
    (void)layer;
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
    // A true result from Read counts as failure here, the reverse of Write; callers see the
    // failure as a null layer.
    if (rw.Read()) return nullptr;
    return layer;
}

const QString& PointsFile() {
    static QString path = [] {
        QString p = Folder().filePath("points.shp");
        TKVRShapeList layer;
        AddColumns(layer);
        for (int i = 0; i < 1000000; ++i) {
            auto* s = new TKVRPointShape(TShapeOwner(&layer));
            // A grid 1000 points wide: i = 2500 gives column 500 and row 2, so x = 505250 and y =
            // 4000020.5.
            s->SetPointXY(500000 + (i % 1000) * 10.5, 4000000 + (i / 1000) * 10.25);
            FillRecord(layer, s->Record(), i);
        }
        WriteLayer(layer, p);
        return p;
    }();
    return path;
}

const QString& PolygonsFile() {
    static QString path = [] {
        QString p = Folder().filePath("polygons.shp");
        TKVRShapeList layer;
        AddColumns(layer);
        for (int i = 0; i < 100000; ++i) {
            auto* s = new TKVRPolygonShape(TShapeOwner(&layer));
            auto part = std::make_unique<TKVRShapePointArray>();
            // Centres lie 100 apart, 300 to a row, and the radius is 40, so neighbours do not
            // touch. For i = 650 the centre is (5000, 200).
            double cx = (i % 300) * 100.0, cy = (i / 300) * 100.0;
            for (int k = 0; k <= 24; ++k) {
                // The minus sign makes the ring clockwise, as shapefiles want outer rings. k % 24
                // sends the 25th point back to angle 0, so it equals the first exactly and closes
                // the ring.
                double a = -2 * M_PI * (k % 24) / 24;
                part->AddXY(cx + 40 * std::cos(a), cy + 40 * std::sin(a));
            }
            s->AddPart(std::move(part));
            FillRecord(layer, s->Record(), i);
        }
        WriteLayer(layer, p);
        return p;
    }();
    return path;
}

void Read(benchmark::State& state, const QString& (*file)()) {
    const QString& path = file();
    for (auto _ : state) {
        auto layer = ReadLayer(path);
        if (!layer) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(layer);
    }
}

void Write(benchmark::State& state, const QString& (*file)()) {
    // Read once ahead of the loop, so only writing is timed; each pass writes to the same file
    // name.
    auto layer = ReadLayer(file());
    QString out = Folder().filePath("ours_out.shp");
    for (auto _ : state)
        if (!WriteLayer(*layer, out)) state.SkipWithError("write failed");
}

void ReadThenWrite(benchmark::State& state, const QString& (*file)()) {
    const QString& path = file();
    QString out = Folder().filePath("ours_copy.shp");
    for (auto _ : state) {
        auto layer = ReadLayer(path);
        // The null test comes first, so a failed read does not reach the dereference.
        if (!layer || !WriteLayer(*layer, out)) state.SkipWithError("read or write failed");
    }
}

void Ogr2ogr(benchmark::State& state, const QString& (*file)()) {
    QString exe = QStandardPaths::findExecutable(QStringLiteral("ogr2ogr"));
    if (exe.isEmpty()) {
        // Without the tool the benchmark is reported as skipped, and returning here avoids
        // entering the loop.
        state.SkipWithError("ogr2ogr not installed");
        return;
    }
    const QString& path = file();
    QString out = Folder().filePath("gdal_copy.shp");
    for (auto _ : state) {
        QProcess p;
        // From the second pass on the output already exists, hence -overwrite. The time includes
        // starting the process.
        p.start(exe, {QStringLiteral("-overwrite"), QStringLiteral("-f"), QStringLiteral("ESRI Shapefile"), out, path});
        // -1 waits without a time limit. The child's work shows in the wall time, not in this
        // process's CPU time.
        p.waitForFinished(-1);
        if (p.exitCode() != 0) state.SkipWithError("ogr2ogr failed");
    }
}

} // namespace

BENCHMARK_CAPTURE(Read, Points1M, &PointsFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Write, Points1M, &PointsFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(ReadThenWrite, Points1M, &PointsFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Ogr2ogr, Points1M, &PointsFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Read, Polygons100k, &PolygonsFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Write, Polygons100k, &PolygonsFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(ReadThenWrite, Polygons100k, &PolygonsFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Ogr2ogr, Polygons100k, &PolygonsFile)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) { return RunBenchmarksWithGuiApp(argc, argv); }

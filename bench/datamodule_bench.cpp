// The data module's opens and saves against the reference tools on the same data:
//   - a workspace of 20 point shapefiles (1,000,000 records, 5 columns, drawing
//     off) against ogr2ogr -f Memory reading the same folder;
//   - SaveTableAsDbase of 1,000,000 records against ogr2ogr writing the same rows
//     from CSV to .dbf;
//   - 65,535 records written as .xls against soffice --convert-to xls of the same
//     CSV (its start-up, converting a one-line CSV, reported apart);
//   - a 1,000,000-row SQLite table opened as a point layer against ogr2ogr -f
//     Memory reading it; the counters give our peak memory over the finished
//     layer's.
// The targets: at least as fast (xls: faster), and peak memory at most 1.5 times
// the finished layer.
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <sqlite3.h>

#include <fstream>
#include <memory>
#include <string>

#include "support/ProcessMemory.h"
#include "data/DataSetUnit.h"
#include "data/GISReadWrite.h"
#include "data/TableSave.h"
#include "data/XLSTable.h"
#include "data/ui/DataModuleGlobal.h"
#include "display/ui/GISImage.h"
#include "model/DataFields.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "model/ProgramValues.h"

namespace {

// The folder is made on the first call and removed with its contents when the static is destroyed
// at exit. Every input and output file below lives in it. The memory probe's process gets its path
// as an argument and never calls this.
QTemporaryDir& Folder() {
    static QTemporaryDir dir;
    return dir;
}


// The order here is the column numbering that FillRecord writes by, and the names match the header
// line of CsvFile, so a change to one has to be made in all three.
void AddColumns(TKVRDataFields& t) {
    struct {
        const char* name;
        TFieldType type;
        int decimals;
    } columns[] = {{"ID", ftInteger, 0}, {"NAME", ftString, 0}, {"VALUE", ftFloat, 3}, {"COUNT", ftInteger, 0},
                   {"SEEN", ftDate, 0}};
    for (auto& c : columns) {
        auto* f = new TKVRDataField(&t);
        f->SetName(QString::fromLatin1(c.name));
        f->SetFieldType(c.type);
        f->Decimals = c.decimals;
    }
}

// Column numbers are positions in AddColumns. Record 1000 becomes "1000", "site 3" (1000 % 997),
// "125.000", "0" and "39000"; SEEN is stored as a plain number from 38000 to 40999.
void FillRecord(TKVRDataRecord* r, int i) {
    r->SetRawValue(0, QString::number(i));
    r->SetRawValue(1, QStringLiteral("site %1").arg(i % 997));
    r->SetRawValue(2, QString::number(i * 0.125, 'f', 3));
    r->SetRawValue(3, QString::number(i % 1000));
    r->SetRawValue(4, QString::number(38000 + i % 3000));
}

// Repeats the formulas of FillRecord, so that the reference tools get the same rows as our
// writers; the two must change together. Row 1000 gives "1000,site 3,125.000,0,39000".
QString CsvLine(int i) {
    return QStringLiteral("%1,site %2,%3,%4,%5\n").arg(i).arg(i % 997).arg(i * 0.125, 0, 'f', 3).arg(i % 1000).arg(38000 + i % 3000);
}

// Runs one external tool to its end. On false the benchmark is already marked as skipped with a
// reason, and the caller has to leave its loop. The lookup and the start of the process fall
// inside the measured time, and the child's work shows in the wall time, not in this thread's CPU
// time.
bool RunTool(benchmark::State& state, const QString& tool, const QStringList& args) {
    const QString exe = QStandardPaths::findExecutable(tool);
    if (exe.isEmpty()) {
        state.SkipWithError((tool + QStringLiteral(" not installed")).toUtf8().constData());
        return false;
    }
    QProcess p;
    p.start(exe, args);
    // -1 waits without limit; the default of 30 seconds could cut off a long conversion.
    p.waitForFinished(-1);
    // The exit code means something only after a normal exit, so a crash is tested for first.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        state.SkipWithError((tool + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAllStandardError())).toUtf8().constData());
        return false;
    }
    return true;
}

// --- workspace of 20 shapefiles ------------------------------------------------

constexpr int kFiles = 20;
// 20 files of 50,000 make the 1,000,000 records.
constexpr int kPerFile = 50000;

// Writes the shapefiles and the workspace once, on the first call. Both users call it ahead of
// their loops, so the writing is not measured.
const QString& WorkspaceFile() {
    static QString path = [] {
        QDir(Folder().path()).mkdir(QStringLiteral("ws"));
        const QString folder = Folder().filePath(QStringLiteral("ws"));
        QStringList lines;
        for (int f = 0; f < kFiles; ++f) {
            TKVRShapeList layer;
            layer.ShapeType = stPoint;
            AddColumns(*layer.Table());
            for (int i = 0; i < kPerFile; ++i) {
                auto* s = new TKVRPointShape(TShapeOwner(&layer));
                // Points lie on a grid of 1,000 columns and 50 rows, each file shifted one unit
                // east. The integer division picks the row: i = 1234 in file 2 gives x = 500000 +
                // 234 * 10.5 + 2 = 502459 and y = 4000010.25.
                s->SetPointXY(500000 + (i % 1000) * 10.5 + f, 4000000 + (i / 1000) * 10.25);
                // Record numbers run on across the files: the first record of file 3 is 150000.
                FillRecord(s->Record(), f * kPerFile + i);
            }
            const QString file = folder + QStringLiteral("/layer%1.shp").arg(f);
            TKVRGISReadWrite rw;
            rw.SetFileType(sftShapeFile);
            rw.ExportFileName = file;
            rw.SetShapeList(&layer);
            rw.Write();
            lines << QStringLiteral("File=%1,Show=1,PenStyle=0,PenColor=255,BrushStyle=0,BrushColor=16777215,Mark=0").arg(file);
        }
        // The workspace file sits beside the "ws" folder, not in it, so ogr2ogr, which is given
        // that folder, finds only the exported layers there.
        const QString wsp = Folder().filePath(QStringLiteral("w.wsp"));
        QFile out(wsp);
        out.open(QIODevice::WriteOnly);
        out.write(lines.join(QStringLiteral("\r\n")).toLatin1());
        return wsp;
    }();
    return path;
}

// The setting is changed for the process and not put back. Making and destroying the canvas is
// measured along with the open; deleting the layers is not.
void OpenWorkspace20(benchmark::State& state) {
    const QString& wsp = WorkspaceFile();
    ProgramSettings().PlotCoverageOnOpen = false; // drawing off
    TDataModuleGlobal module;
    for (auto _ : state) {
        TKVRGISImage canvas;
        canvas.DrawingEnabled = false;
        const int opened = module.OpenWorkspace(wsp, &canvas, nullptr, nullptr, {});
        if (opened != kFiles) state.SkipWithError("workspace did not open");
        state.PauseTiming();
        // The loop walks a copy, so it stays valid even if deleting a layer changes the canvas's
        // own list.
        std::vector<TKVRShapeList*> layers = canvas.ShapeLists;
        for (TKVRShapeList* l : layers) delete l;
        state.ResumeTiming();
    }
    state.counters["records"] = double(kFiles) * kPerFile;
}

void OgrMemoryWorkspaceFolder(benchmark::State& state) {
    // Called only so that the shapefiles exist before the loop starts; the path it returns is not
    // needed.
    WorkspaceFile();
    for (auto _ : state)
        if (!RunTool(state, QStringLiteral("ogr2ogr"), {QStringLiteral("-f"), QStringLiteral("Memory"), QStringLiteral("mem"), Folder().filePath(QStringLiteral("ws"))}))
            return;
}

// --- dBase save of 1,000,000 records ---------------------------------------------

constexpr int kRecords = 1000000;

// Filled on the first call, ahead of the timed loop, and kept until the process ends, so its
// memory is still resident while later benchmarks run.
TKVRDataFields& BigTable() {
    static TKVRDataFields* table = [] {
        auto* t = new TKVRDataFields;
        AddColumns(*t);
        for (int i = 0; i < kRecords; ++i) {
            const int r = t->AppendRecord();
            FillRecord(t->Records()->GetRecord(r), i);
        }
        return t;
    }();
    return *table;
}

// Makes one file per record count and remembers its path. The returned reference stays good when
// other counts are added, because a std::map does not move its elements. The file is closed on
// return, before a tool reads it.
const QString& CsvFile(int records) {
    static std::map<int, QString> files;
    auto it = files.find(records);
    if (it != files.end()) return it->second;
    const QString path = Folder().filePath(QStringLiteral("rows%1.csv").arg(records));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray text = "ID,NAME,VALUE,COUNT,SEEN\n";
    for (int i = 0; i < records; ++i) text += CsvLine(i).toLatin1();
    f.write(text);
    return files.emplace(records, path).first->second;
}

void SaveTableAsDbase1M(benchmark::State& state) {
    TKVRDataFields& t = BigTable();
    const QString out = Folder().filePath(QStringLiteral("ours.dbf"));
    for (auto _ : state) {
        QString error;
        if (!SaveTableAsDbase(&t, out, error)) state.SkipWithError(error.toUtf8().constData());
    }
}

void OgrCsvToDbf1M(benchmark::State& state) {
    const QString& csv = CsvFile(kRecords);
    const QString out = Folder().filePath(QStringLiteral("gdal.dbf"));
    // -overwrite lets each pass replace the file left by the one before.
    for (auto _ : state)
        if (!RunTool(state, QStringLiteral("ogr2ogr"), {QStringLiteral("-overwrite"), QStringLiteral("-f"), QStringLiteral("ESRI Shapefile"), out, csv}))
            return;
}

// --- workbook of 65,535 records ------------------------------------------------------

constexpr int kSheetRecords = 65535;

// An .xls sheet has 65,536 rows, so 65,535 records leave one for the column names. The table is
// filled outside the loop; only the export is measured.
void ExportTableToExcel65535(benchmark::State& state) {
    TKVRDataFields t;
    AddColumns(t);
    for (int i = 0; i < kSheetRecords; ++i) FillRecord(t.Records()->GetRecord(t.AppendRecord()), i);
    const QString out = Folder().filePath(QStringLiteral("ours.xls"));
    for (auto _ : state) {
        QString error;
        if (!ExportTableToExcel(out, &t, error)) state.SkipWithError(error.toUtf8().constData());
    }
}

// Run with 65,535 records and with 1; the difference between the two times approximates the
// conversion without the start-up. The profile folder of its own keeps the run apart from the
// user's settings and from an office instance already open. It starts empty and is shared by the
// passes of one run.
void SofficeConvert(benchmark::State& state, int records) {
    const QString& csv = CsvFile(records);
    QTemporaryDir profile;
    const QString outDir = Folder().filePath(QStringLiteral("soffice%1").arg(records));
    QDir().mkpath(outDir);
    for (auto _ : state)
        if (!RunTool(state, QStringLiteral("soffice"),
                     {QStringLiteral("-env:UserInstallation=file://") + profile.path(), QStringLiteral("--headless"),
                      QStringLiteral("--convert-to"), QStringLiteral("xls"), QStringLiteral("--outdir"), outDir, csv}))
            return;
}

// --- SQLite table of 1,000,000 rows as a layer ----------------------------------------

const QString& SqliteFile() {
    static QString path = [] {
        const QString p = Folder().filePath(QStringLiteral("fixes.sqlite"));
        sqlite3* db = nullptr;
        sqlite3_open(p.toUtf8().constData(), &db);
        sqlite3_exec(db, "CREATE TABLE fixes (ID INTEGER, NAME TEXT, X REAL, Y REAL, COUNT INTEGER)", nullptr, nullptr, nullptr);
        // One transaction around all inserts; otherwise SQLite would commit each row separately,
        // which is far slower.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO fixes VALUES (?, ?, ?, ?, ?)", -1, &st, nullptr);
        for (int i = 0; i < kRecords; ++i) {
            const std::string name = "site " + std::to_string(i % 997);
            sqlite3_bind_int(st, 1, i);
            // SQLITE_TRANSIENT makes SQLite copy the text: a binding outlasts sqlite3_reset, while
            // name ends with this pass.
            sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(st, 3, 500000 + (i % 1000) * 10.5);
            // Same spacing as the shapefile points, here 1,000 by 1,000: the last row, i = 999999,
            // lies at x = 510489.5, y = 4010239.75.
            sqlite3_bind_double(st, 4, 4000000 + (i / 1000) * 10.25);
            sqlite3_bind_int(st, 5, i % 1000);
            sqlite3_step(st);
            // A statement must be reset before it can be bound and stepped again.
            sqlite3_reset(st);
        }
        // Finalized before the close, since sqlite3_close refuses while a statement is still open.
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return p;
    }();
    return path;
}

// Reads the table "fixes" of the SQLite file as a point layer.
std::unique_ptr<TKVRShapeList> ReadSqliteLayer(QSqlDatabase& db) {
    // Declared before the layer, so on the early return the layer is destroyed while its data set
    // still exists.
    TSqlDataSet data(db, QStringLiteral("fixes"));
    auto layer = std::make_unique<TKVRShapeList>();
    TKVRGISReadWrite rw;
    rw.SetFileType(sftDatabase);
    rw.ImportFileName = QStringLiteral("fixes");
    rw.XAxisVariable = QStringLiteral("X");
    rw.YAxisVariable = QStringLiteral("Y");
    rw.SetDataSet(&data);
    rw.SetShapeList(layer.get());
    // A true result from Read counts as failure, and so does a layer without exactly one shape per
    // row.
    if (rw.Read() || layer->ShapeCount() != kRecords) return nullptr;
    data.Close();
    // The data set is local and ends with this function, so the returned layer must not keep
    // pointing to it.
    layer->SetDataSet(nullptr);
    return layer;
}

// Run in a fresh process (the program started again with "--sqlite-peak FILE"),
// so that memory freed by earlier work does not hide the read's own peak: prints
// the peak and the finished layer's resident memory over the start, in kB.
int SqlitePeakProbe(const QString& path) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
    db.setDatabaseName(path);
    if (!db.open()) return 1;
    // Hands free heap pages back to the system first, so that the baseline is not inflated by
    // memory the read would then reuse unnoticed.
    malloc_trim(0);
    bench::ResetPeak();
    const long before = bench::StatusKb("VmRSS");
    auto layer = ReadSqliteLayer(db);
    if (!layer) return 1;
    // Trimmed again while the layer is still alive, so that buffers freed by the read do not count
    // as part of it. With 40000 kB at the start, a peak of 340000 and 240000 now, this prints
    // "300000 200000", a ratio of 1.5.
    malloc_trim(0);
    std::printf("%ld %ld\n", bench::StatusKb("VmHWM") - before, bench::StatusKb("VmRSS") - before);
    return 0;
}

// The connection is opened ahead of the loop and each layer is freed with the clock stopped, so
// only the read is timed. Memory is measured afterwards, by the probe.
void OpenSqliteTableAsLayer1M(benchmark::State& state) {
    const QString& path = SqliteFile();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
    db.setDatabaseName(path);
    db.open();
    for (auto _ : state) {
        auto layer = ReadSqliteLayer(db);
        if (!layer) state.SkipWithError("the table did not open as a layer");
        state.PauseTiming();
        layer.reset();
        state.ResumeTiming();
    }
    QProcess probe;
    probe.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--sqlite-peak"), path});
    // Waits up to ten minutes.
    if (!probe.waitForFinished(600000) || probe.exitCode() != 0) {
        state.SkipWithError("the memory probe failed");
        return;
    }
    const QStringList kb = QString::fromLatin1(probe.readAllStandardOutput()).split(QLatin1Char(' '));
    const double peak = kb.value(0).toDouble(), finished = kb.value(1).toDouble();
    state.counters["peak_MB"] = peak / 1024.0;
    state.counters["layer_MB"] = finished / 1024.0;
    state.counters["peak_over_layer"] = finished > 0 ? peak / finished : 0;
}

void OgrMemorySqlite1M(benchmark::State& state) {
    const QString& path = SqliteFile();
    for (auto _ : state)
        if (!RunTool(state, QStringLiteral("ogr2ogr"), {QStringLiteral("-f"), QStringLiteral("Memory"), QStringLiteral("mem"), path, QStringLiteral("fixes")}))
            return;
}

} // namespace

// Benchmarks run in the order registered here, but each makes its own input on first use, so a
// filter can run any of them alone.
BENCHMARK(OpenWorkspace20)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OgrMemoryWorkspaceFolder)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SaveTableAsDbase1M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OgrCsvToDbf1M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ExportTableToExcel65535)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(SofficeConvert, Records65535, kSheetRecords)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(SofficeConvert, StartUpOneRecord, 1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(OpenSqliteTableAsLayer1M)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(OgrMemorySqlite1M)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
    // Has to be set before QApplication is constructed, which is when Qt chooses its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Handled before the benchmark library starts; otherwise the child would run the whole suite
    // and come to start a probe of its own. The QApplication already exists, as the SQL driver
    // plugin needs.
    if (argc == 3 && std::strcmp(argv[1], "--sqlite-peak") == 0) return SqlitePeakProbe(QString::fromLocal8Bit(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The attribute grid on 1,000,000 records of 5 columns (built as in
// table_bench): binding with the first paint of a 1280 x 800 grid and a scroll
// to the last row, beside the same QTableView over a minimal model serving
// the visible texts from a std::vector<QString>; the grid's memory per record
// (RSS growth of the open, painted grid); and writing 100,000 records as
// tab-separated text and as an HTML page beside the sqlite3 shell writing the
// same rows (.mode tabs, .mode html).
#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>

#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "display/KVRDataGridText.h"
#include "display/ui/KVRDataGrid.h"

namespace {
// The floor model's cell index and the rows_per_paint counter both use this number, so it has to
// match the fields of Row and the column list in BuildTable.
constexpr int kColumns = 5;

// Cells are kept as text in column order. The grid's table, the floor model and the SQL script all
// read these same strings, so the sides being compared handle equal data.
struct Row {
    std::string i, f, s, d, b;
};

std::vector<Row> MakeRows(int n) {
    std::vector<Row> out;
    out.reserve(size_t(n));
    std::mt19937_64 gen(20261217);
    std::uniform_int_distribution<int> ints(0, 999999), letters(0, 25), days(0, 9999), len(8, 12);
    std::uniform_real_distribution<double> reals(0.0, 1.0);
    char buf[64];
    for (int k = 0; k < n; ++k) {
        Row r;
        r.i = std::to_string(ints(gen));
        std::snprintf(buf, sizeof buf, "%.4f", reals(gen));
        r.f = buf;
        const int m = len(gen);
        for (int c = 0; c < m; ++c) r.s.push_back(char('a' + letters(gen)));
        // Dates are day numbers written as text, from 36000 to 45999.
        r.d = std::to_string(36000 + days(gen));
        r.b = (gen() & 1) ? "T" : "F";
        out.push_back(std::move(r));
    }
    return out;
}

// Built on the first call and kept until the program ends. The benchmarks reach it before their
// timed loops, so generating the million rows is not measured.
const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = MakeRows(1000000);
    return rows;
}

// n may be at most 1,000,000, since row k is read straight from Rows(). The fields are created
// first, in the order that the SetValue indices 0 to 4 rely on. SetValue names only a column, so
// it has to follow the AppendRecord of its row.
std::unique_ptr<TKVRDataFields> BuildTable(int n) {
    auto table = std::make_unique<TKVRDataFields>();
    const std::pair<const char*, int> columns[] = {{"I", ftInteger}, {"F", ftFloat}, {"S", ftString},
                                                   {"D", ftDate}, {"B", ftBoolean}};
    for (const auto& [name, type] : columns) {
        TKVRDataField* f = table->NewField();
        f->SetName(QString::fromLatin1(name));
        f->SetFieldType(std::uint8_t(type));
    }
    TKVRRecords& recs = *table->Records();
    recs.SuspendLog = true;
    for (int k = 0; k < n; ++k) {
        const Row& r = Rows()[size_t(k)];
        recs.AppendRecord();
        recs.SetValue(0, QString::fromLatin1(r.i.data(), qsizetype(r.i.size())));
        recs.SetValue(1, QString::fromLatin1(r.f.data(), qsizetype(r.f.size())));
        recs.SetValue(2, QString::fromLatin1(r.s.data(), qsizetype(r.s.size())));
        recs.SetValue(3, QString::fromLatin1(r.d.data(), qsizetype(r.d.size())));
        recs.SetValue(4, QString::fromLatin1(r.b.data(), qsizetype(r.b.size())));
    }
    return table;
}

// One table is kept per record count and reused by later benchmarks with the same count. A
// benchmark that edited its table would therefore change what the following ones measure.
TKVRDataFields& SharedTable(int n) {
    static std::map<int, std::unique_ptr<TKVRDataFields>> tables;
    auto& t = tables[n];
    if (!t) t = BuildTable(n);
    return *t;
}

// The floor: a table model whose texts are already in memory.
class TFloorModel : public QAbstractTableModel {
public:
    // Texts are stored row by row: cell (r, c) is at r * 5 + c, so row 2, column 3 is element 13.
    // data() has to use the same formula.
    explicit TFloorModel(int rows) : m_rows(rows), m_texts(size_t(rows) * kColumns) {
        for (int r = 0; r < rows; ++r) {
            const Row& row = Rows()[size_t(r)];
            const std::string* cells[] = {&row.i, &row.f, &row.s, &row.d, &row.b};
            for (int c = 0; c < kColumns; ++c) m_texts[size_t(r) * kColumns + size_t(c)] = QString::fromStdString(*cells[c]);
        }
    }
    // A valid parent gives 0 because the table is flat; Qt asks the same question of tree models,
    // where cells can have children.
    int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : kColumns; }
    // The call is counted before the role is checked, so requests for fonts, colours or alignment
    // count as well as those for text. Those other roles get an empty QVariant, which leaves the
    // view on its defaults.
    QVariant data(const QModelIndex& index, int role) const override {
        ++Calls;
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        return m_texts[size_t(index.row()) * kColumns + size_t(index.column())];
    }
    // Mutable because data() is const. The benchmark resets it after setModel, so calls made while
    // binding are left out.
    mutable std::uint64_t Calls = 0;

private:
    int m_rows;
    std::vector<QString> m_texts;
};

// The second field of statm is the resident size in pages: 25,000 pages of 4096 bytes give
// 102,400,000. If the file cannot be read, the result is 0.
long RssBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// grab() renders the widget into a pixmap at once, without a visible window or an event loop, so
// layout and painting fall inside the timed section. The callers add 2 to their paint count for
// the two grabs here.
void PaintAndScroll(QTableView& view) {
    QPixmap first = view.grab();
    benchmark::DoNotOptimize(first);
    view.scrollToBottom();
    QPixmap last = view.grab();
    benchmark::DoNotOptimize(last);
}

void BM_GridOpenPaintScroll(benchmark::State& state) {
    const int n = int(state.range(0));
    TKVRDataFields& table = SharedTable(n);
    std::uint64_t calls = 0, paints = 0;
    for (auto _ : state) {
        TKVRDataGrid grid;
        grid.resize(1280, 800);
        grid.SetFixedColDisplay(fdFromFile);
        grid.SetDataFields(&table);
        // Reset after binding, so the counter covers the two paints and the scroll, while the time
        // also includes creating and binding the grid.
        grid.GridModel()->DataCalls = 0;
        PaintAndScroll(grid);
        calls += grid.GridModel()->DataCalls;
        paints += 2;
        grid.SetDataFields(nullptr);
    }
    state.counters["data_calls_per_paint"] = double(calls) / double(paints);
    // For example, 1,000 calls per paint are 200 cells at five roles each, or 40 rows of five
    // columns.
    state.counters["rows_per_paint"] = double(calls) / double(paints) / kColumns / 5; // five roles a cell
    // kIsRate with kInvert turns the count into seconds per call: 1,000,000 calls in 0.2 s give
    // 2e-7, which is 200 ns.
    state.counters["ns_per_data_call"] = benchmark::Counter(double(calls), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GridOpenPaintScroll)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_FloorOpenPaintScroll(benchmark::State& state) {
    const int n = int(state.range(0));
    // The model copies its texts here, outside the loop, so a pass pays only for the view. It also
    // outlives the views that point to it.
    TFloorModel model(n);
    std::uint64_t calls = 0, paints = 0;
    for (auto _ : state) {
        QTableView view;
        view.resize(1280, 800);
        view.setModel(&model);
        model.Calls = 0;
        PaintAndScroll(view);
        calls += model.Calls;
        paints += 2;
    }
    state.counters["data_calls_per_paint"] = double(calls) / double(paints);
    state.counters["ns_per_data_call"] = benchmark::Counter(double(calls), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FloorOpenPaintScroll)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// RSS growth of an open, painted grid per record.
void BM_GridMemory(benchmark::State& state) {
    const int n = int(state.range(0));
    TKVRDataFields& table = SharedTable(n);
    double perRecord = 0;
    for (auto _ : state) {
        // Read after the shared table exists, so the growth measured below belongs to the grid and
        // not to the records.
        const long before = RssBytes();
        auto grid = std::make_unique<TKVRDataGrid>();
        grid->resize(1280, 800);
        grid->SetDataFields(&table);
        PaintAndScroll(*grid);
        // Taken while the grid is still alive. RSS moves in whole pages, and over 1,000,000
        // records a page of 4096 bytes changes the result by about 0.004 bytes.
        perRecord = double(RssBytes() - before) / n;
        state.PauseTiming();
        grid.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_record"] = perRecord;
}
// One pass only: perRecord is overwritten by each pass, and a second grid could reuse memory freed
// by the first and show too little growth.
BENCHMARK(BM_GridMemory)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- exports ------------------------------------------------------------

constexpr int kExportRecords = 100000;

QString SqliteDatabase() {
    // Static, because the folder and the database in it are deleted when this object is destroyed,
    // while the returned path is used by both sqlite3 benchmarks.
    static QTemporaryDir dir;
    static const QString db = [] {
        const QString file = dir.filePath("grid.db");
        // A single transaction around the inserts saves sqlite3 a commit for each of the 100,000
        // rows.
        QString sql = "CREATE TABLE t(I INTEGER, F REAL, S TEXT, D INTEGER, B TEXT);\nBEGIN;\n";
        for (int k = 0; k < kExportRecords; ++k) {
            const Row& r = Rows()[size_t(k)];
            // The texts go between quotes without escaping, which works because MakeRows produces
            // only the letters a to z, T and F for them.
            sql += QStringLiteral("INSERT INTO t VALUES(%1,%2,'%3',%4,'%5');\n")
                       .arg(QString::fromStdString(r.i), QString::fromStdString(r.f), QString::fromStdString(r.s),
                            QString::fromStdString(r.d), QString::fromStdString(r.b));
        }
        sql += "COMMIT;\n";
        QProcess p;
        p.start("sqlite3", {file});
        p.write(sql.toUtf8());
        // sqlite3 reads its commands until end of input. Without closing the channel it would keep
        // waiting, and so would the unlimited waitForFinished.
        p.closeWriteChannel();
        p.waitForFinished(-1);
        return file;
    }();
    return db;
}

void RunSqlite(benchmark::State& state, const char* mode) {
    const QString db = SqliteDatabase();
    QTemporaryDir dir;
    const QString out = dir.filePath("out.txt");
    for (auto _ : state) {
        QProcess p;
        // The shell carries out these arguments in order, so headers, mode and output file have to
        // be set before the SELECT. The measured time includes starting the process and opening
        // the database.
        p.start("sqlite3", {db, QStringLiteral(".headers on"), QStringLiteral(".mode %1").arg(mode),
                            QStringLiteral(".output %1").arg(out), QStringLiteral("SELECT * FROM t;")});
        p.waitForFinished(-1);
    }
    state.counters["bytes"] = double(QFile(out).size());
}

void BM_SqliteTabs(benchmark::State& state) { RunSqlite(state, "tabs"); }
void BM_SqliteHtml(benchmark::State& state) { RunSqlite(state, "html"); }
BENCHMARK(BM_SqliteTabs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteHtml)->Unit(benchmark::kMillisecond);

void BM_SaveToTextFile(benchmark::State& state) {
    // The export works from the model alone, without a grid widget, and the table is built before
    // the loop, so only writing the file is timed.
    TKVRDataGridModel model;
    model.SetTable(&SharedTable(kExportRecords));
    QTemporaryDir dir;
    const QString out = dir.filePath("out.txt");
    for (auto _ : state) SaveTextFile(model, out);
    state.counters["bytes"] = double(QFile(out).size());
}
BENCHMARK(BM_SaveToTextFile)->Unit(benchmark::kMillisecond);

void BM_SaveToHtmlFile(benchmark::State& state) {
    TKVRDataGridModel model;
    model.SetTable(&SharedTable(kExportRecords));
    QTemporaryDir dir;
    const QString out = dir.filePath("out.html");
    for (auto _ : state) SaveHtmlFile(model, out, {});
    state.counters["bytes"] = double(QFile(out).size());
}
BENCHMARK(BM_SaveToHtmlFile)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin when QApplication is constructed, so this has to come first.
    // With the offscreen plugin the widgets can be painted on a machine without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

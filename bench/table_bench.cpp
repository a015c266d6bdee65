// Attribute table on 1,000,000 records of 5 columns (integer, float, text of
// ~10 characters, date, boolean): building, a two-key sort (integer ascending,
// text descending) and filtering with a two-condition formula, each beside
// the same ORDER BY / WHERE on an in-memory SQLite table of the same rows.
// The memory of the built table is reported as bytes_per_record.
//
// One run (release, machine loaded by other builds, medians of 9 repetitions):
// the filter 12.7 ms against WHERE's 54.3 ms (0.23 times; it was 1.23 times
// before the numbers of the compared columns were kept between filters and
// compared a column at a time). The first filter after a change reads the
// cells again, as before (a single repetition's mean shows it: 44 ms against
// 56 ms); what is left is the pass that marks every record shown or hidden.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <malloc.h>

#include <QCoreApplication>
#include <QString>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/DataFields.h"
#include "model/RecordFilter.h"

namespace {
constexpr int kRecords = 1000000;
const char* const kSortKeys = "I,S";
const char* const kFormula = "i > 500000 and f < 0.5";
const char* const kOrderBy = "SELECT rowid FROM t ORDER BY i ASC, s COLLATE NOCASE DESC";
const char* const kWhere = "SELECT rowid FROM t WHERE i > 500000 AND f < 0.5";

struct Row {
    std::string i, f, s, d, b;
};

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = [] {
        std::vector<Row> out;
        out.reserve(kRecords);
        std::mt19937_64 gen(20261217);
        std::uniform_int_distribution<int> ints(0, 999999), letters(0, 25), days(0, 9999), len(8, 12);
        std::uniform_real_distribution<double> reals(0.0, 1.0);
        char buf[64];
        for (int k = 0; k < kRecords; ++k) {
            Row r;
            r.i = std::to_string(ints(gen));
            std::snprintf(buf, sizeof buf, "%.4f", reals(gen));
            r.f = buf;
            const int n = len(gen);
            for (int c = 0; c < n; ++c) r.s.push_back(char('a' + letters(gen)));
            r.d = std::to_string(36000 + days(gen)); // a day serial
            r.b = (gen() & 1) ? "T" : "F";
            out.push_back(std::move(r));
        }
        return out;
    }();
    return rows;
}

std::unique_ptr<TKVRDataFields> BuildTable() {
    auto table = std::make_unique<TKVRDataFields>();
    const std::pair<const char*, int> columns[] = {{"I", ftInteger}, {"F", ftFloat}, {"S", ftString},
                                                   {"D", ftDate}, {"B", ftBoolean}};
    for (const auto& [name, type] : columns) {
        TKVRDataField* f = table->NewField();
        f->SetName(QString::fromLatin1(name));
        f->SetFieldType(std::uint8_t(type));
    }
    TKVRRecords& recs = *table->Records();
    for (const Row& r : Rows()) {
        recs.AppendRecord();
        recs.SetValue(0, QString::fromLatin1(r.i.data(), qsizetype(r.i.size())));
        recs.SetValue(1, QString::fromLatin1(r.f.data(), qsizetype(r.f.size())));
        recs.SetValue(2, QString::fromLatin1(r.s.data(), qsizetype(r.s.size())));
        recs.SetValue(3, QString::fromLatin1(r.d.data(), qsizetype(r.d.size())));
        recs.SetValue(4, QString::fromLatin1(r.b.data(), qsizetype(r.b.size())));
    }
    return table;
}

TKVRDataFields& SharedTable() {
    static std::unique_ptr<TKVRDataFields> table = BuildTable();
    return *table;
}

sqlite3* BuildSqlite() {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "CREATE TABLE t(i INTEGER, f REAL, s TEXT, d INTEGER, b TEXT)", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?, ?, ?, ?)", -1, &st, nullptr);
    for (const Row& r : Rows()) {
        sqlite3_bind_int64(st, 1, std::stoll(r.i));
        sqlite3_bind_double(st, 2, std::stod(r.f));
        sqlite3_bind_text(st, 3, r.s.c_str(), int(r.s.size()), SQLITE_STATIC);
        sqlite3_bind_int64(st, 4, std::stoll(r.d));
        sqlite3_bind_text(st, 5, r.b.c_str(), int(r.b.size()), SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return db;
}

sqlite3* SharedSqlite() {
    static sqlite3* db = BuildSqlite();
    return db;
}

long long RunQuery(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    long long rows = 0, sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        sum += sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(sum);
    return rows;
}

// Bytes handed out by malloc: from its heaps and as separately mapped blocks.
size_t HeapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void BM_TableBuild(benchmark::State& state) {
    Rows();
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const size_t before = HeapInUse();
        state.ResumeTiming();
        auto table = BuildTable();
        const size_t after = HeapInUse();
        state.counters["bytes_per_record"] = double(after - before) / kRecords;
        benchmark::DoNotOptimize(table.get());
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
}

void BM_SqliteBuild(benchmark::State& state) {
    Rows();
    for (auto _ : state) {
        sqlite3* db = BuildSqlite();
        benchmark::DoNotOptimize(db);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
}

void BM_TableSort(benchmark::State& state) {
    TKVRDataFields& table = SharedTable();
    for (auto _ : state) {
        state.PauseTiming();
        table.Records()->Shuffle();
        state.ResumeTiming();
        table.Records()->Sort({true, false}, QString::fromLatin1(kSortKeys));
    }
}

void BM_SqliteOrderBy(benchmark::State& state) {
    sqlite3* db = SharedSqlite();
    for (auto _ : state) state.counters["rows"] = double(RunQuery(db, kOrderBy));
}

void BM_TableFilter(benchmark::State& state) {
    TKVRDataFields& table = SharedTable();
    TKVRRecords& recs = *table.Records();
    recs.Filter = QString::fromLatin1(kFormula);
    for (auto _ : state) {
        recs.SetFiltered(true);
        state.PauseTiming();
        state.counters["rows"] = recs.RecordCount();
        recs.SetFiltered(false);
        state.ResumeTiming();
    }
}

void BM_SqliteWhere(benchmark::State& state) {
    sqlite3* db = SharedSqlite();
    for (auto _ : state) state.counters["rows"] = double(RunQuery(db, kWhere));
}
} // namespace

BENCHMARK(BM_TableBuild)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SqliteBuild)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_TableSort)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SqliteOrderBy)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TableFilter)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SqliteWhere)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

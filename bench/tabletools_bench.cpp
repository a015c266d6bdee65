// The table tools against SQLite in the same run:
//   - the record filter's value list of a column (1,000,000 records, 1,000
//     distinct texts) against SELECT DISTINCT ... ORDER BY;
//   - the join a database link sets up (TKVRLink::Execute, Indexed, 1,000,000
//     children, 10,000 parents) against an indexed LEFT JOIN read to the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>

#include <random>
#include <string>
#include <vector>

#include "data/ui/EZFilterUnit.h"
#include "model/DataFields.h"
#include "model/TableLink.h"

namespace {

// Times two table operations and SQLite doing the same work in one process. Both sides draw their
// rows from Keys with the same seed, which makes the input identical: seed 1 for the value list,
// seed 2 for the child keys of the join. The data sets are built once, on first use, through
// function-local statics and are kept until the process ends. The benchmarks fetch them before
// their timed loop, so the filling is not measured. The counters "values" and "rows" let a reader
// check that both sides delivered the same amount.
constexpr int kRecords = 1'000'000;
constexpr int kDistinct = 1'000;
constexpr int kParents = 10'000;

// Equal arguments give equal sequences, because the generator is seeded anew on each call; the
// paired data sets rest on that. The distribution includes both ends, hence range - 1: a range of
// 1,000 gives 0 to 999. The range must be at least 1.
std::vector<int> Keys(int n, int range, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, range - 1);
    std::vector<int> keys(static_cast<size_t>(n), 0);
    for (int& k : keys) k = pick(rng);
    return keys;
}

// Zero padding to four digits makes text order follow number order up to 9999: 7 becomes "sp0007"
// and sorts before "sp0010".
std::string Species(int k) {
    char text[16];
    std::snprintf(text, sizeof text, "sp%04d", k);
    return text;
}

// ---------------------------------------------------------------------------
// Value list

TKVRDataFields& ValueTable() {
    static TKVRDataFields* table = [] {
        auto* t = new TKVRDataFields;
        TKVRDataField* f = t->NewField();
        f->SetName("Species");
        f->SetFieldType(ftString);
        TKVRRecords& r = *t->Records();
        for (int k : Keys(kRecords, kDistinct, 1)) {
            r.AppendRecord();
            // SetValue names a column but no record, so it has to follow the AppendRecord whose
            // record it fills.
            r.SetValue(0, QString::fromStdString(Species(k)));
        }
        return t;
    }();
    return *table;
}

sqlite3* ValueDb() {
    static sqlite3* db = [] {
        sqlite3* d = nullptr;
        sqlite3_open(":memory:", &d);
        sqlite3_exec(d, "CREATE TABLE t(Species TEXT)", nullptr, nullptr, nullptr);
        // One transaction around all inserts spares SQLite a commit per row.
        sqlite3_exec(d, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(d, "INSERT INTO t VALUES(?)", -1, &st, nullptr);
        for (int k : Keys(kRecords, kDistinct, 1)) {
            const std::string s = Species(k);
            // SQLITE_TRANSIENT makes SQLite take its own copy, needed because s dies at the end of
            // each pass.
            sqlite3_bind_text(st, 1, s.c_str(), int(s.size()), SQLITE_TRANSIENT);
            sqlite3_step(st);
            // A stepped statement must be reset before it can be bound again for the next row.
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(d, "COMMIT", nullptr, nullptr, nullptr);
        return d;
    }();
    return db;
}

void BM_FilterValueList(benchmark::State& state) {
    TKVRDataFields& table = ValueTable();
    for (auto _ : state) {
        const QStringList values = FilterRows::DistinctValues(table.Records(), table.Fields(0));
        state.counters["values"] = double(values.size());
    }
}

void BM_SqliteSelectDistinct(benchmark::State& state) {
    sqlite3* db = ValueDb();
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT DISTINCT Species FROM t ORDER BY Species", -1, &st, nullptr);
        long long n = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Fetching the text keeps the delivery of the values in the measured work, not just
            // the stepping over rows.
            benchmark::DoNotOptimize(sqlite3_column_text(st, 0));
            ++n;
        }
        sqlite3_finalize(st);
        state.counters["values"] = double(n);
    }
}

// ---------------------------------------------------------------------------
// Link join

struct LinkSetup {
    TKVRDataFields result;
    TKVRLink link;
    // Child keys lie in 0 to 9,999 and the parents hold each of these once as PID, so each child
    // matches exactly one parent and the join should give 1,000,000 rows.
    LinkSetup() {
        TKVRDataFields& child = link.ChildTable();
        for (const char* n : {"CID", "Fix"}) child.NewField()->SetName(n);
        child.Fields(0)->SetFieldType(ftInteger);
        child.Fields(1)->SetFieldType(ftInteger);
        const std::vector<int> keys = Keys(kRecords, kParents, 2);
        for (int i = 0; i < kRecords; ++i) {
            child.Records()->AppendRecord();
            child.Records()->SetValue(0, QString::number(keys[size_t(i)]));
            child.Records()->SetValue(1, QString::number(i));
        }
        TKVRDataFields& parent = link.ParentTable();
        for (const char* n : {"PID", "Sex"}) parent.NewField()->SetName(n);
        parent.Fields(0)->SetFieldType(ftInteger);
        for (int p = 0; p < kParents; ++p) {
            parent.Records()->AppendRecord();
            parent.Records()->SetValue(0, QString::number(p));
            parent.Records()->SetValue(1, p % 2 ? QStringLiteral("F") : QStringLiteral("M"));
        }
        link.ParentKeys = "PID";
        link.ChildKeys = "CID";
        link.Indexed = true;
        // The link keeps the address of a sibling member, so a LinkSetup must stay where it was
        // built; a copy's link would still point at the first object's result.
        link.ResultTable = &result;
    }
};

void BM_LinkExecute(benchmark::State& state) {
    static LinkSetup* setup = new LinkSetup;
    for (auto _ : state) {
        setup->link.Execute();
        state.counters["rows"] = double(setup->result.RecordCount());
    }
}

sqlite3* LinkDb() {
    static sqlite3* db = [] {
        sqlite3* d = nullptr;
        sqlite3_open(":memory:", &d);
        sqlite3_exec(d, "CREATE TABLE child(CID INTEGER, Fix INTEGER); CREATE TABLE parent(PID INTEGER, Sex TEXT);",
                     nullptr, nullptr, nullptr);
        sqlite3_exec(d, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(d, "INSERT INTO child VALUES(?, ?)", -1, &st, nullptr);
        const std::vector<int> keys = Keys(kRecords, kParents, 2);
        for (int i = 0; i < kRecords; ++i) {
            sqlite3_bind_int(st, 1, keys[size_t(i)]);
            sqlite3_bind_int(st, 2, i);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_prepare_v2(d, "INSERT INTO parent VALUES(?, ?)", -1, &st, nullptr);
        for (int p = 0; p < kParents; ++p) {
            sqlite3_bind_int(st, 1, p);
            // SQLITE_STATIC lets SQLite use the text without copying it, which suits string
            // literals because they live as long as the program.
            sqlite3_bind_text(st, 2, p % 2 ? "F" : "M", 1, SQLITE_STATIC);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        // The index is made after the rows are in, so it is built in one go instead of being
        // updated per insert. It lets the join look a parent up by PID.
        sqlite3_exec(d, "CREATE INDEX parent_pid ON parent(PID); COMMIT", nullptr, nullptr, nullptr);
        return d;
    }();
    return db;
}

void BM_SqliteIndexedLeftJoin(benchmark::State& state) {
    sqlite3* db = LinkDb();
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT c.CID, c.Fix, p.PID, p.Sex FROM child c LEFT JOIN parent p ON p.PID = c.CID",
                           -1, &st, nullptr);
        long long n = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            // All four columns are read as text, so turning the integers into text is part of the
            // measured time.
            for (int i = 0; i < 4; ++i) benchmark::DoNotOptimize(sqlite3_column_text(st, i));
            ++n;
        }
        sqlite3_finalize(st);
        state.counters["rows"] = double(n);
    }
}

} // namespace

BENCHMARK(BM_FilterValueList)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SqliteSelectDistinct)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LinkExecute)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteIndexedLeftJoin)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

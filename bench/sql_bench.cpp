// The query builder's SQL against the same query written by hand, and how soon the
// builder's result grid and value list show their first rows.
//
// Tables: Animals (1,000,000 rows: AnimalID, PlotID, Sex, Age, "Wt.kg") and Plots
// (10,000 rows: PlotID, Habitat), indexed on PlotID, on SQLite (a file in a
// temporary folder) and on PostgreSQL when its test server runs (scripts/with-postgres
// sets OSTREL_PG_SOCKET_DIR). The query joins them, keeps F or M animals older than
// 2 (grouped AND/OR over two columns), groups by habitat and sex with COUNT and AVG,
// and orders by habitat. Target: the generated query, executed and read to the end,
// within 1.1x of the hand-written one (compare the medians).
//   scripts/with-postgres build-bench/bench/sql_bench
// The "FirstRows" cases time the first batch of the result grid (Test on all
// 1,000,000 animals) and of the value list (1,000,000 distinct values) against
// reading either to the end; on PostgreSQL both read through a server-side cursor.
#include "data/DatabaseConnection.h"
#include "data/SqlCursor.h"
#include "data/SqlWhereClause.h"
#include "data/VisualQueryDesign.h"
#include "support/GuiBenchMain.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {
constexpr int kAnimals = 1000000;
constexpr int kPlots = 10000;

const char* const kHandWritten =
    "SELECT p.\"Habitat\", n.\"Sex\", COUNT(n.\"Age\"), AVG(n.\"Wt.kg\")\n"
    "FROM \"Animals\" n JOIN \"Plots\" p ON n.\"PlotID\" = p.\"PlotID\"\n"
    "WHERE n.\"Sex\" IN ('F', 'M') AND n.\"Age\" > 2\n"
    "GROUP BY p.\"Habitat\", n.\"Sex\"\n"
    "ORDER BY p.\"Habitat\"";

bool Exec(QSqlDatabase db, const QString& sql) {
    QSqlQuery q(db);
    if (q.exec(sql)) return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
    return false;
}

void Fill(QSqlDatabase db, bool postgres) {
    Exec(db, "CREATE TABLE \"Plots\" (\"PlotID\" INTEGER PRIMARY KEY, \"Habitat\" VARCHAR(20))");
    Exec(db, QStringLiteral("CREATE TABLE \"Animals\" (\"AnimalID\" INTEGER PRIMARY KEY, \"PlotID\" INTEGER, "
                            "\"Sex\" VARCHAR(1), \"Age\" INTEGER, \"Wt.kg\" %1)")
                 .arg(postgres ? "DOUBLE PRECISION" : "REAL"));
    if (postgres) {
        Exec(db, QStringLiteral("INSERT INTO \"Plots\" SELECT i, (ARRAY['Forest','Meadow','Marsh','Scrub','Dune'])[1 + i % 5] "
                                "FROM generate_series(0, %1) i").arg(kPlots - 1));
        Exec(db, QStringLiteral("INSERT INTO \"Animals\" SELECT i, (i::bigint * 7919) % %1, (ARRAY['F','M','U'])[1 + (i * 31) % 3], "
                                "(i * 13) % 11, ((i * 17) % 1000) / 100.0 FROM generate_series(0, %2) i")
                     .arg(kPlots)
                     .arg(kAnimals - 1));
    } else {
        db.transaction();
        QSqlQuery plots(db);
        plots.prepare("INSERT INTO \"Plots\" VALUES (?, ?)");
        const char* habitats[] = {"Forest", "Meadow", "Marsh", "Scrub", "Dune"};
        for (int i = 0; i < kPlots; ++i) {
            plots.addBindValue(i);
            plots.addBindValue(QString::fromLatin1(habitats[i % 5]));
            plots.exec();
        }
        QSqlQuery animals(db);
        animals.prepare("INSERT INTO \"Animals\" VALUES (?, ?, ?, ?, ?)");
        const char* sexes[] = {"F", "M", "U"};
        for (qint64 i = 0; i < kAnimals; ++i) {
            animals.addBindValue(int(i));
            animals.addBindValue(int((i * 7919) % kPlots));
            animals.addBindValue(QString::fromLatin1(sexes[(i * 31) % 3]));
            animals.addBindValue(int((i * 13) % 11));
            animals.addBindValue(double((i * 17) % 1000) / 100.0);
            animals.exec();
        }
        db.commit();
    }
    Exec(db, "CREATE INDEX animals_plot ON \"Animals\" (\"PlotID\")");
    Exec(db, "ANALYZE");
}

struct TEngine {
    std::unique_ptr<QTemporaryDir> Dir;
    TConnectionParams Params;
    std::unique_ptr<TDatabaseConnection> Connection; // read-only, as the builder opens it
    QString GeneratedSql;
    bool Ready = false;
};

QString Generated(QSqlDatabase db) {
    TVisualQueryDesign d;
    auto plots = ListTableFields(db, "Plots");
    auto animals = ListTableFields(db, "Animals");
    const int a = *d.OpenTable("Plots", {}, plots->first, plots->second, {});
    const int b = *d.OpenTable("Animals", {}, animals->first, animals->second, {});
    d.Join(a, "PlotID", b, "PlotID");
    d.CheckField(a, "Habitat", true);
    d.CheckField(b, "Sex", true);
    d.CheckField(b, "Age", true);
    d.CheckField(b, "Wt.kg", true);
    const TSqlQuoter q = TSqlQuoter::ForDatabase(db);
    d.Columns[0].Group = "Grouped";
    d.Columns[0].Sort = "Ascending";
    d.Columns[1].Group = "Grouped";
    d.Columns[1].Where = "AND (" + q.Name("b") + "." + q.Name("Sex") + "='F') OR (" + q.Name("b") + "." + q.Name("Sex") + "='M')";
    d.Columns[2].Function = "Count";
    d.Columns[2].Where = "AND (" + q.Name("b") + "." + q.Name("Age") + ">2)";
    d.Columns[3].Function = "AVG";
    return d.BuildSql(q).join('\n');
}

// Freed before the application object, in main.
std::unique_ptr<TEngine> g_engines[2];

TEngine& Engine(bool postgres) {
    std::unique_ptr<TEngine>& slot = g_engines[postgres ? 1 : 0];
    if (!slot) slot = std::make_unique<TEngine>();
    TEngine& e = *slot;
    if (e.Ready || (postgres && qEnvironmentVariableIsEmpty("OSTREL_PG_SOCKET_DIR"))) return e;
    if (postgres) {
        e.Params.Kind = TDatabaseKind::dkPostgreSQL;
        e.Params.Host = qEnvironmentVariable("OSTREL_PG_SOCKET_DIR");
        e.Params.Port = qEnvironmentVariableIntValue("OSTREL_PG_PORT");
        e.Params.User = qEnvironmentVariable("OSTREL_PG_USER");
        e.Params.Database = "postgres";
        TDatabaseConnection admin;
        if (!admin.Open(e.Params, QString(), false)) return e;
        Exec(admin.Database(), "DROP DATABASE IF EXISTS ostrel_sql_bench");
        Exec(admin.Database(), "CREATE DATABASE ostrel_sql_bench");
        e.Params.Database = "ostrel_sql_bench";
    } else {
        e.Dir = std::make_unique<QTemporaryDir>();
        e.Params.Kind = TDatabaseKind::dkSQLite;
        e.Params.Database = e.Dir->filePath("bench.sqlite");
        QFile(e.Params.Database).open(QIODevice::WriteOnly);
    }
    {
        TDatabaseConnection writer;
        QString error;
        if (!writer.Open(e.Params, QString(), false, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return e;
        }
        Fill(writer.Database(), postgres);
    }
    e.Connection = std::make_unique<TDatabaseConnection>();
    if (!e.Connection->Open(e.Params, QString(), true)) return e;
    e.GeneratedSql = Generated(e.Connection->Database());
    std::fprintf(stderr, "%s generated:\n%s\n", postgres ? "PostgreSQL" : "SQLite", qPrintable(e.GeneratedSql));
    e.Ready = true;
    return e;
}

// Executes the statement and reads every row, as Test and Export do.
void RunQuery(benchmark::State& state, bool postgres, bool generated) {
    TEngine& e = Engine(postgres);
    if (!e.Ready) {
        state.SkipWithError("no database");
        return;
    }
    const QString sql = generated ? e.GeneratedSql : QString::fromLatin1(kHandWritten);
    qint64 rows = 0;
    for (auto _ : state) {
        QSqlQuery q(e.Connection->Database());
        q.setForwardOnly(true);
        if (!q.exec(sql)) {
            state.SkipWithError(qPrintable(q.lastError().text()));
            return;
        }
        rows = 0;
        while (q.next()) {
            benchmark::DoNotOptimize(q.value(3));
            ++rows;
        }
    }
    state.counters["rows"] = double(rows);
}

// The first batch of a result grid (Test) or value list, against reading it all.
void FirstRows(benchmark::State& state, bool postgres, bool distinct, bool all) {
    TEngine& e = Engine(postgres);
    if (!e.Ready) {
        state.SkipWithError("no database");
        return;
    }
    const TSqlQuoter q = TSqlQuoter::ForDatabase(e.Connection->Database());
    const QString sql = distinct ? DistinctValuesSql(q, "Animals", "AnimalID")
                                 : QStringLiteral("SELECT * FROM ") + q.Quoted("Animals");
    qint64 rows = 0;
    for (auto _ : state) {
        TSqlResultModel model;
        if (!model.SetQuery(e.Connection->Database(), sql)) {
            state.SkipWithError(qPrintable(model.LastError()));
            return;
        }
        if (all)
            while (model.canFetchMore()) model.fetchMore();
        rows = model.rowCount();
    }
    state.counters["rows"] = double(rows);
}
} // namespace

// Each query five times, reported by its median: the machine's load varies
// between single runs of a query this long.
BENCHMARK_CAPTURE(RunQuery, SQLite_Generated, false, true)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(RunQuery, SQLite_HandWritten, false, false)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(RunQuery, PostgreSQL_Generated, true, true)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(RunQuery, PostgreSQL_HandWritten, true, false)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(FirstRows, SQLite_Test_FirstBatch, false, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FirstRows, SQLite_Test_ReadAll, false, false, true)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(FirstRows, SQLite_Values_FirstBatch, false, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FirstRows, SQLite_Values_ReadAll, false, true, true)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(FirstRows, PostgreSQL_Test_FirstBatch, true, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FirstRows, PostgreSQL_Test_ReadAll, true, false, true)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(FirstRows, PostgreSQL_Values_FirstBatch, true, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FirstRows, PostgreSQL_Values_ReadAll, true, true, true)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The generated and hand-written runs are interleaved at random, so that a
    // change in the machine's load does not fall on one of them only.
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.push_back(interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto& engine : g_engines) engine.reset();
    return 0;
}

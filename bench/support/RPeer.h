#pragma once
// The R peer of a benchmark: one Rscript run whose script prints a line
// "name seconds" per measured call. Its timings stand in as the manual time of
// the matching BM_R-style benchmarks, run in the same process as ours.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <map>
#include <string>

// Runs `script` under Rscript and reads its "name seconds" lines. Empty when
// Rscript or a package the script loads is missing, or the run fails or takes
// longer than `timeoutMs`.
inline std::map<std::string, double> RunRTimings(const char* script, int timeoutMs) {
    std::map<std::string, double> t;
    QProcess r;
    r.start(QStringLiteral("Rscript"), {QStringLiteral("-e"), QString::fromLatin1(script)});
    if (!r.waitForFinished(timeoutMs) || r.exitCode() != 0) return t;
    for (const QString& line : QString::fromLocal8Bit(r.readAllStandardOutput()).split('\n')) {
        const QStringList parts = line.simplified().split(' ');
        if (parts.size() == 2) t[parts[0].toStdString()] = parts[1].toDouble();
    }
    return t;
}

// Reports R's time for `name` as each iteration's manual time and returns it;
// when R gave none, skips the benchmark with `missing` and returns a negative value.
inline double ReportRTiming(benchmark::State& state, const std::map<std::string, double>& timings,
                            const std::string& name, const char* missing) {
    const auto it = timings.find(name);
    if (it == timings.end()) {
        state.SkipWithError(missing);
        return -1.0;
    }
    for (auto _ : state) state.SetIterationTime(it->second);
    return it->second;
}

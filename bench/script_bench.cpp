// The script interpreter against Python on the same loop: 10,000,000
// iterations of real arithmetic with Sqrt, an if and an array write (Python is
// run once through python3 and times the loop itself with time.perf_counter).
#include <benchmark/benchmark.h>

#include <QProcess>

#include "spatialstats/ScriptLibrary.h"
#include "spatialstats/script/ScriptEngine.h"

namespace {

// x passes 100 once i * 1.5 exceeds 99.75 squared, 9950.0625, so the first 6633 iterations
// subtract and those from 6634 on add. The index i mod 1000 stays within the 1000 elements.
const char* kScript = R"PAS(
var
  i, n: Integer;
  s, x: Double;
  a: TArrayOfDouble;
begin
  SetArrayLength(a, 1000);
  s := 0;
  for i := 1 to 10000000 do
  begin
    x := Sqrt(i * 1.5) + 0.25;
    if x > 100 then
      s := s + x
    else
      s := s - x;
    a[i mod 1000] := s;
  end;
end.
)PAS";

// Constants, branch and array size must stay equal to those of kScript. The clock starts after the
// import, so interpreter start-up is left out.
const char* kPython = R"PY(
import math, time
def run():
    a = [0.0] * 1000
    s = 0.0
    for i in range(1, 10000001):
        x = math.sqrt(i * 1.5) + 0.25
        if x > 100:
            s = s + x
        else:
            s = s - x
        a[i % 1000] = s
    return s
t = time.perf_counter(); run(); print("loop", time.perf_counter() - t)
)PY";

void BM_ScriptLoop(benchmark::State& state) {
    script::TScriptEngine engine;
    TScriptLibrary library;
    library.Register(engine);
    // Compiled once before the loop, so the timing covers only Run.
    if (!engine.Compile(QString::fromLatin1(kScript))) {
        state.SkipWithError(engine.Messages().join(' ').toStdString().c_str());
        return;
    }
    for (auto _ : state)
        if (!engine.Run()) state.SkipWithError(engine.ErrorText().toStdString().c_str());
}

void BM_PythonLoop(benchmark::State& state) {
    // Being static, the child process runs once however often the benchmark is entered; -1 marks a
    // failure.
    static const double seconds = [] {
        QProcess p;
        p.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(kPython)});
        if (!p.waitForFinished(600000) || p.exitCode() != 0) return -1.0;
        // simplified() drops the line end, so "loop 1.25" splits into exactly two parts and the
        // second gives 1.25 seconds.
        const QStringList parts = QString::fromLocal8Bit(p.readAllStandardOutput()).simplified().split(' ');
        return parts.size() == 2 ? parts[1].toDouble() : -1.0;
    }();
    if (seconds < 0) {
        state.SkipWithError("python3 is not available");
        return;
    }
    // Nothing is executed here; the stored seconds are reported as the iteration's time, which
    // needs UseManualTime in the registration.
    for (auto _ : state) state.SetIterationTime(seconds);
}

} // namespace

// Wall-clock time, to match perf_counter on the Python side.
BENCHMARK(BM_ScriptLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PythonLoop)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_MAIN();

// Reading a web service's answer into a point layer (SetAnswer and ParseInto of
// TWebServiceDataXML) against, on the same bytes in the same run:
//   - a bare QXmlStreamReader pass that only tokenises the document (the floor
//     any reader built on it must stand on);
//   - xmllint --stream --noout on the same file (libxml2's streaming reader, its
//     process start included; a one-record file gives that start-up apart).
// The answer has 10 typed columns; 100,000 records make about 20 MB, and the
// quarter and half sizes show how the time grows with the size.
// The targets: within 2 times the floor, linear in the size, and a peak memory
// (the answer itself, the reader and the finished table, measured in a fresh
// process) under 4 times the answer's size.
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "support/ProcessMemory.h"
#include "app/WebServiceDataXML.h"
#include "model/DataFields.h"
#include "model/GISShapeList.h"

namespace {

constexpr int kFullRecords = 100000;

QTemporaryDir& Folder() {
    static QTemporaryDir dir;
    return dir;
}


// An answer as a sightings service sends it: the columns with their types, then
// one record per sighting, one line each.
QByteArray MakeAnswer(int records) {
    static const char* const species[] = {"Grey wolf", "Red fox", "Eurasian badger", "Pine marten", "Wild boar",
                                          "Roe deer", "Brown bear", "Eurasian lynx"};
    static const char* const habitats[] = {"beech forest", "wet meadow", "spruce", "reed bed", "alpine pasture"};
    static const char* const notes[] = {"", "at dusk", "tracks &amp; scat", "", "pair with young", ""};
    QByteArray out;
    out.reserve(qsizetype(records) * 210 + 1024);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<answer>\n<fields>";
    const char* const columns[][2] = {{"id", "integer"},     {"species", "text"}, {"n", "integer"},
                                      {"lat", "float"},      {"lon", "float"},    {"date", "date"},
                                      {"observer", "text"},  {"ok", "true/false"}, {"habitat", "text"},
                                      {"note", "text"}};
    for (const auto& c : columns)
        out += QByteArray("<caption>") + c[0] + "</caption><fieldtype>" + c[1] + "</fieldtype>";
    out += "</fields>\n<records>\n";
    for (int i = 0; i < records; ++i) {
        out += "<record><id>" + QByteArray::number(100000 + i) + "</id><species>" + species[i % 8] + "</species><n>" +
               QByteArray::number(1 + i % 17) + "</n><lat>" + QByteArray::number(46.0 + (i % 9973) * 1e-4, 'f', 5) +
               "</lat><lon>" + QByteArray::number(7.0 + (i % 7919) * 1e-4, 'f', 5) + "</lon><date>2026-" +
               QByteArray::number(1 + i % 12).rightJustified(2, '0') + "-" +
               QByteArray::number(1 + i % 28).rightJustified(2, '0') + "</date><observer>Obs " +
               QByteArray::number(i % 211) + "</observer><ok>" + (i % 3 ? "T" : "F") + "</ok><habitat>" +
               habitats[i % 5] + "</habitat><note>" + notes[i % 6] + "</note></record>\n";
    }
    out += "</records>\n</answer>\n";
    return out;
}

const QByteArray& Answer(int records) {
    static QMap<int, QByteArray> answers;
    auto it = answers.find(records);
    if (it == answers.end()) it = answers.insert(records, MakeAnswer(records));
    return *it;
}

QString AnswerFile(int records) {
    const QString path = Folder().filePath(QStringLiteral("answer%1.xml").arg(records));
    if (!QFile::exists(path)) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(Answer(records));
    }
    return path;
}

// Tokenising the bytes with QXmlStreamReader and nothing else: the floor.
qint64 FloorPass(const QByteArray& answer) {
    QXmlStreamReader reader(answer);
    qint64 tokens = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        ++tokens;
    }
    return reader.hasError() ? -1 : tokens;
}

// SetAnswer and ParseInto, as the web-service window runs them; the layer is
// freed outside the timing. Each iteration also runs the floor pass on the same
// bytes right after, timed apart, so that the ratio of the two sees the same
// machine load (the other helpers' builds come and go).
void SetAnswerParseInto(benchmark::State& state) {
    const int records = int(state.range(0));
    const QByteArray& answer = Answer(records);
    double ours = 0, floor = 0;
    for (auto _ : state) {
        auto layer = std::make_unique<TKVRShapeList>();
        const auto start = std::chrono::steady_clock::now();
        TWebServiceDataXML data;
        data.SetAnswer(answer);
        const bool loaded = data.ParseInto(*layer);
        const auto parsed = std::chrono::steady_clock::now();
        if (!loaded || layer->ShapeCount() != records || layer->Table()->FieldCount() != 10)
            state.SkipWithError("the answer did not load");
        layer.reset();
        const auto floorStart = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(FloorPass(answer));
        const auto floorEnd = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(parsed - start).count();
        ours += seconds;
        floor += std::chrono::duration<double>(floorEnd - floorStart).count();
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(state.iterations() * answer.size());
    state.counters["answer_MB"] = answer.size() / 1048576.0;
    state.counters["floor_ms"] = floor * 1000.0 / double(state.iterations());
    state.counters["over_floor"] = floor > 0 ? ours / floor : 0;
}

// The floor on its own.
void QXmlStreamReaderFloor(benchmark::State& state) {
    const QByteArray& answer = Answer(int(state.range(0)));
    for (auto _ : state)
        if (FloorPass(answer) < 0) state.SkipWithError("the answer is not well-formed");
    state.SetBytesProcessed(state.iterations() * answer.size());
}

// The same through a buffer device, read in pieces as the answer reader does.
void QXmlStreamReaderFloorBuffered(benchmark::State& state) {
    const QByteArray& answer = Answer(int(state.range(0)));
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(answer);
        buffer.open(QIODevice::ReadOnly);
        QXmlStreamReader reader(&buffer);
        qint64 tokens = 0;
        while (!reader.atEnd()) {
            reader.readNext();
            ++tokens;
        }
        if (reader.hasError()) state.SkipWithError("the answer is not well-formed");
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(state.iterations() * answer.size());
}

void XmllintStream(benchmark::State& state) {
    const int records = int(state.range(0));
    const QString path = AnswerFile(records);
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (exe.isEmpty()) {
        state.SkipWithError("xmllint not installed");
        return;
    }
    for (auto _ : state) {
        QProcess p;
        p.start(exe, {QStringLiteral("--stream"), QStringLiteral("--noout"), path});
        p.waitForFinished(-1);
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            state.SkipWithError("xmllint failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * Answer(records).size());
}

// Run in a fresh process (the program started again with "--peak FILE"), so that
// memory freed by earlier work does not hide the read's own peak: prints the
// peak over the start (the answer read from the file, SetAnswer and ParseInto),
// the resident memory of the answer and finished layer, and the answer's size.
int PeakProbe(const QString& path) {
    malloc_trim(0);
    bench::ResetPeak();
    const long before = bench::StatusKb("VmRSS");
    QByteArray answer;
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return 1;
        answer = f.readAll();
    }
    TKVRShapeList layer;
    TWebServiceDataXML data;
    data.SetAnswer(answer);
    if (!data.ParseInto(layer)) return 1;
    malloc_trim(0);
    std::printf("%ld %ld %lld\n", bench::StatusKb("VmHWM") - before, bench::StatusKb("VmRSS") - before,
                static_cast<long long>(answer.size()));
    return 0;
}

void PeakMemory(benchmark::State& state) {
    const QString path = AnswerFile(int(state.range(0)));
    double peak = 0, finished = 0, bytes = 0;
    for (auto _ : state) {
        QProcess probe;
        probe.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak"), path});
        if (!probe.waitForFinished(600000) || probe.exitCode() != 0) {
            state.SkipWithError("the memory probe failed");
            return;
        }
        const QStringList kb = QString::fromLatin1(probe.readAllStandardOutput()).split(QLatin1Char(' '));
        peak = kb.value(0).toDouble() * 1024;
        finished = kb.value(1).toDouble() * 1024;
        bytes = kb.value(2).toDouble();
    }
    state.counters["answer_MB"] = bytes / 1048576.0;
    state.counters["peak_MB"] = peak / 1048576.0;
    state.counters["finished_MB"] = finished / 1048576.0;
    state.counters["peak_over_answer"] = bytes > 0 ? peak / bytes : 0;
}

} // namespace

BENCHMARK(SetAnswerParseInto)->Arg(kFullRecords / 4)->Arg(kFullRecords / 2)->Arg(kFullRecords)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(QXmlStreamReaderFloor)->Arg(kFullRecords / 4)->Arg(kFullRecords / 2)->Arg(kFullRecords)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(QXmlStreamReaderFloorBuffered)->Arg(kFullRecords)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(XmllintStream)->Arg(1)->Arg(kFullRecords / 4)->Arg(kFullRecords / 2)->Arg(kFullRecords)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(PeakMemory)->Arg(kFullRecords)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--peak") == 0) return PeakProbe(QString::fromLocal8Bit(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

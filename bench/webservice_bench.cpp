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

#include <fstream>
#include <memory>
#include <string>

#include "app/WebServiceDataXML.h"
#include "model/DataFields.h"
#include "model/GISShapeList.h"

namespace {

constexpr int kFullRecords = 100000;

QTemporaryDir& Folder() {
    static QTemporaryDir dir;
    return dir;
}

// The process's resident and peak resident memory in kB (VmRSS, VmHWM).
long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string wanted = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(wanted, 0) == 0) return std::stol(line.substr(wanted.size()));
    return 0;
}
// Starts a new peak: VmHWM becomes the current resident size.
void ResetPeak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
}

// An answer as a sightings service sends it: the columns with their types, then
// one record per sighting, one line each.
QByteArray MakeAnswer(int records) {
    static const char* const species[] = {"Grey wolf", "Red fox", "Eurasian badger", "Pine marten", "Wild boar",
                                          "Roe deer", "Brown bear", "Eurasian lynx"};
    static const char* const habitats[] = {"mixed beech forest", "wet meadow", "spruce plantation", "reed bed",
                                           "alpine pasture"};
    QByteArray out;
    out.reserve(qsizetype(records) * 215 + 1024);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<answer>\n<fields>";
    const char* const columns[][2] = {{"ID", "integer"},     {"Species", "text"},   {"Count", "integer"},
                                      {"Latitude", "float"}, {"Longitude", "float"}, {"Seen", "date"},
                                      {"Observer", "text"},  {"Verified", "true/false"}, {"Habitat", "text"},
                                      {"Note", "text"}};
    for (const auto& c : columns)
        out += QByteArray("<caption>") + c[0] + "</caption><fieldtype>" + c[1] + "</fieldtype>";
    out += "</fields>\n<records>\n";
    for (int i = 0; i < records; ++i) {
        out += "<record><ID>" + QByteArray::number(100000 + i) + "</ID><Species>" + species[i % 8] +
               "</Species><Count>" + QByteArray::number(1 + i % 17) + "</Count><Latitude>" +
               QByteArray::number(46.0 + (i % 9973) * 1e-4, 'f', 6) + "</Latitude><Longitude>" +
               QByteArray::number(7.0 + (i % 7919) * 1e-4, 'f', 6) + "</Longitude><Seen>2026-" +
               QByteArray::number(1 + i % 12).rightJustified(2, '0') + "-" +
               QByteArray::number(1 + i % 28).rightJustified(2, '0') + "</Seen><Observer>Observer " +
               QByteArray::number(i % 211) + "</Observer><Verified>" + (i % 3 ? "T" : "F") + "</Verified><Habitat>" +
               habitats[i % 5] + "</Habitat><Note>seen at dusk near the creek &amp; crossing</Note></record>\n";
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

// SetAnswer and ParseInto, as the web-service window runs them; the layer is
// freed outside the timing.
void SetAnswerParseInto(benchmark::State& state) {
    const int records = int(state.range(0));
    const QByteArray& answer = Answer(records);
    for (auto _ : state) {
        auto layer = std::make_unique<TKVRShapeList>();
        TWebServiceDataXML data;
        data.SetAnswer(answer);
        if (!data.ParseInto(*layer) || layer->ShapeCount() != records || layer->Table()->FieldCount() != 10)
            state.SkipWithError("the answer did not load");
        state.PauseTiming();
        layer.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * answer.size());
    state.counters["answer_MB"] = answer.size() / 1048576.0;
}

// The floor: tokenising the same bytes with QXmlStreamReader and nothing else.
void QXmlStreamReaderFloor(benchmark::State& state) {
    const QByteArray& answer = Answer(int(state.range(0)));
    for (auto _ : state) {
        QXmlStreamReader reader(answer);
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
    ResetPeak();
    const long before = StatusKb("VmRSS");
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
    std::printf("%ld %ld %lld\n", StatusKb("VmHWM") - before, StatusKb("VmRSS") - before,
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

BENCHMARK(SetAnswerParseInto)->Arg(kFullRecords / 4)->Arg(kFullRecords / 2)->Arg(kFullRecords)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(QXmlStreamReaderFloor)->Arg(kFullRecords / 4)->Arg(kFullRecords / 2)->Arg(kFullRecords)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(QXmlStreamReaderFloorBuffered)->Arg(kFullRecords)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(XmllintStream)->Arg(1)->Arg(kFullRecords / 4)->Arg(kFullRecords / 2)->Arg(kFullRecords)->Unit(benchmark::kMillisecond)->Iterations(5);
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

// Reading an NMEA log: a seeded log of 1,000,000 sentences (RMC among GGA and GSA
// lines, a few with bad checksums) goes through the sentence framer and the GPS
// component's reader in 64 KB chunks, and every fix is converted to degrees and
// added to a point layer. The peer, in the same run, is gpsbabel converting the
// same log to GPX:
//   gpsbabel -i nmea,gpgga=0,gpvtg=0,gpgsa=0 -f log -o gpx -F <temporary file>
// The reader's memory does not depend on the log's length: it holds one chunk
// and one sentence at a time (the layer grows with the points it receives).
#include "support/GuiBenchMain.h"

#include "data/NmeaSentences.h"
#include "data/RynGarminGPS.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <random>

namespace {

constexpr int kSentences = 1'000'000;

QByteArray WithChecksum(const QByteArray& body, bool corrupt) {
    uint8_t x = 0;
    for (int i = 1; i < body.size(); ++i) x ^= static_cast<uint8_t>(body[i]);
    if (corrupt) x ^= 0x5A;
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", x);
    return body + tail;
}

QTemporaryDir& Folder() {
    static QTemporaryDir dir;
    return dir;
}

// The log, written once: a walk with one RMC and GGA per second and a GSA every
// third second, dated in 2021, with one sentence in a thousand corrupted.
const QString& LogFile() {
    static const QString path = [] {
        const QString p = Folder().filePath(QStringLiteral("walk.nmea"));
        QFile file(p);
        file.open(QIODevice::WriteOnly);
        std::mt19937_64 random(20240601);
        std::uniform_real_distribution<double> step(-0.00002, 0.00002);
        std::uniform_int_distribution<int> perMille(0, 999);
        double lat = -37.85, lon = 145.12;
        int written = 0, second = 0;
        QByteArray chunk;
        while (written < kSentences) {
            lat += step(random);
            lon += step(random);
            const int t = second++;
            const int day = 1 + (t / 86400) % 28;
            char time[16], date[16], latText[32], lonText[32];
            std::snprintf(time, sizeof time, "%02d%02d%02d", (t / 3600) % 24, (t / 60) % 60, t % 60);
            std::snprintf(date, sizeof date, "%02d0621", day);
            const double alat = std::abs(lat), alon = std::abs(lon);
            std::snprintf(latText, sizeof latText, "%02d%07.4f", int(alat), (alat - int(alat)) * 60);
            std::snprintf(lonText, sizeof lonText, "%03d%07.4f", int(alon), (alon - int(alon)) * 60);
            const char* ns = lat < 0 ? "S" : "N";
            const char* ew = lon < 0 ? "W" : "E";
            const QByteArray rmc = QByteArray("$GPRMC,") + time + ",A," + latText + "," + ns + "," + lonText + "," +
                                   ew + ",000.5,054.7," + date + ",011.3,E";
            const QByteArray gga = QByteArray("$GPGGA,") + time + "," + latText + "," + ns + "," + lonText + "," + ew +
                                   ",1,08,0.9,545.4,M,46.9,M,,";
            for (const QByteArray& body : {gga, rmc}) {
                chunk += WithChecksum(body, perMille(random) == 0);
                ++written;
            }
            if (t % 3 == 0 && written < kSentences) {
                chunk += WithChecksum("$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1", perMille(random) == 0);
                ++written;
            }
            if (chunk.size() > (1 << 20)) {
                file.write(chunk);
                chunk.clear();
            }
        }
        file.write(chunk);
        return p;
    }();
    return path;
}

void OursReadLogIntoLayer(benchmark::State& state) {
    const QString& path = LogFile();
    int64_t points = 0;
    for (auto _ : state) {
        TKVRShapeList layer;
        layer.ShapeType = stPoint;
        auto* port = new TMemoryGpsPort;
        TRynGarminGPS gps(nullptr, std::unique_ptr<TGpsPort>(port));
        gps.SetGPSType(TCommType::ctNMEA);
        gps.OnWaypoint = [&layer](TRynGarminGPS*, const QString&, const QString& comments, TGpsDateTime, TLatLong p,
                                  uint8_t, uint8_t) {
            if (comments.size() < 2) return; // no fix
            double lat = DecimalMinutesToDegrees(p.Lat);
            double lon = DecimalMinutesToDegrees(p.Lon);
            if (comments[0] == QLatin1Char('S')) lat = -lat;
            if (comments[1] == QLatin1Char('W')) lon = -lon;
            static_cast<TKVRPointShape*>(layer.NewShape())->SetXY(lon, lat);
        };
        TSentenceFramer framer;
        framer.OnSentence = [&gps](const QByteArray& s) { gps.ReadNmeaSentence(s.constData(), s.size()); };
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QByteArray buffer(64 * 1024, Qt::Uninitialized);
        for (;;) {
            const qint64 n = file.read(buffer.data(), buffer.size());
            if (n <= 0) break;
            framer.Feed(buffer.constData(), n);
        }
        points = layer.ShapeCount();
        benchmark::DoNotOptimize(points);
    }
    state.counters["points"] = double(points);
    state.counters["sentences/s"] = benchmark::Counter(double(kSentences), benchmark::Counter::kIsIterationInvariantRate);
}

void GpsbabelLogToGpx(benchmark::State& state) {
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("gpsbabel"));
    if (exe.isEmpty()) {
        state.SkipWithError("gpsbabel not installed");
        return;
    }
    const QString& path = LogFile();
    const QString out = Folder().filePath(QStringLiteral("walk.gpx"));
    for (auto _ : state) {
        QProcess p;
        p.start(exe, {QStringLiteral("-i"), QStringLiteral("nmea,gpgga=0,gpvtg=0,gpgsa=0"), QStringLiteral("-f"), path,
                      QStringLiteral("-o"), QStringLiteral("gpx"), QStringLiteral("-F"), out});
        p.waitForFinished(-1);
        if (p.exitCode() != 0) state.SkipWithError("gpsbabel failed");
    }
    QFile gpx(out);
    gpx.open(QIODevice::ReadOnly);
    state.counters["points"] = double(gpx.readAll().count("<trkpt"));
    state.counters["sentences/s"] = benchmark::Counter(double(kSentences), benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(OursReadLogIntoLayer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(GpsbabelLogToGpx)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) { return RunBenchmarksWithGuiApp(argc, argv); }

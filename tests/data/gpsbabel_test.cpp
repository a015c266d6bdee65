// The GPS readers against an independent one: gpsbabel (Debian 12, 1.8.0).
#include "data/NmeaSentences.h"
#include "data/RynGarminGPS.h"
#include "support/GpsSimulator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <random>

namespace {

struct TFixPoint {
    double Lat, Lon;
    QDateTime Time; // UTC
};

// A seeded log of $GPRMC fixes (dates 2001-2030) with noise: bad checksums, V
// sentences, lines with bytes lost, other sentences and binary junk lines.
// (gpsbabel also reads lines without a checksum; ours does not: such lines stay
// in the sentence tables of gps_test.cpp.)
QByteArray NoisyLog(unsigned seed, int fixes) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> lat(-89.9, 89.9), lon(-179.9, 179.9);
    std::uniform_int_distribution<int> noise(0, 9), year(1, 30), month(1, 12), day(1, 28), second(0, 86399);
    QByteArray log;
    for (int i = 0; i < fixes; ++i) {
        const double la = lat(random), lo = lon(random);
        const int t = second(random);
        char body[160];
        const double ala = std::abs(la), alo = std::abs(lo);
        std::snprintf(body, sizeof body, "$GPRMC,%02d%02d%02d,%c,%02d%09.6f,%c,%03d%09.6f,%c,001.2,045.0,%02d%02d%02d,,",
                      t / 3600, (t / 60) % 60, t % 60, 'A', int(ala), (ala - int(ala)) * 60, la < 0 ? 'S' : 'N',
                      int(alo), (alo - int(alo)) * 60, lo < 0 ? 'W' : 'E', day(random), month(random), year(random));
        QByteArray sentence = gpssim::Sentence(body);
        switch (noise(random)) {
        case 0: // a bad checksum
            sentence[sentence.size() - 3] = sentence[sentence.size() - 3] == '0' ? '1' : '0';
            break;
        case 1: // no fix
            sentence = gpssim::Sentence(QByteArray(body).replace(",A,", ",V,"));
            break;
        case 2: // bytes lost from the middle of a line
        {
            // The lost bytes must change the checksum, as they nearly always do.
            int lost = 10;
            uint8_t x = 0;
            for (int k = 12; k < 12 + lost; ++k) x ^= static_cast<uint8_t>(sentence[k]);
            if (x == 0) ++lost;
            sentence.remove(12, lost);
        }
            break;
        case 3: // another sentence first
            log += gpssim::Sentence("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
            break;
        case 4: { // binary junk on a line of its own
            QByteArray junk;
            for (int k = 0; k < 30; ++k) {
                char c = static_cast<char>(random() & 0xFF);
                // gpsbabel stops reading at Ctrl-Z (a DOS end of file); ours reads on.
                if (c == '$' || c == '\r' || c == '\n' || c == '*' || c == '\x1A') c = 'x';
                junk.append(c);
            }
            log += junk + "\r\n";
            break;
        }
        default:
            break;
        }
        log += sentence;
    }
    return log;
}

// Our side: the framer, the component's reader and the conversion to degrees.
QList<TFixPoint> OurFixes(const QByteArray& log) {
    auto* port = new TMemoryGpsPort;
    TRynGarminGPS gps(nullptr, std::unique_ptr<TGpsPort>(port));
    gps.SetGPSType(TCommType::ctNMEA);
    QList<TFixPoint> out;
    gps.OnWaypoint = [&](TRynGarminGPS*, const QString&, const QString& c, TGpsDateTime dt, TLatLong p, uint8_t,
                         uint8_t) {
        if (c == "--") return;
        double la = DecimalMinutesToDegrees(p.Lat), lo = DecimalMinutesToDegrees(p.Lon);
        if (c[0] == 'S') la = -la;
        if (c[1] == 'W') lo = -lo;
        out.append({la, lo, SerialToDateTime(dt)});
    };
    TSentenceFramer framer;
    framer.OnSentence = [&](const QByteArray& s) { gps.ReadNmeaSentence(s.constData(), s.size()); };
    framer.Feed(log);
    return out;
}

QList<TFixPoint> GpsbabelFixes(const QString& exe, const QString& logPath, const QString& gpxPath) {
    QProcess p;
    p.start(exe, {"-i", "nmea,gpgga=0,gpvtg=0,gpgsa=0", "-f", logPath, "-o", "gpx", "-F", gpxPath});
    p.waitForFinished(60000);
    QFile file(gpxPath);
    file.open(QIODevice::ReadOnly);
    QXmlStreamReader xml(&file);
    QList<TFixPoint> out;
    TFixPoint current{};
    bool inPoint = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("trkpt")) {
            current = {xml.attributes().value("lat").toDouble(), xml.attributes().value("lon").toDouble(), {}};
            inPoint = true;
        } else if (inPoint && xml.isStartElement() && xml.name() == QLatin1String("time")) {
            current.Time = QDateTime::fromString(xml.readElementText(), Qt::ISODate);
        } else if (xml.isEndElement() && xml.name() == QLatin1String("trkpt")) {
            out.append(current);
            inPoint = false;
        }
    }
    return out;
}

} // namespace

TEST(GpsbabelAgreement, NoisyNmeaLogsPointByPoint) {
    const QString exe = QStandardPaths::findExecutable("gpsbabel");
    if (exe.isEmpty()) GTEST_SKIP() << "gpsbabel is not installed (scripts/install-deps installs it)";
    QTemporaryDir dir;
    for (unsigned seed : {1u, 2u, 3u}) {
        const QByteArray log = NoisyLog(seed, 400);
        const QString logPath = dir.filePath(QString("log%1.nmea").arg(seed));
        QFile f(logPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(log);
        f.close();
        const QList<TFixPoint> ours = OurFixes(log);
        const QList<TFixPoint> theirs = GpsbabelFixes(exe, logPath, dir.filePath(QString("out%1.gpx").arg(seed)));
        ASSERT_GT(ours.size(), 200) << seed;
        ASSERT_EQ(ours.size(), theirs.size()) << seed;
        for (int i = 0; i < ours.size(); ++i) {
            EXPECT_NEAR(ours[i].Lat, theirs[i].Lat, 1e-9) << seed << " #" << i;
            EXPECT_NEAR(ours[i].Lon, theirs[i].Lon, 1e-9) << seed << " #" << i;
            EXPECT_EQ(ours[i].Time.toString(Qt::ISODate), theirs[i].Time.toUTC().toString(Qt::ISODate))
                << seed << " #" << i;
        }
    }
}

// The scripted unit read by gpsbabel's own Garmin driver, so that the simulator
// cannot share a misreading of the protocol with the component.
TEST(GpsbabelAgreement, SimulatorServesGpsbabelsGarminReader) {
    const QString exe = QStandardPaths::findExecutable("gpsbabel");
    if (exe.isEmpty()) GTEST_SKIP() << "gpsbabel is not installed (scripts/install-deps installs it)";
    using namespace gpssim;
    TGpsSimulator unit;
    ASSERT_TRUE(unit.Ok());
    unit.Protocols = {"P000", "L001", "A010", "A100", "D108", "A300", "D301"}; // as a real unit lists them
    // gpsbabel gives up on a damaged packet instead of asking for it again, so
    // this script has none (the component's resends are tested in gpspty_test).
    unit.Records = {{35, D108({"NEST1", 45.5, -73.25, "first nest", 0, 0}), {}, {}},
                    {35, D108({"TRAP2", -12.125, 130.5, "", 0, 0}), {}, {}},
                    {35, D108({"DLE", SemicircleToDegrees(0x0310), 1.5, "", 0, 0}), {}, {}}};
    QTemporaryDir dir;
    const QString csv = dir.filePath("out.csv");
    QProcess p;
    p.start(exe, {"-i", "garmin", "-f", unit.SlavePath(), "-o", "unicsv", "-F", csv});
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    if (p.state() != QProcess::NotRunning) p.kill();
    p.waitForFinished(1000);
    QFile f(csv);
    QByteArray sent;
    for (const QByteArray& frame : unit.HostFrames) sent += frame.toHex() + ' ';
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << p.readAllStandardError().toStdString() << sent.toStdString();
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_GE(lines.size(), 4) << p.readAllStandardError().toStdString();
    const QList<QByteArray> header = lines[0].trimmed().split(',');
    const int lat = header.indexOf("Latitude"), lon = header.indexOf("Longitude"), name = header.indexOf("Name");
    ASSERT_GE(lat, 0);
    struct TRow {
        const char* Name;
        double Lat, Lon;
    };
    const TRow expected[] = {{"NEST1", 45.5, -73.25}, {"TRAP2", -12.125, 130.5}, {"DLE", SemicircleToDegrees(0x0310), 1.5}};
    for (int i = 0; i < 3; ++i) {
        const QList<QByteArray> cells = lines[i + 1].trimmed().split(',');
        ASSERT_GT(cells.size(), std::max({lat, lon, name}));
        EXPECT_EQ(QByteArray(cells[name]).replace('"', ""), expected[i].Name);
        EXPECT_NEAR(cells[lat].toDouble(), expected[i].Lat, 1e-6);
        EXPECT_NEAR(cells[lon].toDouble(), expected[i].Lon, 1e-6);
    }
}

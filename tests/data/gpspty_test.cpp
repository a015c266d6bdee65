// The GPS component on a real serial line: a pseudo-terminal pair with a
// scripted unit on its master side, opened through Qt Serial Port.
#include "data/RynGarminGPS.h"
#include "model/ErrorReporter.h"
#include "support/GpsSimulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include "support/WaitUntil.h"

using namespace gpssim;

namespace {

// Runs the GPS component through whole transfers against a scripted unit in Garmin, Magellan and
// NMEA modes, and checks what its events deliver. The rig holds both ends: it installs a recording
// error reporter, gives the component the unit's slave path and gathers the events in plain lists.
// For a download the script is filled in first, then the transfer is started, then the test waits
// for a condition on those lists, because the results come after the call has returned. Unit is
// declared before Gps, so the component is destroyed while its unit still exists.
struct TPtyRig {
    TGpsSimulator Unit;
    TRynGarminGPS Gps;
    // Not owned: the reporter itself is handed to SetErrorReporter, so this pointer is good only
    // while that reporter stays installed.
    TRecordingReporter* Rec;
    std::unique_ptr<TErrorReporter> Old;
    struct TSeen {
        QString Id;
        TLatLong Pos;
    };
    QList<TSeen> Waypoints;
    QList<TLatLong> Points;
    // Filled together with Points, so the same index in both lists means the same track point.
    QList<bool> NewTrack;
    int Completed = 0;
    QStringList Aborted;

    explicit TPtyRig(TCommType type) {
        auto r = std::make_unique<TRecordingReporter>();
        Rec = r.get();
        Old = SetErrorReporter(std::move(r));
        Gps.SetGPSType(type);
        Gps.SetPortName(Unit.SlavePath());
        Gps.OnWaypoint = [this](TRynGarminGPS*, const QString& id, const QString&, TGpsDateTime, TLatLong p, uint8_t,
                                uint8_t) { Waypoints.append({id, p}); };
        Gps.OnTrackPoint = [this](TRynGarminGPS*, TLatLong p, TGpsDateTime, double, double, bool nt) {
            Points.append(p);
            NewTrack.append(nt);
        };
        Gps.OnTransferCompleted = [this](TRynGarminGPS*) { ++Completed; };
        Gps.OnTransferAborted = [this](TRynGarminGPS*, const QString& r) { Aborted.append(r); };
    }
    // The body runs before the members are destroyed, so the former reporter is back in place by
    // the time Gps goes away.
    ~TPtyRig() { SetErrorReporter(std::move(Old)); }
    // True for either outcome, so a test that waits on it must still check Completed to tell
    // success from an abort.
    bool Ended() const { return Completed > 0 || !Aborted.isEmpty(); }
};

} // namespace

TEST(GpsPty, EveryWaypointLayoutThroughNoiseResendsAndStuffing) {
    const double tinyLat = SemicircleToDegrees(0x0310); // semicircle bytes 10 03 00 00
    for (const QString proto : {"D103", "D104", "D107", "D108", "D109", "D110"}) {
        // A new rig for each layout, so that waypoints, NAK counts and messages start from zero.
        TPtyRig rig(TCommType::ctGarmin);
        ASSERT_TRUE(rig.Unit.Ok());
        rig.Unit.Protocols = {"A010", "A100", proto};
        rig.Unit.NoiseBeforeEach = QByteArray::fromHex("00FF7E");
        auto encode = [&](const TWpt& w) {
            return proto == "D103"   ? D103(w)
                   : proto == "D104" ? D104(w)
                   : proto == "D107" ? D107(w)
                   : proto == "D108" ? D108(w)
                   : proto == "D109" ? D109(w)
                                     : D110(w);
        };
        const TWpt a{"NEST1", 45.5, -73.25, "", 0, 0};
        const TWpt b{"TRAP2", tinyLat, 130.5, "", 0, 0};
        const TWpt c{"TRAP3", -33.875, 151.25, "", 0, 0};
        // The first two records carry a damaged frame besides the right payload. The lone DLE case
        // uses b because its latitude holds a 10 byte, which has to be doubled on the line.
        rig.Unit.Records = {{35, encode(a), BadChecksumFrame(35, encode(a)), {}},
                            {35, encode(b), LoneDleFrame(35, encode(b)), {}},
                            {35, encode(c), {}, {}}};
        rig.Gps.GetWaypoints(); // returns at once
        ASSERT_TRUE(WaitUntil([&] { return rig.Ended(); })) << proto.toStdString();
        EXPECT_EQ(rig.Completed, 1) << proto.toStdString();
        EXPECT_EQ(rig.Gps.RecordsLost(), 0);
        ASSERT_EQ(rig.Waypoints.size(), 3) << proto.toStdString();
        EXPECT_EQ(rig.Waypoints[0].Id.trimmed(), "NEST1"); // fixed-size identifiers come padded
        // One semicircle is 180 / 2^31, about 8.4e-8 degrees, so 1e-7 allows for rounding to a
        // whole one. tinyLat is a whole number of semicircles and gets a far tighter bound.
        EXPECT_NEAR(rig.Waypoints[0].Pos.Lat, 45.5, 1e-7);
        EXPECT_NEAR(rig.Waypoints[1].Pos.Lat, tinyLat, 1e-12);
        EXPECT_NEAR(rig.Waypoints[2].Pos.Lon, 151.25, 1e-7);
        // One for each damaged frame; the third record has none.
        EXPECT_EQ(rig.Unit.Naks(), 2);
        EXPECT_TRUE(rig.Rec->Messages.isEmpty());
        EXPECT_FALSE(rig.Gps.IsOpen());
    }
}

TEST(GpsPty, TwoTracksAndLostRecords) {
    TPtyRig rig(TCommType::ctGarmin);
    rig.Unit.Protocols = {"A010", "A300", "D301"};
    // The cut record is short in the payload itself, so a resend cannot cure it; the component has
    // to give it up and go on to the next.
    rig.Gps.ErrorCount = 2;
    rig.Unit.Records = {{99, TrackHeader(true, 1, "ACTIVE LOG"), {}, {}},
                        {34, D301(1, 2, 100, 10, 1e25f, true), {}, {}},
                        {34, D301(1.1, 2.1, 110, 10, 1e25f, false), {}, {}},
                        {34, D301(1.2, 2.2, 120, 10, 1e25f, false).left(15), {}, {}}, // short: never right
                        {34, D301(5, 6, 200, 10, 1e25f, true), {}, {}}};
    rig.Gps.GetTracklog();
    ASSERT_TRUE(WaitUntil([&] { return rig.Ended(); }));
    EXPECT_EQ(rig.Completed, 1);
    EXPECT_EQ(rig.Points.size(), 3);
    EXPECT_EQ(rig.NewTrack, QList<bool>({true, false, true}));
    // The header, the three good points and the lost record: 1 + 3 + 1.
    EXPECT_EQ(rig.Gps.RecordCount(), 5);
    EXPECT_EQ(rig.Gps.RecordsLost(), 1);
}

TEST(GpsPty, HangUpMidTransferIsReportedWithThePort) {
    TPtyRig rig(TCommType::ctGarmin);
    rig.Unit.Protocols = {"A010", "D108"};
    for (int i = 0; i < 5; ++i) rig.Unit.Records.append({35, D108({"W" + QByteArray::number(i), 1, 2, "", 0, 0}), {}, {}});
    rig.Unit.HangUpAfter = 2;
    rig.Gps.GetWaypoints();
    ASSERT_TRUE(WaitUntil([&] { return rig.Ended(); }));
    // With Ended() true and no completion, the transfer must have ended through OnTransferAborted.
    // The two waypoints that came before the break are kept.
    EXPECT_EQ(rig.Completed, 0);
    EXPECT_EQ(rig.Waypoints.size(), 2);
    ASSERT_EQ(rig.Rec->Messages.size(), 1);
    EXPECT_TRUE(rig.Rec->Messages[0].startsWith("The GPS port " + rig.Unit.SlavePath() + " failed"))
        << rig.Rec->Messages[0].toStdString();
    EXPECT_FALSE(rig.Gps.IsOpen());
}

TEST(GpsPty, SilentUnitNeverBlocks) {
    TPtyRig rig(TCommType::ctGarmin);
    rig.Unit.Silent = true;
    QElapsedTimer t;
    t.start();
    rig.Gps.GetWaypoints();
    EXPECT_LT(t.elapsed(), 500);
    EXPECT_TRUE(rig.Gps.IsOpen());
    WaitUntil([&] { return !rig.Unit.HostFrames.isEmpty(); }, 1000);
    ASSERT_EQ(rig.Unit.HostFrames.size(), 1);
    // The product request: id FE, size 00, checksum 02. The three bytes add up to 0x100, which
    // leaves zero in the low byte.
    EXPECT_EQ(rig.Unit.HostFrames[0], QByteArray::fromHex("FE0002"));
    EXPECT_EQ(rig.Completed, 0);
    rig.Gps.ClosePort(); // what the owner's watchdog does
    EXPECT_FALSE(rig.Gps.IsOpen());
}

TEST(GpsPty, MissingDeviceIsReportedAtOnce) {
    TPtyRig rig(TCommType::ctGarmin);
    rig.Gps.SetPortName("/dev/ostrel-no-such-port");
    rig.Gps.GetWaypoints();
    // No wait comes before this check: the abort and the message must be there when GetWaypoints
    // returns.
    ASSERT_EQ(rig.Aborted.size(), 1);
    ASSERT_EQ(rig.Rec->Messages.size(), 1);
    EXPECT_TRUE(rig.Rec->Messages[0].startsWith("Could not open the GPS port /dev/ostrel-no-such-port: "));
}

TEST(GpsPty, MagellanDownloadWithARepeatedSentence) {
    TPtyRig rig(TCommType::ctMagellan);
    rig.Unit.MagellanSentences = {"$PMGNWPL,4328.8803,S,17239.3330,E,0000000,M,OLD HUT,creek,a",
                                  "$PMGNWPL,5130.0000,N,00007.5000,W,0000000,M,NEST,,a"};
    // A character changed on the line: the checksum no longer matches, the
    // acknowledgement carries the checksum of what arrived, and the unit repeats.
    QByteArray bad = Sentence(rig.Unit.MagellanSentences[0]);
    // The swap is made after Sentence() has added the checksum. T (54) and X (58) differ by 0C, so
    // the XOR of the characters no longer matches it.
    bad.replace("OLD HUT", "OLD HUX");
    rig.Unit.MagellanFirstAttempt = {bad};
    rig.Gps.GetWaypoints();
    // Ended() says nothing about the port, so its closing is waited for as well.
    ASSERT_TRUE(WaitUntil([&] { return rig.Completed > 0 && !rig.Gps.IsOpen(); }));
    ASSERT_EQ(rig.Waypoints.size(), 2);
    EXPECT_EQ(rig.Waypoints[0].Id, "OLD HUT");
    // 4328.8803,S is 43 + 28.8803 / 60 degrees, negative for south.
    EXPECT_NEAR(rig.Waypoints[0].Pos.Lat, -43.481338333, 1e-9);
    EXPECT_NEAR(rig.Waypoints[1].Pos.Lon, -0.125, 1e-12);
    EXPECT_EQ(rig.Gps.RecordsLost(), 0);
    // The last sentence can be judged only once the unit has read them all; checked earlier,
    // last() could be an acknowledgement.
    ASSERT_TRUE(WaitUntil([&] { return rig.Unit.HostSentences.size() >= 6; }, 1000));
    EXPECT_EQ(rig.Unit.HostSentences.first(), "$PMGNCMD,HANDON*70\r\n");
    EXPECT_EQ(rig.Unit.HostSentences.last(), Sentence("$PMGNCMD,HANDOFF"));
}

TEST(GpsPty, NmeaFeed) {
    TPtyRig rig(TCommType::ctNMEA);
    ASSERT_TRUE(rig.Gps.OpenPort());
    rig.Unit.Write(QByteArray("\x01\x02garbage") + Sentence("$GPGSA,A,3,04,05,,,,,,,,,,,2.5,1.3,2.1") +
                   Sentence("$GPRMC,081836,A,3751.65,S,14507.36,E,000.0,360.0,130998,011.3,E") + "$GPRMC,cut" +
                   Sentence("$GPRMC,081837,V,,,,,,,130998,,"));
    // Only the two complete $GPRMC sentences count. The cut one is dropped at the next $, and the
    // V sentence still raises the event, with a zero position.
    ASSERT_TRUE(WaitUntil([&] { return rig.Waypoints.size() == 2; }));
    // In this mode the position stays in degrees and minutes, 3751.65 / 100, not 37.86 degrees,
    // and has no sign for south; the hemisphere comes in the string argument, which the rig
    // ignores.
    EXPECT_NEAR(rig.Waypoints[0].Pos.Lat, 37.5165, 1e-12);
    EXPECT_EQ(rig.Waypoints[1].Pos.Lat, 0);
    rig.Gps.ClosePort();
}

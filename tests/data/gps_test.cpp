// The GPS component's codecs and protocol logic on an in-memory port: Garmin
// frames and dispatch, the record decoders, comment dates, NMEA and Magellan
// sentences.
#include "data/GarminProtocol.h"
#include "data/NmeaSentences.h"
#include "data/RynGarminGPS.h"
#include "model/ErrorReporter.h"
#include "support/GpsSimulator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>
#include <cstring>
#include <cmath>
#include <gtest/gtest.h>

using namespace gpssim;

namespace {

QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

// Rebuilds the value from its date and time without a time zone, the way the expected values are
// written. Comparing the UTC value itself would compare instants, and the result would depend on
// the zone of the machine.
QDateTime At(TGpsDateTime serial) {
    const QDateTime utc = SerialToDateTime(serial);
    return QDateTime(utc.date(), utc.time());
}

// Swaps in a recording reporter for its lifetime and puts the old one back at the end. Rec is a
// borrowed pointer, valid only while the guard lives. Tests declare the guard before the rig, so
// the rig is destroyed while the recorder is still installed.
struct TReporterGuard {
    TRecordingReporter* Rec;
    std::unique_ptr<TErrorReporter> Old;
    TReporterGuard() {
        auto r = std::make_unique<TRecordingReporter>();
        // Taken before the move, after which r is null.
        Rec = r.get();
        Old = SetErrorReporter(std::move(r));
    }
    ~TReporterGuard() { SetErrorReporter(std::move(Old)); }
};

// The component on a memory port, with everything its events deliver recorded.
struct TGarminRig {
    // Borrowed: Gps owns the port through the unique_ptr given to its constructor. Port must stay
    // declared before Gps, because members are initialised in declaration order and the
    // initialiser of Gps reads Port.
    TMemoryGpsPort* Port;
    TRynGarminGPS Gps;
    struct TWaypointSeen {
        QString Id, Comments;
        TGpsDateTime DateTime;
        TLatLong Pos;
        int Symbol, Display;
    };
    QList<TWaypointSeen> Waypoints;
    QList<TGarminTrackPoint> Points;
    QStringList Headers;
    int Completed = 0;
    QStringList Aborted;
    QStringList Strings;

    // Wires the component to the memory port and records its events. The handlers capture this, so
    // a rig must stay where it was built and not be copied.
    explicit TGarminRig(TCommType type = TCommType::ctGarmin)
        : Port(new TMemoryGpsPort), Gps(nullptr, std::unique_ptr<TGpsPort>(Port)) {
        Gps.SetGPSType(type);
        Gps.SetPortName("mem0");
        // A fixed clock and locale keep the date results the same on every machine and day. Now
        // also supplies the time of an NMEA sentence without a fix.
        Gps.Today = [] { return QDate(2026, 6, 1); };
        Gps.Now = [] { return QDateTime(QDate(2026, 6, 1), QTime(8, 0)); };
        Gps.Locale = QLocale(QLocale::English, QLocale::UnitedKingdom);
        Gps.OnWaypoint = [this](TRynGarminGPS*, const QString& id, const QString& c, TGpsDateTime dt, TLatLong p,
                                uint8_t s, uint8_t d) { Waypoints.append({id, c, dt, p, s, d}); };
        Gps.OnTrackPoint = [this](TRynGarminGPS*, TLatLong p, TGpsDateTime dt, double alt, double depth, bool nt) {
            Points.append({p, dt, alt, depth, nt});
        };
        Gps.OnTrackHeader = [this](TRynGarminGPS*, bool, uint8_t, const QString& id) { Headers.append(id); };
        Gps.OnTransferCompleted = [this](TRynGarminGPS*) { ++Completed; };
        Gps.OnTransferAborted = [this](TRynGarminGPS*, const QString& r) { Aborted.append(r); };
        Gps.OnRecordString = [this](TRynGarminGPS*, const QString& s) { Strings.append(s); };
    }
    // Runs the handshake of a waypoint (or track) download with the given protocols.
    void Handshake(const QStringList& protocols, bool tracks = false) {
        // Starting the download sends the product request; the two frames received below then
        // answer it in the order a unit does, product data first and protocol list second.
        tracks ? Gps.GetTracklog() : Gps.GetWaypoints();
        QByteArray product;
        // The first word is what ProductId returns.
        PutU16(product, 145);
        PutU16(product, 320);
        PutZText(product, "Unit");
        Port->Receive(Frame(255, product));
        Port->Receive(Frame(253, ProtocolArray(protocols)));
        // Drops the product request, the acknowledgements and the transfer command, so a test sees
        // only the replies to what it sends after the handshake.
        Port->Writes.clear();
    }
    void Receive(uint8_t id, const QByteArray& data) { Port->Receive(Frame(id, data)); }
    // Joins the separate writes and empties the list, so each check covers just the bytes sent
    // since the previous call or handshake.
    QByteArray TakeWritten() {
        QByteArray w;
        for (const QByteArray& b : Port->Writes) w += b;
        Port->Writes.clear();
        return w;
    }
};

// Widens the id to two bytes, low byte first: 35 becomes 23 00. Acknowledge (6) and reject (21)
// frames carry the id they refer to in this form.
QByteArray Word(uint8_t id) {
    QByteArray b;
    PutU16(b, id);
    return b;
}
QByteArray Ack(uint8_t id) { return Frame(6, Word(id)); }
QByteArray Nak(uint8_t id) { return Frame(21, Word(id)); }

} // namespace

// --- Frames ---------------------------------------------------------------

TEST(GarminFrames, OutgoingPacketsAreByteExact) {
    // The layout is DLE, id, size, data, checksum, DLE, ETX. The checksum brings the sum of id,
    // size, data and itself to zero modulo 256: for command 7, 0A + 02 + 07 + 00 = 13, and 100 -
    // 13 = ED, all in hex.
    EXPECT_EQ(GarminProductRequestPacket(), Hex("10FE00021003"));
    EXPECT_EQ(GarminCommandPacket(7), Hex("100A020700ED1003"));
    EXPECT_EQ(GarminCommandPacket(6), Hex("100A020600EE1003"));
    EXPECT_EQ(GarminAckPacket(35), Hex("1006022300D51003"));
    // An outgoing packet whose size byte is DLE is stuffed.
    const QByteArray sixteen(16, '\x01');
    EXPECT_EQ(BuildGarminPacket(35, sixteen), Frame(35, sixteen));
    // Sixteen data bytes make the size 10 hex, the same as DLE, so it is sent twice: 10 23 10 10.
    EXPECT_TRUE(BuildGarminPacket(35, sixteen).startsWith(Hex("10231010")));
}

TEST(GarminFrames, ChecksumAndStuffingTable) {
    struct TCase {
        const char* Name;
        QByteArray Wire;
        bool Valid;
        QByteArray Data;
    };
    // Holds a DLE followed by ETX inside the data, which would look like the end of the frame if
    // the DLE were not doubled.
    const QByteArray withDle = Hex("0110031002");
    const TCase cases[] = {
        {"plain", Frame(35, "abc"), true, "abc"},
        {"stuffed data", Frame(35, withDle), true, withDle},
        {"stuffed size byte", Frame(35, QByteArray(16, 'x')), true, QByteArray(16, 'x')},
        {"bad checksum", BadChecksumFrame(35, "abc"), false, {}},
        {"lone DLE", LoneDleFrame(35, "abcdef"), false, {}},
        {"wrong size byte", [] {
             QByteArray f = Hex("102304616263");
             // The checksum fits the false size of 4, so only the size can make this frame fail.
             // The bytes add up to 14D hex, the low byte is 4D, and 100 - 4D = B3. The outer mask
             // turns 256 into 0 when the low byte is zero.
             f.append(static_cast<char>((256 - ((0x23 + 4 + 0x61 + 0x62 + 0x63) & 0xFF)) & 0xFF));
             f.append(Hex("1003"));
             return f;
         }(), false, {}},
        {"too short", Hex("10031003"), false, {}},
    };
    for (const TCase& c : cases) {
        // FrameGarminChecksum gets a copy because it removes the stuffing in place. After a
        // successful call the size is at index 2 and the plain data starts at index 3.
        QByteArray frame = c.Wire;
        uint8_t sum = 0;
        EXPECT_EQ(FrameGarminChecksum(frame, sum), c.Valid) << c.Name;
        if (c.Valid) {
            // The cast keeps a size of 128 or more from turning negative where char is signed.
            EXPECT_EQ(frame.mid(3, static_cast<uint8_t>(frame[2])), c.Data) << c.Name;
        }
    }
}

TEST(GarminFrames, FramerResyncsAndKeepsDleEtxInsideData) {
    TGarminFramer framer;
    QList<QByteArray> good;
    int bad = 0;
    // The cast to void gives both arms of the conditional the same type, as append returns
    // nothing.
    framer.OnFrame = [&](const QByteArray& f, bool ok) { ok ? good.append(f) : void(++bad); };
    const QByteArray etxInside = Hex("AA1003BB"); // 10 10 03 on the wire
    // Noise, a good frame, a stray DLE ETX, a frame with a lone DLE, more noise and another good
    // frame. Just one bad frame may be reported for all of this, and the last frame must still be
    // found.
    QByteArray stream = Hex("00FF7E03") + Frame(35, etxInside) + Hex("1003") + LoneDleFrame(35, "abcdef") +
                        Hex("55") + Frame(34, "xyz");
    // Fed byte by byte, as a slow line delivers it.
    for (char c : stream) framer.Feed(&c, 1);
    ASSERT_EQ(good.size(), 2);
    EXPECT_EQ(bad, 1);
    // The framer hands over frames as they were on the wire, still stuffed. The checksum call
    // below unstuffs this copy, otherwise the four bytes at index 3 would be AA 10 10 03.
    QByteArray f = good[0];
    uint8_t sum;
    ASSERT_TRUE(FrameGarminChecksum(f, sum));
    EXPECT_EQ(f.mid(3, 4), etxInside);
    EXPECT_EQ(good[1], Frame(34, "xyz"));
}

// --- Dispatch ---------------------------------------------------------------

TEST(GarminDispatch, WaypointTransferRepliesAndCompletes) {
    TReporterGuard reporter;
    TGarminRig rig;
    rig.Gps.GetWaypoints();
    // Only the product request goes out at first. The transfer command waits until the protocol
    // list has arrived.
    EXPECT_EQ(rig.TakeWritten(), Hex("10FE00021003"));
    EXPECT_EQ(rig.Gps.ExpectedId(), 254);
    QByteArray product;
    PutU16(product, 145);
    PutU16(product, 320);
    rig.Receive(255, product);
    EXPECT_EQ(rig.TakeWritten(), Ack(255));
    EXPECT_EQ(rig.Gps.ProductId(), 145);
    // The protocol list is acknowledged first and then triggers command 7, which asks for the
    // waypoints; from here on packets with id 35 are expected.
    rig.Receive(253, ProtocolArray({"A010", "D108"}));
    EXPECT_EQ(rig.Gps.Protocols(), QStringList({"A010", "D108"}));
    EXPECT_EQ(rig.TakeWritten(), Ack(253) + Hex("100A020700ED1003"));
    EXPECT_EQ(rig.Gps.ExpectedId(), 35);
    EXPECT_TRUE(rig.Strings.contains("Command packet: 7"));
    // Announces two records. RecordsLost stays at 0 below because exactly two arrive before the
    // closing packet 12.
    rig.Receive(27, Hex("0200"));
    EXPECT_EQ(rig.TakeWritten(), Ack(27));
    rig.Receive(35, D108({"NEST1", 45.5, -73.25, "", 0, 0}));
    rig.Receive(35, D108({"TRAP2", -12.125, 130.5, "", 0, 0}));
    EXPECT_EQ(rig.TakeWritten(), Ack(35) + Ack(35));
    // The closing packet ends the transfer: the completion event fires once and the component
    // closes the port by itself.
    rig.Receive(12, Hex("0700"));
    EXPECT_EQ(rig.Completed, 1);
    EXPECT_FALSE(rig.Port->IsOpen());
    EXPECT_EQ(rig.Gps.RecordsLost(), 0);
    ASSERT_EQ(rig.Waypoints.size(), 2);
    EXPECT_EQ(rig.Waypoints[1].Id, "TRAP2");
    EXPECT_NEAR(rig.Waypoints[1].Pos.Lat, -12.125, 1e-7);
    EXPECT_NEAR(rig.Waypoints[1].Pos.Lon, 130.5, 1e-7);
    EXPECT_TRUE(reporter.Rec->Messages.isEmpty());
}

TEST(GarminDispatch, TrackTransferExpectsTrackPoints) {
    TGarminRig rig;
    rig.Handshake({"A010", "A300", "D300"}, true);
    EXPECT_EQ(rig.Gps.ExpectedId(), 34);
    // The announced three records are the track header and two points; the header is counted too.
    rig.Receive(27, Hex("0300"));
    rig.Receive(99, TrackHeader(true, 4, "ACTIVE LOG"));
    rig.Receive(34, D300(10, 20, 100, true));
    // A time of all one bits means the unit has no time for the point, and it is delivered as 0.
    rig.Receive(34, D300(10.5, 20.5, 0xFFFFFFFF, false));
    EXPECT_EQ(rig.TakeWritten(), Ack(27) + Ack(99) + Ack(34) + Ack(34));
    EXPECT_EQ(rig.Headers, QStringList({"ACTIVE LOG"}));
    ASSERT_EQ(rig.Points.size(), 2);
    EXPECT_TRUE(rig.Points[0].NewTrack);
    // D300 has no altitude field, so the component delivers 0.
    EXPECT_EQ(rig.Points[0].Altitude, 0);
    // Times count seconds from the start of 31 December 1989, so 100 seconds give 00:01:40 on that
    // day.
    EXPECT_EQ(At(rig.Points[0].DateTime), QDateTime(QDate(1989, 12, 31), QTime(0, 1, 40)));
    EXPECT_EQ(rig.Points[1].DateTime, 0); // unknown time
}

TEST(GarminDispatch, BadFramesAreRejectedThenGivenUp) {
    struct TCase {
        int ErrorCount;
        int BadFrames;
        int Naks;
        int Acks;
    };
    // With 25 the 27th consecutive bad frame is acknowledged; with 0 never.
    for (const TCase c : {TCase{25, 27, 26, 1}, TCase{25, 26, 26, 0}, TCase{0, 60, 60, 0}, TCase{2, 4, 3, 1}}) {
        // With a nonzero ErrorCount of n, the first n + 1 bad frames are rejected and the next one
        // is acknowledged so that the unit moves on. For 2 and four bad frames that is three
        // rejections and one acknowledgement.
        TGarminRig rig;
        rig.Gps.ErrorCount = static_cast<uint16_t>(c.ErrorCount);
        rig.Handshake({"D108"});
        for (int i = 0; i < c.BadFrames; ++i) rig.Port->Receive(BadChecksumFrame(35, "junk"));
        const QByteArray written = rig.TakeWritten();
        EXPECT_EQ(written.count(Nak(35)), c.Naks) << c.ErrorCount << "/" << c.BadFrames;
        EXPECT_EQ(written.count(Ack(35)), c.Acks) << c.ErrorCount << "/" << c.BadFrames;
        // Each acknowledgement here gives up a record, so the number lost equals the number of
        // acknowledgements.
        EXPECT_EQ(rig.Gps.RecordsLost(), c.Acks);
    }
}

TEST(GarminDispatch, GoodFrameResetsTheRetryCounter) {
    TGarminRig rig;
    rig.Handshake({"D108"});
    // Sixty bad frames arrive in all, but never more than twenty in a row. The three
    // acknowledgements belong to the good frames, and no record is given up.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 20; ++i) rig.Port->Receive(BadChecksumFrame(35, "junk"));
        rig.Receive(35, D108({"W", 1, 2, "", 0, 0}));
    }
    const QByteArray written = rig.TakeWritten();
    EXPECT_EQ(written.count(Nak(35)), 60);
    EXPECT_EQ(written.count(Ack(35)), 3);
    EXPECT_EQ(rig.Gps.RecordsLost(), 0);
}

TEST(GarminDispatch, ShortfallAndShortRecordsAreLost) {
    TGarminRig rig;
    rig.Gps.ErrorCount = 1;
    rig.Handshake({"D108"});
    // Four records are announced. A and C arrive, one is given up after its retries and one never
    // comes, which makes two lost.
    rig.Receive(27, Hex("0400"));
    rig.Receive(35, D108({"A", 1, 2, "", 0, 0}));
    // A record shorter than D108's fixed fields is a bad frame; given up on the third.
    for (int i = 0; i < 3; ++i) rig.Receive(35, QByteArray(40, '\0'));
    rig.Receive(35, D108({"C", 1, 2, "", 0, 0}));
    rig.Receive(12, {});
    EXPECT_EQ(rig.Completed, 1);
    EXPECT_EQ(rig.Waypoints.size(), 2);
    EXPECT_EQ(rig.Gps.RecordCount(), 4);
    EXPECT_EQ(rig.Gps.RecordsLost(), 2);
}

TEST(GarminDispatch, ReceivedNakAndUnknownIds) {
    TGarminRig rig;
    rig.Handshake({"D108"});
    // The unit rejects packet 35. The component acknowledges the rejection and then asks for the
    // expected record again with a reject of its own.
    rig.Receive(21, Hex("2300"));
    EXPECT_EQ(rig.TakeWritten(), Ack(21) + Nak(35));
    // An unknown packet is answered with the id that is expected, 35, not with its own 77, and the
    // transfer stays open.
    rig.Receive(77, {});
    EXPECT_EQ(rig.TakeWritten(), Nak(35));
    EXPECT_TRUE(rig.Port->IsOpen());
}

TEST(GarminDispatch, UnsupportedRecordEndsWithOneMessage) {
    TReporterGuard reporter;
    TGarminRig rig;
    // D999 has no decoder. The announced protocol decides: the valid D108 frame that follows is
    // not decoded by guesswork, and the transfer ends with one abort and one message.
    rig.Handshake({"A010", "D999"});
    rig.Receive(35, D108({"A", 1, 2, "", 0, 0}));
    EXPECT_EQ(rig.Completed, 0);
    EXPECT_EQ(rig.Aborted.size(), 1);
    EXPECT_FALSE(rig.Port->IsOpen());
    ASSERT_EQ(reporter.Rec->Messages.size(), 1);
    EXPECT_TRUE(reporter.Rec->Messages[0].startsWith("Either your GPS waypoint format is not supported"));
    EXPECT_EQ(reporter.Rec->Kinds[0], TMessageKind::mkInformation);
}

TEST(GarminDispatch, PortThatWillNotOpenIsReportedAtOnce) {
    TReporterGuard reporter;
    TGarminRig rig;
    // Must be set before GetWaypoints, which opens the port and fails at once without writing a
    // byte.
    rig.Port->OpenError = "Permission denied";
    rig.Gps.GetWaypoints();
    ASSERT_EQ(rig.Aborted.size(), 1);
    EXPECT_EQ(reporter.Rec->Messages, QStringList({"Could not open the GPS port mem0: Permission denied."}));
    EXPECT_TRUE(rig.Port->Written.isEmpty());
}

TEST(GarminDispatch, UnitWithoutProtocolArrayGoesOnAfterTheHandshakeWait) {
    TGarminRig rig;
    rig.Gps.HandshakeTimeoutMs = 10;
    rig.Gps.GetWaypoints();
    QByteArray product;
    PutU16(product, 7);
    PutU16(product, 1);
    rig.Receive(255, product);
    // The wait runs on the event loop, so events must be processed for it to end. The loop leaves
    // as soon as the waypoint phase starts and is bounded, so a failure ends in the check below
    // instead of hanging.
    for (int i = 0; i < 100 && rig.Gps.ExpectedId() != 35; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    EXPECT_EQ(rig.Gps.ExpectedId(), 35);
    EXPECT_TRUE(rig.Gps.Protocols().isEmpty());
}

// --- Decoders -----------------------------------------------------------------

TEST(GarminDecoders, EveryWaypointLayout) {
    const TWpt w{"NEST07", 51.4, -0.75, "25-DEC-03 14:22", 18, 1};
    struct TCase {
        QString Protocol;
        QByteArray Data;
        int Symbol;
        int Display;
        bool Dated;
    };
    // One waypoint encoded in six layouts. The symbol 18 is expected back from D103, D104 and D107
    // but as 0 from the others, and D108 gives no date although its comment contains one.
    const TCase cases[] = {
        {"D103", D103(w), 18, 1, true},  {"D104", D104(w), 18, 1, true},  {"D107", D107(w), 18, 1, true},
        {"D108", D108(w), 0, 1, false},  {"D109", D109(w), 0, 1, true},   {"D110", D110(w), 0, 1, true},
    };
    for (const TCase& c : cases) {
        auto decoder = MakeWaypointDecoder({"A010", c.Protocol});
        ASSERT_TRUE(decoder) << c.Protocol.toStdString();
        // Locale and Today must be set before Decode, which reads the date out of the comment with
        // them.
        decoder->Locale = QLocale(QLocale::English, QLocale::UnitedKingdom);
        decoder->Today = QDate(2026, 6, 1);
        ASSERT_TRUE(decoder->Decode(c.Data)) << c.Protocol.toStdString();
        EXPECT_EQ(decoder->Identifier, "NEST07") << c.Protocol.toStdString();
        EXPECT_EQ(decoder->Comments.trimmed(), "25-DEC-03 14:22") << c.Protocol.toStdString();
        // One step of the stored integer is about 8.4e-8 degrees, so rounding stays within this
        // tolerance.
        EXPECT_NEAR(decoder->Position.Lat, 51.4, 1e-7);
        EXPECT_NEAR(decoder->Position.Lon, -0.75, 1e-7);
        EXPECT_EQ(decoder->Symbol, c.Symbol) << c.Protocol.toStdString();
        EXPECT_EQ(decoder->Display, c.Display) << c.Protocol.toStdString();
        if (c.Dated) {
            EXPECT_EQ(At(decoder->DateTime), QDateTime(QDate(2003, 12, 25), QTime(14, 22))) << c.Protocol.toStdString();
        } else {
            EXPECT_EQ(decoder->DateTime, 0);
        }
        // One byte short of the fixed fields: refused.
        EXPECT_FALSE(decoder->Decode(c.Data.left(decoder->MinimumSize() - 1))) << c.Protocol.toStdString();
    }
    // The D103 decoder is chosen although D108 stands first in the list, so being named first does
    // not decide. A list without a waypoint layout gives a null decoder.
    EXPECT_TRUE(dynamic_cast<TGarmin103WptType*>(MakeWaypointDecoder({"D108", "D103"}).get()));
    EXPECT_FALSE(MakeWaypointDecoder({"D300", "A010"}));
}

TEST(GarminDecoders, TextsStopAtTheEndOfTheData) {
    QByteArray data = D108({"ABC", 1, 2, "comment", 0, 0});
    // The texts of D108 start at byte 48, so two letters of the identifier remain. The decoder
    // must stop at the end of the data and leave the comment empty.
    data.truncate(48 + 2); // identifier cut, no terminator, no further texts
    TGarmin108WptType d;
    ASSERT_TRUE(d.Decode(data));
    EXPECT_EQ(d.Identifier, "AB");
    EXPECT_EQ(d.Comments, "");
    // The literal is split because B is a hex digit and would otherwise become part of the escape.
    // The FF byte is dropped from the identifier.
    QByteArray ff = D108({"A\xFF" "B", 1, 2, "", 0, 0});
    ASSERT_TRUE(d.Decode(ff));
    EXPECT_EQ(d.Identifier, "AB");
}

TEST(GarminDecoders, SemicirclesTrackPointsAndHeaders) {
    // The scale is 180 / 2147483647, so the largest value is exactly 180. The price is a tiny
    // excess elsewhere: minus two to the power of 30 gives slightly more than 90 degrees west or
    // south.
    EXPECT_EQ(SemicircleToDegrees(2147483647), 180.0);
    EXPECT_NEAR(SemicircleToDegrees(-1073741824), -90.0000000419, 1e-10);
    TGarminTrackPoint p;
    // An altitude of 1.0e25 marks an unknown value and becomes 0, while the depth is kept. 86400
    // seconds are one day after the start of the count, hence 1 January 1990.
    ASSERT_TRUE(DecodeD301(D301(1, 2, 86400, 1.0e25f, 12.5f, true), p));
    EXPECT_EQ(p.Altitude, 0);
    EXPECT_EQ(p.Depth, 12.5);
    EXPECT_TRUE(p.NewTrack);
    EXPECT_EQ(At(p.DateTime), QDateTime(QDate(1990, 1, 1), QTime(0, 0)));
    // A D301 point takes 21 bytes and a D300 point 13, so each is refused here for a single
    // missing byte.
    EXPECT_FALSE(DecodeD301(D301(1, 2, 0, 0, 0, true).left(20), p));
    ASSERT_TRUE(DecodeD300(D300(1, 2, 0, false), p));
    EXPECT_EQ(p.Altitude, 0);
    EXPECT_FALSE(DecodeD300(D300(1, 2, 0, false).left(12), p));
    TGarminTrackHeader h;
    ASSERT_TRUE(DecodeTrackHeader(TrackHeader(true, 5, QByteArray(80, 'T')), h));
    // The identifier is cut to 51 characters, however long the text in the record is.
    EXPECT_EQ(h.Identifier.size(), 51);
    EXPECT_FALSE(DecodeTrackHeader(Hex("01"), h));
    // Each entry is a letter and a two-byte number, low byte first: 41 0A 00 is A010 and 44 1E 01
    // is D286. The single byte left over at the end is ignored.
    EXPECT_EQ(DecodeProtocolArray(Hex("410A00441E01") + Hex("44")), QStringList({"A010", "D286"}));
}

TEST(GarminDecoders, CommentDates) {
    const QLocale uk(QLocale::English, QLocale::UnitedKingdom);
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale se(QLocale::Swedish, QLocale::Sweden); // year-month-day, "-"
    const QDate today(2026, 6, 1);
    struct TCase {
        const char* Comment;
        const char* Format;
        const QLocale* Locale;
        QDateTime Expected; // invalid: 0
    };
    // A two-digit year falls in a window starting fifty years before today: with 2026, 76 is 1976
    // and 75 is 2075. The time may stand before or after the date and defaults to midnight, but a
    // time without a date gives 0, as does an impossible day.
    const TCase cases[] = {
        {"25-DEC-03 14:22", "d/m/y", &uk, QDateTime(QDate(2003, 12, 25), QTime(14, 22))},
        {"9:05 12/31/99", "m/d/y", &us, QDateTime(QDate(1999, 12, 31), QTime(9, 5))},
        {"nest found 3/4/2021", "D/M/Y", &uk, QDateTime(QDate(2021, 4, 3), QTime(0, 0))},
        {"01-JAN-76", "d", &uk, QDateTime(QDate(1976, 1, 1), QTime(0, 0))}, // window start
        {"31-DEC-75", "d", &uk, QDateTime(QDate(2075, 12, 31), QTime(0, 0))}, // window end
        {"2020-02-29 7:30:15", "y/m/d", &se, QDateTime(QDate(2020, 2, 29), QTime(7, 30, 15))},
        {"2020/02/29", "y/m/d", &uk, {}}, // not a date under the system's day/month/year
        {"no date here", "d/m/y", &uk, {}},
        {"14:22", "d/m/y", &uk, {}},
        {"31-FEB-03", "d/m/y", &uk, {}},
        {"", "d/m/y", &uk, {}},
    };
    for (const TCase& c : cases) {
        const TGpsDateTime v = ParseWaypointCommentDate(c.Comment, c.Format, *c.Locale, today);
        if (c.Expected.isValid()) {
            EXPECT_EQ(At(v), c.Expected) << c.Comment;
        } else {
            EXPECT_EQ(v, 0) << c.Comment;
        }
    }
}

// --- Sentences ----------------------------------------------------------------

TEST(Sentences, ChecksumTable) {
    struct TCase {
        const char* Text;
        bool Valid;
    };
    // Lower-case digits and a missing line end are accepted. A wrong sum, a digit that is not hex,
    // a single digit, a missing asterisk and a missing dollar sign are all refused.
    const TCase cases[] = {
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n", true},
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6a", true},
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6B\r\n", false},
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6G\r\n", false},
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6", false},
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W\r\n", false},
        {"GPRMC,123519*6A", false},
        {"$", false},
    };
    for (const TCase& c : cases) {
        uint8_t sum;
        EXPECT_EQ(NmeaChecksumOk(c.Text, static_cast<qsizetype>(std::strlen(c.Text)), sum), c.Valid) << c.Text;
    }
    // The checksum is the exclusive or of the characters after the dollar sign, here 70 hex,
    // followed by the asterisk form and the line end.
    EXPECT_EQ(CompleteSentence("$PMGNCMD,HANDON"), QByteArray("$PMGNCMD,HANDON*70\r\n"));
}

TEST(Sentences, LineFramer) {
    TSentenceFramer framer;
    QList<QByteArray> out;
    framer.OnSentence = [&](const QByteArray& s) { out.append(s); };
    // A new dollar sign drops the unfinished GPGGA sentence, text without one is skipped, and the
    // overlong $A sentence is discarded. The last sentence is split between its CR and LF across
    // two calls. Both results carry a wrong checksum, because the framer does not check it.
    framer.Feed(QByteArray("junk$GPGGA,1,2") + "$GPRMC,1*00\r\n" + QByteArray(2000, 'x') + "\r\n" + "$A" +
                QByteArray(1100, 'y') + "\r\n" + "$B*00\r");
    framer.Feed("\n");
    EXPECT_EQ(out, QList<QByteArray>({"$GPRMC,1*00\r\n", "$B*00\r\n"}));
}

TEST(Sentences, MagellanDegreesAndFields) {
    // The value is degrees times 100 plus minutes: 43 + 28.8803 / 60 = 43.481338333.
    EXPECT_NEAR(MagellanToDegrees(4328.8803), 43.481338333, 1e-9);
    TMagellanWaypoint w;
    // S and W make the coordinate negative, and the lower-case w counts as W.
    ASSERT_TRUE(DecodeMagellanWaypoint(SplitSentenceFields("$PMGNWPL,4328.8803,S,17239.3330,w,0000000,M,OLD HUT,by the "
                                                           "creek,a"),
                                       w));
    EXPECT_NEAR(w.Position.Lat, -43.481338333, 1e-9);
    EXPECT_LT(w.Position.Lon, 0);
    EXPECT_EQ(w.Identifier, "OLD HUT"); // a blank stays inside the field
    EXPECT_EQ(w.Comments, "by the creek");
    ASSERT_TRUE(DecodeMagellanWaypoint(SplitSentenceFields("$PMGNWPL,0,S,0,E,0,M,ZERO,,a"), w));
    EXPECT_EQ(w.Position.Lat, 0);
    // A latitude that is not entirely a number refuses the whole record.
    EXPECT_FALSE(DecodeMagellanWaypoint(SplitSentenceFields("$PMGNWPL,43x,S,1,E,0,M,BAD,,a"), w));
}

TEST(Sentences, RmcFixesAndNoFixes) {
    TGarminRig rig(TCommType::ctNMEA);
    // NMEA mode only listens, so opening the port is enough and no download is requested.
    rig.Gps.OpenPort();
    const QByteArray rmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";
    rig.Port->Receive(rmc);
    ASSERT_EQ(rig.Waypoints.size(), 1);
    EXPECT_EQ(rig.Waypoints[0].Id, "$GPRMC");
    EXPECT_NEAR(rig.Waypoints[0].Pos.Lat, 48.07038, 1e-12);
    EXPECT_NEAR(rig.Waypoints[0].Pos.Lon, 11.31, 1e-12);
    // The comment holds the two hemisphere letters of the fix.
    EXPECT_EQ(rig.Waypoints[0].Comments, "NE");
    EXPECT_EQ(At(rig.Waypoints[0].DateTime), QDateTime(QDate(1994, 3, 23), QTime(12, 35, 19)));
    // The zone shifts the date as well as the time: 12:35:19 less 13 hours is 23:35:19 on the day
    // before.
    rig.Gps.TimeZone = -13;
    rig.Port->Receive(rmc);
    EXPECT_EQ(At(rig.Waypoints[1].DateTime), QDateTime(QDate(1994, 3, 22), QTime(23, 35, 19)));
    rig.Waypoints.clear();
    QByteArray bad = rmc;
    bad.replace("*6A", "*6B");
    rig.Port->Receive(bad);
    EXPECT_TRUE(rig.Waypoints.isEmpty());
    // No fix: status V, NMEA 2.3 mode N, an empty latitude.
    for (const QByteArray& body : {QByteArray("$GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"),
                                   QByteArray("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,N"),
                                   QByteArray("$GPRMC,123519,A,,N,01131.000,E,022.4,084.4,230394,003.1,W")}) {
        rig.Waypoints.clear();
        // Sentence adds a correct checksum, so only the changed field can cause the missing fix.
        // Such a sentence still delivers a waypoint, with dashes, a zero latitude and the time
        // from the rig's fixed Now.
        rig.Port->Receive(Sentence(body));
        ASSERT_EQ(rig.Waypoints.size(), 1) << body.constData();
        EXPECT_EQ(rig.Waypoints[0].Comments, "--");
        EXPECT_EQ(rig.Waypoints[0].Pos.Lat, 0);
        EXPECT_EQ(At(rig.Waypoints[0].DateTime), QDateTime(QDate(2026, 6, 1), QTime(8, 0)));
    }
    // Mode A (NMEA 2.3) is a fix; undecodable sentences and other names give nothing.
    rig.Waypoints.clear();
    rig.Port->Receive(Sentence("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,A"));
    rig.Port->Receive(Sentence("$GPRMC,123519,A,48x7.038,N,01131.000,E,022.4,084.4,230394,003.1,W"));
    // 31 February does not exist, so the sentence gives nothing although its position is good.
    rig.Port->Receive(Sentence("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,310294,003.1,W"));
    rig.Port->Receive(Sentence("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"));
    ASSERT_EQ(rig.Waypoints.size(), 1);
    EXPECT_EQ(rig.Waypoints[0].Comments, "NE");
    EXPECT_TRUE(rig.Port->Written.isEmpty()); // nothing is sent in NMEA mode
}

TEST(Sentences, MagellanDownloadOnMemoryPort) {
    TGarminRig rig(TCommType::ctMagellan);
    rig.Gps.GetWaypoints();
    EXPECT_EQ(rig.TakeWritten(), QByteArray("$PMGNCMD,HANDON*70\r\n") + Sentence("$PMGNCMD,WAYPOINT"));
    const QByteArray wpl = "$PMGNWPL,4328.8803,S,17239.3330,E,0000000,M,OLD HUT,cmt,a";
    QByteArray badSum = Sentence(wpl);
    // The sentence ends in two checksum digits, CR and LF, so this is the last digit. Swapping it
    // for 1 or 0 always makes it differ from the correct one.
    badSum[badSum.size() - 3] = badSum[badSum.size() - 3] == '0' ? '1' : '0';
    rig.Port->Receive(badSum);
    EXPECT_TRUE(rig.Waypoints.isEmpty());
    EXPECT_TRUE(rig.TakeWritten().startsWith("$PMGNCSM,")); // answered, so the unit repeats
    rig.Port->Receive(Sentence(wpl));
    // The checksum is right but the latitude is not a number. It is acknowledged like a good
    // record and counted as the one lost record at the end.
    rig.Port->Receive(Sentence("$PMGNWPL,43x,S,1,E,0,M,BAD,,a"));
    const QByteArray acks = rig.TakeWritten();
    EXPECT_EQ(acks.count("$PMGNCSM,"), 2);
    // The reply carries the checksum of the received sentence, taken without its dollar sign.
    // Setting bit 0x100 forces three hex digits, so the last two keep a leading zero: 05 becomes
    // 105 and then 05.
    EXPECT_TRUE(acks.startsWith(Sentence("$PMGNCSM," + QByteArray::number(0x100 | [&] {
                                                      uint8_t x = 0;
                                                      for (int i = 1; i < wpl.size(); ++i) x ^= uint8_t(wpl[i]);
                                                      return x;
                                                  }(), 16).right(2).toUpper())));
    // The end command is acknowledged before the component sends HANDOFF and closes the port. The
    // damaged first copy is not counted as lost, because it was repeated.
    rig.Port->Receive(Sentence("$PMGNCMD,END"));
    const QByteArray end = rig.TakeWritten();
    EXPECT_TRUE(end.startsWith("$PMGNCSM,"));
    EXPECT_TRUE(end.endsWith(Sentence("$PMGNCMD,HANDOFF")));
    EXPECT_EQ(rig.Completed, 1);
    EXPECT_FALSE(rig.Port->IsOpen());
    EXPECT_EQ(rig.Waypoints.size(), 1);
    EXPECT_EQ(rig.Gps.RecordsLost(), 1);
}

TEST(Sentences, StalledWriteAsksRetryThenCancelCloses) {
    TGarminRig rig(TCommType::ctMagellan);
    rig.Port->Stalled = true;
    rig.Port->Pending = 0;
    rig.Gps.WriteTimeoutMs = 20;
    QStringList asked;
    rig.Gps.OnWriteStalled = [&](const QString& m) {
        asked.append(m);
        // True waits again and false gives up. The first question is answered with asked holding
        // one entry, the second with two.
        return asked.size() < 2; // Retry once, then Cancel
    };
    rig.Gps.GetWaypoints();
    // The stall is noticed only while events are processed. The bound keeps the test from hanging
    // if the port never closes.
    for (int i = 0; i < 200 && rig.Port->IsOpen(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    EXPECT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked[0].startsWith("Your communications port is not responding"));
    EXPECT_FALSE(rig.Port->IsOpen());
    EXPECT_EQ(rig.Aborted.size(), 1);
}

// Without a handler of its own the component asks the program's reporter, with
// the Retry and Cancel buttons the message names, as an error.
TEST(Sentences, StalledWriteAsksTheReporterWithRetryAndCancel) {
    TRecordingScope recorder;
    // The answers are queued before the transfer starts, one for each question expected below.
    recorder.Get().Answers = {TQuestionAnswer::qaRetry, TQuestionAnswer::qaCancel};
    TGarminRig rig(TCommType::ctMagellan);
    rig.Port->Stalled = true;
    rig.Port->Pending = 0;
    rig.Gps.WriteTimeoutMs = 20;
    rig.Gps.GetWaypoints();
    for (int i = 0; i < 200 && rig.Port->IsOpen(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    const TRecordingReporter& r = recorder.Get();
    ASSERT_EQ(r.Questions.size(), 2); // Retry waited again, Cancel closed the port
    EXPECT_TRUE(r.Questions[0].startsWith("Your communications port is not responding"));
    EXPECT_EQ(r.QuestionButtons, (std::vector<TQuestionButtons>{TQuestionButtons::qbRetryCancel,
                                                                 TQuestionButtons::qbRetryCancel}));
    EXPECT_EQ(r.QuestionKinds[0], TMessageKind::mkError);
    EXPECT_FALSE(rig.Port->IsOpen());
    EXPECT_EQ(rig.Aborted.size(), 1);
}

// Records as gpsbabel 1.8.0 sends them, captured once from the master side of a
// pseudo-terminal whose unit acknowledged every packet and announced the record
// type in its protocol list:
//   gpsbabel -i gpx -f wpts.gpx -o garmin -F /dev/pts/N      (waypoints)
//   gpsbabel -t -i gpx -f wpts.gpx -o garmin -F /dev/pts/N   (track)
// wpts.gpx: NEST1 at 45.5, -73.25 with the comment "first nest"; TRAP2 at
// -12.125, 130.5; a track WALK of 10, 20 (100.5 m, 2021-06-01 08:00:00 UTC) and
// 10.5, 20.5 (101 m, 08:01:00).
TEST(GarminDecoders, RecordsWrittenByGpsbabel) {
    struct TCase {
        const char* Protocol;
        const char* Hex;
        const char* Identifier;
        const char* Comment;
        double Lat, Lon;
    };
    // In the TRAP2 records the comment repeats the identifier, so the same text is expected in
    // both fields.
    const TCase cases[] = {
        {"D108", "00ffff601200000000000000ffffffffffffffffffffffffb0055b20943ee9cb515904695159046900000000000000004e"
                 "45535431006669727374206e6573740000000000",
         "NEST1", "first nest", 45.5, -73.25},
        {"D108", "00ffff601200000000000000ffffffffffffffffffffffff0bb660f7cdcccc5c515904695159046900000000000000005"
                 "4524150320054524150320000000000",
         "TRAP2", "TRAP2", -12.125, 130.5},
        {"D109", "01007f701200000000000000ffffffffffffffffffffffffb0055b20943ee9cb51590469515904690000000000000000ff"
                 "ffffff4e45535431006669727374206e6573740000000000",
         "NEST1", "first nest", 45.5, -73.25},
        {"D110", "01007f801200000000000000ffffffffffffffffffffffffb0055b20943ee9cb51590469515904690000000000000000ff"
                 "ffffff51590469ffffffff00004e45535431006669727374206e6573740000000000",
         "NEST1", "first nest", 45.5, -73.25},
        {"D110", "01007f801200000000000000ffffffffffffffffffffffff0bb660f7cdcccc5c51590469515904690000000000000000ff"
                 "ffffff51590469ffffffff000054524150320054524150320000000000",
         "TRAP2", "TRAP2", -12.125, 130.5},
    };
    for (const TCase& c : cases) {
        auto decoder = MakeWaypointDecoder({"A010", c.Protocol});
        ASSERT_TRUE(decoder);
        ASSERT_TRUE(decoder->Decode(QByteArray::fromHex(c.Hex))) << c.Protocol;
        EXPECT_EQ(decoder->Identifier, c.Identifier) << c.Protocol;
        EXPECT_EQ(decoder->Comments, c.Comment) << c.Protocol;
        EXPECT_NEAR(decoder->Position.Lat, c.Lat, 1e-6) << c.Protocol;
        EXPECT_NEAR(decoder->Position.Lon, c.Lon, 1e-6) << c.Protocol;
        EXPECT_EQ(decoder->DateTime, 0) << c.Protocol; // no date in these comments
    }
    TGarminTrackHeader header;
    // Two bytes precede the identifier, which ends at its zero byte.
    ASSERT_TRUE(DecodeTrackHeader(QByteArray::fromHex("000057414c4b00"), header)); // D310
    EXPECT_EQ(header.Identifier, "WALK");
    TGarminTrackPoint first, second;
    // The third group of four bytes is the time, low byte first: 3B189D00 hex is 991468800
    // seconds, or 11475 days and 8 hours after 31 December 1989. The second point is 3C hex, or
    // 60, seconds later.
    ASSERT_TRUE(DecodeD301(QByteArray::fromHex("c7711c078ee3380e009d183b0000c9420000000001"), first));
    ASSERT_TRUE(DecodeD301(QByteArray::fromHex("777777073fe9930e3c9d183b0000ca420000000000"), second));
    EXPECT_NEAR(first.Position.Lat, 10.0, 1e-6);
    EXPECT_NEAR(second.Position.Lon, 20.5, 1e-6);
    // 100.5 has an exact float form, so the altitude can be compared without a wider tolerance.
    EXPECT_DOUBLE_EQ(first.Altitude, 100.5);
    EXPECT_TRUE(first.NewTrack);
    EXPECT_FALSE(second.NewTrack);
    EXPECT_EQ(At(first.DateTime), QDateTime(QDate(2021, 6, 1), QTime(8, 0)));
    EXPECT_EQ(At(second.DateTime), QDateTime(QDate(2021, 6, 1), QTime(8, 1)));
}

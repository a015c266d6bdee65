// Feeds arbitrary bytes to the GPS component as if a unit had sent them: Garmin
// frames (after a handshake that lists every record type), NMEA sentences and
// Magellan sentences. Nothing may crash, hang or read past a record.
#include "data/RynGarminGPS.h"

#include <QCoreApplication>

namespace {
// The length goes into one byte, so data must stay below 256 bytes. The checksum brings id,
// length, data and itself to 0 modulo 256: id 253 with the data 'A', 10, 0 sums to 253 + 3 + 65 +
// 10 = 331, low byte 75, so 181 is appended.
QByteArray Frame(uint8_t id, const QByteArray& data) {
    QByteArray plain;
    plain.append(static_cast<char>(id));
    plain.append(static_cast<char>(data.size()));
    plain.append(data);
    unsigned sum = 0;
    for (char c : plain) sum += static_cast<uint8_t>(c);
    plain.append(static_cast<char>((256 - (sum & 0xFF)) & 0xFF));
    QByteArray out("\x10", 1);
    // A 0x10 in the body is sent twice, so that it can't be taken for the start of the closing
    // 0x10 0x03.
    for (char c : plain) {
        out.append(c);
        if (c == '\x10') out.append(c);
    }
    out.append("\x10\x03", 2);
    return out;
}

void Feed(TCommType type, const QByteArray& bytes, const QStringList& protocols) {
    auto* port = new TMemoryGpsPort;
    // The component owns the port; the raw pointer stays valid because gps lives to the end of the
    // function.
    TRynGarminGPS gps(nullptr, std::unique_ptr<TGpsPort>(port));
    gps.SetGPSType(type);
    gps.SetPortName(QStringLiteral("fuzz"));
    gps.OnWaypoint = [](TRynGarminGPS*, const QString&, const QString&, TGpsDateTime, TLatLong, uint8_t, uint8_t) {};
    gps.OnTrackPoint = [](TRynGarminGPS*, TLatLong, TGpsDateTime, double, double, bool) {};
    gps.GetWaypoints();
    if (type == TCommType::ctGarmin) {
        QByteArray array;
        for (const QString& p : protocols) {
            array.append(p[0].toLatin1());
            // The number goes low byte first: "D301" becomes 'D', 0x2D, 0x01.
            const int n = p.mid(1).toInt();
            array.append(static_cast<char>(n & 0xFF));
            array.append(static_cast<char>(n >> 8));
        }
        port->Receive(Frame(253, array));
    }
    port->Receive(bytes);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // The same bytes are replayed once per listed waypoint type, as the handshake names one at a
    // time.
    for (const char* d : {"D103", "D104", "D107", "D108", "D109", "D110"})
        Feed(TCommType::ctGarmin, bytes, {QStringLiteral("A010"), QString::fromLatin1(d), QStringLiteral("D301")});
    Feed(TCommType::ctGarmin, bytes, {QStringLiteral("D300")});
    Feed(TCommType::ctNMEA, bytes, {});
    Feed(TCommType::ctMagellan, bytes, {});
    return 0;
}

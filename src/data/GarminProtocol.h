#pragma once
// The byte level of the Garmin binary link protocol: frames with DLE/ETX
// delimiters and DLE stuffing, the framer that cuts them out of a byte stream,
// the waypoint and track record decoders, and the waypoint comment date parser.
// Knows nothing of ports or layers.
#include "model/DataFields.h"

#include <QByteArray>
#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

// A date-time as a day serial counted from 30 December 1899, the fraction being
// the time of day; 0 means "no date".
using TGpsDateTime = double;

struct TLatLong {
    double Lat = 0;
    double Lon = 0;
};

namespace Garmin {
constexpr uint8_t DLE = 0x10;
constexpr uint8_t ETX = 0x03;

// Packet ids.
constexpr uint8_t pidAck = 6;
constexpr uint8_t pidCommand = 10;
constexpr uint8_t pidTransferComplete = 12;
constexpr uint8_t pidNak = 21;
constexpr uint8_t pidRecords = 27;
constexpr uint8_t pidTrackPoint = 34;
constexpr uint8_t pidWaypoint = 35;
constexpr uint8_t pidTrackHeader = 99;
constexpr uint8_t pidProtocolArray = 253;
constexpr uint8_t pidProductRequest = 254;
constexpr uint8_t pidProductData = 255;

constexpr uint8_t cmdTransferTracks = 6;
constexpr uint8_t cmdTransferWaypoints = 7;

// The largest frame on the wire: every byte of size, data and checksum doubled.
constexpr int MaxWireFrame = 3 + 2 * (255 + 2) + 2;
} // namespace Garmin

// Checks a frame as delivered by the framer (wire form: DLE, id, size, data,
// checksum, DLE, ETX with doubled DLEs) and un-doubles it in place, so that the
// data start at offset 3. Valid when the frame is well delimited, no lone DLE
// stands among size, data and checksum, the size byte matches the length and the
// checksum byte is the two's complement of the sum of id, size and data.
// Checksum receives the computed checksum.
bool FrameGarminChecksum(QByteArray& Frame, uint8_t& Checksum);

// The checksum of a packet: two's complement of the low byte of the sum of the
// id, the size and the data bytes.
uint8_t GarminChecksum(uint8_t Id, const QByteArray& Data);

// A complete outgoing packet, checksummed and DLE-stuffed.
QByteArray BuildGarminPacket(uint8_t Id, const QByteArray& Data);
QByteArray GarminAckPacket(uint8_t Id);
QByteArray GarminNakPacket(uint8_t Id);
QByteArray GarminCommandPacket(uint8_t Command);
QByteArray GarminProductRequestPacket();

// Cuts Garmin frames out of a byte stream. Inside a frame DLE DLE is one data byte
// and DLE ETX ends the frame; DLE before any other byte makes the frame bad and
// the framer waits for the next DLE. Bytes between frames are noise and dropped.
class TGarminFramer {
public:
    // Frame: the wire bytes from the opening DLE to the closing ETX (empty for a
    // bad frame); Good: false when the framer itself found the frame bad.
    std::function<void(const QByteArray& Frame, bool Good)> OnFrame;
    void Feed(const char* data, qsizetype size);
    void Feed(const QByteArray& bytes) { Feed(bytes.constData(), bytes.size()); }
    void Reset();

private:
    enum class TState { Idle, Start, InFrame, Escape };
    TState m_State = TState::Idle;
    QByteArray m_Buffer;
    void Bad();
};

// Converts a 32-bit semicircle value to degrees (180 / 2147483647 per unit).
double SemicircleToDegrees(int32_t Value);
// Seconds since 31 December 1989 00:00 (read as signed) to a day serial;
// 0xFFFFFFFF ("unknown") gives 0.
TGpsDateTime GarminTimeToDateTime(uint32_t Value);
// The day serial of 31 December 1989, the Garmin time origin.
TGpsDateTime GarminBaseDate();

// Day serials and Qt dates: DateTimeToSerial and SerialToDateTime of the data model.

// Widens a two-digit year with the 100-year window starting 50 years before
// Today's year (in 2026: 76 → 1976, 75 → 2075).
int WidenTwoDigitYear(int Year, const QDate& Today);

// Reads a date (and optional time) written into a waypoint comment, such as
// "25-DEC-03 14:22" or "9:05 12/31/99". Month names are those of Locale (short
// form, any case); the locale's short date format decides what is a date and its
// separator; DateFormat's first letter ("d", "m" or "y") gives the order of the
// three numbers. Returns 0 when the comment holds no valid date.
TGpsDateTime ParseWaypointCommentDate(const QString& Comment, const QString& DateFormat,
                                      const QLocale& Locale, const QDate& Today);

// Waypoint decoders. One is made for a packet, decodes it and is dropped.
class TGarminCustomWaypoint {
public:
    virtual ~TGarminCustomWaypoint() = default;
    QString Identifier;
    TLatLong Position;
    TGpsDateTime DateTime = 0;
    uint8_t Symbol = 0;
    uint8_t Display = 0;
    QString Comments;
    QString DateFormat = QStringLiteral("d/m/y");
    // Used for comment dates.
    QLocale Locale;
    QDate Today = QDate::currentDate();
    // Decodes the record data (the un-doubled frame's data bytes). Returns false
    // when the data are shorter than the record's fixed fields.
    virtual bool Decode(const QByteArray& Data) = 0;
    // The least data size the decoder reads.
    virtual int MinimumSize() const = 0;

protected:
    void CommentDate();
};

class TGarmin103WptType : public TGarminCustomWaypoint {
public:
    bool Decode(const QByteArray& Data) override;
    int MinimumSize() const override { return 60; }
};

class TGarmin104WptType : public TGarminCustomWaypoint {
public:
    bool Decode(const QByteArray& Data) override;
    int MinimumSize() const override { return 65; }
    float Distance = 0;
};

class TGarmin107WptType : public TGarmin104WptType {
public:
    bool Decode(const QByteArray& Data) override;
    uint8_t Color = 0;
};

class TGarmin108WptType : public TGarmin107WptType {
public:
    bool Decode(const QByteArray& Data) override;
    int MinimumSize() const override { return 48; }
    uint8_t WptClass = 0;
    uint8_t Attributes = 0;
    uint16_t Symbol16 = 0;
    QByteArray Subclass;
    float Altitude = 0;
    float Depth = 0;
    QString Facility, City, Address, CrossRoad;
    QString State, Country;

protected:
    // Reads the fixed fields common to D108, D109 and D110 and the six texts from
    // TextOffset.
    bool DecodeFrom(const QByteArray& Data, int TextOffset);
};

class TGarmin109WptType : public TGarmin108WptType {
public:
    bool Decode(const QByteArray& Data) override;
    int MinimumSize() const override { return 52; }
};

class TGarmin110WptType : public TGarmin108WptType {
public:
    bool Decode(const QByteArray& Data) override;
    int MinimumSize() const override { return 62; }
};

// The decoder for the first of D103, D104, D107, D108, D109, D110 that stands in
// Protocols, or null.
std::unique_ptr<TGarminCustomWaypoint> MakeWaypointDecoder(const QStringList& Protocols);

struct TGarminTrackPoint {
    TLatLong Position;
    TGpsDateTime DateTime = 0;
    double Altitude = 0;
    double Depth = 0;
    bool NewTrack = false;
};

// D300 (13 bytes) and D301 (21 bytes); false when the data are too short.
bool DecodeD300(const QByteArray& Data, TGarminTrackPoint& Point);
bool DecodeD301(const QByteArray& Data, TGarminTrackPoint& Point);

struct TGarminTrackHeader {
    bool Show = false;
    uint8_t Color = 0;
    QString Identifier;
};
// Show, colour and a zero-terminated name of at most 51 characters; false when
// the data hold fewer than the two fixed bytes.
bool DecodeTrackHeader(const QByteArray& Data, TGarminTrackHeader& Header);

// Protocol array entries: a tag letter and a 16-bit number each ("A010", "D108").
QStringList DecodeProtocolArray(const QByteArray& Data);

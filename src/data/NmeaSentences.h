#pragma once
// The text side of the GPS protocols: NMEA 0183 and Magellan sentences
// ("$", fields, "*", two hexadecimal checksum digits, CR LF), the line framer
// that cuts them out of a byte stream, and the decoding of $GPRMC and
// $PMGNWPL. Knows nothing of ports or layers.
#include "data/GarminProtocol.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string_view>

// Checks a sentence: it starts with "$", the characters from the second on are
// combined by exclusive or up to a "*" (or a CR, an LF or the end), and the two
// characters after the "*" are hexadecimal digits equal to that value. Bad or
// missing digits make the sentence invalid. Checksum receives the computed value.
bool NmeaChecksumOk(const char* Text, qsizetype Length, uint8_t& Checksum);
inline bool NmeaChecksumOk(const QByteArray& Text, uint8_t& Checksum) {
    return NmeaChecksumOk(Text.constData(), Text.size(), Checksum);
}

// The exclusive or of the characters after a leading "$" (all of them when there
// is none), up to a "*" when there is one.
uint8_t NmeaChecksum(const QByteArray& Text);

// "$TEXT" → "$TEXT*HH\r\n".
QByteArray CompleteSentence(const QByteArray& Text);

// Cuts sentences out of a byte stream: a "$" always starts a new sentence, CR LF
// ends it (both included in the delivered bytes), and a line longer than
// MaxLine bytes is dropped.
class TSentenceFramer {
public:
    static constexpr int MaxLine = 1024;
    std::function<void(const QByteArray& Sentence)> OnSentence;
    void Feed(const char* data, qsizetype size);
    void Feed(const QByteArray& bytes) { Feed(bytes.constData(), bytes.size()); }
    void Reset();

private:
    QByteArray m_Buffer;
    bool m_InSentence = false;
    bool m_Overlong = false;
};

// Splits a sentence into fields at commas only; an empty field between two
// commas counts.
QStringList SplitSentenceFields(const QString& Text);

// ddmm.mmm → degrees: with x = value / 100, the whole part of x plus the
// fractional part of x × 100 / 60.
double MagellanToDegrees(double Value);

// A decoded $GPRMC.
struct TRmcFix {
    bool Fix = false;     // status "A" and (NMEA 2.3) a mode other than "N", with a position
    double Lat = 0;       // ddmm.mmmm / 100, unsigned (degrees and decimal minutes)
    double Lon = 0;       // dddmm.mmmm / 100, unsigned
    QString Hemispheres;  // field 4 followed by field 6, e.g. "NE"; "--" without a fix
    TGpsDateTime DateTime = 0; // UTC date and time plus the time zone; 0 without a fix
};

// Decodes one $GPRMC sentence (the text up to, not including, the "*").
// Returns false when it is not an RMC or does not decode (missing fields,
// numbers that do not convert, hemisphere letters other than N/S and E/W, an
// impossible date or time); a sentence that decodes without a valid fix returns
// true with Fix false. Two-digit years take the 100-year window of Today;
// TimeZone hours are added (a shift across midnight moves the date).
bool DecodeRmc(std::string_view Sentence, int TimeZone, const QDate& Today, TRmcFix& Fix);

// Degrees and decimal minutes (ddd.mmmmmm, as DecodeRmc gives them) to degrees.
double DecimalMinutesToDegrees(double Value);

// A decoded $PMGNWPL.
struct TMagellanWaypoint {
    TLatLong Position;
    QString Identifier;
    QString Comments;
};
// False when the fields do not decode (a coordinate that is not a number).
bool DecodeMagellanWaypoint(const QStringList& Fields, TMagellanWaypoint& Waypoint);

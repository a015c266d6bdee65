/*
 * Cuts the byte stream of a Garmin device into frames, checks them, decodes their records and
 * builds the packets sent back. TGarminFramer finds the frame limits and passes frames on with
 * their DLE bytes still doubled, the form FrameGarminChecksum expects and reduces to plain bytes.
 * The record decoders work on the data alone, without id, size or checksum. DecodeProtocolArray
 * yields names such as D103, the form in which MakeWaypointDecoder looks for the waypoint layout
 * to use.
 */
#include "data/GarminProtocol.h"

#include "model/TextCodec.h"

#include <QDateTime>
#include <QRegularExpression>
#include <cmath>
#include <cstring>

using namespace Garmin;

namespace {

// The cast matters where char is signed: 0xFF would otherwise read as -1 and fail comparisons. The
// offset is not tested here, so callers check the size first.
uint8_t Byte(const QByteArray& data, int offset) { return static_cast<uint8_t>(data[offset]); }

// Low byte first: 0x34 0x12 gives 0x1234.
uint16_t U16(const QByteArray& data, int offset) {
    return static_cast<uint16_t>(Byte(data, offset) | (Byte(data, offset + 1) << 8));
}

// Bytes are widened before the shift, because a byte of 0x80 or more shifted by 24 would overflow
// a signed int.
uint32_t U32(const QByteArray& data, int offset) {
    return static_cast<uint32_t>(Byte(data, offset)) | (static_cast<uint32_t>(Byte(data, offset + 1)) << 8) |
           (static_cast<uint32_t>(Byte(data, offset + 2)) << 16) |
           (static_cast<uint32_t>(Byte(data, offset + 3)) << 24);
}

// Copies the bit pattern instead of casting a pointer, which would break the aliasing rules;
// 0x3F800000 becomes 1.0.
float F32(const QByteArray& data, int offset) {
    const uint32_t bits = U32(data, offset);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Takes eight bytes, two 32-bit values. The signed cast is what makes southern and western
// coordinates negative.
TLatLong Position(const QByteArray& data, int offset) {
    return {SemicircleToDegrees(static_cast<int32_t>(U32(data, offset))),
            SemicircleToDegrees(static_cast<int32_t>(U32(data, offset + 4)))};
}

// A text of fixed size: ends at its first zero byte.
QString FixedText(const QByteArray& data, int offset, int size) {
    // A field that fills its whole size has no zero byte, so the end of the field, or of the data,
    // stops the scan.
    const int end = std::min<int>(offset + size, data.size());
    int stop = offset;
    while (stop < end && data[stop] != 0) ++stop;
    return TextCodec::FromAnsi(data.constData() + offset, stop - offset);
}

// A zero-terminated text from Offset, 0xFF characters skipped, never beyond the
// data. Offset moves past the terminator.
QString VariableText(const QByteArray& data, int& offset, int maxLength = -1) {
    QByteArray bytes;
    while (offset < data.size() && data[offset] != 0) {
        // Characters beyond maxLength are dropped but still stepped over, so that offset lands on
        // the next text.
        if (Byte(data, offset) != 0xFF && (maxLength < 0 || bytes.size() < maxLength)) bytes.append(data[offset]);
        ++offset;
    }
    // Without a terminator offset stays at the end of the data, and further calls return empty
    // texts.
    if (offset < data.size()) ++offset; // the terminator
    return TextCodec::FromAnsi(bytes);
}

// A float altitude or depth; 1.0e25 or more is Garmin's "not valid".
double ValidOrZero(float value) {
    // NaN fails every comparison, so it needs the separate isfinite test.
    if (!std::isfinite(value) || value >= 1.0e25f) return 0;
    return value;
}

} // namespace

// Verifies a complete frame and replaces it with its un-doubled form. Checksum receives the
// computed value, not the one in the frame. A false result from the early tests or a lone DLE
// leaves Frame unchanged and Checksum 0; later failures return with Frame already replaced.
bool FrameGarminChecksum(QByteArray& Frame, uint8_t& Checksum) {
    Checksum = 0;
    const qsizetype length = Frame.size();
    // Six bytes are the least: DLE, id, size, checksum, DLE, ETX.
    if (length < 6 || Byte(Frame, 0) != DLE || Byte(Frame, length - 2) != DLE || Byte(Frame, length - 1) != ETX)
        return false;
    // Un-double the bytes between the opening DLE and the closing DLE ETX.
    QByteArray plain;
    plain.reserve(length);
    plain.append(static_cast<char>(DLE));
    for (qsizetype i = 1; i < length - 2; ++i) {
        const uint8_t b = Byte(Frame, static_cast<int>(i));
        if (b == DLE) {
            // The bound keeps the closing DLE from counting as the second half of a pair.
            if (i + 1 < length - 2 && Byte(Frame, static_cast<int>(i + 1)) == DLE) {
                ++i;
            } else {
                return false; // a lone DLE
            }
        }
        plain.append(static_cast<char>(b));
    }
    plain.append(static_cast<char>(DLE));
    plain.append(static_cast<char>(ETX));
    Frame = plain;
    // Un-doubling can shorten a frame that passed the first length test: DLE DLE DLE x DLE ETX
    // shrinks to five bytes.
    if (plain.size() < 6) return false;
    const int size = Byte(plain, 2);
    uint32_t sum = 0;
    // Sums id, size and data. In a plain frame of 8 bytes these are indexes 1 to 4, with the
    // checksum at 5.
    for (int i = 1; i < plain.size() - 3; ++i) sum += Byte(plain, i);
    // The two's complement makes sum and checksum add up to 0 modulo 256: a sum of 0x12 gives
    // 0xEE.
    Checksum = static_cast<uint8_t>(-static_cast<int>(sum & 0xFF));
    if (plain.size() != size + 6) return false;
    return Byte(plain, plain.size() - 3) == Checksum;
}

// Same sum as in FrameGarminChecksum, taken over un-doubled bytes. Id 6 with data 0x0A 0x00 sums
// to 6 + 2 + 10 = 18 and gives 238.
uint8_t GarminChecksum(uint8_t Id, const QByteArray& Data) {
    uint32_t sum = Id + static_cast<uint8_t>(Data.size());
    for (char c : Data) sum += static_cast<uint8_t>(c);
    return static_cast<uint8_t>(-static_cast<int>(sum & 0xFF));
}

// Data may hold at most 255 bytes, since the size field is a single byte.
QByteArray BuildGarminPacket(uint8_t Id, const QByteArray& Data) {
    QByteArray out;
    // Worst case: all data bytes doubled, plus two each for size and checksum and four for the
    // opening DLE, the id and the closing pair.
    out.reserve(Data.size() * 2 + 8);
    // Doubling DLE inside the frame lets the receiver tell it from the DLE that announces the end.
    auto put = [&out](uint8_t b) {
        out.append(static_cast<char>(b));
        if (b == DLE) out.append(static_cast<char>(DLE));
    };
    out.append(static_cast<char>(DLE));
    out.append(static_cast<char>(Id));
    // The size counts data bytes before doubling.
    put(static_cast<uint8_t>(Data.size()));
    for (char c : Data) put(static_cast<uint8_t>(c));
    put(GarminChecksum(Id, Data));
    out.append(static_cast<char>(DLE));
    out.append(static_cast<char>(ETX));
    return out;
}

namespace {
// A 16-bit little-endian value whose high byte is 0.
QByteArray Word(uint8_t low) {
    QByteArray data(2, '\0');
    data[0] = static_cast<char>(low);
    return data;
}
} // namespace

// The id of the packet being answered travels in the data; the packet's own id says whether it is
// an ack or a nak.
QByteArray GarminAckPacket(uint8_t Id) { return BuildGarminPacket(pidAck, Word(Id)); }
QByteArray GarminNakPacket(uint8_t Id) { return BuildGarminPacket(pidNak, Word(Id)); }
QByteArray GarminCommandPacket(uint8_t Command) { return BuildGarminPacket(pidCommand, Word(Command)); }
QByteArray GarminProductRequestPacket() { return BuildGarminPacket(pidProductRequest, QByteArray()); }

// Drops a partly received frame; OnFrame stays connected.
void TGarminFramer::Reset() {
    m_State = TState::Idle;
    m_Buffer.clear();
}

// Reports a broken frame as an empty array with false. State is cleared before the callback, so a
// handler finds the framer ready for a new frame.
void TGarminFramer::Bad() {
    m_Buffer.clear();
    m_State = TState::Idle;
    if (OnFrame) OnFrame(QByteArray(), false);
}

// State and buffer survive between calls, so a frame may arrive split at any byte, even between
// the two halves of a doubled DLE. OnFrame runs synchronously, possibly several times in one call.
void TGarminFramer::Feed(const char* data, qsizetype size) {
    for (qsizetype i = 0; i < size; ++i) {
        const uint8_t b = static_cast<uint8_t>(data[i]);
        switch (m_State) {
        case TState::Idle:
            // Bytes between frames are ignored until a DLE appears.
            if (b == DLE) {
                m_Buffer.clear();
                m_Buffer.append(static_cast<char>(b));
                m_State = TState::Start;
            }
            break;
        case TState::Start:
            // DLE ETX without a frame is the tail of one whose start was lost; a
            // second DLE restarts.
            if (b == ETX) {
                m_State = TState::Idle;
            } else if (b != DLE) {
                m_Buffer.append(static_cast<char>(b));
                m_State = TState::InFrame;
            }
            break;
        case TState::InFrame:
            m_Buffer.append(static_cast<char>(b));
            // A DLE here is ambiguous; the next byte decides whether it was data or the start of
            // the end mark.
            if (b == DLE) m_State = TState::Escape;
            // Must follow the state change above, because Bad sets the state back to Idle.
            if (m_Buffer.size() > MaxWireFrame) Bad();
            break;
        case TState::Escape:
            if (b == DLE) {
                // Both halves of the pair stay in the buffer; FrameGarminChecksum removes one.
                m_Buffer.append(static_cast<char>(b));
                m_State = TState::InFrame;
            } else if (b == ETX) {
                m_Buffer.append(static_cast<char>(b));
                // The copy lets buffer and state be reset before the handler runs.
                const QByteArray frame = m_Buffer;
                m_Buffer.clear();
                m_State = TState::Idle;
                if (OnFrame) OnFrame(frame, true);
            } else {
                // Any other byte after a DLE breaks the frame, and that byte is discarded with it.
                Bad();
            }
            break;
        }
    }
}

// Maps 2147483647 to 180 degrees, so about half of it gives 90.
double SemicircleToDegrees(int32_t Value) { return Value * (180.0 / 2147483647.0); }

// Day number 32873, counted from 30 December 1899 like the other date values here.
TGpsDateTime GarminBaseDate() { return QDate(1899, 12, 30).daysTo(QDate(1989, 12, 31)); }

// Seconds from the base date become a fraction of days: 43200 gives 32873.5. All bits set means no
// time and returns 0.
TGpsDateTime GarminTimeToDateTime(uint32_t Value) {
    if (Value == 0xFFFFFFFFu) return 0;
    return GarminBaseDate() + static_cast<int32_t>(Value) / 86400.0;
}

// Picks the century for a two-digit year. With Today in 2024 the limit is 74: 73 becomes 2073 and
// 74 becomes 1974.
int WidenTwoDigitYear(int Year, const QDate& Today) {
    const int y = Today.year();
    const int p = y - 50;
    if (Year < p % 100) return (y / 100) * 100 + Year;
    return (p / 100) * 100 + Year;
}

namespace {

// The separator between the numbers of the locale's short date format.
QChar DateSeparator(const QLocale& locale) {
    // For dd.MM.yyyy this finds the dot.
    for (QChar c : locale.dateFormat(QLocale::ShortFormat))
        if (!c.isLetter() && !c.isSpace()) return c;
    return QLatin1Char('/');
}

// Order of day, month and year in the locale's short date format ("dmy", "mdy", "ymd").
QString ShortDateOrder(const QLocale& locale) {
    QString order;
    for (QChar c : locale.dateFormat(QLocale::ShortFormat)) {
        const QChar l = c.toLower();
        // Repeated letters count once, so M/d/yy gives mdy. A format lacking one of the three
        // falls back to dmy.
        if ((l == 'd' || l == 'm' || l == 'y') && !order.contains(l)) order.append(l);
    }
    return order.size() == 3 ? order : QStringLiteral("dmy");
}

// Three numbers separated by Separator, read in Order; empty date when they do
// not form a valid date.
QDate ReadDate(const QString& text, QChar separator, const QString& order, const QDate& today) {
    const QStringList parts = text.split(separator);
    if (parts.size() != 3) return {};
    int values[3];
    int yearDigits = 0;
    for (int i = 0; i < 3; ++i) {
        const QString part = parts[i].trimmed();
        // The limit of four characters also keeps toInt from overflowing.
        if (part.isEmpty() || part.size() > 4) return {};
        for (QChar c : part)
            if (!c.isDigit()) return {};
        values[i] = part.toInt();
        if (order[i] == 'y') yearDigits = part.size();
    }
    int day = 0, month = 0, year = 0;
    for (int i = 0; i < 3; ++i) {
        if (order[i] == 'd') day = values[i];
        else if (order[i] == 'm') month = values[i];
        else year = values[i];
    }
    // Years written with three or four digits are taken as they stand.
    if (yearDigits <= 2) year = WidenTwoDigitYear(year, today);
    // QDate itself rejects impossible days such as 31 February.
    return QDate(year, month, day);
}

// "h:mm" or "h:mm:ss"; invalid time otherwise.
QTime ReadTime(const QString& text) {
    // Built once and reused. Ranges are left to QTime, so 25:00 matches the pattern but gives an
    // invalid time.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch()) return {};
    return QTime(match.captured(1).toInt(), match.captured(2).toInt(),
                 match.captured(3).isEmpty() ? 0 : match.captured(3).toInt());
}

} // namespace

// Searches a waypoint comment for a date and an optional time, and returns 0 if no valid date is
// found. Pieces are recognised as dates in the locale's order, but the final value is read in the
// order DateFormat asks for.
TGpsDateTime ParseWaypointCommentDate(const QString& Comment, const QString& DateFormat, const QLocale& Locale,
                                      const QDate& Today) {
    QString text = Comment.trimmed().toUpper();
    QString timeText = QStringLiteral("0");
    for (int month = 1; month <= 12; ++month) {
        const QString name = Locale.monthName(month, QLocale::ShortFormat).toUpper();
        // An empty name would be found at position 0 and put a month number in front of the text.
        if (name.isEmpty()) continue;
        const int at = text.indexOf(name, 0, Qt::CaseInsensitive);
        if (at >= 0) {
            // Turns a month name into two digits, so that 12-MAR-04 becomes 12-03-04 and, with a
            // slash as separator, 12/03/04.
            text.replace(at, name.size(), QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0')));
            break;
        }
    }
    const QChar separator = DateSeparator(Locale);
    text.replace(QLatin1Char('-'), separator);
    const QString localeOrder = ShortDateOrder(Locale);
    QString dateText;
    for (const QString& piece : text.split(QLatin1Char(' '))) {
        const QString trimmed = piece.trimmed();
        if (trimmed.isEmpty()) continue;
        // Later pieces replace earlier ones, so the last date and the last time in the comment
        // count.
        if (ReadDate(trimmed, separator, localeOrder, Today).isValid()) {
            dateText = trimmed;
        } else if (ReadTime(trimmed).isValid()) {
            timeText = trimmed;
        }
    }
    if (dateText.isEmpty()) return 0;
    // Only the first letter of DateFormat decides; an empty format means day first.
    const QChar first = DateFormat.isEmpty() ? QLatin1Char('d') : DateFormat[0].toLower();
    const QString order = first == 'm' ? QStringLiteral("mdy") : first == 'y' ? QStringLiteral("ymd") : QStringLiteral("dmy");
    // This second reading can fail where the first succeeded: 03/25/04 is valid as mdy but has
    // month 25 as dmy.
    const QDate date = ReadDate(dateText, separator, order, Today);
    if (!date.isValid()) return 0;
    if (timeText.indexOf(QLatin1Char(':')) == 1) timeText.prepend(QLatin1Char('0'));
    QTime time(0, 0);
    // The initial "0" stands for no time found and leaves midnight.
    if (timeText != QLatin1String("0")) {
        time = ReadTime(timeText);
        if (!time.isValid()) return 0;
    }
    return DateTimeToSerial(QDateTime(date, time));
}

// Needs Comments already decoded, and DateFormat, Locale and Today set before Decode is called.
void TGarminCustomWaypoint::CommentDate() {
    DateTime = ParseWaypointCommentDate(Comments, DateFormat, Locale, Today);
}

bool TGarmin103WptType::Decode(const QByteArray& Data) {
    // A record that is too short is refused before any field changes.
    if (Data.size() < MinimumSize()) return false;
    Identifier = FixedText(Data, 0, 6);
    // The scope operator is needed because the member Position hides the function of that name.
    Position = ::Position(Data, 6);
    Comments = FixedText(Data, 18, 40);
    Symbol = Byte(Data, 58);
    Display = Byte(Data, 59);
    CommentDate();
    return true;
}

// Starts like D103, but the distance comes before the symbol and moves symbol and display to bytes
// 62 and 64.
bool TGarmin104WptType::Decode(const QByteArray& Data) {
    if (Data.size() < MinimumSize()) return false;
    Identifier = FixedText(Data, 0, 6);
    Position = ::Position(Data, 6);
    Comments = FixedText(Data, 18, 40);
    Distance = F32(Data, 58);
    Symbol = Byte(Data, 62);
    Display = Byte(Data, 64);
    CommentDate();
    return true;
}

// The D103 layout up to byte 59, followed by distance and color.
bool TGarmin107WptType::Decode(const QByteArray& Data) {
    if (Data.size() < MinimumSize()) return false;
    Identifier = FixedText(Data, 0, 6);
    Position = ::Position(Data, 6);
    Comments = FixedText(Data, 18, 40);
    Symbol = Byte(Data, 58);
    Display = Byte(Data, 59);
    Distance = F32(Data, 60);
    Color = Byte(Data, 64);
    CommentDate();
    return true;
}

// Shared by D108, D109 and D110, which differ in where the texts start. TextOffset is also the
// minimum size; it must be at least 48, as the fixed fields read here reach byte 47.
bool TGarmin108WptType::DecodeFrom(const QByteArray& Data, int TextOffset) {
    if (Data.size() < TextOffset) return false;
    WptClass = Byte(Data, 0);
    Color = Byte(Data, 1);
    Attributes = Byte(Data, 3);
    Symbol16 = U16(Data, 4);
    Subclass = Data.mid(6, 18);
    Position = ::Position(Data, 24);
    Altitude = F32(Data, 32);
    Depth = F32(Data, 36);
    Distance = F32(Data, 40);
    State = FixedText(Data, 44, 2);
    Country = FixedText(Data, 46, 2);
    int offset = TextOffset;
    // The six texts follow each other without offsets of their own, so the order of these calls is
    // the record layout. Texts missing at the end come out empty.
    Identifier = VariableText(Data, offset);
    Comments = VariableText(Data, offset);
    Facility = VariableText(Data, offset);
    City = VariableText(Data, offset);
    Address = VariableText(Data, offset);
    CrossRoad = VariableText(Data, offset);
    // The symbol of these records is in Symbol16; clearing this field keeps no value from an
    // earlier decode.
    Symbol = 0;
    return true;
}

// Uses the whole display byte and, unlike D109 and D110, takes no date from the comment.
bool TGarmin108WptType::Decode(const QByteArray& Data) {
    if (!DecodeFrom(Data, 48)) return false;
    Display = Byte(Data, 2);
    DateTime = 0;
    return true;
}

bool TGarmin109WptType::Decode(const QByteArray& Data) {
    if (!DecodeFrom(Data, 52)) return false;
    // Keeps the top three bits only: 0x5F gives 2.
    Display = static_cast<uint8_t>(Byte(Data, 2) >> 5);
    CommentDate();
    return true;
}

// Like D109, except that the texts start at byte 62.
bool TGarmin110WptType::Decode(const QByteArray& Data) {
    if (!DecodeFrom(Data, 62)) return false;
    Display = static_cast<uint8_t>(Byte(Data, 2) >> 5);
    CommentDate();
    return true;
}

// The first match in this order wins, whatever the order of the list. The caller owns the decoder
// and must handle nullptr when no listed layout is known.
std::unique_ptr<TGarminCustomWaypoint> MakeWaypointDecoder(const QStringList& Protocols) {
    if (Protocols.contains(QLatin1String("D103"))) return std::make_unique<TGarmin103WptType>();
    if (Protocols.contains(QLatin1String("D104"))) return std::make_unique<TGarmin104WptType>();
    if (Protocols.contains(QLatin1String("D107"))) return std::make_unique<TGarmin107WptType>();
    if (Protocols.contains(QLatin1String("D108"))) return std::make_unique<TGarmin108WptType>();
    if (Protocols.contains(QLatin1String("D109"))) return std::make_unique<TGarmin109WptType>();
    if (Protocols.contains(QLatin1String("D110"))) return std::make_unique<TGarmin110WptType>();
    return nullptr;
}

bool DecodeD300(const QByteArray& Data, TGarminTrackPoint& Point) {
    if (Data.size() < 13) return false;
    Point.Position = Position(Data, 0);
    Point.DateTime = GarminTimeToDateTime(U32(Data, 8));
    // This record has neither value; zeroing them clears what a reused Point held.
    Point.Altitude = 0;
    Point.Depth = 0;
    Point.NewTrack = Byte(Data, 12) != 0;
    return true;
}

bool DecodeD301(const QByteArray& Data, TGarminTrackPoint& Point) {
    if (Data.size() < 21) return false;
    Point.Position = Position(Data, 0);
    Point.DateTime = GarminTimeToDateTime(U32(Data, 8));
    // Values marked as not valid become 0 and can no longer be told from a real 0.
    Point.Altitude = ValidOrZero(F32(Data, 12));
    Point.Depth = ValidOrZero(F32(Data, 16));
    Point.NewTrack = Byte(Data, 20) != 0;
    return true;
}

bool DecodeTrackHeader(const QByteArray& Data, TGarminTrackHeader& Header) {
    if (Data.size() < 2) return false;
    Header.Show = Byte(Data, 0) != 0;
    Header.Color = Byte(Data, 1);
    int offset = 2;
    // Keeps at most 51 characters; a header of just two bytes gives an empty name.
    Header.Identifier = VariableText(Data, offset, 51);
    return true;
}

// Entries take three bytes, a letter and a 16-bit number: D 0x67 0x00 becomes D103. Leftover bytes
// at the end are ignored.
QStringList DecodeProtocolArray(const QByteArray& Data) {
    QStringList list;
    const int count = static_cast<int>(Data.size() / 3);
    for (int k = 0; k < count; ++k) {
        const char tag = Data[3 * k];
        // Padding to three digits matters for comparing names: A with 10 gives A010.
        list.append(QStringLiteral("%1%2").arg(QLatin1Char(tag)).arg(U16(Data, 3 * k + 1), 3, 10, QLatin1Char('0')));
    }
    return list;
}

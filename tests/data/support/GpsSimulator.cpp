/*
 * Plays a GPS unit on the master end of a pseudo-terminal, so a host that opens the slave path
 * talks to it as to a serial port. The free functions build payloads and wrap them in DLE-framed
 * packets or checksummed text sentences. Incoming bytes gather in m_In, are split there into
 * packets and sentences, and go to handlers that record and answer them. A packet transfer
 * advances on the host's acknowledgements: command, count, one record at a time, closing packet.
 * m_Stage and m_Next hold the position, and m_Last holds what a NAK brings back.
 */
#include "support/GpsSimulator.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace gpssim {

// Keeps only the low 8 bits. The wider number writers end up here, low byte first, so PutU16 of
// 0x1234 gives 34 12.
void PutU8(QByteArray& b, int v) { b.append(static_cast<char>(v & 0xFF)); }
void PutU16(QByteArray& b, int v) {
    PutU8(b, v);
    PutU8(b, v >> 8);
}
void PutU32(QByteArray& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) PutU8(b, static_cast<int>((v >> (8 * i)) & 0xFF));
}
void PutI32(QByteArray& b, int32_t v) { PutU32(b, static_cast<uint32_t>(v)); }
// Copies the bit pattern, not the numeric value: 1.0f goes out as 00 00 80 3F.
void PutF32(QByteArray& b, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    PutU32(b, bits);
}
// Yields exactly size bytes with no terminator: longer text is cut, shorter text is filled with
// spaces.
void PutFixedText(QByteArray& b, const QByteArray& text, int size) {
    QByteArray t = text.left(size);
    t.append(QByteArray(size - t.size(), ' '));
    b.append(t);
}
void PutZText(QByteArray& b, const QByteArray& text) {
    b.append(text);
    b.append('\0');
}
// Scaling by 2^31 - 1 lets +180 degrees still fit in an int32_t; input must stay within ±180. 90
// degrees gives 1073741823.5, rounded away from zero to 1073741824.
int32_t DegreesToSemicircles(double degrees) {
    return static_cast<int32_t>(std::llround(degrees * 2147483647.0 / 180.0));
}

namespace {
// Two's complement checksum: id, length, data and the result add up to 0 modulo 256. For id 6 with
// data FE 00, 6 + 2 + 254 = 262, low byte 6, so the result is 0xFA.
uint8_t Sum(uint8_t id, const QByteArray& data) {
    unsigned s = id + static_cast<uint8_t>(data.size());
    for (char c : data) s += static_cast<uint8_t>(c);
    return static_cast<uint8_t>((256 - (s & 0xFF)) & 0xFF);
}
void Stuffed(QByteArray& out, uint8_t b) {
    out.append(static_cast<char>(b));
    if (b == 0x10) out.append(static_cast<char>(0x10));
}
void Position(QByteArray& b, double lat, double lon) {
    PutI32(b, DegreesToSemicircles(lat));
    PutI32(b, DegreesToSemicircles(lon));
}
} // namespace

// Length, data and checksum get each 0x10 doubled, so a single 0x10 followed by 0x03 can only be
// the end; the id is written as it is. Id 6 with data FE 00 becomes 10 06 02 FE 00 FA 10 03. The
// length field is one byte, so data must not exceed 255 bytes.
QByteArray Frame(uint8_t id, const QByteArray& data) {
    QByteArray out("\x10", 1);
    out.append(static_cast<char>(id));
    Stuffed(out, static_cast<uint8_t>(data.size()));
    for (char c : data) Stuffed(out, static_cast<uint8_t>(c));
    Stuffed(out, Sum(id, data));
    out.append("\x10\x03", 2);
    return out;
}

QByteArray BadChecksumFrame(uint8_t id, const QByteArray& data) {
    QByteArray out("\x10", 1);
    out.append(static_cast<char>(id));
    Stuffed(out, static_cast<uint8_t>(data.size()));
    for (char c : data) Stuffed(out, static_cast<uint8_t>(c));
    uint8_t wrong = static_cast<uint8_t>(Sum(id, data) + 1);
    // The right checksum is 0x0F in this case, so 0x11 is still wrong, yet it needs no doubling.
    if (wrong == 0x10) wrong = 0x11;
    Stuffed(out, wrong);
    out.append("\x10\x03", 2);
    return out;
}

QByteArray LoneDleFrame(uint8_t id, const QByteArray& data) {
    QByteArray out = Frame(id, data);
    // Index 4 lies between the first and second data byte, provided that neither the length nor
    // the first data byte was doubled. Data 41 42 is sent as 41 10 42.
    out.insert(4, '\x10');
    if (static_cast<uint8_t>(out[5]) == 0x10) out[5] = 0x20; // keep it alone
    return out;
}

QByteArray D103(const TWpt& w) {
    QByteArray b;
    PutFixedText(b, w.Ident, 6);
    Position(b, w.Lat, w.Lon);
    PutU32(b, 0);
    PutFixedText(b, w.Comment, 40);
    PutU8(b, w.Symbol);
    PutU8(b, w.Display);
    return b; // 60 bytes
}

QByteArray D104(const TWpt& w) {
    QByteArray b;
    PutFixedText(b, w.Ident, 6);
    Position(b, w.Lat, w.Lon);
    PutU32(b, 0);
    PutFixedText(b, w.Comment, 40);
    PutF32(b, 0);
    PutU16(b, w.Symbol);
    PutU8(b, w.Display);
    return b; // 65 bytes
}

// Extends the D103 layout by five bytes. The total equals that of D104, so the length alone can't
// tell the two apart.
QByteArray D107(const TWpt& w) {
    QByteArray b;
    PutFixedText(b, w.Ident, 6);
    Position(b, w.Lat, w.Lon);
    PutU32(b, 0);
    PutFixedText(b, w.Comment, 40);
    PutU8(b, w.Symbol);
    PutU8(b, w.Display);
    PutF32(b, 0);
    PutU8(b, 3);
    return b; // 65 bytes
}

namespace {
// The fixed part common to D108/D109/D110, up to and including the country code.
QByteArray FixedD108(const TWpt& w, int byte2) {
    // The first byte is a placeholder for D109 and D110, which overwrite it through b[0] after the
    // call, so it must stay in front.
    QByteArray b;
    PutU8(b, 0);          // class
    PutU8(b, 0xFF);       // colour
    PutU8(b, byte2);      // display (D108) or dspl_color (D109/D110)
    PutU8(b, 0x60);       // attributes
    PutU16(b, w.Symbol);  // symbol
    b.append(QByteArray(18, '\xFF'));
    Position(b, w.Lat, w.Lon);
    PutF32(b, 1.0e25f);
    PutF32(b, 1.0e25f);
    PutF32(b, 1.0e25f);
    b.append("  ", 2);
    b.append("  ", 2);
    return b; // 48 bytes
}
// Must come last in a record: these strings vary in length and only their terminators separate
// them, so no fixed offset holds after them.
void Texts(QByteArray& b, const TWpt& w) {
    PutZText(b, w.Ident);
    PutZText(b, w.Comment);
    PutZText(b, "");
    PutZText(b, "");
    PutZText(b, "");
    PutZText(b, "");
}
} // namespace

QByteArray D108(const TWpt& w) {
    QByteArray b = FixedD108(w, w.Display);
    Texts(b, w);
    return b;
}

QByteArray D109(const TWpt& w) {
    // Display moves above the low five bits, which are all set: display 2 gives 0x40 | 0x1F =
    // 0x5F.
    QByteArray b = FixedD108(w, (w.Display << 5) | 0x1F);
    b[0] = 0x01; // dtyp
    PutU32(b, 0xFFFFFFFF); // ete
    Texts(b, w);
    return b;
}

QByteArray D110(const TWpt& w) {
    QByteArray b = FixedD108(w, (w.Display << 5) | 0x1F);
    b[0] = 0x01;
    PutU32(b, 0xFFFFFFFF); // ete
    PutF32(b, 1.0e25f);    // temperature
    PutU32(b, 0xFFFFFFFF); // time
    PutU16(b, 0);          // category
    Texts(b, w);
    return b;
}

QByteArray D300(double lat, double lon, uint32_t time, bool newTrack) {
    QByteArray b;
    Position(b, lat, lon);
    PutU32(b, time);
    PutU8(b, newTrack ? 1 : 0);
    return b;
}

QByteArray D301(double lat, double lon, uint32_t time, float alt, float depth, bool newTrack) {
    QByteArray b;
    Position(b, lat, lon);
    PutU32(b, time);
    PutF32(b, alt);
    PutF32(b, depth);
    PutU8(b, newTrack ? 1 : 0);
    return b;
}

QByteArray TrackHeader(bool show, int color, const QByteArray& ident) {
    QByteArray b;
    PutU8(b, show ? 1 : 0);
    PutU8(b, color);
    PutZText(b, ident);
    return b;
}

// Three bytes per entry: the letter, then the number as 16 bits. "D108" becomes 44 6C 00. Entries
// must not be empty, since the first character is read unconditionally.
QByteArray ProtocolArray(const QStringList& entries) {
    QByteArray b;
    for (const QString& e : entries) {
        PutU8(b, e[0].toLatin1());
        PutU16(b, e.mid(1).toInt());
    }
    return b;
}

QByteArray Sentence(const QByteArray& body) {
    uint8_t x = 0;
    // Starts at 1 because the leading '$' is not part of the checksum. "$AB" gives 0x41 ^ 0x42 =
    // 0x03, hence "$AB*03" and the line end.
    for (int i = 1; i < body.size(); ++i) x ^= static_cast<uint8_t>(body[i]);
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", x);
    return body + '*' + QByteArray(digits, 2) + "\r\n";
}

TGpsSimulator::TGpsSimulator() {
    if (openpty(&m_Master, &m_Slave, nullptr, nullptr, nullptr) != 0) {
        // -1 marks a descriptor as absent; Write, HangUp and the destructor test for it.
        m_Master = m_Slave = -1;
        return;
    }
    termios tio{};
    tcgetattr(m_Slave, &tio);
    // Without raw mode the terminal layer would echo input, translate line ends and take bytes
    // such as 0x03 as control characters, which would corrupt binary packets.
    cfmakeraw(&tio);
    tcsetattr(m_Slave, TCSANOW, &tio);
    tcgetattr(m_Master, &tio);
    cfmakeraw(&tio);
    tcsetattr(m_Master, TCSANOW, &tio);
    m_SlavePath = QString::fromLocal8Bit(ttyname(m_Slave));
    // Readable reads until nothing is left, so a blocking descriptor would stall the event loop on
    // its last read.
    fcntl(m_Master, F_SETFL, fcntl(m_Master, F_GETFL) | O_NONBLOCK);
    m_Notifier = new QSocketNotifier(m_Master, QSocketNotifier::Read, this);
    connect(m_Notifier, &QSocketNotifier::activated, this, &TGpsSimulator::Readable);
}

TGpsSimulator::~TGpsSimulator() {
    delete m_Notifier;
    if (m_Master >= 0) ::close(m_Master);
    if (m_Slave >= 0) ::close(m_Slave);
}

QList<uint8_t> TGpsSimulator::HostIds() const {
    QList<uint8_t> ids;
    for (const QByteArray& f : HostFrames) ids.append(static_cast<uint8_t>(f[0]));
    return ids;
}

int TGpsSimulator::Naks() const {
    int n = 0;
    for (const QByteArray& f : HostFrames) n += static_cast<uint8_t>(f[0]) == 21;
    return n;
}

// Continues after partial writes and waits 1 ms when the buffer is full or a signal interrupts, so
// it returns only when all bytes are accepted or another error occurs. After HangUp it does
// nothing.
void TGpsSimulator::Write(const QByteArray& bytes) {
    if (m_Master < 0) return;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_Master, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        } else {
            usleep(1000);
        }
    }
}

// The notifier goes before the descriptor it watches is closed. Resetting both members lets the
// destructor, or a second call, run without closing twice.
void TGpsSimulator::HangUp() {
    delete m_Notifier;
    m_Notifier = nullptr;
    if (m_Master >= 0) ::close(m_Master);
    m_Master = -1;
}

void TGpsSimulator::Readable() {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_Master, buffer, sizeof buffer);
        if (n <= 0) break;
        m_In.append(buffer, n);
    }
    // Handles as many complete messages as m_In holds; an unfinished one stays there until more
    // bytes arrive.
    for (;;) {
        if (m_In.isEmpty()) return;
        if (m_In[0] == '$') {
            const qsizetype end = m_In.indexOf("\r\n");
            if (end < 0) return;
            const QByteArray sentence = m_In.left(end + 2);
            m_In.remove(0, end + 2);
            HostSentence(sentence);
        } else if (m_In[0] == '\x10') {
            // Un-stuff up to DLE ETX.
            QByteArray plain;
            // Index 0 is the opening DLE. What remains in plain is id, length, data and checksum:
            // 10 06 02 FE 00 FA 10 03 leaves 06 02 FE 00 FA.
            qsizetype i = 1;
            bool complete = false;
            while (i < m_In.size()) {
                const char c = m_In[i];
                if (c == '\x10') {
                    // A DLE at the end of the buffer may be half of a doubled pair or of the end
                    // mark, so the decision waits for the next byte.
                    if (i + 1 >= m_In.size()) break;
                    if (m_In[i + 1] == '\x03') {
                        complete = true;
                        i += 2;
                        break;
                    }
                    plain.append('\x10');
                    i += 2;
                    continue;
                }
                plain.append(c);
                ++i;
            }
            if (!complete) return;
            m_In.remove(0, i);
            HostFrame(plain);
        } else {
            // Drops one byte that can start neither kind of message, to find the next start.
            m_In.remove(0, 1);
        }
    }
}

void TGpsSimulator::Send(const QByteArray& frame) {
    // Stored without the noise, because a resend puts the noise in front again.
    m_Last = frame;
    Write(NoiseBeforeEach + frame);
}

void TGpsSimulator::SendRecord() {
    m_Attempts = 0;
    // A negative HangUpAfter disables this. With 2, the line drops when the third record, or the
    // closing packet after two records, is due.
    if (HangUpAfter >= 0 && m_Sent >= HangUpAfter) {
        HangUp();
        return;
    }
    if (m_Next >= Records.size()) {
        m_Stage = TStage::Done;
        Send(Frame(12, QByteArray("\x07\x00", 2)));
        return;
    }
    const TPacket& p = Records[m_Next];
    ++m_Sent;
    const QByteArray good = Frame(p.Id, p.Data);
    // EveryAttempt takes precedence over FirstAttempt. m_Last is set separately from what is
    // written: after a bad FirstAttempt a NAK brings the good frame, while EveryAttempt repeats
    // itself.
    QByteArray first = !p.EveryAttempt.isEmpty() ? p.EveryAttempt : !p.FirstAttempt.isEmpty() ? p.FirstAttempt : good;
    Write(NoiseBeforeEach + first);
    m_Last = p.EveryAttempt.isEmpty() ? good : p.EveryAttempt;
}

void TGpsSimulator::HostFrame(const QByteArray& frame) {
    // Recorded before the Silent test, so the host's packets can be inspected even when nothing is
    // answered.
    HostFrames.append(frame);
    if (Silent || frame.size() < 3) return;
    const uint8_t id = static_cast<uint8_t>(frame[0]);
    // In an ACK this is the low byte of the acknowledged packet id, which the stage checks below
    // compare.
    const uint8_t first = frame.size() > 2 ? static_cast<uint8_t>(frame[2]) : 0;
    // Like a real unit, acknowledge every packet of the host but ACK and NAK.
    if (id != 6 && id != 21) {
        QByteArray ack;
        PutU16(ack, id);
        Write(Frame(6, ack));
    }
    switch (id) {
    case 254: { // product request
        QByteArray data;
        PutU16(data, ProductId);
        PutU16(data, SoftwareVersion);
        PutZText(data, "Simulated unit");
        m_Stage = TStage::ProductSent;
        Send(Frame(255, data));
        break;
    }
    case 6: // ACK
        if (m_Stage == TStage::ProductSent && first == 255) {
            m_Stage = TStage::ArraySent;
            if (SendProtocolArray) Send(Frame(253, ProtocolArray(Protocols)));
        } else if (m_Stage == TStage::CountSent && first == 27) {
            m_Stage = TStage::Records;
            SendRecord();
        } else if (m_Stage == TStage::Records && (first == 35 || first == 34 || first == 99)) {
            // Only an acknowledgement moves on to the next record; a NAK leaves m_Next alone.
            ++m_Next;
            SendRecord();
        }
        break;
    case 21: // NAK: the last packet again
        if (++m_Attempts < 1000 && !m_Last.isEmpty()) Write(NoiseBeforeEach + m_Last);
        break;
    case 10: { // command
        QByteArray data;
        // AnnouncedCount changes only the number told to the host, not how many records follow, so
        // the two can be made to disagree.
        PutU16(data, AnnouncedCount >= 0 ? AnnouncedCount : Records.size());
        m_Stage = TStage::CountSent;
        m_Next = 0;
        m_Sent = 0;
        Send(Frame(27, data));
        break;
    }
    default:
        break;
    }
}

void TGpsSimulator::SendMagellan() {
    m_MagellanAttempts = 0;
    // One index past the last sentence stands for the END command.
    QByteArray body = m_Magellan < MagellanSentences.size() ? MagellanSentences[m_Magellan] : "$PMGNCMD,END";
    m_MagellanLast = body;
    if (m_Magellan < MagellanFirstAttempt.size() && !MagellanFirstAttempt[m_Magellan].isEmpty())
        Write(MagellanFirstAttempt[m_Magellan]);
    else
        Write(Sentence(body));
}

void TGpsSimulator::HostSentence(const QByteArray& sentence) {
    HostSentences.append(sentence);
    if (Silent) return;
    if (sentence.startsWith("$PMGNCMD,WAYPOINT")) {
        m_Magellan = 0;
        SendMagellan();
    } else if (sentence.startsWith("$PMGNCSM,") && m_Magellan >= 0) {
        // The acknowledgement carries the checksum of what the host received.
        uint8_t x = 0;
        for (int i = 1; i < m_MagellanLast.size(); ++i) x ^= static_cast<uint8_t>(m_MagellanLast[i]);
        // The two hex digits follow the nine characters of "$PMGNCSM,".
        const bool ok = sentence.mid(9, 2).toUInt(nullptr, 16) == x;
        if (!ok) {
            if (++m_MagellanAttempts < 100) Write(Sentence(m_MagellanLast));
            return;
        }
        // With two sentences, indices 0 and 1 are data, 2 is END, and 3 means finished, so later
        // acknowledgements are ignored.
        if (m_Magellan > MagellanSentences.size()) return; // END acknowledged
        ++m_Magellan;
        if (m_Magellan <= MagellanSentences.size()) SendMagellan();
    }
}

} // namespace gpssim

#pragma once
// A scripted GPS unit on the master side of a pseudo-terminal pair. The code
// under test opens SlavePath() as it would a user's serial port. The simulator
// keeps its own descriptor on the slave, so that the tested side closing and
// reopening the port never hangs up the line; HangUp() closes the master, which
// the tested side sees as an unplugged unit.
//
// The simulator frames, stuffs and checksums its Garmin packets with its own
// code (not the component's), from the record layouts, so that a misreading of
// the protocol cannot hide in both.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace gpssim {

// Little-endian record building.
void PutU8(QByteArray& b, int v);
void PutU16(QByteArray& b, int v);
void PutU32(QByteArray& b, uint32_t v);
void PutI32(QByteArray& b, int32_t v);
void PutF32(QByteArray& b, float v);
void PutFixedText(QByteArray& b, const QByteArray& text, int size);
void PutZText(QByteArray& b, const QByteArray& text);
int32_t DegreesToSemicircles(double degrees);

// Packets as the unit sends them: checksummed and DLE-stuffed.
QByteArray Frame(uint8_t id, const QByteArray& data);
// A frame whose checksum is wrong.
QByteArray BadChecksumFrame(uint8_t id, const QByteArray& data);
// A frame with a lone (unstuffed) DLE among its data.
QByteArray LoneDleFrame(uint8_t id, const QByteArray& data);

struct TWpt {
    QByteArray Ident;
    double Lat = 0, Lon = 0;
    QByteArray Comment;
    int Symbol = 0, Display = 0;
};
// Waypoint records of each layout.
QByteArray D103(const TWpt& w);
QByteArray D104(const TWpt& w);
QByteArray D107(const TWpt& w);
QByteArray D108(const TWpt& w);
QByteArray D109(const TWpt& w);
QByteArray D110(const TWpt& w);
// Track records.
QByteArray D300(double lat, double lon, uint32_t time, bool newTrack);
QByteArray D301(double lat, double lon, uint32_t time, float alt, float depth, bool newTrack);
QByteArray TrackHeader(bool show, int color, const QByteArray& ident);
QByteArray ProtocolArray(const QStringList& entries);

// "$BODY" → "$BODY*HH\r\n".
QByteArray Sentence(const QByteArray& body);

struct TPacket {
    uint8_t Id;
    QByteArray Data;
    // Sent on the first attempt instead of the good frame (a bad frame, noise
    // in front, ...); the good frame follows on a NAK.
    QByteArray FirstAttempt;
    // Sent on every attempt instead of the good frame (a record that never
    // arrives right).
    QByteArray EveryAttempt;
};

class TGpsSimulator : public QObject {
    Q_OBJECT
public:
    TGpsSimulator();
    ~TGpsSimulator() override;
    bool Ok() const { return m_Master >= 0; }
    QString SlavePath() const { return m_SlavePath; }

    // Garmin script.
    bool Silent = false;
    uint16_t ProductId = 145, SoftwareVersion = 320;
    QStringList Protocols{"A010", "A100", "D108", "A300", "D301"};
    bool SendProtocolArray = true;
    QList<TPacket> Records;       // waypoint (35) or track (99, 34) packets
    int AnnouncedCount = -1;      // count in packet 27; -1: Records.size()
    int HangUpAfter = -1;         // close the line after sending this many records
    QByteArray NoiseBeforeEach;   // sent in front of every packet

    // Magellan script: sentence bodies ("$PMGNWPL,...") answered one by one.
    QList<QByteArray> MagellanSentences;
    QList<QByteArray> MagellanFirstAttempt; // same index: sent first instead (e.g. a bad checksum)

    // What the host sent: Garmin frames (un-stuffed: id, size, data, checksum)
    // and sentences.
    QList<QByteArray> HostFrames;
    QList<QByteArray> HostSentences;
    QList<uint8_t> HostIds() const;
    int Naks() const;

    void Write(const QByteArray& bytes);
    void HangUp();

private:
    int m_Master = -1;
    int m_Slave = -1;
    QString m_SlavePath;
    QSocketNotifier* m_Notifier = nullptr;
    QByteArray m_In;
    // Garmin conversation.
    enum class TStage { Idle, ProductSent, ArraySent, CountSent, Records, Done };
    TStage m_Stage = TStage::Idle;
    int m_Next = 0;
    int m_Attempts = 0;
    int m_Sent = 0;
    QByteArray m_Last;
    int m_Magellan = -1;
    int m_MagellanAttempts = 0;
    QByteArray m_MagellanLast;

    void Readable();
    void HostFrame(const QByteArray& frame);
    void HostSentence(const QByteArray& sentence);
    void Send(const QByteArray& frame);
    void SendRecord();
    void SendMagellan();
};

} // namespace gpssim

#pragma once
// TRynGarminGPS talks to a GPS receiver on a serial line in one of three modes:
// the Garmin binary link protocol (waypoint and track-log downloads), Magellan
// sentences (waypoint downloads) and a plain NMEA 0183 feed (live positions).
// It reports everything through its On… events and the error reporter; it never
// touches layers or the map. Nothing blocks: a download is a state of the
// component, driven by arriving data and timers, and GetWaypoints/GetTracklog
// return at once.
#include "data/GarminProtocol.h"
#include "data/GpsPort.h"
#include "data/NmeaSentences.h"
#include "model/ErrorReporter.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

enum class TCommType { ctNMEA, ctGarmin, ctMagellan };

class TRynGarminGPS : public QObject {
    Q_OBJECT
public:
    // Port: the line to use; a serial port when null.
    explicit TRynGarminGPS(QObject* parent = nullptr, std::unique_ptr<TGpsPort> Port = nullptr);
    ~TRynGarminGPS() override;

    // Properties.
    TCommType GPSType() const { return m_GPSType; }
    // Sets the mode and with it the framing and the baud rate (Garmin 9600, the
    // sentence modes 4800).
    void SetGPSType(TCommType Type);
    // Non-zero: a record is given up (acknowledged and counted as lost) after
    // this many consecutive bad frames plus one; zero: never given up.
    uint16_t ErrorCount = 25;
    int TimeZone = 0;                            // hours added to NMEA times
    QString DateFormat = QStringLiteral("d/m/y"); // order of day, month, year in comment dates
    void SetPortName(const QString& Name) { m_Port->SetPortName(Name); }
    QString PortName() const { return m_Port->PortName(); }
    int Baud() const { return m_Port->Baud(); }
    void SetBaud(int Baud) { m_Port->SetBaud(Baud); }
    bool DTR = false; // raised by OpenPort
    bool RTS = false;
    TGpsPort& Port() { return *m_Port; }

    // Injected for comment dates, RMC years and "now".
    QLocale Locale;
    std::function<QDate()> Today = [] { return QDate::currentDate(); };
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
    // Asked when a sentence has not been written within WriteTimeoutMs: true to
    // wait again (Retry), false to close the port (Cancel). Default: the error
    // reporter's Retry/Cancel question.
    std::function<bool(const QString& Message)> OnWriteStalled;
    int WriteTimeoutMs = 5000;
    // How long to wait for the protocol array after the product data; units
    // without one then go on with an empty protocol list.
    int HandshakeTimeoutMs = 2000;

    // Events (the component is always the Sender).
    std::function<void(TRynGarminGPS* Sender, const QString& Identifier, const QString& Comments,
                       TGpsDateTime DateTime, TLatLong Waypoint, uint8_t Symbol, uint8_t Display)>
        OnWaypoint;
    std::function<void(TRynGarminGPS* Sender, TLatLong Position, TGpsDateTime DateTime, double Altitude,
                       double Depth, bool NewTrack)>
        OnTrackPoint;
    std::function<void(TRynGarminGPS* Sender, bool Show, uint8_t Color, const QString& Identifier)> OnTrackHeader;
    std::function<void(TRynGarminGPS* Sender)> OnTransferCompleted;
    std::function<void(TRynGarminGPS* Sender)> OnProductInfo;
    std::function<void(TRynGarminGPS* Sender, const QString& RecordString)> OnRecordString;
    std::function<void(TRynGarminGPS* Sender, const QString& RecordString)> OnNMEA;
    // A transfer ended without completing (the port would not open or failed,
    // the unit's record format is not supported); the reason has already been
    // reported. Owners stop their watchdogs here.
    std::function<void(TRynGarminGPS* Sender, const QString& Reason)> OnTransferAborted;

    // Port operations.
    bool OpenPort();
    void ClosePort();
    bool IsOpen() const { return m_Port->IsOpen(); }
    // Start a download; the data arrive through the events.
    void GetWaypoints();
    void GetTracklog();

    // State.
    const QStringList& Protocols() const { return m_Protocols; }
    uint16_t ProductId() const { return m_ProductId; }
    uint16_t SoftwareVersion() const { return m_SoftwareVersion; }
    int ExpectedId() const { return m_ExpectedId; }
    int BadFrameCount() const { return m_BadFrames; }
    bool HandshakeDone() const { return m_HandshakeDone; }
    // Records announced by the unit (-1: none announced), read, and lost (given
    // up, undecodable, or missing against the announced count).
    int RecordCount() const { return m_RecordCount; }
    int RecordsRead() const { return m_RecordsRead; }
    int RecordsLost() const;

    // Protocol handling, called with each delivered frame or sentence.
    void HandlePacket(const QByteArray& Data);
    // Frame: the wire bytes of one frame; FramerGood false when the framer found
    // it bad already.
    void DispatchGarminPacket(QByteArray Frame, bool FramerGood = true);
    void ReadNmeaSentence(const char* Text, qsizetype Length);
    void ReadMagellanSentence(const QByteArray& Text);
    void SendNmeaSentence(const QByteArray& Text);
    void SendMagellanAck(const QByteArray& Text);
    bool WriteSentence(const QByteArray& Sentence);

private:
    enum class TPhase { Idle, Handshake, Transfer };
    std::unique_ptr<TGpsPort> m_Port;
    TCommType m_GPSType = TCommType::ctNMEA;
    TGarminFramer m_GarminFramer;
    TSentenceFramer m_SentenceFramer;
    QStringList m_Protocols;
    int m_ExpectedId = 0;
    int m_BadFrames = 0;
    bool m_HandshakeDone = false;
    uint16_t m_ProductId = 0;
    uint16_t m_SoftwareVersion = 0;
    TPhase m_Phase = TPhase::Idle;
    uint8_t m_PendingCommand = 0;
    uint8_t m_PendingExpected = 0;
    int m_RecordCount = -1;
    int m_RecordsRead = 0;
    int m_GivenUp = 0;
    bool m_CloseWhenDrained = false;
    QTimer m_HandshakeTimer;
    QTimer m_WriteTimer;

    void DataArrived();
    void LineFailed(const QString& Reason);
    void Abort(const QString& Message, TMessageKind Kind);
    void ResetTransfer();
    void RecordString(const QString& Text);
    bool WritePacket(const QByteArray& Packet);
    void SendGarminAck(uint8_t Id) { WritePacket(GarminAckPacket(Id)); }
    void SendGarminNak(uint8_t Id) { WritePacket(GarminNakPacket(Id)); }
    void SendGarminCommand(uint8_t Command);
    void RequestProductData();
    void StartCommand();
    void FinishTransfer();
    void BadFrame();
    bool ReadGarminProductData(const QByteArray& Data);
    bool ReadGarminProtocolArray(const QByteArray& Data);
    bool ReadGarminWaypoint(const QByteArray& Data);
    bool ReadGarminTrackHeader(const QByteArray& Data);
    bool ReadGarminTrackPoint(const QByteArray& Data);
    void WriteTimedOut();
    void OutputDrained();
};

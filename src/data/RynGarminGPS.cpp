/*
 * Runs a GPS link as a state machine fed by port signals and two timers. Arriving bytes go to the
 * framer of the current mode, whose frames or sentences are decoded, reported through the events
 * and, in the download modes, answered so that the unit sends the next one. A Garmin download asks
 * for product data, waits for the protocol array or a timeout, sends the stored command and then
 * takes records until the unit reports the end. An event handler or a failed write can close the
 * port at many points, so the code checks IsOpen again before it answers.
 */
#include "data/RynGarminGPS.h"

#include "model/Exception.h"

#include <exception>

using namespace Garmin;

TRynGarminGPS::TRynGarminGPS(QObject* parent, std::unique_ptr<TGpsPort> Port)
    : QObject(parent), m_Port(Port ? std::move(Port) : std::make_unique<TSerialGpsPort>()) {
    // The unique_ptr owns the port; a QObject parent would delete it as well.
    m_Port->setParent(nullptr);
    connect(m_Port.get(), &TGpsPort::DataArrived, this, &TRynGarminGPS::DataArrived);
    connect(m_Port.get(), &TGpsPort::LineFailed, this, &TRynGarminGPS::LineFailed);
    connect(m_Port.get(), &TGpsPort::OutputDrained, this, &TRynGarminGPS::OutputDrained);
    // One chunk of bytes can hold several frames. When handling one of them closes the port, the
    // rest of the chunk is ignored.
    m_GarminFramer.OnFrame = [this](const QByteArray& frame, bool good) {
        if (m_Port->IsOpen()) DispatchGarminPacket(frame, good);
    };
    m_SentenceFramer.OnSentence = [this](const QByteArray& sentence) {
        if (m_Port->IsOpen()) HandlePacket(sentence);
    };
    m_HandshakeTimer.setSingleShot(true);
    // No protocol array came in time: the command goes out with an empty protocol list.
    connect(&m_HandshakeTimer, &QTimer::timeout, this, [this] {
        if (m_Phase == TPhase::Handshake && m_Port->IsOpen()) StartCommand();
    });
    m_WriteTimer.setSingleShot(true);
    connect(&m_WriteTimer, &QTimer::timeout, this, &TRynGarminGPS::WriteTimedOut);
    // Also sets the port to 4800 baud, replacing a rate it was given before.
    SetGPSType(TCommType::ctNMEA);
}

TRynGarminGPS::~TRynGarminGPS() {
    // Disconnected before closing, so that no signal raised by Close reaches an object being
    // destroyed.
    m_Port->disconnect(this);
    m_Port->Close();
}

// Sets the baud rate each time, so a different rate has to be set through SetBaud after this call.
// Partly received data of the old mode is thrown away.
void TRynGarminGPS::SetGPSType(TCommType Type) {
    m_GPSType = Type;
    m_GarminFramer.Reset();
    m_SentenceFramer.Reset();
    m_Port->SetBaud(Type == TCommType::ctGarmin ? 9600 : 4800);
}

int TRynGarminGPS::RecordsLost() const {
    // A record given up is also missing from the read count, so the larger figure is taken instead
    // of the sum: 10 announced, 8 read and 1 given up makes 2 lost. During a transfer the records
    // still to come are included.
    if (m_RecordCount >= 0) return std::max(m_RecordCount - m_RecordsRead, m_GivenUp);
    return m_GivenUp;
}

// On failure the abort has already been reported when this returns false. A port that is already
// open is kept, but the framers and control lines are set afresh.
bool TRynGarminGPS::OpenPort() {
    QString reason;
    if (!m_Port->IsOpen()) {
        if (!m_Port->Open(reason)) {
            Abort(tr("Could not open the GPS port %1: %2.").arg(PortName(), reason), TMessageKind::mkError);
            return false;
        }
    }
    m_GarminFramer.Reset();
    m_SentenceFramer.Reset();
    m_Port->SetDTR(true);
    m_Port->SetRTS(RTS);
    DTR = true;
    return true;
}

// May be called at any time, also when the port is closed. It ends the transfer by going to Idle,
// which keeps a late handshake from starting the command, but leaves the record counters for the
// owner to read.
void TRynGarminGPS::ClosePort() {
    m_HandshakeTimer.stop();
    m_WriteTimer.stop();
    m_CloseWhenDrained = false;
    if (m_Port->IsOpen()) {
        m_HandshakeDone = false;
        m_Port->SetDTR(false);
        m_Port->Close();
    }
    DTR = false;
    m_Phase = TPhase::Idle;
    m_GarminFramer.Reset();
    m_SentenceFramer.Reset();
}

void TRynGarminGPS::ResetTransfer() {
    m_RecordCount = -1;
    m_RecordsRead = 0;
    m_GivenUp = 0;
    m_BadFrames = 0;
}

void TRynGarminGPS::RecordString(const QString& Text) {
    if (OnRecordString) OnRecordString(this, Text);
}

// Closing comes first: it stops both timers and the data flow before the error is shown and the
// owner is told.
void TRynGarminGPS::Abort(const QString& Message, TMessageKind Kind) {
    ClosePort();
    ReportError(Message, Kind);
    if (OnTransferAborted) OnTransferAborted(this, Message);
}

void TRynGarminGPS::LineFailed(const QString& Reason) {
    Abort(tr("The GPS port %1 failed: %2.").arg(PortName(), Reason), TMessageKind::mkError);
}

void TRynGarminGPS::GetWaypoints() {
    // Cancels a download still in progress, so that its phase, timers and partial data do not leak
    // into the new one.
    ClosePort();
    ResetTransfer();
    if (!OpenPort()) return;
    switch (m_GPSType) {
    case TCommType::ctGarmin:
        // Only stored here; StartCommand sends it once the handshake is over.
        m_PendingCommand = cmdTransferWaypoints;
        m_PendingExpected = pidWaypoint;
        RequestProductData();
        break;
    case TCommType::ctMagellan:
        m_Phase = TPhase::Transfer;
        SendNmeaSentence("$PMGNCMD,HANDON");
        SendNmeaSentence("$PMGNCMD,WAYPOINT");
        break;
    case TCommType::ctNMEA:
        // Nothing to ask for: the receiver sends its sentences unprompted, so an open port is
        // enough.
        break;
    }
    // A failed write above has closed the port and reported the abort, so the start is not
    // recorded then.
    if (m_Port->IsOpen()) RecordString(QStringLiteral("Get Waypoints"));
}

// Only the Garmin mode requests a track log; in the other modes this just opens the port and
// records the call.
void TRynGarminGPS::GetTracklog() {
    ClosePort();
    ResetTransfer();
    if (!OpenPort()) return;
    if (m_GPSType == TCommType::ctGarmin) {
        m_PendingCommand = cmdTransferTracks;
        m_PendingExpected = pidTrackPoint;
        RequestProductData();
    }
    if (m_Port->IsOpen()) RecordString(QStringLiteral("Get Tracklog"));
}

void TRynGarminGPS::RequestProductData() {
    m_Protocols.clear();
    m_HandshakeDone = false;
    m_ExpectedId = pidProductRequest;
    // Set before the write: if that fails, ClosePort goes back to Idle, and a later assignment
    // would undo it.
    m_Phase = TPhase::Handshake;
    WritePacket(GarminProductRequestPacket());
}

// Reached from the protocol array or from the timeout, whichever is first. Stopping the timer and
// leaving the Handshake phase keep the other from sending the command again.
void TRynGarminGPS::StartCommand() {
    m_HandshakeTimer.stop();
    m_Phase = TPhase::Transfer;
    m_ExpectedId = m_PendingExpected;
    SendGarminCommand(m_PendingCommand);
}

void TRynGarminGPS::SendGarminCommand(uint8_t Command) {
    if (!WritePacket(GarminCommandPacket(Command))) return;
    RecordString(QStringLiteral("Command packet: %1").arg(Command));
}

// False means that the port is closed and the abort reported, so callers have only to stop.
bool TRynGarminGPS::WritePacket(const QByteArray& Packet) {
    QString reason;
    if (!m_Port->Write(Packet, reason)) {
        LineFailed(reason);
        return false;
    }
    return true;
}

void TRynGarminGPS::FinishTransfer() {
    // The port is closed first, so that nothing arrives while the owner reports.
    ClosePort();
    if (OnTransferCompleted) OnTransferCompleted(this);
}

void TRynGarminGPS::DataArrived() {
    // Exceptions must not escape into the Qt event loop, so they end here as reports; the transfer
    // itself is not aborted.
    try {
        const QByteArray bytes = m_Port->ReadAll();
        if (!m_Port->IsOpen()) return;
        if (m_GPSType == TCommType::ctGarmin) {
            m_GarminFramer.Feed(bytes);
        } else {
            m_SentenceFramer.Feed(bytes);
        }
    } catch (const Exception& e) {
        ReportError(e.Message());
    } catch (const std::exception& e) {
        ReportError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ReportError(tr("Unknown error while reading the GPS port %1.").arg(PortName()));
    }
}

void TRynGarminGPS::HandlePacket(const QByteArray& Data) {
    if (Data.isEmpty()) return;
    switch (m_GPSType) {
    case TCommType::ctGarmin:
        DispatchGarminPacket(Data);
        break;
    case TCommType::ctNMEA:
        ReadNmeaSentence(Data.constData(), Data.size());
        break;
    case TCommType::ctMagellan:
        ReadMagellanSentence(Data);
        break;
    }
}

// Called for each frame that is damaged or does not decode. With ErrorCount 25, the first 26 bad
// frames in a row get a NAK, which asks for a repeat, and raise the counter to 26; the 27th finds
// 26 > 25 and is acknowledged unread. ErrorCount zero repeats without limit.
void TRynGarminGPS::BadFrame() {
    if (ErrorCount != 0 && m_BadFrames > ErrorCount) {
        // The unit moves on; the record is lost.
        m_BadFrames = 0;
        // Only data records count as lost, not frames spoiled during the handshake.
        if (m_ExpectedId == pidWaypoint || m_ExpectedId == pidTrackPoint) ++m_GivenUp;
        SendGarminAck(static_cast<uint8_t>(m_ExpectedId));
    } else {
        if (ErrorCount != 0) ++m_BadFrames;
        SendGarminNak(static_cast<uint8_t>(m_ExpectedId));
    }
}

// Byte 1 of the frame is the packet id, byte 2 the data length, and the data start at byte 3. The
// readers return false only for data that do not decode, which leads to BadFrame; when they abort
// the transfer they return true, so that nothing more is sent.
void TRynGarminGPS::DispatchGarminPacket(QByteArray Frame, bool FramerGood) {
    uint8_t checksum = 0;
    if (!FramerGood || !FrameGarminChecksum(Frame, checksum)) {
        BadFrame();
        return;
    }
    const uint8_t id = static_cast<uint8_t>(Frame[1]);
    const QByteArray data = Frame.mid(3, static_cast<uint8_t>(Frame[2]));
    bool good = true;
    switch (id) {
    case pidAck:
        break;
    case pidTransferComplete:
        m_BadFrames = 0;
        FinishTransfer();
        return;
    case pidNak:
        SendGarminAck(pidNak);
        SendGarminNak(static_cast<uint8_t>(m_ExpectedId));
        break;
    case pidRecords:
        good = data.size() >= 2;
        if (good) {
            // Low byte first: 0x2C 0x01 is 300.
            m_RecordCount = static_cast<uint8_t>(data[0]) | (static_cast<uint8_t>(data[1]) << 8);
            SendGarminAck(pidRecords);
        }
        break;
    case pidTrackPoint:
        good = ReadGarminTrackPoint(data);
        break;
    case pidWaypoint:
        good = ReadGarminWaypoint(data);
        break;
    case pidTrackHeader:
        good = ReadGarminTrackHeader(data);
        break;
    case pidProtocolArray:
        good = ReadGarminProtocolArray(data);
        break;
    case pidProductData:
        good = ReadGarminProductData(data);
        break;
    default:
        // A packet without a case of its own stops the transfer if it carries the expected id;
        // otherwise it is refused and the bad-frame count stays as it was.
        if (id == m_ExpectedId) {
            Abort(tr("The GPS unit on %1 sent an unexpected packet (id %2); the transfer was stopped.")
                      .arg(PortName())
                      .arg(id),
                  TMessageKind::mkError);
            return;
        }
        SendGarminNak(static_cast<uint8_t>(m_ExpectedId));
        return;
    }
    if (good) {
        m_BadFrames = 0;
    } else if (m_Port->IsOpen()) {
        BadFrame();
    }
}

bool TRynGarminGPS::ReadGarminProductData(const QByteArray& Data) {
    if (Data.size() < 4) return false;
    m_ProductId = static_cast<uint16_t>(static_cast<uint8_t>(Data[0]) | (static_cast<uint8_t>(Data[1]) << 8));
    m_SoftwareVersion = static_cast<uint16_t>(static_cast<uint8_t>(Data[2]) | (static_cast<uint8_t>(Data[3]) << 8));
    if (OnProductInfo) OnProductInfo(this);
    SendGarminAck(pidProductData);
    // If the event handler or a failed acknowledgement closed the port, the phase is Idle and the
    // timer is not started.
    if (m_Phase == TPhase::Handshake && !m_HandshakeDone) m_HandshakeTimer.start(HandshakeTimeoutMs);
    return true;
}

bool TRynGarminGPS::ReadGarminProtocolArray(const QByteArray& Data) {
    m_Protocols = DecodeProtocolArray(Data);
    SendGarminAck(pidProtocolArray);
    m_HandshakeDone = true;
    // An array that arrives after the timeout still replaces m_Protocols, but the phase is
    // Transfer by then and the command is not sent twice.
    if (m_Phase == TPhase::Handshake && m_Port->IsOpen()) StartCommand();
    return true;
}

bool TRynGarminGPS::ReadGarminWaypoint(const QByteArray& Data) {
    // The record layout depends on the protocols the unit announced; without a match no record can
    // be read, so the whole transfer ends.
    std::unique_ptr<TGarminCustomWaypoint> decoder = MakeWaypointDecoder(m_Protocols);
    if (!decoder) {
        SendGarminAck(pidWaypoint);
        Abort(tr("Either your GPS waypoint format is not supported or you need to reset your GPS unit by turning it "
                 "OFF then ON."),
              TMessageKind::mkInformation);
        return true;
    }
    decoder->DateFormat = DateFormat;
    decoder->Locale = Locale;
    decoder->Today = Today();
    if (!decoder->Decode(Data)) return false;
    // Counted before the event, so the handler already sees this record in RecordsRead.
    ++m_RecordsRead;
    m_ExpectedId = pidWaypoint;
    if (OnWaypoint)
        OnWaypoint(this, decoder->Identifier, decoder->Comments, decoder->DateTime, decoder->Position,
                   decoder->Symbol, decoder->Display);
    // Acknowledged only after the handler has run, and not at all if it closed the port.
    if (m_Port->IsOpen()) SendGarminAck(pidWaypoint);
    return true;
}

bool TRynGarminGPS::ReadGarminTrackHeader(const QByteArray& Data) {
    TGarminTrackHeader header;
    if (!DecodeTrackHeader(Data, header)) return false;
    // Headers count as records read, just like the points, when RecordsLost compares with the
    // announced number.
    ++m_RecordsRead;
    if (OnTrackHeader) OnTrackHeader(this, header.Show, header.Color, header.Identifier);
    m_ExpectedId = pidTrackPoint;
    if (m_Port->IsOpen()) SendGarminAck(pidTrackHeader);
    return true;
}

bool TRynGarminGPS::ReadGarminTrackPoint(const QByteArray& Data) {
    TGarminTrackPoint point;
    bool decoded;
    // D300 wins when the unit lists both formats.
    if (m_Protocols.contains(QLatin1String("D300"))) {
        decoded = DecodeD300(Data, point);
    } else if (m_Protocols.contains(QLatin1String("D301"))) {
        decoded = DecodeD301(Data, point);
    } else {
        Abort(tr("Either your GPS trackpoint format is not supported or you need to reset your GPS unit by turning "
                 "it OFF then ON."),
              TMessageKind::mkInformation);
        return true;
    }
    if (!decoded) return false;
    ++m_RecordsRead;
    m_ExpectedId = pidTrackPoint;
    if (OnTrackPoint) OnTrackPoint(this, point.Position, point.DateTime, point.Altitude, point.Depth, point.NewTrack);
    if (m_Port->IsOpen()) SendGarminAck(pidTrackPoint);
    return true;
}

void TRynGarminGPS::ReadNmeaSentence(const char* Text, qsizetype Length) {
    uint8_t checksum;
    // Damaged sentences are dropped silently; a live feed has no way to ask for a repeat, and the
    // next one follows soon.
    if (!NmeaChecksumOk(Text, Length, checksum)) return;
    // The text up to and including the "*".
    std::string_view text(Text, static_cast<std::size_t>(Length));
    const std::size_t star = text.find('*');
    // The checksum test has passed, so there is a "*" and star is a valid position.
    text = text.substr(0, star + 1);
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    const bool wantText = OnNMEA || OnRecordString;
    const QString qtext = wantText ? QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())) : QString();
    if (OnWaypoint) {
        if (OnNMEA) OnNMEA(this, qtext);
        TRmcFix fix;
        // DecodeRmc wants the text without the "*", which is the last character here.
        if (DecodeRmc(text.substr(0, text.size() - 1), TimeZone, Today(), fix)) {
            if (fix.Fix) {
                // The position is unsigned degrees and decimal minutes, with the hemisphere
                // letters passed as the comment. The Magellan branch passes signed degrees
                // instead, so a handler must tell them apart.
                OnWaypoint(this, QStringLiteral("$GPRMC"), fix.Hemispheres, fix.DateTime, {fix.Lat, fix.Lon}, 0, 0);
            } else {
                // Without a fix the owner still hears from the receiver, with a zero position and
                // the computer's time.
                OnWaypoint(this, QStringLiteral("$GPRMC"), QStringLiteral("--"), DateTimeToSerial(Now()), {0, 0}, 0, 0);
            }
        }
    }
    if (OnRecordString) OnRecordString(this, qtext);
}

void TRynGarminGPS::ReadMagellanSentence(const QByteArray& Text) {
    QByteArray text = Text.trimmed();
    const qsizetype star = text.indexOf('*');
    uint8_t checksum;
    // Checked before the text is cut, because the digits after the "*" are needed.
    const bool valid = NmeaChecksumOk(text, checksum);
    if (star >= 0) text.truncate(star);
    if (!valid) {
        // The acknowledgement will not match what the unit sent, so it repeats.
        SendMagellanAck(text);
        return;
    }
    const QStringList fields = SplitSentenceFields(QString::fromLatin1(text));
    if (OnWaypoint) {
        if (fields.value(0) == QLatin1String("$PMGNWPL")) {
            TMagellanWaypoint waypoint;
            if (DecodeMagellanWaypoint(fields, waypoint)) {
                ++m_RecordsRead;
                OnWaypoint(this, waypoint.Identifier, waypoint.Comments, DateTimeToSerial(Now()), waypoint.Position,
                           0, 0);
            } else {
                // Counted as lost but acknowledged below all the same: the checksum was right, so
                // a repeat would bring the same text.
                ++m_GivenUp;
            }
            if (m_Port->IsOpen()) SendMagellanAck(text);
        } else if (fields.value(0) == QLatin1String("$PMGNCMD") && fields.value(1) == QLatin1String("END")) {
            SendMagellanAck(text);
            SendNmeaSentence("$PMGNCMD,HANDOFF");
            m_Phase = TPhase::Idle;
            // The port closes once the answers have gone out.
            if (m_Port->IsOpen()) {
                // Closing with output pending could lose the final answers, so the close is left
                // to OutputDrained, or to WriteTimedOut if the line stalls.
                if (m_Port->PendingOutput() == 0) {
                    ClosePort();
                } else {
                    m_CloseWhenDrained = true;
                    m_WriteTimer.start(WriteTimeoutMs);
                }
            }
            // The owner can be told while the port is still open and draining.
            if (OnTransferCompleted) OnTransferCompleted(this);
        }
    }
    RecordString(QString::fromLatin1(text));
}

void TRynGarminGPS::SendNmeaSentence(const QByteArray& Text) { WriteSentence(CompleteSentence(Text)); }

// Answers with the checksum of the received text. The answer is itself a sentence and gets its own
// checksum, so the line looks like "$PMGNCSM,HH*hh".
void TRynGarminGPS::SendMagellanAck(const QByteArray& Text) {
    static const char digits[] = "0123456789ABCDEF";
    const uint8_t sum = NmeaChecksum(Text);
    QByteArray ack("$PMGNCSM,");
    ack.append(digits[sum >> 4]);
    ack.append(digits[sum & 15]);
    SendNmeaSentence(ack);
}

bool TRynGarminGPS::WriteSentence(const QByteArray& Sentence) {
    QString reason;
    if (!m_Port->Write(Sentence, reason)) {
        LineFailed(reason);
        return false;
    }
    // A running timer is not restarted, so further writes do not postpone the deadline of output
    // already waiting.
    if (m_Port->PendingOutput() > 0 && !m_WriteTimer.isActive()) m_WriteTimer.start(WriteTimeoutMs);
    return true;
}

void TRynGarminGPS::OutputDrained() {
    m_WriteTimer.stop();
    if (m_CloseWhenDrained) ClosePort();
}

void TRynGarminGPS::WriteTimedOut() {
    if (!m_Port->IsOpen() || m_Port->PendingOutput() == 0) return;
    // Completion has been reported already, so the port closes without a question or an abort.
    if (m_CloseWhenDrained) {
        ClosePort();
        return;
    }
    const QString message = tr("Your communications port is not responding as your output buffer is full.  Close "
                               "other programs and retry or cancel this operation.");
    const bool retry = OnWriteStalled ? OnWriteStalled(message)
                                      : AskQuestion(message, TQuestionButtons::qbRetryCancel, TQuestionAnswer::qaCancel,
                                                    TMessageKind::mkError) == TQuestionAnswer::qaRetry;
    // The port may have been closed while the question was waiting for its answer.
    if (retry && m_Port->IsOpen()) {
        m_WriteTimer.start(WriteTimeoutMs);
    } else {
        // Abort is not used here, because it would report the message the user has just answered a
        // second time.
        ClosePort();
        if (OnTransferAborted) OnTransferAborted(this, message);
    }
}

/*
 * Runs the GPS line over Qt Serial Port, or in memory for tests, behind the same open, write, read
 * and signal calls. DataArrived announces received bytes, which stay queued until ReadAll takes
 * them. On the serial side one flag mutes errors while the port is opened, closed or has its modem
 * lines switched; outside those spans a fatal error closes the port and then emits LineFailed.
 */
#include "data/GpsPort.h"

#include <QSerialPort>
#include <QSerialPortInfo>

TSerialGpsPort::TSerialGpsPort(QObject* parent) : TGpsPort(parent), m_Port(new QSerialPort(this)) {
    connect(m_Port, &QSerialPort::readyRead, this, &TGpsPort::DataArrived);
    // bytesWritten can come several times for one queued block, so the drained signal waits until
    // nothing is left to write.
    connect(m_Port, &QSerialPort::bytesWritten, this, [this] {
        if (m_Port->bytesToWrite() == 0) emit OutputDrained();
    });
    connect(m_Port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        HandleError(static_cast<int>(error));
    });
}

TSerialGpsPort::~TSerialGpsPort() {
    // Errors stay muted from here on, so closing cannot emit LineFailed from an object that is
    // being destroyed.
    m_IgnoreErrors = true;
    if (m_Port->isOpen()) m_Port->close();
}

bool TSerialGpsPort::Open(QString& Error) {
    // An open port is left as it is, so a rate stored by SetBaud takes effect at the next Open
    // after a Close.
    if (m_Port->isOpen()) return true;
    if (PortName().isEmpty()) {
        Error = tr("no port has been chosen");
        return false;
    }
    m_Port->setPortName(PortName());
    m_IgnoreErrors = true;
    const bool ok = m_Port->open(QIODevice::ReadWrite);
    if (!ok) {
        Error = m_Port->errorString();
        m_Port->clearError();
        m_IgnoreErrors = false;
        return false;
    }
    // The port is open by now, so without the flag a setting the device refuses would reach
    // HandleError and close it again.
    m_Port->setBaudRate(Baud());
    m_Port->setDataBits(QSerialPort::Data8);
    m_Port->setParity(QSerialPort::NoParity);
    m_Port->setStopBits(QSerialPort::OneStop);
    m_Port->setFlowControl(QSerialPort::NoFlowControl);
    m_Port->clearError();
    m_IgnoreErrors = false;
    return true;
}

void TSerialGpsPort::Close() {
    m_IgnoreErrors = true;
    if (m_Port->isOpen()) m_Port->close();
    m_Port->clearError();
    m_IgnoreErrors = false;
}

bool TSerialGpsPort::IsOpen() const { return m_Port->isOpen(); }

void TSerialGpsPort::SetDTR(bool on) {
    if (!m_Port->isOpen()) return;
    m_IgnoreErrors = true;
    m_Port->setDataTerminalReady(on);
    m_Port->clearError();
    m_IgnoreErrors = false;
}

void TSerialGpsPort::SetRTS(bool on) {
    if (!m_Port->isOpen()) return;
    m_IgnoreErrors = true;
    m_Port->setRequestToSend(on);
    m_Port->clearError();
    m_IgnoreErrors = false;
}

bool TSerialGpsPort::Write(const QByteArray& bytes, QString& Error) {
    if (!m_Port->isOpen()) {
        Error = tr("the port is not open");
        return false;
    }
    if (m_Port->write(bytes) != bytes.size()) {
        Error = m_Port->errorString();
        return false;
    }
    return true;
}

qint64 TSerialGpsPort::PendingOutput() const { return m_Port->isOpen() ? m_Port->bytesToWrite() : 0; }

QByteArray TSerialGpsPort::ReadAll() { return m_Port->readAll(); }

void TSerialGpsPort::HandleError(int error) {
    if (m_IgnoreErrors || error == QSerialPort::NoError || !m_Port->isOpen()) return;
    // Timeouts and unsupported modem operations do not end the line.
    if (error == QSerialPort::TimeoutError || error == QSerialPort::UnsupportedOperationError) {
        m_Port->clearError();
        return;
    }
    // Close clears the port's error, so the text is saved first. The signal goes out last, when a
    // slot already finds the port closed and may open it again.
    const QString reason = m_Port->errorString();
    Close();
    emit LineFailed(reason);
}

QStringList TSerialGpsPort::AvailablePorts() {
    QStringList ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) ports.append(info.systemLocation());
    return ports;
}

bool TMemoryGpsPort::Open(QString& Error) {
    if (!OpenError.isEmpty()) {
        Error = OpenError;
        return false;
    }
    m_Open = true;
    ++OpenCount;
    return true;
}

bool TMemoryGpsPort::Write(const QByteArray& bytes, QString& Error) {
    if (!m_Open) {
        Error = QStringLiteral("the port is not open");
        return false;
    }
    Written.append(bytes);
    Writes.append(bytes);
    // Pending only grows here; a test that ends the stall has to lower it and emit OutputDrained
    // itself.
    if (Stalled) Pending += bytes.size();
    return true;
}

QByteArray TMemoryGpsPort::ReadAll() {
    QByteArray out;
    out.swap(m_Incoming);
    return out;
}

void TMemoryGpsPort::Receive(const QByteArray& bytes) {
    if (!m_Open) return;
    m_Incoming.append(bytes);
    emit DataArrived();
}

void TMemoryGpsPort::Fail(const QString& reason) {
    m_Open = false;
    emit LineFailed(reason);
}

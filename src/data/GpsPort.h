#pragma once
// The serial line a GPS receiver hangs on, as the GPS component needs it: open
// and close by device path, baud rate, DTR and RTS, buffered writes that drain
// in the background, and signals for arriving data, drained output and line
// failures. TSerialGpsPort runs over Qt Serial Port; TMemoryGpsPort keeps
// everything in memory for tests of the protocol logic.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QSerialPort;

class TGpsPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TGpsPort() override = default;

    void SetPortName(const QString& name) { m_PortName = name; }
    QString PortName() const { return m_PortName; }
    void SetBaud(int baud) { m_Baud = baud; }
    int Baud() const { return m_Baud; }

    // Opens the line at the current baud rate, 8N1, no flow control. False with
    // Error set to the reason when the line cannot be opened.
    virtual bool Open(QString& Error) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Modem lines. Lines without modem signals (pseudo-terminals, some adapters)
    // refuse them; that is ignored.
    virtual void SetDTR(bool on) = 0;
    virtual void SetRTS(bool on) = 0;
    // Queues bytes for writing. False with Error set when the line refuses them.
    virtual bool Write(const QByteArray& bytes, QString& Error) = 0;
    // Bytes queued but not yet written.
    virtual qint64 PendingOutput() const = 0;
    // Everything received since the last call.
    virtual QByteArray ReadAll() = 0;

signals:
    void DataArrived();
    void OutputDrained();
    // The open line failed (unplugged, hung up, I/O error); the port is closed.
    void LineFailed(const QString& Reason);

private:
    QString m_PortName;
    int m_Baud = 9600;
};

class TSerialGpsPort : public TGpsPort {
    Q_OBJECT
public:
    explicit TSerialGpsPort(QObject* parent = nullptr);
    ~TSerialGpsPort() override;
    bool Open(QString& Error) override;
    void Close() override;
    bool IsOpen() const override;
    void SetDTR(bool on) override;
    void SetRTS(bool on) override;
    bool Write(const QByteArray& bytes, QString& Error) override;
    qint64 PendingOutput() const override;
    QByteArray ReadAll() override;

    // The serial devices of the system ("/dev/ttyUSB0", ...).
    static QStringList AvailablePorts();

private:
    QSerialPort* m_Port;
    bool m_IgnoreErrors = false;
    void HandleError(int error);
};

// A port in memory: Written collects what the component sends; Receive hands
// bytes to it as if the unit had sent them.
class TMemoryGpsPort : public TGpsPort {
    Q_OBJECT
public:
    using TGpsPort::TGpsPort;
    bool Open(QString& Error) override;
    void Close() override { m_Open = false; }
    bool IsOpen() const override { return m_Open; }
    void SetDTR(bool on) override { DTR = on; }
    void SetRTS(bool on) override { RTS = on; }
    bool Write(const QByteArray& bytes, QString& Error) override;
    qint64 PendingOutput() const override { return Stalled ? Pending : 0; }
    QByteArray ReadAll() override;

    void Receive(const QByteArray& bytes);
    void Fail(const QString& reason);

    QByteArray Written;       // everything written while open
    QList<QByteArray> Writes; // one entry per write
    bool DTR = false;
    bool RTS = false;
    int OpenCount = 0;
    QString OpenError;        // non-empty: Open fails with this reason
    bool Stalled = false;     // writes stay pending (a full output buffer)
    qint64 Pending = 0;

private:
    bool m_Open = false;
    QByteArray m_Incoming;
};

/*
 * Packs a help request into a frame, sends it over a local socket and reads the one-byte answer.
 * EncodeFrame and DecodeFrame must agree on the offsets: code at 0, sender id at 4, topic length
 * at 12, topic from 16. SendFrame connects, writes and then waits through WaitFor, which keeps
 * events running.
 */
#include "helplauncher/HelpProtocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>

namespace HelpProtocol {

QString ServerName() {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) user = QStringLiteral("user");
    return QStringLiteral("TFormHelp-Help System-") + user;
}

QByteArray EncodeFrame(const THelpFrame& frame) {
    const QByteArray topic = frame.Topic.toUtf8();
    // The limit counts UTF-8 bytes, not characters. The empty result cannot be mistaken for a
    // frame, as even an empty topic gives 16 bytes.
    if (quint64(topic.size()) > MaxTopicBytes) return {};
    QByteArray out(HeaderBytes, '\0');
    qToLittleEndian<qint32>(frame.Code, out.data());
    qToLittleEndian<quint64>(frame.SenderId, out.data() + 4);
    qToLittleEndian<quint32>(quint32(topic.size()), out.data() + 12);
    return out + topic;
}

TDecodeResult DecodeFrame(const QByteArray& buffer, THelpFrame& frame, qsizetype& consumed) {
    consumed = 0;
    if (buffer.size() < HeaderBytes) return TDecodeResult::drNeedMore;
    const quint32 length = qFromLittleEndian<quint32>(buffer.constData() + 12);
    // Checked before waiting for the topic, so an oversized length is refused as soon as the
    // header is in. For "mcp.htm" the length is 7 and the frame 23 bytes: with 20 in the buffer
    // the answer is drNeedMore.
    if (length > MaxTopicBytes) return TDecodeResult::drInvalid;
    if (buffer.size() < HeaderBytes + qsizetype(length)) return TDecodeResult::drNeedMore;
    frame.Code = qFromLittleEndian<qint32>(buffer.constData());
    frame.SenderId = qFromLittleEndian<quint64>(buffer.constData() + 4);
    frame.Topic = QString::fromUtf8(buffer.constData() + HeaderBytes, length);
    consumed = HeaderBytes + length;
    return TDecodeResult::drComplete;
}

namespace {
// Runs events (no user input) until `done` holds or the time is up.
template <class Done>
bool WaitFor(QLocalSocket& socket, const Done& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        const int left = timeoutMs - int(clock.elapsed());
        if (left <= 0) return false;
        if (QCoreApplication::instance()) {
            QEventLoop loop;
            // The 50 ms limit makes the loop test done again regularly, which catches a change
            // whose signal came before this loop was connected.
            QTimer::singleShot(std::min(left, 50), &loop, &QEventLoop::quit);
            QObject::connect(&socket, &QLocalSocket::readyRead, &loop, &QEventLoop::quit);
            QObject::connect(&socket, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
            QObject::connect(&socket, &QLocalSocket::connected, &loop, &QEventLoop::quit);
            QObject::connect(&socket, &QLocalSocket::errorOccurred, &loop, &QEventLoop::quit);
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        } else {
            socket.waitForReadyRead(std::min(left, 50));
        }
    }
    return true;
}
} // namespace

std::optional<int> SendFrame(const QString& serverName, const THelpFrame& frame, int timeoutMs) {
    const QByteArray bytes = EncodeFrame(frame);
    if (bytes.isEmpty()) return std::nullopt;
    QLocalSocket socket;
    socket.connectToServer(serverName);
    const bool connected = WaitFor(
        socket,
        [&] {
            // A refused connection falls back to the unconnected state, which ends the wait early.
            return socket.state() == QLocalSocket::ConnectedState || socket.state() == QLocalSocket::UnconnectedState;
        },
        std::min(timeoutMs, 2000));
    if (!connected || socket.state() != QLocalSocket::ConnectedState) return std::nullopt;
    socket.write(bytes);
    socket.flush();
    WaitFor(socket, [&] { return socket.bytesAvailable() > 0 || socket.state() != QLocalSocket::ConnectedState; },
            timeoutMs);
    // Bytes are checked before the state, because the viewer closes after answering and its byte
    // is still readable then.
    if (socket.bytesAvailable() > 0) {
        char answer = 0;
        socket.read(&answer, 1);
        socket.abort();
        return answer == 1 ? 1 : 0;
    }
    socket.abort();
    return -1;
}

} // namespace HelpProtocol

/*
 * Plays the main program's side of the request protocol. A frame has a 16-byte little-endian
 * header, with the code at 0, the sender at 4 and the topic length at 12, followed by the topic.
 * Sending then waits for one answer byte.
 */
#include "support/ProtocolClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QtEndian>

QByteArray HelpFrame(qint32 code, quint64 sender, const QByteArray& topic, std::optional<quint32> declared) {
    QByteArray frame(16, '\0');
    qToLittleEndian(code, frame.data());
    qToLittleEndian(sender, frame.data() + 4);
    qToLittleEndian(declared.value_or(quint32(topic.size())), frame.data() + 12);
    return frame + topic;
}

int SendHelpFrame(const QString& server, const QByteArray& bytes, int split) {
    QLocalSocket socket;
    socket.connectToServer(server);
    if (!socket.waitForConnected(3000)) return -2;
    if (split > 0) {
        socket.write(bytes.left(split));
        socket.flush();
        QCoreApplication::processEvents();
    }
    socket.write(bytes.mid(split));
    socket.flush();
    QElapsedTimer timer;
    timer.start();
    // Waiting ends with a byte, a closed connection or after three seconds. Events are processed
    // in between because a server in this thread could not answer a client that blocks.
    while (timer.elapsed() < 3000 && socket.bytesAvailable() == 0 && socket.state() == QLocalSocket::ConnectedState) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        socket.waitForReadyRead(10);
    }
    return socket.bytesAvailable() > 0 ? int(socket.read(1).at(0)) : -1;
}

/*
 * Answers help requests from other programs over a local socket, one request for each connection.
 * Listen claims the name, Accept sets up each client, and ReadFrom runs whenever bytes arrive
 * until a whole frame is there. It then passes the request to OnRequest, sends one byte, 1 for
 * shown or 0 for not, and closes the connection.
 */
#include "helpviewer/HelpProtocol.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QVariant>
#include <QtEndian>

THelpServer::THelpServer(QObject* parent) : QObject(parent), FServer(new QLocalServer(this)) {
    connect(FServer, &QLocalServer::newConnection, this, &THelpServer::Accept);
}

THelpServer::~THelpServer() = default;

QString THelpServer::ServerName() {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) user = QStringLiteral("user");
    return QStringLiteral("TFormHelp-Help System-") + user;
}

bool THelpServer::Listen(const QString& name) {
    {
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(200)) {
            probe.abort();
            return false;  // another viewer answers under this name
        }
    }
    // Removes a socket file left by a viewer that ended abnormally, which would make listen fail.
    // This must follow the probe, or it would take the name from a running viewer.
    QLocalServer::removeServer(name);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    return FServer->listen(name);
}

QString THelpServer::FullServerName() const { return FServer->fullServerName(); }

void THelpServer::Accept() {
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadFrom(socket); });
        // A client that never completes its frame is dropped.
        QTimer::singleShot(10000, socket, [socket] { socket->abort(); });
        // Bytes that came before the connection to readyRead was made might not be signalled
        // again.
        if (socket->bytesAvailable() > 0) ReadFrom(socket);
    }
}

void THelpServer::ReadFrom(QLocalSocket* socket) {
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    if (socket->bytesAvailable() < HeaderSize) return;
    char header[HeaderSize];
    // Peeking leaves the header in the buffer, so a call that finds the topic incomplete can
    // return and the next one starts at the frame's beginning again.
    socket->peek(header, HeaderSize);
    const qint32 code = qFromLittleEndian<qint32>(header);
    const quint64 sender = qFromLittleEndian<quint64>(header + 4);
    const quint32 length = qFromLittleEndian<quint32>(header + 12);
    if (length > MaxTopicLength) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < HeaderSize + qint64(length)) return;
    socket->skip(HeaderSize);
    const QString topic = QString::fromUtf8(socket->read(length));
    // Set before OnRequest runs, so that bytes arriving during the handler cannot start a second
    // request.
    socket->setProperty("answered", true);
    const bool shown = OnRequest ? OnRequest(code, sender, topic) : false;
    if (socket->state() != QLocalSocket::ConnectedState) return;
    const char answer = shown ? 1 : 0;
    socket->write(&answer, 1);
    socket->flush();
    socket->disconnectFromServer();
}

QString ArchivePathArgument(const QString& argument) {
    QString path = argument;
    // Drops a quoted program name in front: "\"v.exe\" \"a.dat\"" leaves a.dat once the remaining
    // quotes are gone.
    const qsizetype quote = path.indexOf(QStringLiteral("\" "));
    if (quote >= 0) path.remove(0, quote + 2);
    path.remove(u'"');
    return path;
}

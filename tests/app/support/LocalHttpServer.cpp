/*
 * Serves canned replies over real sockets, driven by signals, so nothing is answered unless the
 * event loop of its thread runs. A new connection is wired to OnData, which gathers bytes per
 * socket in m_buffers until head and body are complete. The parsed request is recorded and handed
 * to Answer, which looks up the reply in m_routes and sends it at once, after a delay, in timed
 * blocks or without end.
 */
#include "support/LocalHttpServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <memory>

TLocalHttpServer::TLocalHttpServer() {
    // Port 0 lets the system choose a free port, so Port() and Url() give a usable value only
    // after this call.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &TLocalHttpServer::OnConnection);
}

QString TLocalHttpServer::Url(const QString& path) const {
    // The path needs its leading slash. It is filled in last, so a "%20" in it is not taken for a
    // placeholder.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(Port()).arg(path);
}

void TLocalHttpServer::Redirect(const QByteArray& path, const QByteArray& to, int status) {
    TLocalHttpReply reply;
    reply.Status = status;
    reply.Reason = "Found";
    reply.Headers.append({"Location", to});
    Serve(path, reply);
}

void TLocalHttpServer::OnConnection() {
    // One signal can stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnData(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Dropped with the socket, so that a later socket at the same address does not inherit
            // old bytes.
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void TLocalHttpServer::OnData(QTcpSocket* socket) {
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    // The head can arrive in pieces; what is here stays buffered for the next readyRead.
    if (end < 0) return;
    TLocalHttpRequest request;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.Method = first.value(0);
    request.Target = first.value(1);
    request.Path = request.Target;
    if (request.Target.startsWith("http://")) {
        const QUrl url = QUrl::fromEncoded(request.Target);
        request.Path = url.path(QUrl::FullyEncoded).toLatin1();
        if (url.hasQuery()) request.Path += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.Headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // Without the header the length is 0 and the request ends at the blank line.
    const qint64 length = request.Headers.value("content-length", "0").toLongLong();
    if (buffer.size() - (end + 4) < length) return; // the body is still coming
    request.Body = buffer.mid(end + 4, length);
    // Emptied before Answer, because a disconnect in there can remove the map entry that buffer
    // refers to.
    buffer.clear();
    Requests.append(request);
    Answer(socket, request);
}

void TLocalHttpServer::Answer(QTcpSocket* socket, const TLocalHttpRequest& request) {
    // Routes are looked up without the query, while the recorded request keeps it.
    const QByteArray path = request.Path.left(request.Path.indexOf('?') < 0 ? request.Path.size()
                                                                             : request.Path.indexOf('?'));
    TLocalHttpReply reply = m_routes.value(path);
    if (!m_routes.contains(path)) {
        reply.Status = 404;
        reply.Reason = "Not Found";
        reply.Body = "<html><body>Not found</body></html>";
    }
    // The client may leave before a delayed or timed write; the pointer is null once the socket is
    // deleted.
    QPointer<QTcpSocket> guard(socket);
    auto send = [guard, reply] {
        if (!guard) return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.Status) + ' ' + reply.Reason + "\r\n";
        for (const auto& [name, value] : reply.Headers) head += name + ": " + value + "\r\n";
        if (!reply.Endless)
            head += "Content-Length: " +
                    QByteArray::number(reply.DeclaredLength >= 0 ? reply.DeclaredLength : reply.Body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        if (reply.ChunkSize > 0 && !reply.Endless) {
            // The body in blocks, one timer step apart; the socket closes after the last.
            guard->write(head);
            // Shared on the heap because the position must outlive this call and advance from one
            // timer step to the next.
            auto offset = std::make_shared<qsizetype>(0);
            // A child of the socket, so it stops when the socket is deleted.
            auto timer = new QTimer(guard);
            timer->setInterval(reply.ChunkDelayMs);
            QObject::connect(timer, &QTimer::timeout, guard, [guard, reply, offset, timer] {
                if (!guard) return;
                guard->write(reply.Body.mid(*offset, reply.ChunkSize));
                *offset += reply.ChunkSize;
                if (*offset >= reply.Body.size()) {
                    timer->stop();
                    guard->disconnectFromHost();
                }
            });
            timer->start();
            return;
        }
        guard->write(head + reply.Body);
        if (reply.Endless) {
            const QByteArray block(64 * 1024, 'x');
            QObject::connect(guard, &QTcpSocket::bytesWritten, guard, [guard, block] {
                // Refills only while less than 1 MiB is queued, which bounds memory when the
                // client reads slowly.
                if (guard && guard->bytesToWrite() < 1024 * 1024) guard->write(block);
            });
            guard->write(block);
            return;
        }
        guard->disconnectFromHost();
    };
    if (reply.DelayMs > 0)
        QTimer::singleShot(reply.DelayMs, this, send);
    else
        send();
}

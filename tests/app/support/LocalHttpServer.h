#pragma once
// A small HTTP/1.1 server on 127.0.0.1 at an ephemeral port for the web-service and
// update-check tests. Each path answers as set up (status, headers, body, a delay, a
// Content-Length larger than what is sent, an endless body); every request is
// recorded. Requests in proxy form ("GET http://host/path") are answered the same
// way, so the server also stands in for a plain HTTP proxy.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

struct TLocalHttpReply {
    int Status = 200;
    QByteArray Reason = "OK";
    QByteArray Body;
    QList<QPair<QByteArray, QByteArray>> Headers;
    int DelayMs = 0;              // wait before answering
    qint64 DeclaredLength = -1;   // Content-Length to announce; -1: the body's size
    bool Endless = false;         // keep sending until the client goes away
    int ChunkSize = 0;            // > 0: the body goes out in blocks of this size...
    int ChunkDelayMs = 0;         // ...with this pause before each further block
};

struct TLocalHttpRequest {
    QByteArray Method;
    QByteArray Target; // as on the request line (absolute in proxy form)
    QByteArray Path;   // path and query
    QHash<QByteArray, QByteArray> Headers; // names in lower case
    QByteArray Body;
};

class TLocalHttpServer : public QObject {
public:
    TLocalHttpServer();
    quint16 Port() const { return m_server.serverPort(); }
    QString Url(const QString& path) const;
    void Serve(const QByteArray& path, TLocalHttpReply reply) { m_routes.insert(path, std::move(reply)); }
    // Answers with a redirect to `to`.
    void Redirect(const QByteArray& path, const QByteArray& to, int status = 302);
    QList<TLocalHttpRequest> Requests;

private:
    void OnConnection();
    void OnData(QTcpSocket* socket);
    void Answer(QTcpSocket* socket, const TLocalHttpRequest& request);
    QTcpServer m_server;
    QHash<QByteArray, TLocalHttpReply> m_routes;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

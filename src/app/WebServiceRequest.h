#pragma once
// Requests to web services: the request record prepared before sending, the query
// and post body built from the user's input, and the request objects that run the
// exchange asynchronously on the GUI thread over one program-wide network manager.
#include "model/Exception.h"
#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class TKVRDataFields;
struct TWebRemoteService;

OSTREL_DECLARE_ERROR(EWebRequestError, Exception)

// Everything a request needs, read before it is sent.
struct TWebRequestRecord {
    QString Method = QStringLiteral("GET");
    QUrl Url;
    QByteArray Body; // POST only
    QString ContentType = QStringLiteral("application/x-www-form-urlencoded");
    QString UserAgent = QStringLiteral("Mozilla/4.0");
    QString TargetPort = QStringLiteral("80"); // used when the address names no port
    int TimeoutMs = 90000;
    QString ProxyHost;
    QString ProxyPort;
    QString ProxyUser;
    QString ProxyPassword;
};

// The query of a GET: "name=value" for each non-empty value, joined by "&", names and
// values percent-encoded (a blank becomes "%20").
QString BuildWebQuery(const QList<QPair<QString, QString>>& parts);
// The description's address with the query appended.
QUrl WebRequestUrl(const QString& address, const QString& query);
// Seconds to the milliseconds a transfer time-out takes (clamped, never 0).
int WebTimeoutMs(double seconds);
// The network request and proxy of a record.
QNetworkRequest MakeNetworkRequest(const TWebRequestRecord& record);
QNetworkProxy MakeNetworkProxy(const TWebRequestRecord& record);
// True for a valid XML element name (letters, digits, '_', '-', '.'; no colon).
bool IsXmlElementName(const QString& name);
// The XML document posting the table's records from the current one to the end;
// throws EWebRequestError naming a field whose name is no XML name.
QByteArray BuildPostBody(TKVRDataFields& table, const TWebRemoteService& service);

// The program's one network manager (created on first use, on the GUI thread).
QNetworkAccessManager& WebNetworkManager();

// One HTTP exchange. The reply is a child of this object, so deleting the object (or
// its parent window) aborts the exchange. OnTerminate runs once, on the GUI thread,
// when the exchange ends in any way but deletion.
class THttpThread : public QObject {
public:
    static constexpr qint64 DefaultAnswerLimit = qint64(64) << 20;
    THttpThread(TWebRequestRecord record, QObject* parent = nullptr);
    ~THttpThread() override;
    const TWebRequestRecord& Request() const { return m_record; }
    qint64 AnswerLimit = DefaultAnswerLimit;
    std::function<void(THttpThread&)> OnTerminate;
    // Raised for every data block received: bytes so far and the announced total
    // (-1 when the answer announces none).
    std::function<void(qint64 received, qint64 total)> OnProgress;
    void Start();
    void Abort();

    // Results: Success only with an HTTP 2xx status and a complete answer.
    bool Success = false;
    int Status = 0;
    QByteArray Answer;
    QString Charset;   // the charset the answer's Content-Type names, if any
    QString ErrorText; // why it failed (network error, status, limit)
    // The answer as text: in the charset of its Content-Type, else in the
    // encoding an XML document declares, else UTF-8.
    QString AnswerText() const;

protected:
    virtual QNetworkReply* Send(QNetworkAccessManager& manager, const QNetworkRequest& request) = 0;

private:
    void OnReadyRead();
    void OnFinished();
    TWebRequestRecord m_record;
    QPointer<QNetworkReply> m_reply;
    bool m_overLimit = false;
    bool m_done = false;
};

class TGetHttpThread : public THttpThread {
public:
    using THttpThread::THttpThread;

protected:
    QNetworkReply* Send(QNetworkAccessManager& manager, const QNetworkRequest& request) override;
};

class TPostHttpThread : public THttpThread {
public:
    using THttpThread::THttpThread;

protected:
    QNetworkReply* Send(QNetworkAccessManager& manager, const QNetworkRequest& request) override;
};

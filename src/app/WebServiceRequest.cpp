/*
 * Turns user input and stored settings into one HTTP exchange and judges its outcome. The free
 * functions work without shared state, except for the single network manager that all exchanges
 * use. Start builds the request and proxy from the record, lets the subclass send it, and hooks up
 * the reply; OnReadyRead then collects bytes in Answer, and OnFinished sorts the end into Success
 * or an ErrorText before calling OnTerminate. Callbacks and AnswerLimit should therefore be set
 * before Start.
 */
#include "app/WebServiceRequest.h"

#include "app/WebServiceFormXML.h"
#include "model/DataFields.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QUrlQuery>
#include <climits>
#include <cmath>

// A pair with an empty value vanishes along with its name: ("q", "a b"), ("x", "") gives
// "q=a%20b".
QString BuildWebQuery(const QList<QPair<QString, QString>>& parts) {
    QStringList items;
    for (const auto& [name, value] : parts) {
        if (value.isEmpty()) continue;
        // Everything but the unreserved characters is encoded; a blank is "%20".
        items << QString::fromLatin1(QUrl::toPercentEncoding(name)) + QLatin1Char('=') +
                     QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    return items.join(QLatin1Char('&'));
}

QUrl WebRequestUrl(const QString& address, const QString& query) {
    QString text = address.trimmed();
    if (!query.trimmed().isEmpty()) text += QLatin1Char(text.contains(QLatin1Char('?')) ? '&' : '?') + query;
    // The query is already percent-encoded, so it is parsed as encoded text; otherwise "%20" could
    // be encoded a second time.
    return QUrl::fromEncoded(text.toUtf8(), QUrl::TolerantMode);
}

int WebTimeoutMs(double seconds) {
    // Written as a negation so that NaN, for which each comparison is false, also gets the 90
    // second default.
    if (!(seconds > 0)) return 90000;
    // Rounds to whole seconds first, then clamps: 0.4 becomes 0 and is raised to 1000 ms, while
    // 2147484 seconds would pass INT_MAX and is cut to it before the cast could overflow.
    const double ms = std::nearbyint(seconds) * 1000.0;
    return ms >= double(INT_MAX) ? INT_MAX : std::max(1000, int(ms));
}

QNetworkRequest MakeNetworkRequest(const TWebRequestRecord& record) {
    QUrl url = record.Url;
    bool ok = false;
    const int port = record.TargetPort.trimmed().toInt(&ok);
    if (url.port() < 0 && ok && port > 0 && port < 65536) {
        const bool standard = (url.scheme() == QLatin1String("http") && port == 80) ||
                              (url.scheme() == QLatin1String("https") && port == 443);
        if (!standard) url.setPort(port);
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, record.ContentType);
    request.setHeader(QNetworkRequest::UserAgentHeader, record.UserAgent);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(record.TimeoutMs);
    return request;
}

QNetworkProxy MakeNetworkProxy(const TWebRequestRecord& record) {
    // An explicit NoProxy is needed because the manager is shared: it replaces the proxy a
    // previous request may have set.
    if (record.ProxyHost.trimmed().isEmpty()) return QNetworkProxy(QNetworkProxy::NoProxy);
    bool ok = false;
    int port = record.ProxyPort.trimmed().toInt(&ok);
    if (!ok || port <= 0 || port > 65535) port = 80;
    return QNetworkProxy(QNetworkProxy::HttpProxy, record.ProxyHost.trimmed(), quint16(port), record.ProxyUser,
                         record.ProxyPassword);
}

// The first character must be a letter or underscore, so "2nd" fails; names starting with "xml" in
// any case, such as "XmlData", are reserved by the XML standard.
bool IsXmlElementName(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.-]*$"));
    return re.match(name).hasMatch() && !name.startsWith(QLatin1String("xml"), Qt::CaseInsensitive);
}

namespace {

QString Checked(const QString& name) {
    if (!IsXmlElementName(name))
        throw EWebRequestError(QStringLiteral("The field name \"%1\" is not a valid XML element name; "
                                              "nothing was posted.")
                                   .arg(name));
    return name;
}

// The markup is inserted unescaped, so callers must pass finished elements, not plain text.
QString ElementRaw(const QString& name, const QString& markup) {
    return QLatin1Char('<') + name + QLatin1Char('>') + markup + QLatin1String("</") + name +
           QLatin1String(">\n");
}

} // namespace

// Works in two passes: it first settles the list of posted names and types and checks the names,
// then writes one Record element per table row.
QByteArray BuildPostBody(TKVRDataFields& table, const TWebRemoteService& service) {
    QList<QPair<QString, QString>> posted; // name, type
    // With no configured list, each table field is posted under its own type, so the type
    // comparison below lets them all through.
    if (service.postfields.trimmed().isEmpty()) {
        for (int j = 0; j < table.FieldCount(); ++j)
            posted.append({table.Fields(j)->Name(), table.Fields(j)->GetTypeName()});
    } else {
        for (const QString& entry : service.postfields.split(QLatin1Char(','))) {
            const qsizetype eq = entry.indexOf(QLatin1Char('='));
            posted.append({(eq < 0 ? entry : entry.left(eq)).trimmed(), eq < 0 ? QString() : entry.mid(eq + 1).trimmed()});
        }
    }
    QStringList required;
    if (!service.requiredfields.trimmed().isEmpty())
        for (const QString& name : service.requiredfields.split(QLatin1Char(','))) required << name.trimmed();
    // All names are checked before any row is read, so a bad name stops the post as a whole.
    for (const auto& entry : posted) Checked(entry.first);

    QString records;
    // A negative record number starts at row 0; with 5 records and RecNo 3, rows 3 and 4 are
    // posted.
    const int first = std::max(0, table.RecNo());
    for (int i = first; i < table.RecordCount(); ++i) {
        QString text;
        for (const auto& [name, type] : posted) {
            if (const TKVRDataField* field = table.FieldByName(name)) {
                // A field whose configured type differs from the table's is left out without an
                // error.
                if (QString::compare(type, field->GetTypeName(), Qt::CaseInsensitive) == 0)
                    text += TFormXML::Element(name, table.GetCellText(field->GetIndex(), i));
            } else if (!required.isEmpty() && !required.contains(name)) {
                text += TFormXML::Element(name, QStringLiteral("Null"));
            }
        }
        // A row that yielded no elements produces no empty Record.
        if (!text.isEmpty()) records += ElementRaw(QStringLiteral("Record"), text);
    }
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n") +
            ElementRaw(QStringLiteral("QUEN_DATA"), records))
        .toUtf8();
}

QNetworkAccessManager& WebNetworkManager() {
    // The application owns the manager and deletes it at exit; the QPointer then turns null
    // instead of dangling.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

THttpThread::THttpThread(TWebRequestRecord record, QObject* parent)
    : QObject(parent), m_record(std::move(record)) {}

THttpThread::~THttpThread() {
    m_done = true; // no handler runs while being deleted
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

// Meant for one call per object, since m_done is not reset. The proxy must be set before Send,
// because the manager applies it to later requests only.
void THttpThread::Start() {
    QNetworkAccessManager& manager = WebNetworkManager();
    QNetworkRequest request = MakeNetworkRequest(m_record);
    manager.setProxy(MakeNetworkProxy(m_record));
    m_reply = Send(manager, request);
    m_reply->setParent(this);
    connect(m_reply, &QNetworkReply::readyRead, this, &THttpThread::OnReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &THttpThread::OnFinished);
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (OnProgress && !m_done) OnProgress(received, total);
    });
}

void THttpThread::Abort() {
    if (m_reply) m_reply->abort();
}

void THttpThread::OnReadyRead() {
    if (!m_reply || m_overLimit) return;
    if (Answer.isEmpty()) {
        // Room for the announced length at once, so that a long answer is not
        // copied over and over as it grows.
        const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        // The announced length is believed only up to AnswerLimit, so a huge header value cannot
        // force a huge allocation.
        if (length > 0 && length <= AnswerLimit) Answer.reserve(qsizetype(length));
    }
    const QByteArray chunk = m_reply->readAll();
    if (Answer.size() + chunk.size() > AnswerLimit) {
        m_overLimit = true;
        // Aborting emits finished, so OnFinished may already have cleared m_reply; nothing may
        // touch it afterwards.
        m_reply->abort();
        return;
    }
    Answer += chunk;
}

void THttpThread::OnFinished() {
    if (m_done || !m_reply) return;
    // Set before the last read, so that an abort from there cannot enter this method again.
    m_done = true;
    if (!m_overLimit && m_reply->isOpen()) OnReadyRead();
    Status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    Charset = CharsetOfContentType(m_reply->header(QNetworkRequest::ContentTypeHeader).toString());
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    // Tested first, because our own abort also shows up as OperationCanceledError.
    if (m_overLimit) {
        ErrorText = QStringLiteral("The answer is larger than %1 bytes.").arg(AnswerLimit);
    } else if (m_reply->error() == QNetworkReply::OperationCanceledError) {
        ErrorText = QStringLiteral("The request timed out or was cancelled.");
    } else if (m_reply->error() != QNetworkReply::NoError && (Status < 200 || Status > 299)) {
        ErrorText = Status ? QStringLiteral("HTTP status %1 %2")
                                 .arg(Status)
                                 .arg(m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
                           : m_reply->errorString();
    } else if (m_reply->error() != QNetworkReply::NoError) {
        ErrorText = m_reply->errorString();
    } else if (Status < 200 || Status > 299) {
        ErrorText = QStringLiteral("HTTP status %1").arg(Status);
    } else if (length.isValid() && m_reply->rawHeader("Content-Encoding").isEmpty() &&
               length.toLongLong() != Answer.size()) {
        ErrorText = QStringLiteral("The answer was cut off: %1 of %2 bytes received.")
                        .arg(Answer.size())
                        .arg(length.toLongLong());
    } else {
        Success = true;
    }
    // The reply is still emitting its signal here, so its deletion waits for the event loop.
    m_reply->deleteLater();
    m_reply = nullptr;
    if (OnTerminate) OnTerminate(*this);
}

// Decodes afresh on each call, and also works after a failure on whatever bytes arrived.
QString THttpThread::AnswerText() const { return DecodeXmlText(Answer, Charset); }

QNetworkReply* TGetHttpThread::Send(QNetworkAccessManager& manager, const QNetworkRequest& request) {
    return manager.get(request);
}

QNetworkReply* TPostHttpThread::Send(QNetworkAccessManager& manager, const QNetworkRequest& request) {
    // The subclass decides the verb; Method in the record is not consulted, and a GET ignores
    // Body.
    return manager.post(request, Request().Body);
}

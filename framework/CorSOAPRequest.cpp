#include "CorSOAPRequest.h"

#include "CorAnswerBody.h"

#include "kVRProxyPassword.h"
#include "kVRProxySettings.h"

#include <QDomDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSettings>
#include <QTimer>

namespace {

const int kDefaultTimeoutMs = 15000;
// An answer holds a handful of elements a few levels deep; deeper nesting
// is refused before the document parser (which descends recursively) sees it.
const int kMaxAnswerDepth = 32;
// What the network thread hands on ahead of this request's reading; it reads
// on once the request has taken it.
const qint64 kReadBufferSize = 256 * 1024;

QUrl &endpointOverride()
{
    static QUrl url;
    return url;
}

int &timeoutOverride()
{
    static int milliseconds = 0;
    return milliseconds;
}

QString firstElementText(const QDomDocument &document, const QString &name, bool *present)
{
    const QDomNodeList nodes = document.elementsByTagName(name);
    *present = !nodes.isEmpty();
    return *present ? nodes.at(0).toElement().text() : QString();
}

// A name of the download folder: letters, digits, '.', '_', '-', not
// starting with a dot.
bool isPlainFileName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*$"));
    return plain.match(name).hasMatch();
}

} // namespace

CorSOAPRequest::CorSOAPRequest(const QString &applicationFolder)
    : QObject(nullptr), m_controller(applicationFolder)
{
    m_organisation = m_controller.findStyleElement(QStringLiteral("vendor")) + QLatin1Char('.')
                     + m_controller.findStyleElement(QStringLiteral("prefdomain"));
    const QSettings store(QSettings::NativeFormat, QSettings::UserScope, m_organisation,
                          QStringLiteral("kVRFramework"));
    m_useProxy = store.value(QStringLiteral("puseproxy")).toBool();
    if (m_useProxy) {
        m_proxy = kVRProxy::proxyFromStore(store, QString());
        m_needsPassword = kVRProxy::needsPassword(store);
    }
}

CorSOAPRequest::~CorSOAPRequest()
{
    abandon();
}

QString CorSOAPRequest::accessKey()
{
    return QStringLiteral(TARVEL_UPDATE_ACCESS_KEY);
}

QString CorSOAPRequest::serviceNamespace()
{
    return QStringLiteral(TARVEL_UPDATE_NAMESPACE);
}

QString CorSOAPRequest::downloadHost()
{
    return QStringLiteral(TARVEL_UPDATE_DOWNLOAD_HOST);
}

QUrl CorSOAPRequest::serviceEndpoint()
{
    const QUrl &override = endpointOverride();
    return override.isEmpty() ? QUrl(QStringLiteral(TARVEL_UPDATE_ENDPOINT)) : override;
}

void CorSOAPRequest::setServiceEndpoint(const QUrl &endpoint)
{
    endpointOverride() = endpoint;
}

int CorSOAPRequest::timeoutMs()
{
    return timeoutOverride() > 0 ? timeoutOverride() : kDefaultTimeoutMs;
}

void CorSOAPRequest::setTimeoutMs(int milliseconds)
{
    timeoutOverride() = milliseconds;
}

QByteArray CorSOAPRequest::requestBody(const QString &accessKey, const QString &productId)
{
    const QString body =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                       "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                       "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                       "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"
                       "<soap:Body>\n"
                       "<GetProductData xmlns=\"")
        + serviceNamespace().toHtmlEscaped() + QStringLiteral("\">\n<key>")
        + accessKey.toHtmlEscaped() + QStringLiteral("</key>\n<proId>")
        + productId.toHtmlEscaped()
        + QStringLiteral("</proId>\n</GetProductData>\n</soap:Body>\n</soap:Envelope>\n");
    return body.toUtf8();
}

void CorSOAPRequest::requestProductData(const QString &accessKey, const QString &productId)
{
    if (m_timer || m_finished)
        return;
    m_body = requestBody(accessKey, productId);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &CorSOAPRequest::requestTimedOut);
    m_timer->start(timeoutMs());

    if (!m_needsPassword) {
        post();
        return;
    }
    const QSettings store(QSettings::NativeFormat, QSettings::UserScope, m_organisation,
                          QStringLiteral("kVRFramework"));
    kVRProxyPassword::read(kVRProxyPassword::locationOf(store), this,
                           [this](const QString &password) {
                               if (m_finished)
                                   return;
                               if (!password.isEmpty())
                                   m_proxy.setPassword(password);
                               post();
                           });
}

void CorSOAPRequest::post()
{
    m_manager = new QNetworkAccessManager(this);
    connect(m_manager, &QNetworkAccessManager::finished, this,
            &CorSOAPRequest::versionRequestFinished);
    if (m_useProxy)
        m_manager->setProxy(m_proxy);

    QNetworkRequest request(serviceEndpoint());
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("text/xml; charset=utf-8"));
    request.setRawHeader("SOAPAction", (serviceNamespace() + QStringLiteral("/GetProductData")).toUtf8());
    // Asked for by name, a compressed answer reaches this request as it was
    // sent, and is inflated here with the cap counted after inflating.
    request.setRawHeader("Accept-Encoding", "gzip, deflate");
    m_answer = std::make_unique<CorAnswerBody>(kMaxAnswerSize);
    m_encodingRead = false;
    m_reply = m_manager->post(request, m_body);
    // The cap counts what has been read here; the read buffer bounds what
    // the network thread holds ahead of that reading, so what is held never
    // exceeds the cap by more than a buffer. The network thread takes the
    // size only for a request it has started: the size is given again on
    // the next turn of the event loop (the start has been handed to it by
    // then, and the question's body cannot go out before), once the body
    // has gone out, and when the answer's head has come.
    limitReadBuffer();
    QMetaObject::invokeMethod(this, &CorSOAPRequest::limitReadBuffer, Qt::QueuedConnection);
    connect(m_reply, &QNetworkReply::uploadProgress, this, &CorSOAPRequest::limitReadBuffer);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &CorSOAPRequest::limitReadBuffer);
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        if (m_reply)
            answerArrived(m_reply);
    });
    // An answer too large for this question is not read to its end.
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if ((received > kMaxAnswerSize || total > kMaxAnswerSize) && m_reply && !m_tooLarge) {
            m_tooLarge = true;
            m_reply->abort();
        }
    });
}

void CorSOAPRequest::limitReadBuffer()
{
    if (m_reply)
        m_reply->setReadBufferSize(kReadBufferSize);
}

void CorSOAPRequest::answerArrived(QNetworkReply *reply)
{
    if (!m_answer || m_answer->failed())
        return;
    if (!m_encodingRead) {
        m_encodingRead = true;
        m_answer->setEncoding(reply->rawHeader("Content-Encoding"));
    }
    m_answer->append(reply->readAll());
    if (m_answer->failed() && !m_tooLarge) {
        // Too large once inflated, or not to be inflated: not read on.
        m_tooLarge = true;
        if (reply->isRunning())
            reply->abort();
    }
}

void CorSOAPRequest::requestTimedOut()
{
    if (m_reply)
        m_reply->abort(); // finishes the reply as cancelled: code 8
    else
        finish(TimedOut); // still waiting for the proxy password
}

void CorSOAPRequest::versionRequestFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply != m_reply || m_finished)
        return;
    m_reply = nullptr;

    if (!m_tooLarge && reply->error() == QNetworkReply::NoError)
        answerArrived(reply); // what is left
    int code = Answered;
    if (m_tooLarge)
        code = Unusable;
    else if (reply->error() == QNetworkReply::OperationCanceledError)
        code = TimedOut;
    else if (reply->error() != QNetworkReply::NoError)
        code = NetworkError;
    else
        code = readAnswer(m_answer ? m_answer->bytes() : QByteArray());
    finish(code);
}

int CorSOAPRequest::readAnswer(const QByteArray &answer)
{
    if (answer.size() > kMaxAnswerSize || !corXmlNestingWithin(answer, kMaxAnswerDepth))
        return Unusable;
    QDomDocument document;
    document.setContent(answer, false);
    if (document.elementsByTagName(QStringLiteral("GetProductDataResult")).isEmpty())
        return Unusable;

    bool present = false;
    const QString date = firstElementText(document, QStringLiteral("ProDate"), &present);
    const QString file = firstElementText(document, QStringLiteral("ProFilename"), &present);
    if (!present || !isPlainFileName(file))
        return Unusable;
    QString version = firstElementText(document, QStringLiteral("ProVersion"), &present);
    const QString trimmed = version.trimmed();
    if (!present || trimmed.isEmpty() || !trimmed.at(0).isDigit()
        || trimmed.at(0).unicode() > 0x7f)
        return Unusable;
    const int blank = version.indexOf(QLatin1Char(' '));
    if (blank > 0)
        version.truncate(blank);

    m_releaseDate = date;
    m_fileName = file;
    m_latestVersion = version;
    return Answered;
}

void CorSOAPRequest::finish(int code)
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    emit finishedVersionRequest(code);
}

void CorSOAPRequest::abandon()
{
    m_finished = true;
    disconnect(this, &CorSOAPRequest::finishedVersionRequest, nullptr, nullptr);
    if (m_timer)
        m_timer->stop();
    if (m_manager)
        m_manager->disconnect(this);
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

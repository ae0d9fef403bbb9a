#ifndef CORSOAPREQUEST_H
#define CORSOAPREQUEST_H

#include "XMLController.h"

#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

class CorAnswerBody;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// One question to the maker's update service (SOAP 1.1, GetProductData): the
// latest version of a product. The outcome arrives as exactly one
// finishedVersionRequest(code): 0 an answer with a result, 2 an answer that
// cannot be used (no result element, not XML, no version starting with a
// digit, a file name that is not a plain name, more than 1 MiB once
// inflated, elements nested more than 32 deep), 8 no answer
// within the time limit, 9 any other network error. Answers are untrusted.
//
// The proxy comes from the framework-scope store (puseproxy and the keys of
// kVRProxy); a proxy with a login reads its password from the secret store
// before the request is posted, within the time limit.
class CorSOAPRequest : public QObject
{
    Q_OBJECT

public:
    enum Result { Answered = 0, Unusable = 2, TimedOut = 8, NetworkError = 9 };

    // applicationFolder: the program's folder (of its product description);
    // empty for the running program's.
    explicit CorSOAPRequest(const QString &applicationFolder = QString());
    ~CorSOAPRequest() override;

    // Sends the request; call once.
    void requestProductData(const QString &accessKey, const QString &productId);
    // Gives the request up: nothing is emitted any more and a pending reply
    // is aborted.
    void abandon();

    const QString &latestVersion() const { return m_latestVersion; }
    const QString &releaseDate() const { return m_releaseDate; }
    const QString &fileName() const { return m_fileName; }
    bool usesProxy() const { return m_useProxy; }
    const QNetworkProxy &proxy() const { return m_proxy; }

    // The request's body; key and product id are escaped.
    static QByteArray requestBody(const QString &accessKey, const QString &productId);
    // The service's settings, fixed when the program is built; endpoint and
    // time limit can be changed while it runs (an empty URL or a limit <= 0
    // restores the built-in one).
    static QString accessKey();
    static QString serviceNamespace();
    static QString downloadHost();
    static QUrl serviceEndpoint();
    static void setServiceEndpoint(const QUrl &endpoint);
    static int timeoutMs();
    static void setTimeoutMs(int milliseconds);
    // The largest answer that is read.
    static constexpr qint64 kMaxAnswerSize = 1024 * 1024;

signals:
    void finishedVersionRequest(int code);

private slots:
    void versionRequestFinished(QNetworkReply *reply);
    void requestTimedOut();
    // Takes what reply has received into the answer's body.
    void answerArrived(QNetworkReply *reply);
    // Bounds what the pending reply holds unread.
    void limitReadBuffer();

private:
    void post();
    void finish(int code);
    int readAnswer(const QByteArray &answer);

    QNetworkAccessManager *m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    QString m_latestVersion;
    QString m_releaseDate;
    QString m_fileName;
    bool m_useProxy = false;
    bool m_needsPassword = false;
    QNetworkProxy m_proxy;
    XMLController m_controller;
    QTimer *m_timer = nullptr;

    QString m_organisation;
    QByteArray m_body;
    bool m_finished = false;
    bool m_tooLarge = false;
    // The answer's body, inflated and capped; its encoding is read with the
    // first bytes.
    std::unique_ptr<CorAnswerBody> m_answer;
    bool m_encodingRead = false;
};

#endif

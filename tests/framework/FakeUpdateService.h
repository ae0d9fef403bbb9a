/*
 * A test HTTP server that listens on a loopback port the system picks and hands each complete
 * request to a responder. Every accepted socket becomes a child of the service, and its readyRead
 * calls readFrom. readFrom buffers bytes per socket, cuts out whole requests by the end of the
 * head and Content-Length, and records each one. It then either writes the responder's answer or
 * queues the socket for answerHeld, which answers held requests oldest first. A response with more
 * set keeps streaming until the client leaves.
 */
#ifndef FAKEUPDATESERVICE_H
#define FAKEUPDATESERVICE_H

// A small HTTP server on 127.0.0.1 that stands in for the update service (or
// for an HTTP proxy in front of it) in the update-check tests. Each request
// is handed to a responder, which answers it at once or holds it for later.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

namespace fwtest {

// One parsed request. Because QMap::insert replaces, a header name that appears twice keeps only
// its last value.
struct HttpRequest
{
    QByteArray method;
    QByteArray target; // as in the request line
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

struct HttpResponse
{
    int status = 200;
    QByteArray reason = "OK";
    // Written in this order, before the Content-Length or Connection line that write adds.
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool hold = false; // answer later with answerHeld()
    // When set: no Content-Length, the body and then more() again and again
    // for as long as the client stays connected.
    std::function<QByteArray()> more;
};

inline QByteArray soapAnswer(const QByteArray &result)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<soap:Body><GetProductDataResponse xmlns=\"http://corvane.invalid/webservices\">"
           + result + "</GetProductDataResponse></soap:Body></soap:Envelope>\n";
}

// A result element with the given inner elements.
inline QByteArray productResult(const QByteArray &version,
                                const QByteArray &file = "tarvel-update.pkg")
{
    return soapAnswer("<GetProductDataResult><ProDate>2026-11-30</ProDate><ProFilename>" + file
                      + "</ProFilename><ProVersion>" + version
                      + "</ProVersion></GetProductDataResult>");
}

class FakeUpdateService : public QObject
{
public:
    using Responder = std::function<HttpResponse(const HttpRequest &)>;

    explicit FakeUpdateService(Responder responder = {}) : m_responder(std::move(responder))
    {
        // Port 0 lets the system choose a free port, which port() reports. A failed listen shows
        // only as isListening() returning false.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // Parenting ties the socket's lifetime to the service, so sockets left open are
                // deleted with it.
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this,
                                 [this, socket] { readFrom(socket); });
            }
        });
    }

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    QString endpoint() const
    {
        return QStringLiteral("http://127.0.0.1:%1/service/update").arg(port());
    }
    void setResponder(Responder responder) { m_responder = std::move(responder); }
    const QList<HttpRequest> &requests() const { return m_requests; }
    void close() { m_server.close(); }

    // Answers the oldest held request (if its connection is still open).
    bool answerHeld(const HttpResponse &response)
    {
        if (m_held.isEmpty())
            return false;
        // The entry is taken even when its connection has closed. That dead entry is dropped and
        // false is returned, so the next call moves on to the next held request.
        QPointer<QTcpSocket> socket = m_held.takeFirst();
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            return false;
        write(socket, response);
        return true;
    }

    static HttpResponse answer(const QByteArray &body, int status = 200,
                               const QByteArray &reason = "OK")
    {
        HttpResponse response;
        response.status = status;
        response.reason = reason;
        response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/xml; charset=utf-8")));
        response.body = body;
        return response;
    }

private:
    void readFrom(QTcpSocket *socket)
    {
        // operator[] creates an empty buffer on a socket's first read. The buffer keeps bytes of
        // an unfinished request between reads.
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        // One read may hold several pipelined requests. Each pass consumes one and loops until the
        // head or the body is incomplete.
        for (;;) {
            const int end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            HttpRequest request;
            // Splitting on '\n' leaves '\r' at line ends, and trimmed removes it. For example,
            // "POST /service/update HTTP/1.1" gives method POST and target /service/update.
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines[i].indexOf(':');
                // Skips lines with no colon, or with a colon first, so they never become headers.
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                           lines[i].mid(colon + 1).trimmed());
            }
            // A missing or non-numeric Content-Length reads as 0, which means no body.
            const int length = request.headers.value("content-length", "0").toInt();
            // With the head ending at 100 and a 20-byte body, 124 bytes are needed. With fewer,
            // the wait continues and the buffer is kept.
            if (buffer.size() < end + 4 + length)
                return;
            request.body = buffer.mid(end + 4, length);
            buffer.remove(0, end + 4 + length);
            m_requests.append(request);
            const HttpResponse response =
                m_responder ? m_responder(request) : answer(productResult("0.0.1"));
            if (response.hold)
                m_held.append(socket);
            else
                write(socket, response);
        }
    }

    static void write(QTcpSocket *socket, const HttpResponse &response)
    {
        QByteArray bytes = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
                           + response.reason + "\r\n";
        for (const auto &header : response.headers)
            bytes += header.first + ": " + header.second + "\r\n";
        if (response.more) {
            bytes += "Connection: close\r\n\r\n";
            bytes += response.body;
            socket->write(bytes);
            // Keeps the client's way filled until it hangs up.
            QTimer *feed = new QTimer(socket);
            const std::function<QByteArray()> more = response.more;
            QObject::connect(feed, &QTimer::timeout, socket, [socket, more] {
                // Every millisecond, more() is written only while under 256 KiB wait to be sent.
                // This caps memory when the client reads slowly.
                if (socket->state() == QAbstractSocket::ConnectedState
                    && socket->bytesToWrite() < 256 * 1024)
                    socket->write(more());
            });
            feed->start(1);
            return;
        }
        bytes += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n";
        bytes += response.body;
        socket->write(bytes);
    }

    QTcpServer m_server;
    Responder m_responder;
    QList<HttpRequest> m_requests;
    QMap<QTcpSocket *, QByteArray> m_buffers;
    // QPointer turns a socket destroyed while held into null, which answerHeld checks.
    QList<QPointer<QTcpSocket>> m_held;
};

} // namespace fwtest

#endif

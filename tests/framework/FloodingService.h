#ifndef FLOODINGSERVICE_H
#define FLOODINGSERVICE_H

// A service on 127.0.0.1 that answers one request with a chunked body that
// has no end, written from a thread of its own (the test's event loop does
// not pace it): either a run of 64 KiB chunks as fast as the connection takes
// them, or one chunk of a declared huge size at a given rate. The thread
// stops when the client hangs up, when nothing can be written for 60 s, or
// after 1 GiB at the latest.

#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace fwtest {

class FloodingService
{
public:
    // chunkSize: the hexadecimal size line of the one chunk, written
    // kibPerMs KiB a millisecond; empty for endless chunks of 64 KiB.
    explicit FloodingService(const QByteArray &chunkSize = QByteArray(), int kibPerMs = 64)
        : m_chunkSize(chunkSize), m_kibPerMs(std::max(kibPerMs, 1))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0
            || ::listen(m_listener, 1) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }

    ~FloodingService()
    {
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }

    bool isListening() const { return m_port != 0; }
    QString endpoint() const
    {
        return QStringLiteral("http://127.0.0.1:%1/service/update").arg(m_port);
    }
    // The bytes of the body written so far.
    qint64 sent() const { return m_sent.load(); }

    static constexpr qint64 kMostSent = qint64(1) << 30;

private:
    void serve()
    {
        pollfd waiting = {m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, 60000) != 1)
            return;
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        const timeval limit = {60, 0};
        ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        if (readRequest(client)) {
            QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\n"
                              "Transfer-Encoding: chunked\r\n\r\n";
            const bool paced = !m_chunkSize.isEmpty();
            QByteArray chunk;
            if (paced) {
                head += m_chunkSize + "\r\n";
                chunk = QByteArray(m_kibPerMs * 1024, 'x');
            } else {
                chunk = "10000\r\n" + QByteArray(64 * 1024, 'x') + "\r\n";
            }
            bool open = writeAll(client, head);
            while (open && m_sent.load() < kMostSent) {
                open = writeAll(client, chunk);
                if (open)
                    m_sent += chunk.size();
                if (paced)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        ::close(client);
    }

    // Reads the request's head and as much of its body as it declares.
    static bool readRequest(int client)
    {
        QByteArray request;
        char buffer[4096];
        int end = -1;
        while (end < 0 && request.size() < 65536) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                return false;
            request.append(buffer, int(got));
            end = request.indexOf("\r\n\r\n");
        }
        if (end < 0)
            return false;
        qint64 length = 0;
        for (const QByteArray &line : request.left(end).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        qint64 missing = length - (request.size() - end - 4);
        while (missing > 0) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                return false;
            missing -= got;
        }
        return true;
    }

    static bool writeAll(int client, const QByteArray &bytes)
    {
        qint64 done = 0;
        while (done < bytes.size()) {
            const ssize_t wrote =
                ::send(client, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (wrote <= 0)
                return false;
            done += wrote;
        }
        return true;
    }

    QByteArray m_chunkSize;
    int m_kibPerMs;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<qint64> m_sent{0};
    std::thread m_thread;
};

} // namespace fwtest

#endif

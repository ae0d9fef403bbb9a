#ifndef CORANSWERBODY_H
#define CORANSWERBODY_H

#include <QByteArray>

#include <memory>

// The body of a web-service answer as it arrives: undone from its content
// encoding (gzip or deflate, inflated a piece at a time) and kept only up to
// a cap that counts the bytes after decoding, so that a small compressed
// answer cannot grow without bound.
class CorAnswerBody
{
public:
    explicit CorAnswerBody(qint64 cap);
    ~CorAnswerBody();
    CorAnswerBody(const CorAnswerBody &) = delete;
    CorAnswerBody &operator=(const CorAnswerBody &) = delete;

    // The answer's Content-Encoding (empty or "identity", "gzip", "x-gzip",
    // "deflate"); false for any other, which cannot be read. Set before the
    // first append.
    bool setEncoding(const QByteArray &encoding);
    // Adds bytes as received. False once the decoded body passes the cap
    // (overCap) or the data cannot be decoded; later bytes are ignored.
    bool append(const QByteArray &received);

    const QByteArray &bytes() const { return m_bytes; }
    bool overCap() const { return m_overCap; }
    bool failed() const { return m_failed || m_overCap; }

private:
    struct Inflater;

    bool keep(const char *data, qint64 size);

    qint64 m_cap;
    QByteArray m_bytes;
    std::unique_ptr<Inflater> m_inflater;
    bool m_overCap = false;
    bool m_failed = false;
};

// Whether the XML document in bytes nests its elements at most maxDepth
// deep, read as a stream so that no depth costs more than its counter. A
// document that is not well formed is refused: its depth is not known.
bool corXmlNestingWithin(const QByteArray &bytes, int maxDepth);

#endif

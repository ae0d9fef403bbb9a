#include "CorAnswerBody.h"

#include <QXmlStreamReader>

#include <zlib.h>

#include <cstring>

struct CorAnswerBody::Inflater
{
    z_stream stream;
    bool ended = false;

    Inflater() { std::memset(&stream, 0, sizeof(stream)); }
    ~Inflater() { inflateEnd(&stream); }
};

CorAnswerBody::CorAnswerBody(qint64 cap) : m_cap(cap) {}

CorAnswerBody::~CorAnswerBody() = default;

bool CorAnswerBody::setEncoding(const QByteArray &encoding)
{
    const QByteArray name = encoding.trimmed().toLower();
    if (name.isEmpty() || name == "identity")
        return true;
    if (name != "gzip" && name != "x-gzip" && name != "deflate") {
        m_failed = true;
        return false;
    }
    m_inflater = std::make_unique<Inflater>();
    // 15 + 32: a zlib or a gzip stream, told apart by its header.
    if (inflateInit2(&m_inflater->stream, 15 + 32) != Z_OK) {
        m_inflater.reset();
        m_failed = true;
        return false;
    }
    return true;
}

bool CorAnswerBody::keep(const char *data, qint64 size)
{
    if (qint64(m_bytes.size()) + size > m_cap) {
        m_overCap = true;
        m_bytes.clear();
        return false;
    }
    m_bytes.append(data, int(size));
    return true;
}

bool CorAnswerBody::append(const QByteArray &received)
{
    if (failed())
        return false;
    if (received.isEmpty())
        return true;
    if (!m_inflater)
        return keep(received.constData(), received.size());
    Inflater &z = *m_inflater;
    if (z.ended)
        return true; // bytes after the end of the compressed stream
    z.stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(received.constData()));
    z.stream.avail_in = uInt(received.size());
    // A piece at a time, each counted against the cap before the next one
    // is inflated.
    char piece[16384];
    do {
        z.stream.next_out = reinterpret_cast<Bytef *>(piece);
        z.stream.avail_out = sizeof(piece);
        const int result = inflate(&z.stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            m_failed = true;
            m_bytes.clear();
            return false;
        }
        if (!keep(piece, qint64(sizeof(piece)) - z.stream.avail_out))
            return false;
        if (result == Z_STREAM_END) {
            z.ended = true;
            break;
        }
        if (result == Z_BUF_ERROR)
            break; // nothing more without further input
    } while (z.stream.avail_out == 0 || z.stream.avail_in > 0);
    return true;
}

bool corXmlNestingWithin(const QByteArray &bytes, int maxDepth)
{
    QXmlStreamReader reader(bytes);
    // Prefixes are not looked at: the document parser that follows reads
    // without namespaces too.
    reader.setNamespaceProcessing(false);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > maxDepth)
                return false;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Invalid:
            // Not read to its end: its nesting is not known, and the
            // document parser would not take it either.
            return false;
        default:
            break;
        }
    }
    return true;
}

#include "kVR_ColorIniText.h"

#include "kVR_ColorRegularFile.h"

#include <QDataStream>
#include <QFile>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isSpace(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v';
}

bool isSpecial(char ch)
{
    return ch == '"' || ch == ';' || ch == '=' || ch == '\\' || ch == '\n' || ch == '\r';
}

int hexValue(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

// Appends the bytes raw to out: ASCII as it is, UTF-8 where the bytes form
// it, and every other byte as the Latin-1 character it is for the settings
// library (which reads all bytes so), so that a hand edit in another
// encoding costs no line.
void appendRaw(const char *raw, int size, QString &out)
{
    const uchar *bytes = reinterpret_cast<const uchar *>(raw);
    int i = 0;
    while (i < size) {
        const uchar lead = bytes[i];
        if (lead < 0x80) {
            int end = i + 1;
            while (end < size && bytes[end] < 0x80)
                ++end;
            out += QLatin1String(raw + i, end - i);
            i = end;
            continue;
        }
        int more = 0;
        uint code = lead;
        uint least = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
            code = lead & 0x1F;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            code = lead & 0x0F;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            code = lead & 0x07;
            least = 0x10000;
        }
        bool utf8 = more > 0 && size - i > more;
        for (int k = 1; utf8 && k <= more; ++k) {
            utf8 = (bytes[i + k] & 0xC0) == 0x80;
            code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        if (utf8 && code >= least && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
            if (QChar::requiresSurrogates(code)) {
                out += QChar(QChar::highSurrogate(code));
                out += QChar(QChar::lowSurrogate(code));
            } else {
                out += QChar(ushort(code));
            }
            i += more + 1;
        } else {
            out += QLatin1Char(char(lead));
            ++i;
        }
    }
}

// The next logical line from pos on, as the settings library finds it: an
// escaped line end continues the line, ";" outside quotes ends it (a comment
// at its start is passed over). equalsPos is the first "=" outside quotes or
// -1. False at the end of the text.
//
// A quote still open at the end of its line ends the line there, with
// openQuote set: the library would go on to the next quote, taking the lines
// between (to the end of the file, when there is none) into one value; its
// own writing never puts a line end inside quotes.
bool readLine(const QByteArray &data, int &pos, int &lineStart, int &lineLen, int &equalsPos,
              bool &openQuote)
{
    const int dataLen = data.size();
    bool inQuotes = false;
    equalsPos = -1;
    lineStart = pos;
    while (lineStart < dataLen && isSpace(data.at(lineStart)))
        ++lineStart;
    int i = lineStart;
    while (i < dataLen) {
        char ch = data.at(i);
        while (!isSpecial(ch)) {
            if (++i == dataLen)
                goto done;
            ch = data.at(i);
        }
        ++i;
        if (ch == '=') {
            if (!inQuotes && equalsPos == -1)
                equalsPos = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            if (i == lineStart + 1) {
                ++lineStart;
            } else {
                --i;
                goto done;
            }
        } else if (ch == '\\') {
            if (i < dataLen) {
                const char escaped = data.at(i++);
                if (i < dataLen) {
                    const char next = data.at(i);
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n'))
                        ++i;
                }
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else { // ';'
            if (i == lineStart + 1) {
                while (i < dataLen && (ch = data.at(i)) != '\n' && ch != '\r')
                    ++i;
                while (i < dataLen && isSpace(data.at(i)))
                    ++i;
                lineStart = i;
            } else if (!inQuotes) {
                --i;
                goto done;
            }
        }
    }
done:
    pos = i;
    lineLen = i - lineStart;
    openQuote = inQuotes;
    return lineLen > 0;
}

// A key or section name: "\" is "/", %XX and %UXXXX are characters.
void unescapeKey(const QByteArray &data, int from, int to, QString &result)
{
    int i = from;
    int rawStart = -1;
    while (i < to) {
        const char ch = data.at(i);
        if (uchar(ch) >= 0x80) {
            if (rawStart < 0)
                rawStart = i;
            ++i;
            continue;
        }
        if (rawStart >= 0) {
            appendRaw(data.constData() + rawStart, i - rawStart, result);
            rawStart = -1;
        }
        if (ch == '\\') {
            result += QLatin1Char('/');
            ++i;
            continue;
        }
        if (ch != '%' || i == to - 1) {
            result += QLatin1Char(ch);
            ++i;
            continue;
        }
        int digits = 2;
        int first = i + 1;
        if (data.at(first) == 'U') {
            ++first;
            digits = 4;
        }
        ushort code = 0;
        bool ok = first + digits <= to;
        for (int k = 0; ok && k < digits; ++k) {
            const int v = hexValue(data.at(first + k));
            ok = v >= 0;
            code = ushort(code * 16 + (v < 0 ? 0 : v));
        }
        if (!ok) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        result += QChar(code);
        i = first + digits;
    }
    if (rawStart >= 0)
        appendRaw(data.constData() + rawStart, to - rawStart, result);
}

void chopTrailingSpaces(QString &str, int limit)
{
    int n = str.size() - 1;
    while (n >= limit && (str.at(n) == QLatin1Char(' ') || str.at(n) == QLatin1Char('\t')))
        str.truncate(n--);
}

// A value as the settings library reads it: quotes, escapes (\a \b \f \n
// \r \t \v \" \? \' \\, \x<hex>, \<octal>), and "," outside quotes making a
// list.
void unescapeValue(const QByteArray &str, int from, int to, QString &text, QStringList &list,
                   bool *isList)
{
    static const char escapeCodes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},
                                          {'r', '\r'}, {'t', '\t'}, {'v', '\v'}, {'"', '"'},
                                          {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    *isList = false;
    bool inQuotes = false;
    bool quoted = false;
    ushort escapeVal = 0;
    int i = from;
    int chopLimit = 0;
    char ch = 0;

skipSpaces:
    while (i < to && ((ch = str.at(i)) == ' ' || ch == '\t'))
        ++i;
normal:
    chopLimit = text.size();
    while (i < to) {
        switch (str.at(i)) {
        case '\\':
            ++i;
            if (i >= to)
                goto end;
            ch = str.at(i++);
            for (const auto &code : escapeCodes) {
                if (ch == code[0]) {
                    text += QLatin1Char(code[1]);
                    goto normal;
                }
            }
            if (ch == 'x') {
                escapeVal = 0;
                if (i >= to)
                    goto end;
                if (hexValue(str.at(i)) >= 0)
                    goto hexEscape;
            } else if (ch >= '0' && ch <= '7') {
                escapeVal = ushort(ch - '0');
                goto octEscape;
            } else if (ch == '\n' || ch == '\r') {
                if (i < to) {
                    const char next = str.at(i);
                    if ((next == '\n' || next == '\r') && next != ch)
                        ++i;
                }
            }
            // Any other escaped character is dropped.
            chopLimit = text.size();
            break;
        case '"':
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                goto skipSpaces;
            break;
        case ',':
            if (!inQuotes) {
                if (!quoted)
                    chopTrailingSpaces(text, chopLimit);
                if (!*isList) {
                    *isList = true;
                    list.clear();
                }
                list.append(text);
                text.clear();
                quoted = false;
                ++i;
                goto skipSpaces;
            }
            Q_FALLTHROUGH();
        default: {
            int j = i + 1;
            while (j < to) {
                ch = str.at(j);
                if (ch == '\\' || ch == '"' || ch == ',')
                    break;
                ++j;
            }
            appendRaw(str.constData() + i, j - i, text);
            i = j;
        }
        }
    }
    if (!quoted)
        chopTrailingSpaces(text, chopLimit);
    goto end;

hexEscape:
    if (i >= to) {
        text += QChar(escapeVal);
        goto end;
    }
    if (hexValue(str.at(i)) >= 0) {
        escapeVal = ushort((escapeVal << 4) + hexValue(str.at(i)));
        ++i;
        goto hexEscape;
    }
    text += QChar(escapeVal);
    goto normal;

octEscape:
    if (i >= to) {
        text += QChar(escapeVal);
        goto end;
    }
    ch = str.at(i);
    if (ch >= '0' && ch <= '7') {
        escapeVal = ushort((escapeVal << 3) + (ch - '0'));
        ++i;
        goto octEscape;
    }
    text += QChar(escapeVal);
    goto normal;

end:
    if (*isList)
        list.append(text);
}

// Walks a data stream of a value as the settings library writes it (stream
// version 4.0, or 5.6 for @DateTime) over the types a settings file holds,
// checking that every size and count it claims lies within the bytes that
// are there, before the stream is decoded: the decoder reserves room for a
// claimed count before it reads the entries. A @DateTime holds nothing but a
// date-time, with its time zone's id checked as well.
class StreamCheck
{
public:
    StreamCheck(const QByteArray &bytes, bool dateTimeStream)
        : m_data(reinterpret_cast<const uchar *>(bytes.constData()))
        , m_left(bytes.size())
        , m_dateTime(dateTimeStream)
    {
    }

    bool variant(int depth = 0)
    {
        quint32 type = 0;
        if (depth > 32 || !u32(type))
            return false;
        if (m_dateTime)
            return type == QMetaType::QDateTime && dateTime();
        switch (type) {
        case QMetaType::UnknownType:
            return string(); // the empty text written after an invalid value
        case QMetaType::Bool:
            return skip(1);
        case QMetaType::QChar:
            return skip(2);
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::QDate:
        case QMetaType::QTime:
            return skip(4);
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::QSize:
        case QMetaType::QPoint:
            return skip(8);
        case QMetaType::QDateTime:
            return skip(9);
        case QMetaType::QColor:
            return skip(11);
        case QMetaType::QRect:
        case QMetaType::QSizeF:
        case QMetaType::QLine:
        case QMetaType::QPointF:
            return skip(16);
        case QMetaType::QRectF:
        case QMetaType::QLineF:
            return skip(32);
        case QMetaType::QString:
        case QMetaType::QLocale:
            return string();
        case QMetaType::QByteArray:
        case QMetaType::QUrl:
            return byteArray();
        case QMetaType::QBitArray: {
            quint32 bits = 0;
            return u32(bits) && skip((qint64(bits) + 7) / 8);
        }
        case QMetaType::QStringList: {
            quint32 n = 0;
            if (!u32(n) || n > m_left / 4)
                return false;
            for (quint32 k = 0; k < n; ++k) {
                if (!string())
                    return false;
            }
            return true;
        }
        case QMetaType::QVariantList: {
            quint32 n = 0;
            if (!u32(n) || n > m_left / 4)
                return false;
            for (quint32 k = 0; k < n; ++k) {
                if (!variant(depth + 1))
                    return false;
            }
            return true;
        }
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash: {
            quint32 n = 0;
            if (!u32(n) || n > m_left / 8)
                return false;
            for (quint32 k = 0; k < n; ++k) {
                if (!string() || !variant(depth + 1))
                    return false;
            }
            return true;
        }
        case 76: { // a key sequence (its number in stream version 4.0)
            quint32 n = 0;
            return u32(n) && n <= 4 && skip(qint64(n) * 4);
        }
        default:
            // Anything else (types of other libraries, the program's own)
            // is no value of a settings file.
            return false;
        }
    }

private:
    bool skip(qint64 n)
    {
        if (n < 0 || n > m_left)
            return false;
        m_data += n;
        m_left -= n;
        return true;
    }
    bool u32(quint32 &v)
    {
        if (m_left < 4)
            return false;
        v = (quint32(m_data[0]) << 24) | (quint32(m_data[1]) << 16) | (quint32(m_data[2]) << 8)
            | quint32(m_data[3]);
        return skip(4);
    }
    bool string()
    {
        quint32 n = 0;
        if (!u32(n))
            return false;
        return n == 0xFFFFFFFFu || (n % 2 == 0 && skip(n));
    }
    bool byteArray()
    {
        quint32 n = 0;
        if (!u32(n))
            return false;
        return n == 0xFFFFFFFFu || skip(n);
    }
    bool dateTime()
    {
        // The null flag of the value (streams from version 4.2 on have it),
        // the day (64 bits), the milliseconds and the time spec; an offset
        // from UTC or a time zone follows its spec.
        if (!skip(1 + 8 + 4) || m_left < 1)
            return false;
        const uchar spec = m_data[0];
        skip(1);
        switch (spec) {
        case Qt::LocalTime:
        case Qt::UTC:
            return true;
        case Qt::OffsetFromUTC:
            return skip(4);
        case Qt::TimeZone:
            return timeZone();
        default:
            return false;
        }
    }

    // A time zone: its id, or "OffsetFromUtc", an id, the offset, name,
    // abbreviation, country and comment of a zone of the program's own.
    bool timeZone()
    {
        QByteArray id;
        if (!zoneId(id))
            return false;
        if (id != "OffsetFromUtc")
            return true;
        return zoneId(id) && skip(4) && string() && string() && skip(4) && string();
    }

    // The decoder looks a time zone's id up as a file name below the
    // system's zone folder: an id is taken only when it names nothing
    // outside that folder (no "." or ".." part, no NUL).
    bool zoneId(QByteArray &id)
    {
        quint32 n = 0;
        if (!u32(n))
            return false;
        id.clear();
        if (n == 0xFFFFFFFFu)
            return true;
        if (n % 2 != 0 || n > m_left)
            return false;
        for (quint32 k = 0; k < n; k += 2) {
            const ushort unit = ushort((m_data[k] << 8) | m_data[k + 1]);
            if (unit == 0)
                return false;
            id += unit < 0x80 ? char(unit) : '?';
        }
        skip(n);
        for (const QByteArray &part : id.split('/')) {
            if (part == "." || part == "..")
                return false;
        }
        return true;
    }

    const uchar *m_data;
    qint64 m_left;
    bool m_dateTime;
};

const char *const typedPrefixes[] = {"@ByteArray(", "@String(", "@Variant(", "@DateTime(",
                                     "@Rect(",      "@Size(",   "@Point(",   "@Invalid("};

QStringList splitArgs(const QString &s, int idx)
{
    QStringList result;
    QString item;
    for (++idx; idx < s.size(); ++idx) {
        const QChar c = s.at(idx);
        if (c == QLatin1Char(')')) {
            result.append(item);
        } else if (c == QLatin1Char(' ')) {
            result.append(item);
            item.clear();
        } else {
            item.append(c);
        }
    }
    return result;
}

// The value a text of the file stands for, as the settings library makes it;
// false when it names a typed value whose data cannot be decoded (cut short,
// a stream that fails or claims more than it holds).
bool textToVariant(const QString &s, QVariant *value)
{
    if (!s.startsWith(QLatin1Char('@'))) {
        *value = s;
        return true;
    }
    if (!s.endsWith(QLatin1Char(')'))) {
        for (const char *prefix : typedPrefixes) {
            if (s.startsWith(QLatin1String(prefix)))
                return false;
        }
    } else if (s.startsWith(QLatin1String("@ByteArray("))) {
        *value = s.midRef(11, s.size() - 12).toLatin1();
        return true;
    } else if (s.startsWith(QLatin1String("@String("))) {
        *value = s.mid(8, s.size() - 9);
        return true;
    } else if (s.startsWith(QLatin1String("@Variant("))
               || s.startsWith(QLatin1String("@DateTime("))) {
        const bool dateTime = s.at(1) == QLatin1Char('D');
        const QByteArray bytes = s.midRef(dateTime ? 10 : 9).toLatin1();
        if (!StreamCheck(bytes, dateTime).variant())
            return false;
        QDataStream stream(bytes);
        stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
        QVariant result;
        stream >> result;
        if (stream.status() != QDataStream::Ok)
            return false;
        *value = result;
        return true;
    } else if (s.startsWith(QLatin1String("@Rect("))) {
        const QStringList args = splitArgs(s, 5);
        if (args.size() == 4) {
            *value = QRect(args[0].toInt(), args[1].toInt(), args[2].toInt(), args[3].toInt());
            return true;
        }
    } else if (s.startsWith(QLatin1String("@Size("))) {
        const QStringList args = splitArgs(s, 5);
        if (args.size() == 2) {
            *value = QSize(args[0].toInt(), args[1].toInt());
            return true;
        }
    } else if (s.startsWith(QLatin1String("@Point("))) {
        const QStringList args = splitArgs(s, 6);
        if (args.size() == 2) {
            *value = QPoint(args[0].toInt(), args[1].toInt());
            return true;
        }
    } else if (s == QLatin1String("@Invalid()")) {
        *value = QVariant();
        return true;
    }
    if (s.startsWith(QLatin1String("@@")))
        *value = s.mid(1);
    else
        *value = s;
    return true;
}

// A list value: texts unless one of them is typed ("@" not doubled), then
// values.
bool listToVariant(const QStringList &items, QVariant *value)
{
    QStringList texts = items;
    for (int i = 0; i < texts.size(); ++i) {
        const QString &item = texts.at(i);
        if (!item.startsWith(QLatin1Char('@')))
            continue;
        if (item.size() >= 2 && item.at(1) == QLatin1Char('@')) {
            texts[i].remove(0, 1);
            continue;
        }
        QVariantList values;
        values.reserve(items.size());
        for (const QString &each : items) {
            QVariant v;
            if (!textToVariant(each, &v))
                return false;
            values.append(v);
        }
        *value = values;
        return true;
    }
    *value = texts;
    return true;
}

} // namespace

QMap<QString, QVariant> kVR_Color_readIniText(const QByteArray &data, QList<int> *skippedLines)
{
    QMap<QString, QVariant> map;
    int pos = 0;
    // A byte order mark of UTF-8.
    if (data.startsWith("\xEF\xBB\xBF"))
        pos = 3;
    // The line number of countedTo; a line ends with LF, CR LF or CR.
    int line = 1;
    int countedTo = 0;
    const auto lineOf = [&](int at) {
        for (int i = countedTo; i < at; ++i) {
            const char ch = data.at(i);
            if (ch == '\n' || (ch == '\r' && (i + 1 == data.size() || data.at(i + 1) != '\n')))
                ++line;
        }
        countedTo = at;
        return line;
    };
    const auto skip = [&](int at) {
        const int n = lineOf(at);
        if (skippedLines && (skippedLines->isEmpty() || skippedLines->last() != n))
            skippedLines->append(n);
    };

    QString section; // with its trailing "/", empty for [General]
    int lineStart = 0;
    int lineLen = 0;
    int equalsPos = -1;
    bool openQuote = false;
    while (readLine(data, pos, lineStart, lineLen, equalsPos, openQuote)) {
        const char first = data.at(lineStart);
        if (first == '[') {
            // A section line; one without "]" names the rest of its line (as
            // the settings library reads it), and is told, as is one with a
            // quote left open.
            const char *begin = data.constData() + lineStart;
            const char *bracket = static_cast<const char *>(std::memchr(begin, ']', size_t(lineLen)));
            const int close = bracket ? int(bracket - data.constData()) : lineStart + lineLen;
            if (!bracket || openQuote)
                skip(lineStart);
            const QByteArray name = data.mid(lineStart + 1, close - lineStart - 1).trimmed();
            section.clear();
            if (qstricmp(name.constData(), "general") == 0)
                continue; // the keys without a section
            if (qstricmp(name.constData(), "%general") == 0)
                section = QStringLiteral("General");
            else
                unescapeKey(name, 0, name.size(), section);
            section += QLatin1Char('/');
            continue;
        }
        if (openQuote || equalsPos < 0) {
            // A line that is no key.
            skip(lineStart);
            continue;
        }
        int keyEnd = equalsPos;
        while (keyEnd > lineStart && (data.at(keyEnd - 1) == ' ' || data.at(keyEnd - 1) == '\t'))
            --keyEnd;
        if (keyEnd == lineStart) {
            skip(lineStart);
            continue;
        }
        QString key;
        unescapeKey(data, lineStart, keyEnd, key);
        QString text;
        QStringList list;
        bool isList = false;
        QVariant value;
        unescapeValue(data, equalsPos + 1, lineStart + lineLen, text, list, &isList);
        if (!(isList ? listToVariant(list, &value) : textToVariant(text, &value))) {
            skip(lineStart);
            continue;
        }
        map.insert(section + key, value);
    }
    return map;
}

bool kVR_Color_readIniFile(const QString &path, qint64 maxBytes, QMap<QString, QVariant> *map,
                           QList<int> *skippedLines, QString *why)
{
    map->clear();
    const int fd = kVR_Color_openRegularFile(QFile::encodeName(path));
    if (fd < 0) {
        if (why)
            *why = QStringLiteral("not a regular file that can be read");
        return false;
    }
    struct stat st;
    QByteArray text;
    bool whole = ::fstat(fd, &st) == 0 && st.st_size >= 0 && st.st_size <= maxBytes;
    if (whole) {
        text.resize(int(st.st_size));
        qint64 done = 0;
        while (done < text.size()) {
            const ssize_t n = ::read(fd, text.data() + done, size_t(text.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        // Cut short, or grown while it was read: no whole file.
        char more = 0;
        ssize_t extra;
        while ((extra = ::read(fd, &more, 1)) < 0 && errno == EINTR) {
        }
        whole = done == text.size() && extra == 0;
    }
    ::close(fd);
    if (!whole) {
        if (why)
            *why = QStringLiteral("could not be read whole");
        return false;
    }
    *map = kVR_Color_readIniText(text, skippedLines);
    return true;
}

#include "kVR_Tarvel_XmlFormat.h"

#include "kVR_Tarvel_StoreFile.h"

#include <QStringList>
#include <QVector>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cctype>

namespace {

const QString arrayElementPrefix = QStringLiteral("arrayElement_");
// The attribute (and its value) of an element whose text is written in the
// escaped form; only texts XML cannot carry are written so.
const QString escapedAttribute = QStringLiteral("escaped");
const QString escapedValue = QStringLiteral("true");

// Limits for documents from outside: deeper nesting or longer names are no
// collection file.
constexpr int maxDepth = 32;
constexpr int maxNameLength = 256;
// Every text of an element gives a key that names all the elements around
// it, so that a few bytes under long names can make a key of thousands of
// characters. The keys and values taken, each text counted with its whole
// key, may hold this many characters per character read so far (a file
// written by writeXmlFile holds far fewer), beside a fixed allowance.
constexpr qint64 keyCharactersPerCharacter = 16;
constexpr qint64 keyCharacterAllowance = 1 << 20;

QString elementName(const QString &component)
{
    bool isNumber = false;
    component.toInt(&isNumber, 10);
    return isNumber ? arrayElementPrefix + component : component;
}

// Whether the UTF-16 unit at i of text is a character an XML 1.0 document
// can hold (a surrogate only as half of a pair).
bool xmlCanHold(const QString &text, int i)
{
    const ushort u = text.at(i).unicode();
    if (u < 0x20)
        return u == 0x09 || u == 0x0A || u == 0x0D;
    if (u == 0xFFFE || u == 0xFFFF)
        return false;
    if (QChar::isHighSurrogate(u))
        return i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
    if (QChar::isLowSurrogate(u))
        return i > 0 && text.at(i - 1).isHighSurrogate();
    return true;
}

bool xmlCanHold(const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        if (!xmlCanHold(text, i))
            return false;
    }
    return true;
}

// The escaped form of a text: every UTF-16 unit XML cannot carry as "\u"
// and four hexadecimal digits, a backslash as two.
QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size() + 16);
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (!xmlCanHold(text, i))
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// The text an escaped form stands for; false when text is no escaped form.
bool unescaped(const QString &text, QString *out)
{
    out->clear();
    out->reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\')) {
            *out += c;
        } else if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\\')) {
            *out += c;
            ++i;
        } else {
            if (i + 5 >= text.size() || text.at(i + 1) != QLatin1Char('u'))
                return false;
            // Four hexadecimal digits, without sign, prefix or blank.
            const QStringRef digits = text.midRef(i + 2, 4);
            const bool hex = std::all_of(digits.begin(), digits.end(), [](QChar d) {
                return d.unicode() < 0x80 && std::isxdigit(d.unicode());
            });
            bool ok = false;
            const ushort unit = digits.toUShort(&ok, 16);
            if (!hex || !ok)
                return false;
            *out += QChar(unit);
            i += 5;
        }
    }
    return true;
}

// The first component of a key, the root element it is written under.
QStringRef rootOf(const QString &key)
{
    const int slash = key.indexOf(QLatin1Char('/'));
    return slash < 0 ? QStringRef(&key) : key.leftRef(slash);
}

// Writes text as the characters of the open element. A carriage return goes
// as a character reference: written as it is, the reader's end-of-line
// handling would give a line feed.
void writeText(QXmlStreamWriter &writer, const QString &text)
{
    int from = 0;
    for (int cr = text.indexOf(QLatin1Char('\r')); cr >= 0;
         cr = text.indexOf(QLatin1Char('\r'), from)) {
        if (cr > from)
            writer.writeCharacters(text.mid(from, cr - from));
        writer.writeEntityReference(QStringLiteral("#13"));
        from = cr + 1;
    }
    if (from == 0 || from < text.size())
        writer.writeCharacters(text.mid(from));
}

} // namespace

bool writeXmlFile(QIODevice &device, const QSettings::SettingsMap &map)
{
    // A document has one root element: keys beginning with another first
    // component would make a second one, and the file unreadable.
    if (!map.isEmpty()) {
        const QStringRef root = rootOf(map.firstKey());
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            if (rootOf(it.key()) != root)
                return false;
        }
    }
    QXmlStreamWriter writer(&device);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();

    QStringList previous;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QStringList current = it.key().split(QLatin1Char('/'));
        int common = 0;
        while (common < previous.size() && common < current.size()
               && previous.at(common) == current.at(common))
            ++common;
        for (int i = previous.size(); i > common; --i)
            writer.writeEndElement();
        for (int i = common; i < current.size(); ++i)
            writer.writeStartElement(elementName(current.at(i)));
        const QString text = it.value().toString();
        if (xmlCanHold(text)) {
            writeText(writer, text);
        } else {
            writer.writeAttribute(escapedAttribute, escapedValue);
            writeText(writer, escaped(text));
        }
        previous = current;
    }
    for (int i = 0; i < previous.size(); ++i)
        writer.writeEndElement();
    writer.writeEndDocument();
    if (writer.hasError())
        return false;
    // Whole: a copy a killed run leaves can now be known for ours.
    kVR_Tarvel_noteStoreCopy(device);
    return true;
}

bool readXmlFile(QIODevice &device, QSettings::SettingsMap &map)
{
    // Far larger than any collection: not read at all.
    if (!device.isSequential() && device.size() > kVR_Tarvel_maxStoreFileSize)
        return false;
    QXmlStreamReader reader(&device);
    // An open element: the length of its name in the key, whether its text
    // is in the escaped form and whether a child element has begun in it.
    // Until one has, its whole text, and the last of its pieces that is not
    // white space only.
    struct Open
    {
        int nameLength = 0;
        bool escaped = false;
        bool hasChild = false;
        QString text;
        QString lastPiece;
    };
    // The key of the open element, and the elements open.
    QString key;
    QVector<Open> open;
    qint64 taken = 0;
    // Gives key the value text; false after raising the reader's error.
    auto take = [&](const QString &text, bool isEscaped) {
        taken += key.size() + text.size();
        if (taken > keyCharactersPerCharacter * reader.characterOffset()
                        + keyCharacterAllowance) {
            reader.raiseError(QStringLiteral("keys far larger than the document"));
            return false;
        }
        if (!isEscaped) {
            map.insert(key, text);
            return true;
        }
        QString value;
        if (!unescaped(text, &value)) {
            reader.raiseError(QStringLiteral("a text that is no escaped form"));
            return false;
        }
        map.insert(key, value);
        return true;
    };
    while (!reader.atEnd()) {
        if (reader.hasError())
            break;
        // A file that grows while it is read, or a device without a size,
        // is read no further than the largest file.
        if ((!device.isSequential() && device.pos() > kVR_Tarvel_maxStoreFileSize)
            || reader.characterOffset() > kVR_Tarvel_maxStoreFileSize) {
            reader.raiseError(QStringLiteral("larger than any collection file"));
            break;
        }
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            QStringRef name = reader.name();
            if (open.size() >= maxDepth || name.size() > maxNameLength) {
                reader.raiseError(QStringLiteral("element nesting or name beyond the limits"));
                break;
            }
            // The parent is a group: a text before its first child gives
            // its key as any text of a group does, when not white space.
            if (!open.isEmpty() && !open.last().hasChild) {
                Open &parent = open.last();
                parent.hasChild = true;
                const QString piece = parent.lastPiece;
                parent.text.clear();
                parent.lastPiece.clear();
                if (!piece.isEmpty() && !take(piece, parent.escaped))
                    break;
            }
            if (name.startsWith(arrayElementPrefix))
                name = name.mid(arrayElementPrefix.size());
            const int before = key.size();
            if (!open.isEmpty())
                key += QLatin1Char('/');
            key += name;
            Open element;
            element.nameLength = key.size() - before;
            element.escaped = reader.attributes().value(escapedAttribute) == escapedValue;
            open.append(element);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (open.isEmpty())
                break;
            // A leaf gives its key with its whole text, white space or
            // empty.
            if (!open.last().hasChild && !take(open.last().text, open.last().escaped))
                break;
            key.chop(open.takeLast().nameLength);
            break;
        case QXmlStreamReader::Characters: {
            if (open.isEmpty())
                break;
            Open &element = open.last();
            if (!element.hasChild) {
                element.text += reader.text();
                if (!reader.isWhitespace())
                    element.lastPiece = reader.text().toString();
            } else if (!reader.isWhitespace()) {
                take(reader.text().toString(), element.escaped);
            }
            break;
        }
        default:
            break;
        }
    }
    return !reader.hasError();
}

QSettings::Format kVR_Tarvel_xmlFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("xml"), readXmlFile, writeXmlFile,
                                  Qt::CaseSensitive);
    return format;
}

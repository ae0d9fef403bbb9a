#include "kVR_Tarvel_XmlFormat.h"

#include "kVR_Tarvel_StoreFile.h"

#include <QStringList>
#include <QVector>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const QString arrayElementPrefix = QStringLiteral("arrayElement_");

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

} // namespace

bool writeXmlFile(QIODevice &device, const QSettings::SettingsMap &map)
{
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
        writer.writeCharacters(it.value().toString());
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
    // The key of the open element, and the length of each name in it.
    QString key;
    QVector<int> nameLengths;
    qint64 taken = 0;
    while (!reader.atEnd()) {
        if (reader.hasError())
            break;
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            QStringRef name = reader.name();
            if (nameLengths.size() >= maxDepth || name.size() > maxNameLength) {
                reader.raiseError(QStringLiteral("element nesting or name beyond the limits"));
                break;
            }
            if (name.startsWith(arrayElementPrefix))
                name = name.mid(arrayElementPrefix.size());
            const int before = key.size();
            if (!nameLengths.isEmpty())
                key += QLatin1Char('/');
            key += name;
            nameLengths.append(key.size() - before);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!nameLengths.isEmpty())
                key.chop(nameLengths.takeLast());
            break;
        case QXmlStreamReader::Characters:
            if (!reader.isWhitespace() && !nameLengths.isEmpty()) {
                taken += key.size() + reader.text().size();
                if (taken > keyCharactersPerCharacter * reader.characterOffset()
                                + keyCharacterAllowance) {
                    reader.raiseError(QStringLiteral("keys far larger than the document"));
                    break;
                }
                map.insert(key, reader.text().toString());
            }
            break;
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

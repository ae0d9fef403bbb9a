#include "kVR_Tarvel_XmlFormat.h"

#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const QString arrayElementPrefix = QStringLiteral("arrayElement_");

// Limits for documents from outside: deeper nesting or longer names are no
// collection file.
constexpr int maxDepth = 32;
constexpr int maxNameLength = 256;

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
    return !writer.hasError();
}

bool readXmlFile(QIODevice &device, QSettings::SettingsMap &map)
{
    QXmlStreamReader reader(&device);
    QStringList path;
    while (!reader.atEnd()) {
        if (reader.hasError())
            break;
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            QString name = reader.name().toString();
            if (path.size() >= maxDepth || name.size() > maxNameLength) {
                reader.raiseError(QStringLiteral("element nesting or name beyond the limits"));
                break;
            }
            if (name.startsWith(arrayElementPrefix))
                name.remove(0, arrayElementPrefix.size());
            path.append(name);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!path.isEmpty())
                path.removeLast();
            break;
        case QXmlStreamReader::Characters:
            if (!reader.isWhitespace() && !path.isEmpty())
                map.insert(path.join(QLatin1Char('/')), reader.text().toString());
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

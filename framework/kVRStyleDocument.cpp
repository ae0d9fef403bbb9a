/*
 * Finds and reads the product description and the XML files shaped like it, and takes the text of
 * the root's direct child elements. Each file is read whole, checked for nesting depth with a
 * streaming reader, and only then parsed into a DOM; any failure logs a line and leaves an empty
 * document or text. findStyleElement chains three sources: the already parsed description, then
 * two language files that findCustomElement opens and parses anew on every call.
 */
#include "kVRStyleDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QtDebug>

namespace kVRStyle {

namespace {

const char *const kDocumentType = "applicationstyle";

// Parses the open file into document, without namespace processing. On
// failure the document is left empty (a failed parse may keep what it read
// before the error).
bool parseInto(QDomDocument &document, QFile &file)
{
    // A file that did not open reads as no bytes, which setContent rejects, so it takes the
    // failure path below.
    const QByteArray bytes = file.isOpen() ? file.readAll() : QByteArray();
    if (withinNestingLimit(bytes) && document.setContent(bytes, false))
        return true;
    // Replacing the document drops any content a failed parse kept; the type matches the one
    // readProductDescription starts with.
    document = QDomDocument(QString::fromLatin1(kDocumentType));
    return false;
}

} // namespace

bool withinNestingLimit(const QByteArray &bytes)
{
    QXmlStreamReader reader(bytes);
    int depth = 0;
    // Depth counts open elements, e.g. "<a><b/></a>" reaches 2; the scan returns at the first
    // element past kMaxNesting.
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (++depth > kMaxNesting)
                return false;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    // After an error the reader has only seen the bytes before it, so the bound falls back to
    // counting "<": a malformed file holding 300 of them is rejected, one holding 10 passes.
    if (!reader.hasError())
        return true;
    return bytes.count('<') <= kMaxNesting;
}

QString toSlashes(const QString &path)
{
    QString result = path;
    result.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return result;
}

QDomDocument readProductDescription(const QString &applicationFolder)
{
    QDomDocument document(QString::fromLatin1(kDocumentType));

    // The Resources folder is tried first; when that file does not open, the copy in the
    // application folder itself is tried.
    QFile file(applicationFolder + QStringLiteral("/Resources") + QStringLiteral("/style.xml"));
    if (!file.open(QIODevice::ReadOnly)) {
        file.setFileName(applicationFolder + QStringLiteral("/style.xml"));
        if (!file.open(QIODevice::ReadOnly))
            qDebug("failed to open %s", file.fileName().toUtf8().constData());
    }
    // A file that did not open fails to parse as well.
    if (!parseInto(document, file))
        qDebug("failed to parse %s", file.fileName().toUtf8().constData());
    file.close();
    return document;
}

QString scanTag(const QDomDocument &document, const QString &tag)
{
    QString result;
    // Only the root's direct children are visited; text, comment and other non-element nodes are
    // skipped.
    for (QDomNode node = document.documentElement().firstChild(); !node.isNull();
         node = node.nextSibling()) {
        if (!node.isElement())
            continue;
        const QDomElement element = node.toElement();
        if (element.tagName() != tag)
            continue;
        result = element.text();
        // An element with the tag but no text does not end the search: a later one with text wins,
        // and if every match is empty the result stays empty.
        if (!result.isEmpty())
            break;
    }
    return result;
}

QString findCustomElement(const QString &applicationFolder, const QString &tag,
                          const QString &fileName)
{
    const QString name = toSlashes(fileName);
    // After toSlashes, "sub\\x.xml" holds a "/" and is used as the path "sub/x.xml" itself, not as
    // a name under Resources.
    const QString path = name.contains(QLatin1Char('/'))
                             ? name
                             : applicationFolder + QStringLiteral("/Resources/") + name;

    // A folder (a bare empty name gives the resources folder itself) is no file.
    if (!QFileInfo(path).isFile())
        return QString();

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug("failed to open %s", path.toUtf8().constData());
        return QString();
    }
    QDomDocument document;
    if (!parseInto(document, file)) {
        qDebug("failed to parse %s", path.toUtf8().constData());
        return QString();
    }
    return scanTag(document, tag);
}

QString findStyleElement(const QDomDocument &document, const QString &applicationFolder,
                         const QString &product, const QString &language,
                         const QString &tag)
{
    // For language "en" both fallbacks name product + "_en.xml", so that file is read twice when
    // the first lookup is empty.
    QString result = scanTag(document, tag);
    if (result.isEmpty())
        result = findCustomElement(applicationFolder, tag,
                                   product + QLatin1Char('_') + language + QStringLiteral(".xml"));
    if (result.isEmpty())
        result = findCustomElement(applicationFolder, tag, product + QStringLiteral("_en.xml"));
    return result;
}

} // namespace kVRStyle

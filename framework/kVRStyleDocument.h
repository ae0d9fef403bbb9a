#ifndef KVRSTYLEDOCUMENT_H
#define KVRSTYLEDOCUMENT_H

#include <QDomDocument>
#include <QString>

// The product description "style.xml" and the XML files of the same shape
// (localised descriptions, custom files). Every value is the text of a direct
// child element of the root; attributes and deeper elements are not used.
// Missing, unreadable or malformed files give empty results and a line in the
// debug log, nothing else.
namespace kVRStyle {

// The XML parsers behind the lookups descend one call level per nested
// element and run out of stack on a file nested some ten thousand levels
// deep. Files nested deeper than this are treated as malformed.
constexpr int kMaxNesting = 256;

// True when the bytes cannot nest elements deeper than kMaxNesting: the
// nesting a well-formed document has, or for a malformed one the number of
// "<" it holds (no parser can open more elements than that).
bool withinNestingLimit(const QByteArray &bytes);

// A stored path with every separator written as "/" (backslashes included,
// which QDir::fromNativeSeparators keeps on this platform).
QString toSlashes(const QString &path);

// Reads applicationFolder + "/Resources/style.xml", else
// applicationFolder + "/style.xml". Returns the parsed document, or an empty
// document of type "applicationstyle" when neither opens or the file is not
// well-formed XML.
QDomDocument readProductDescription(const QString &applicationFolder);

// The text of the first direct child element of the root named tag (exact,
// case-sensitive) whose text is not empty; empty when there is none. The text
// comes back as written, blanks and line breaks included.
QString scanTag(const QDomDocument &document, const QString &tag);

// The tag's value in the named XML file, read afresh. A file name holding a
// "/" (after backslashes are turned into "/") is a path; a bare name lies in
// applicationFolder + "/Resources/".
QString findCustomElement(const QString &applicationFolder, const QString &tag,
                          const QString &fileName);

// The tag's value in the product description; when empty, in
// product + "_" + language + ".xml", then in product + "_en.xml", both in the
// resources folder.
QString findStyleElement(const QDomDocument &document, const QString &applicationFolder,
                         const QString &product, const QString &language,
                         const QString &tag);

} // namespace kVRStyle

#endif

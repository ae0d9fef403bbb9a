#ifndef KVR_TARVEL_XMLFORMAT_H
#define KVR_TARVEL_XMLFORMAT_H

#include <QSettings>

class QIODevice;

// The "xml" settings format of the collection files: every settings key
// becomes nested elements, one per key component, the value the innermost
// element's text. A component that reads as a decimal integer (array
// entries) is written as the element "arrayElement_<component>".
//
// Every value is written as its text (QVariant::toString) and read back as
// that text, exactly: a carriage return is written as the character
// reference "&#13;", and a text holding a character XML 1.0 cannot carry (a
// control character other than tab, line feed and carriage return, U+FFFE,
// U+FFFF or a surrogate outside a pair) is written in the escaped form: its
// element gets the attribute escaped="true", each such UTF-16 unit is
// written as "\u" and four hexadecimal digits and a backslash as two.

// Writes the keys of map as one XML document (and, once it is whole, notes
// the copy a save file writes in the lock held for it,
// kVR_Tarvel_noteStoreCopy). False when the XML writer failed (the device
// refused bytes) or when the keys do not all begin with the same component
// (the document would have two root elements and could not be read):
// nothing of it may then be taken for the file.
bool writeXmlFile(QIODevice &device, const QSettings::SettingsMap &map);

// Reads the keys of an XML document into map. False when the document is
// larger than kVR_Tarvel_maxStoreFileSize (not read at all, or, growing
// while it is read or coming from a device without a size, read no further),
// not
// well-formed, nests deeper than 32 elements, holds an element name longer
// than 256 characters or would give keys and values of more than 16
// characters per character read (beside a fixed allowance): each text is
// taken under the names of every element around it. Attributes (but
// escaped="true"), comments and processing instructions are passed over. An
// element without child elements gives its key with its whole text, white
// space only or empty as well; an element holding children gives its key
// with each of its texts that is not white space only, the last one
// staying. An escaped text that is no escaped form fails the document.
bool readXmlFile(QIODevice &device, QSettings::SettingsMap &map);

// The format, registered with the settings library on the first call
// (case-sensitive keys).
QSettings::Format kVR_Tarvel_xmlFormat();

#endif

#ifndef KVR_COLORINITEXT_H
#define KVR_COLORINITEXT_H

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

// INI text as the settings library writes it (its "conf" and "ini" files),
// read in memory: sections, keys with "\" for "/" and %XX / %UXXXX escapes,
// quoted and escaped values, lists, and the @ByteArray, @String, @Variant,
// @DateTime, @Rect, @Size, @Point and @Invalid values. The text is the
// program's own settings file or a file someone edited, so nothing in it is
// trusted: a line that cannot be read is skipped and the rest is read, and a
// value whose data cannot be decoded is dropped; neither ever allocates more
// than the text holds.
//
// Bytes from 0x80 on outside the escapes are read as UTF-8 where they form
// it (the library writes them only as escapes), and every other such byte as
// Latin-1, as the library reads them all. A quote left open at the end of
// its line makes that line one that cannot be read, where the library would
// take the lines up to the next quote into its value.

// The keys of text ("section/key" below a section other than [General]) and
// their values. skippedLines, when given, receives the line numbers (from 1,
// ascending, each once; a line ends with LF, CR LF or CR) of the lines
// skipped or whose value was dropped.
QMap<QString, QVariant> kVR_Color_readIniText(const QByteArray &text,
                                              QList<int> *skippedLines = nullptr);

// Reads the INI file at path without ever waiting or writing: opened
// non-blocking and only when it is a regular file of at most maxBytes. False
// (with why set when given) when it could not be read whole.
bool kVR_Color_readIniFile(const QString &path, qint64 maxBytes, QMap<QString, QVariant> *map,
                           QList<int> *skippedLines = nullptr, QString *why = nullptr);

#endif

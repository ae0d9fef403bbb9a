#ifndef KVR_COLORPROFILEFILE_H
#define KVR_COLORPROFILEFILE_H

#include <QByteArray>
#include <QString>

// Profile files on disk. Profiles are read whole into memory and the file is
// closed at once; files larger than this are not taken for profiles.
constexpr qint64 kVR_Color_maxProfileFileSize = qint64(64) * 1024 * 1024;

// Reads the whole regular file at path into bytes. False (bytes empty) when
// the path is not a regular file, cannot be read, or holds more than
// kVR_Color_maxProfileFileSize bytes. An empty file reads as true.
bool kVR_Color_readProfileFile(const QString &path, QByteArray &bytes);

// The bytes for a profile to keep: the array's own buffer, shared (copy on
// write, so it never changes under the profile), or a copy where the array
// only points at memory of its caller (QByteArray::fromRawData), which may
// go away.
QByteArray kVR_Color_keptProfileBytes(const QByteArray &bytes);

// Writes bytes to path through a temporary file in the same folder that is
// renamed over the target only when every byte was written; a failed write
// leaves an existing target as it was.
bool kVR_Color_writeFileReplacing(const QString &path, const QByteArray &bytes);

#endif

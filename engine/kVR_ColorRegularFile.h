#ifndef KVR_COLORREGULARFILE_H
#define KVR_COLORREGULARFILE_H

#include <QByteArray>
#include <QString>

class QFile;

// Opening a user's path for reading without ever waiting: the path is opened
// non-blocking and kept only when it is a regular file, so that a named pipe,
// a device or a folder in place of a file fails at once instead of holding up
// the caller. The descriptor is put back into blocking mode for reading.

// A read-only descriptor (close-on-exec) of the regular file at the encoded
// path, or -1.
int kVR_Color_openRegularFile(const QByteArray &encodedPath);

// Opens file on the regular file at path (read-only, the descriptor owned by
// file). False, with why set when given, for anything else.
bool kVR_Color_openRegularFile(QFile &file, const QString &path, QString *why = nullptr);

// True when path names a regular file (symbolic links followed) that opens
// for reading; for readers that take a file name and open it themselves.
bool kVR_Color_isReadableRegularFile(const QString &path, QString *why = nullptr);

#endif

/*
 * Turns Qt paths into narrow byte names for C file functions.
 */
#include "ShortPathName.h"

#include <QFile>

QString shortPathName(const QString &path)
{
    return path;
}

QByteArray nativeFileName(const QString &path)
{
    // QFile::encodeName applies Qt's local 8-bit file-name encoding.
    return QFile::encodeName(shortPathName(path));
}

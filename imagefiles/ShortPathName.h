#ifndef SHORTPATHNAME_H
#define SHORTPATHNAME_H

#include <QByteArray>
#include <QString>

// The platform's short form of a path, for libraries that take narrow file
// names. This platform has no short path names: the path comes back as it is.
QString shortPathName(const QString &path);

// The short form of path encoded for the C file functions of libtiff and
// LibRaw.
QByteArray nativeFileName(const QString &path);

#endif

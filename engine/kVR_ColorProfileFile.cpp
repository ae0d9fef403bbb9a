#include "kVR_ColorProfileFile.h"

#include "kVR_ColorRegularFile.h"

#include <QFile>
#include <QSaveFile>

bool kVR_Color_readProfileFile(const QString &path, QByteArray &bytes)
{
    bytes.clear();
    if (path.isEmpty())
        return false;
    // Only regular files: opening a pipe or a device could block or never end.
    QFile file;
    if (!kVR_Color_openRegularFile(file, path) || file.size() > kVR_Color_maxProfileFileSize)
        return false;
    // One byte more than allowed, so that a file that grew since its size was
    // looked at is refused without reading all of it.
    QByteArray read = file.read(kVR_Color_maxProfileFileSize + 1);
    const bool ok = file.error() == QFileDevice::NoError;
    file.close();
    if (!ok || read.size() > kVR_Color_maxProfileFileSize)
        return false;
    bytes = read;
    return true;
}

bool kVR_Color_writeFileReplacing(const QString &path, const QByteArray &bytes)
{
    if (path.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

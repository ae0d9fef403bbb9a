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
    // A buffer of the file's size: the bytes are kept (and shared by every
    // copy) as long as the profile lives, so nothing beyond them is held.
    const qint64 size = file.size();
    QByteArray read(int(size), Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        const qint64 n = file.read(read.data() + done, size - done);
        if (n <= 0)
            break;
        done += n;
    }
    bool ok = file.error() == QFileDevice::NoError;
    // A file that grew since its size was looked at gives the rest too, up
    // to one byte more than allowed so that a file grown too large is
    // refused without reading all of it.
    char extra = 0;
    if (ok && done == size && file.getChar(&extra)) {
        read.append(extra);
        if (size < kVR_Color_maxProfileFileSize)
            read.append(file.read(kVR_Color_maxProfileFileSize - size));
        ok = file.error() == QFileDevice::NoError;
    } else if (ok) {
        read.truncate(int(done));
    }
    file.close();
    if (!ok || read.size() > kVR_Color_maxProfileFileSize)
        return false;
    if (read.capacity() > read.size())
        read.squeeze();
    bytes = read;
    return true;
}

QByteArray kVR_Color_keptProfileBytes(const QByteArray &bytes)
{
    QByteArray kept = bytes;
    if (kept.isEmpty())
        return QByteArray();
    // Raw data has no buffer of its own (nothing allocated with the header).
    if (kept.data_ptr()->alloc == 0)
        return QByteArray(bytes.constData(), bytes.size());
    return kept;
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

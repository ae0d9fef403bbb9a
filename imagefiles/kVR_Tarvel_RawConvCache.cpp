/*
 * Finds and maintains raw-conversion blobs in a folder, each named by the SHA-1 of a raw file's
 * contents. One lazily created instance serves the whole process. findConversion hashes outside
 * the lock and opens the blob under it. usedBytes, cleanupOldestByFileSize and clear hold the same
 * mutex for their whole folder walk, so none of them can remove a file while another call is
 * reading it.
 */
#include "kVR_Tarvel_RawConvCache.h"

#include "PixelBudget.h"
#include "app/core/kVR_Tarvel_Application.h"
#include "engine/kVR_ColorRegularFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

namespace {

QMutex instanceMutex;
kVR_Tarvel_RawConvCache *cacheInstance = nullptr;

// Lower-case hexadecimal SHA-1 of the whole file; empty when it cannot be
// read or is no regular file (a pipe would never end).
QString fileDigest(const QString &path)
{
    QFile file;
    if (!kVR_Color_openRegularFile(file, path))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

kVR_Tarvel_RawConvCache::kVR_Tarvel_RawConvCache(const QString &folder)
    : QObject(nullptr),
      m_folder(folder)
{
}

kVR_Tarvel_RawConvCache *kVR_Tarvel_RawConvCache::instance()
{
    QMutexLocker lock(&instanceMutex);
    // Created under instanceMutex so that two threads calling first cannot each build an instance;
    // it is never deleted.
    if (!cacheInstance)
        cacheInstance = new kVR_Tarvel_RawConvCache(kVR_Tarvel_Application::rawConvCachePath());
    return cacheInstance;
}

QString kVR_Tarvel_RawConvCache::folderPath() const
{
    return m_folder;
}

unsigned kVR_Tarvel_RawConvCache::maxBytes()
{
    return 500000000u;
}

QByteArray kVR_Tarvel_RawConvCache::findConversion(const QString &rawFilePath)
{
    // Hashing a large file does not hold up the other users of the folder.
    const QString digest = fileDigest(rawFilePath);
    if (digest.isEmpty())
        return QByteArray();

    QMutexLocker lock(&m_mutex);
    QDir().mkpath(m_folder);
    QFile entry;
    if (!kVR_Color_openRegularFile(entry, m_folder + QLatin1Char('/') + digest) ||
        !PixelBudget::fitsBytes(std::uint64_t(entry.size())))
        return QByteArray();
    return entry.readAll();
}

std::int64_t kVR_Tarvel_RawConvCache::usedBytes()
{
    QMutexLocker lock(&m_mutex);
    const QDir dir(m_folder);
    if (m_folder.isEmpty() || !dir.exists())
        return 0;
    std::int64_t sum = 0;
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files, QDir::Unsorted))
        sum += info.size();
    return sum;
}

void kVR_Tarvel_RawConvCache::cleanupOldestByFileSize()
{
    QMutexLocker lock(&m_mutex);
    const QDir dir(m_folder);
    if (m_folder.isEmpty() || !dir.exists())
        return;
    std::int64_t sum = 0;
    // Newest first.
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files, QDir::Time)) {
        sum += info.size();
        // The sum keeps growing with each file, so once it crosses the limit every older file is
        // removed too. Example: newest files of 300 MB, 150 MB and 100 MB reach 550,000,000 at the
        // third, so the third and every file after it are deleted.
        if (sum > std::int64_t(maxBytes()))
            QFile::remove(info.absoluteFilePath());
    }
}

void kVR_Tarvel_RawConvCache::clear()
{
    QMutexLocker lock(&m_mutex);
    QDir dir(m_folder);
    if (m_folder.isEmpty() || !dir.exists())
        return;
    for (const QString &name : dir.entryList(QDir::Files))
        dir.remove(name);
}

#ifndef KVR_TARVEL_RAWCONVCACHE_H
#define KVR_TARVEL_RAWCONVCACHE_H

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>

#include <cstdint>

// The raw-conversion cache: a folder of pixel-buffer blobs, one per camera
// raw file, each named by the 40 lower-case hexadecimal digits of the SHA-1
// digest of the raw file's bytes, without extension. The folder is the
// application's raw-conversion-cache folder.
//
// One object per process, created on first use and never destroyed; every
// folder access is serialised by its mutex, so a lookup from a load worker
// and a trim or clear from the GUI thread exclude each other.
class kVR_Tarvel_RawConvCache : public QObject
{
    Q_OBJECT

public:
    static kVR_Tarvel_RawConvCache *instance();

    // The blob stored for this raw file; empty when there is none or the
    // raw file cannot be read. Creates the cache folder.
    QByteArray findConversion(const QString &rawFilePath);
    // The sum of the sizes of the folder's files; 0 without a folder.
    std::int64_t usedBytes();
    // 500,000,000.
    static unsigned maxBytes();

    // The cache folder.
    QString folderPath() const;

public slots:
    // Keeps the newest files whose sizes add up to at most maxBytes and
    // removes every older one, starting with the first that crosses it.
    void cleanupOldestByFileSize();
    // Removes every file of the folder.
    void clear();

private:
    explicit kVR_Tarvel_RawConvCache(const QString &folder);

    const QString m_folder;
    QMutex m_mutex;
};

#endif

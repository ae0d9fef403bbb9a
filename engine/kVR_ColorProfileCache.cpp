#include "kVR_ColorProfileCache.h"

#include "kVR_ColorProfileFile.h"

#include <QCryptographicHash>
#include <QFile>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <list>
#include <mutex>
#include <sys/stat.h>

namespace {

// What the file system says of the file a path leads to.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileIdentity &o) const
    {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

// False for a path that does not lead to a regular file.
bool identify(const QString &path, FileIdentity &identity)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    identity.modified = info.st_mtim;
    identity.changed = info.st_ctim;
    return true;
}

// A file modified this recently may be written again within the same tick
// of the file system's clock (coarse on some file systems), which would leave
// size and times as they are: such a file is read but not kept until it has
// settled.
constexpr std::int64_t settleNanoseconds = std::int64_t(2) * 1000 * 1000 * 1000;

bool settled(const FileIdentity &identity)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t age =
        (std::int64_t(now.tv_sec) - std::int64_t(identity.modified.tv_sec)) * 1000000000 +
        (std::int64_t(now.tv_nsec) - std::int64_t(identity.modified.tv_nsec));
    return age > settleNanoseconds;
}

struct Entry
{
    FileIdentity identity;
    QByteArray bytes;  // never changed once stored
    QByteArray digest; // empty until asked for
};

struct Cache
{
    std::mutex mutex;
    std::list<Entry> entries; // most recently used first
    qint64 bytes = 0;
    std::atomic<std::size_t> read{0};
    std::atomic<std::size_t> hits{0};

    // Under the lock.
    void trim()
    {
        while (!entries.empty() && (entries.size() > kVR_Color_profileCacheEntries ||
                                    bytes > kVR_Color_profileCacheBytes)) {
            bytes -= entries.back().bytes.size();
            entries.pop_back();
        }
    }

    // Under the lock: the entry whose buffer these bytes are, or null.
    Entry *owning(const QByteArray &b)
    {
        for (Entry &e : entries)
            if (e.bytes.constData() == b.constData() && e.bytes.size() == b.size())
                return &e;
        return nullptr;
    }
};

Cache &cache()
{
    static Cache instance;
    return instance;
}

} // namespace

bool kVR_Color_readCachedProfileFile(const QString &path, QByteArray &bytes)
{
    bytes.clear();
    if (path.isEmpty())
        return false;
    if (path.startsWith(QLatin1String(":/")))
        return kVR_Color_readProfileFile(path, bytes);

    Cache &c = cache();
    FileIdentity before;
    const bool known = identify(path, before);
    if (known) {
        std::lock_guard<std::mutex> lock(c.mutex);
        for (auto it = c.entries.begin(); it != c.entries.end(); ++it)
            if (it->identity == before) {
                c.entries.splice(c.entries.begin(), c.entries, it);
                bytes = it->bytes;
                ++c.hits;
                return true;
            }
    }
    // Read outside the lock. Kept only when the file is the same before and
    // after the read: a file written meanwhile is read again next time.
    ++c.read;
    if (!kVR_Color_readProfileFile(path, bytes))
        return false;
    FileIdentity after;
    if (!known || bytes.isEmpty() || bytes.size() > kVR_Color_profileCacheBytes ||
        !identify(path, after) || !(after == before) || qint64(before.size) != bytes.size() ||
        !settled(before))
        return true;
    std::lock_guard<std::mutex> lock(c.mutex);
    for (const Entry &e : c.entries)
        if (e.identity == before)
            return true; // another thread was first
    c.entries.push_front(Entry{before, bytes, QByteArray()});
    c.bytes += bytes.size();
    c.trim();
    return true;
}

QByteArray kVR_Color_profileBytesDigest(const QByteArray &bytes)
{
    Cache &c = cache();
    if (!bytes.isEmpty()) {
        std::lock_guard<std::mutex> lock(c.mutex);
        if (const Entry *e = c.owning(bytes))
            if (!e->digest.isEmpty())
                return e->digest;
    }
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    if (!bytes.isEmpty()) {
        std::lock_guard<std::mutex> lock(c.mutex);
        if (Entry *e = c.owning(bytes))
            e->digest = digest;
    }
    return digest;
}

void kVR_Color_clearProfileCache()
{
    Cache &c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.entries.clear();
    c.bytes = 0;
}

std::size_t kVR_Color_profileFilesRead()
{
    return cache().read.load();
}

std::size_t kVR_Color_profileCacheHits()
{
    return cache().hits.load();
}

#include "kVR_ColorProfileCache.h"

#include "kVR_ColorProfileFile.h"

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <list>
#include <mutex>
#include <sys/stat.h>
#include <thread>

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

// Nanoseconds since the file was last modified (negative for a time in the
// future).
std::int64_t ageOf(const FileIdentity &identity)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return (std::int64_t(now.tv_sec) - std::int64_t(identity.modified.tv_sec)) * 1000000000 +
           (std::int64_t(now.tv_nsec) - std::int64_t(identity.modified.tv_nsec));
}

// A file modified this recently may be written again within the same tick
// of the file system's clock (coarse on some file systems), which would leave
// size and times as they are: such a file is read but not kept until it has
// settled.
constexpr std::int64_t settleNanoseconds = std::int64_t(2) * 1000 * 1000 * 1000;

bool settled(const FileIdentity &identity)
{
    return ageOf(identity) > settleNanoseconds;
}

// A write sets the modification time when it begins. A writer that rewrites
// a file in several writes (or one write that the kernel carries out in
// pieces) leaves it half old, half new between them, and two reads made then
// agree with each other. A file modified less than this long ago is therefore
// read only once this long has passed since its last write began; a write
// made meanwhile shows in its times. The file system's clock may lag the
// system clock by one tick: a time up to this much in the future counts as
// now. A time further in the future was set by hand (a write sets the time to
// now), and such a file is read without waiting.
constexpr std::int64_t quietNanoseconds = std::int64_t(100) * 1000 * 1000;
constexpr std::int64_t clockTickNanoseconds = std::int64_t(20) * 1000 * 1000;

// How long to wait before reading a file of that identity (zero: read now).
std::int64_t quietWait(const FileIdentity &identity)
{
    const std::int64_t age = ageOf(identity);
    if (age < -clockTickNanoseconds || age >= quietNanoseconds)
        return 0;
    return quietNanoseconds - std::max<std::int64_t>(age, 0);
}

// A read that overlaps a write in progress may give parts of two versions.
// Nothing here waits for such a write to end: seeking in the file, locking
// it or syncing it would wait on a lock the writer holds, and a writer stuck
// inside one write (the memory it writes from never arriving) would hold the
// read up for good. A read is made twice instead, the second after a pause
// in which a busy writer moves on, and both must agree. The pause grows with
// each attempt and the attempts are few, so a read ends within a short time
// whatever another process does.
void pauseBeforeRead(int attempt)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(2) * (1 << attempt));
}

std::atomic<kVR_Color_ProfileReadHook> readHook{nullptr};

void reached(kVR_ColorProfileReadStep step)
{
    if (const kVR_Color_ProfileReadHook hook = readHook.load())
        hook(step);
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
    std::atomic<std::size_t> digests{0};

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
    // Nothing but a regular file is opened (a pipe or a device could block).
    if (!identify(path, before)) {
        ++c.read;
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        for (auto it = c.entries.begin(); it != c.entries.end(); ++it)
            if (it->identity == before) {
                c.entries.splice(c.entries.begin(), c.entries, it);
                bytes = it->bytes;
                ++c.hits;
                return true;
            }
    }
    // Read outside the lock. The bytes are one version of the file only when
    // the file is the same before and after the read, was not written just
    // before it began, and two reads of it give the same content: a file
    // that changed meanwhile is read again, a few times, and else the read
    // fails. The content is compared whatever the times say: a writer through
    // a shared mapping, or a file system with coarse times, changes the bytes
    // and leaves the times as they were.
    ++c.read;
    for (int attempt = 0;; ++attempt) {
        if (attempt > 0)
            pauseBeforeRead(attempt - 1);
        const bool last = attempt + 1 >= kVR_Color_profileReadAttempts;
        if (const std::int64_t wait = quietWait(before)) {
            reached(kVR_ColorProfileReadStep::Waiting);
            std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
            FileIdentity now;
            if (!identify(path, now))
                return false;
            if (!(now == before)) {
                if (last)
                    return false;
                before = now;
                continue;
            }
        }
        reached(kVR_ColorProfileReadStep::BeforeFirstRead);
        if (!kVR_Color_readProfileFile(path, bytes))
            return false;
        // A settled file is read again at once; one written lately after a
        // pause in which a writer still at work moves on.
        if (!settled(before))
            pauseBeforeRead(attempt);
        reached(kVR_ColorProfileReadStep::BetweenReads);
        QByteArray again;
        if (!kVR_Color_readProfileFile(path, again)) {
            bytes.clear();
            return false;
        }
        reached(kVR_ColorProfileReadStep::AfterSecondRead);
        FileIdentity after;
        const bool still = identify(path, after);
        if (still && after == before && again == bytes && qint64(before.size) == bytes.size())
            break;
        bytes.clear();
        if (!still || last)
            return false;
        before = after;
    }
    if (bytes.isEmpty() || bytes.size() > kVR_Color_profileCacheBytes || !settled(before))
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
    ++c.digests;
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

void kVR_Color_setProfileReadHook(kVR_Color_ProfileReadHook hook)
{
    readHook.store(hook);
}

std::size_t kVR_Color_profileCacheHits()
{
    return cache().hits.load();
}

std::size_t kVR_Color_profileDigestsComputed()
{
    return cache().digests.load();
}

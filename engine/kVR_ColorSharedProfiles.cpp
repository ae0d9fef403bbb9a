#include "kVR_ColorSharedProfiles.h"

#include "kVR_ColorBuiltinProfiles.h"
#include "kVR_ColorProfileCache.h"
#include "kVR_ColorProfileFactory.h"
#include "kVR_ColorProfileIF.h"

#include <QByteArray>
#include <QHash>

#include <atomic>
#include <list>
#include <mutex>
#include <utility>

namespace {

typedef std::shared_ptr<const kVR_ColorProfileIF> Shared;

struct Cache
{
    std::mutex mutex;
    // Every profile handed out, while anyone holds it.
    QHash<QByteArray, std::weak_ptr<const kVR_ColorProfileIF>> live;
    // The most recently asked for, held here too; the front is the latest.
    std::list<std::pair<QByteArray, Shared>> spares;
    std::atomic<std::size_t> parsed{0};

    // Under the lock: the live profile of the key, or null.
    Shared find(const QByteArray &key)
    {
        const auto it = live.constFind(key);
        return it == live.constEnd() ? Shared() : it->lock();
    }

    // Under the lock: the profile becomes the latest spare.
    void touch(const QByteArray &key, const Shared &profile)
    {
        for (auto it = spares.begin(); it != spares.end(); ++it)
            if (it->first == key) {
                spares.splice(spares.begin(), spares, it);
                return;
            }
        spares.emplace_front(key, profile);
        while (spares.size() > kVR_Color_sharedProfileSpares)
            spares.pop_back();
    }

    // Under the lock: forgets the profiles nobody holds any more.
    void prune()
    {
        for (auto it = live.begin(); it != live.end();)
            it = it->expired() ? live.erase(it) : std::next(it);
    }
};

Cache &cache()
{
    static Cache instance;
    return instance;
}

bool isBuiltin(const QString &path)
{
    return path.startsWith(QLatin1String(kVR_Color_builtinProfilePrefix), Qt::CaseSensitive);
}

// The key of a version of a file: its path and the digest of its bytes.
QByteArray fileKey(const QString &path, const QByteArray &bytes)
{
    return path.toUtf8() + '\0' + kVR_Color_profileBytesDigest(bytes);
}

} // namespace

std::shared_ptr<const kVR_ColorProfileIF> kVR_Color_sharedProfileFromFile(const QString &path)
{
    if (path.isEmpty())
        return nullptr;
    QByteArray key;
    if (isBuiltin(path)) {
        // Compiled in: never changes.
        key = QByteArrayLiteral("builtin\0") + path.toUtf8();
    } else {
        // The file's bytes come from the profile-file cache: an unchanged
        // file is not read again, and its digest is computed once.
        QByteArray bytes;
        if (!kVR_Color_readCachedProfileFile(path, bytes))
            return nullptr;
        key = fileKey(path, bytes);
    }
    Cache &c = cache();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        if (Shared found = c.find(key)) {
            c.touch(key, found);
            return found;
        }
    }

    // Parsed outside the lock: other threads keep finding their profiles
    // meanwhile. Two threads that parse the same file both use their own
    // until the first of them is kept.
    Shared parsed(kVR_Color_profileFromFile(path));
    if (!parsed)
        return nullptr;
    ++c.parsed;
    // The file may have been rewritten between the two reads: the profile
    // is known by the version it was parsed from, the bytes it keeps. A
    // camera profile from a file keeps none and is known by the bytes read
    // above.
    if (!isBuiltin(path)) {
        const QByteArray kept = parsed->data();
        if (!kept.isEmpty())
            key = fileKey(path, kept);
    }
    std::lock_guard<std::mutex> lock(c.mutex);
    if (Shared found = c.find(key)) {
        c.touch(key, found);
        return found;
    }
    c.prune();
    c.live.insert(key, parsed);
    c.touch(key, parsed);
    return parsed;
}

std::shared_ptr<const kVR_ColorProfileIF> kVR_Color_sharedXyzProfile()
{
    return kVR_Color_sharedProfileFromFile(kVR_Color_builtinProfilePath(1));
}

void kVR_Color_clearSharedProfiles()
{
    Cache &c = cache();
    std::list<std::pair<QByteArray, Shared>> dropped;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        dropped.swap(c.spares);
        c.live.clear();
    }
    // The last holders' profiles are deleted here, outside the lock.
}

std::size_t kVR_Color_sharedProfilesParsed()
{
    return cache().parsed.load();
}

std::size_t kVR_Color_sharedProfilesKnown()
{
    Cache &c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.prune();
    return std::size_t(c.live.size());
}

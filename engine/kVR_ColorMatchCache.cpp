#include "kVR_ColorMatchCache.h"

#include "kVR_ColorMatch.h"
#include "kVR_ColorProfileIF.h"
#include "kVR_ColorSignatures.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <atomic>
#include <list>
#include <mutex>
#include <utility>

namespace {

// The media white that replaces the source's.
const double d50White[3] = {0.96422, 1.0, 0.82521};

struct Cache
{
    std::mutex mutex;
    std::list<std::pair<QByteArray, std::shared_ptr<const kVR_ColorMatch>>> entries;
    std::atomic<std::size_t> built{0};
};

Cache &cache()
{
    static Cache instance;
    return instance;
}

QByteArray digest(const kVR_ColorProfileIF &profile)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(profile.isDcp() ? QByteArrayLiteral("dcp") : QByteArrayLiteral("icc"));
    hash.addData(profile.data());
    return hash.result();
}

QByteArray keyOf(const kVR_ColorMatchRequest &request)
{
    QByteArray key = digest(*request.source) + digest(*request.destination);
    key += QByteArray::number(request.intent);
    key += '|';
    if (request.source->isDcp())
        key += QByteArray::number(request.cameraTemperature, 'g', 17);
    key += request.sourceWhiteAsD50 ? "|d50" : "|own";
    return key;
}

std::shared_ptr<const kVR_ColorMatch> build(const kVR_ColorMatchRequest &request)
{
    std::shared_ptr<kVR_ColorMatch> match(
        kVR_Color_createMatch(request.source, request.destination, request.intent, -2.0, -2.0));
    if (!match)
        return nullptr;
    if (request.source->isDcp())
        match->setSourceTemperature(request.cameraTemperature);
    if (request.sourceWhiteAsD50)
        match->setSourceXyzTag(kVR_Color_tagMediaWhite, d50White);
    if (!match->prepare())
        return nullptr;
    return match;
}

} // namespace

std::shared_ptr<const kVR_ColorMatch> kVR_Color_sharedMatch(const kVR_ColorMatchRequest &request)
{
    if (!request.source || !request.destination)
        return nullptr;
    const QByteArray key = keyOf(request);
    Cache &c = cache();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        for (auto it = c.entries.begin(); it != c.entries.end(); ++it)
            if (it->first == key) {
                c.entries.splice(c.entries.begin(), c.entries, it);
                return c.entries.front().second;
            }
    }
    // Built outside the lock: other threads keep finding their matches while
    // this one takes its time. Two threads that build the same match both
    // use their own; the cache keeps one.
    std::shared_ptr<const kVR_ColorMatch> match = build(request);
    if (!match)
        return nullptr;
    ++c.built;
    std::lock_guard<std::mutex> lock(c.mutex);
    for (auto it = c.entries.begin(); it != c.entries.end(); ++it)
        if (it->first == key)
            return it->second;
    c.entries.emplace_front(key, match);
    while (c.entries.size() > kVR_Color_sharedMatchCapacity)
        c.entries.pop_back();
    return match;
}

void kVR_Color_clearSharedMatches()
{
    Cache &c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.entries.clear();
}

std::size_t kVR_Color_sharedMatchesBuilt()
{
    return cache().built.load();
}

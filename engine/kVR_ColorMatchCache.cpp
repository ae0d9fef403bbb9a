#include "kVR_ColorMatchCache.h"

#include "kVR_ColorMatch.h"
#include "kVR_ColorProfileCache.h"
#include "kVR_ColorProfileFactory.h"
#include "kVR_ColorProfileIF.h"
#include "kVR_ColorSignatures.h"
#include "kVR_ColorVectorState.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QHash>

#include <atomic>
#include <list>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// The media white that replaces the source's.
const double d50White[3] = {0.96422, 1.0, 0.82521};

typedef std::shared_ptr<const kVR_ColorMatch> Shared;

struct Cache
{
    std::mutex mutex;
    // The most recently used matches; the front is the latest.
    std::list<std::pair<QByteArray, Shared>> entries;
    // Every match handed out, while anyone holds it: a match that has left
    // the list but is still in use is handed out again, not built twice.
    QHash<QByteArray, std::weak_ptr<const kVR_ColorMatch>> live;
    std::atomic<std::size_t> built{0};

    // Under the lock: the match of the key, now the latest; null when
    // nobody holds one.
    Shared find(const QByteArray &key)
    {
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (it->first == key) {
                entries.splice(entries.begin(), entries, it);
                return entries.front().second;
            }
        const auto it = live.constFind(key);
        Shared match = it == live.constEnd() ? Shared() : it->lock();
        if (match)
            keep(key, match);
        return match;
    }

    // Under the lock: the match becomes the latest of the list.
    void keep(const QByteArray &key, const Shared &match)
    {
        entries.emplace_front(key, match);
        while (entries.size() > kVR_Color_sharedMatchCapacity)
            entries.pop_back();
        for (auto it = live.begin(); it != live.end();)
            it = it->expired() ? live.erase(it) : std::next(it);
        live.insert(key, match);
    }
};

// Matches built by the calling thread.
thread_local std::size_t builtHere = 0;

Cache &cache()
{
    static Cache instance;
    return instance;
}

QByteArray digest(const kVR_ColorProfileIF &profile)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(profile.isDcp() ? QByteArrayLiteral("dcp") : QByteArrayLiteral("icc"));
    // A profile file's digest is computed once per version of the file.
    hash.addData(kVR_Color_profileBytesDigest(profile.data()));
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

std::vector<std::shared_ptr<const kVR_ColorMatch>>
kVR_Color_sharedMatches(const std::vector<kVR_ColorMatchRequest> &requests)
{
    std::vector<std::shared_ptr<const kVR_ColorMatch>> matches(requests.size());
    std::vector<QByteArray> keys(requests.size());
    std::vector<std::size_t> missing;
    Cache &c = cache();
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const kVR_ColorMatchRequest &r = requests[i];
        if (!r.source || !r.destination)
            continue;
        keys[i] = keyOf(r);
        std::lock_guard<std::mutex> lock(c.mutex);
        matches[i] = c.find(keys[i]);
        if (!matches[i])
            missing.push_back(i);
    }
    if (missing.empty())
        return matches;
    // The profiles are read here only: every build works on copies of its
    // own, made in this thread.
    struct Job
    {
        std::unique_ptr<kVR_ColorProfileIF> source, destination;
        kVR_ColorMatchRequest request;
        std::shared_ptr<const kVR_ColorMatch> match;
    };
    std::vector<Job> jobs(missing.size());
    for (std::size_t j = 0; j < missing.size(); ++j) {
        Job &job = jobs[j];
        job.request = requests[missing[j]];
        job.source.reset(kVR_Color_copyProfile(job.request.source));
        job.destination.reset(kVR_Color_copyProfile(job.request.destination));
        job.request.source = job.source.get();
        job.request.destination = job.destination.get();
    }
    std::vector<std::thread> threads;
    for (std::size_t j = 1; j < jobs.size(); ++j)
        threads.emplace_back([&jobs, j] {
            kVR_Color_clearVectorState();
            if (jobs[j].source && jobs[j].destination)
                jobs[j].match = build(jobs[j].request);
        });
    if (jobs[0].source && jobs[0].destination)
        jobs[0].match = build(jobs[0].request);
    for (std::thread &t : threads)
        t.join();
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        const std::size_t i = missing[j];
        if (!jobs[j].match)
            continue;
        ++c.built;
        ++builtHere;
        std::lock_guard<std::mutex> lock(c.mutex);
        matches[i] = c.find(keys[i]);
        if (!matches[i]) {
            matches[i] = jobs[j].match;
            c.keep(keys[i], jobs[j].match);
        }
    }
    return matches;
}

std::shared_ptr<const kVR_ColorMatch> kVR_Color_sharedMatch(const kVR_ColorMatchRequest &request)
{
    if (!request.source || !request.destination)
        return nullptr;
    const QByteArray key = keyOf(request);
    Cache &c = cache();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        if (Shared found = c.find(key))
            return found;
    }
    // Built outside the lock: other threads keep finding their matches while
    // this one takes its time. Two threads that build the same match both
    // use their own; the cache keeps one.
    std::shared_ptr<const kVR_ColorMatch> match = build(request);
    if (!match)
        return nullptr;
    ++c.built;
    ++builtHere;
    std::lock_guard<std::mutex> lock(c.mutex);
    if (Shared found = c.find(key))
        return found;
    c.keep(key, match);
    return match;
}

void kVR_Color_clearSharedMatches()
{
    Cache &c = cache();
    std::list<std::pair<QByteArray, Shared>> dropped;
    std::lock_guard<std::mutex> lock(c.mutex);
    dropped.swap(c.entries);
    c.live.clear();
}

std::size_t kVR_Color_sharedMatchesBuilt()
{
    return cache().built.load();
}

std::size_t kVR_Color_sharedMatchesBuiltInThisThread()
{
    return builtHere;
}

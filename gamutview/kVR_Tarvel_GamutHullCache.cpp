#include "kVR_Tarvel_GamutHullCache.h"

#include "engine/kVR_ColorProfileCache.h"
#include "engine/kVR_ColorProfileIF.h"
#include "engine/kVR_ColorSignatures.h"

#include <QElapsedTimer>
#include <QHash>

#include <atomic>
#include <mutex>

namespace G = kVR_Tarvel_GamutGeometry;

namespace kVR_Tarvel_GamutHullCache {

namespace {

std::mutex cacheMutex;
// Samples alive somewhere, by key; entries whose samples went are pruned on
// the next insert.
QHash<QByteArray, std::weak_ptr<const G::GridSamples>> &entries()
{
    static QHash<QByteArray, std::weak_ptr<const G::GridSamples>> map;
    return map;
}
std::atomic<int> buildCount{0};
std::atomic<long long> buildNanoseconds{0};

// Bytes of a profile file come from the profile cache, which keeps their
// digest with them.
QByteArray digest(const QByteArray &bytes)
{
    return kVR_Color_profileBytesDigest(bytes);
}

void prune()
{
    auto &map = entries();
    for (auto it = map.begin(); it != map.end();) {
        if (it.value().expired())
            it = map.erase(it);
        else
            ++it;
    }
}

} // namespace

QByteArray profileStamp(const kVR_ColorProfileIF *profile)
{
    // By the bytes the profile holds, not by what the file system says of
    // its file: a file rewritten under the same size and time (a new version
    // field, say) must not keep the hull and white of the old bytes.
    return profile ? "data:" + digest(profile->data()) : QByteArray();
}

QByteArray contentKey(const kVR_ColorProfileIF *profile)
{
    return profile ? digest(profile->data()) : QByteArray();
}

Samples hull(const kVR_ColorProfileIF *profile, const QByteArray &stamp, int intent,
             bool workingSpace, const kVR_ColorProfileIF *xyzProfile,
             const kVR_ColorProfileIF *displayProfile, const QByteArray &displayKey)
{
    static const Samples none = std::make_shared<const G::GridSamples>();
    if (!profile || !xyzProfile || !displayProfile)
        return none;
    // A working space in Lab is the Lab box, whatever the profile holds.
    const bool box = workingSpace && profile->colorSpace() == kVR_Color_sigLab;
    const QByteArray key =
        (box ? QByteArray("box") : "hull:" + QByteArray::number(intent) + ':' + stamp) + ':' +
        displayKey;
    {
        std::lock_guard<std::mutex> lock(cacheMutex);
        if (const Samples cached = entries().value(key).lock())
            return cached;
    }
    ++buildCount;
    QElapsedTimer timer;
    timer.start();
    const Samples built = std::make_shared<const G::GridSamples>(
        box ? G::labBoxSamples(xyzProfile, displayProfile)
            : G::profileHullSamples(profile, intent, xyzProfile, displayProfile));
    buildNanoseconds += timer.nsecsElapsed();
    std::lock_guard<std::mutex> lock(cacheMutex);
    prune();
    entries().insert(key, built);
    return built;
}

int builds()
{
    return buildCount.load();
}

double buildSeconds()
{
    return double(buildNanoseconds.load()) * 1e-9;
}

} // namespace kVR_Tarvel_GamutHullCache

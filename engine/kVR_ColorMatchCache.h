#ifndef KVR_COLORMATCHCACHE_H
#define KVR_COLORMATCHCACHE_H

#include <cstddef>
#include <memory>
#include <vector>

class kVR_ColorMatch;
class kVR_ColorProfileIF;

// Colour matches built once and shared. An optimised transform is expensive
// to build, and a rendering or an export runs the same matches in several
// threads and again on the next rendering: a match asked for here is built
// (transforms included) on first use and kept in a small process-wide cache,
// and every later request with the same inputs gets the same object while
// anyone holds it or it is among the most recently used: a session of many
// views and measuring points with one recipe holds one copy of each match.
//
// The key is what the match's result depends on: the content of both
// profiles, the intent, a camera source's colour temperature and whether the
// source's media white is read as D50. A match from here is immutable:
// convert with kVR_ColorMatch::convertPrepared, from any number of threads.
struct kVR_ColorMatchRequest
{
    const kVR_ColorProfileIF *source = nullptr;
    const kVR_ColorProfileIF *destination = nullptr;
    int intent = 0;
    // The colour temperature of a camera (DNG) source; ignored for others.
    double cameraTemperature = 0.0;
    // The source's media white is replaced by D50 (an output seen on a
    // monitor with its paper white taken as the monitor's white).
    bool sourceWhiteAsD50 = false;
};

// The shared, prepared match for the request (black points detected); null
// when a profile is missing or the match cannot be built.
std::shared_ptr<const kVR_ColorMatch> kVR_Color_sharedMatch(const kVR_ColorMatchRequest &request);

// The shared matches of several requests at once (null where one cannot be
// built): those not in the cache are built at the same time in threads of
// this call's own, which have ended when it returns. The profiles are read
// in the calling thread only.
std::vector<std::shared_ptr<const kVR_ColorMatch>>
kVR_Color_sharedMatches(const std::vector<kVR_ColorMatchRequest> &requests);

// Matches the cache holds at most beside those in use; the least recently
// used goes first (and is built again when asked for after its last holder
// let it go).
constexpr std::size_t kVR_Color_sharedMatchCapacity = 24;

// Empties the cache (matches in use stay alive with their users, but are
// not handed out again).
void kVR_Color_clearSharedMatches();

// How many matches the cache has built since the process started (for
// inspection).
std::size_t kVR_Color_sharedMatchesBuilt();
// How many of them were asked for by the calling thread (a batch's builds
// count for the thread that asked for the batch).
std::size_t kVR_Color_sharedMatchesBuiltInThisThread();

#endif

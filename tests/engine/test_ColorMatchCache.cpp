/*
 * Exercises the shared match cache: `kVR_Color_sharedMatch` hands out one `shared_ptr` per
 * distinct request key, and the tests check this by comparing pointers and differences of the
 * cumulative `kVR_Color_sharedMatchesBuilt` counter. The cache holds at most
 * `kVR_Color_sharedMatchCapacity` entries and drops the least recently used. A dropped match that
 * someone still holds stays valid and is handed out again, while one nobody holds is rebuilt. Most
 * tests clear the cache first so that counts and recency start from nothing, and
 * `kVR_Color_sharedMatches` answers a batch with one entry per request, in order.
 */
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorImage.h"
#include "engine/kVR_ColorMatch.h"
#include "engine/kVR_ColorMatchCache.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorSignatures.h"

#include "colorImageTestSamples.h"
#include "dcpTestBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

using Profile = std::unique_ptr<kVR_ColorProfileIF>;
using Image = std::unique_ptr<kVR_ColorImage>;
using Shared = std::shared_ptr<const kVR_ColorMatch>;

// Indexes passed to `kVR_Color_builtinProfile`, named for what each test uses them as.
enum Builtin { LabBuiltin = 0, AdobeRgb = 2, Srgb = 3, RommRgb = 4 };

Profile builtin(int index)
{
    return Profile(kVR_Color_builtinProfile(index));
}

// A camera source built from one 3x3 matrix; unlike the ICC profiles, its matches depend on the
// requested temperature, as the warm and cold cases below show.
Profile camera()
{
    const double m[9] = {0.7, -0.1, -0.05, -0.4, 1.2, 0.2, -0.1, 0.2, 0.6};
    DcpTestBuilder b;
    b.matrix(50721, m);
    return Profile(kVR_Color_profileFromData(b.build()));
}

// Defaults are intent 1, no temperature and no D50 white, so each call spells out only the key
// field it varies.
kVR_ColorMatchRequest request(const kVR_ColorProfileIF *source,
                              const kVR_ColorProfileIF *destination, int intent = 1,
                              double temperature = 0.0, bool whiteAsD50 = false)
{
    kVR_ColorMatchRequest r;
    r.source = source;
    r.destination = destination;
    r.intent = intent;
    r.cameraTemperature = temperature;
    r.sourceWhiteAsD50 = whiteAsD50;
    return r;
}

} // namespace

// One match per distinct key; equal keys (also from other profile objects of
// the same content) give the same object without building again.
TEST(ColorMatchCache, EqualRequestsShareOneMatch)
{
    // Clearing first lets the test rely on the cache holding only what it asks for below.
    kVR_Color_clearSharedMatches();
    Profile srgb = builtin(Srgb), srgbAgain = builtin(Srgb), adobe = builtin(AdobeRgb),
            lab = builtin(LabBuiltin), cam = camera();
    ASSERT_TRUE(srgb && srgbAgain && adobe && lab && cam);

    // The counter is cumulative across tests, so only differences from this snapshot are checked.
    const std::size_t before = kVR_Color_sharedMatchesBuilt();
    const Shared base = kVR_Color_sharedMatch(request(srgb.get(), adobe.get()));
    ASSERT_TRUE(base);
    EXPECT_TRUE(base->hasWorlds());
    EXPECT_EQ(kVR_Color_sharedMatch(request(srgb.get(), adobe.get())), base);
    // A separate profile object with the same content still finds the same match, so the key does
    // not depend on the object's address.
    EXPECT_EQ(kVR_Color_sharedMatch(request(srgbAgain.get(), adobe.get())), base);
    // A temperature means nothing to an ICC source.
    EXPECT_EQ(kVR_Color_sharedMatch(request(srgb.get(), adobe.get(), 1, 5000.0)), base);
    // Four lookups above, one build: every later lookup was a hit.
    EXPECT_EQ(kVR_Color_sharedMatchesBuilt() - before, 1u);

    struct Case
    {
        const char *name;
        kVR_ColorMatchRequest r;
    };
    const Case different[] = {
        {"other intent", request(srgb.get(), adobe.get(), 0)},
        {"intent 4", request(srgb.get(), adobe.get(), 4)},
        {"other destination", request(srgb.get(), lab.get())},
        {"other source", request(adobe.get(), srgb.get())},
        {"white as D50", request(srgb.get(), adobe.get(), 1, 0.0, true)},
    };
    // Each new match is compared with all earlier ones, so the five differing keys and the base
    // are proven pairwise distinct.
    std::vector<Shared> seen{base};
    for (const Case &c : different) {
        const Shared m = kVR_Color_sharedMatch(c.r);
        ASSERT_TRUE(m) << c.name;
        for (const Shared &other : seen)
            EXPECT_NE(m, other) << c.name;
        seen.push_back(m);
    }

    // With a camera source the temperature is part of the key, so 3000 and 7500 give two matches,
    // each reporting its own temperature.
    const Shared warm = kVR_Color_sharedMatch(request(cam.get(), srgb.get(), 1, 3000.0));
    const Shared cold = kVR_Color_sharedMatch(request(cam.get(), srgb.get(), 1, 7500.0));
    ASSERT_TRUE(warm && cold);
    EXPECT_NE(warm, cold);
    EXPECT_EQ(kVR_Color_sharedMatch(request(cam.get(), srgb.get(), 1, 3000.0)), warm);
    EXPECT_DOUBLE_EQ(warm->sourceTemperature(), 3000.0);
    EXPECT_DOUBLE_EQ(cold->sourceTemperature(), 7500.0);

    // A missing source or destination yields an empty pointer rather than a match.
    EXPECT_FALSE(kVR_Color_sharedMatch(request(nullptr, srgb.get())));
    EXPECT_FALSE(kVR_Color_sharedMatch(request(srgb.get(), nullptr)));
}

// The cache is bounded: the least recently used match goes first and is
// built again when asked for; a match in use stays valid.
TEST(ColorMatchCache, LeastRecentlyUsedLeaves)
{
    kVR_Color_clearSharedMatches();
    Profile srgb = builtin(Srgb), adobe = builtin(AdobeRgb);
    const Shared first = kVR_Color_sharedMatch(request(srgb.get(), adobe.get(), 0));
    const Shared second = kVR_Color_sharedMatch(request(srgb.get(), adobe.get(), 1));
    ASSERT_TRUE(first && second);
    // Fill the rest with matches of other white settings and intents.
    int made = 2;
    // Stops once `made` reaches capacity + 1. The loops offer 32 combinations, and the two skipped
    // ones are already counted in `made`, so at most 32 keys are ever counted.
    for (int intent = 0; intent < 4 && made < int(kVR_Color_sharedMatchCapacity) + 1; ++intent)
        for (const kVR_ColorProfileIF *from : {srgb.get(), adobe.get()})
            for (const kVR_ColorProfileIF *to : {srgb.get(), adobe.get()})
                for (bool d50 : {false, true}) {
                    // Skips the keys of `first` (intent 0) and `second` (intent 1) so each
                    // iteration adds a new entry.
                    if (from == srgb.get() && to == adobe.get() && !d50 && intent < 2)
                        continue;
                    if (made >= int(kVR_Color_sharedMatchCapacity) + 1)
                        break;
                    // Keep the second in use so it stays.
                    EXPECT_EQ(kVR_Color_sharedMatch(request(srgb.get(), adobe.get(), 1)), second);
                    // Each iteration touches `second` before inserting, so `second` is always more
                    // recent than `first`, which is never touched again.
                    ASSERT_TRUE(kVR_Color_sharedMatch(request(from, to, intent, 0.0, d50)));
                    ++made;
                }
    // Capacity + 1 distinct keys means exactly one entry had to leave, and by the order above that
    // is `first`.
    ASSERT_EQ(made, int(kVR_Color_sharedMatchCapacity) + 1);
    const std::size_t before = kVR_Color_sharedMatchesBuilt();
    EXPECT_EQ(kVR_Color_sharedMatch(request(srgb.get(), adobe.get(), 1)), second);
    // The one that left still converts for whoever holds it, and while it is
    // held it is handed out again instead of a second copy.
    Image in(kVR_Color_createImage(2, 1, kVR_Color_sigRgb, 8, 3, 0, false));
    Image out(kVR_Color_createImage(2, 1, kVR_Color_sigRgb, 8, 3, 0, false));
    // `first` left the list but the test's own reference keeps it usable.
    EXPECT_TRUE(first->convertPrepared(in.get(), out.get(), nullptr));
    // Still held, so the cache returns the same object instead of building a copy.
    EXPECT_EQ(kVR_Color_sharedMatch(request(srgb.get(), adobe.get(), 0)), first);
    EXPECT_EQ(kVR_Color_sharedMatchesBuilt(), before);
}

// A match that left the list and that nobody holds any more is gone: it is
// built again when asked for.
TEST(ColorMatchCache, AMatchNobodyHoldsIsBuiltAgain)
{
    kVR_Color_clearSharedMatches();
    Profile srgb = builtin(Srgb), adobe = builtin(AdobeRgb), romm = builtin(RommRgb);
    std::weak_ptr<const kVR_ColorMatch> first =
        kVR_Color_sharedMatch(request(srgb.get(), adobe.get(), 0));
    // The temporary `shared_ptr` is gone, so only the cache keeps the match alive here.
    ASSERT_FALSE(first.expired()); // the cache holds it
    const kVR_ColorProfileIF *profiles[] = {srgb.get(), adobe.get(), romm.get()};
    std::size_t made = 0;
    // 36 combinations minus the skipped key of `first`, cut off at exactly capacity new keys,
    // which forces `first` out.
    for (int intent = 0; intent < 4; ++intent)
        for (const kVR_ColorProfileIF *from : profiles)
            for (const kVR_ColorProfileIF *to : profiles)
                if (made < kVR_Color_sharedMatchCapacity
                    && !(intent == 0 && from == srgb.get() && to == adobe.get())) {
                    ASSERT_TRUE(kVR_Color_sharedMatch(request(from, to, intent)));
                    ++made;
                }
    ASSERT_EQ(made, kVR_Color_sharedMatchCapacity);
    // Out of the list and held by nobody, so the object is destroyed.
    EXPECT_TRUE(first.expired());
    const std::size_t before = kVR_Color_sharedMatchesBuilt();
    EXPECT_TRUE(kVR_Color_sharedMatch(request(srgb.get(), adobe.get(), 0)));
    // Asking again costs exactly one build.
    EXPECT_EQ(kVR_Color_sharedMatchesBuilt() - before, 1u);
}

// A shared match converts like a match of one's own, from several threads at
// once; a match that is not prepared refuses the const conversion.
TEST(ColorMatchCache, SharedMatchConvertsLikeAnOwnOne)
{
    Profile srgb = builtin(Srgb), romm = builtin(RommRgb);
    const Shared shared = kVR_Color_sharedMatch(request(srgb.get(), romm.get(), 4));
    ASSERT_TRUE(shared);
    std::unique_ptr<kVR_ColorMatch> own(kVR_Color_createMatch(srgb.get(), romm.get(), 4, -2, -2));
    const int n = 64;
    Image in(kVR_Color_createImage(n, 3, kVR_Color_sigRgb, 16, 3, 0, false));
    // Fills the samples with varied 16-bit values; the modulo keeps each within 0..65535.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < n; ++x)
            for (int c = 0; c < 3; ++c)
                setSample(*in, y, x, c, unsigned((x * 1031 + c * 20011 + y * 7) % 65536));
    Image expected(kVR_Color_createImage(n, 3, kVR_Color_sigRgb, 16, 3, 0, false));
    // A match made with `kVR_Color_createMatch` is not prepared yet, so the const path refuses.
    // `convertImage` then converts and produces the reference output.
    EXPECT_FALSE(own->convertPrepared(in.get(), expected.get(), nullptr));
    ASSERT_TRUE(own->convertImage(in.get(), expected.get(), nullptr));

    constexpr int threads = 4;
    std::vector<Image> outs;
    // `int` rather than `bool`: `vector<bool>` packs bits, so threads writing neighbouring slots
    // would touch the same byte.
    std::vector<int> ok(threads, 0);
    for (int t = 0; t < threads; ++t)
        outs.emplace_back(kVR_Color_createImage(n, 3, kVR_Color_sigRgb, 16, 3, 0, false));
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&, t] {
            // Every thread reads the same input and writes only its own output image and `ok`
            // slot.
            ok[std::size_t(t)] =
                shared->convertPrepared(in.get(), outs[std::size_t(t)].get(), nullptr);
        });
    for (auto &t : running)
        t.join();
    // Checked after all joins; each thread's output must equal the single-threaded reference
    // sample for sample.
    for (int t = 0; t < threads; ++t) {
        ASSERT_TRUE(ok[std::size_t(t)]);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < n; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(sampleAt(*outs[std::size_t(t)], y, x, c),
                              sampleAt(*expected, y, x, c));
    }
}

// Several requests at once: the missing ones are built in parallel from
// copies of the profiles; equal requests of one batch end as one match, and
// a later single request finds them.
TEST(ColorMatchCache, ABatchBuildsWhatIsMissingAtOnce)
{
    kVR_Color_clearSharedMatches();
    Profile srgb = builtin(Srgb), adobe = builtin(AdobeRgb), lab = builtin(LabBuiltin),
            romm = builtin(RommRgb);
    // Cached beforehand, so entry 0 of the batch must come back as this object without a build.
    const Shared cached = kVR_Color_sharedMatch(request(srgb.get(), adobe.get()));
    ASSERT_TRUE(cached);
    const std::size_t before = kVR_Color_sharedMatchesBuilt();
    // Entries 1 and 3 are equal and entry 4 has no source; the other three keys are distinct.
    const std::vector<kVR_ColorMatchRequest> requests = {
        request(srgb.get(), adobe.get()), request(srgb.get(), lab.get()),
        request(adobe.get(), romm.get(), 4), request(srgb.get(), lab.get()),
        request(nullptr, lab.get()),
    };
    const std::vector<Shared> matches = kVR_Color_sharedMatches(requests);
    ASSERT_EQ(matches.size(), requests.size());
    EXPECT_EQ(matches[0], cached);
    ASSERT_TRUE(matches[1] && matches[2]);
    // The duplicate within the batch resolves to a single match.
    EXPECT_EQ(matches[3], matches[1]);
    EXPECT_FALSE(matches[4]);
    EXPECT_TRUE(matches[2]->hasWorlds());
    // At least the two missing distinct keys were built.
    EXPECT_GE(kVR_Color_sharedMatchesBuilt() - before, 2u);
    const std::size_t after = kVR_Color_sharedMatchesBuilt();
    // Later single requests find the batch's matches without any further build.
    EXPECT_EQ(kVR_Color_sharedMatch(request(srgb.get(), lab.get())), matches[1]);
    EXPECT_EQ(kVR_Color_sharedMatch(request(adobe.get(), romm.get(), 4)), matches[2]);
    EXPECT_EQ(kVR_Color_sharedMatchesBuilt(), after);
}

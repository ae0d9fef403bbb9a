/*
 * Tests the colour worlds made by kVR_Color_createWorld from a source profile, a destination
 * profile and an intent. The tests cover which worlds are refused, how intents are mapped, how
 * images of various layouts, depths and channel counts are converted and clipped, how absolute
 * colorimetric treats media white, and the list methods such as rgbToLab. Helpers supply profiles:
 * built-ins by index, a press profile read from the source tree, a camera profile made with
 * DcpTestBuilder, and an in-memory Little CMS profile whose two intents differ. Expected values
 * are computed in the test from the srgbreference formulas. convertPixel sends one 16-bit pixel
 * through convertImage, so many checks compare single pixels.
 */
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorImage.h"
#include "engine/kVR_ColorLabEncoding.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorProfile_MAX.h"
#include "engine/kVR_ColorSignatures.h"
#include "engine/kVR_ColorWorld_MAX.h"

#include "dcpTestBuilder.h"
#include "srgbReference.h"
#include "colorImageTestSamples.h"
#include "test_ColorProfileFixtures.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace srgbreference;

using Profile = std::unique_ptr<kVR_ColorProfileIF>;
using World = std::unique_ptr<kVR_ColorWorldIF>;
using Image = std::unique_ptr<kVR_ColorImage>;

// Indices passed to kVR_Color_builtinProfile by the tests below.
enum Builtin { LabBuiltin = 0, XyzHub = 1, AdobeRgb = 2, Srgb = 3, RommRgb = 4 };

// Takes ownership of the returned pointer; a null result becomes an empty Profile, which the tests
// reject with ASSERT_TRUE.
Profile builtin(int index)
{
    return Profile(kVR_Color_builtinProfile(index));
}

Profile pressProfile()
{
    // TARVEL_SOURCE_DIR is joined with the path at compile time, so the file is read from the
    // source tree and not from the working directory.
    return Profile(kVR_Color_profileFromFile(
        QStringLiteral(TARVEL_SOURCE_DIR "/Resources/profiles/coated-offset-FOGRA39.icc")));
}

Profile cameraProfile()
{
    const double m[9] = {0.7, -0.1, -0.05, -0.4, 1.2, 0.2, -0.1, 0.2, 0.6};
    DcpTestBuilder b;
    b.matrix(50721, m);
    // RefusedWorlds uses this profile on each side of a world and expects both worlds to be
    // refused.
    return Profile(kVR_Color_profileFromData(b.build()));
}

// One pixel through a world: 16-bit in, 16-bit out.
std::vector<unsigned> convertPixel(const kVR_ColorWorldIF &world, std::uint32_t inSpace,
                                   const std::vector<unsigned> &in, std::uint32_t outSpace,
                                   int outChannels)
{
    // Both images are 1x1 with 16-bit samples; the source has one channel per input value.
    Image source(kVR_Color_createImage(1, 1, inSpace, 16, int(in.size()), 0, false));
    Image destination(kVR_Color_createImage(1, 1, outSpace, 16, outChannels, 0, false));
    for (int c = 0; c < int(in.size()); ++c)
        setSample(*source, 0, 0, c, in[std::size_t(c)]);
    // An empty result on refusal lets callers catch the failure by asserting a size of 3.
    if (!world.convertImage(source.get(), destination.get()))
        return {};
    std::vector<unsigned> out;
    for (int c = 0; c < outChannels; ++c)
        out.push_back(sampleAt(*destination, 0, 0, c));
    return out;
}

// An input profile whose perceptual table gives half the XYZ of its
// colorimetric table, so that the intent a world uses can be seen.
Profile twoIntentProfile()
{
    // Builds an RGB input profile in memory, with an XYZ connection space and only AToB tables, so
    // both intents go through the tables below.
    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(p, 4.3);
    cmsSetDeviceClass(p, cmsSigInputClass);
    cmsSetColorSpace(p, cmsSigRgbData);
    cmsSetPCS(p, cmsSigXYZData);
    cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    // Each table has identity curves, a diagonal matrix scaling every channel by k, and identity
    // curves again (null curve arguments give identity curves in Little CMS).
    auto table = [](double k) {
        cmsPipeline *lut = cmsPipelineAlloc(nullptr, 3, 3);
        const double m[9] = {k, 0, 0, 0, k, 0, 0, 0, k};
        cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
        cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocMatrix(nullptr, 3, 3, m, nullptr));
        cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
        return lut;
    };
    cmsPipeline *perceptual = table(0.5);
    cmsPipeline *colorimetric = table(1.0);
    // AToB0 is the perceptual table and AToB1 the colorimetric one; cmsWriteTag stores its own
    // copy, so the local pipelines are freed afterwards.
    cmsWriteTag(p, cmsSigAToB0Tag, perceptual);
    cmsWriteTag(p, cmsSigAToB1Tag, colorimetric);
    cmsPipelineFree(perceptual);
    cmsPipelineFree(colorimetric);
    return Profile(kVR_Color_profileFromData(profilefixtures::save(p)));
}

} // namespace

TEST(ColorWorld, RefusedWorlds)
{
    Profile srgb = builtin(Srgb), lab = builtin(LabBuiltin), camera = cameraProfile();
    ASSERT_TRUE(srgb && lab && camera);
    struct Case
    {
        const char *name;
        const kVR_ColorProfileIF *source, *destination;
        int intent;
    };
    // Intent 4 is refused, while other out-of-range values such as 5, -1 and 1000 are accepted; so
    // are all four of 0..3.
    const Case refused[] = {
        {"intent 4", srgb.get(), lab.get(), 4},
        {"camera source", camera.get(), lab.get(), 1},
        {"camera destination", srgb.get(), camera.get(), 0},
        {"no source", nullptr, lab.get(), 0},
        {"no destination", srgb.get(), nullptr, 0},
    };
    for (const Case &c : refused)
        EXPECT_EQ(World(kVR_Color_createWorld(c.source, c.destination, c.intent)), nullptr) << c.name;
    // Each of these intents must give a world; IntentMapping checks which transform it uses.
    for (int intent : {0, 1, 2, 3, 5, 7, 10, 15, -1, 1000})
        EXPECT_TRUE(World(kVR_Color_createWorld(srgb.get(), lab.get(), intent))) << intent;
}

// Intents other than 1, 2 and 3 are perceptual: the module never sees them
// (its own codes 10 and up would select other algorithms).
TEST(ColorWorld, IntentMapping)
{
    Profile twoIntents = twoIntentProfile(), hub = builtin(XyzHub);
    ASSERT_TRUE(twoIntents && hub);
    const std::vector<unsigned> grey = {32768, 32768, 32768};
    // Each call builds a new world; a refusal gives an empty vector, which fails the size
    // assertions.
    auto convert = [&](int intent) {
        World w(kVR_Color_createWorld(twoIntents.get(), hub.get(), intent));
        return w ? convertPixel(*w, kVR_Color_sigRgb, grey, kVR_Color_sigXyz, 3)
                 : std::vector<unsigned>();
    };
    const std::vector<unsigned> perceptual = convert(0), colorimetric = convert(1);
    ASSERT_EQ(perceptual.size(), 3u);
    ASSERT_EQ(colorimetric.size(), 3u);
    // The perceptual table halves XYZ: if the colorimetric X is 20000, the perceptual X must lie
    // in 9998..10002.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(double(perceptual[std::size_t(c)]), colorimetric[std::size_t(c)] / 2.0, 2.0);
    // Intent 4 is left out because no world is made for it.
    for (int intent : {5, 7, 10, 12, -1, 1000})
        EXPECT_EQ(convert(intent), perceptual) << intent;
}

// The image's channel count, limited by its colour space, must cover its
// side of the transform; further source channels are ignored and further
// destination channels become 0.
TEST(ColorWorld, ChannelLayouts)
{
    Profile srgb = builtin(Srgb), press = pressProfile();
    ASSERT_TRUE(srgb && press);
    World w(kVR_Color_createWorld(srgb.get(), press.get(), 1));
    ASSERT_TRUE(w);

    // The two RGB sources hold the same colours; the second also has a fourth channel set to 255,
    // which must not change the result.
    Image plain(kVR_Color_createImage(2, 1, kVR_Color_sigRgb, 8, 3, 0, false));
    Image four(kVR_Color_createImage(2, 1, kVR_Color_sigRgb, 8, 4, 0, false));
    const unsigned colours[2][3] = {{200, 30, 90}, {10, 250, 120}};
    for (int x = 0; x < 2; ++x) {
        for (int c = 0; c < 3; ++c) {
            setSample(*plain, 0, x, c, colours[x][c]);
            setSample(*four, 0, x, c, colours[x][c]);
        }
        setSample(*four, 0, x, 3, 255);
    }
    // The fifth channel of cmyk5 starts at 0xFFFF, so the check below sees that conversion sets it
    // to 0.
    Image cmyk(kVR_Color_createImage(2, 1, kVR_Color_sigCmyk, 16, 4, 0, false));
    Image cmyk5(kVR_Color_createImage(2, 1, kVR_Color_sigCmyk, 16, 5, 0, false));
    for (int x = 0; x < 2; ++x)
        setSample(*cmyk5, 0, x, 4, 0xFFFF);
    ASSERT_TRUE(w->convertImage(plain.get(), cmyk.get()));
    ASSERT_TRUE(w->convertImage(four.get(), cmyk5.get()));
    for (int x = 0; x < 2; ++x) {
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(sampleAt(*cmyk5, 0, x, c), sampleAt(*cmyk, 0, x, c));
        EXPECT_EQ(sampleAt(*cmyk5, 0, x, 4), 0u);
    }

    // Too few channels for a side, or a colour space without channels.
    struct Case
    {
        const char *name;
        std::uint32_t sourceSpace;
        int sourceChannels;
        std::uint32_t destinationSpace;
        int destinationChannels;
        bool accepted;
    };
    // The world is RGB to CMYK, so a side needs 3 or 4 channels. An RGB space counts 3 of an
    // image's channels, so a destination with an RGB space and 4 channels is refused. The 'HSL '
    // signature gives no count. With no signature the image's own count is used: 6 covers CMYK and
    // 3 does not.
    const Case cases[] = {
        {"two source channels", kVR_Color_sigRgb, 2, kVR_Color_sigCmyk, 4, false},
        {"three destination channels", kVR_Color_sigRgb, 3, kVR_Color_sigCmyk, 3, false},
        {"source space counts three of four", kVR_Color_sigRgb, 4, kVR_Color_sigCmyk, 4, true},
        {"destination space counts three of four", kVR_Color_sigRgb, 3, kVR_Color_sigRgb, 4, false},
        {"source space without channels", kVR_Color_sig('H', 'L', 'S', ' '), 3, kVR_Color_sigCmyk, 4, false},
        {"no source space: the count", kVR_Color_noSignature, 4, kVR_Color_sigCmyk, 4, true},
        {"no destination space: the count", kVR_Color_sigRgb, 3, kVR_Color_noSignature, 6, true},
        {"no destination space, too few", kVR_Color_sigRgb, 3, kVR_Color_noSignature, 3, false},
    };
    for (const Case &c : cases) {
        Image s(kVR_Color_createImage(2, 1, c.sourceSpace, 8, c.sourceChannels, 0, false));
        Image d(kVR_Color_createImage(2, 1, c.destinationSpace, 8, c.destinationChannels, 0, false));
        EXPECT_EQ(w->convertImage(s.get(), d.get()), c.accepted) << c.name;
    }
}

TEST(ColorWorld, GeometryAndDepthRefusals)
{
    Profile srgb = builtin(Srgb), lab = builtin(LabBuiltin);
    World w(kVR_Color_createWorld(srgb.get(), lab.get(), 1));
    ASSERT_TRUE(w);
    struct Case
    {
        const char *name;
        int sourceWidth, sourceHeight, sourceBits, destinationWidth, destinationHeight,
            destinationBits;
    };
    // Each case has matching dimensions except the one under test; 32-bit samples are refused on
    // either side.
    const Case cases[] = {
        {"heights differ", 3, 2, 8, 3, 3, 16},
        {"widths differ", 3, 2, 8, 2, 2, 16},
        {"float source", 3, 2, 32, 3, 2, 16},
        {"float destination", 3, 2, 16, 3, 2, 32},
    };
    for (const Case &c : cases) {
        Image s(kVR_Color_createImage(c.sourceWidth, c.sourceHeight, kVR_Color_sigRgb, c.sourceBits, 3, 0, false));
        Image d(kVR_Color_createImage(c.destinationWidth, c.destinationHeight, kVR_Color_sigLab,
                                      c.destinationBits, 3, 0, false));
        // Source bytes are all 0x7F, so any write into the destination would show as a non-zero
        // byte.
        for (int y = 0; y < c.sourceHeight; ++y)
            for (int x = 0; x < c.sourceWidth; ++x)
                for (int ch = 0; ch < 3; ++ch)
                    std::memset(s->samplePointer(y, x, ch), 0x7F, std::size_t(s->bytesPerSample()));
        EXPECT_FALSE(w->convertImage(s.get(), d.get())) << c.name;
        // This check expects createImage to give a zero-filled buffer, so every byte still being
        // zero means nothing was written.
        const auto *bytes = d->samplePointer(0, 0, 0);
        EXPECT_TRUE(std::all_of(bytes, bytes + d->bufferSize(), [](unsigned char b) { return b == 0; }))
            << c.name << ": the destination was written";
    }
    // Null images are refused, but a 0x0 pair is accepted, since there is nothing to convert.
    EXPECT_FALSE(w->convertImage(nullptr, nullptr));
    Image empty(kVR_Color_createImage(0, 0, kVR_Color_sigRgb, 8, 3, 0, false));
    Image emptyLab(kVR_Color_createImage(0, 0, kVR_Color_sigLab, 16, 3, 0, false));
    EXPECT_TRUE(w->convertImage(empty.get(), emptyLab.get()));
}

// 8-bit samples are widened by 257 and rounded back: an identity transform
// returns every 8-bit value unchanged, and 16-bit values near v x 257 (within
// what the profile's 1024-entry curves and their inverse give).
TEST(ColorWorld, EightBitSamplesRoundTrip)
{
    Profile srgb = builtin(Srgb);
    // Two separate sRGB instances, so the world maps between two profile objects and not one
    // profile to itself.
    Profile again = builtin(Srgb);
    World w(kVR_Color_createWorld(srgb.get(), again.get(), 1));
    ASSERT_TRUE(w);
    Image grey(kVR_Color_createImage(256, 1, kVR_Color_sigRgb, 8, 3, 0, false));
    for (int x = 0; x < 256; ++x)
        for (int c = 0; c < 3; ++c)
            setSample(*grey, 0, x, c, unsigned(x));
    Image out8(kVR_Color_createImage(256, 1, kVR_Color_sigRgb, 8, 3, 0, true));
    Image out16(kVR_Color_createImage(256, 1, kVR_Color_sigRgb, 16, 3, 0, false));
    ASSERT_TRUE(w->convertImage(grey.get(), out8.get()));
    ASSERT_TRUE(w->convertImage(grey.get(), out16.get()));
    for (int x = 0; x < 256; ++x)
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(sampleAt(*out8, 0, x, c), unsigned(x));
            // 8 levels of slack around v x 257: for x = 128 the result must lie in 32888..32904.
            EXPECT_NEAR(double(sampleAt(*out16, 0, x, c)), x * 257.0, 8.0);
        }
}

// Results outside the destination's gamut are limited to 0..1 of the
// encoding before they are stored: a byte never wraps. Which channels leave
// 0..1 is computed here from the sRGB definition.
TEST(ColorWorld, OutOfGamutResultsAreClipped)
{
    Profile lab = builtin(LabBuiltin), srgb = builtin(Srgb);
    World w(kVR_Color_createWorld(lab.get(), srgb.get(), 1));
    ASSERT_TRUE(w);
    const kVR_ColorimetryIF::LabColor colours[] = {
        {50.0, 120.0, 120.0}, {60.0, -120.0, 80.0}, {30.0, 40.0, -120.0}, {95.0, 0.0, 120.0},
        {55.0, -40.0, 20.0}};
    // Inverting the sRGB-to-PCS matrix maps D50 XYZ back to linear sRGB.
    const Mat toLinear = inverse(srgbToPcs());
    // The sRGB encoding: linear below 0.0031308, otherwise a 1/2.4 power with offset.
    auto encode = [](double linear) {
        return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    };
    int below = 0, above = 0;
    for (const auto &colour : colours) {
        Image in(kVR_Color_createImage(1, 1, kVR_Color_sigLab, 16, 3, 0, false));
        std::uint16_t words[3];
        kVR_Color_encodeLab16(colour, words);
        for (int c = 0; c < 3; ++c)
            setSample(*in, 0, 0, c, words[c]);
        Image out8(kVR_Color_createImage(1, 1, kVR_Color_sigRgb, 8, 3, 0, false));
        Image out16(kVR_Color_createImage(1, 1, kVR_Color_sigRgb, 16, 3, 0, false));
        ASSERT_TRUE(w->convertImage(in.get(), out8.get()));
        ASSERT_TRUE(w->convertImage(in.get(), out16.get()));
        const double labList[3] = {colour.L, colour.a, colour.b};
        double listed[3];
        ASSERT_TRUE(w->labToRgb(labList, listed, 1));

        // Lab to XYZ (D50) to linear sRGB.
        const kVR_ColorimetryIF::LabColor decoded = kVR_Color_decodeLab16(words);
        // The inverse of the CIE Lab f function; below 6/29 it is linear, not a cube.
        auto finv = [](double t) {
            return t > 6.0 / 29.0 ? t * t * t : 3.0 * (6.0 / 29.0) * (6.0 / 29.0) * (t - 4.0 / 29.0);
        };
        const double fy = (decoded.L + 16.0) / 116.0;
        const Vec xyz = {pcsD50[0] * finv(fy + decoded.a / 500.0), pcsD50[1] * finv(fy),
                         pcsD50[2] * finv(fy - decoded.b / 200.0)};
        const Vec linear = mul(toLinear, xyz);
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE(::testing::Message() << "L " << colour.L << " a " << colour.a << " b "
                                              << colour.b << " channel " << c << " linear "
                                              << linear[std::size_t(c)]);
            // Clamping comes before encoding: linear -0.2 expects 0, and linear 1.3 expects 1.0,
            // which is 255 or 65535.
            const double expected = encode(std::min(1.0, std::max(0.0, linear[std::size_t(c)])));
            below += linear[std::size_t(c)] < 0.0;
            above += linear[std::size_t(c)] > 1.0;
            // The list runs the complete pipeline; images go through the
            // module's optimised table, a few levels off inside the gamut,
            // exact where a channel is clipped.
            EXPECT_NEAR(listed[std::size_t(c)], expected, 40.0 / 65535.0);
            const bool clipped = linear[std::size_t(c)] < 0.0 || linear[std::size_t(c)] > 1.0;
            // A clipped channel must be within 0.6 of a level, so it must be exact after rounding;
            // unclipped ones may be 4 levels off.
            EXPECT_NEAR(double(sampleAt(*out8, 0, 0, c)), expected * 255.0, clipped ? 0.6 : 4.0);
            EXPECT_NEAR(double(sampleAt(*out16, 0, 0, c)), expected * 65535.0,
                        clipped ? 40.0 : 1100.0);
        }
    }
    // The cases do leave the gamut on both sides.
    EXPECT_GE(below, 3);
    EXPECT_GE(above, 2);
}

// Under absolute colorimetric the media white of a version-2 display
// profile is D50, whatever it states (the built-in sRGB and Adobe RGB state
// D65): their white reaches the XYZ hub as D50. The same profile read as
// version 4 keeps the D65 it states, and so does a press profile its paper.
TEST(ColorWorld, AbsoluteColorimetricTakesD50ForVersion2Displays)
{
    Profile hub = builtin(XyzHub);
    const Vec d65 = xyOf(0.3127, 0.3290);
    const Vec paper = {0.8448, 0.8763, 0.7462}; // the press profile's media white
    // asVersion4 applied to a built-in profile's bytes gives the same profile marked as version 4.
    const auto v4 = [](int index) {
        return Profile(kVR_Color_profileFromData(
            profilefixtures::asVersion4(kVR_Color_builtinProfileData(index))));
    };
    struct Case
    {
        const char *name;
        std::function<Profile()> profile;
        int intent;
        Vec white;
    };
    const Case cases[] = {
        {"sRGB", [] { return builtin(Srgb); }, 3, pcsD50},
        {"sRGB", [] { return builtin(Srgb); }, 1, pcsD50},
        {"sRGB", [] { return builtin(Srgb); }, 0, pcsD50},
        {"Adobe RGB", [] { return builtin(AdobeRgb); }, 3, pcsD50},
        {"ROMM RGB", [] { return builtin(RommRgb); }, 3, pcsD50},
        {"sRGB as version 4", [&] { return v4(Srgb); }, 3, d65},
        {"sRGB as version 4", [&] { return v4(Srgb); }, 1, pcsD50},
        {"Adobe RGB as version 4", [&] { return v4(AdobeRgb); }, 3, d65},
        {"press", [] { return pressProfile(); }, 3, paper},
        {"press", [] { return pressProfile(); }, 1, pcsD50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << ", intent " << c.intent);
        Profile source = c.profile();
        ASSERT_TRUE(source);
        const bool cmyk = source->colorSpace() == kVR_Color_sigCmyk;
        World w(kVR_Color_createWorld(source.get(), hub.get(), c.intent));
        ASSERT_TRUE(w);
        // For CMYK, zero ink is the paper, so its XYZ is the media white; for RGB, full-scale
        // white is used.
        const std::vector<unsigned> xyz =
            cmyk ? convertPixel(*w, kVR_Color_sigCmyk, {0, 0, 0, 0}, kVR_Color_sigXyz, 3)
                 : convertPixel(*w, kVR_Color_sigRgb, {65535, 65535, 65535}, kVR_Color_sigXyz, 3);
        ASSERT_EQ(xyz.size(), 3u);
        // A stored value v means v / 32768, so 32768 stands for 1.0 and 2e-3 is about 66 levels.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(xyz[std::size_t(i)] / 32768.0, c.white[std::size_t(i)], 2e-3)
                << "component " << i;
    }
    // Back again: D50 from the hub is the sRGB white under absolute
    // colorimetric, D65 that of the version-4 reading.
    const struct
    {
        Profile profile;
        Vec white;
    } backs[] = {{builtin(Srgb), pcsD50}, {v4(Srgb), d65}};
    for (const auto &b : backs) {
        ASSERT_TRUE(b.profile);
        World back(kVR_Color_createWorld(hub.get(), b.profile.get(), 3));
        ASSERT_TRUE(back);
        const std::vector<unsigned> rgb = convertPixel(
            *back, kVR_Color_sigXyz,
            {unsigned(std::lround(b.white[0] * 32768)), 32768u,
             unsigned(std::lround(b.white[2] * 32768))},
            kVR_Color_sigRgb, 3);
        ASSERT_EQ(rgb.size(), 3u);
        for (unsigned v : rgb)
            EXPECT_NEAR(double(v), 65535.0, 80.0);
    }
}

// Worlds are built from the parsed profile, so tags changed with setXyzTag
// beforehand are used.
TEST(ColorWorld, ChangedTagsReachTheWorld)
{
    // Of version 4, so that the media white counts under absolute
    // colorimetric.
    Profile hub = builtin(XyzHub);
    Profile srgb(kVR_Color_profileFromData(
        profilefixtures::asVersion4(kVR_Color_builtinProfileData(Srgb))));
    ASSERT_TRUE(srgb);
    const double half[3] = {0.5, 0.5, 0.5};
    // The media white is set to 0.5 in each component; under intent 3 the RGB white must then
    // reach the hub as 0.5.
    ASSERT_TRUE(srgb->setXyzTag(kVR_Color_tagMediaWhite, half, nullptr));
    World absolute(kVR_Color_createWorld(srgb.get(), hub.get(), 3));
    ASSERT_TRUE(absolute);
    std::vector<unsigned> xyz =
        convertPixel(*absolute, kVR_Color_sigRgb, {65535, 65535, 65535}, kVR_Color_sigXyz, 3);
    ASSERT_EQ(xyz.size(), 3u);
    for (unsigned v : xyz)
        EXPECT_NEAR(v / 32768.0, 0.5, 2e-3);

    const double red[3] = {0.2, 0.1, 0.05};
    // The red colorant changes; under intent 1 full red (65535, 0, 0) must then give these XYZ
    // values within 1e-3.
    ASSERT_TRUE(srgb->setXyzTag(kVR_Color_tagRedColorant, red, nullptr));
    World relative(kVR_Color_createWorld(srgb.get(), hub.get(), 1));
    ASSERT_TRUE(relative);
    xyz = convertPixel(*relative, kVR_Color_sigRgb, {65535, 0, 0}, kVR_Color_sigXyz, 3);
    ASSERT_EQ(xyz.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(xyz[std::size_t(i)] / 32768.0, red[i], 1e-3);
}

// The sRGB primaries, secondaries, white, black and a grey through the
// built-in sRGB and Lab profiles, against Lab computed here from the sRGB
// definition: within 0.05 of CIE76, as images of both depths and as lists.
TEST(ColorWorld, KnownSrgbColoursToLab)
{
    Profile srgb = builtin(Srgb), lab = builtin(LabBuiltin);
    World w(kVR_Color_createWorld(srgb.get(), lab.get(), 1));
    ASSERT_TRUE(w);
    const std::vector<Vec> colours = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1},
                                      {1, 0, 1}, {1, 1, 1}, {0, 0, 0}, {128 / 255.0, 128 / 255.0, 128 / 255.0}};
    const int n = int(colours.size());
    Image in8(kVR_Color_createImage(n, 1, kVR_Color_sigRgb, 8, 3, 0, false));
    Image in16(kVR_Color_createImage(n, 1, kVR_Color_sigRgb, 16, 3, 0, false));
    std::vector<double> list;
    for (int x = 0; x < n; ++x)
        for (int c = 0; c < 3; ++c) {
            const double v = colours[std::size_t(x)][std::size_t(c)];
            setSample(*in8, 0, x, c, unsigned(std::lround(v * 255)));
            setSample(*in16, 0, x, c, unsigned(std::lround(v * 65535)));
            list.push_back(v);
        }
    // Both outputs are 16-bit Lab; only the input depth differs, so out8 and out16 compare 8-bit
    // and 16-bit sources.
    Image out8(kVR_Color_createImage(n, 1, kVR_Color_sigLab, 16, 3, 0, false));
    Image out16(kVR_Color_createImage(n, 1, kVR_Color_sigLab, 16, 3, 0, false));
    ASSERT_TRUE(w->convertImage(in8.get(), out8.get()));
    ASSERT_TRUE(w->convertImage(in16.get(), out16.get()));
    // Filled with -1 so that any entry left unwritten would fail the comparison.
    std::vector<double> listLab(std::size_t(3 * n), -1.0);
    ASSERT_TRUE(w->rgbToLab(list.data(), listLab.data(), n));
    // Reads three 16-bit Lab words from an image pixel and decodes them to L, a, b.
    auto decoded = [](const kVR_ColorImage &image, int x) {
        std::uint16_t words[3];
        for (int c = 0; c < 3; ++c)
            words[c] = std::uint16_t(sampleAt(image, 0, x, c));
        const kVR_ColorimetryIF::LabColor lab = kVR_Color_decodeLab16(words);
        return Vec{lab.L, lab.a, lab.b};
    };
    for (int x = 0; x < n; ++x) {
        const Vec expected = srgbToLab(colours[std::size_t(x)]);
        SCOPED_TRACE(::testing::Message() << "colour " << x << ": expected L " << expected[0]
                                          << " a " << expected[1] << " b " << expected[2]);
        EXPECT_LT(deltaE76(decoded(*out8, x), expected), 0.05);
        EXPECT_LT(deltaE76(decoded(*out16, x), expected), 0.05);
        const Vec fromList = {listLab[std::size_t(3 * x)], listLab[std::size_t(3 * x + 1)],
                              listLab[std::size_t(3 * x + 2)]};
        EXPECT_LT(deltaE76(fromList, expected), 0.05);
    }
}

TEST(ColorWorld, ListConversions)
{
    Profile srgb = builtin(Srgb), lab = builtin(LabBuiltin), hub = builtin(XyzHub),
            adobe = builtin(AdobeRgb), press = pressProfile();
    ASSERT_TRUE(srgb && lab && hub && adobe && press);
    // One world for each direction, so every list method is run on a world whose colour spaces
    // match it.
    World toLab(kVR_Color_createWorld(srgb.get(), lab.get(), 1));
    World fromLab(kVR_Color_createWorld(lab.get(), srgb.get(), 1));
    World toXyz(kVR_Color_createWorld(srgb.get(), hub.get(), 1));
    World fromXyz(kVR_Color_createWorld(hub.get(), srgb.get(), 1));
    World toAdobe(kVR_Color_createWorld(srgb.get(), adobe.get(), 1));
    World labToPress(kVR_Color_createWorld(lab.get(), press.get(), 1));
    World pressToLab(kVR_Color_createWorld(press.get(), lab.get(), 1));
    World xyzToPress(kVR_Color_createWorld(hub.get(), press.get(), 1));
    World pressToXyz(kVR_Color_createWorld(press.get(), hub.get(), 1));
    ASSERT_TRUE(toLab && fromLab && toXyz && fromXyz && toAdobe && labToPress && pressToLab &&
                xyzToPress && pressToXyz);

    const std::vector<double> rgb = {0.9, 0.2, 0.3, 0.1, 0.6, 0.4, 0.5, 0.5, 0.5};
    std::vector<double> labs(9), back(9), xyz(9);
    ASSERT_TRUE(toLab->rgbToLab(rgb.data(), labs.data(), 3));
    // Round trip through Lab; each channel must come back within 2e-3 of its input.
    ASSERT_TRUE(fromLab->labToRgb(labs.data(), back.data(), 3));
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(back[std::size_t(i)], rgb[std::size_t(i)], 2e-3) << i;

    // XYZ lists are on the scale where the white's Y is 100.
    const double white[3] = {1, 1, 1};
    ASSERT_TRUE(toXyz->rgbToXyz(white, xyz.data(), 1));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(xyz[std::size_t(i)], 100.0 * pcsD50[std::size_t(i)], 0.05);
    ASSERT_TRUE(toXyz->rgbToXyz(rgb.data(), xyz.data(), 3));
    ASSERT_TRUE(fromXyz->xyzToRgb(xyz.data(), back.data(), 3));
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(back[std::size_t(i)], rgb[std::size_t(i)], 2e-3) << i;

    // In place and out of place agree.
    std::vector<double> adobeOut(9), inPlace = rgb;
    ASSERT_TRUE(toAdobe->rgbToRgb(rgb.data(), adobeOut.data(), 3));
    ASSERT_TRUE(toAdobe->rgbToRgbInPlace(inPlace.data(), 3));
    EXPECT_EQ(inPlace, adobeOut);
    // The output must differ from the input, so that the in-place match above is not a no-op.
    EXPECT_NE(adobeOut, rgb);

    // CMYK: four values per colour, in 0..1.
    std::vector<double> cmyk(12), labBack(9), xyzBack(9);
    ASSERT_TRUE(labToPress->labToCmyk(labs.data(), cmyk.data(), 3));
    for (double v : cmyk) {
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0);
    }
    ASSERT_TRUE(pressToLab->cmykToLab(cmyk.data(), labBack.data(), 3));
    for (int i = 0; i < 3; ++i)
        EXPECT_LT(deltaE76({labBack[3 * i], labBack[3 * i + 1], labBack[3 * i + 2]},
                           {labs[3 * i], labs[3 * i + 1], labs[3 * i + 2]}), 3.0) << i;
    ASSERT_TRUE(xyzToPress->xyzToCmyk(xyz.data(), cmyk.data(), 3));
    ASSERT_TRUE(pressToXyz->cmykToXyz(cmyk.data(), xyzBack.data(), 3));
    // On the XYZ scale, where white is 100, a tolerance of 2 allows a 2% error of full scale.
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(xyzBack[std::size_t(i)], xyz[std::size_t(i)], 2.0) << i;

    // Lists must match the world's colour spaces; refusals write nothing.
    std::vector<double> untouched(12, -7.0);
    struct Case
    {
        const char *name;
        std::function<bool()> call;
    };
    // Each call uses a method whose spaces do not match the world, a count below 1, or a null
    // buffer.
    const Case refused[] = {
        {"labToCmyk on RGB to Lab", [&] { return toLab->labToCmyk(labs.data(), untouched.data(), 3); }},
        {"labToRgb on RGB to Lab", [&] { return toLab->labToRgb(labs.data(), untouched.data(), 3); }},
        {"rgbToXyz on RGB to Lab", [&] { return toLab->rgbToXyz(rgb.data(), untouched.data(), 3); }},
        {"rgbToRgb on RGB to Lab", [&] { return toLab->rgbToRgb(rgb.data(), untouched.data(), 3); }},
        {"cmykToLab on Lab to CMYK", [&] { return labToPress->cmykToLab(cmyk.data(), untouched.data(), 3); }},
        {"xyzToRgb on RGB to XYZ", [&] { return toXyz->xyzToRgb(xyz.data(), untouched.data(), 3); }},
        {"no colours", [&] { return toLab->rgbToLab(rgb.data(), untouched.data(), 0); }},
        {"negative count", [&] { return toLab->rgbToLab(rgb.data(), untouched.data(), -2); }},
        {"no input", [&] { return toLab->rgbToLab(nullptr, untouched.data(), 1); }},
        {"no output", [&] { return toLab->rgbToLab(rgb.data(), nullptr, 1); }},
    };
    for (const Case &c : refused)
        EXPECT_FALSE(c.call()) << c.name;
    // No result can be -7, so any write by a refused call would show here.
    for (double v : untouched)
        EXPECT_EQ(v, -7.0);
}

// Long lists are converted in pieces; every colour is converted.
TEST(ColorWorld, LongLists)
{
    Profile srgb = builtin(Srgb), lab = builtin(LabBuiltin);
    World w(kVR_Color_createWorld(srgb.get(), lab.get(), 1));
    ASSERT_TRUE(w);
    const int n = 200000;
    std::vector<double> rgb(std::size_t(3 * n)), labs(std::size_t(3 * n), -1.0);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            rgb[std::size_t(3 * i + c)] = ((i * (c + 3)) % 1000) / 999.0;
    ASSERT_TRUE(w->rgbToLab(rgb.data(), labs.data(), n));
    // Indices 65535, 65536 and 131072 are at and next to multiples of 65536, and n - 1 is the end
    // of the list.
    for (int i : {0, 65535, 65536, 131072, n - 1}) {
        double single[3];
        ASSERT_TRUE(w->rgbToLab(&rgb[std::size_t(3 * i)], single, 1));
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(labs[std::size_t(3 * i + c)], single[c]) << i;
    }
}

// Images of any layout: a reversed, padded, bottom-up source gives the same
// result as a plain one.
TEST(ColorWorld, ImagesOfAnyLayout)
{
    Profile srgb = builtin(Srgb), lab = builtin(LabBuiltin);
    World w(kVR_Color_createWorld(srgb.get(), lab.get(), 1));
    ASSERT_TRUE(w);
    const int width = 5, height = 3;
    Image plain(kVR_Color_createImage(width, height, kVR_Color_sigRgb, 16, 3, 0, false));
    // Bottom-up, reversed, one padding sample per pixel.
    std::vector<std::uint16_t> buffer(std::size_t(width * height * 4), 0xABCD);
    // A pixel is 8 bytes and a row 40 bytes, with no row padding.
    const qint64 pixel = 8, row = pixel * width;
    // Starts at the last row and 4 bytes into the pixel, with steps of -row per row, 8 per pixel
    // and -2 per sample. Channels 0, 1 and 2 are at byte offsets 4, 2 and 0, so the sample at
    // offset 6 (index 3, 7, ...) is never written.
    kVR_ColorImage odd(reinterpret_cast<unsigned char *>(buffer.data()) + row * (height - 1) + 4,
                       width, height, kVR_Color_sigRgb, 16, 3, -row, pixel, -2);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                // Varied values: at y = 0, x = 0, channel 1 gets 31337.
                const unsigned v = unsigned((y * 7919 + x * 104729 + c * 31337) % 65536);
                setSample(*plain, y, x, c, v);
                setSample(odd, y, x, c, v);
            }
    Image a(kVR_Color_createImage(width, height, kVR_Color_sigLab, 16, 3, 0, false));
    // Has the same depth as c8 but different arguments after the channel count; it must give the
    // same samples.
    Image b(kVR_Color_createImage(width, height, kVR_Color_sigLab, 8, 3, 1, true));
    Image c8(kVR_Color_createImage(width, height, kVR_Color_sigLab, 8, 3, 0, false));
    ASSERT_TRUE(w->convertImage(plain.get(), a.get()));
    ASSERT_TRUE(w->convertImage(&odd, b.get()));
    ASSERT_TRUE(w->convertImage(plain.get(), c8.get()));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The whole image converts as each of its pixels alone does; the
            // 8-bit result is the 16-bit one rounded.
            std::vector<unsigned> rgb;
            for (int c = 0; c < 3; ++c)
                rgb.push_back(sampleAt(*plain, y, x, c));
            const std::vector<unsigned> alone = convertPixel(*w, kVR_Color_sigRgb, rgb, kVR_Color_sigLab, 3);
            ASSERT_EQ(alone.size(), 3u);
            for (int c = 0; c < 3; ++c) {
                SCOPED_TRACE(testing::Message() << y << "," << x << "," << c);
                EXPECT_EQ(sampleAt(*a, y, x, c), alone[std::size_t(c)]);
                // The 8-bit result is within one level of the 16-bit one divided by 257.
                EXPECT_NEAR(double(sampleAt(*c8, y, x, c)), sampleAt(*a, y, x, c) / 257.0, 1.0);
                EXPECT_EQ(sampleAt(*b, y, x, c), sampleAt(*c8, y, x, c));
            }
        }
    // Indices 3, 7, 11, ... are the padding samples, which neither setSample nor the conversion
    // may change.
    for (std::size_t i = 3; i < buffer.size(); i += 4)
        EXPECT_EQ(buffer[i], 0xABCD) << "padding sample " << i;
}

// A world keeps what it needs: it converts after its profiles are gone, and
// in another thread than the one that made it.
TEST(ColorWorld, OutlivesItsProfilesAndMovesBetweenThreads)
{
    Profile srgb = builtin(Srgb), lab = builtin(LabBuiltin);
    World w(kVR_Color_createWorld(srgb.get(), lab.get(), 3));
    ASSERT_TRUE(w);
    const std::vector<unsigned> before =
        convertPixel(*w, kVR_Color_sigRgb, {65535, 0, 0}, kVR_Color_sigLab, 3);
    // Both profiles are freed before the world converts again.
    srgb.reset();
    lab.reset();
    std::vector<unsigned> after;
    // The lambda captures by reference; join() comes before 'after' is read, so the write in the
    // worker is done by then.
    std::thread worker([&] {
        after = convertPixel(*w, kVR_Color_sigRgb, {65535, 0, 0}, kVR_Color_sigLab, 3);
    });
    worker.join();
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(after, before);
}

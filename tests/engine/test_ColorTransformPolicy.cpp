/*
 * Tests the engine's policy for choosing Little CMS transform flags from the kind of link and the
 * use. It then checks that worlds built under that policy convert images close to an unoptimised
 * 16-bit reference transform, made directly with Little CMS from the same profiles' bytes. Helpers
 * lay a grid of source values out as one row of image samples and read the results back in list
 * encoding. Results that are not Lab are turned into Lab through a second world before being
 * compared in CIEDE2000. Further tests check that 8-bit output is rounded 16-bit output and that
 * one world gives identical results from several threads at once.
 */
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorDifference.h"
#include "engine/kVR_ColorImage.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorSignatures.h"
#include "engine/kVR_ColorTransformPolicy.h"
#include "engine/kVR_ColorWorld.h"

#include "colorImageTestSamples.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Profile = std::unique_ptr<kVR_ColorProfileIF>;
using World = std::unique_ptr<kVR_ColorWorldIF>;
using Image = std::unique_ptr<kVR_ColorImage>;

enum Builtin { LabBuiltin = 0, XyzHub = 1, AdobeRgb = 2, Srgb = 3 };

Profile builtin(int index)
{
    return Profile(kVR_Color_builtinProfile(index));
}

// Tests assert the result is non-null, so a missing or unreadable resource file fails at that
// assert.
Profile pressProfile()
{
    return Profile(kVR_Color_profileFromFile(
        QStringLiteral(TARVEL_SOURCE_DIR "/Resources/profiles/coated-offset-FOGRA39.icc")));
}

int channelsOf(std::uint32_t space)
{
    return kVR_Color_channelsOfColorSpace(space);
}

// A list conversion between the world's two spaces (complete pipeline).
bool convertList(const kVR_ColorWorldIF &w, std::uint32_t from, std::uint32_t to,
                 const double *in, double *out, int n)
{
    // Lab input goes to CMYK or RGB, and Lab output comes from CMYK or RGB. Any other space that
    // is not CMYK is treated as RGB. A pair with CMYK on one side and no Lab on either, such as
    // CMYK to RGB, returns false.
    const bool labIn = from == kVR_Color_sigLab, cmykIn = from == kVR_Color_sigCmyk;
    const bool labOut = to == kVR_Color_sigLab, cmykOut = to == kVR_Color_sigCmyk;
    if (labIn)
        return cmykOut ? w.labToCmyk(in, out, n) : w.labToRgb(in, out, n);
    if (labOut)
        return cmykIn ? w.cmykToLab(in, out, n) : w.rgbToLab(in, out, n);
    if (!cmykIn && !cmykOut)
        return w.rgbToRgb(in, out, n);
    return false;
}

// Every source value of a grid of `steps` points per channel, in the list
// encoding (device 0..1, Lab as L*, a*, b*).
std::vector<double> grid(std::uint32_t space, int steps)
{
    const int channels = channelsOf(space);
    std::vector<double> values;
    // The total is steps raised to the channel count: 33 steps over RGB gives 35937 points, and 21
    // over Lab gives 9261. steps must be at least 2, or the division below is by zero.
    int total = 1;
    for (int c = 0; c < channels; ++c)
        total *= steps;
    for (int i = 0; i < total; ++i) {
        // Point i is read as a number in base steps, with the lowest digit going to the first
        // channel. With steps 3 and i = 5, channel 0 gets 2 (t = 1.0), channel 1 gets 1 (t = 0.5)
        // and channel 2 gets 0. The first point is therefore all zeros and the last all ones,
        // which the black and white checks rely on.
        int rest = i;
        for (int c = 0; c < channels; ++c) {
            const double t = double(rest % steps) / double(steps - 1);
            rest /= steps;
            // L* runs from 0 to 100, and a* and b* run from -100 to 100.
            if (space == kVR_Color_sigLab)
                values.push_back(c == 0 ? 100.0 * t : -100.0 + 200.0 * t);
            else
                values.push_back(t);
        }
    }
    return values;
}

unsigned quantise(double v, int bits)
{
    // Any bit depth other than 8 is treated as 16. The value is clamped to 0..1 before rounding,
    // so 0.5 at 8 bits gives lround(127.5) = 128.
    const double top = bits == 8 ? 255.0 : 65535.0;
    return unsigned(std::lround(std::min(1.0, std::max(0.0, v)) * top));
}

// Image samples of list values (Lab in the engine's 16-bit encoding).
void fill(kVR_ColorImageIF &image, const std::vector<double> &values)
{
    const int channels = channelsOf(image.colorSpace());
    const bool lab = image.colorSpace() == kVR_Color_sigLab;
    for (int x = 0; x < image.width(); ++x)
        for (int c = 0; c < channels; ++c) {
            const double v = values[std::size_t(x) * std::size_t(channels) + std::size_t(c)];
            // L* is divided by 100, and a* and b* map through (v + 128) / 255. a* = -100 becomes
            // 28/255, about 0.11, and a* = 100 becomes 228/255.
            const double unit = !lab ? v : c == 0 ? v / 100.0 : (v + 128.0) / 255.0;
            setSample(image, 0, x, c, quantise(unit, image.bitsPerSample()));
        }
}

// The image's samples as list values, read back exactly.
std::vector<double> read(const kVR_ColorImageIF &image)
{
    const int channels = channelsOf(image.colorSpace());
    const bool lab = image.colorSpace() == kVR_Color_sigLab;
    const double top = image.is8Bit() ? 255.0 : 65535.0;
    std::vector<double> values;
    for (int x = 0; x < image.width(); ++x)
        for (int c = 0; c < channels; ++c) {
            // This is the exact inverse of fill's scaling, with no rounding, so each value read
            // back is what the sample holds.
            const double unit = sampleAt(image, 0, x, c) / top;
            values.push_back(!lab ? unit : c == 0 ? unit * 100.0 : unit * 255.0 - 128.0);
        }
    return values;
}

// The image through an unoptimised 16-bit transform of the module made here
// from the profiles' bytes (8-bit samples widened by 257, rounded back).
bool referenceConversion(const kVR_ColorProfileIF &source, const kVR_ColorProfileIF &destination,
                         const kVR_ColorImageIF &in, kVR_ColorImageIF &out)
{
    const QByteArray a = source.data(), b = destination.data();
    // Little CMS lets the profiles be closed once the transform has been created, so they are
    // closed before any failure check.
    cmsHPROFILE from = cmsOpenProfileFromMem(a.constData(), cmsUInt32Number(a.size()));
    cmsHPROFILE to = cmsOpenProfileFromMem(b.constData(), cmsUInt32Number(b.size()));
    cmsHTRANSFORM t = nullptr;
    // Both ends use a 2-byte formatter whatever the image depth. This gives a relative
    // colorimetric transform with optimisation turned off: the complete pipeline.
    if (from && to)
        t = cmsCreateTransform(from, cmsFormatterForColorspaceOfProfile(from, 2, FALSE), to,
                               cmsFormatterForColorspaceOfProfile(to, 2, FALSE),
                               INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    if (from)
        cmsCloseProfile(from);
    if (to)
        cmsCloseProfile(to);
    if (!t)
        return false;
    const int inChannels = channelsOf(in.colorSpace()), outChannels = channelsOf(out.colorSpace());
    std::vector<cmsUInt16Number> src(std::size_t(in.width()) * std::size_t(inChannels));
    std::vector<cmsUInt16Number> dst(std::size_t(in.width()) * std::size_t(outChannels));
    for (int x = 0; x < in.width(); ++x)
        for (int c = 0; c < inChannels; ++c)
            src[std::size_t(x * inChannels + c)] =
                cmsUInt16Number(sampleAt(in, 0, x, c) * (in.is8Bit() ? 257u : 1u));
    cmsDoTransform(t, src.data(), dst.data(), cmsUInt32Number(in.width()));
    cmsDeleteTransform(t);
    for (int x = 0; x < in.width(); ++x)
        for (int c = 0; c < outChannels; ++c) {
            const unsigned v = dst[std::size_t(x * outChannels + c)];
            // (v + 128) / 257 rounds to the nearest 8-bit level. 65535 gives 65663 / 257 = 255.49,
            // so 255, and 32896 gives 33024 / 257 = 128.49, so 128.
            setSample(out, 0, x, c, out.is8Bit() ? (v + 128u) / 257u : v);
        }
    return true;
}

} // namespace

// In this table, Image use with a Device source gets high-resolution precalculation. A CMYK source
// gets it only without black scaling, while Lab and XyzHub sources and every List use get the full
// pipeline. Shared transforms add NOCACHE. The one CMYK-to-CMYK image case without black scaling
// also sets a 29-point grid.
TEST(ColorTransformPolicy, FlagsFollowTheLinkAndTheUse)
{
    using S = kVR_ColorTransformSource;
    using U = kVR_ColorTransformUse;
    const std::uint32_t highRes = cmsFLAGS_HIGHRESPRECALC, full = cmsFLAGS_NOOPTIMIZE;
    struct Case
    {
        S source;
        bool cmykDestination, blackScaling;
        U use;
        bool shared;
        std::uint32_t flags;
    };
    const Case cases[] = {
        {S::Device, false, false, U::Image, false, highRes},
        {S::Device, true, false, U::Image, false, highRes},
        {S::Device, false, true, U::Image, false, highRes},
        {S::Device, false, false, U::Image, true, highRes | cmsFLAGS_NOCACHE},
        {S::Cmyk, false, false, U::Image, false, highRes},
        {S::Cmyk, true, false, U::Image, true,
         highRes | cmsFLAGS_GRIDPOINTS(29) | cmsFLAGS_NOCACHE},
        {S::Cmyk, false, true, U::Image, false, full},
        {S::Cmyk, true, true, U::Image, true, full | cmsFLAGS_NOCACHE},
        {S::Lab, false, false, U::Image, false, full},
        {S::Lab, true, false, U::Image, true, full | cmsFLAGS_NOCACHE},
        {S::XyzHub, false, false, U::Image, false, full},
        {S::XyzHub, false, false, U::Image, true, full | cmsFLAGS_NOCACHE},
        {S::Device, false, false, U::List, false, full},
        {S::Cmyk, true, false, U::List, false, full},
        {S::Lab, false, false, U::List, true, full | cmsFLAGS_NOCACHE},
        {S::XyzHub, false, false, U::List, false, full},
    };
    for (const Case &c : cases) {
        kVR_ColorTransformLink link;
        link.source = c.source;
        link.cmykDestination = c.cmykDestination;
        link.blackScaling = c.blackScaling;
        SCOPED_TRACE(testing::Message() << "source " << int(c.source) << ", CMYK destination "
                                        << c.cmykDestination << ", black scaling "
                                        << c.blackScaling << ", use " << int(c.use));
        EXPECT_EQ(kVR_Color_transformFlags(link, c.use, c.shared), c.flags);
        // A link and use count as optimised exactly when their flags hold the high-resolution
        // precalculation bit.
        EXPECT_EQ(kVR_Color_transformIsOptimised(link, c.use),
                  (c.flags & cmsFLAGS_HIGHRESPRECALC) != 0);
    }
}

// The link's ends are told from the profiles' colour spaces.
TEST(ColorTransformPolicy, LinksAreToldFromTheColourSpaces)
{
    using S = kVR_ColorTransformSource;
    struct Case
    {
        std::uint32_t from, to;
        bool blackScaling;
        S source;
        bool cmykDestination;
    };
    // CMYK, Lab and XYZ sources get their own kinds, while RGB, gray and six-colour sources all
    // count as Device. cmykDestination is set only for a CMYK destination, and black scaling
    // passes through unchanged.
    const Case cases[] = {
        {cmsSigRgbData, cmsSigCmykData, false, S::Device, true},
        {cmsSigGrayData, cmsSigRgbData, true, S::Device, false},
        {cmsSig6colorData, cmsSigLabData, false, S::Device, false},
        {cmsSigCmykData, cmsSigCmykData, false, S::Cmyk, true},
        {cmsSigCmykData, cmsSigRgbData, true, S::Cmyk, false},
        {cmsSigLabData, cmsSigRgbData, false, S::Lab, false},
        {cmsSigXYZData, cmsSigCmykData, false, S::XyzHub, true},
    };
    for (const Case &c : cases) {
        const kVR_ColorTransformLink link = kVR_Color_transformLinkOf(c.from, c.to, c.blackScaling);
        EXPECT_EQ(link.source, c.source) << std::hex << c.from;
        EXPECT_EQ(link.cmykDestination, c.cmykDestination) << std::hex << c.to;
        EXPECT_EQ(link.blackScaling, c.blackScaling);
    }
}

// Images through the worlds stay close to the complete pipeline over a dense
// grid of the source space, and white and black come out exactly. The
// optimised ones (RGB and CMYK sources) differ most at the middle of the
// optimiser's table cells near the press's gamut edges and in its darks
// (0.70 from sRGB at the 33-step grid's odd points, which lie there, 0.60
// from press to press; the means below 0.1); Lab sources take the complete
// pipeline.
TEST(ColorTransformPolicy, ImagesStayCloseToTheCompletePipeline)
{
    Profile srgb = builtin(Srgb), adobe = builtin(AdobeRgb), lab = builtin(LabBuiltin),
            press = pressProfile();
    ASSERT_TRUE(srgb && adobe && lab && press);
    struct Case
    {
        const char *name;
        const kVR_ColorProfileIF *source;
        const kVR_ColorProfileIF *destination;
        int inBits;
        int outBits;
        int steps;
        double tolerance; // CIEDE2000
    };
    // 0.8 CIEDE2000 covers the optimised worlds. Lab sources run the complete pipeline on both
    // sides, so they must agree to 0.001.
    const double optimised = 0.8, complete = 0.001;
    const Case cases[] = {
        {"sRGB 8 to press 8", srgb.get(), press.get(), 8, 8, 33, optimised},
        {"sRGB 16 to press 16", srgb.get(), press.get(), 16, 16, 33, optimised},
        {"sRGB 16 to Lab 16", srgb.get(), lab.get(), 16, 16, 33, optimised},
        {"Lab 16 to press 16", lab.get(), press.get(), 16, 16, 21, complete},
        {"Lab 16 to sRGB 16", lab.get(), srgb.get(), 16, 16, 21, complete},
        {"press 8 to sRGB 16", press.get(), srgb.get(), 8, 16, 13, optimised},
        {"press 8 to press 8", press.get(), press.get(), 8, 8, 14, optimised},
        {"Adobe RGB 16 to sRGB 16", adobe.get(), srgb.get(), 16, 16, 33, optimised},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t from = c.source->colorSpace(), to = c.destination->colorSpace();
        const int inChannels = channelsOf(from), outChannels = channelsOf(to);
        World w(kVR_Color_createWorld(c.source, c.destination, 1));
        // Device results go through a second world to the built-in Lab profile so they can be
        // compared as Lab. Lab destinations need no such world.
        World toLab(to == kVR_Color_sigLab ? nullptr
                                            : kVR_Color_createWorld(c.destination, lab.get(), 1));
        ASSERT_TRUE(w);
        ASSERT_TRUE(to == kVR_Color_sigLab || toLab);

        const std::vector<double> values = grid(from, c.steps);
        // Each grid point becomes one pixel of a single-row image.
        const int n = int(values.size()) / inChannels;
        Image in(kVR_Color_createImage(n, 1, from, c.inBits, inChannels, 0, false));
        Image out(kVR_Color_createImage(n, 1, to, c.outBits, outChannels, 0, false));
        ASSERT_TRUE(in && out);
        fill(*in, values);
        ASSERT_TRUE(w->convertImage(in.get(), out.get()));

        // The same inputs through the module's complete pipeline, in 16 bits.
        Image reference(kVR_Color_createImage(n, 1, to, 16, outChannels, 0, false));
        // The reference is fed the already quantised input image, so rounding the grid into
        // samples does not count as a difference.
        ASSERT_TRUE(referenceConversion(*c.source, *c.destination, *in, *reference));

        std::vector<double> imageLab = read(*out), referenceLab = read(*reference);
        // Result and reference pass through the same world to Lab, so both are measured by one
        // conversion.
        if (toLab) {
            std::vector<double> a(std::size_t(n) * 3), b(std::size_t(n) * 3);
            ASSERT_TRUE(convertList(*toLab, to, kVR_Color_sigLab, imageLab.data(), a.data(), n));
            ASSERT_TRUE(
                convertList(*toLab, to, kVR_Color_sigLab, referenceLab.data(), b.data(), n));
            imageLab.swap(a);
            referenceLab.swap(b);
        }
        double worst = 0.0, sum = 0.0;
        int worstAt = 0;
        for (int i = 0; i < n; ++i) {
            const double *p = &imageLab[std::size_t(i) * 3], *q = &referenceLab[std::size_t(i) * 3];
            const double d = kVR_Color_deltaE({p[0], p[1], p[2]}, {q[0], q[1], q[2]},
                                              kVR_Color_deltaE2000);
            // worstAt is kept only to report, on failure, the Lab value where the largest
            // difference occurred.
            if (d > worst)
                worstAt = i;
            worst = std::max(worst, d);
            sum += d;
        }
        std::printf("[ policy ] %-24s largest CIEDE2000 %.3f, mean %.4f\n", c.name, worst, sum / n);
        EXPECT_LE(worst, c.tolerance) << "at Lab " << referenceLab[std::size_t(worstAt) * 3] << " "
                              << referenceLab[std::size_t(worstAt) * 3 + 1] << " "
                              << referenceLab[std::size_t(worstAt) * 3 + 2];
        EXPECT_LE(sum / n, 0.1);

        // The grid's first point is black and its last white for device
        // sources: within the reference's own rounding (the optimiser puts
        // white exactly on the destination's white).
        if (from != kVR_Color_sigLab)
            for (int x : {0, n - 1})
                for (int ch = 0; ch < outChannels; ++ch) {
                    // 8-bit output must equal the reference rounded to 8 bits exactly, and 16-bit
                    // output may differ by one level.
                    const double expected = c.outBits == 8
                                                ? (sampleAt(*reference, 0, x, ch) + 128u) / 257u
                                                : sampleAt(*reference, 0, x, ch);
                    EXPECT_NEAR(double(sampleAt(*out, 0, x, ch)), expected, c.outBits == 8 ? 0 : 1)
                        << "pixel " << x << " channel " << ch;
                }
    }
}

// An 8-bit result is the 16-bit result of the same world rounded to 8 bits
// (within one level: the module rounds inside its 8-bit paths).
TEST(ColorTransformPolicy, EightBitResultsAreTheSixteenBitOnesRounded)
{
    Profile srgb = builtin(Srgb), lab = builtin(LabBuiltin), press = pressProfile();
    ASSERT_TRUE(srgb && lab && press);
    struct Case
    {
        const char *name;
        const kVR_ColorProfileIF *source;
        const kVR_ColorProfileIF *destination;
        int inBits;
        int steps;
    };
    const Case cases[] = {
        {"sRGB 8 to press", srgb.get(), press.get(), 8, 33},
        {"Lab 16 to sRGB", lab.get(), srgb.get(), 16, 21},
        {"press 8 to sRGB", press.get(), srgb.get(), 8, 13},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t from = c.source->colorSpace(), to = c.destination->colorSpace();
        const int outChannels = channelsOf(to);
        World w(kVR_Color_createWorld(c.source, c.destination, 1));
        ASSERT_TRUE(w);
        const std::vector<double> values = grid(from, c.steps);
        // Both outputs come from one world and one input image, so any gap between them comes only
        // from the output depth.
        const int n = int(values.size()) / channelsOf(from);
        Image in(kVR_Color_createImage(n, 1, from, c.inBits, channelsOf(from), 0, false));
        Image out8(kVR_Color_createImage(n, 1, to, 8, outChannels, 0, false));
        Image out16(kVR_Color_createImage(n, 1, to, 16, outChannels, 0, false));
        fill(*in, values);
        ASSERT_TRUE(w->convertImage(in.get(), out8.get()));
        ASSERT_TRUE(w->convertImage(in.get(), out16.get()));
        int worst = 0;
        // The 16-bit sample is rounded to 8 bits with the same (v + 128) / 257 rule as the
        // reference conversion before it is compared.
        for (int x = 0; x < n; ++x)
            for (int ch = 0; ch < outChannels; ++ch)
                worst = std::max(worst, std::abs(int(sampleAt(*out8, 0, x, ch)) -
                                                 int((sampleAt(*out16, 0, x, ch) + 128u) / 257u)));
        EXPECT_LE(worst, 1);
    }
}

// One world converts in several threads at once with the same results as in
// one.
TEST(ColorTransformPolicy, OneWorldServesSeveralThreads)
{
    Profile srgb = builtin(Srgb), press = pressProfile();
    ASSERT_TRUE(srgb && press);
    World w(kVR_Color_createWorld(srgb.get(), press.get(), 1));
    ASSERT_TRUE(w);
    const std::vector<double> values = grid(kVR_Color_sigRgb, 17);
    const int n = int(values.size()) / 3;
    Image in(kVR_Color_createImage(n, 1, kVR_Color_sigRgb, 16, 3, 0, false));
    fill(*in, values);
    // The expected output is made in one thread before any other thread starts, and the threads
    // must match it sample for sample.
    Image expected(kVR_Color_createImage(n, 1, kVR_Color_sigCmyk, 8, 4, 0, false));
    ASSERT_TRUE(w->convertImage(in.get(), expected.get()));

    constexpr int threads = 4;
    std::vector<Image> outs;
    for (int t = 0; t < threads; ++t)
        outs.emplace_back(kVR_Color_createImage(n, 1, kVR_Color_sigCmyk, 8, 4, 0, false));
    std::vector<int> ok(threads, 0);
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&, t] {
            for (int r = 0; r < 5; ++r)
                ok[std::size_t(t)] += w->convertImage(in.get(), outs[std::size_t(t)].get());
        });
    for (auto &t : running)
        t.join();
    for (int t = 0; t < threads; ++t) {
        EXPECT_EQ(ok[std::size_t(t)], 5);
        for (int x = 0; x < n; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(sampleAt(*outs[std::size_t(t)], 0, x, c), sampleAt(*expected, 0, x, c));
    }
}

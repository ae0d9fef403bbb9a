// The gamut-warning map of whole renderings through real profiles, checked
// against a floating-point round trip of the colour-management module with
// its complete pipeline, in the colorimetry of the device step's intent:
// what the press cannot print is marked, what it can is not.
#include "imageview/kVR_Tarvel_ConversionChain.h"
#include "imageview/kVR_Tarvel_GamutWarningMap.h"

#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorDifference.h"
#include "engine/kVR_ColorImage.h"
#include "engine/kVR_ColorMatch.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorSignatures.h"
#include "engine/syntheticProfiles.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using ImagePtr = std::unique_ptr<kVR_ColorImage>;
using Profile = std::unique_ptr<kVR_ColorProfileIF>;
using MatchPtr = std::unique_ptr<kVR_ColorMatch>;

enum Builtin { LabBuiltin = 0, AdobeRgb = 2, Srgb = 3 };

Profile pressProfile()
{
    return Profile(kVR_Color_profileFromFile(
        QStringLiteral(TARVEL_SOURCE_DIR "/Resources/profiles/coated-offset-FOGRA39.icc")));
}

// The sRGB display profile of Debian's icc-profiles-free: version 2, its
// media white D65.
Profile v2Srgb()
{
    return Profile(kVR_Color_profileFromFile(QStringLiteral("/usr/share/color/icc/sRGB.icc")));
}

// Adobe RGB (1998) compatible of Debian's colord-data: version 4.
Profile v4Adobe()
{
    return Profile(kVR_Color_profileFromFile(
        QStringLiteral("/usr/share/color/icc/colord/AdobeRGB1998.icc")));
}

// An RGB printer made here: version 4, primaries inside sRGB's, gamma 2.2,
// and the press's paper white (L* 95) as its media white.
Profile rgbPrinter()
{
    const cmsCIExyY d50 = {0.3457, 0.3585, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.60, 0.34, 1.0}, {0.32, 0.56, 1.0}, {0.17, 0.10, 1.0}};
    const cmsCIEXYZ paper = {0.8448, 0.8763, 0.7462};
    return Profile(kVR_Color_profileFromData(
        syntheticprofiles::gammaRgbProfile(d50, primaries, cmsSigOutputClass, paper)));
}

struct Rgb
{
    double r, g, b;
};

Rgb hsv(double h, double s, double v)
{
    const double c = v * s, hp = std::fmod(h, 360.0) / 60.0;
    const double x = c * (1.0 - std::fabs(std::fmod(hp, 2.0) - 1.0));
    Rgb o{0, 0, 0};
    if (hp < 1)
        o = {c, x, 0};
    else if (hp < 2)
        o = {x, c, 0};
    else if (hp < 3)
        o = {0, c, x};
    else if (hp < 4)
        o = {0, x, c};
    else if (hp < 5)
        o = {x, 0, c};
    else
        o = {c, 0, x};
    const double m = v - c;
    return {o.r + m, o.g + m, o.b + m};
}

// 240 hues across; down the rows the value rises from 5 % to full at full
// saturation, then the saturation falls to 0.
Rgb ramp(int x, int y, int width, int height)
{
    const double h = 360.0 * x / width;
    const int half = height / 2;
    if (y < half)
        return hsv(h, 1.0, 0.05 + 0.95 * y / (half - 1));
    return hsv(h, 1.0 - double(y - half) / (height - half - 1), 1.0);
}

// Smooth, photo-like fields of colour with a few saturated and dark areas.
Rgb photo(int x, int y, int, int)
{
    const double u = x / 23.0, v = y / 17.0;
    const double l = 0.5 + 0.45 * std::sin(u * 0.7 + std::cos(v * 0.9));
    const double h = 180.0 + 180.0 * std::sin(u * 0.31 - v * 0.43);
    const double s = 0.5 + 0.5 * std::cos(u * 0.23 + v * 0.37);
    return hsv(h < 0 ? h + 360.0 : h, s, l);
}

ImagePtr rgbImage(int width, int height, const std::function<Rgb(int, int, int, int)> &pattern)
{
    ImagePtr image(kVR_Color_createImage(width, height, kVR_Color_sigRgb, 8, 3, 0, false));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb c = pattern(x, y, width, height);
            const double v[3] = {c.r, c.g, c.b};
            for (int ch = 0; ch < 3; ++ch)
                *image->samplePointer(y, x, ch) =
                    static_cast<unsigned char>(std::lround(std::min(1.0, std::max(0.0, v[ch])) * 255));
        }
    return image;
}

cmsHPROFILE open(const kVR_ColorProfileIF &profile)
{
    const QByteArray bytes = profile.data();
    return cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
}

cmsHTRANSFORM floatTransform(cmsHPROFILE from, cmsUInt32Number in, cmsHPROFILE to,
                             cmsUInt32Number out, int intent)
{
    return cmsCreateTransform(from, in, to, out, cmsUInt32Number(intent),
                              cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
}

// Per pixel: CIEDE2000 between the source colour and its round trip through
// the output, in floating point with the complete pipeline, all with the
// intent (relative or absolute colorimetric).
std::vector<double> roundTripDifferences(const kVR_ColorImageIF &image,
                                         const kVR_ColorProfileIF &source,
                                         const kVR_ColorProfileIF &output, int intent)
{
    cmsHPROFILE from = open(source), to = open(output), lab = cmsCreateLab4Profile(nullptr);
    const bool cmyk = output.colorSpace() == kVR_Color_sigCmyk;
    const cmsUInt32Number deviceFormat = cmyk ? TYPE_CMYK_DBL : TYPE_RGB_DBL;
    cmsHTRANSFORM toLab = floatTransform(from, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, intent);
    cmsHTRANSFORM toDevice = floatTransform(from, TYPE_RGB_DBL, to, deviceFormat, intent);
    cmsHTRANSFORM back = floatTransform(to, deviceFormat, lab, TYPE_Lab_DBL, intent);
    std::vector<double> result;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            double rgb[3], device[4], a[3], b[3];
            for (int c = 0; c < 3; ++c)
                rgb[c] = *image.samplePointer(y, x, c) / 255.0;
            cmsDoTransform(toLab, rgb, a, 1);
            cmsDoTransform(toDevice, rgb, device, 1);
            cmsDoTransform(back, device, b, 1);
            result.push_back(kVR_Color_deltaE({a[0], a[1], a[2]}, {b[0], b[1], b[2]},
                                              kVR_Color_deltaE2000));
        }
    cmsDeleteTransform(toLab);
    cmsDeleteTransform(toDevice);
    cmsDeleteTransform(back);
    cmsCloseProfile(from);
    cmsCloseProfile(to);
    cmsCloseProfile(lab);
    return result;
}

bool marked(const QImage &map, int x, int y)
{
    return map.pixelIndex(x, y) != 0;
}

bool clipped(const kVR_ColorImageIF &device, int x, int y)
{
    for (int c = 0; c < 3; ++c) {
        const unsigned char v = *device.samplePointer(y, x, c);
        if (v == 0 || v == 255)
            return true;
    }
    return false;
}

} // namespace

TEST(GamutWarningThroughProfiles, MarksWhatTheOutputCannotReproduce)
{
    Profile srgb(kVR_Color_builtinProfile(Srgb)), adobe(kVR_Color_builtinProfile(AdobeRgb)),
        lab(kVR_Color_builtinProfile(LabBuiltin)), press = pressProfile(),
        srgbFile = v2Srgb(), printer = rgbPrinter();
    ASSERT_TRUE(srgb && adobe && lab && press && srgbFile && printer);
    struct Case
    {
        const char *name;
        const kVR_ColorProfileIF *source;
        const kVR_ColorProfileIF *output;
        std::function<Rgb(int, int, int, int)> pattern;
        int width, height;
        int intent; // of the step into the device
    };
    const Case cases[] = {
        {"saturated ramp to press", srgb.get(), press.get(), ramp, 240, 120, 1},
        {"photo-like crop to press", adobe.get(), press.get(), photo, 160, 120, 1},
        {"saturated ramp to a small RGB output", adobe.get(), srgb.get(), ramp, 240, 120, 1},
        {"saturated ramp to press, absolute", srgbFile.get(), press.get(), ramp, 240, 120, 3},
        {"photo-like crop to press, absolute", adobe.get(), press.get(), photo, 160, 120, 3},
        {"photo-like crop to an RGB printer, absolute", srgbFile.get(), printer.get(), photo,
         160, 120, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const bool cmyk = c.output->colorSpace() == kVR_Color_sigCmyk;
        ImagePtr source = rgbImage(c.width, c.height, c.pattern);
        ImagePtr device(kVR_Color_createImage(c.width, c.height, c.output->colorSpace(), 8,
                                              cmyk ? 4 : 3, 0, false));
        const int labIntent = kVR_Tarvel_gamutWarningIntent(c.intent);
        MatchPtr toDevice(kVR_Color_createMatch(c.source, c.output, c.intent, -2, -2));
        MatchPtr sourceToLab(kVR_Color_createMatch(c.source, lab.get(), labIntent, -2, -2));
        MatchPtr deviceToLab(kVR_Color_createMatch(c.output, lab.get(), labIntent, -2, -2));
        ASSERT_TRUE(toDevice && sourceToLab && deviceToLab && device);
        ASSERT_TRUE(toDevice->convertImage(source.get(), device.get(), nullptr));
        ASSERT_TRUE(sourceToLab->prepare() && deviceToLab->prepare());
        const QImage map = kVR_Tarvel_gamutWarningThrough(sourceToLab.get(), source.get(), nullptr,
                                                          deviceToLab.get(), device.get());
        ASSERT_FALSE(map.isNull());

        const std::vector<double> reference =
            roundTripDifferences(*source, *c.source, *c.output, c.intent);
        int printableMarked = 0, outsideMissed = 0, outside = 0, markedCount = 0, wrongRule = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const double d = reference[std::size_t(y * c.width + x)];
                const bool m = marked(map, x, y);
                markedCount += m;
                // RGB keeps its rule: a clipped channel and any difference
                // above 0.1 (8-bit rounding of a colour on the edge is enough).
                printableMarked += cmyk && m && d < 1.0;
                if (d > 3.0 && (cmyk || clipped(*device, x, y))) {
                    ++outside;
                    outsideMissed += !m;
                }
                // RGB: only clipped pixels are ever marked.
                wrongRule += !cmyk && m && !clipped(*device, x, y);
            }
        EXPECT_EQ(printableMarked, 0);
        EXPECT_EQ(outsideMissed, 0);
        EXPECT_EQ(wrongRule, 0);
        // The cases do hold colours on both sides.
        EXPECT_GT(outside, 0);
        EXPECT_LT(markedCount, c.width * c.height);
        std::printf("[ warning ] %-44s %5.1f %% marked\n", c.name,
                    100.0 * markedCount / (c.width * c.height));
    }
}

// Flat patches through the view's chain (source, optional working space,
// output, screen) with the warning of the output: a mid grey and a skin tone
// are never marked, a pure blue always, for a CMYK press and an RGB printer
// of a paper white, with and without a working space. Under absolute
// colorimetric the source's white is marked too: it is whiter than the paper
// can be.
TEST(GamutWarningThroughProfiles, FlatPatchesThroughTheViewsChain)
{
    Profile source = v2Srgb(), screen(kVR_Color_builtinProfile(Srgb)),
            lab(kVR_Color_builtinProfile(LabBuiltin)), press = pressProfile(),
            printer = rgbPrinter(), work = v4Adobe();
    ASSERT_TRUE(source && screen && lab && press && printer && work);
    struct Patch
    {
        const char *name;
        Rgb colour;
        bool markedRelative, markedAbsolute;
    };
    const Patch patches[] = {
        {"grey", {128 / 255.0, 128 / 255.0, 128 / 255.0}, false, false},
        {"skin", {224 / 255.0, 172 / 255.0, 138 / 255.0}, false, false},
        {"blue", {0.0, 0.0, 1.0}, true, true},
        {"white", {1.0, 1.0, 1.0}, false, true},
    };
    const int side = 8, count = int(sizeof(patches) / sizeof(patches[0]));
    ImagePtr image = rgbImage(side * count, side, [&](int x, int, int, int) {
        return patches[x / side].colour;
    });
    for (const kVR_ColorProfileIF *output : {press.get(), printer.get()})
        for (const bool withWork : {false, true})
            for (const int intent : {1, 3}) {
                SCOPED_TRACE(testing::Message()
                             << (output == press.get() ? "press" : "RGB printer")
                             << (withWork ? ", working space" : "") << ", intent " << intent);
                const std::uint32_t space = output->colorSpace();
                const bool cmyk = space == kVR_Color_sigCmyk;
                ImagePtr working(kVR_Color_createImage(image->width(), side, kVR_Color_sigRgb, 16,
                                                       3, 0, false));
                ImagePtr device(kVR_Color_createImage(image->width(), side, space,
                                                      cmyk ? 8 : 16, cmyk ? 4 : 3, 0, false));
                QImage shown(image->width(), side, QImage::Format_RGB32);
                ImagePtr view(kVR_Color_createImageFromQImage(shown, kVR_Color_sigRgb));
                ASSERT_TRUE(working && device && view);
                QVector<kVR_Tarvel_ConversionChain::Step> steps;
                QVector<kVR_ColorImageIF *> images{image.get()};
                if (withWork) {
                    steps.append({source.get(), work.get(), 1, false});
                    images.append(working.get());
                }
                steps.append({withWork ? work.get() : source.get(), output, intent, false});
                steps.append({output, screen.get(), 1, true});
                images.append(device.get());
                images.append(view.get());
                kVR_Tarvel_ConversionChain chain(steps, 0.0, 2);
                chain.addGamutWarning(lab.get(), source.get(), withWork ? 2 : 1, output);
                ASSERT_TRUE(chain.isComplete());
                ASSERT_TRUE(chain.run(images, nullptr));
                const QImage map = chain.gamutWarningMap();
                ASSERT_FALSE(map.isNull());
                for (int p = 0; p < count; ++p) {
                    int marks = 0;
                    for (int y = 0; y < side; ++y)
                        for (int x = p * side; x < (p + 1) * side; ++x)
                            marks += marked(map, x, y);
                    const bool expected =
                        intent == 3 ? patches[p].markedAbsolute : patches[p].markedRelative;
                    EXPECT_EQ(marks, expected ? side * side : 0) << patches[p].name;
                }
            }
}

namespace {

// The synthetic press model printed on the real press's paper (L* 95, a
// little blue): the model's colours scaled from D50 to that paper, so its
// greys are neutral against the paper. Its inks are far purer than a real
// press's: its blue, C = M = 1, lies far outside the real press's gamut.
const double paperWhite[3] = {0.8448, 0.8763, 0.7462};
constexpr double paperPressBlack = 0.02;

cmsInt32Number paperPressForward(const cmsUInt16Number in[], cmsUInt16Number out[], void *)
{
    const double cmyk[4] = {in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0, in[3] / 65535.0};
    double xyz[3];
    syntheticprofiles::pressModel(cmyk, paperPressBlack, xyz);
    for (int i = 0; i < 3; ++i)
        out[i] = cmsUInt16Number(std::lround(
            std::min(65535.0, xyz[i] * paperWhite[i] / syntheticprofiles::d50()[i] * 32768.0)));
    return TRUE;
}

cmsInt32Number paperPressBackward(const cmsUInt16Number in[], cmsUInt16Number out[], void *)
{
    double xyz[3], cmyk[4];
    for (int i = 0; i < 3; ++i)
        xyz[i] = in[i] / 32768.0 * syntheticprofiles::d50()[i] / paperWhite[i];
    syntheticprofiles::pressModelInverse(xyz, paperPressBlack, cmyk);
    for (int i = 0; i < 4; ++i)
        out[i] = cmsUInt16Number(std::lround(cmyk[i] * 65535.0));
    return TRUE;
}

Profile paperPress()
{
    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(p, 4.3);
    cmsSetDeviceClass(p, cmsSigOutputClass);
    cmsSetColorSpace(p, cmsSigCmykData);
    cmsSetPCS(p, cmsSigXYZData);
    const cmsCIEXYZ paper = {paperWhite[0], paperWhite[1], paperWhite[2]};
    cmsWriteTag(p, cmsSigMediaWhitePointTag, &paper);
    const syntheticprofiles::detail::PressCargo cargo = {paperPressBlack};
    cmsPipeline *forward =
        syntheticprofiles::detail::sampledTable(4, 3, 9, paperPressForward, cargo, nullptr);
    cmsPipeline *backward =
        syntheticprofiles::detail::sampledTable(3, 4, 33, paperPressBackward, cargo, nullptr);
    cmsWriteTag(p, cmsSigAToB0Tag, forward);
    cmsWriteTag(p, cmsSigBToA0Tag, backward);
    cmsPipelineFree(forward);
    cmsPipelineFree(backward);
    return Profile(kVR_Color_profileFromData(syntheticprofiles::saveProfile(p)));
}

ImagePtr cmykPatches(const std::vector<std::array<int, 4>> &percents, int side)
{
    ImagePtr image(kVR_Color_createImage(side * int(percents.size()), side, kVR_Color_sigCmyk, 8,
                                         4, 0, false));
    for (int y = 0; image && y < side; ++y)
        for (int x = 0; x < image->width(); ++x)
            for (int c = 0; c < 4; ++c)
                *image->samplePointer(y, x, c) = static_cast<unsigned char>(
                    std::lround(percents[std::size_t(x / side)][std::size_t(c)] * 2.55));
    return image;
}

} // namespace

// A press source, whose media white is its paper, in the soft proof through
// an RGB working space to the press: the working image holds the colours
// relative to the working space's white, and the press is asked for those.
// Greys and a skin tone it prints are not marked, under relative and
// absolute colorimetric alike; a blue beyond its gamut is.
TEST(GamutWarningThroughProfiles, APaperWhiteSourceThroughAWorkingSpace)
{
    Profile fogra = pressProfile(), model = paperPress(), work = v4Adobe(),
            screen(kVR_Color_builtinProfile(Srgb)), lab(kVR_Color_builtinProfile(LabBuiltin));
    ASSERT_TRUE(fogra && model && work && screen && lab);
    struct Patch
    {
        const char *name;
        std::array<int, 4> cmyk;
        bool marked;
    };
    struct Source
    {
        const char *name;
        const kVR_ColorProfileIF *profile;
        std::vector<Patch> patches;
    };
    const Source sources[] = {
        {"press",
         fogra.get(),
         {{"grey K", {0, 0, 0, 50}, false},
          {"grey CMYK", {50, 40, 40, 10}, false},
          {"light grey", {20, 15, 15, 0}, false},
          {"skin", {15, 40, 45, 5}, false}}},
        {"model press on paper",
         model.get(),
         {{"grey K", {0, 0, 0, 50}, false},
          {"grey CMY", {40, 40, 40, 0}, false},
          {"light grey", {20, 20, 20, 0}, false},
          {"blue", {100, 100, 0, 0}, true}}},
    };
    const int side = 8;
    for (const Source &s : sources)
        for (const int workIntent : {0, 1})
            for (const int intent : {1, 3}) {
                SCOPED_TRACE(testing::Message() << s.name << ", working intent " << workIntent
                                                << ", intent " << intent);
                std::vector<std::array<int, 4>> percents;
                for (const Patch &p : s.patches)
                    percents.push_back(p.cmyk);
                ImagePtr image = cmykPatches(percents, side);
                const int width = side * int(percents.size());
                ImagePtr working(
                    kVR_Color_createImage(width, side, kVR_Color_sigRgb, 16, 3, 0, false));
                ImagePtr device(
                    kVR_Color_createImage(width, side, kVR_Color_sigCmyk, 8, 4, 0, false));
                QImage shown(width, side, QImage::Format_RGB32);
                ImagePtr view(kVR_Color_createImageFromQImage(shown, kVR_Color_sigRgb));
                ASSERT_TRUE(image && working && device && view);
                kVR_Tarvel_ConversionChain chain({{s.profile, work.get(), workIntent, false},
                                                  {work.get(), fogra.get(), intent, false},
                                                  {fogra.get(), screen.get(), 1, true}},
                                                 0.0, 2);
                chain.addGamutWarning(lab.get(), s.profile, 2, fogra.get());
                ASSERT_TRUE(chain.isComplete());
                ASSERT_TRUE(
                    chain.run({image.get(), working.get(), device.get(), view.get()}, nullptr));
                const QImage map = chain.gamutWarningMap();
                ASSERT_FALSE(map.isNull());
                for (std::size_t p = 0; p < s.patches.size(); ++p) {
                    int marks = 0;
                    for (int y = 0; y < side; ++y)
                        for (int x = int(p) * side; x < int(p + 1) * side; ++x)
                            marks += marked(map, x, y);
                    EXPECT_EQ(marks, s.patches[p].marked ? side * side : 0) << s.patches[p].name;
                }
            }
}

// Every image is seen through its own colours: CMYK and YCCK JPEGs as CMYK
// images (with the profile they embed, else the default CMYK profile), a
// PNG through the profile of its iCCP chunk or as sRGB for its sRGB chunk,
// and 16-bit ICCLab TIFFs in their own encoding. Each file is made here with
// known profile bytes; its colour kind and the profile in its record are
// checked, and the view's Lab of every patch against what lcms2 makes of the
// patch through that profile. A CMYK JPEG is taken, seen and exported as a
// CMYK TIFF of the same data.

#include "ImageMatcherTestSupport.h"

#include "imageview/kVR_Tarvel_ImageMatcher.h"

#include "common/Watchdog.h"
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorLabEncoding.h"
#include "imagefiles/Image.h"

#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <lcms2.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using tarvel_test::waitUntil;
using View = kVR_Tarvel_ImageMatcher;

constexpr int AdobeRgbBuiltin = 2;
constexpr int SrgbBuiltin = 3;
constexpr int RommRgbBuiltin = 4;

// Patches of 8 x 8 pixels side by side, each one JPEG block, so that a JPEG
// of quality 100 keeps them within a step or two.
constexpr int patchSide = 8;

struct Ink
{
    unsigned char c, m, y, k;
};

const std::vector<Ink> &inks()
{
    static const std::vector<Ink> list = {
        {0, 0, 0, 0},      {255, 0, 0, 0},    {0, 255, 0, 0},   {0, 0, 255, 0},
        {0, 0, 0, 255},    {128, 64, 32, 16}, {40, 200, 120, 0}, {255, 255, 0, 60},
        {20, 30, 40, 200},
    };
    return list;
}

const std::vector<std::array<unsigned char, 3>> &rgbs()
{
    static const std::vector<std::array<unsigned char, 3>> list = {
        {{255, 255, 255}}, {{0, 0, 0}},     {{0, 160, 220}}, {{230, 40, 30}},
        {{40, 180, 60}},   {{128, 128, 128}}, {{250, 220, 40}}, {{90, 30, 140}},
    };
    return list;
}

QByteArray pressProfilePath()
{
    return QByteArray(TARVEL_RESOURCES_DIR "/ISOcoated_v2_cor.ICC");
}

QByteArray pressProfile()
{
    return fixtures::readFile(QString::fromUtf8(pressProfilePath()));
}

// A CMYK output profile of a plain subtractive press, made with lcms2 (its
// A2B0 table only): unlike the coated-offset one in every patch.
void sampleSubtractive(const cmsUInt16Number in[], cmsUInt16Number out[], cmsHTRANSFORM toLab)
{
    // Inks are folded into RGB by multiplying each channel's complement by the complement of
    // black, then taken through the sRGB-to-Lab transform. Example: pure cyan, in = {65535, 0, 0,
    // 0}, gives k = 1 and rgb = {0, 1, 1}, so the node holds sRGB cyan's Lab. The result is
    // written in lcms2's 16-bit Lab encoding, which is what a 16-bit CLUT stage stores.
    const double k = 1.0 - in[3] / 65535.0;
    const double rgb[3] = {(1.0 - in[0] / 65535.0) * k, (1.0 - in[1] / 65535.0) * k,
                           (1.0 - in[2] / 65535.0) * k};
    cmsCIELab lab;
    cmsDoTransform(toLab, rgb, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
}

QByteArray subtractiveCmykProfile()
{
    // The three profiles and the transform exist only to fill the table; they are closed at the
    // end, after the profile has been serialised.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(p, 4.3);
    cmsSetDeviceClass(p, cmsSigOutputClass);
    cmsSetColorSpace(p, cmsSigCmykData);
    cmsSetPCS(p, cmsSigLabData);
    cmsPipeline *lut = cmsPipelineAlloc(nullptr, 4, 3);
    // The table has 9 grid points on each of 4 inputs, so 9^4 = 6561 nodes, each with 3 Lab
    // outputs, matching the 4-in, 3-out pipeline.
    cmsStage *clut = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    // The sampler visits every node and passes the transform through the cargo pointer. It returns
    // TRUE so the sampling goes on to the next node.
    cmsStageSampleCLut16bit(
        clut,
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void *cargo) -> cmsInt32Number {
            sampleSubtractive(in, out, static_cast<cmsHTRANSFORM>(cargo));
            return TRUE;
        },
        toLab, 0);
    // Identity curves around the table, as an A-to-B table holds it.
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    // The CLUT stage is inserted into the pipeline, which then holds it and frees it in
    // cmsPipelineFree, so the stage is not freed on its own.
    cmsPipelineInsertStage(lut, cmsAT_END, clut);
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    // The pipeline and text are freed right after the profile is saved, so the profile must not
    // depend on them once the tags are written; lcms2 copies the data given to cmsWriteTag.
    cmsWriteTag(p, cmsSigAToB0Tag, lut);
    cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsMLU *text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", "Plain subtractive press (test)");
    cmsWriteTag(p, cmsSigProfileDescriptionTag, text);
    cmsWriteTag(p, cmsSigCopyrightTag, text);
    cmsUInt32Number size = 0;
    QByteArray bytes;
    // The first call passes no buffer and only reports the size; the second call fills the resized
    // array. If saving fails, an empty array comes back, which the test's size check then catches.
    if (cmsSaveProfileToMem(p, nullptr, &size) && size > 0) {
        bytes.resize(int(size));
        cmsSaveProfileToMem(p, bytes.data(), &size);
    }
    cmsMLUfree(text);
    cmsPipelineFree(lut);
    cmsCloseProfile(p);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return bytes;
}

// lcms2's L*a*b* of one pixel through the profile.
cmsCIELab labThrough(const QByteArray &profile, cmsUInt32Number format, const void *pixel)
{
    // A profile that cannot be read leaves from null, which makes the transform null as well. The
    // result then keeps L = -1, outside the L* range, so the comparison against it fails.
    cmsHPROFILE from = cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size()));
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    // Optimisation is turned off so lcms2 evaluates the profile's own tables. That keeps the
    // expected value as close as possible to what the profile states.
    cmsHTRANSFORM t = cmsCreateTransform(from, format, lab, TYPE_Lab_DBL,
                                         INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    cmsCIELab result{-1, 0, 0};
    if (t) {
        cmsDoTransform(t, pixel, &result, 1);
        cmsDeleteTransform(t);
    }
    cmsCloseProfile(lab);
    if (from)
        cmsCloseProfile(from);
    return result;
}

// How a CMYK JPEG stores its inks.
enum class Storage { adobeInverted, plainNoAdobe, ycckAdobe };

QByteArray cmykJpeg(Storage storage, const QByteArray &profile)
{
    fixtures::JpegSpec spec;
    spec.components = 4;
    spec.width = int(inks().size()) * patchSide;
    spec.height = patchSide;
    spec.quality = 100;
    spec.fullChroma = true;
    spec.ycck = storage == Storage::ycckAdobe;
    spec.adobeSegment = storage != Storage::plainNoAdobe;
    // Both Adobe storages write each ink as 255 minus its value; only the plain JPEG without an
    // Adobe segment writes it as is. Example: ink 255 is stored as 0 when inverted. The test
    // expects the loaded pixels to match the uninverted inks in every case.
    const bool inverted = storage != Storage::plainNoAdobe;
    spec.sample = [inverted](int x, int, int c) {
        const Ink &ink = inks()[std::size_t(x / patchSide)];
        const unsigned char v = c == 0 ? ink.c : c == 1 ? ink.m : c == 2 ? ink.y : ink.k;
        return static_cast<unsigned char>(inverted ? 255 - v : v);
    };
    QByteArray jpeg = fixtures::encodeJpeg(spec);
    // With no profile the JPEG carries no ICC segments at all, so the reader must fall back to the
    // default CMYK profile.
    if (profile.isEmpty())
        return jpeg;
    return fixtures::jpegInserting(jpeg, fixtures::iccSegments(profile));
}

bool writeCmykTiff(const QString &path)
{
    fixtures::TiffLayout l;
    l.width = std::uint32_t(inks().size()) * patchSide;
    l.height = patchSide;
    l.samplesPerPixel = 4;
    l.photometric = PHOTOMETRIC_SEPARATED;
    // Separated TIFF samples are the ink values themselves, with no inversion, unlike the Adobe
    // JPEG storage.
    l.value = [](std::uint32_t x, std::uint32_t, int c) -> std::uint32_t {
        const Ink &ink = inks()[x / patchSide];
        return c == 0 ? ink.c : c == 1 ? ink.m : c == 2 ? ink.y : ink.k;
    };
    return fixtures::writeTiff(path, l);
}

QByteArray rgbPng(bool srgb, const QByteArray &profile)
{
    fixtures::PngSpec spec;
    spec.width = int(rgbs().size()) * patchSide;
    spec.height = patchSide;
    // The srgb flag and a non-empty profile are independent, so a PNG can carry an iCCP chunk, an
    // sRGB chunk, both or neither.
    spec.srgb = srgb;
    spec.iccProfile = profile;
    spec.sample = [](int x, int, int c) { return int(rgbs()[std::size_t(x / patchSide)][c]); };
    return fixtures::encodePng(spec);
}

// Hand-made L*a*b* patches in TIFF's ICCLab 16-bit encoding.
const std::vector<cmsCIELab> &labPatches()
{
    static const std::vector<cmsCIELab> list = {
        {100.0, 0.0, 0.0}, {5.0, 0.0, 0.0}, {50.0, 0.0, 0.0}, {75.0, -30.0, 50.0},
        {30.0, 40.0, -60.0}, {90.0, 2.5, 3.75},
    };
    return list;
}

bool writeIccLabTiff(const QString &path)
{
    fixtures::TiffLayout l;
    l.width = std::uint32_t(labPatches().size()) * patchSide;
    l.height = patchSide;
    l.bitsPerSample = 16;
    l.photometric = PHOTOMETRIC_ICCLAB;
    // L* is scaled by 652.8, so 100 maps to 65280, and a* and b* are offset by 32768 with 256
    // steps per unit. Example: {75, -30, 50} gives L 48960, a 25088 and b 45568. The value 3.75
    // falls on an exact code, 33728.
    l.value = [](std::uint32_t x, std::uint32_t, int c) -> std::uint32_t {
        const cmsCIELab &lab = labPatches()[x / patchSide];
        return std::uint32_t(std::lround(c == 0   ? lab.L * 652.8
                                         : c == 1 ? lab.a * 256.0 + 32768.0
                                                  : lab.b * 256.0 + 32768.0));
    };
    return fixtures::writeTiff(path, l);
}

class ImageOwnColoursTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test writes its files into this directory, so without it nothing could be created.
        ASSERT_TRUE(dir.isValid());
        view_test::setUpSettings();
        // Adobe RGB is the default RGB profile here, so that an sRGB chunk
        // shows; the coated-offset profile the default CMYK one.
        {
            QSettings store;
            // Adobe RGB as the default makes an untagged PNG differ from one with an sRGB chunk.
            // If the default were sRGB, the png-srgb case could pass without the chunk being read.
            store.setValue(QStringLiteral("/defaultRGBProfilePath"),
                           kVR_Color_builtinProfilePath(AdobeRgbBuiltin));
            store.setValue(QStringLiteral("/defaultCMYKProfilePath"),
                           QString::fromUtf8(pressProfilePath()));
            store.sync();
        }
        // The store is synced first and then the settings instance is dropped, so no instance made
        // before these values were written stays in use.
        kVR_Tarvel_Settings::destroyInstance();
        ASSERT_FALSE(pressProfile().isEmpty());
    }
    // The instance is dropped again so that a later test does not start from this test's settings.
    void TearDown() override { kVR_Tarvel_Settings::destroyInstance(); }

    QString file(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    // The view's Lab of every patch centre, after the file is loaded.
    // A Lab image is read through the recipe's Lab profile.
    std::vector<cmsCIELab> viewLabs(const QString &path, int patches, std::uint32_t *space = nullptr,
                                    bool lab = false)
    {
        View v;
        v.setImagePath(path, true);
        // The wait is up to 60000 ms and needs both a non-empty size and loading to have ended; a
        // timeout is recorded as a failure but the method goes on.
        EXPECT_TRUE(waitUntil([&] { return !v.imageSize().isEmpty() && !v.isLoading(); }, 60000));
        if (lab) {
            kVR_Tarvel_ImageParameter recipe;
            recipe.setImageType(6);
            recipe.setImageProfilePath(kVR_Color_builtinProfilePath(0));
            v.setImageParameter(recipe, false);
        }
        if (space)
            *space = v.imageColorSpace();
        const QList<kVR_ColorimetryIF::LabColor> labs = v.originalLabList();
        std::vector<cmsCIELab> out;
        const int width = patches * patchSide;
        // Exactly one Lab sample per pixel is expected, width times patchSide rows. Any other
        // count would make the patch indexing meaningless, so the method gives up with an empty
        // result.
        if (labs.size() != width * patchSide) {
            ADD_FAILURE() << labs.size() << " Lab samples";
            return out;
        }
        for (int i = 0; i < patches; ++i) {
            // The centre pixel of patch i lies at row patchSide / 2 and column i * patchSide +
            // patchSide / 2. Example: with 9 inks the width is 72, so patch 2 is at 4 * 72 + 16 +
            // 4 = 308. Taking the centre keeps clear of the JPEG block edges.
            const kVR_ColorimetryIF::LabColor &lab =
                labs[(patchSide / 2) * width + i * patchSide + patchSide / 2];
            out.push_back({lab.L, lab.a, lab.b});
        }
        return out;
    }

    QTemporaryDir dir;
    view_test::Dialogs dialogs;
};

TEST_F(ImageOwnColoursTest, EveryImageIsSeenThroughItsOwnColours)
{
    const QByteArray subtractive = subtractiveCmykProfile();
    // Any real profile with a CLUT of 6561 nodes is far larger than 1000 bytes, so an empty or
    // truncated result from the generator stops the test here.
    ASSERT_GT(subtractive.size(), 1000);
    const QByteArray press = pressProfile();
    const QByteArray romm = kVR_Color_builtinProfileData(RommRgbBuiltin);
    const QByteArray srgb = kVR_Color_builtinProfileData(SrgbBuiltin);
    const QByteArray adobe = kVR_Color_builtinProfileData(AdobeRgbBuiltin);
    // An RGB profile is embedded in a CMYK JPEG in one case, to check that a profile of the wrong
    // colour space is not taken.
    const QByteArray rgbLabelled = adobe;
    const QByteArray none;

    const struct
    {
        const char *name;
        QByteArray bytes;
        int kind;
        QByteArray record;  // the profile the record keeps
        QByteArray through; // the profile the view sees the pixels through
    } cases[] = {
        {"cmyk-adobe-embedded.jpg", cmykJpeg(Storage::adobeInverted, subtractive), Image::kindCmyk,
         subtractive, subtractive},
        {"cmyk-adobe-none.jpg", cmykJpeg(Storage::adobeInverted, none), Image::kindCmyk, none,
         press},
        {"cmyk-plain-embedded.jpg", cmykJpeg(Storage::plainNoAdobe, subtractive), Image::kindCmyk,
         subtractive, subtractive},
        {"cmyk-plain-none.jpg", cmykJpeg(Storage::plainNoAdobe, none), Image::kindCmyk, none, press},
        {"ycck-embedded.jpg", cmykJpeg(Storage::ycckAdobe, subtractive), Image::kindCmyk,
         subtractive, subtractive},
        {"ycck-press.jpg", cmykJpeg(Storage::ycckAdobe, press), Image::kindCmyk, press, press},
        {"ycck-none.jpg", cmykJpeg(Storage::ycckAdobe, none), Image::kindCmyk, none, press},
        // A profile of another colour space does not describe CMYK pixels.
        {"cmyk-rgb-profile.jpg", cmykJpeg(Storage::adobeInverted, rgbLabelled), Image::kindCmyk,
         none, press},
        {"png-iccp.png", rgbPng(false, romm), Image::kindRgb, romm, romm},
        // iCCP is the profile even beside an sRGB chunk.
        {"png-iccp-and-srgb.png", rgbPng(true, romm), Image::kindRgb, romm, romm},
        {"png-srgb.png", rgbPng(true, none), Image::kindRgb, srgb, srgb},
        {"png-neither.png", rgbPng(false, none), Image::kindRgb, none, adobe},
        {"icclab16.tif", QByteArray(), Image::kindLab, none, none},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(c.name);
        // The Lab TIFF is written by libtiff directly to the path, while every other case writes
        // the bytes built above.
        if (c.kind == Image::kindLab)
            ASSERT_TRUE(writeIccLabTiff(path));
        else
            ASSERT_TRUE(fixtures::writeFile(path, c.bytes));
        Image loaded;
        ASSERT_EQ(loaded.load(path), Image::loadDone);
        EXPECT_EQ(loaded.colorKind, c.kind);
        EXPECT_EQ(loaded.iccProfile, c.record);
        // The patch count follows the kind, because the CMYK, RGB and Lab images are 9, 8 and 6
        // patches wide.
        const int patches = c.kind == Image::kindCmyk  ? int(inks().size())
                            : c.kind == Image::kindRgb ? int(rgbs().size())
                                                       : int(labPatches().size());
        ASSERT_EQ(int(loaded.pixels.width()), patches * patchSide);
        std::uint32_t space = 0;
        const std::vector<cmsCIELab> seen =
            viewLabs(path, patches, &space, c.kind == Image::kindLab);
        ASSERT_EQ(int(seen.size()), patches);
        double worst = 0.0;
        for (int i = 0; i < patches; ++i) {
            SCOPED_TRACE(i);
            const std::uint32_t x = std::uint32_t(i * patchSide + patchSide / 2);
            const std::uint32_t y = patchSide / 2;
            cmsCIELab want;
            if (c.kind == Image::kindCmyk) {
                // The view must report the same colour space for every CMYK case, whatever the
                // storage or profile of the file.
                EXPECT_EQ(space, 0x434D594Bu);
                // The inks as written, 0 for none, whatever the storage.
                const Ink &ink = inks()[std::size_t(i)];
                const unsigned char written[4] = {ink.c, ink.m, ink.y, ink.k};
                unsigned char pixel[4];
                for (int k = 0; k < 4; ++k) {
                    pixel[k] = loaded.pixels.sample8(x, y, std::uint32_t(k));
                    // A tolerance of 3 covers the loss of a quality-100 JPEG on a flat 8 x 8
                    // block. The expected Lab is computed from the loaded pixel rather than the
                    // written ink, so this loss does not count against the colour check.
                    EXPECT_NEAR(pixel[k], written[k], 3) << "ink " << k;
                }
                want = labThrough(c.through, TYPE_CMYK_8, pixel);
            } else if (c.kind == Image::kindRgb) {
                EXPECT_EQ(space, 0x52474220u);
                unsigned char pixel[3];
                for (int k = 0; k < 3; ++k) {
                    pixel[k] = loaded.pixels.sample8(x, y, std::uint32_t(k));
                    // PNG is lossless, so RGB samples must match exactly.
                    EXPECT_EQ(pixel[k], rgbs()[std::size_t(i)][std::size_t(k)]);
                }
                want = labThrough(c.through, TYPE_RGB_8, pixel);
            } else {
                EXPECT_EQ(space, 0x4C616220u);
                want = labPatches()[std::size_t(i)];
                // The record holds the engine's encoding of that Lab.
                std::uint16_t code[3];
                for (int k = 0; k < 3; ++k)
                    code[k] = loaded.pixels.sample16(x, y, std::uint32_t(k));
                // The record's 16-bit Lab codes are decoded with the engine's decoder and must
                // come within 0.02 ΔE00 of the written patch. This checks the load apart from the
                // view.
                const kVR_ColorimetryIF::LabColor lab = kVR_Color_decodeLab16(code);
                const cmsCIELab held{lab.L, lab.a, lab.b};
                // A wrong encoding would put a neutral patch far from its a* and b* of zero and
                // fail this bound.
                EXPECT_LT(cmsCIE2000DeltaE(&held, &want, 1, 1, 1), 0.02);
            }
            // The worst ΔE00 of each file is kept only for the printed line; each patch is also
            // checked on its own against the tolerance below.
            const double d = cmsCIE2000DeltaE(&seen[std::size_t(i)], &want, 1, 1, 1);
            worst = std::max(worst, d);
            // Lab goes through the engine's 16-bit XYZ (a tenth of a ΔE00
            // in the darks); read in the engine's own Lab encoding, the
            // neutrals were 0.9 off.
            EXPECT_LT(d, c.kind == Image::kindLab ? 0.2 : 1.0)
                << seen[std::size_t(i)].L << " " << seen[std::size_t(i)].a << " "
                << seen[std::size_t(i)].b << " against " << want.L << " " << want.a << " "
                << want.b;
        }
        std::printf("%s: worst %.3f dE00\n", c.name, worst);
    }
    // The profiles tell apart: what is seen through one is not what is seen
    // through the other.
    const unsigned char cyan[4] = {255, 0, 0, 0};
    const cmsCIELab a = labThrough(subtractive, TYPE_CMYK_8, cyan);
    const cmsCIELab b = labThrough(press, TYPE_CMYK_8, cyan);
    // The ΔE00 between profiles must exceed 5, well above the 1.0 tolerance per patch. That shows
    // the patch check would catch an image seen through the wrong profile.
    EXPECT_GT(cmsCIE2000DeltaE(&a, &b, 1, 1, 1), 5.0);
    const unsigned char red[3] = {230, 40, 30};
    // The same red is checked through sRGB, Adobe RGB and ROMM RGB, so the PNG cases can tell the
    // iCCP profile, the sRGB chunk and the default apart.
    const cmsCIELab r1 = labThrough(srgb, TYPE_RGB_8, red);
    const cmsCIELab r2 = labThrough(adobe, TYPE_RGB_8, red);
    const cmsCIELab r3 = labThrough(romm, TYPE_RGB_8, red);
    EXPECT_GT(cmsCIE2000DeltaE(&r1, &r2, 1, 1, 1), 5.0);
    EXPECT_GT(cmsCIE2000DeltaE(&r1, &r3, 1, 1, 1), 5.0);
}

// A CMYK JPEG is a CMYK TIFF of the same data: the same Lab in the view and
// the same exported pixels, with and without an embedded profile.
TEST_F(ImageOwnColoursTest, ACmykJpegIsSeenAndExportedAsTheSameCmykTiff)
{
    const QByteArray press = pressProfile();
    // The file without a profile relies on the default CMYK profile for both formats; the embedded
    // one carries the coated-offset profile in both.
    for (const bool embedded : {false, true}) {
        SCOPED_TRACE(embedded ? "embedded" : "default");
        const QString tiff = file(embedded ? "same-embedded.tif" : "same.tif");
        fixtures::TiffLayout l;
        l.width = std::uint32_t(inks().size()) * patchSide;
        l.height = patchSide;
        l.samplesPerPixel = 4;
        l.photometric = PHOTOMETRIC_SEPARATED;
        // The TIFF holds the inks as is, while the JPEG below stores them inverted under an Adobe
        // segment, so the two files have the same inks stored in different ways.
        l.value = [](std::uint32_t x, std::uint32_t, int c) -> std::uint32_t {
            const Ink &ink = inks()[x / patchSide];
            return c == 0 ? ink.c : c == 1 ? ink.m : c == 2 ? ink.y : ink.k;
        };
        if (embedded)
            l.icc = press;
        ASSERT_TRUE(fixtures::writeTiff(tiff, l));
        const QString jpeg = file(embedded ? "same-embedded.jpg" : "same.jpg");
        ASSERT_TRUE(fixtures::writeFile(
            jpeg, cmykJpeg(Storage::adobeInverted, embedded ? press : QByteArray())));

        const int patches = int(inks().size());
        const std::vector<cmsCIELab> fromTiff = viewLabs(tiff, patches);
        const std::vector<cmsCIELab> fromJpeg = viewLabs(jpeg, patches);
        ASSERT_EQ(int(fromTiff.size()), patches);
        ASSERT_EQ(int(fromJpeg.size()), patches);
        // A tolerance of 1.0 ΔE00 leaves room for the JPEG's loss of a step or two on each ink.
        for (int i = 0; i < patches; ++i)
            EXPECT_LT(cmsCIE2000DeltaE(&fromTiff[std::size_t(i)], &fromJpeg[std::size_t(i)], 1, 1, 1),
                      1.0)
                << "patch " << i;

        // Both exported with the same recipe.
        std::vector<std::vector<std::uint16_t>> exported;
        std::vector<std::uint16_t> kinds;
        for (const QString &source : {tiff, jpeg}) {
            const QString target = source + QStringLiteral("-export.tif");
            View v;
            v.setImagePath(source, true);
            ASSERT_TRUE(waitUntil([&] { return !v.imageSize().isEmpty() && !v.isLoading(); }, 60000));
            // The save answer is set before the export button is clicked, and the informations are
            // cleared. The wait then ends only when the export has finished and a new information
            // has arrived since the clear.
            dialogs.saveAnswer = target;
            dialogs.informations.clear();
            v.findChild<QPushButton *>(QStringLiteral("pbnExport"))->click();
            ASSERT_TRUE(waitUntil([&] { return !v.isExporting() && !dialogs.informations.isEmpty(); },
                                  60000));
            TIFF *tif = TIFFOpen(QFile::encodeName(target).constData(), "r");
            ASSERT_NE(tif, nullptr);
            std::uint16_t bits = 0, spp = 0, photometric = 0;
            std::uint32_t w = 0;
            TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
            TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
            TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
            TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
            // The photometric tags of both exports are kept and compared after the loop, so both
            // files must be written in the same kind of TIFF.
            kinds.push_back(photometric);
            ASSERT_EQ(w, l.width);
            std::vector<unsigned char> row(std::size_t(TIFFScanlineSize(tif)));
            // Only row patchSide / 2 is read, the row through the patch centres.
            ASSERT_EQ(TIFFReadScanline(tif, row.data(), patchSide / 2, 0), 1);
            std::vector<std::uint16_t> samples;
            for (int i = 0; i < patches; ++i) {
                // The sample index of a patch centre is its pixel column times samples per pixel.
                // Example: patch 1 with spp 4 starts at 48; at 16 bits that is byte 96 of the row.
                const std::size_t at = std::size_t(i * patchSide + patchSide / 2) * spp;
                for (int k = 0; k < spp; ++k) {
                    std::uint16_t v = 0;
                    if (bits == 16)
                        std::memcpy(&v, row.data() + 2 * (at + std::size_t(k)), 2);
                    else
                        v = std::uint16_t(row[at + std::size_t(k)] * 257);
                    samples.push_back(v);
                }
            }
            TIFFClose(tif);
            exported.push_back(samples);
        }
        ASSERT_EQ(exported.size(), 2u);
        EXPECT_EQ(kinds[0], kinds[1]);
        ASSERT_EQ(exported[0].size(), exported[1].size());
        for (std::size_t i = 0; i < exported[0].size(); ++i)
            EXPECT_NEAR(exported[0][i], exported[1][i], 3 * 257) << "sample " << i;
    }
}

// A collection takes a CMYK JPEG exactly as a CMYK TIFF: beside CMYK
// images, not beside RGB ones.
TEST_F(ImageOwnColoursTest, ACollectionTakesACmykJpegAsACmykTiff)
{
    const QString cmykTiff = file("first-cmyk.tif");
    ASSERT_TRUE(writeCmykTiff(cmykTiff));
    const QString rgbTiff = file("first-rgb.tif");
    // The RGB TIFF is 16 x 8 with 3 channels of 8 bits; each channel is x * 9, from 0 to 135.
    ASSERT_TRUE(view_test::writeImage(rgbTiff, 16, 8, 3, 8,
                                      [](std::uint32_t x, std::uint32_t, int) { return x * 9; }));
    const QString jpeg = file("second.jpg");
    ASSERT_TRUE(fixtures::writeFile(jpeg, cmykJpeg(Storage::adobeInverted, QByteArray())));
    for (const bool cmykCollection : {true, false}) {
        SCOPED_TRACE(cmykCollection ? "CMYK collection" : "RGB collection");
        // Both views share one host, which counts the checks and the images it took, so each loop
        // round needs a new host.
        view_test::Host host;
        View first(&host);
        first.setImagePath(cmykCollection ? cmykTiff : rgbTiff, true);
        ASSERT_TRUE(waitUntil([&] { return !first.imageSize().isEmpty() && !first.isLoading(); },
                              60000));
        dialogs.warnings.clear();
        View second(&host);
        second.setImagePath(jpeg, true);
        // The second image has been checked once host.checks reaches 2, one check for each view,
        // and its loading must also have ended before the outcome is read.
        ASSERT_TRUE(waitUntil([&] { return host.checks == 2 && !second.isLoading(); }, 60000));
        if (cmykCollection) {
            // In the CMYK collection both images are taken, with no warning. The JPEG must have 4
            // channels and the same colour space as the CMYK images above.
            EXPECT_EQ(host.imageLoaded, 2);
            EXPECT_TRUE(dialogs.warnings.isEmpty()) << qPrintable(dialogs.warnings.join(' '));
            EXPECT_EQ(second.imageColorSpace(), 0x434D594Bu);
            EXPECT_EQ(second.imageChannels(), 4);
        } else {
            // In the RGB collection only the first image counts as loaded, and the warning must
            // name the rejected file.
            EXPECT_EQ(host.imageLoaded, 1);
            ASSERT_FALSE(dialogs.warnings.isEmpty());
            EXPECT_TRUE(dialogs.warnings.first().startsWith(
                QStringLiteral("Cannot use image second.jpg in the current collection!")));
        }
    }
}

} // namespace

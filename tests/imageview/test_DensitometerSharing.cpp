#include "DensitometerFixture.h"

#include "engine/kVR_ColorMatchCache.h"
#include "engine/kVR_ColorSharedProfiles.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace tarvel_test;

namespace {

using Recipe = kVR_Tarvel_ImageParameter;
const QVector<double> noFactors = {1.0, 1.0, 1.0};
const int rgb = int(kVR_Color_sigRgb);

// Proofs of an sRGB image on the press profile, relative colorimetric, with
// and without a working space.
Recipe pressRecipe(const ProfileFiles &files, bool work)
{
    Recipe r;
    r.setImageType(kVR_Tarvel_ImageType::rgbColorSpace);
    r.setImageProfilePath(files.srgb);
    r.setUseOutputProfile(true);
    r.setOutputProfilePath(files.cmyk);
    r.setOutputType(1);
    r.setOutputRenderIntent(1);
    r.setMonitorRenderIntent(1);
    if (work) {
        r.setUseWorkProfile(true);
        r.setWorkProfilePath(files.adobe);
        r.setWorkRenderIntent(1);
    }
    return r;
}

QVector<double> pixelOf(int i)
{
    return {(i * 37 % 256) / 255.0, (i * 91 % 256) / 255.0, (i * 13 % 256) / 255.0};
}

// The press values of an sRGB pixel by lcms2 alone: one profile pair, one
// transform, 16-bit in and 8-bit out as the densitometer quantises.
std::vector<double> pressValues(const ProfileFiles &files, const QVector<double> &pixel)
{
    cmsHPROFILE source = cmsOpenProfileFromFile(QFile::encodeName(files.srgb).constData(), "r");
    cmsHPROFILE press = cmsOpenProfileFromFile(QFile::encodeName(files.cmyk).constData(), "r");
    cmsHTRANSFORM t = source && press ? cmsCreateTransform(source, TYPE_RGB_16, press, TYPE_CMYK_8,
                                                           INTENT_RELATIVE_COLORIMETRIC, 0)
                                      : nullptr;
    std::vector<double> out;
    if (t) {
        std::uint16_t in[3];
        for (int c = 0; c < 3; ++c)
            in[c] = std::uint16_t(std::lround(pixel.at(c) * 65535.0));
        std::uint8_t cmyk[4];
        cmsDoTransform(t, in, cmyk, 1);
        for (std::uint8_t v : cmyk)
            out.push_back(v / 255.0);
        cmsDeleteTransform(t);
    }
    if (source)
        cmsCloseProfile(source);
    if (press)
        cmsCloseProfile(press);
    return out;
}

} // namespace

// A session restores many fixed points of one recipe: the first point parses
// the profiles and builds the chain, every further point parses and builds
// nothing and reads what a point of its own would read.
TEST(DensitometerSharing, PointsOfOneRecipeShareProfilesAndChains)
{
    ProfileFiles files;
    for (const bool work : {false, true}) {
        SCOPED_TRACE(work ? "with working space" : "without working space");
        kVR_Color_clearSharedProfiles();
        kVR_Color_clearSharedMatches();
        const Recipe recipe = pressRecipe(files, work);

        const std::size_t parsedBefore = kVR_Color_sharedProfilesParsed();
        const std::size_t builtBefore = kVR_Color_sharedMatchesBuilt();
        kVR_Tarvel_Densitometer first;
        first.setImageParameter(recipe);
        DensiRecorder reference(first);
        first.setImagePixel(QPoint(0, 0), rgb, pixelOf(0), noFactors);
        ASSERT_EQ(reference.outPixel.size(), 4);
        const std::size_t parsed = kVR_Color_sharedProfilesParsed() - parsedBefore;
        const std::size_t built = kVR_Color_sharedMatchesBuilt() - builtBefore;
        // The XYZ hub and the recipe's profiles at most; the chain's matches.
        EXPECT_GE(parsed, work ? 4u : 3u);
        EXPECT_LE(parsed, work ? 6u : 5u);
        EXPECT_EQ(built, work ? 5u : 3u);

        const int points = 60;
        std::vector<std::unique_ptr<kVR_Tarvel_Densitometer>> more;
        std::vector<std::unique_ptr<DensiRecorder>> readings;
        for (int i = 1; i <= points; ++i) {
            more.emplace_back(new kVR_Tarvel_Densitometer);
            more.back()->setImageParameter(recipe);
            readings.emplace_back(new DensiRecorder(*more.back()));
            more.back()->setImagePixel(QPoint(i, 0), rgb, pixelOf(i), noFactors);
        }
        EXPECT_EQ(kVR_Color_sharedProfilesParsed() - parsedBefore, parsed);
        EXPECT_EQ(kVR_Color_sharedMatchesBuilt() - builtBefore, built);

        // Each reading is that of a point with matches of its own, and
        // without a working space the press values are lcms2's own.
        kVR_Color_clearSharedMatches();
        kVR_Tarvel_Densitometer alone;
        alone.setImageParameter(recipe);
        DensiRecorder own(alone);
        for (int i = 1; i <= points; ++i) {
            SCOPED_TRACE(i);
            const DensiRecorder &shared = *readings[std::size_t(i - 1)];
            alone.setImagePixel(QPoint(i, 0), rgb, pixelOf(i), noFactors);
            EXPECT_EQ(shared.outPixel, own.outPixel);
            EXPECT_EQ(shared.outLab.L, own.outLab.L);
            EXPECT_EQ(shared.outLab.a, own.outLab.a);
            EXPECT_EQ(shared.outLab.b, own.outLab.b);
            EXPECT_EQ(shared.orgLab.L, own.orgLab.L);
            EXPECT_EQ(shared.wrkRGB.r, own.wrkRGB.r);
            EXPECT_EQ(shared.wrkLab.b, own.wrkLab.b);
            if (!work) {
                const std::vector<double> expected = pressValues(files, pixelOf(i));
                ASSERT_EQ(expected.size(), 4u);
                // The engine's transforms are precalculated on a grid of
                // their own: a few steps apart at most.
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(shared.outPixel.at(c), expected[std::size_t(c)], 4.5 / 255.0)
                        << "channel " << c;
            }
        }
    }
    kVR_Color_clearSharedMatches();
    kVR_Color_clearSharedProfiles();
}

// An embedded profile handed to many points is shared, not copied per point.
TEST(DensitometerSharing, AnEmbeddedProfileIsSharedByItsPoints)
{
    ProfileFiles files;
    kVR_Color_clearSharedMatches();
    const std::shared_ptr<const kVR_ColorProfileIF> embedded =
        kVR_Color_sharedProfileFromFile(files.adobe);
    ASSERT_TRUE(embedded);
    const long holders = embedded.use_count();
    const std::size_t builtBefore = kVR_Color_sharedMatchesBuilt();
    std::vector<std::unique_ptr<kVR_Tarvel_Densitometer>> points;
    std::vector<std::unique_ptr<DensiRecorder>> readings;
    for (int i = 0; i < 20; ++i) {
        points.emplace_back(new kVR_Tarvel_Densitometer);
        readings.emplace_back(new DensiRecorder(*points.back()));
        points.back()->shareEmbeddedProfile(embedded);
        points.back()->setImagePixel(QPoint(i, 0), rgb, pixelOf(i), noFactors);
        EXPECT_GE(readings.back()->orgLab.L, 0.0);
    }
    EXPECT_EQ(embedded.use_count(), holders + 20);
    EXPECT_EQ(kVR_Color_sharedMatchesBuilt() - builtBefore, 1u); // the profile to XYZ
    points.clear();
    EXPECT_EQ(embedded.use_count(), holders);
}

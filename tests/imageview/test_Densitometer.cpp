/*
 * Drives kVR_Tarvel_Densitometer the way an image view would, by setting a recipe
 * (kVR_Tarvel_ImageParameter), an embedded profile, a custom L*a*b* and image pixels, and checks
 * the readings a DensiRecorder collects from the densitometer's emissions. Every test in the
 * fixture shares one ProfileFiles set, built in SetUpTestSuite and deleted in TearDownTestSuite.
 * Expected values come either from closed-form colour arithmetic or from Little CMS transforms
 * built over the same profiles. The observer setting is a process-wide singleton, so each test's
 * TearDown puts it back to 0. UserIlluminantTest also creates the illuminants folder before each
 * test and removes it afterwards.
 */
#include "DensitometerFixture.h"

#include "engine/absoluteIntentTable.h"

#include "app/core/kVR_Tarvel_Application.h"
#include "app/core/kVR_Tarvel_Settings.h"
#include "engine/kVR_ColorDifference.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "imagefiles/SpectralColorimetry.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <limits>
#include <memory>

using namespace tarvel_test;

namespace {

// The signatures are cast to int because setImagePixel and the recorder's space fields take the
// colour space as an int.
const int none = int(kVR_Color_noSignature);
const int rgb = int(kVR_Color_sigRgb);
const int cmyk = int(kVR_Color_sigCmyk);
const int lab = int(kVR_Color_sigLab);
const int named = int(kVR_Color_sigNamed);
// White-balance factors of 1 for each channel; RepeatedPixelIsNotComputedAgain shows that other
// factors change the reading.
const QVector<double> noFactors = {1.0, 1.0, 1.0};
// A quiet NaN, passed as a channel or band value to check that such values are limited or rejected
// rather than carried into a reading.
const double nan = std::numeric_limits<double>::quiet_NaN();

using Recipe = kVR_Tarvel_ImageParameter;

class DensitometerTest : public ::testing::Test
{
protected:
    // Paths of the profiles every test reads (sRGB, Adobe RGB, a CMYK press, a grey profile and a
    // file that is not a profile). They are created once per suite, so tests must not change those
    // files.
    static ProfileFiles *files;

    static void SetUpTestSuite() { files = new ProfileFiles; }
    static void TearDownTestSuite()
    {
        delete files;
        files = nullptr;
    }

    // Some tests change the default observer in the settings singleton; without this reset the
    // next test would compute under the wrong observer.
    void TearDown() override { kVR_Tarvel_Settings::instance()->setDefaultObserver(0); }

    // Image type 3 (an RGB colour space) read through sRGB.
    static Recipe srgbRecipe()
    {
        Recipe r;
        r.setImageType(kVR_Tarvel_ImageType::rgbColorSpace);
        r.setImageProfilePath(files->srgb);
        // Confirms that the setter keeps the path unchanged, so a later failure cannot come from
        // the recipe itself.
        EXPECT_EQ(r.imageProfilePath(), files->srgb);
        return r;
    }

    // Takes the recipe by value and returns the changed copy, so that calls can be nested as in
    // withOutput(withWork(...)).
    static Recipe withWork(Recipe r, const QString &path)
    {
        r.setUseWorkProfile(true);
        r.setWorkProfilePath(path);
        EXPECT_EQ(r.workProfilePath(), path);
        return r;
    }

    // The output type decides which readings exist; OutputReadingByOutputType shows types 0 and 5
    // giving three output channels, 1 and 2 giving four, and 3 and 4 giving none.
    static Recipe withOutput(Recipe r, const QString &path, int type)
    {
        r.setUseOutputProfile(true);
        r.setOutputProfilePath(path);
        r.setOutputType(type);
        EXPECT_EQ(r.outputProfilePath(), path);
        EXPECT_EQ(r.outputType(), type);
        return r;
    }

    // Colours of an RGB image with the profile of sourceFile read with the
    // press as output under absolute colorimetric, against the module.
    void readThroughPress(const QString &sourceFile, bool neutralGrey);

    // Spectral image type under the recipe illuminant of that index.
    static Recipe spectralRecipe(int illuminant)
    {
        Recipe r;
        r.setImageType(kVR_Tarvel_ImageType::spectral);
        r.setImageIlluminant(illuminant);
        return r;
    }
};

// The suite-wide pointer stays null outside SetUpTestSuite/TearDownTestSuite.
ProfileFiles *DensitometerTest::files = nullptr;

TEST_F(DensitometerTest, ResetEmitsAnInvalidReading)
{
    kVR_Tarvel_Densitometer d;
    d.setImageParameter(srgbRecipe());
    d.setImagePixel(QPoint(5, 6), rgb, {1.0, 1.0, 1.0}, noFactors);
    d.setCustomLab(50.0, 0.0, 0.0);

    // The recorder is attached after the pixel and the custom colour are set, so it records only
    // what reset() emits.
    DensiRecorder rec(d);
    d.reset();
    // reset() emits the pixel first and then the three colour differences, in exactly this order.
    EXPECT_EQ(rec.order, (std::vector<std::string>{"imagePixel", "workDeltaE", "outputDeltaE",
                                                   "customDeltaE"}));
    // An invalid reading uses position (-1, -1), no signature, empty pixels, invalid L*a*b* and -1
    // for every difference.
    EXPECT_EQ(rec.pos, QPoint(-1, -1));
    EXPECT_EQ(rec.orgSpace, none);
    EXPECT_TRUE(rec.orgPixel.isEmpty());
    expectInvalid(rec.orgLab, "orgLab");
    expectInvalid(rec.wrkRGB, "wrkRGB");
    expectInvalid(rec.wrkLab, "wrkLab");
    EXPECT_TRUE(rec.outPixel.isEmpty());
    expectInvalid(rec.outLab, "outLab");
    EXPECT_EQ(rec.workDE, -1.0);
    EXPECT_EQ(rec.outputDE, -1.0);
    EXPECT_EQ(rec.customDE, -1.0);
    // The recipe's spaces stay.
    EXPECT_EQ(rec.workSpace, rgb);
    EXPECT_EQ(rec.outSpace, rgb);
}

// rec.pixels counts imagePixel emissions. A recipe equal to the current one emits nothing. The
// count then goes 1 (reset), 2 (sRGB recipe), 2 (same recipe again), 3 (output recipe) and 5 (the
// edited recipe set twice).
TEST_F(DensitometerTest, DefaultRecipeIsNotTakenOver)
{
    kVR_Tarvel_Densitometer d;
    DensiRecorder rec(d);
    d.setImageParameter(Recipe());
    // A default-constructed recipe equals the densitometer's own initial recipe, so setting it
    // changes nothing.
    EXPECT_EQ(rec.pixels, 0); // equal: nothing happens
    d.reset();
    EXPECT_EQ(rec.workSpace, none);
    EXPECT_EQ(rec.outSpace, none);

    d.setImageParameter(srgbRecipe());
    EXPECT_EQ(rec.pixels, 2);
    EXPECT_EQ(rec.workSpace, rgb);
    EXPECT_EQ(rec.outSpace, rgb);
    d.setImageParameter(srgbRecipe());
    EXPECT_EQ(rec.pixels, 2);

    d.setImageParameter(withOutput(srgbRecipe(), files->cmyk, 1));
    EXPECT_EQ(rec.outSpace, cmyk);

    // Edited profile bytes never compare equal: every call recomputes.
    Recipe edited = srgbRecipe();
    // Storing profile bytes in the recipe makes each comparison unequal, so the second identical
    // call below also recomputes and emits.
    edited.editedImageProfile() = kVR_Color_builtinProfileData(3);
    d.setImageParameter(edited);
    d.setImageParameter(edited);
    EXPECT_EQ(rec.pixels, 5);
}

TEST_F(DensitometerTest, LabPixelsAreDecodedWhateverTheRecipe)
{
    struct Case
    {
        const char *what;
        QVector<double> pixel;
        double L, a, b, tolerance;
    };
    // 32896 is 128 × 257, the 16-bit form of the 8-bit value 128. Plain 0.5 lies half an 8-bit
    // step below it, which is why the first case needs a 0.5 tolerance.
    const double neutral = 32896.0 / 65535.0;
    const Case cases[] = {
        // 0.5 is half a step below the module's neutral a* = b* = 0.
        {"(0.5, 0.5, 0.5)", {0.5, 0.5, 0.5}, 50.0, 0.0, 0.0, 0.5},
        {"encoded neutral", {0.5, neutral, neutral}, 50.0, 0.0, 0.0, 1e-3},
        {"limits", {1.0, 0.0, 1.0}, 100.0, -128.0, 127.0, 1e-9},
        {"outside 0..1 is limited", {2.0, -1.0, nan}, 100.0, -128.0, -128.0, 1e-9},
    };
    for (const Case &c : cases) {
        kVR_Tarvel_Densitometer d;
        // The work and output profiles are set deliberately. An L*a*b* pixel still yields only the
        // original reading, with no work or output values.
        d.setImageParameter(withOutput(withWork(srgbRecipe(), files->adobe), files->cmyk, 1));
        DensiRecorder rec(d);
        d.setImagePixel(QPoint(1, 2), lab, c.pixel, noFactors);
        expectLab(rec.orgLab, c.L, c.a, c.b, c.tolerance, c.what);
        expectInvalid(rec.wrkRGB, c.what);
        expectInvalid(rec.wrkLab, c.what);
        EXPECT_TRUE(rec.outPixel.isEmpty()) << c.what;
        EXPECT_EQ(rec.orgPixel, c.pixel) << c.what;
    }

    // Fewer than three values carry no L*a*b*.
    for (const QVector<double> &shortPixel : {QVector<double>{0.5, 0.5}, QVector<double>{0.5}}) {
        kVR_Tarvel_Densitometer d;
        d.setImageParameter(srgbRecipe());
        DensiRecorder rec(d);
        d.setImagePixel(QPoint(1, 2), lab, shortPixel, noFactors);
        expectInvalid(rec.orgLab, "short Lab pixel");
        EXPECT_EQ(rec.orgPixel, shortPixel);
    }
}

// RGB white (1, 1, 1) read through sRGB comes out as L* 100 with a* = b* = 0. Without a working
// profile the work reading is invalid and its difference is -1.
TEST_F(DensitometerTest, WhiteThroughSrgbIsPaperWhite)
{
    kVR_Tarvel_Densitometer d;
    d.setImageParameter(srgbRecipe());
    DensiRecorder rec(d);
    d.setImagePixel(QPoint(3, 4), rgb, {1.0, 1.0, 1.0}, noFactors);
    EXPECT_EQ(rec.pos, QPoint(3, 4));
    EXPECT_EQ(rec.orgSpace, rgb);
    expectLab(rec.orgLab, 100.0, 0.0, 0.0, 0.5, "white");
    expectInvalid(rec.wrkLab, "no working space");
    EXPECT_EQ(rec.workDE, -1.0);

    // Through the embedded profile (image type 0) the same.
    kVR_Tarvel_Densitometer e;
    // The unique_ptr owns the profile and the densitometer receives the raw pointer. No recipe is
    // set, so the image profile comes from the embedded one.
    std::unique_ptr<kVR_ColorProfileIF> srgb(kVR_Color_profileFromFile(files->srgb));
    e.setEmbeddedProfile(srgb.get());
    DensiRecorder rec2(e);
    e.setImagePixel(QPoint(0, 0), rgb, {1.0, 1.0, 1.0}, noFactors);
    expectLab(rec2.orgLab, 100.0, 0.0, 0.0, 0.5, "embedded white");
}

// Device values are limited to 0..1 before they become 16-bit samples: 1.5 reads as white (L*
// 100), while -0.5 and NaN both read as black (L* 0).
TEST_F(DensitometerTest, DeviceValuesAreLimitedBeforeQuantising)
{
    struct Case
    {
        const char *what;
        QVector<double> pixel;
        double L;
    };
    // Unlimited, 1.5 would wrap around the 16-bit sample to a mid grey.
    const Case cases[] = {{"above 1", {1.5, 1.5, 1.5}, 100.0},
                          {"below 0", {-0.5, -0.5, -0.5}, 0.0},
                          {"NaN", {nan, nan, nan}, 0.0}};
    for (const Case &c : cases) {
        kVR_Tarvel_Densitometer d;
        d.setImageParameter(srgbRecipe());
        DensiRecorder rec(d);
        d.setImagePixel(QPoint(0, 0), rgb, c.pixel, noFactors);
        EXPECT_NEAR(rec.orgLab.L, c.L, 0.5) << c.what;
    }
}

// With sRGB as both image and working profile, white maps to working RGB (1, 1, 1) and L* 100, so
// the work difference is close to 0.
TEST_F(DensitometerTest, WorkingSpaceReading)
{
    kVR_Tarvel_Densitometer d;
    d.setImageParameter(withWork(srgbRecipe(), files->srgb));
    DensiRecorder rec(d);
    d.setImagePixel(QPoint(0, 0), rgb, {1.0, 1.0, 1.0}, noFactors);
    EXPECT_NEAR(rec.wrkRGB.r, 1.0, 1e-3);
    EXPECT_NEAR(rec.wrkRGB.g, 1.0, 1e-3);
    EXPECT_NEAR(rec.wrkRGB.b, 1.0, 1e-3);
    expectLab(rec.wrkLab, 100.0, 0.0, 0.0, 0.5, "work white");
    EXPECT_NEAR(rec.workDE, 0.0, 0.1);
    EXPECT_TRUE(rec.outPixel.isEmpty());

    // A working profile that does not open: as without one.
    kVR_Tarvel_Densitometer e;
    // The working space signature is still reported from the recipe (rgb), but no work reading is
    // made and the original reading survives.
    e.setImageParameter(withWork(srgbRecipe(), files->garbage));
    DensiRecorder rec2(e);
    e.setImagePixel(QPoint(0, 0), rgb, {1.0, 1.0, 1.0}, noFactors);
    EXPECT_EQ(rec2.workSpace, rgb);
    expectLab(rec2.orgLab, 100.0, 0.0, 0.0, 0.5, "original");
    expectInvalid(rec2.wrkRGB, "no work");
}

// Each case gives the output type, the profile it needs, and the number of output channels
// expected, with 0 meaning no reading at all. The outer loop repeats every case with and without
// an Adobe RGB working space.
TEST_F(DensitometerTest, OutputReadingByOutputType)
{
    struct Case
    {
        int type;
        const char *path; // "cmyk" or "srgb"
        int channels;     // 0: the whole reading is invalid
    };
    const Case cases[] = {{0, "srgb", 3}, {1, "cmyk", 4}, {2, "cmyk", 4},
                          {3, "cmyk", 0}, {4, "cmyk", 0}, {5, "srgb", 3}};
    for (const bool work : {false, true}) {
        for (const Case &c : cases) {
            // Types that produce CMYK get the press profile; types that produce RGB get sRGB.
            const QString path = QLatin1String(c.path) == "cmyk" ? files->cmyk : files->srgb;
            Recipe r = withOutput(srgbRecipe(), path, c.type);
            if (work)
                r = withWork(r, files->adobe);
            kVR_Tarvel_Densitometer d;
            d.setImageParameter(r);
            DensiRecorder rec(d);
            d.setImagePixel(QPoint(0, 0), rgb, {0.8, 0.4, 0.2}, noFactors);
            const std::string what = "type " + std::to_string(c.type) + (work ? " with work" : "");
            // For types 3 and 4 even the original reading is invalid, so every field and
            // difference is checked for the invalid state.
            if (c.channels == 0) {
                expectInvalid(rec.orgLab, what.c_str());
                expectInvalid(rec.wrkRGB, what.c_str());
                expectInvalid(rec.wrkLab, what.c_str());
                EXPECT_TRUE(rec.outPixel.isEmpty()) << what;
                expectInvalid(rec.outLab, what.c_str());
                EXPECT_EQ(rec.outputDE, -1.0) << what;
                continue;
            }
            EXPECT_EQ(rec.outPixel.size(), c.channels) << what;
            EXPECT_GE(rec.orgLab.L, 0.0) << what;
            EXPECT_GE(rec.outLab.L, 0.0) << what;
            // A valid work L* appears exactly when a working space is set, whatever the output
            // type.
            EXPECT_EQ(rec.wrkLab.L >= 0.0, work) << what;
            EXPECT_GE(rec.outputDE, 0.0) << what;
            // A colorimetric round trip stays close to the original colour.
            EXPECT_LT(kVR_Color_deltaE(rec.outLab, rec.orgLab, kVR_Color_deltaE2000), 6.0) << what;
            // Output device values are reported in 0..1.
            for (double v : rec.outPixel) {
                EXPECT_GE(v, 0.0) << what;
                EXPECT_LE(v, 1.0) << what;
            }
        }
    }
}

// An output profile that cannot be opened invalidates the original reading too, not just the
// output. The output signature reported is still rgb.
TEST_F(DensitometerTest, OutputProfileThatDoesNotOpenInvalidatesAll)
{
    kVR_Tarvel_Densitometer d;
    d.setImageParameter(withOutput(srgbRecipe(), files->garbage, 1));
    DensiRecorder rec(d);
    d.setImagePixel(QPoint(0, 0), rgb, {1.0, 1.0, 1.0}, noFactors);
    EXPECT_EQ(rec.outSpace, rgb);
    expectInvalid(rec.orgLab, "original");
    EXPECT_TRUE(rec.outPixel.isEmpty());
}

// A working profile with one channel (grey) cannot hold the reading, so work and output readings
// are invalid, with or without an output profile, while the space is reported as grey.
TEST_F(DensitometerTest, WorkingSpaceOfFewerThanThreeChannelsIsInvalid)
{
    for (const bool output : {false, true}) {
        Recipe r = withWork(srgbRecipe(), files->gray);
        if (output)
            r = withOutput(r, files->cmyk, 1);
        kVR_Tarvel_Densitometer d;
        d.setImageParameter(r);
        DensiRecorder rec(d);
        d.setImagePixel(QPoint(0, 0), rgb, {1.0, 1.0, 1.0}, noFactors);
        EXPECT_EQ(rec.workSpace, int(kVR_Color_sigGray));
        expectInvalid(rec.wrkRGB, "grey working space");
        expectInvalid(rec.wrkLab, "grey working space");
        EXPECT_TRUE(rec.outPixel.isEmpty());
        expectInvalid(rec.outLab, "grey working space");
    }
}

// The recorder is attached after a valid reading, so every value checked here comes from the empty
// pixel alone, which clears the earlier reading.
TEST_F(DensitometerTest, EmptyPixelGivesInvalidReading)
{
    kVR_Tarvel_Densitometer d;
    d.setImageParameter(withWork(srgbRecipe(), files->srgb));
    d.setImagePixel(QPoint(0, 0), rgb, {1.0, 1.0, 1.0}, noFactors);
    DensiRecorder rec(d);
    d.setImagePixel(QPoint(0, 0), rgb, {}, noFactors);
    expectInvalid(rec.orgLab, "org");
    expectInvalid(rec.wrkRGB, "wrk");
    expectInvalid(rec.wrkLab, "wrk");
    EXPECT_EQ(rec.workDE, -1.0);
}

// The work difference compares work against original. The output difference compares output
// against work when there is one, otherwise against original. The custom difference uses the last
// reading in the chain original → work → output.
TEST_F(DensitometerTest, ColourDifferencesPickTheirPartners)
{
    struct Case
    {
        const char *what;
        bool work;
        bool output;
    };
    const Case cases[] = {{"original only", false, false},
                          {"original and work", true, false},
                          {"original and output", false, true},
                          {"all three", true, true}};
    // A custom colour far enough from the pixel that its difference is above 1, so the comparison
    // cannot pass by accident with 0.
    const Lab custom{60.0, 10.0, -10.0};
    for (const Case &c : cases) {
        Recipe r = srgbRecipe();
        if (c.work)
            r = withWork(r, files->adobe);
        if (c.output)
            r = withOutput(r, files->cmyk, 1);
        kVR_Tarvel_Densitometer d;
        d.setImageParameter(r);
        d.setCustomLab(custom.L, custom.a, custom.b);
        DensiRecorder rec(d);
        d.setImagePixel(QPoint(0, 0), rgb, {0.9, 0.3, 0.1}, noFactors);
        // ASSERT stops the case here, because every difference below needs a valid original.
        ASSERT_GE(rec.orgLab.L, 0.0) << c.what;
        const auto dE = [](const Lab &x, const Lab &y) {
            return kVR_Color_deltaE(x, y, kVR_Color_deltaE2000);
        };
        EXPECT_EQ(rec.workDE, c.work ? dE(rec.wrkLab, rec.orgLab) : -1.0) << c.what;
        if (!c.output)
            EXPECT_EQ(rec.outputDE, -1.0) << c.what;
        else
            EXPECT_EQ(rec.outputDE, dE(rec.outLab, c.work ? rec.wrkLab : rec.orgLab)) << c.what;
        const Lab &partner = c.output ? rec.outLab : c.work ? rec.wrkLab : rec.orgLab;
        EXPECT_EQ(rec.customDE, dE(custom, partner)) << c.what;
        EXPECT_GT(rec.customDE, 1.0) << c.what;

        // An invalid custom colour has no difference; the same again emits nothing.
        d.setCustomLab(-1.0, 0.0, 0.0);
        EXPECT_EQ(rec.customDE, -1.0) << c.what;
        const size_t emitted = rec.order.size();
        d.setCustomLab(-1.0, 0.0, 0.0);
        EXPECT_EQ(rec.order.size(), emitted) << c.what;
    }

    // No valid reading at all: the custom difference has no partner.
    kVR_Tarvel_Densitometer d;
    DensiRecorder rec(d);
    d.setCustomLab(50.0, 0.0, 0.0);
    EXPECT_EQ(rec.order, (std::vector<std::string>{"workDeltaE", "outputDeltaE", "customDeltaE"}));
    EXPECT_EQ(rec.customDE, -1.0);
}

// --- Spectral pixels ---

// Index 1 of the recipe's illuminants is CIE D50, which has a table.
TEST_F(DensitometerTest, SpectrumOfHalfReflectanceUnderTableIlluminant)
{
    // Illuminant index 1 selects CIE D50, so the spectral reading is computed against the same
    // white as L*a*b*.
    kVR_Tarvel_Densitometer d;
    d.setImageParameter(spectralRecipe(1));
    DensiRecorder rec(d);
    // 31 bands, which the loops below treat as 400 to 700 nm in 10 nm steps.
    const QVector<double> half(31, 0.5);
    d.setImagePixel(QPoint(0, 0), named, half, noFactors);

    // 0.5 of the perfect reflector: L* = 116 * 0.5^(1/3) - 16.
    const double L = 116.0 * std::cbrt(0.5) - 16.0;
    expectLab(rec.orgLab, L, 0.0, 0.0, 0.01, "half reflector");

    // The reported spectrum is weighted by D50's power, relative to its
    // strongest band, which keeps its reflectance.
    ASSERT_EQ(rec.orgPixel.size(), 31);
    // A band's power is at index (wavelength − start) / interval in the table; for example, 400 nm
    // in a table starting at 300 nm with a 10 nm interval is index 10.
    const IlluminantTable *d50 = spectralIlluminants[spectralIlluminantD50];
    double strongest = 0.0;
    for (int j = 0; j < 31; ++j)
        strongest = std::max<double>(strongest, d50->values[(400 + 10 * j - d50->start) / d50->interval]);
    double top = 0.0;
    for (int j = 0; j < 31; ++j) {
        const double power = d50->values[(400 + 10 * j - d50->start) / d50->interval];
        EXPECT_NEAR(rec.orgPixel[j], 0.5 * power / strongest, 1e-6) << j;
        top = std::max(top, rec.orgPixel[j]);
    }
    // The band of greatest power keeps its reflectance, so the largest weighted value is exactly
    // 0.5.
    EXPECT_NEAR(top, 0.5, 1e-12);
}

// Recomputing the same pixel (a new embedded profile, a new recipe) must
// weigh the reflectances once, not weigh the weighted values again.
TEST_F(DensitometerTest, RecomputationStartsFromTheReflectances)
{
    kVR_Tarvel_Densitometer d;
    // CIE A has strongly sloped power, so weighting the weighted values a second time would
    // visibly change the result.
    Recipe r = spectralRecipe(2); // CIE A: strongly sloped weights
    d.setImageParameter(r);
    DensiRecorder rec(d);
    QVector<double> pixel(31);
    for (int i = 0; i < 31; ++i)
        pixel[i] = 0.2 + 0.02 * i;
    d.setImagePixel(QPoint(0, 0), named, pixel, noFactors);
    const QVector<double> firstPixel = rec.orgPixel;
    const Lab firstLab = rec.orgLab;
    ASSERT_GE(firstLab.L, 0.0);
    // Proves the weighting took place, so an equal pixel after the later recomputations cannot be
    // the input passed straight through.
    ASSERT_NE(firstPixel, pixel);

    std::unique_ptr<kVR_ColorProfileIF> srgb(kVR_Color_profileFromFile(files->srgb));
    d.setEmbeddedProfile(srgb.get());
    // A new embedded profile recomputes the pixel, but starts again from the stored reflectances,
    // giving the same weighted values and L*a*b*.
    EXPECT_EQ(rec.orgPixel, firstPixel);
    expectLab(rec.orgLab, firstLab.L, firstLab.a, firstLab.b, 1e-9, "after embedded profile");

    // Changing the monitor intent makes the recipe unequal, which forces one more recomputation
    // from the reflectances.
    r.setMonitorRenderIntent(0);
    d.setImageParameter(r);
    EXPECT_EQ(rec.orgPixel, firstPixel);
    expectLab(rec.orgLab, firstLab.L, firstLab.a, firstLab.b, 1e-9, "after new recipe");

    d.setEmbeddedProfile(nullptr);
    EXPECT_EQ(rec.orgPixel, firstPixel);
}

TEST_F(DensitometerTest, SpectralReadingFeedsTheWorkingSpace)
{
    kVR_Tarvel_Densitometer d;
    // A perfect reflector under D50 is L* 100, and in an sRGB working space it becomes RGB white
    // within 0.02.
    d.setImageParameter(withWork(spectralRecipe(1), files->srgb));
    DensiRecorder rec(d);
    d.setImagePixel(QPoint(0, 0), named, QVector<double>(31, 1.0), noFactors);
    expectLab(rec.orgLab, 100.0, 0.0, 0.0, 1.0, "perfect reflector");
    EXPECT_NEAR(rec.wrkRGB.r, 1.0, 0.02);
    EXPECT_NEAR(rec.wrkRGB.g, 1.0, 0.02);
    EXPECT_NEAR(rec.wrkRGB.b, 1.0, 0.02);
    expectLab(rec.wrkLab, 100.0, 0.0, 0.0, 1.5, "work");

    // With an output profile: no weighting, the original against D50.
    kVR_Tarvel_Densitometer e;
    e.setImageParameter(withOutput(spectralRecipe(1), files->cmyk, 1));
    DensiRecorder rec2(e);
    e.setImagePixel(QPoint(0, 0), named, QVector<double>(31, 0.5), noFactors);
    EXPECT_EQ(rec2.orgPixel, QVector<double>(31, 0.5));
    EXPECT_NEAR(rec2.orgLab.L, 116.0 * std::cbrt(0.5) - 16.0, 1.0);
    EXPECT_EQ(rec2.outPixel.size(), 4);
}

// An illuminant without a table and without a user file: XYZ under D50 goes
// on to the working space, the original has no L*a*b*.
TEST_F(DensitometerTest, IlluminantWithoutTableLeavesOriginalInvalid)
{
    // Illuminant 4 (CIE F1) has no table and no user file here. The original gets no L*a*b*, but
    // XYZ under D50 still reaches the working space, so white there is L* 90 or more.
    kVR_Tarvel_Densitometer d;
    d.setImageParameter(withWork(spectralRecipe(4), files->srgb)); // CIE F1
    DensiRecorder rec(d);
    d.setImagePixel(QPoint(0, 0), named, QVector<double>(31, 1.0), noFactors);
    expectInvalid(rec.orgLab, "no table");
    EXPECT_EQ(rec.orgPixel, QVector<double>(31, 1.0));
    EXPECT_GE(rec.wrkLab.L, 90.0);
}

TEST_F(DensitometerTest, SpectralBounds)
{
    struct Case
    {
        const char *what;
        QVector<double> pixel;
        int observer;
    };
    // One band (index 7) is NaN; the rest are valid.
    QVector<double> withNan(31, 0.5);
    withNan[7] = nan;
    const Case cases[] = {
        {"121 bands", QVector<double>(121, 0.5), 0},
        {"1000 bands", QVector<double>(1000, 0.5), 0},
        {"one band", QVector<double>(1, 0.5), 0},
        {"a band that is no number", withNan, 0},
    };
    for (const Case &c : cases) {
        // The settings singleton is global; the fixture's TearDown restores observer 0.
        kVR_Tarvel_Settings::instance()->setDefaultObserver(c.observer);
        kVR_Tarvel_Densitometer d;
        d.setImageParameter(withWork(spectralRecipe(1), files->srgb));
        DensiRecorder rec(d);
        d.setImagePixel(QPoint(0, 0), named, c.pixel, noFactors);
        expectInvalid(rec.orgLab, c.what);
        expectInvalid(rec.wrkRGB, c.what);
        expectInvalid(rec.wrkLab, c.what);
        EXPECT_EQ(rec.orgPixel.size(), c.pixel.size()) << c.what;
    }
    // 120 bands are still read; the observer 1 (10 degrees) is known, and
    // an observer without a table (2, or a negative one) is the 2 degree
    // observer, as in the renderings.
    const double half = 116.0 * std::cbrt(0.5) - 16.0;
    // Two and 120 bands are both accepted. Observers 2 and -1 fall back to the 2 degree observer,
    // so all four observers give the half-reflector L*.
    for (const int bands : {2, 120})
        for (const int observer : {0, 1, 2, -1}) {
            kVR_Tarvel_Settings::instance()->setDefaultObserver(observer);
            kVR_Tarvel_Densitometer d;
            d.setImageParameter(spectralRecipe(1));
            DensiRecorder rec(d);
            d.setImagePixel(QPoint(0, 0), named, QVector<double>(bands, 0.5), noFactors);
            EXPECT_NEAR(rec.orgLab.L, half, 0.01) << observer << " " << bands;
        }
}

// A user illuminant file in the illuminants folder stands in for a recipe
// illuminant without table.
class UserIlluminantTest : public DensitometerTest
{
protected:
    // Each test gets a fresh illuminants folder. TearDown removes it before calling the base
    // TearDown, which resets the observer.
    void SetUp() override { QDir().mkpath(kVR_Tarvel_Application::illuminantsPath()); }
    void TearDown() override
    {
        QDir(kVR_Tarvel_Application::illuminantsPath()).removeRecursively();
        DensitometerTest::TearDown();
    }

    // A CGATS file with one spectrum from 380 to 780 nm in 10 nm steps.
    static void writeIlluminant(const QString &name, double (*power)(int nm))
    {
        // The header names 41 samples, nm380 to nm780, and one data row named light holds the
        // power for each.
        QByteArray text = "BEGIN_DATA_FORMAT\nSAMPLE_NAME";
        for (int nm = 380; nm <= 780; nm += 10)
            text += " nm" + QByteArray::number(nm);
        text += "\nEND_DATA_FORMAT\nBEGIN_DATA\nlight";
        for (int nm = 380; nm <= 780; nm += 10)
            text += " " + QByteArray::number(power(nm), 'f', 4);
        text += "\nEND_DATA\n";
        ASSERT_TRUE(writeFile(kVR_Tarvel_Application::illuminantsPath() + "/" + name + ".txt", text));
    }
};

TEST_F(UserIlluminantTest, UserIlluminantGivesLabAndWeights)
{
    // Power is 10 at 380 nm and rises by 2.5 per 10 nm: 15 at 400 nm, 90 at 700 nm and 110 at 780
    // nm.
    writeIlluminant("Ramp", [](int nm) { return 10.0 + (nm - 380) / 4.0; });
    Recipe r = spectralRecipe(4);
    // Illuminant 4 has no table, so the name makes the densitometer look for the user file with
    // that name.
    r.setImageIlluminantName(QStringLiteral("Ramp"));
    kVR_Tarvel_Densitometer d;
    d.setImageParameter(r);
    DensiRecorder rec(d);
    d.setImagePixel(QPoint(0, 0), named, QVector<double>(31, 0.5), noFactors);
    EXPECT_GE(rec.orgLab.L, 0.0);
    ASSERT_EQ(rec.orgPixel.size(), 31);
    // Power rises with the wavelength: the last band is the strongest.
    EXPECT_NEAR(rec.orgPixel[30], 0.5, 1e-12);
    // Band 0 is 400 nm: 0.5 × 15 / 90 ≈ 0.0833.
    EXPECT_NEAR(rec.orgPixel[0], 0.5 * (10.0 + 5.0) / (10.0 + 80.0), 1e-9);
}

TEST_F(UserIlluminantTest, IlluminantWithoutPowerInTheVisibleIsInvalid)
{
    // Power only outside 400..700 nm.
    writeIlluminant("Dark", [](int nm) { return nm < 400 || nm > 700 ? 50.0 : 0.0; });
    Recipe r = spectralRecipe(4);
    r.setImageIlluminantName(QStringLiteral("Dark"));
    kVR_Tarvel_Densitometer d;
    d.setImageParameter(r);
    DensiRecorder rec(d);
    d.setImagePixel(QPoint(0, 0), named, QVector<double>(31, 0.5), noFactors);
    expectInvalid(rec.orgLab, "no power");
    for (double v : rec.orgPixel)
        EXPECT_TRUE(std::isfinite(v));
}

// --- The memo and the caches ---

TEST_F(DensitometerTest, RepeatedPixelIsNotComputedAgain)
{
    // The observer is read during a computation: a change shows whether
    // the reading was computed again.
    kVR_Tarvel_Densitometer d;
    // Uses CIE A with a sloped spectrum so that the 10 degree observer gives a different a* than
    // the 2 degree one.
    d.setImageParameter(spectralRecipe(2));
    DensiRecorder rec(d);
    QVector<double> pixel(31);
    for (int i = 0; i < 31; ++i)
        pixel[i] = 0.1 + 0.025 * i;
    d.setImagePixel(QPoint(0, 0), named, pixel, noFactors);
    const Lab twoDegrees = rec.orgLab;

    // The observer changes between two readings of the same pixel. If the second reading were
    // computed again, its a* would change.
    kVR_Tarvel_Settings::instance()->setDefaultObserver(1);
    d.setImagePixel(QPoint(1, 1), named, pixel, noFactors);
    // The second call still emits, with the new position, but reuses the remembered result.
    EXPECT_EQ(rec.pixels, 2);            // emitted again ...
    EXPECT_EQ(rec.pos, QPoint(1, 1));
    EXPECT_EQ(rec.orgLab.a, twoDegrees.a); // ... but not computed again

    // New white-balance factors compute the same pixel again.
    d.setImagePixel(QPoint(1, 1), named, pixel, {2.0, 1.0, 1.0});
    EXPECT_NE(rec.orgLab.a, twoDegrees.a);
}

TEST_F(DensitometerTest, NewRecipeReopensItsProfiles)
{
    // The working profile's file is replaced: an equal recipe keeps the
    // opened profile, a changed recipe opens the file again.
    ProfileFiles local;
    const QString path = local.dir.filePath(QStringLiteral("work.icc"));
    // Builtin profile data index 3 is written as the working profile; the later write of index 2
    // replaces it in the same file.
    ASSERT_TRUE(writeFile(path, kVR_Color_builtinProfileData(3))); // sRGB
    Recipe r = withWork(srgbRecipe(), path);
    kVR_Tarvel_Densitometer d;
    d.setImageParameter(r);
    DensiRecorder rec(d);
    const QVector<double> red = {1.0, 0.0, 0.0};
    d.setImagePixel(QPoint(0, 0), rgb, red, noFactors);
    EXPECT_NEAR(rec.wrkRGB.r, 1.0, 1e-3);
    EXPECT_NEAR(rec.wrkRGB.g, 0.0, 1e-3);

    ASSERT_TRUE(writeFile(path, kVR_Color_builtinProfileData(2))); // Adobe RGB
    // The recipe is equal, so the already opened working profile stays in use. The pixel differs
    // slightly so that it is computed again, and it still reads as sRGB red.
    d.setImageParameter(r);
    d.setImagePixel(QPoint(0, 0), rgb, {1.0, 0.0, 0.001}, noFactors);
    EXPECT_NEAR(rec.wrkRGB.r, 1.0, 1e-3); // still the sRGB working space

    // A changed intent makes the recipe unequal, so the file is opened again and now holds Adobe
    // RGB, in which sRGB red has r below 0.95.
    r.setWorkRenderIntent(0);
    d.setImageParameter(r);
    EXPECT_LT(rec.wrkRGB.r, 0.95); // sRGB red lies inside Adobe RGB
}

TEST_F(DensitometerTest, NewEmbeddedProfileIsUsed)
{
    std::unique_ptr<kVR_ColorProfileIF> srgb(kVR_Color_profileFromFile(files->srgb));
    std::unique_ptr<kVR_ColorProfileIF> adobe(kVR_Color_profileFromFile(files->adobe));
    kVR_Tarvel_Densitometer d;
    DensiRecorder rec(d);
    const QVector<double> green = {0.0, 1.0, 0.0};
    // No recipe is set, so each embedded profile is the image profile and a change recomputes the
    // last pixel.
    d.setEmbeddedProfile(srgb.get());
    d.setImagePixel(QPoint(0, 0), rgb, green, noFactors);
    const Lab inSrgb = rec.orgLab;
    ASSERT_GE(inSrgb.L, 0.0);
    d.setEmbeddedProfile(adobe.get());
    // The same device green through Adobe RGB reads at least 10 a* units greener (more negative).
    EXPECT_LT(rec.orgLab.a, inSrgb.a - 10.0); // a far greener green
    d.setEmbeddedProfile(srgb.get());
    // Returning to sRGB reproduces the first reading to 1e-9, so nothing of the Adobe RGB reading
    // is left in the state.
    EXPECT_NEAR(rec.orgLab.a, inSrgb.a, 1e-9);
    // Without embedded profile and without default RGB profile beside the
    // test program the image profile is missing: invalid.
    d.setEmbeddedProfile(nullptr);
    d.setImagePixel(QPoint(0, 0), int(kVR_Color_sigGray), {0.5}, noFactors);
    expectInvalid(rec.orgLab, "grey without profile");
}

// A press profile's paper (no ink) reads as the paper under absolute
// colorimetric: the L*a*b* of the media white the profile states, also
// through a working space whose white is D50; under relative colorimetric
// as L* 100.
TEST_F(DensitometerTest, PaperReadsAsItsMediaWhiteUnderAbsoluteColorimetric)
{
    // Besides the suite's press, a CMYK profile and an sRGB working profile from the system colour
    // folder are used; the ASSERTs fail if they are absent.
    const QString packagePress =
        QStringLiteral("/usr/share/color/icc/ghostscript/default_cmyk.icc");
    const QString work = QStringLiteral("/usr/share/color/icc/colord/sRGB.icc");
    for (const QString &path : {files->cmyk, packagePress}) {
        SCOPED_TRACE(path.toStdString());
        // The expected paper colour is read straight from the press's media white tag and
        // converted to L*a*b* against D50, independently of the densitometer.
        cmsHPROFILE press = cmsOpenProfileFromFile(QFile::encodeName(path).constData(), "r");
        ASSERT_TRUE(press);
        const auto *white =
            static_cast<const cmsCIEXYZ *>(cmsReadTag(press, cmsSigMediaWhitePointTag));
        ASSERT_TRUE(white);
        cmsCIELab paper;
        cmsXYZ2Lab(cmsD50_XYZ(), &paper, white);
        cmsCloseProfile(press);
        // A paper darker than L* 97 keeps the absolute and relative expectations far enough apart
        // to tell them apart.
        ASSERT_LT(paper.L, 97.0); // a paper darker than the perfect white

        struct Case
        {
            int intent;
            const char *what;
            double L, a, b;
        };
        // ICC intent 3 is absolute colorimetric, which keeps the paper's own L*a*b*. Intent 1 is
        // relative colorimetric, which maps the paper to L* 100 neutral.
        const Case cases[] = {{3, "absolute", paper.L, paper.a, paper.b},
                              {1, "relative", 100.0, 0.0, 0.0}};
        for (const Case &c : cases) {
            Recipe r;
            r.setImageType(kVR_Tarvel_ImageType::cmyk);
            r.setImageProfilePath(path);
            r.setMonitorRenderIntent(c.intent);
            // The working intent is set to the same value so that the paper colour survives the
            // trip into the D50-white working space.
            r = withWork(r, work);
            r.setWorkRenderIntent(c.intent);
            kVR_Tarvel_Densitometer d;
            d.setImageParameter(r);
            DensiRecorder rec(d);
            // No ink on any of the four channels is the bare paper.
            d.setImagePixel(QPoint(0, 0), cmyk, {0.0, 0.0, 0.0, 0.0}, noFactors);
            expectLab(rec.orgLab, c.L, c.a, c.b, 0.2, c.what);
            expectLab(rec.wrkLab, c.L, c.a, c.b, 0.3, c.what);
        }
    }
}

// Colours of an RGB image read with the press as output under absolute
// colorimetric, the readings' own intent relative or absolute, the image's
// profile one whose version, class or media white decide the absolute
// white (a version-2 sRGB stating D65, a version-4 display stating a bluish
// white, a version-2 display without a white, a version-2 RGB printer
// stating D65): the original and the printed L*a*b* within 1 of the
// colour-management module through the same chain (16-bit RGB, the
// unoptimised transform into 8-bit CMYK, that into L*a*b*), and a grey of a
// profile whose white counts as D50 reads as neutral.
TEST_F(DensitometerTest, RgbImagesUnderAbsoluteColorimetricFollowTheModule)
{
    struct Source
    {
        const char *name;
        QByteArray bytes;
        bool whiteIsD50;
    };
    // Each source profile comes from the absoluteintent helpers. whiteIsD50 says whether that
    // profile's white counts as D50, which is when a mid grey is expected to read neutral.
    const Source sources[] = {
        {"version-2 sRGB", absoluteintent::v2Display(), true},
        {"version-4 display", absoluteintent::v4Display(), false},
        {"version-2 display without a white",
         absoluteintent::rgbVariant(0x02100000u, cmsSigDisplayClass,
                                    absoluteintent::WhiteTag::Missing),
         true},
        {"version-2 RGB printer",
         absoluteintent::rgbVariant(0x02100000u, cmsSigOutputClass,
                                    absoluteintent::WhiteTag::D65),
         false},
    };
    for (const Source &s : sources) {
        SCOPED_TRACE(s.name);
        // A local ProfileFiles gives each source its own directory for the written profile.
        ProfileFiles local;
        const QString sourceFile = local.dir.filePath(QStringLiteral("source.icc"));
        ASSERT_FALSE(s.bytes.isEmpty());
        ASSERT_TRUE(writeFile(sourceFile, s.bytes));
        readThroughPress(sourceFile, s.whiteIsD50);
    }
}

// Builds the expected chain with Little CMS: 16-bit RGB into 8-bit CMYK under absolute
// colorimetric, and both the source RGB and the CMYK into L*a*b* under the reading intent. It then
// compares the densitometer's original and output L*a*b* with these within a CIEDE2000 difference
// of 1.
void DensitometerTest::readThroughPress(const QString &sourceFile, bool neutralGrey)
{
    struct Colour
    {
        const char *name;
        double rgb[3];
    };
    // Mid grey, a skin tone and full blue, given as 8-bit values scaled to 0..1.
    const Colour colours[] = {{"grey", {128 / 255.0, 128 / 255.0, 128 / 255.0}},
                              {"skin", {224 / 255.0, 172 / 255.0, 138 / 255.0}},
                              {"blue", {0.0, 0.0, 1.0}}};
    cmsHPROFILE source = cmsOpenProfileFromFile(QFile::encodeName(sourceFile).constData(), "r");
    cmsHPROFILE press = cmsOpenProfileFromFile(QFile::encodeName(files->cmyk).constData(), "r");
    // cmsCreateLab4Profile with a null white point gives an L*a*b* space with a D50 white, the
    // white the densitometer's L*a*b* uses.
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    ASSERT_TRUE(source && press && lab);
    // The press conversion stays absolute in both passes; only the intent of the L*a*b* readings
    // changes between relative (1) and absolute (3).
    for (const int readingIntent : {1, 3}) {
        // cmsFLAGS_NOOPTIMIZE keeps the transforms unoptimised, matching the chain described above
        // the test, so rounding differences stay inside the tolerance.
        cmsHTRANSFORM toPress = cmsCreateTransform(source, TYPE_RGB_16, press, TYPE_CMYK_8,
                                                   INTENT_ABSOLUTE_COLORIMETRIC,
                                                   cmsFLAGS_NOOPTIMIZE);
        cmsHTRANSFORM original = cmsCreateTransform(source, TYPE_RGB_16, lab, TYPE_Lab_DBL,
                                                    cmsUInt32Number(readingIntent),
                                                    cmsFLAGS_NOOPTIMIZE);
        cmsHTRANSFORM printed = cmsCreateTransform(press, TYPE_CMYK_8, lab, TYPE_Lab_DBL,
                                                   cmsUInt32Number(readingIntent),
                                                   cmsFLAGS_NOOPTIMIZE);
        ASSERT_TRUE(toPress && original && printed);
        // The recipe's image profile is replaced by the source file. The output intent is
        // absolute, and the monitor intent becomes the reading intent.
        Recipe r = withOutput(srgbRecipe(), files->cmyk, 1);
        r.setImageProfilePath(sourceFile);
        r.setOutputRenderIntent(3);
        r.setMonitorRenderIntent(readingIntent);
        kVR_Tarvel_Densitometer d;
        d.setImageParameter(r);
        DensiRecorder rec(d);
        for (const Colour &c : colours) {
            const std::string what =
                std::string(c.name) + ", readings of intent " + std::to_string(readingIntent);
            d.setImagePixel(QPoint(0, 0), rgb, {c.rgb[0], c.rgb[1], c.rgb[2]}, noFactors);
            // Samples are rounded to 16 bits as round(x × 65535); for the grey, 128/255 × 65535 =
            // 32896 exactly.
            const cmsUInt16Number words[3] = {
                cmsUInt16Number(std::lround(c.rgb[0] * 65535)),
                cmsUInt16Number(std::lround(c.rgb[1] * 65535)),
                cmsUInt16Number(std::lround(c.rgb[2] * 65535))};
            cmsUInt8Number inks[4];
            cmsCIELab expectedOriginal, expectedPrinted;
            // The printed colour is read from the 8-bit inks, so its expectation includes the same
            // quantisation the press step has.
            cmsDoTransform(toPress, words, inks, 1);
            cmsDoTransform(original, words, &expectedOriginal, 1);
            cmsDoTransform(printed, inks, &expectedPrinted, 1);
            const Lab wantOriginal{expectedOriginal.L, expectedOriginal.a, expectedOriginal.b};
            const Lab wantPrinted{expectedPrinted.L, expectedPrinted.a, expectedPrinted.b};
            EXPECT_LE(kVR_Color_deltaE(rec.orgLab, wantOriginal, kVR_Color_deltaE2000), 1.0)
                << what;
            EXPECT_LE(kVR_Color_deltaE(rec.outLab, wantPrinted, kVR_Color_deltaE2000), 1.0)
                << what << ": " << rec.outLab.L << " " << rec.outLab.a << " " << rec.outLab.b
                << " against " << wantPrinted.L << " " << wantPrinted.a << " "
                << wantPrinted.b;
            // Only a source whose white counts as D50 keeps a mid grey neutral: chroma below 0.5
            // in the original.
            if (neutralGrey && c.name == std::string("grey")) {
                EXPECT_LT(std::hypot(rec.orgLab.a, rec.orgLab.b), 0.5) << what;
                // The grey printed on the paper reads neutral as measured.
                if (readingIntent == 3) {
                    EXPECT_LT(std::hypot(rec.outLab.a, rec.outLab.b), 1.0) << what;
                }
            }
        }
        // Transforms are deleted once per intent; the three profiles are closed after both passes.
        cmsDeleteTransform(toPress);
        cmsDeleteTransform(original);
        cmsDeleteTransform(printed);
    }
    cmsCloseProfile(source);
    cmsCloseProfile(press);
    cmsCloseProfile(lab);
}

TEST_F(DensitometerTest, MultichannelPixelThroughCmykProfile)
{
    // Five channels read through a CMYK profile: the fifth rides along.
    Recipe r;
    // A multichannel image is read through a CMYK profile, so only the first four channels reach
    // the profile.
    r.setImageType(kVR_Tarvel_ImageType::multiChannel);
    r.setImageProfilePath(files->cmyk);
    kVR_Tarvel_Densitometer d;
    d.setImageParameter(r);
    DensiRecorder rec(d);
    // kVR_Color_sig packs the four characters into the five-channel colour space signature.
    const int fiveClr = int(kVR_Color_sig('5', 'C', 'L', 'R'));
    d.setImagePixel(QPoint(0, 0), fiveClr, {0.0, 0.0, 0.0, 0.0, 1.0}, noFactors);
    // All four CMYK channels at 0 read as the paper, about L* 95 near neutral, even with the fifth
    // channel at 1, which shows the fifth is ignored.
    expectLab(rec.orgLab, 95.0, 0.0, 0.0, 6.0, "paper");
    // The fourth channel at full reads dark, below L* 30.
    d.setImagePixel(QPoint(0, 0), fiveClr, {0.0, 0.0, 0.0, 1.0, 0.0}, noFactors);
    EXPECT_LT(rec.orgLab.L, 30.0);
}

} // namespace

// One spectral pixel reads the same everywhere: the XYZ the rendering and
// the export convert, the densitometer, the view's Lab samples, the exported
// CIELab TIFF and the proof on screen. A perfect reflector is white (L* 100)
// and a flat reflector of 0.5 is L* 76.07, for any band count and light.
#include "DensitometerFixture.h"
#include "ImageMatcherTestSupport.h"

#include "imageview/kVR_Tarvel_Densitometer.h"
#include "imageview/kVR_Tarvel_ImageMatcher.h"
#include "imageview/kVR_Tarvel_SpectralPixel.h"
#include "imageview/kVR_Tarvel_WorkerSource.h"

#include "app/core/kVR_Tarvel_Settings.h"
#include "common/Watchdog.h"
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorConversion.h"
#include "engine/kVR_ColorImage.h"
#include "engine/kVR_ColorLabEncoding.h"
#include "engine/kVR_ColorMonitorProfile.h"
#include "imagefiles/Image.h"
#include "imagefiles/RawImage.h"

#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

using tarvel_test::waitUntil;

// For Y = 50 of 100, t = 0.5 lies above 216/24389, so the cube-root branch applies: cbrt(0.5) =
// 0.7937, times 116 is 92.07, minus 16 gives 76.07.
const double halfL = 116.0 * std::cbrt(0.5) - 16.0; // 76.07

// The name only labels the SCOPED_TRACE output; the code goes both to kVR_Tarvel_spectralSetup and
// to the recipe's image illuminant, so the two paths see the same light.
struct Light
{
    const char *name;
    int code;
};
const Light lights[] = {{"D50", 1}, {"A", 2}, {"F11", 14}};
const int bandCounts[] = {4, 7, 11, 16, 20, 21, 30, 31, 36, 61};

// Every band of all four pixels holds the same 16-bit value, so the reflector is flat. For 0.5,
// lround(32767.5) rounds away from zero to 32768; for 1.0 the value is 65535.
RawImage flat(int bands, double reflectance)
{
    RawImage image;
    image.allocate(2, 2, std::uint16_t(bands), 16, nullptr, nullptr, 0.0f, 0.0f);
    const auto v = std::uint16_t(std::lround(reflectance * 65535.0));
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 2; ++x)
            for (int k = 0; k < bands; ++k)
                image.setSample16(x, y, std::uint32_t(k), v);
    return image;
}

// Turns Y on a 0..100 scale into CIE L*. Above 216/24389 it takes the cube root, and below it the
// linear slope 24389/27. For example, Y = 100 gives t = 1 and L* = 100.
double lightnessOfY(double y)
{
    const double t = y / 100.0;
    return t > 216.0 / 24389.0 ? 116.0 * std::cbrt(t) - 16.0 : t * 24389.0 / 27.0;
}

class SpectralPaths : public ::testing::Test
{
protected:
    // The built-in profiles are registered before the monitor override names one of them by path.
    // TearDown clears the override again, so no other test inherits it.
    void SetUp() override
    {
        view_test::setUpSettings();
        kVR_Color_registerBuiltinProfiles();
        kVR_Color_setMonitorProfileOverride(kVR_Color_builtinProfilePath(3));
    }
    void TearDown() override { kVR_Color_setMonitorProfileOverride(QString()); }
    // Answers the export's save dialog with dialogs.saveAnswer and collects the information
    // messages that mark an export as done.
    view_test::Dialogs dialogs;
};

// The XYZ image the rendering and the export convert, and the
// densitometer's reading of one pixel.
TEST_F(SpectralPaths, XyzAndDensitometerForEveryBandCountAndLight)
{
    for (const Light &light : lights)
        for (int bands : bandCounts) {
            SCOPED_TRACE(std::string(light.name) + " " + std::to_string(bands));
            // Observer 0 with an empty string, as in the result worker's own spectral test.
            const kVR_Tarvel_SpectralSetup setup =
                kVR_Tarvel_spectralSetup(light.code, 0, QString());
            for (double reflectance : {1.0, 0.5}) {
                const double expected = reflectance == 1.0 ? 100.0 : halfL;
                const RawImage image = flat(bands, reflectance);
                std::unique_ptr<kVR_ColorImage> xyz(
                    kVR_Color_createImage(2, 2, kVR_Color_sigXyz, 16, 3, 0, false));
                ASSERT_TRUE(kVR_Tarvel_spectralToXyz(image, xyz.get(), setup, nullptr, nullptr));
                std::uint16_t y;
                // Channel 1 is Y. Dividing by 327.68 maps the encoded 32768 back to Y = 100.
                std::memcpy(&y, xyz->samplePointer(1, 1, 1), 2);
                EXPECT_NEAR(lightnessOfY(y / 327.68), expected, 0.01);

                kVR_Tarvel_Densitometer densitometer;
                kVR_Tarvel_ImageParameter recipe;
                recipe.setImageType(7);
                recipe.setImageIlluminant(light.code);
                densitometer.setImageParameter(recipe);
                tarvel_test::DensiRecorder rec(densitometer);
                // The densitometer takes the pixel as doubles in 0..1, one per band, rather than
                // as 16-bit samples.
                densitometer.setImagePixel(QPoint(0, 0), int(0x4E414D45u),
                                           QVector<double>(bands, reflectance), {});
                EXPECT_NEAR(rec.orgLab.L, expected, 0.01);
                // Only under D50, which is also the Lab reference white, does a flat reflector
                // come out neutral. Under the other lights only L* is checked.
                if (light.code == 1) {
                    EXPECT_NEAR(rec.orgLab.a, 0.0, 0.01);
                    EXPECT_NEAR(rec.orgLab.b, 0.0, 0.01);
                }
            }
        }
}

// Through a view: a spectral TIFF of 31, 36 or 61 bands, its Lab samples,
// its export as 16-bit CIELab and its proof on an sRGB screen.
TEST_F(SpectralPaths, ViewSamplesExportAndProof)
{
    QTemporaryDir dir;
    for (const Light &light : lights)
        for (int bands : {31, 36, 61})
            for (double reflectance : {1.0, 0.5}) {
                SCOPED_TRACE(std::string(light.name) + " " + std::to_string(bands) + " "
                             + std::to_string(reflectance));
                const double expected = reflectance == 1.0 ? 100.0 : halfL;
                fixtures::TiffLayout layout;
                layout.width = 6;
                layout.height = 4;
                layout.samplesPerPixel = std::uint16_t(bands);
                // One sample is the grey channel and every other band is declared an extra sample.
                layout.extraSamples = std::uint16_t(bands - 1);
                layout.bitsPerSample = 16;
                layout.photometric = PHOTOMETRIC_MINISBLACK;
                const auto v = std::uint32_t(std::lround(reflectance * 65535.0));
                // Every pixel and band gets the same value, so any pixel the view samples reads
                // the same.
                layout.value = [v](std::uint32_t, std::uint32_t, int) { return v; };
                const QString source = dir.filePath(QStringLiteral("cube.tif"));
                ASSERT_TRUE(fixtures::writeTiff(source, layout));

                // A new host and view for each case, so no state carries over from the previous
                // file.
                view_test::Host host;
                host.recipe.setImageType(7);
                host.recipe.setImageIlluminant(light.code);
                kVR_Tarvel_ImageMatcher view(&host);
                view.resize(300, 200);
                view.setImageParameter(host.recipe, false);
                view.setImagePath(source, true);
                // Waits until loading and rendering have both finished, so the samples and the
                // proof belong to this file.
                ASSERT_TRUE(waitUntil([&] {
                    return !view.imageSize().isEmpty() && !view.isLoading()
                           && !view.resultImage().isNull() && !view.isRendering();
                }));
                // The view's samples: L*a*b* against D50.
                const QList<kVR_ColorimetryIF::LabColor> labs = view.originalLabList();
                ASSERT_FALSE(labs.isEmpty());
                EXPECT_NEAR(labs.first().L, expected, 0.01);

                // The export: direct to CIELab without a working space.
                const QString target = dir.filePath(QStringLiteral("lab.tif"));
                // The old file is removed so that a stale export from the previous case cannot
                // pass the load below.
                QFile::remove(target);
                dialogs.saveAnswer = target;
                // Cleared so the wait below can only end on this export's message.
                dialogs.informations.clear();
                view.findChild<QPushButton *>(QStringLiteral("pbnExport"))->click();
                ASSERT_TRUE(waitUntil([&] { return !view.isExporting() && !dialogs.informations.isEmpty(); }));
                Image exported;
                ASSERT_EQ(exported.load(target), int(Image::loadDone));
                ASSERT_EQ(exported.pixels.channels(), 3);
                kVR_ColorimetryIF::LabColor lab;
                std::uint16_t encoded[3] = {exported.pixels.sample16(1, 1, 0),
                                            exported.pixels.sample16(1, 1, 1),
                                            exported.pixels.sample16(1, 1, 2)};
                lab = kVR_Color_decodeLab16(encoded);
                EXPECT_NEAR(lab.L, expected, 0.01);

                // The proof: under D50 a neutral of that lightness on sRGB.
                if (light.code == 1) {
                    const QImage proof = view.resultImage().convertToFormat(QImage::Format_RGB32);
                    const QRgb p = proof.pixel(proof.width() / 2, proof.height() / 2);
                    // 188 is the sRGB encoding of linear 0.5: 1.055 × 0.5^(1/2.4) − 0.055 =
                    // 0.7354, which times 255 is 187.5, rounded up to 188.
                    const double sRgbOfL = reflectance == 1.0 ? 255.0 : 188.0;
                    EXPECT_NEAR(qRed(p), sRgbOfL, 1.0);
                    EXPECT_NEAR(qGreen(p), sRgbOfL, 1.0);
                    EXPECT_NEAR(qBlue(p), sRgbOfL, 1.0);
                }
            }
}

} // namespace

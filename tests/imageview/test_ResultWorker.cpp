// The result worker: which rendering the recipe chooses, the direct and
// soft-proof renderings with their gamut-warning maps, the fallbacks, the
// spot rendering in strips, spectral crops, cancelling, and that no thread
// outlives a rendering.
#include "WorkerTestSupport.h"

#include "imageview/kVR_Tarvel_ImageParameter.h"
#include "imageview/kVR_Tarvel_ResultWorker.h"
#include "imageview/kVR_Tarvel_WorkerSource.h"

#include "engine/kVR_ColorImage.h"
#include "engine/kVR_ColorSignatures.h"

#include <QColor>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace workertest;

namespace {

struct Outcome
{
    bool hasResult = false;
    QImage image;
    QImage map;
    std::vector<int> progress;
    int finished = 0;
    int stripCancels = 0;
};

// Connects the signals directly (the test calls makeResult in its own
// thread; the strips report from theirs) for as long as context lives (the
// worker when none is given).
void observe(kVR_Tarvel_ResultWorker &worker, Outcome &out, const QObject *context = nullptr)
{
    const QObject *c = context ? context : &worker;
    QObject::connect(
        &worker, &kVR_Tarvel_ResultWorker::result, c,
        [&out](const QImage &i, const QImage &m) {
            out.hasResult = true;
            out.image = i;
            out.map = m;
        },
        Qt::DirectConnection);
    QObject::connect(
        &worker, &kVR_Tarvel_ResultWorker::progress, c,
        [&out](int p) { out.progress.push_back(p); }, Qt::DirectConnection);
    QObject::connect(
        &worker, &kVR_Tarvel_ResultWorker::finished, c, [&out] { ++out.finished; },
        Qt::DirectConnection);
    QObject::connect(
        &worker, &kVR_Tarvel_ResultWorker::requestCancelStrip, c,
        [&out] { ++out.stripCancels; }, Qt::DirectConnection);
}

// Renders once in this thread and returns what the worker reported.
Outcome renderOnce(kVR_Tarvel_ResultWorker &worker)
{
    Outcome out;
    QObject scope;
    observe(worker, out, &scope);
    worker.makeResult();
    return out;
}

// A crop of 8 x 8: a saturated sRGB blue in column 0..3 of rows 0..3, a mid
// grey elsewhere.
RawImage mixedCrop()
{
    return rgb8(8, 8, [](int x, int y, std::uint8_t *p) {
        if (x < 4 && y < 4) {
            p[0] = 0;
            p[1] = 0;
            p[2] = 255;
        } else {
            p[0] = p[1] = p[2] = 128;
        }
    });
}

class ResultWorkerTest : public ::testing::Test
{
protected:
    void SetUp() override { setUpSettings(); }
};

} // namespace

TEST(ResultWorkerDispatch, Table)
{
    using W = kVR_Tarvel_ResultWorker;
    struct Case
    {
        bool use;
        int type;
        W::Rendering expected;
    };
    const Case cases[] = {
        {false, 0, W::directRendering},    {false, 1, W::directRendering},
        {false, 3, W::directRendering},    {false, 5, W::directRendering},
        {true, -1, W::directRendering},    {true, 6, W::directRendering},
        {true, 0, W::softProofRendering},  {true, 1, W::softProofRendering},
        {true, 2, W::softProofRendering},  {true, 5, W::softProofRendering},
        {true, 3, W::spotRendering},       {true, 4, W::spotRendering},
    };
    for (const Case &c : cases)
        EXPECT_EQ(W::renderingFor(c.use, c.type), c.expected) << c.use << " " << c.type;
    EXPECT_EQ(W::spotStripCount(3), 1);
    EXPECT_EQ(W::spotStripCount(4), qMin(24, QThread::idealThreadCount()));
}

// sRGB through an sRGB monitor: the picture is the crop, and without a
// working space there is no map.
TEST_F(ResultWorkerTest, DirectRenderingWithoutWorkingSpace)
{
    const RawImage crop = mixedCrop();
    kVR_Tarvel_ImageParameter recipe;
    ProfilePtr source = srgb(), monitor = srgb();
    kVR_Tarvel_ResultWorker worker(&crop, kVR_Color_sigRgb, &recipe, source.get(), monitor.get(),
                                   nullptr, nullptr, {}, nullptr, nullptr, QString());
    const Outcome out = renderOnce(worker);
    ASSERT_TRUE(out.hasResult);
    EXPECT_EQ(out.finished, 1);
    EXPECT_EQ(out.progress.front(), 0);
    EXPECT_EQ(out.progress.back(), 0);
    ASSERT_EQ(out.image.size(), QSize(8, 8));
    EXPECT_EQ(out.image.format(), QImage::Format_RGB32);
    EXPECT_TRUE(out.map.isNull());
    const QColor blue = out.image.pixelColor(0, 0);
    const QColor grey = out.image.pixelColor(7, 7);
    EXPECT_NEAR(blue.blue(), 255, 1);
    EXPECT_NEAR(blue.red(), 0, 1);
    EXPECT_NEAR(grey.green(), 128, 1);
}

// A working space gives a map of the crop's size; sRGB colours fit Adobe RGB,
// so nothing is marked.
TEST_F(ResultWorkerTest, DirectRenderingWithWorkingSpaceBuildsTheMap)
{
    const RawImage crop = mixedCrop();
    kVR_Tarvel_ImageParameter recipe;
    ProfilePtr source = srgb(), monitor = srgb(), work = adobeRgb();
    kVR_Tarvel_ResultWorker worker(&crop, kVR_Color_sigRgb, &recipe, source.get(), monitor.get(),
                                   nullptr, nullptr, {}, work.get(), nullptr, QString());
    const Outcome out = renderOnce(worker);
    ASSERT_TRUE(out.hasResult);
    ASSERT_FALSE(out.map.isNull());
    EXPECT_EQ(out.map.format(), QImage::Format_MonoLSB);
    EXPECT_EQ(out.map.size(), QSize(8, 8));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(out.map.pixelIndex(x, y), 0) << x << "," << y;
    EXPECT_NEAR(out.image.pixelColor(7, 7).red(), 128, 2);
}

// A Lab working space gives no map: the map needs an RGB or CMYK device.
TEST_F(ResultWorkerTest, LabWorkingSpaceGivesNoMap)
{
    const RawImage crop = mixedCrop();
    kVR_Tarvel_ImageParameter recipe;
    ProfilePtr source = srgb(), monitor = srgb(), work = labBuiltin();
    kVR_Tarvel_ResultWorker worker(&crop, kVR_Color_sigRgb, &recipe, source.get(), monitor.get(),
                                   nullptr, nullptr, {}, work.get(), nullptr, QString());
    const Outcome out = renderOnce(worker);
    ASSERT_TRUE(out.hasResult);
    EXPECT_TRUE(out.map.isNull());
    EXPECT_NEAR(out.image.pixelColor(7, 7).red(), 128, 2);
}

// Soft proof through the CMYK press profile: the saturated blue is clipped
// and changes colour (marked); the grey is not.
TEST_F(ResultWorkerTest, SoftProofThroughCmykMarksOutOfGamutPixels)
{
    const RawImage crop = mixedCrop();
    for (bool withWork : {false, true}) {
        kVR_Tarvel_ImageParameter recipe;
        recipe.setUseOutputProfile(true);
        recipe.setOutputType(1);
        recipe.setOutputRenderIntent(1);
        ProfilePtr source = srgb(), monitor = srgb(), output = cmyk(), work = srgb();
        ASSERT_TRUE(output);
        kVR_Tarvel_ResultWorker worker(&crop, kVR_Color_sigRgb, &recipe, source.get(),
                                       monitor.get(), nullptr, nullptr, {},
                                       withWork ? work.get() : nullptr, output.get(), QString());
        const Outcome out = renderOnce(worker);
        ASSERT_TRUE(out.hasResult);
        ASSERT_FALSE(out.map.isNull()) << withWork;
        EXPECT_EQ(out.map.size(), QSize(8, 8));
        EXPECT_NE(out.map.pixelIndex(0, 0), 0) << withWork;
        EXPECT_NE(out.map.pixelIndex(3, 3), 0) << withWork;
        EXPECT_EQ(out.map.pixelIndex(7, 7), 0) << withWork;
        EXPECT_EQ(out.map.pixelIndex(4, 0), 0) << withWork;
        // The proof of the blue is duller than the original.
        EXPECT_LT(out.image.pixelColor(0, 0).blue(), 250);
    }
}

// Output type 5 (monitor) is a soft proof through an RGB output profile with
// a 16-bit device image; without an output profile it falls back to the
// picture of the crop.
TEST_F(ResultWorkerTest, SoftProofOfAnRgbOutputAndItsFallback)
{
    const RawImage crop = mixedCrop();
    kVR_Tarvel_ImageParameter recipe;
    recipe.setUseOutputProfile(true);
    recipe.setOutputType(5);
    ProfilePtr source = srgb(), monitor = srgb(), output = adobeRgb();
    {
        kVR_Tarvel_ResultWorker worker(&crop, kVR_Color_sigRgb, &recipe, source.get(),
                                       monitor.get(), nullptr, nullptr, {}, nullptr,
                                       output.get(), QString());
        const Outcome out = renderOnce(worker);
        ASSERT_TRUE(out.hasResult);
        ASSERT_FALSE(out.map.isNull());
        EXPECT_EQ(out.map.pixelIndex(0, 0), 0);
    }
    {
        kVR_Tarvel_ResultWorker worker(&crop, kVR_Color_sigRgb, &recipe, source.get(),
                                       monitor.get(), nullptr, nullptr, {}, nullptr, nullptr,
                                       QString());
        const Outcome out = renderOnce(worker);
        ASSERT_TRUE(out.hasResult);
        EXPECT_TRUE(out.map.isNull());
        EXPECT_EQ(out.image.pixelColor(0, 0), QColor(0, 0, 255));
        EXPECT_EQ(out.image.pixelColor(7, 7), QColor(128, 128, 128));
    }
}

// Without a monitor profile the picture is a copy of the crop; an empty crop
// gives null images.
TEST_F(ResultWorkerTest, FallbacksAndEmptyCrop)
{
    const RawImage crop = mixedCrop();
    kVR_Tarvel_ImageParameter recipe;
    ProfilePtr source = srgb();
    {
        kVR_Tarvel_ResultWorker worker(&crop, kVR_Color_sigRgb, &recipe, source.get(), nullptr,
                                       nullptr, nullptr, {}, nullptr, nullptr, QString());
        const Outcome out = renderOnce(worker);
        ASSERT_TRUE(out.hasResult);
        EXPECT_EQ(out.image.pixelColor(0, 0), QColor(0, 0, 255));
        EXPECT_EQ(out.image.pixelColor(5, 5), QColor(128, 128, 128));
        EXPECT_TRUE(out.map.isNull());
    }
    {
        const RawImage empty;
        kVR_Tarvel_ResultWorker worker(&empty, kVR_Color_sigRgb, &recipe, source.get(),
                                       source.get(), nullptr, nullptr, {}, nullptr, nullptr,
                                       QString());
        const Outcome out = renderOnce(worker);
        ASSERT_TRUE(out.hasResult);
        EXPECT_TRUE(out.image.isNull());
        EXPECT_TRUE(out.map.isNull());
    }
}

// A spot rendering of a crop of 10 rows: strips that report their progress
// up to 100 percent, a black picture of the crop's size, no map. A crop of
// 3 rows has strips without rows, which complete at once.
TEST_F(ResultWorkerTest, SpotRenderingInStrips)
{
    for (int rows : {10, 3}) {
        const RawImage crop = uniform8(6, rows, 4, 200);
        kVR_Tarvel_ImageParameter recipe;
        recipe.setUseOutputProfile(true);
        recipe.setOutputType(4);
        recipe.setSpotNameList({"Cyan", "Magenta", "Yellow", "Black"});
        recipe.setActiveChannelCount(4);
        ProfilePtr monitor = srgb();
        kVR_Tarvel_ResultWorker worker(&crop, kVR_Color_sigCmyk, &recipe, nullptr, monitor.get(),
                                       nullptr, nullptr, {}, nullptr, nullptr, QString());
        const Outcome out = renderOnce(worker);
        ASSERT_TRUE(out.hasResult) << rows;
        ASSERT_EQ(out.image.size(), QSize(6, rows));
        EXPECT_EQ(out.image.format(), QImage::Format_RGB32);
        EXPECT_EQ(out.image.pixelColor(0, 0), QColor(Qt::black));
        EXPECT_TRUE(out.map.isNull());
        ASSERT_GE(out.progress.size(), 3u);
        EXPECT_EQ(out.progress.front(), 0);
        EXPECT_EQ(out.progress.back(), 0);
        const int peak = *std::max_element(out.progress.begin(), out.progress.end());
        EXPECT_EQ(peak, 100) << rows;
        // Progress never runs backwards while the strips report.
        for (std::size_t i = 2; i + 1 < out.progress.size(); ++i)
            EXPECT_GE(out.progress[i], out.progress[i - 1]) << rows;
    }
}

// A spectral crop renders white for the spot types, and through the XYZ
// profile otherwise.
TEST_F(ResultWorkerTest, SpectralCrops)
{
    kVR_Tarvel_ImageParameter recipe;
    recipe.setImageType(7);
    recipe.setImageIlluminant(1);
    ProfilePtr monitor = srgb();
    {
        // 31 channels of 100 % reflectance: a white.
        const RawImage crop = uniform16(4, 3, 31, 65535);
        kVR_Tarvel_ResultWorker worker(&crop, kVR_Color_sig('M', 'C', 'H', 'F'), &recipe, nullptr,
                                       monitor.get(), nullptr, nullptr, {}, nullptr, nullptr,
                                       QString());
        const Outcome out = renderOnce(worker);
        ASSERT_TRUE(out.hasResult);
        ASSERT_EQ(out.image.size(), QSize(4, 3));
        EXPECT_GT(out.image.pixelColor(1, 1).lightness(), 200);
        // One progress report per row (33, 66, 100) between the zeros.
        EXPECT_NE(std::find(out.progress.begin(), out.progress.end(), 100), out.progress.end());
    }
    {
        // More channels than a spectrum holds: refused, rendered white.
        const RawImage crop = uniform16(2, 2, 121, 30000);
        kVR_Tarvel_ResultWorker worker(&crop, kVR_Color_noSignature, &recipe, nullptr,
                                       monitor.get(), nullptr, nullptr, {}, nullptr, nullptr,
                                       QString());
        const Outcome out = renderOnce(worker);
        ASSERT_TRUE(out.hasResult);
        EXPECT_EQ(out.image.pixelColor(0, 0), QColor(Qt::white));
        EXPECT_TRUE(out.map.isNull());
    }
    {
        recipe.setUseOutputProfile(true);
        recipe.setOutputType(3);
        const RawImage crop = uniform16(2, 2, 16, 30000);
        kVR_Tarvel_ResultWorker worker(&crop, kVR_Color_noSignature, &recipe, nullptr,
                                       monitor.get(), nullptr, nullptr, {}, nullptr, nullptr,
                                       QString());
        const Outcome out = renderOnce(worker);
        ASSERT_TRUE(out.hasResult);
        EXPECT_EQ(out.image.pixelColor(1, 1), QColor(Qt::white));
    }
}

// The observer comes from the settings when the worker is made; one the
// spectral module has no table for is not used (D50 and the 2 degree
// observer instead), so the rendering still works.
TEST_F(ResultWorkerTest, UnknownObserverIsNotUsed)
{
    setUpSettings(7);
    kVR_Tarvel_ImageParameter recipe;
    recipe.setImageType(7);
    ProfilePtr monitor = srgb();
    const RawImage crop = uniform16(3, 2, 16, 65535);
    kVR_Tarvel_ResultWorker worker(&crop, kVR_Color_noSignature, &recipe, nullptr, monitor.get(),
                                   nullptr, nullptr, {}, nullptr, nullptr, QString());
    setUpSettings(0);  // later changes do not reach the made worker
    const Outcome out = renderOnce(worker);
    ASSERT_TRUE(out.hasResult);
    EXPECT_GT(out.image.pixelColor(0, 0).lightness(), 200);
}

TEST(SpectralToXyz, BandCountsAndRefusals)
{
    const kVR_Tarvel_SpectralSetup d50 = kVR_Tarvel_spectralSetup(1, 0, QString());
    auto yOf = [&](int channels, std::uint16_t value, bool *ok) {
        const RawImage image = uniform16(1, 1, channels, value);
        std::unique_ptr<kVR_ColorImage> xyz(
            kVR_Color_createImage(1, 1, kVR_Color_sigXyz, 16, 3, 0, false));
        *ok = kVR_Tarvel_spectralToXyz(image, xyz.get(), d50, nullptr, nullptr);
        std::uint16_t y;
        std::memcpy(&y, xyz->samplePointer(0, 0, 1), 2);
        return y / 327.68;
    };
    // Any band count from 2 to 120 spans 400..700 nm: a flat reflector of
    // 0.5 is Y = 50 of the perfect reflector's 100 (16-bit XYZ steps).
    for (int bands : {2, 4, 7, 11, 16, 20, 31, 36, 61, 120}) {
        SCOPED_TRACE(bands);
        bool ok = false;
        EXPECT_NEAR(yOf(bands, 32768, &ok), 50.0, 0.01);
        EXPECT_TRUE(ok);
        EXPECT_NEAR(yOf(bands, 65535, &ok), 100.0, 0.01);
    }
    for (int bands : {1, 121}) {
        bool ok = true;
        yOf(bands, 32768, &ok);
        EXPECT_FALSE(ok) << bands;
    }
}

// The camera-raw stretch limits its results to the sample range instead of
// wrapping around, and needs usable levels.
TEST(CameraRawStretch, ClampsAndChecksLevels)
{
    RawImage image = uniform16(3, 1, 3, 0);
    image.setSample16(0, 0, 0, 50);    // below black
    image.setSample16(1, 0, 0, 150);   // half way
    image.setSample16(2, 0, 0, 300);   // above white
    const float levels[6] = {100.0f, 100.0f, 100.0f, 200.0f, 200.0f, 200.0f};
    std::memcpy(image.reservedHeader(), levels, sizeof levels);
    std::unique_ptr<kVR_ColorImage> out(kVR_Tarvel_cameraRawStretch(image, kVR_Color_sigRgb));
    ASSERT_TRUE(out);
    auto at = [&](int x) {
        std::uint16_t v;
        std::memcpy(&v, out->samplePointer(0, x, 0), 2);
        return int(v);
    };
    EXPECT_EQ(at(0), 0);
    EXPECT_NEAR(at(1), 32768, 1);  // single precision
    EXPECT_EQ(at(2), 65535);

    const float bad[][6] = {
        {100, 100, 100, 100, 200, 200},                  // white not above black
        {0, 0, 0, 200, 200, std::nanf("")},              // not a number
        {0, 0, 0, 200, 200, INFINITY},                   // infinite
    };
    for (const auto &levelsOf : bad) {
        std::memcpy(image.reservedHeader(), levelsOf, sizeof levelsOf);
        EXPECT_FALSE(std::unique_ptr<kVR_ColorImage>(
            kVR_Tarvel_cameraRawStretch(image, kVR_Color_sigRgb)));
    }
    const RawImage four = uniform16(2, 1, 4, 10);
    EXPECT_FALSE(std::unique_ptr<kVR_ColorImage>(kVR_Tarvel_cameraRawStretch(four, kVR_Color_sigCmyk)));
}

// A cancelled rendering emits finished() but no result; the relay to the
// strips is emitted once however often cancel is asked for, and the shared
// flag stays with the owner.
TEST_F(ResultWorkerTest, CancelledRenderingHasNoResult)
{
    const RawImage crop = mixedCrop();
    kVR_Tarvel_ImageParameter recipe;
    ProfilePtr source = srgb(), monitor = srgb();
    std::shared_ptr<std::atomic<bool>> flag;
    {
        kVR_Tarvel_ResultWorker worker(&crop, kVR_Color_sigRgb, &recipe, source.get(),
                                       monitor.get(), nullptr, nullptr, {}, nullptr, nullptr,
                                       QString());
        flag = worker.cancelFlag();
        Outcome out;
        observe(worker, out);
        worker.requestCancel();
        worker.requestCancel();
        EXPECT_EQ(out.stripCancels, 1);
        EXPECT_TRUE(flag->load());
        worker.makeResult();
        EXPECT_FALSE(out.hasResult);
        EXPECT_EQ(out.finished, 1);
        ASSERT_FALSE(out.progress.empty());
        EXPECT_EQ(out.progress.back(), 0);
    }
    EXPECT_TRUE(flag->load());
    {
        // Cancelling through the shared flag reaches the spot strips too.
        recipe.setUseOutputProfile(true);
        recipe.setOutputType(4);
        recipe.setSpotNameList({"A", "B", "C"});
        kVR_Tarvel_ResultWorker worker(&crop, kVR_Color_sigRgb, &recipe, nullptr, monitor.get(),
                                       nullptr, nullptr, {}, nullptr, nullptr, QString());
        worker.cancelFlag()->store(true);
        const Outcome out = renderOnce(worker);
        EXPECT_FALSE(out.hasResult);
        EXPECT_EQ(out.finished, 1);
    }
}

// A worker made from shares of the profiles copies them in its own thread:
// run there, after its owner has let go of every profile it gave, it renders
// what a worker given copies renders, with the monitor profile its own or,
// without one, a copy of the fallback.
TEST_F(ResultWorkerTest, AWorkerOfProfileSharesRendersAsOneOfCopiesAfterItsOwnerLetGo)
{
    const RawImage crop = mixedCrop();
    kVR_Tarvel_ImageParameter recipe;
    recipe.setUseOutputProfile(true);
    recipe.setOutputType(1);
    recipe.setOutputRenderIntent(1);
    Outcome expected;
    {
        ProfilePtr source = srgb(), monitor = srgb(), work = adobeRgb(), output = cmyk();
        ASSERT_TRUE(output);
        kVR_Tarvel_ResultWorker worker(&crop, kVR_Color_sigRgb, &recipe, source.get(),
                                       monitor.get(), nullptr, nullptr, {}, work.get(),
                                       output.get(), QString());
        expected = renderOnce(worker);
    }
    ASSERT_TRUE(expected.hasResult);
    ASSERT_FALSE(expected.map.isNull());
    for (const bool ownMonitor : {true, false}) {
        SCOPED_TRACE(ownMonitor);
        kVR_Tarvel_ResultWorker::CropOf cropOf;
        cropOf.image = std::make_shared<const RawImage>(mixedCrop());
        cropOf.visible = QSize(8, 8);
        cropOf.zoom = 1.0;
        kVR_Tarvel_WorkerRecipe::ProfileShares shares;
        shares.source = std::shared_ptr<const kVR_ColorProfileIF>(srgb());
        shares.work = std::shared_ptr<const kVR_ColorProfileIF>(adobeRgb());
        shares.output = std::shared_ptr<const kVR_ColorProfileIF>(cmyk());
        std::weak_ptr<const kVR_ColorProfileIF> output = shares.output;
        std::shared_ptr<const kVR_ColorProfileIF> fallback(srgb());
        auto *worker = new kVR_Tarvel_ResultWorker(cropOf, kVR_Color_sigRgb, &recipe, shares,
                                                   ownMonitor ? srgb() : ProfilePtr(), fallback,
                                                   {});
        // Only the worker holds the profiles now.
        shares = kVR_Tarvel_WorkerRecipe::ProfileShares();
        fallback.reset();
        cropOf.image.reset();
        EXPECT_FALSE(output.expired());
        Outcome out;
        QObject context;
        QObject::connect(worker, &kVR_Tarvel_ResultWorker::result, &context,
                         [&out](const QImage &i, const QImage &m) {
                             out.hasResult = true;
                             out.image = i;
                             out.map = m;
                         });
        ASSERT_TRUE(runOnThread(worker, &kVR_Tarvel_ResultWorker::makeResult));
        QCoreApplication::processEvents();
        ASSERT_TRUE(out.hasResult);
        EXPECT_EQ(out.image, expected.image);
        EXPECT_EQ(out.map, expected.map);
        // The shares went with the worker.
        EXPECT_TRUE(output.expired());
    }
}

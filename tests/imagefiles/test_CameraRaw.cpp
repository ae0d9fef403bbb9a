/*
 * Exercises camera raw loading end to end: fixtures write small synthetic DNG files into a
 * per-test temporary directory, Image::load decodes them, and the checks read back channel layout,
 * size, camera strings and samples. rawReductionFactor and rawProgressHandler are also called
 * directly with table-driven cases. Hooks, wired in through attach, record each progress fraction
 * the image reports and decide when the cancel query answers true. Each test starts and ends with
 * an empty kVR_Tarvel_RawConvCache, so an entry written by one case cannot answer a load in
 * another.
 */
#include "ImageFixtures.h"

#include "imagefiles/Image.h"
#include "imagefiles/ImageCameraRaw.h"
#include "imagefiles/kVR_Tarvel_RawConvCache.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace fixtures;

// Reached only through Image::userPointer, so a Hooks object must outlive every load it is
// attached to.
struct Hooks
{
    std::vector<double> fractions;
    // With the default of 2.0 the fractions checked here, which stay at or below 0.9, never reach
    // it, so cancelling needs a lower threshold or cancelled set directly.
    double cancelAt = 2.0; // cancel once a fraction at or above this was reported
    bool cancelled = false;
};

void attach(Image &image, Hooks &hooks)
{
    image.userPointer = &hooks;
    image.progressCallback = [](void *u, double f) { static_cast<Hooks *>(u)->fractions.push_back(f); };
    // Answers true on the first query after a fraction at or above cancelAt was pushed, and keeps
    // answering true once cancelled is set.
    image.cancelQuery = [](void *u) {
        Hooks *h = static_cast<Hooks *>(u);
        if (!h->fractions.empty() && h->fractions.back() >= h->cancelAt)
            h->cancelled = true;
        return h->cancelled;
    };
}

class CameraRawTest : public ::testing::Test
{
protected:
    // The cache is a process-wide singleton, so it is cleared on both sides of each test.
    void SetUp() override { kVR_Tarvel_RawConvCache::instance()->clear(); }
    void TearDown() override { kVR_Tarvel_RawConvCache::instance()->clear(); }

    QString path(const char *name) const { return dir.path() + QLatin1Char('/') + QLatin1String(name); }
    QTemporaryDir dir;
};

// A monochrome pattern whose 2 x 2 and 3 x 3 block means are easy to tell
// from any single sample.
std::uint16_t stripes(std::uint32_t x, std::uint32_t y)
{
    // Columns add 30 per step and rows 200, each repeating every 6. For example, the 2 x 2 block
    // at the origin holds 1000, 1030, 1200 and 1230, with a mean of 1115 that no single sample
    // has.
    return std::uint16_t(1000 + 30 * (x % 6) + 200 * (y % 6));
}

// Expected reduced pixel (ox, oy) is the mean of the f x f source block starting at (ox*f, oy*f).
double blockMean(std::uint32_t ox, std::uint32_t oy, int f)
{
    double sum = 0;
    for (int dy = 0; dy < f; ++dy)
        for (int dx = 0; dx < f; ++dx)
            sum += stripes(ox * f + dx, oy * f + dy);
    return sum / (f * f);
}

TEST_F(CameraRawTest, CfaDngDecodesToRgb)
{
    // Samples rise with x and y, so every CFA site differs. At 32 wide, no reduction applies.
    ASSERT_TRUE(writeDng(path("cfa.dng"), DngKind::CfaRggb, 32, 24,
                         [](std::uint32_t x, std::uint32_t y) { return std::uint16_t(4000 + 10 * x + 20 * y); }));
    Image image;
    ASSERT_EQ(image.load(path("cfa.dng")), Image::loadDone);
    EXPECT_EQ(image.colorKind, Image::kindRgb);
    EXPECT_EQ(image.pixels.channels(), 3);
    EXPECT_EQ(image.pixels.bitsPerSample(), 16);
    EXPECT_EQ(image.pixels.width(), 32u);
    EXPECT_EQ(image.pixels.height(), 24u);
    EXPECT_EQ(image.pixels.sourceWidth(), 32.0f);
    EXPECT_EQ(image.pixels.sourceHeight(), 24.0f);
    EXPECT_STREQ(image.pixels.cameraMake(), "Testmaker");
    EXPECT_STREQ(image.pixels.cameraModel(), "Bench One");
    // After conversion, each channel should lie strictly inside the 16-bit range, neither black
    // nor clipped.
    int lo[3], hi[3];
    ASSERT_TRUE(image.pixels.channelRange(lo, hi, 3));
    for (int k = 0; k < 3; ++k) {
        EXPECT_GT(lo[k], 0) << k;
        EXPECT_LT(hi[k], 65535) << k;
    }
}

TEST_F(CameraRawTest, LinearRawMonochromeKeepsItsSamples)
{
    // At 24 wide, samples compare one to one. A tolerance of 1 allows for rounding.
    ASSERT_TRUE(writeDng(path("mono.dng"), DngKind::LinearRawMono, 24, 22, stripes));
    Image image;
    ASSERT_EQ(image.load(path("mono.dng")), Image::loadDone);
    EXPECT_EQ(image.colorKind, Image::kindMonochromeRaw);
    ASSERT_EQ(image.pixels.channels(), 1);
    ASSERT_EQ(image.pixels.width(), 24u);
    for (std::uint32_t y = 0; y < 22; y += 5)
        for (std::uint32_t x = 0; x < 24; x += 3)
            EXPECT_NEAR(image.pixels.sample16(x, y, 0), stripes(x, y), 1) << x << "," << y;
}

TEST_F(CameraRawTest, ReductionAveragesBlocks)
{
    const struct
    {
        const char *name;
        std::uint32_t width, height;
        int factor;
    } cases[] = {
        {"w4000.dng", 4000, 24, 2},
        {"w6000.dng", 6000, 24, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeDng(path(c.name), DngKind::LinearRawMono, c.width, c.height, stripes));
        Image image;
        ASSERT_EQ(image.load(path(c.name)), Image::loadDone);
        const RawImage &p = image.pixels;
        ASSERT_EQ(p.width(), c.width / c.factor);
        ASSERT_EQ(p.height(), c.height / c.factor);
        // The source size still reports the unreduced dimensions.
        EXPECT_EQ(p.sourceWidth(), float(c.width));
        EXPECT_EQ(p.sourceHeight(), float(c.height));
        // Every row is checked, but only every 97th column, to keep 2000-wide rows quick.
        for (std::uint32_t y = 0; y < p.height(); ++y)
            for (std::uint32_t x = 0; x < p.width(); x += 97)
                EXPECT_NEAR(p.sample16(x, y, 0), blockMean(x, y, c.factor), 1.0) << x << "," << y;
    }
}

TEST_F(CameraRawTest, ReductionFactor)
{
    const struct
    {
        int w, h, factor;
    } cases[] = {
        {6000, 4000, 3}, {2001, 1500, 1}, {3999, 10, 1}, {4000, 10, 2},
        {10, 4000, 2},   {2000, 2000, 1}, {0, 0, 1},     {9000, 8000, 4},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rawReductionFactor(c.w, c.h), c.factor) << c.w << " x " << c.h;
    // The reduced longer side stays below 4000.
    for (int side = 2001; side < 60000; side += 997)
        EXPECT_LT(side / rawReductionFactor(side, 1), 4000) << side;
}

TEST_F(CameraRawTest, ProgressHandlerStages)
{
    const struct
    {
        LibRaw_progress stage;
        int iteration, expected;
        double fraction; // < 0: nothing reported
    } cases[] = {
        {LIBRAW_PROGRESS_IDENTIFY, 1, 2, 0.075},
        {LIBRAW_PROGRESS_LOAD_RAW, 0, 2, 0.10},
        {LIBRAW_PROGRESS_SCALE_COLORS, 2, 2, 0.20},
        {LIBRAW_PROGRESS_PRE_INTERPOLATE, 1, 4, 0.2125},
        {LIBRAW_PROGRESS_INTERPOLATE, 1, 2, 0.55},
        {LIBRAW_PROGRESS_CONVERT_RGB, 1, 1, 0.90},
        {LIBRAW_PROGRESS_IDENTIFY, 5, 0, 0.05}, // no division by zero
        {LIBRAW_PROGRESS_OPEN, 1, 2, -1},
        {LIBRAW_PROGRESS_STRETCH, 1, 2, -1},
    };
    for (const auto &c : cases) {
        Image image;
        Hooks hooks;
        attach(image, hooks);
        // The handler returns 0, letting the decode go on, while the cancel query answers false.
        EXPECT_EQ(rawProgressHandler(&image, c.stage, c.iteration, c.expected), 0);
        if (c.fraction < 0) {
            EXPECT_TRUE(hooks.fractions.empty()) << c.stage;
        } else {
            ASSERT_EQ(hooks.fractions.size(), 1u) << c.stage;
            EXPECT_NEAR(hooks.fractions[0], c.fraction, 1e-12) << c.stage;
        }
    }
    // A null image reports nothing and returns 0.
    EXPECT_EQ(rawProgressHandler(nullptr, LIBRAW_PROGRESS_IDENTIFY, 1, 1), 0);
    Image image;
    Hooks hooks;
    hooks.cancelled = true;
    attach(image, hooks);
    // A cancel already set returns 1, even at a stage that reports no fraction.
    EXPECT_EQ(rawProgressHandler(&image, LIBRAW_PROGRESS_OPEN, 0, 1), 1);
    image.progressScale = 10.0; // not applied to decoder stages
    hooks.cancelled = false;
    rawProgressHandler(&image, LIBRAW_PROGRESS_CONVERT_RGB, 0, 1);
    // CONVERT_RGB at 0 of 1 is its band start, 0.85, untouched by the scale of 10.
    EXPECT_NEAR(hooks.fractions.back(), 0.85, 1e-12);
}

TEST_F(CameraRawTest, DecodeReportsProgressAndCanBeCancelled)
{
    // At 4000 wide the decode also goes through the factor-2 reduction.
    ASSERT_TRUE(writeDng(path("cancel.dng"), DngKind::CfaRggb, 4000, 24,
                         [](std::uint32_t x, std::uint32_t) { return std::uint16_t(2000 + x % 50); }));
    {
        Image image;
        Hooks hooks;
        attach(image, hooks);
        ASSERT_EQ(image.load(path("cancel.dng")), Image::loadDone);
        ASSERT_FALSE(hooks.fractions.empty());
        for (double f : hooks.fractions) {
            EXPECT_GE(f, 0.05);
            EXPECT_LE(f, 0.9);
        }
    }
    // 0.0 cancels after the first report, 0.2 cancels around colour scaling, and 0.85 cancels at
    // RGB conversion, so cancellation is tried early, midway and at the last stage.
    for (double cancelAt : {0.0, 0.2, 0.85}) {
        SCOPED_TRACE(cancelAt);
        Image image;
        Hooks hooks;
        hooks.cancelAt = cancelAt;
        attach(image, hooks);
        EXPECT_EQ(image.load(path("cancel.dng")), Image::loadFailed);
        EXPECT_TRUE(hooks.cancelled);
        // The decoder stops at the stage that saw the cancel.
        ASSERT_FALSE(hooks.fractions.empty());
        EXPECT_GE(hooks.fractions.back(), cancelAt);
        // Counting reports at or above the threshold catches a decode that went on reporting after
        // the query first answered true.
        const auto late = std::count_if(hooks.fractions.begin(), hooks.fractions.end(),
                                        [&](double f) { return f >= cancelAt; });
        EXPECT_EQ(late, 1);
    }
}

TEST_F(CameraRawTest, CachedConversionEndsTheLoad)
{
    // Not a raw file LibRaw could decode: only the cache can answer.
    ASSERT_TRUE(writeFile(path("cached.nef"), QByteArray("not really a raw file")));
    // Only what a decode delivers is taken from the cache: three channels of
    // 8 or 16 bits. Any other entry is a miss, and the file is decoded (and
    // fails here).
    const struct
    {
        int channels;
        int bits;
        bool hit;
    } cases[] = {{3, 16, true}, {3, 8, true}, {1, 16, false}, {4, 16, false},
                 {3, 32, false}, {2, 8, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " x " << c.bits);
        // A 3 x 2 entry claiming a 6000 x 4000 source. Its two rows are filled with a byte ramp so
        // the loaded rows can be compared byte for byte.
        RawImage cached(3, 2, std::uint16_t(c.channels), std::uint16_t(c.bits), "Cam", "Model",
                        6000, 4000);
        for (std::uint64_t i = 0; i < cached.bytesPerRow() * 2; ++i)
            cached.row8(0)[i] = std::uint8_t(i);
        // The entry is written against the bytes read back from the file on disk.
        ASSERT_TRUE(writeRawCacheEntry(readFile(path("cached.nef")), cached.toByteArray()));
        Image image;
        if (!c.hit) {
            EXPECT_EQ(image.load(path("cached.nef")), Image::loadFailed);
            // On a miss the undecodable file leaves colorKind at kindNothing.
            EXPECT_EQ(image.colorKind, Image::kindNothing);
            continue;
        }
        ASSERT_EQ(image.load(path("cached.nef")), Image::loadDone);
        EXPECT_EQ(image.colorKind, Image::kindRgb);
        EXPECT_EQ(image.pixels.channels(), c.channels);
        EXPECT_EQ(image.pixels.bitsPerSample(), c.bits);
        // Source width comes from the entry, not from its 3 x 2 pixel size.
        EXPECT_EQ(image.pixels.sourceWidth(), 6000.0f);
        EXPECT_STREQ(image.pixels.cameraModel(), "Model");
        EXPECT_EQ(std::memcmp(image.pixels.row8(0), cached.row8(0), cached.bytesPerRow() * 2), 0);
    }

    // A damaged entry is passed over: the file is decoded (and fails here).
    ASSERT_TRUE(writeRawCacheEntry(readFile(path("cached.nef")), QByteArray(300, 'x')));
    Image image;
    // The 300 bytes of 'x' are not a usable entry, so the load falls through to decoding and
    // fails.
    EXPECT_EQ(image.load(path("cached.nef")), Image::loadFailed);
}

TEST_F(CameraRawTest, MalformedRawFiles)
{
    ASSERT_TRUE(writeDng(path("ok.dng"), DngKind::CfaRggb, 32, 24,
                         [](std::uint32_t x, std::uint32_t y) { return std::uint16_t(x * y); }));
    const QByteArray dng = readFile(path("ok.dng"));
    QByteArray hugeWidth = dng;
    // A width of 0x7FFFFFF declares far more pixels than the file holds. The load is expected to
    // fail.
    patchTiffEntry(hugeWidth, TIFFTAG_IMAGEWIDTH, TIFF_LONG, 1, 0x7FFFFFF);
    QByteArray noStrip = dng;
    // The strip offset points far past the end of the file.
    patchTiffEntry(noStrip, TIFFTAG_STRIPOFFSETS, TIFF_LONG, 1, 0x7FFFFFF0);
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"empty.dng", QByteArray("")},
        {"noise.cr2", QByteArray(5000, '\x3C')},
        {"header.dng", dng.left(16)},
        {"huge.dng", hugeWidth},
        {"nostrip.dng", noStrip},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(path(c.name), c.bytes));
        Image image;
        EXPECT_EQ(image.load(path(c.name)), Image::loadFailed);
    }
}

} // namespace

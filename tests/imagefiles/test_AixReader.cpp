/*
 * Tests of the AIX reader, both directly through CBinaryFileAIX and through Image::load, on
 * containers built by buildAix and written to a per-test temporary folder. They check how frames
 * are weighted per wavelength into 31 float bands from 400 to 700 nm, float frames with double
 * weights, and which wavelength sample each band takes. Further tests cover progress and
 * cancelling, a table of damaged containers each refused with a given reason, and texts that fill
 * their fields.
 */
#include "ImageFixtures.h"
#include "SpecialFixtures.h"

#include "imagefiles/CBinaryFileAIX.h"
#include "imagefiles/Image.h"
#include "imagefiles/PixelBudget.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace fixtures;

// Two frames of 3 x 2 pixels: 16-bit with scale 4000 and 8-bit with scale
// 200; weights (r + 1) for frame 0 and 0.5 for frame 1.
AixLayout twoFrames()
{
    AixLayout l;
    AixFrame a;
    a.bytesPerSample = 2;
    a.scale = 4000;
    a.samples = {0, 4000, 2000, 1000, 3000, 400};
    AixFrame b;
    b.bytesPerSample = 1;
    b.scale = 200;
    b.samples = {200, 100, 0, 50, 20, 2};
    l.frames = {a, b};
    // r is the wavelength row: frame 0 contributes (r + 1) times its scaled sample, frame 1 half
    // of its own.
    l.weight = [](int r, int f) { return f == 0 ? r + 1.0 : 0.5; };
    return l;
}

class AixTest : public ::testing::Test
{
protected:
    QString write(const QByteArray &bytes, const char *name = "c.aix")
    {
        // Each test gets its own folder; writes to the same name replace the earlier file.
        const QString p = dir.path() + QLatin1Char('/') + QLatin1String(name);
        EXPECT_TRUE(writeFile(p, bytes));
        return p;
    }

    bool readerLoads(const QByteArray &bytes, CBinaryFileAIX &reader)
    {
        // load runs only when the file opened.
        return reader.openRead(QFile::encodeName(write(bytes)).constData()) && reader.load();
    }

    QTemporaryDir dir;
};

TEST_F(AixTest, LoadsThroughImageLoad)
{
    AixLayout l = twoFrames();
    l.comments = {{0, "first comment"}, {7, "seventh"}};
    // Index 3, 31 columns, 2 rows, element type 2 (doubles).
    l.descriptors = {{3, "short", "a longer description", 31, 2, 2}};
    const QString p = write(buildAix(l).bytes, "scene.AIX");

    Image image;
    ASSERT_EQ(image.load(p), Image::loadDone);
    EXPECT_EQ(image.colorKind, Image::kindSpectral);
    ASSERT_EQ(image.pixels.width(), 3u);
    ASSERT_EQ(image.pixels.height(), 2u);
    ASSERT_EQ(image.pixels.channels(), 31);
    ASSERT_EQ(image.pixels.bitsPerSample(), 32);
    const std::vector<double> &f0 = l.frames[0].samples;
    const std::vector<double> &f1 = l.frames[1].samples;
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 3; ++x)
            for (std::uint32_t band = 0; band < 31; ++band) {
                const std::size_t i = y * 3 + x;
                // Pixel (1, 0), band 0: 4000 / 4000 * 1 + 100 / 200 * 0.5 = 1.25.
                const double expected = f0[i] / 4000.0 * (band + 1) + f1[i] / 200.0 * 0.5;
                EXPECT_NEAR(image.pixels.sampleFloat(x, y, band), expected, 1e-5)
                    << x << "," << y << " band " << band;
            }

    CBinaryFileAIX reader;
    ASSERT_TRUE(readerLoads(buildAix(l).bytes, reader));
    EXPECT_EQ(reader.numberOfFrames(), 2);
    EXPECT_EQ(reader.numberOfLambdas(), 31);
    EXPECT_DOUBLE_EQ(reader.horizontalResolution(), 300.0);
    EXPECT_DOUBLE_EQ(reader.verticalResolution(), 150.0);
    EXPECT_DOUBLE_EQ(reader.lambdaStart(), 400.0);
    EXPECT_DOUBLE_EQ(reader.lambdaEnd(), 700.0);
    EXPECT_DOUBLE_EQ(reader.lambdaStep(), 10.0);
    EXPECT_TRUE(reader.hasText(0));
    EXPECT_TRUE(reader.hasText(7));
    EXPECT_FALSE(reader.hasText(1));
    EXPECT_EQ(reader.text(7), "seventh");
    ASSERT_TRUE(reader.hasDescriptor(3));
    EXPECT_EQ(reader.descriptor(3).shortDescriptor, "short");
    EXPECT_EQ(reader.descriptor(3).longDescriptor, "a longer description");
    EXPECT_EQ(reader.descriptor(3).rows, 2);
    // Row 1, column 4 of 31 columns: values[35] = 1 * 1000 + 4 + 0.5.
    EXPECT_FLOAT_EQ(reader.descriptor(3).values[31 + 4], 1004.5f);
    EXPECT_FLOAT_EQ(reader.frame(0)[1], 1.0f); // 4000 / 4000
    EXPECT_FLOAT_EQ(reader.frame(0)[0], 0.0f);
}

TEST_F(AixTest, FloatFramesAndDoubleWeights)
{
    AixLayout l;
    AixFrame f;
    f.bytesPerSample = 4;
    f.scale = 2.0;
    f.samples = {1.0, 0.5, -0.25, 3.0};
    l.width = 2;
    l.height = 2;
    l.frames = {f};
    // Type 2 makes the S2SP weights doubles; every weight is 1, so band 30 equals sample / scale.
    l.weightElementType = 2;
    const QString p = write(buildAix(l).bytes);
    Image image;
    ASSERT_EQ(image.load(p), Image::loadDone);
    for (std::uint32_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(image.pixels.sampleFloat(i % 2, i / 2, 30), float(f.samples[i] / 2.0));
}

// One frame of value 1 and weights r: each band reads the index of the
// wavelength sample it takes.
TEST_F(AixTest, BandsTakeTheNearestSample)
{
    AixFrame one;
    one.bytesPerSample = 1;
    one.scale = 1;
    one.samples = {1};
    const struct
    {
        double start, end, step;
        bool ok;
        std::vector<std::pair<int, int>> bandSample; // band, expected sample
    } cases[] = {
        // 20 nm samples: 410 nm lies halfway and takes the upper one.
        {400, 700, 20, true, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {30, 15}}},
        {400, 700, 10, true, {{0, 0}, {17, 17}, {30, 30}}},
        // 700 nm lies a whole step past the last sample.
        {400, 690, 10, false, {}},
        // 400 nm lies below the first sample: a negative index is refused.
        {415, 715, 10, false, {}},
        {420, 720, 10, false, {}},
        // Within half a step below the first sample.
        {404, 704, 10, true, {{0, 0}, {1, 1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.start);
        AixLayout l;
        l.width = 1;
        l.height = 1;
        l.frames = {one};
        l.lambdaStart = c.start;
        l.lambdaEnd = c.end;
        l.lambdaStep = c.step;
        // Weight r makes each band read the index of the wavelength row it takes: at 20 nm, band 2
        // (420 nm) reads 1 and band 30 (700 nm) reads 15.
        l.weight = [](int r, int) { return double(r); };
        CBinaryFileAIX reader;
        ASSERT_TRUE(readerLoads(buildAix(l).bytes, reader));
        std::vector<float> out(31, -1.0f);
        // Asks for 31 bands from 400 to 700 nm for a 1 x 1 image.
        EXPECT_EQ(reader.toSpectralImage(1, 1, 400, 700, 31, out.data()), c.ok);
        for (const auto &bs : c.bandSample)
            EXPECT_EQ(out[std::size_t(bs.first)], float(bs.second)) << "band " << bs.first;
    }
    // Arguments the image cannot be built from.
    AixLayout l;
    l.width = 1;
    l.height = 1;
    l.frames = {one};
    CBinaryFileAIX reader;
    ASSERT_TRUE(readerLoads(buildAix(l).bytes, reader));
    std::vector<float> out(62);
    // Refused: a width the file does not have, a start of 0, a start after the end, one band. Two
    // bands are accepted, and out has room for 62 values.
    EXPECT_FALSE(reader.toSpectralImage(2, 1, 400, 700, 31, out.data()));
    EXPECT_FALSE(reader.toSpectralImage(1, 1, 0, 700, 31, out.data()));
    EXPECT_FALSE(reader.toSpectralImage(1, 1, 700, 400, 31, out.data()));
    EXPECT_FALSE(reader.toSpectralImage(1, 1, 400, 700, 1, out.data()));
    EXPECT_TRUE(reader.toSpectralImage(1, 1, 400, 700, 2, out.data()));
}

TEST_F(AixTest, ProgressAndCancel)
{
    const QString p = write(buildAix(twoFrames()).bytes);
    {
        LoadRecorder r;
        Image image;
        r.attachTo(image);
        image.progressScale = 0.25; // not applied by the special readers
        ASSERT_EQ(image.load(p), Image::loadDone);
        // Two frame reports (0.05, 0.1), then one per image row of the 2-row image (0.55, 1.0).
        const std::vector<double> expected = {0.05, 0.1, 0.55, 1.0};
        ASSERT_EQ(r.fractions.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_DOUBLE_EQ(r.fractions[i], expected[i]);
    }
    // Cancels at each of the four questions in turn.
    for (int after : {0, 1, 2, 3}) {
        SCOPED_TRACE(after);
        LoadRecorder r;
        r.cancelAfter = after;
        Image image;
        r.attachTo(image);
        EXPECT_EQ(image.load(p), Image::loadFailed);
        // A cancelled load leaves no pixels and no colour kind behind.
        EXPECT_EQ(image.pixels.sampleType(), 0);
        EXPECT_EQ(image.colorKind, 0);
        // A cancelled load is no fault of the file.
        EXPECT_EQ(image.loadFailure, Image::failureUnknown);
        // Cancelled before frame `after` (or image row after - 2): nothing
        // further was reported.
        EXPECT_EQ(int(r.fractions.size()), after);
    }
}

// Malformed containers: every one is refused, none allocates beyond what the
// file holds.
TEST_F(AixTest, MalformedContainers)
{
    const AixLayout base = [] {
        AixLayout l = twoFrames();
        l.comments = {{2, "comment"}};
        l.descriptors = {{1, "s", "l", 31, 1, 1}};
        return l;
    }();
    const AixFile good = buildAix(base);
    const int tag0 = 64;
    const int tagS2sp = good.spectralTag;
    const int frame0 = good.frameRecords[0];
    const int s2sp = good.spectralRecord;
    const int comment = good.commentRecords[0];
    // The comment's tag is the fourth entry, after two frames and S2SP.
    const int commentTag = tag0 + 20 * 3;
    const int descriptor = good.descriptorRecords[0];
    const int size = good.bytes.size();
    // A load that succeeds leaves loadFailure at failureUnknown, so that value marks the cases
    // expected to load.
    constexpr int loads = Image::failureUnknown;
    constexpr int damaged = Image::failureDamaged;
    constexpr int tooLarge = Image::failureTooLarge;

    const struct
    {
        const char *name;
        std::function<void(QByteArray &)> damage;
        int failure; // loads, or why it is refused
    } cases[] = {
        {"unchanged", [](QByteArray &) {}, loads},
        {"magic AIXx", [](QByteArray &b) { b[3] = 'x'; }, damaged},
        {"short header", [](QByteArray &b) { b.truncate(40); }, damaged},
        {"zero frames", [](QByteArray &b) { putU16(b, 12, 0); }, damaged},
        {"zero width", [](QByteArray &b) { putU32(b, 16, 0); }, damaged},
        {"width 2^31", [](QByteArray &b) { putU32(b, 16, 0x80000000u); }, damaged},
        {"huge dimensions", [](QByteArray &b) {
             // 0x7FFFFFFF squared pixels lies far past any budget.
             putU32(b, 16, 0x7FFFFFFFu);
             putU32(b, 20, 0x7FFFFFFFu);
         }, tooLarge},
        // The spectral image of 31 float bands at the pixel budget's edge:
        // within it the short frame records refuse the file, one pixel more
        // is refused for its size.
        {"dimensions at the budget", [](QByteArray &b) {
             // Width limit / (31 * 4): 31 four-byte bands per pixel stay within the limit.
             putU32(b, 16, std::uint32_t(PixelBudget::limit() / (31 * 4)));
             putU32(b, 20, 1);
         }, damaged},
        {"dimensions one pixel over the budget", [](QByteArray &b) {
             putU32(b, 16, std::uint32_t(PixelBudget::limit() / (31 * 4) + 1));
             putU32(b, 20, 1);
         }, tooLarge},
        {"frames over the budget", [](QByteArray &b) {
             // Small dimensions, but 0x7FFF frames over a width * 4 area push the frame data past
             // the budget.
             putU32(b, 16, std::uint32_t(PixelBudget::limit() / (4 * 0x7FFF)));
             putU32(b, 20, 4);
             putU16(b, 12, 0x7FFF);
         }, tooLarge},
        {"zero tags", [](QByteArray &b) { putU32(b, 60, 0); }, damaged},
        {"tag count past the file", [](QByteArray &b) { putU32(b, 60, 0x7FFFFFFFu); }, damaged},
        {"tag count 2^31", [](QByteArray &b) { putU32(b, 60, 0x80000000u); }, damaged},
        {"unknown tag", [&](QByteArray &b) { b.replace(commentTag, 4, "ABCD"); }, damaged},
        {"XMP tag skipped", [&](QByteArray &b) { b.replace(commentTag, 4, "XMP "); }, loads},
        {"frame index = frames", [&](QByteArray &b) { putU16(b, tag0 + 2, 2); }, damaged},
        {"frame without a tag", [](QByteArray &b) { putU16(b, 12, 3); }, damaged},
        {"no S2SP tag", [&](QByteArray &b) { b.replace(tagS2sp, 4, "XMP "); }, damaged},
        {"offset past the end", [&](QByteArray &b) { putU64(b, tagS2sp + 4, std::uint64_t(size) + 100); }, damaged},
        {"offset + length wraps", [&](QByteArray &b) {
             // An offset just below 2^64 plus a length of 64 wraps past zero.
             putU64(b, tag0 + 4, ~std::uint64_t(0) - 15);
             putU64(b, tag0 + 12, 64);
         }, damaged},
        {"length wraps", [&](QByteArray &b) { putU64(b, tag0 + 12, ~std::uint64_t(0)); }, damaged},
        {"length past the end", [&](QByteArray &b) { putU64(b, tag0 + 12, std::uint64_t(size)); }, damaged},
        {"zero frame length", [&](QByteArray &b) { putU64(b, tag0 + 12, 0); }, damaged},
        {"frame record one byte short", [&](QByteArray &b) {
             // Frame 0 needs 32 header bytes plus 7 two-byte values (scale and 6 samples), 46
             // bytes; the tag claims 45.
             putU64(b, tag0 + 12, (6 + 1) * 2 + 32 - 1);
         }, damaged},
        {"frame code index", [&](QByteArray &b) { putU16(b, frame0 + 2, 1); }, damaged},
        {"bytes per sample 3", [&](QByteArray &b) { putU16(b, frame0 + 4, 3); }, damaged},
        {"scale 0", [&](QByteArray &b) { putU16(b, frame0 + 32, 0); }, damaged},
        {"S2SP code", [&](QByteArray &b) { b[s2sp] = 's'; }, damaged},
        {"S2SP 30 rows", [&](QByteArray &b) { putU16(b, s2sp + 18, 30); }, damaged},
        {"S2SP 32 rows", [&](QByteArray &b) { putU16(b, s2sp + 18, 32); }, damaged},
        {"S2SP rows past its length", [&](QByteArray &b) { putU16(b, s2sp + 18, 0xFFFF); }, damaged},
        {"S2SP columns", [&](QByteArray &b) { putU16(b, s2sp + 16, 1); }, damaged},
        {"S2SP element type 3", [&](QByteArray &b) { putU16(b, s2sp + 20, 3); }, damaged},
        {"S2SP step 0", [&](QByteArray &b) { putU32(b, s2sp + 12, 0); }, damaged},
        {"S2SP start 0", [&](QByteArray &b) { putU32(b, s2sp + 4, 0); }, damaged},
        {"S2SP end before start", [&](QByteArray &b) { putU32(b, s2sp + 8, 300u << 16); }, damaged},
        {"empty comment", [&](QByteArray &b) { b[comment + 4] = '\0'; }, damaged},
        {"comment index", [&](QByteArray &b) { b[comment + 3] = 3; }, damaged},
        {"comment record short", [&](QByteArray &b) { putU64(b, commentTag + 12, 100); }, damaged},
        {"descriptor columns", [&](QByteArray &b) { putU16(b, descriptor + 276, 30); }, damaged},
        {"descriptor without rows", [&](QByteArray &b) { putU16(b, descriptor + 278, 0); }, damaged},
        {"descriptor rows past its length", [&](QByteArray &b) { putU16(b, descriptor + 278, 2); }, damaged},
        {"descriptor element type 5", [&](QByteArray &b) { putU16(b, descriptor + 280, 5); }, damaged},
        {"truncated samples", [&](QByteArray &b) { b.truncate(size - 3); }, damaged},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Shadows the constant above: true when this case is expected to load.
        const bool loads = c.failure == Image::failureUnknown;
        QByteArray bytes = good.bytes;
        c.damage(bytes);
        CBinaryFileAIX reader;
        EXPECT_EQ(readerLoads(bytes, reader), loads);
        // The reader's refusal has to match the reason Image reports.
        EXPECT_EQ(reader.refusal(), loads                ? CBinaryFileAIX::notRefused
                                    : c.failure == tooLarge ? CBinaryFileAIX::refusedTooLarge
                                                            : CBinaryFileAIX::refusedDamaged);
        Image image;
        EXPECT_EQ(image.load(write(bytes)), loads ? Image::loadDone : Image::loadFailed);
        // The reason the view gives.
        EXPECT_EQ(image.loadFailure, c.failure);
        if (!loads) {
            EXPECT_EQ(image.pixels.sampleType(), 0);
            EXPECT_EQ(image.colorKind, 0);
        }
    }
}

// Descriptor texts that fill their fields end there.
TEST_F(AixTest, DescriptorTextsStayInTheirFields)
{
    AixLayout l = twoFrames();
    // Texts exactly as long as their 16- and 256-byte fields carry no NUL; the reader has to stop
    // at the field's end.
    l.descriptors = {{0, QByteArray(16, 'S'), QByteArray(256, 'L'), 31, 1, 1}};
    CBinaryFileAIX reader;
    ASSERT_TRUE(readerLoads(buildAix(l).bytes, reader));
    EXPECT_EQ(reader.descriptor(0).shortDescriptor, std::string(16, 'S'));
    EXPECT_EQ(reader.descriptor(0).longDescriptor, std::string(256, 'L'));
    l.comments = {{0, QByteArray(256, 'C')}};
    // The same reader loads a second container.
    ASSERT_TRUE(readerLoads(buildAix(l).bytes, reader));
    EXPECT_EQ(reader.text(0), std::string(256, 'C'));
}

} // namespace

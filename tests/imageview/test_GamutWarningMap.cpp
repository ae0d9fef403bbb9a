// The gamut-warning map on synthetic Lab and device images: which pixels are
// marked, where their bits lie, and when there is no map at all.
#include "imageview/kVR_Tarvel_GamutWarningMap.h"

#include "engine/kVR_ColorDifference.h"
#include "engine/kVR_ColorImage.h"
#include "engine/kVR_ColorLabEncoding.h"
#include "engine/kVR_ColorSignatures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

using ImagePtr = std::unique_ptr<kVR_ColorImage>;

// Wraps the raw pointer from kVR_Color_createImage so each image is deleted when the test ends,
// even when an ASSERT returns early; the sixth creation argument is always 0 through this helper.
ImagePtr makeImage(int w, int h, std::uint32_t space, int bits, int channels,
                   bool reversed = false)
{
    return ImagePtr(kVR_Color_createImage(w, h, space, bits, channels, 0, reversed));
}

// Encodes one Lab colour to three 16-bit samples and writes them at (x, y); the image must be
// 16-bit with at least three channels, since exactly two bytes go to each of channels 0 to 2.
void setLab(kVR_ColorImage *image, int x, int y, double L, double a, double b)
{
    kVR_ColorimetryIF::LabColor lab;
    lab.L = L;
    lab.a = a;
    lab.b = b;
    std::uint16_t v[3];
    kVR_Color_encodeLab16(lab, v);
    // memcpy rather than a uint16_t store, so the sample pointer needs no particular alignment;
    // the bytes stay in native order.
    for (int c = 0; c < 3; ++c)
        std::memcpy(image->samplePointer(y, x, c), &v[c], 2);
}

void fillLab(kVR_ColorImage *image, double L, double a, double b)
{
    for (int y = 0; y < image->height(); ++y)
        for (int x = 0; x < image->width(); ++x)
            setLab(image, x, y, L, a, b);
}

// Writes a byte for 8-bit images and a native-order 16-bit value otherwise, so it suits only 8-
// and 16-bit images; the casts truncate a value above 255 or 65535.
void setSample(kVR_ColorImage *image, int x, int y, int c, unsigned value)
{
    if (image->bitsPerSample() == 8)
        *image->samplePointer(y, x, c) = static_cast<unsigned char>(value);
    else {
        const std::uint16_t v = static_cast<std::uint16_t>(value);
        std::memcpy(image->samplePointer(y, x, c), &v, 2);
    }
}

void fillDevice(kVR_ColorImage *image, unsigned value)
{
    for (int y = 0; y < image->height(); ++y)
        for (int x = 0; x < image->width(); ++x)
            for (int c = 0; c < image->channelCount(); ++c)
                setSample(image, x, y, c, value);
}

// In a Format_MonoLSB image each pixel has index 0 or 1, so any non-zero index counts as marked.
bool marked(const QImage &map, int x, int y)
{
    return map.pixelIndex(x, y) != 0;
}

} // namespace

// One row of pixels per case: the device value of one channel and the
// lightness difference between source and device Lab.
struct MarkingCase
{
    // Also the gtest parameter name, once the name generator below has rewritten it.
    const char *name;
    std::uint32_t space;
    int bits;
    // The single device channel at pixel (1, 1) that gets deviceValue; it must be below the
    // channel count of space.
    int channel;
    unsigned deviceValue;
    // Added to L* 50 in the device Lab at pixel (1, 1); at L* 50 with a = b = 0 the CIEDE2000
    // lightness weighting is 1, so this is also that pixel's dE00 before 16-bit encoding.
    double lightnessDifference;
    bool expected;
};

class GamutWarningMarking : public ::testing::TestWithParam<MarkingCase>
{
};

TEST_P(GamutWarningMarking, MarksClippedPixelsThatChangedColour)
{
    const MarkingCase &c = GetParam();
    const int channels = kVR_Color_channelsOfColorSpace(c.space);
    ImagePtr sourceLab = makeImage(3, 2, kVR_Color_sigLab, 16, 3);
    ImagePtr deviceLab = makeImage(3, 2, kVR_Color_sigLab, 16, 3);
    ImagePtr device = makeImage(3, 2, c.space, c.bits, channels);
    fillLab(sourceLab.get(), 50.0, 0.0, 0.0);
    fillLab(deviceLab.get(), 50.0, 0.0, 0.0);
    // The background is a mid value, 128 of 255 or 30000 of 65535, neither 0 nor full scale, and
    // both Lab images are equal there, so no other pixel can qualify.
    fillDevice(device.get(), c.bits == 8 ? 128u : 30000u);
    // Only pixel (1, 1) differs.
    setSample(device.get(), 1, 1, c.channel, c.deviceValue);
    setLab(deviceLab.get(), 1, 1, 50.0 + c.lightnessDifference, 0.0, 0.0);

    // The threshold comes from the space, so the table leans on it: CMYK rows at 0.5 and 1.9
    // expect no mark while 2.5 and 3.0 do, and the RGB rows expect 0.5 to be enough once a channel
    // is clipped.
    const QImage map = buildGamutWarningMap(sourceLab.get(), deviceLab.get(), device.get(),
                                            kVR_Tarvel_gamutWarningThreshold(c.space));
    ASSERT_FALSE(map.isNull());
    EXPECT_EQ(map.format(), QImage::Format_MonoLSB);
    EXPECT_EQ(map.size(), QSize(3, 2));
    // Every pixel is checked, so a mark in the wrong bit or row fails as surely as a missing one.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(marked(map, x, y), x == 1 && y == 1 && c.expected)
                << c.name << " at " << x << "," << y;
}

// For RGB a mark is expected only when the changed channel is 0 or full scale and the difference
// exceeds the threshold: 255 and 65534 in 16-bit are not full scale, and 0.05 stays below the
// threshold even at 65535.
INSTANTIATE_TEST_SUITE_P(
    Table, GamutWarningMarking,
    ::testing::Values(
        // CMYK: no clip test, the difference alone decides (K = 0 is no clip).
        MarkingCase{"cmyk8_full_0.5", kVR_Color_sigCmyk, 8, 3, 255, 0.5, false},
        MarkingCase{"cmyk8_zero_0.5", kVR_Color_sigCmyk, 8, 0, 0, 0.5, false},
        MarkingCase{"cmyk8_full_0.05", kVR_Color_sigCmyk, 8, 2, 255, 0.05, false},
        MarkingCase{"cmyk8_254_2.5", kVR_Color_sigCmyk, 8, 1, 254, 2.5, true},
        MarkingCase{"cmyk8_1_3.0", kVR_Color_sigCmyk, 8, 1, 1, 3.0, true},
        MarkingCase{"cmyk8_zero_1.9", kVR_Color_sigCmyk, 8, 3, 0, 1.9, false},
        MarkingCase{"cmyk16_mid_2.5", kVR_Color_sigCmyk, 16, 0, 30000, 2.5, true},
        MarkingCase{"rgb16_full_0.5", kVR_Color_sigRgb, 16, 2, 65535, 0.5, true},
        MarkingCase{"rgb16_zero_0.5", kVR_Color_sigRgb, 16, 0, 0, 0.5, true},
        MarkingCase{"rgb16_255_0.5", kVR_Color_sigRgb, 16, 0, 255, 0.5, false},
        MarkingCase{"rgb16_65534_0.5", kVR_Color_sigRgb, 16, 1, 65534, 0.5, false},
        MarkingCase{"rgb16_full_0.05", kVR_Color_sigRgb, 16, 1, 65535, 0.05, false},
        MarkingCase{"rgb8_full_2.0", kVR_Color_sigRgb, 8, 1, 255, 2.0, true}),
    [](const ::testing::TestParamInfo<MarkingCase> &info) {
        // Parameter names may hold only letters, digits and underscores, so dots become
        // underscores, e.g. "cmyk8_full_0.5" becomes "cmyk8_full_0_5".
        std::string name = info.param.name;
        for (char &ch : name)
            if (ch == '.')
                ch = '_';
        return name;
    });

// The difference is CIEDE2000, not the plain Lab distance: at a high
// lightness the lightness weighting makes a difference of 0.12 in L* count
// less than 0.1.
TEST(GamutWarningMap, UsesCiede2000)
{
    ImagePtr sourceLab = makeImage(2, 1, kVR_Color_sigLab, 16, 3);
    ImagePtr deviceLab = makeImage(2, 1, kVR_Color_sigLab, 16, 3);
    // 255 is full scale on every channel, so any clip test passes and only the difference against
    // 0.1 decides.
    ImagePtr device = makeImage(2, 1, kVR_Color_sigRgb, 8, 3);
    fillDevice(device.get(), 255);
    setLab(sourceLab.get(), 0, 0, 95.0, 0.0, 0.0);
    setLab(deviceLab.get(), 0, 0, 95.12, 0.0, 0.0);  // dE00 about 0.085
    setLab(sourceLab.get(), 1, 0, 50.0, 0.0, 0.0);
    setLab(deviceLab.get(), 1, 0, 50.12, 0.0, 0.0);  // dE00 0.12
    // A plain Lab distance would be 0.12 at both pixels and mark both; only the lightness
    // weighting at L* 95 keeps pixel 0 unmarked.
    const QImage map = buildGamutWarningMap(sourceLab.get(), deviceLab.get(), device.get(), 0.1);
    ASSERT_FALSE(map.isNull());
    EXPECT_FALSE(marked(map, 0, 0));
    EXPECT_TRUE(marked(map, 1, 0));
}

// Bits run least significant first within each byte, and pixel 8 is bit 0 of
// the second byte of its row.
TEST(GamutWarningMap, BitOrderAcrossAByteBoundary)
{
    // 19 pixels need three bytes per row, so the chosen columns hit the first and last bit of a
    // byte and a partly used final byte.
    const int width = 19;
    ImagePtr sourceLab = makeImage(width, 3, kVR_Color_sigLab, 16, 3);
    ImagePtr deviceLab = makeImage(width, 3, kVR_Color_sigLab, 16, 3);
    ImagePtr device = makeImage(width, 3, kVR_Color_sigRgb, 8, 3);
    fillLab(sourceLab.get(), 40.0, 10.0, 10.0);
    // Source and device Lab differ by 5 in L* everywhere, far above 0.1, so only which samples are
    // clipped decides; 100 is not clipped, and only row 1, channel 0, reaches 255 in the listed
    // columns.
    fillLab(deviceLab.get(), 45.0, 10.0, 10.0);
    fillDevice(device.get(), 100);
    const int clippedColumns[] = {0, 7, 8, 9, 16, 18};
    for (int x : clippedColumns)
        setSample(device.get(), x, 1, 0, 255);

    const QImage map = buildGamutWarningMap(sourceLab.get(), deviceLab.get(), device.get(), 0.1);
    ASSERT_FALSE(map.isNull());
    const uchar *row0 = map.constScanLine(0);
    const uchar *row1 = map.constScanLine(1);
    const uchar *row2 = map.constScanLine(2);
    // Pixel x lies in byte x / 8 at bit x % 8: pixel 0 is bit 0 and pixel 7 bit 7, giving 0x81;
    // pixel 16 is byte 2 bit 0 and pixel 18 byte 2 bit 2, giving 0x05.
    EXPECT_EQ(row1[0], 0x81);  // pixels 0 and 7
    EXPECT_EQ(row1[1], 0x03);  // pixels 8 and 9
    EXPECT_EQ(row1[2], 0x05);  // pixels 16 and 18
    // Rows 0 and 2 have no clipped sample, so their three bytes must be zero; bytes past the third
    // are scanline padding and go unchecked.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(row0[i], 0) << i;
        EXPECT_EQ(row2[i], 0) << i;
    }
    // pixelIndex reads the same bits through Qt, so the raw bytes and Qt's reading of the format
    // must agree.
    for (int x = 0; x < width; ++x) {
        const bool expected = x == 0 || x == 7 || x == 8 || x == 9 || x == 16 || x == 18;
        EXPECT_EQ(marked(map, x, 1), expected) << x;
    }
}

// Every input the map cannot be built from gives a null image.
TEST(GamutWarningMap, NullMaps)
{
    ImagePtr lab = makeImage(4, 4, kVR_Color_sigLab, 16, 3);
    ImagePtr lab2 = makeImage(4, 4, kVR_Color_sigLab, 16, 3);
    ImagePtr rgb = makeImage(4, 4, kVR_Color_sigRgb, 8, 3);
    fillLab(lab.get(), 50, 0, 0);
    fillLab(lab2.get(), 60, 0, 0);
    fillDevice(rgb.get(), 255);
    // This baseline shows these images do build a map, so each case below is null only because of
    // the one input it swaps.
    ASSERT_FALSE(buildGamutWarningMap(lab.get(), lab2.get(), rgb.get(), 0.1).isNull());

    ImagePtr smallLab = makeImage(3, 4, kVR_Color_sigLab, 16, 3);
    ImagePtr shortRgb = makeImage(4, 3, kVR_Color_sigRgb, 8, 3);
    ImagePtr lab8 = makeImage(4, 4, kVR_Color_sigLab, 8, 3);
    ImagePtr xyz = makeImage(4, 4, kVR_Color_sigXyz, 16, 3);
    ImagePtr labFour = makeImage(4, 4, kVR_Color_sigLab, 16, 4);
    // The reversed flag gives the variant the cases call another sample stride; labPadded's sixth
    // argument 1 gives the one they call another pixel stride.
    ImagePtr labReversed = makeImage(4, 4, kVR_Color_sigLab, 16, 3, true);
    ImagePtr labPadded(kVR_Color_createImage(4, 4, kVR_Color_sigLab, 16, 3, 1, false));
    ImagePtr gray = makeImage(4, 4, kVR_Color_sigGray, 8, 1);
    ImagePtr multi = makeImage(4, 4, kVR_Color_sig('6', 'C', 'L', 'R'), 8, 6);
    ImagePtr rgbFloat = makeImage(4, 4, kVR_Color_sigRgb, 32, 3);
    // Zero-sized images must still give a null map although their spaces, depths and channel
    // counts all match.
    ImagePtr empty = makeImage(0, 0, kVR_Color_sigRgb, 8, 3);
    ImagePtr emptyLab = makeImage(0, 0, kVR_Color_sigLab, 16, 3);
    fillDevice(gray.get(), 255);
    fillDevice(multi.get(), 255);

    struct Case
    {
        const char *name;
        const kVR_ColorImageIF *a;
        const kVR_ColorImageIF *b;
        const kVR_ColorImageIF *d;
    };
    const Case cases[] = {
        {"null source", nullptr, lab2.get(), rgb.get()},
        {"null device Lab", lab.get(), nullptr, rgb.get()},
        {"null device", lab.get(), lab2.get(), nullptr},
        {"narrower source", smallLab.get(), lab2.get(), rgb.get()},
        {"shorter device", lab.get(), lab2.get(), shortRgb.get()},
        {"8-bit Lab", lab8.get(), lab2.get(), rgb.get()},
        {"XYZ instead of Lab", lab.get(), xyz.get(), rgb.get()},
        {"four channels", labFour.get(), lab2.get(), rgb.get()},
        {"other sample stride", labReversed.get(), lab2.get(), rgb.get()},
        {"other pixel stride", lab.get(), labPadded.get(), rgb.get()},
        {"grey device", lab.get(), lab2.get(), gray.get()},
        {"multi-channel device", lab.get(), lab2.get(), multi.get()},
        {"float device", lab.get(), lab2.get(), rgbFloat.get()},
        {"empty images", emptyLab.get(), emptyLab.get(), empty.get()},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(buildGamutWarningMap(c.a, c.b, c.d, 0.1).isNull()) << c.name;
}

// The map skips the exact difference only where a cheaper bound shows it
// cannot exceed the threshold: over many random pairs near the threshold
// (all chromas and lightnesses) the map marks exactly the pixels whose
// CIEDE2000 is above it.
TEST(GamutWarningMap, MarksExactlyWhatTheDifferenceSays)
{
    const int width = 200, height = 50;
    ImagePtr sourceLab = makeImage(width, height, kVR_Color_sigLab, 16, 3);
    ImagePtr deviceLab = makeImage(width, height, kVR_Color_sigLab, 16, 3);
    // CMYK at 128 is never clipped, so the map here should follow the difference alone.
    ImagePtr device = makeImage(width, height, kVR_Color_sigCmyk, 8, 4);
    fillDevice(device.get(), 128);
    // Fixed seed, so every run draws the same pixels.
    unsigned state = 2024u;
    auto next = [&state](double low, double high) {
        // Linear congruential step; unsigned arithmetic wraps modulo 2^32.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits of state divided by 2^24 lie in [0, 1), so the result lies in [low,
        // high).
        return low + (high - low) * double(state >> 8) / double(1u << 24);
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double L = next(0, 100), a = next(-100, 100), b = next(-100, 100);
            // Differences from 0 to about 4 in every direction.
            const double scale = next(0.0, 2.5);
            setLab(sourceLab.get(), x, y, L, a, b);
            // L* moves by up to 2.5 and is clamped to 0..100; a and b move by up to 2.5 * 1.5 =
            // 3.75 and are not clamped.
            setLab(deviceLab.get(), x, y, std::min(100.0, std::max(0.0, L + scale * next(-1, 1))),
                   a + scale * next(-1.5, 1.5), b + scale * next(-1.5, 1.5));
        }
    for (double threshold : {0.5, 1.0, 2.0, 3.0}) {
        const QImage map =
            buildGamutWarningMap(sourceLab.get(), deviceLab.get(), device.get(), threshold);
        ASSERT_FALSE(map.isNull());
        int markedCount = 0, wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The reference decodes the stored 16-bit samples instead of reusing the doubles,
                // so encoding rounding affects map and reference alike.
                std::uint16_t s[3], d[3];
                for (int c = 0; c < 3; ++c) {
                    std::memcpy(&s[c], sourceLab->samplePointer(y, x, c), 2);
                    std::memcpy(&d[c], deviceLab->samplePointer(y, x, c), 2);
                }
                const bool expected = kVR_Color_deltaE(kVR_Color_decodeLab16(s),
                                                       kVR_Color_decodeLab16(d),
                                                       kVR_Color_deltaE2000) > threshold;
                markedCount += expected;
                wrong += marked(map, x, y) != expected;
            }
        // Requiring some but not all pixels marked shows each threshold splits the set, so zero
        // wrong cannot come from a map that marks everything or nothing.
        EXPECT_EQ(wrong, 0) << threshold;
        EXPECT_GT(markedCount, 0) << threshold;
        EXPECT_LT(markedCount, width * height) << threshold;
    }
}

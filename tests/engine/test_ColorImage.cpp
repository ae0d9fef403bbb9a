/*
 * Tests the colour image class through its factories. Checks cover the stride geometry of owned
 * images, views over caller memory and over QImage pixels, and copies that rescale bit depth and
 * add or drop channels. Further checks cover channel inversion, the TIFF Lab round trip,
 * white-balance factors, attached profiles and Photoshop file output. Several checks run through
 * padded, bottom-up, channel-reversed views built by PaddedBuffer, whose padding bytes start as
 * 0xEE and are counted afterwards to show that writes reached only sample bytes. fillPattern gives
 * each sample a position-dependent value, so a sample that lands in the wrong place shows.
 */
#include "engine/kVR_ColorImage.h"
#include "engine/kVR_ColorLabEncoding.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorSignatures.h"

#include "colorImageTestSamples.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Image = std::unique_ptr<kVR_ColorImage>;

// The lowest and one past the highest byte any sample of the image occupies.
std::pair<const unsigned char *, const unsigned char *> sampleSpan(const kVR_ColorImageIF &image)
{
    // Null marks "nothing seen yet", so the first sample sets both ends. With no samples, both
    // stay null.
    const unsigned char *low = nullptr;
    const unsigned char *high = nullptr;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            for (int c = 0; c < image.channelCount(); ++c) {
                const unsigned char *p = image.samplePointer(y, x, c);
                if (!low || p < low)
                    low = p;
                // The upper end is one past the sample's last byte, so a 16-bit sample at p
                // extends it to p + 2.
                if (!high || p + image.bytesPerSample() > high)
                    high = p + image.bytesPerSample();
            }
    return {low, high};
}

// A caller's buffer with a padded, bottom-up layout: pixels of `pixelBytes`
// bytes (channels, then padding), rows of `rowBytes` bytes, the first image
// row stored last. Padding bytes hold 0xEE so that stray writes show.
struct PaddedBuffer
{
    std::vector<unsigned char> bytes;
    Image view;

    PaddedBuffer(int width, int height, int bits, int channels, int pixelPadding, int rowPadding,
                 bool reversed, std::uint32_t space)
    {
        // Bytes per sample round up, so 12 bits take 2 bytes and 24 bits take 3.
        const int s = (bits + 7) / 8;
        // The pixel stride is the channel bytes plus the padding. For 4×3, 8 bits, 3 channels,
        // pixel padding 3 and row padding 5: pixel = 6, row = 6·4 + 5 = 29, and the buffer is 87
        // bytes.
        const qint64 pixel = qint64(s) * channels + pixelPadding;
        const qint64 row = pixel * width + rowPadding;
        bytes.assign(std::size_t(row * height), 0xEE);
        // The first image row starts at the last stored row, because the row stride is negative.
        // With reversed channels, channel 0 sits channels - 1 samples into the pixel. In the
        // example above the origin is byte 58, or 60 when reversed.
        unsigned char *origin = bytes.data() + row * (height - 1) + (reversed ? s * (channels - 1) : 0);
        // A negative row stride walks up through the buffer, and a negative sample stride walks
        // the channels backwards.
        view.reset(new kVR_ColorImage(origin, width, height, space, bits, channels, -row, pixel,
                                      reversed ? -s : s));
    }

    // Bytes that belong to no sample and must keep 0xEE.
    int untouchedPadding() const
    {
        // Every byte covered by some sample is marked, so only true padding is left to be checked
        // for 0xEE.
        std::vector<bool> isSample(bytes.size(), false);
        for (int y = 0; y < view->height(); ++y)
            for (int x = 0; x < view->width(); ++x)
                for (int c = 0; c < view->channelCount(); ++c) {
                    const std::size_t at = std::size_t(view->samplePointer(y, x, c) - bytes.data());
                    for (int b = 0; b < view->bytesPerSample(); ++b)
                        isSample[at + std::size_t(b)] = true;
                }
        int count = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            if (!isSample[i] && bytes[i] != 0xEE)
                ++count;
        return count;
    }
};

void fillPattern(kVR_ColorImageIF &image)
{
    // Samples of more than 8 bits are treated as 16-bit here.
    const unsigned maximum = image.is8Bit() ? 255u : 65535u;
    // The value is (1 + 37y + 11x + 5c) mod (maximum + 1); for example, y 1, x 2, c 1 gives 65.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            for (int c = 0; c < image.channelCount(); ++c)
                setSample(image, y, x, c, (1u + 37u * unsigned(y) + 11u * unsigned(x) + 5u * unsigned(c)) % (maximum + 1));
}

} // namespace

TEST(ColorImage, FactoryGeometry)
{
    struct Case
    {
        int width, height, bits, channels, extra;
        bool reversed;
        qint64 sample, pixel, row, allocated;
    };
    // Columns after reversed are the sample, pixel and row strides and the bytes allocated. In row
    // two, 16 bits and one extra channel make pixel = 4 × 2 = 8 and row = 24. The allocation is
    // 24·1 + 8·2 + 6 = 46: it ends at the last real sample, so the extra channel of the last pixel
    // is not allocated. In row six: 30·3 + 6·4 + 2 = 116.
    const Case cases[] = {
        {3, 2, 16, 3, 0, true, -2, 6, 18, 36},
        {3, 2, 16, 3, 1, true, -2, 8, 24, 46},
        {3, 2, 16, 3, 0, false, 2, 6, 18, 36},
        {3, 2, 16, 3, 1, false, 2, 8, 24, 46},
        {5, 4, 8, 4, 0, false, 1, 4, 20, 80},
        {5, 4, 12, 1, 2, true, -2, 6, 30, 116},
        {2, 2, 32, 1, 0, false, 4, 4, 8, 16},
    };
    for (const Case &c : cases) {
        Image image(kVR_Color_createImage(c.width, c.height, kVR_Color_sigRgb, c.bits, c.channels,
                                          c.extra, c.reversed));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->sampleStride(), c.sample);
        EXPECT_EQ(image->pixelStride(), c.pixel);
        EXPECT_EQ(image->rowStride(), c.row);
        EXPECT_EQ(image->bufferSize(), c.allocated);
        EXPECT_EQ(image->bytesPerSample(), (c.bits + 7) / 8);
        EXPECT_EQ(image->bitsPerPixel(), c.bits * c.channels);
        EXPECT_EQ(image->bytesPerPixel(), (c.bits + 7) / 8 * c.channels);
        // is8Bit and is16Bit split on bit count: up to 8, and 9 to 16. At 32 bits both are false.
        EXPECT_EQ(image->is8Bit(), c.bits <= 8);
        EXPECT_EQ(image->is16Bit(), c.bits > 8 && c.bits <= 16);
        // Row pointers coincide with the first sample of the row, even for reversed channels.
        EXPECT_EQ(image->rowPointer(1), image->samplePointer(1, 0, 0));
        // Every sample lies inside the allocation, which starts at the lowest
        // one (with reversed channels, channel 0 of the first pixel lies
        // (channels - 1) samples into it) and is zeroed.
        const auto span = sampleSpan(*image);
        EXPECT_EQ(image->samplePointer(0, 0, 0) - span.first,
                  c.reversed ? qint64(c.channels - 1) * ((c.bits + 7) / 8) : 0);
        EXPECT_LE(span.second - span.first, c.allocated);
        // A fresh owned image is zero in every byte its samples span.
        EXPECT_TRUE(std::all_of(span.first, span.second, [](unsigned char b) { return b == 0; }));
    }
}

TEST(ColorImage, FactoriesRefuseImpossibleGeometry)
{
    struct Case
    {
        int width, height, bits, channels, extra;
    };
    // Zero or over-32 bits, zero channels, a negative extra-channel count and a negative width or
    // height are each refused.
    const Case refused[] = {
        {2, 2, 0, 3, 0},  {2, 2, 33, 3, 0}, {2, 2, 8, 0, 0},
        {2, 2, 8, 3, -1}, {-1, 2, 8, 3, 0}, {2, -1, 8, 3, 0},
        // Strides or sizes whose byte count does not fit in 64 bits.
        {INT_MAX, INT_MAX, 32, INT_MAX, 0},
        {INT_MAX, INT_MAX, 32, INT_MAX, INT_MAX},
        {1 << 30, 1 << 30, 32, 1 << 30, 0},
    };
    unsigned char buffer[16] = {};
    for (const Case &c : refused) {
        EXPECT_EQ(kVR_Color_createImage(c.width, c.height, kVR_Color_sigRgb, c.bits, c.channels,
                                        c.extra, false),
                  nullptr)
            << c.width << "x" << c.height << " bits " << c.bits << " channels " << c.channels;
        // The view factory is checked only for cases with width below 1 << 30.
        if (c.width < (1 << 30)) {
            EXPECT_EQ(kVR_Color_createImageView(buffer, c.width, c.height, kVR_Color_sigRgb,
                                                c.bits, c.channels, c.extra, false),
                      nullptr);
        }
    }
    // A view needs memory; a null buffer is refused even for a 1×1 image.
    EXPECT_EQ(kVR_Color_createImageView(nullptr, 1, 1, kVR_Color_sigRgb, 8, 3, 0, false), nullptr);
    // An image without pixels is an image.
    Image empty(kVR_Color_createImage(0, 5, kVR_Color_sigRgb, 8, 3, 0, false));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->width(), 0);
}

TEST(ColorImage, ReversedViewReadsChannelsBackwards)
{
    unsigned char bgr[6] = {1, 2, 3, 4, 5, 6};
    // The origin points at the last byte of the first pixel, so channel 0 reads 3 and channel 2
    // reads 1. Pixel 1 follows three bytes on, so its channel 0 is byte 6.
    Image view(kVR_Color_createImageView(bgr + 2, 2, 1, kVR_Color_sigRgb, 8, 3, 0, true));
    ASSERT_TRUE(view);
    EXPECT_EQ(sampleAt(*view, 0, 0, 0), 3u);
    EXPECT_EQ(sampleAt(*view, 0, 0, 2), 1u);
    EXPECT_EQ(sampleAt(*view, 0, 1, 0), 6u);
    // A view allocates nothing, so its buffer size is 0.
    EXPECT_EQ(view->bufferSize(), 0);
}

TEST(ColorImage, QImageView)
{
    // On a little-endian host, ARGB32 stores each pixel as bytes B, G, R, A. Channel 0 is
    // therefore red (30) and channel 2 is blue (10).
    QImage image(2, 1, QImage::Format_ARGB32);
    unsigned char *bits = image.bits();
    const unsigned char first[4] = {10, 20, 30, 255};
    std::memcpy(bits, first, 4);
    Image view(kVR_Color_createImageFromQImage(image, kVR_Color_sigRgb));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->channelCount(), 3);
    EXPECT_EQ(sampleAt(*view, 0, 0, 0), 30u);
    EXPECT_EQ(sampleAt(*view, 0, 0, 1), 20u);
    EXPECT_EQ(sampleAt(*view, 0, 0, 2), 10u);
    // Writes go into the image's memory; the fourth byte is never touched.
    ASSERT_TRUE(view->invertChannels(0, -1));
    EXPECT_EQ(bits[0], 245);
    EXPECT_EQ(bits[2], 225);
    EXPECT_EQ(bits[3], 255);
    EXPECT_EQ(image.pixel(0, 0), qRgba(225, 235, 245, 255));

    // Rows of a QImage over a padded buffer follow its bytes per line.
    std::vector<uchar> padded(2 * 16, 0);
    // Row 1 starts at byte 16 and pixel 1 at byte 4 within it. Red is the third byte of the pixel,
    // so it is byte 16 + 4 + 2 = 22.
    padded[16 + 6] = 99; // red of pixel (1, 1)
    QImage external(padded.data(), 2, 2, 16, QImage::Format_RGB32);
    Image paddedView(kVR_Color_createImageFromQImage(external, kVR_Color_sigRgb));
    ASSERT_TRUE(paddedView);
    EXPECT_EQ(paddedView->rowStride(), 16);
    EXPECT_EQ(sampleAt(*paddedView, 1, 1, 0), 99u);

    // Byte-ordered RGBA: red first.
    QImage rgba(1, 1, QImage::Format_RGBA8888);
    rgba.bits()[0] = 7;
    Image rgbaView(kVR_Color_createImageFromQImage(rgba, kVR_Color_sigRgb));
    ASSERT_TRUE(rgbaView);
    EXPECT_EQ(sampleAt(*rgbaView, 0, 0, 0), 7u);

    // A null image and a three-byte-per-pixel format are both refused.
    EXPECT_EQ(kVR_Color_createImageFromQImage(QImage(), kVR_Color_sigRgb), nullptr);
    EXPECT_EQ(kVR_Color_createImageFromQImage(QImage(2, 2, QImage::Format_RGB888), kVR_Color_sigRgb),
              nullptr);
}

TEST(ColorImage, CopyRowRescalesBetweenDepths)
{
    struct Case
    {
        int sourceBits, destinationBits;
        unsigned in, out;
    };
    // Rescaling rounds to the nearest value. Going from 16 to 8 bits divides by 257: 128/257 ≈
    // 0.498 gives 0, 129 gives 1, 385/257 ≈ 1.498 gives 1, and 386 gives 2. From 12 to 16 bits:
    // 2048 × 65535 / 4095 ≈ 32775.99, which gives 32776.
    const Case cases[] = {
        {8, 16, 255, 65535}, {8, 16, 128, 32896}, {8, 16, 0, 0},     {16, 8, 32896, 128},
        {16, 8, 65535, 255}, {16, 8, 128, 0},     {16, 8, 129, 1},   {16, 8, 385, 1},
        {16, 8, 386, 2},     {12, 16, 4095, 65535}, {12, 16, 2048, 32776}, {16, 12, 65535, 4095},
        {8, 8, 200, 200},    {16, 16, 1234, 1234}, {8, 12, 255, 4095}, {4, 8, 15, 255},
    };
    for (const Case &c : cases) {
        Image source(kVR_Color_createImage(1, 1, kVR_Color_sigGray, c.sourceBits, 1, 0, false));
        Image destination(kVR_Color_createImage(1, 1, kVR_Color_sigGray, c.destinationBits, 1, 0, false));
        setSample(*source, 0, 0, 0, c.in);
        ASSERT_TRUE(destination->copyRow(source.get(), 0, 0, false));
        EXPECT_EQ(sampleAt(*destination, 0, 0, 0), c.out)
            << c.sourceBits << " -> " << c.destinationBits << " bits, " << c.in;
    }
}

TEST(ColorImage, CopyMissingChannelsZeroOrExtend)
{
    Image grey(kVR_Color_createImage(2, 1, kVR_Color_sigGray, 8, 1, 0, false));
    setSample(*grey, 0, 0, 0, 77);
    setSample(*grey, 0, 1, 0, 200);
    Image rgb(kVR_Color_createImage(2, 1, kVR_Color_sigRgb, 8, 3, 0, false));
    // The extend copy repeats the single grey channel into all three destination channels.
    ASSERT_TRUE(rgb->copyImageExtend(grey.get()));
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(sampleAt(*rgb, 0, 0, c), 77u);
        EXPECT_EQ(sampleAt(*rgb, 0, 1, c), 200u);
    }
    // A plain copy fills the channels the source lacks with 0.
    ASSERT_TRUE(rgb->copyImage(grey.get()));
    EXPECT_EQ(sampleAt(*rgb, 0, 1, 0), 200u);
    EXPECT_EQ(sampleAt(*rgb, 0, 1, 1), 0u);
    EXPECT_EQ(sampleAt(*rgb, 0, 1, 2), 0u);
    // A destination with fewer channels takes the first ones.
    Image back(kVR_Color_createImage(2, 1, kVR_Color_sigGray, 16, 1, 0, false));
    setSample(*rgb, 0, 0, 0, 10);
    ASSERT_TRUE(back->copyImage(rgb.get()));
    // Widening 8 bits to 16 multiplies by 257, so 10 becomes 2570.
    EXPECT_EQ(sampleAt(*back, 0, 0, 0), 10u * 257u);
}

TEST(ColorImage, CopyRefusals)
{
    Image a(kVR_Color_createImage(3, 2, kVR_Color_sigRgb, 8, 3, 0, false));
    fillPattern(*a);
    struct Case
    {
        const char *name;
        int width, height, bits;
        std::function<bool(kVR_ColorImage &)> call;
    };
    // The destination geometry of each case, together with its call, should make the copy refuse.
    const Case cases[] = {
        {"widths differ", 4, 2, 8, [&](kVR_ColorImage &d) { return d.copyRow(a.get(), 0, 0, false); }},
        {"heights differ", 3, 3, 8, [&](kVR_ColorImage &d) { return d.copyImage(a.get()); }},
        {"heights differ, extend", 3, 1, 8, [&](kVR_ColorImage &d) { return d.copyImageExtend(a.get()); }},
        {"source row past the end", 3, 2, 8, [&](kVR_ColorImage &d) { return d.copyRow(a.get(), 2, 0, false); }},
        {"negative source row", 3, 2, 8, [&](kVR_ColorImage &d) { return d.copyRow(a.get(), -1, 0, false); }},
        {"destination row past the end", 3, 2, 8, [&](kVR_ColorImage &d) { return d.copyRow(a.get(), 0, 2, false); }},
        {"rows running out", 3, 2, 8, [&](kVR_ColorImage &d) { return d.copyRows(a.get(), 2, 1, 0); }},
        {"float destination", 3, 2, 32, [&](kVR_ColorImage &d) { return d.copyImage(a.get()); }},
        {"no source", 3, 2, 8, [&](kVR_ColorImage &d) { return d.copyImage(nullptr); }},
    };
    for (const Case &c : cases) {
        Image d(kVR_Color_createImage(c.width, c.height, kVR_Color_sigRgb, c.bits, 3, 0, false));
        const bool result = c.call(*d);
        EXPECT_FALSE(result) << c.name;
        // Nothing was written, apart from rows copied before a failure.
        if (std::string(c.name) == "rows running out")
            continue;
        for (int y = 0; y < d->height(); ++y)
            for (int x = 0; x < d->width(); ++x)
                EXPECT_EQ(sampleAt(*d, y, x, 0), 0u) << c.name;
    }
    Image d(kVR_Color_createImage(3, 2, kVR_Color_sigRgb, 8, 3, 0, false));
    // Calls that leave the first row argument at 0 or -3 move nothing and still report success.
    EXPECT_TRUE(d->copyRows(a.get(), 0, 0, 0));
    EXPECT_TRUE(d->copyRows(a.get(), -3, 0, 0));
    Image floats(kVR_Color_createImage(3, 2, kVR_Color_sigRgb, 32, 3, 0, false));
    // A 32-bit float source is refused as well as a float destination.
    EXPECT_FALSE(d->copyImage(floats.get()));
}

// A copy converts between layouts: a padded, bottom-up, reversed view into
// a plain image and back, with every sample in its logical place.
TEST(ColorImage, CopyBetweenLayouts)
{
    for (int bits : {8, 16}) {
        for (bool reversed : {false, true}) {
            // Each pixel has 3 padding bytes and each row 5, in a bottom-up layout, with channels
            // reversed or not.
            PaddedBuffer padded(4, 3, bits, 3, 3, 5, reversed, kVR_Color_sigRgb);
            fillPattern(*padded.view);
            Image plain(kVR_Color_createImage(4, 3, kVR_Color_sigRgb, bits, 3, 0, false));
            ASSERT_TRUE(plain->copyImage(padded.view.get()));
            // The plain image is packed, so sample (y, x, c) sits at index (y·4 + x)·3 + c in
            // samples.
            const unsigned char *p = plain->rowPointer(0);
            const int s = plain->bytesPerSample();
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 4; ++x)
                    for (int c = 0; c < 3; ++c) {
                        const qint64 at = (qint64(y) * 4 + x) * 3 + c;
                        unsigned v = p[at * s];
                        if (s == 2) {
                            // 16-bit samples are read in host byte order, the order the image
                            // stores them in.
                            std::uint16_t w;
                            std::memcpy(&w, p + at * 2, 2);
                            v = w;
                        }
                        EXPECT_EQ(v, sampleAt(*padded.view, y, x, c));
                    }
            // Inverting first makes every value differ from what the padded view holds, so the
            // copy back must really write each sample.
            ASSERT_TRUE(plain->invertChannels(0, -1));
            ASSERT_TRUE(padded.view->copyImage(plain.get()));
            EXPECT_EQ(padded.untouchedPadding(), 0) << bits << " bits, reversed " << reversed;
        }
    }
}

TEST(ColorImage, InvertChannelRanges)
{
    Image six(kVR_Color_createImage(2, 2, kVR_Color_sig('6', 'C', 'L', 'R'), 8, 6, 0, false));
    fillPattern(*six);
    Image before(kVR_Color_createImage(2, 2, kVR_Color_sig('6', 'C', 'L', 'R'), 8, 6, 0, false));
    ASSERT_TRUE(before->copyImage(six.get()));
    // A last channel of -1 means through the final channel, so channels 4 and 5 of the six are
    // inverted.
    ASSERT_TRUE(six->invertChannels(4, -1));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 6; ++c)
                EXPECT_EQ(sampleAt(*six, y, x, c),
                          c >= 4 ? 255u - sampleAt(*before, y, x, c) : sampleAt(*before, y, x, c));

    const struct
    {
        int first, last;
    } refused[] = {{2, 1}, {-1, 2}, {0, 6}, {6, -1}};
    for (const auto &r : refused)
        EXPECT_FALSE(six->invertChannels(r.first, r.last)) << r.first << ".." << r.last;

    Image words(kVR_Color_createImage(1, 1, kVR_Color_sigRgb, 16, 3, 0, false));
    setSample(*words, 0, 0, 1, 0x1234);
    ASSERT_TRUE(words->invertChannels(1, 1));
    // 16-bit inversion subtracts from 0xFFFF: 0xFFFF - 0x1234 = 0xEDCB. The other channels stay 0.
    EXPECT_EQ(sampleAt(*words, 0, 0, 1), 0xEDCBu);
    EXPECT_EQ(sampleAt(*words, 0, 0, 0), 0u);

    Image floats(kVR_Color_createImage(1, 1, kVR_Color_sigGray, 32, 1, 0, false));
    const float quarter = 0.25f;
    std::memcpy(floats->samplePointer(0, 0, 0), &quarter, 4);
    ASSERT_TRUE(floats->invertChannels(0, -1));
    float inverted;
    std::memcpy(&inverted, floats->samplePointer(0, 0, 0), 4);
    // Float samples invert as 1 - v, so 0.25 becomes 0.75.
    EXPECT_FLOAT_EQ(inverted, 0.75f);

    Image odd(kVR_Color_createImage(1, 1, kVR_Color_sigGray, 24, 1, 0, false));
    // 24-bit samples have no inversion rule and are refused.
    EXPECT_FALSE(odd->invertChannels(0, -1));
}

// Channels are found through the sample stride: a reversed, padded,
// bottom-up view inverts exactly its samples and nothing around them.
TEST(ColorImage, InvertHonoursStrides)
{
    for (int bits : {8, 16}) {
        PaddedBuffer padded(3, 2, bits, 4, 2, 3, true, kVR_Color_sigCmyk);
        fillPattern(*padded.view);
        Image before(kVR_Color_createImage(3, 2, kVR_Color_sigCmyk, bits, 4, 0, false));
        ASSERT_TRUE(before->copyImage(padded.view.get()));
        // Channels 1 and 2 are reached through the negative sample stride, so inverting them must
        // leave channels 0 and 3 and all padding untouched.
        ASSERT_TRUE(padded.view->invertChannels(1, 2));
        const unsigned maximum = bits == 8 ? 255u : 65535u;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                for (int c = 0; c < 4; ++c) {
                    const unsigned old = sampleAt(*before, y, x, c);
                    EXPECT_EQ(sampleAt(*padded.view, y, x, c),
                              c == 1 || c == 2 ? maximum - old : old);
                }
        EXPECT_EQ(padded.untouchedPadding(), 0);
    }
}

TEST(ColorImage, TiffLab8Bit)
{
    Image lab(kVR_Color_createImage(1, 1, kVR_Color_sigLab, 8, 3, 0, false));
    // TIFF: L 200, a* -3 (0xFD), b* +5.
    setSample(*lab, 0, 0, 0, 200);
    setSample(*lab, 0, 0, 1, 0xFD);
    setSample(*lab, 0, 0, 2, 5);
    ASSERT_TRUE(lab->fromTiffLab());
    EXPECT_EQ(sampleAt(*lab, 0, 0, 0), 200u);
    // The 8-bit TIFF a* and b* are signed bytes, and the engine adds 128. 0xFD is -3, which gives
    // 125, and +5 gives 133. L is unchanged.
    EXPECT_EQ(sampleAt(*lab, 0, 0, 1), 125u);
    EXPECT_EQ(sampleAt(*lab, 0, 0, 2), 133u);
    ASSERT_TRUE(lab->toTiffLab());
    EXPECT_EQ(sampleAt(*lab, 0, 0, 1), 0xFDu);
    EXPECT_EQ(sampleAt(*lab, 0, 0, 2), 5u);
}

TEST(ColorImage, TiffLab16BitKnownValues)
{
    struct Case
    {
        // TIFF and engine words for L*, a* and b*.
        unsigned tiff[3];
        unsigned engine[3];
    };
    // TIFF: L* 0..65535 for 0..100; a*, b* signed with 256 units per unit.
    const Case cases[] = {
        {{65535, 0, 0}, {65535, 32896, 32896}},          // white
        {{0, 0x8000, 0x7F00}, {0, 0, 65535}},            // a* -128, b* +127
        {{32768, 0x0100, 0xFF00}, {32768, 33153, 32639}}, // L* 50, a* +1, b* -1
        {{65280, 0x1280, 0xED80}, {65280, 37651, 28142}}, // a* +18.5, b* -18.5
    };
    for (const Case &c : cases) {
        Image lab(kVR_Color_createImage(1, 1, kVR_Color_sigLab, 16, 3, 0, false));
        for (int i = 0; i < 3; ++i)
            setSample(*lab, 0, 0, i, c.tiff[i]);
        ASSERT_TRUE(lab->fromTiffLab());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(sampleAt(*lab, 0, 0, i), c.engine[i]) << "channel " << i << " of " << c.tiff[0];
        // Read back through the engine's decoder: the TIFF values.
        std::uint16_t words[3];
        for (int i = 0; i < 3; ++i)
            words[i] = std::uint16_t(sampleAt(*lab, 0, 0, i));
        const kVR_ColorimetryIF::LabColor decoded = kVR_Color_decodeLab16(words);
        EXPECT_NEAR(decoded.L, c.tiff[0] * 100.0 / 65535.0, 1e-9);
        // One engine step of a* or b* is 255/65535 units, so a decode is allowed half a step of
        // error.
        EXPECT_NEAR(decoded.a, std::int16_t(c.tiff[1]) / 256.0, 255.0 / 65535.0 / 2 + 1e-9);
        EXPECT_NEAR(decoded.b, std::int16_t(c.tiff[2]) / 256.0, 255.0 / 65535.0 / 2 + 1e-9);
        ASSERT_TRUE(lab->toTiffLab());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(sampleAt(*lab, 0, 0, i), c.tiff[i]) << "back, channel " << i;
    }
}

// Every 16-bit TIFF value survives the round trip through the engine
// encoding, except a* and b* above +127, which the engine encoding limits to
// +127; engine values come back within one step (257 engine steps share 256
// TIFF steps of a* and b*).
TEST(ColorImage, TiffLab16BitRoundTrips)
{
    const int n = 65536;
    // One pixel per 16-bit value, so every TIFF word is tried in each channel.
    Image lab(kVR_Color_createImage(n, 1, kVR_Color_sigLab, 16, 3, 0, false));
    for (int x = 0; x < n; ++x)
        for (int c = 0; c < 3; ++c)
            setSample(*lab, 0, x, c, unsigned(x));
    ASSERT_TRUE(lab->fromTiffLab());
    ASSERT_TRUE(lab->toTiffLab());
    int tiffMismatches = 0;
    for (int x = 0; x < n; ++x)
        for (int c = 0; c < 3; ++c) {
            // TIFF words 0x7F01 to 0x7FFF mean a* or b* just above +127. They come back as 0x7F00,
            // the highest value the engine keeps.
            const bool limited = c > 0 && x > 0x7F00 && x <= 0x7FFF;
            tiffMismatches += sampleAt(*lab, 0, x, c) != (limited ? 0x7F00u : unsigned(x));
        }
    EXPECT_EQ(tiffMismatches, 0);

    // The second pass goes the other way: engine words go out to TIFF and back.
    for (int x = 0; x < n; ++x)
        for (int c = 0; c < 3; ++c)
            setSample(*lab, 0, x, c, unsigned(x));
    ASSERT_TRUE(lab->toTiffLab());
    ASSERT_TRUE(lab->fromTiffLab());
    int farOff = 0;
    for (int x = 0; x < n; ++x) {
        EXPECT_EQ(sampleAt(*lab, 0, x, 0), unsigned(x));
        for (int c = 1; c < 3; ++c)
            farOff += std::abs(int(sampleAt(*lab, 0, x, c)) - x) > 1;
    }
    EXPECT_EQ(farOff, 0);
}

TEST(ColorImage, TiffLabRefusalsAndLayouts)
{
    Image two(kVR_Color_createImage(1, 1, kVR_Color_sigLab, 16, 2, 0, false));
    // Two channels are too few to hold Lab, so both directions refuse.
    EXPECT_FALSE(two->fromTiffLab());
    EXPECT_FALSE(two->toTiffLab());
    Image floats(kVR_Color_createImage(1, 1, kVR_Color_sigLab, 32, 3, 0, false));
    EXPECT_FALSE(floats->fromTiffLab());
    Image none(kVR_Color_createImage(0, 0, kVR_Color_sigLab, 16, 3, 0, false));
    // An image without pixels converts trivially and succeeds.
    EXPECT_TRUE(none->toTiffLab());

    // Padded and reversed: only the three Lab samples of each pixel change.
    PaddedBuffer padded(2, 2, 16, 4, 2, 6, true, kVR_Color_sigLab);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            setSample(*padded.view, y, x, 0, 65535);
            setSample(*padded.view, y, x, 1, 0);
            setSample(*padded.view, y, x, 2, 0);
            setSample(*padded.view, y, x, 3, 4321);
        }
    ASSERT_TRUE(padded.view->fromTiffLab());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            // TIFF a* of 0 becomes the engine's mid value 32896. The fourth channel keeps 4321.
            EXPECT_EQ(sampleAt(*padded.view, y, x, 1), 32896u);
            EXPECT_EQ(sampleAt(*padded.view, y, x, 3), 4321u);
        }
    EXPECT_EQ(padded.untouchedPadding(), 0);
}

TEST(ColorImage, WhiteBalance)
{
    Image rgb(kVR_Color_createImage(4, 2, kVR_Color_sigRgb, 8, 3, 0, false));
    // Left half (x 0, 1): (51, 102, 153); right half: (255, 255, 255).
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool left = x < 2;
            setSample(*rgb, y, x, 0, left ? 51 : 255);
            setSample(*rgb, y, x, 1, left ? 102 : 255);
            setSample(*rgb, y, x, 2, left ? 153 : 255);
        }
    double f[3] = {0, 0, 0};
    // The arguments after f are the x range [0, 2) and the y range [0, 2), the left half. The
    // channel means are 0.2, 0.4 and 0.6, their average is 0.4, and each factor is 0.4 divided by
    // its channel mean: 2, 1 and 2/3.
    ASSERT_TRUE(rgb->whiteBalanceInRect(f, 0, 2, 0, 2));
    EXPECT_NEAR(f[0], 2.0, 1e-12);
    EXPECT_NEAR(f[1], 1.0, 1e-12);
    EXPECT_NEAR(f[2], 2.0 / 3.0, 1e-12);
    // The rectangle is limited to the image.
    ASSERT_TRUE(rgb->whiteBalanceInRect(f, -5, 2, -1, 100));
    EXPECT_NEAR(f[0], 2.0, 1e-12);
    // Fractions: [0, 0.5) of the width is the left half.
    ASSERT_TRUE(rgb->whiteBalanceInArea(f, 0.0, 0.5, 0.0, 1.0));
    EXPECT_NEAR(f[2], 2.0 / 3.0, 1e-12);
    ASSERT_TRUE(rgb->whiteBalance(f));
    // Over the whole image, each channel sums 4 left and 4 right pixels, scaled to 0..1.
    const double sums[3] = {4 * (51 + 255) / 255.0, 4 * (102 + 255) / 255.0, 4 * (153 + 255) / 255.0};
    const double m = (sums[0] + sums[1] + sums[2]) / 3;
    EXPECT_NEAR(f[0], m / sums[0], 1e-12);
    EXPECT_NEAR(f[1], m / sums[1], 1e-12);

    EXPECT_FALSE(rgb->whiteBalanceInRect(nullptr, 0, 4, 0, 2));
    // Empty or reversed ranges and a null output are refused. Fractions far outside 0..1 are
    // clipped instead.
    EXPECT_FALSE(rgb->whiteBalanceInRect(f, 2, 2, 0, 2)); // empty
    EXPECT_FALSE(rgb->whiteBalanceInArea(f, 0.9, 0.1, 0.0, 1.0));
    EXPECT_TRUE(rgb->whiteBalanceInArea(f, -1e300, 1e300, -0.5, 2.0));

    Image noGreen(kVR_Color_createImage(1, 1, kVR_Color_sigRgb, 16, 3, 0, false));
    setSample(*noGreen, 0, 0, 0, 1000);
    setSample(*noGreen, 0, 0, 2, 1000);
    // A zero channel mean would divide by zero, so the call refuses.
    EXPECT_FALSE(noGreen->whiteBalance(f));

    Image lab(kVR_Color_createImage(1, 1, kVR_Color_sigLab, 8, 3, 0, false));
    fillPattern(*lab);
    // Lab and float images are refused.
    EXPECT_FALSE(lab->whiteBalance(f));
    Image floats(kVR_Color_createImage(1, 1, kVR_Color_sigRgb, 32, 3, 0, false));
    EXPECT_FALSE(floats->whiteBalance(f));

    // Through the strides of a reversed 16-bit view.
    PaddedBuffer padded(2, 1, 16, 3, 2, 0, true, kVR_Color_sigRgb);
    for (int x = 0; x < 2; ++x) {
        setSample(*padded.view, 0, x, 0, 1000);
        setSample(*padded.view, 0, x, 1, 2000);
        setSample(*padded.view, 0, x, 2, 3000);
    }
    // With means 1000, 2000 and 3000 the average is 2000, which gives factors 2, 1 and 2/3 through
    // the reversed 16-bit view.
    ASSERT_TRUE(padded.view->whiteBalance(f));
    EXPECT_NEAR(f[0], 2.0, 1e-12);
    EXPECT_NEAR(f[2], 2.0 / 3.0, 1e-12);
}

TEST(ColorImage, AttachedProfileIsACopy)
{
    Image image(kVR_Color_createImage(1, 1, kVR_Color_sigRgb, 8, 3, 0, false));
    EXPECT_EQ(image->profile(), nullptr);
    // The factory returns an owned profile, held here so it is deleted at the end.
    std::unique_ptr<kVR_ColorProfileIF> srgb(kVR_Color_builtinProfile(3));
    ASSERT_TRUE(srgb);
    image->setProfile(srgb.get());
    ASSERT_NE(image->profile(), nullptr);
    // The image keeps its own copy, so its profile pointer differs from the argument while the
    // data is equal.
    EXPECT_NE(image->profile(), srgb.get());
    EXPECT_EQ(image->profile()->data(), srgb->data());
    // Attaching its own profile again keeps a valid copy.
    image->setProfile(image->profile());
    ASSERT_NE(image->profile(), nullptr);
    EXPECT_EQ(image->profile()->data(), srgb->data());
    image->setProfile(nullptr);
    EXPECT_EQ(image->profile(), nullptr);
}

namespace {

// The fields of the fixed-size Photoshop header, followed by the bytes after it.
struct PsdHeader
{
    QByteArray signature;
    unsigned version, channels, height, width, depth, mode, compression;
    quint64 sectionLengths;
    QByteArray data;
};

unsigned be16(const QByteArray &b, int at)
{
    // Bytes are widened through uint8_t so that values above 127 do not sign-extend. The result is
    // big-endian.
    return (unsigned(std::uint8_t(b[at])) << 8) | std::uint8_t(b[at + 1]);
}

unsigned be32(const QByteArray &b, int at)
{
    return (be16(b, at) << 16) | be16(b, at + 2);
}

// Reads the header at fixed offsets, which hold only while the three section lengths are zero, as
// every test here expects. Files under 40 bytes fail.
bool readPsd(const QString &path, PsdHeader &h)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray b = f.readAll();
    if (b.size() < 40)
        return false;
    h.signature = b.left(4);
    h.version = be16(b, 4);
    h.channels = be16(b, 12);
    h.height = be32(b, 14);
    h.width = be32(b, 18);
    h.depth = be16(b, 22);
    h.mode = be16(b, 24);
    // These are the colour-mode, resource and layer section lengths. Their sum is 0 only if all
    // three are empty.
    h.sectionLengths = quint64(be32(b, 26)) + be32(b, 30) + be32(b, 34);
    h.compression = be16(b, 38);
    h.data = b.mid(40);
    // Success also requires the six reserved bytes after the version to be zero.
    return b.mid(6, 6) == QByteArray(6, '\0');
}

} // namespace

TEST(ColorImage, PhotoshopFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        int bits, channels;
        unsigned depth, mode;
    };
    // Each case is bits, channels, then the expected header depth and mode. 12 bits are written as
    // depth 16. Every view is tagged RGB, so the mode here follows the channel count: 1 → 1, 3 →
    // 3, 4 → 4, and 2 or 5 → 7.
    const Case cases[] = {{12, 3, 16, 3}, {8, 1, 8, 1}, {16, 4, 16, 4}, {8, 5, 8, 7}, {8, 2, 8, 7}};
    for (const Case &c : cases) {
        // A reversed, padded, bottom-up view: planes come out in logical order.
        PaddedBuffer padded(3, 2, c.bits, c.channels, 1, 3, true, kVR_Color_sigRgb);
        // The sample maximum is 2^bits - 1; for 12 bits that is 4095.
        const unsigned maximum = (1u << c.bits) - 1;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                for (int ch = 0; ch < c.channels; ++ch)
                    setSample(*padded.view, y, x, ch, (100u * unsigned(ch) + 10u * unsigned(y) + unsigned(x) + 1) % (maximum + 1));
        const QString path = dir.filePath(QString("image-%1-%2.psd").arg(c.bits).arg(c.channels));
        padded.view->saveAsPsd(path);
        PsdHeader h;
        ASSERT_TRUE(readPsd(path, h)) << path.toStdString();
        EXPECT_EQ(h.signature, QByteArray("8BPS"));
        EXPECT_EQ(h.version, 1u);
        EXPECT_EQ(h.channels, unsigned(c.channels));
        EXPECT_EQ(h.height, 2u);
        EXPECT_EQ(h.width, 3u);
        EXPECT_EQ(h.depth, c.depth);
        EXPECT_EQ(h.mode, c.mode);
        EXPECT_EQ(h.sectionLengths, 0u);
        EXPECT_EQ(h.compression, 0u);
        const int bytes = c.depth / 8;
        // The data is one uncompressed plane per channel: 3 × 2 samples of 1 or 2 bytes each.
        ASSERT_EQ(h.data.size(), c.channels * 2 * 3 * bytes);
        // 12-bit samples are written shifted left by 4 to fill 16 bits, so 4095 becomes 65520.
        const int shift = c.bits > 8 ? 16 - c.bits : 0;
        int at = 0;
        // Planes come in channel order, and rows and columns are in logical order regardless of
        // the view's bottom-up, reversed layout.
        for (int ch = 0; ch < c.channels; ++ch)
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x, at += bytes) {
                    const unsigned expected = sampleAt(*padded.view, y, x, ch) << shift;
                    const unsigned written = bytes == 2 ? be16(h.data, at) : std::uint8_t(h.data[at]);
                    EXPECT_EQ(written, expected) << "channel " << ch << " at " << x << "," << y;
                }
    }
}

TEST(ColorImage, PhotoshopFileRefusals)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Image floats(kVR_Color_createImage(2, 2, kVR_Color_sigRgb, 32, 3, 0, false));
    const QString floatPath = dir.filePath("float.psd");
    // Float images produce no file at all.
    floats->saveAsPsd(floatPath);
    EXPECT_FALSE(QFile::exists(floatPath));

    Image rgb(kVR_Color_createImage(2, 2, kVR_Color_sigRgb, 8, 3, 0, false));
    const QString missingFolder = dir.filePath("no/such/folder/x.psd");
    // A path in a folder that does not exist produces no file either.
    rgb->saveAsPsd(missingFolder);
    EXPECT_FALSE(QFile::exists(missingFolder));

    // An existing file is replaced.
    const QString path = dir.filePath("replace.psd");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1000, 'x'));
    }
    rgb->saveAsPsd(path);
    PsdHeader h;
    ASSERT_TRUE(readPsd(path, h));
    // 2 × 2 × 3 bytes of data shows that nothing of the old 1000-byte content remains.
    EXPECT_EQ(h.data.size(), 12);
}

// Planes larger than the writer's buffer come out whole and in order.
TEST(ColorImage, PhotoshopFileOfSeveralMegabytes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 1,200,000 16-bit samples make 2.4 MB of plane data.
    const int width = 1200, height = 1000;
    Image image(kVR_Color_createImage(width, height, kVR_Color_sigGray, 16, 1, 0, false));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            setSample(*image, y, x, 0, unsigned(y * width + x) & 0xFFFF);
    const QString path = dir.filePath("large.psd");
    image->saveAsPsd(path);
    PsdHeader h;
    ASSERT_TRUE(readPsd(path, h));
    ASSERT_EQ(h.data.size(), width * height * 2);
    // The middle indices straddle sample 524288, whose byte offset is 2^20; the first and last
    // samples are checked as well.
    for (int i : {0, 1, 524287, 524288, 524289, width * height - 1})
        EXPECT_EQ(be16(h.data, 2 * i), unsigned(i) & 0xFFFF) << i;
}

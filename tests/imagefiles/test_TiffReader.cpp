#include "ImageFixtures.h"
#include "LoadCost.h"

#include "../common/ThreadReads.h"

#include "engine/kVR_ColorLabEncoding.h"
#include "imagefiles/Image.h"
#include "imagefiles/ImageTiffReader.h"
#include "imagefiles/PixelBudget.h"
#include "imagefiles/RawImage.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

#include <array>

#include <cmath>
#include <cstring>
#include <functional>

namespace {

using namespace fixtures;

std::uint32_t value16(std::uint32_t x, std::uint32_t y, int k)
{
    return ((x * 37 + y * 11 + std::uint32_t(k) * 101) * 613 + 5) & 0xFFFF;
}

std::uint32_t value8(std::uint32_t x, std::uint32_t y, int k)
{
    return (x * 37 + y * 11 + std::uint32_t(k) * 101) & 0xFF;
}

// A gentle gradient that survives JPEG compression within a few steps.
std::uint32_t smooth(std::uint32_t x, std::uint32_t y, int k)
{
    const std::uint32_t base[3] = {100, 80, 150};
    return base[k % 3] + (k == 0 ? 3 * x : k == 1 ? 2 * y : x + y);
}

double labSample16(std::uint32_t x, std::uint32_t y, int k)
{
    kVR_ColorimetryIF::LabColor lab;
    lab.L = value16(x, y, 0) * 100.0 / 65535.0;
    lab.a = std::int16_t(value16(x, y, 1)) / 256.0;
    lab.b = std::int16_t(value16(x, y, 2)) / 256.0;
    std::uint16_t code[3];
    kVR_Color_encodeLab16(lab, code);
    return code[k];
}

// TIFF ICCLab 16-bit: L* x 65280 / 100, a* and b* x 256 + 32768.
double iccLabSample16(std::uint32_t x, std::uint32_t y, int k)
{
    kVR_ColorimetryIF::LabColor lab;
    lab.L = value16(x, y, 0) * 100.0 / 65280.0;
    lab.a = value16(x, y, 1) / 256.0 - 128.0;
    lab.b = value16(x, y, 2) / 256.0 - 128.0;
    std::uint16_t code[3];
    kVR_Color_encodeLab16(lab, code);
    return code[k];
}

struct Case
{
    const char *name;
    TiffLayout layout;
    int colorKind;
    int bits;
    int channels;
    std::function<double(std::uint32_t, std::uint32_t, int)> expected;
    double tolerance;
};

TiffLayout layout(std::uint16_t photometric, std::uint16_t spp, std::uint16_t bits,
                  std::uint32_t (*value)(std::uint32_t, std::uint32_t, int) = value8)
{
    TiffLayout s;
    s.photometric = photometric;
    s.samplesPerPixel = spp;
    s.bitsPerSample = bits;
    s.value = value;
    s.width = 5;
    s.height = 4;
    return s;
}

template <typename F>
TiffLayout with(TiffLayout s, F change)
{
    change(s);
    return s;
}

// Grey of 1, 2 or 4 bits counted from white, with samples - 1 extra
// samples, 13 pixels wide so that each row ends inside a byte.
std::uint32_t packedValue(std::uint16_t bits, std::uint32_t x, std::uint32_t y, int k)
{
    return (x * 5 + y * 3 + std::uint32_t(k) * 7) & ((1u << bits) - 1u);
}

TiffLayout packedWhiteIsZero(std::uint16_t bits, std::uint16_t samples)
{
    TiffLayout s = layout(PHOTOMETRIC_MINISWHITE, samples, bits);
    s.extraSamples = std::uint16_t(samples - 1);
    s.width = 13;
    s.value = [bits](std::uint32_t x, std::uint32_t y, int k) { return packedValue(bits, x, y, k); };
    return s;
}

// The grey sample from black, extra samples as stored, scaled to 0 to 255.
std::function<double(std::uint32_t, std::uint32_t, int)> packedFromBlack(std::uint16_t bits)
{
    return [bits](std::uint32_t x, std::uint32_t y, int k) {
        const double maximum = double((1u << bits) - 1u);
        const double v = packedValue(bits, x, y, k);
        return (k == 0 ? maximum - v : v) * 255.0 / maximum;
    };
}

std::vector<Case> cases()
{
    auto same = [](std::uint32_t (*v)(std::uint32_t, std::uint32_t, int)) {
        return [v](std::uint32_t x, std::uint32_t y, int k) { return double(v(x, y, k)); };
    };
    auto high = [](std::uint32_t x, std::uint32_t y, int k) { return double(value16(x, y, k) >> 8); };
    return {
        {"RGB 8-bit", layout(PHOTOMETRIC_RGB, 3, 8), 1, 8, 3, same(value8), 0},
        {"RGB 8-bit big-endian", with(layout(PHOTOMETRIC_RGB, 3, 8), [](TiffLayout &s) { s.bigEndian = true; }),
         1, 8, 3, same(value8), 0},
        {"RGB 16-bit", layout(PHOTOMETRIC_RGB, 3, 16, value16), 1, 16, 3, same(value16), 0},
        {"RGB 16-bit big-endian",
         with(layout(PHOTOMETRIC_RGB, 3, 16, value16), [](TiffLayout &s) { s.bigEndian = true; }), 1,
         16, 3, same(value16), 0},
        {"RGB float",
         with(layout(PHOTOMETRIC_RGB, 3, 32, value16), [](TiffLayout &s) { s.sampleFormat = SAMPLEFORMAT_IEEEFP; }),
         1, 32, 3, [](std::uint32_t x, std::uint32_t y, int k) { return value16(x, y, k) / 65535.0; },
         1e-7},
        {"RGBA 8-bit drops alpha",
         with(layout(PHOTOMETRIC_RGB, 4, 8), [](TiffLayout &s) { s.extraSamples = 1; }), 1, 8, 3,
         same(value8), 0},
        {"RGB with two extra 16-bit samples",
         with(layout(PHOTOMETRIC_RGB, 5, 16, value16), [](TiffLayout &s) { s.extraSamples = 2; }), 1,
         16, 3, same(value16), 0},
        {"RGBA float drops alpha",
         with(layout(PHOTOMETRIC_RGB, 4, 32, value16), [](TiffLayout &s) {
             s.extraSamples = 1;
             s.sampleFormat = SAMPLEFORMAT_IEEEFP;
         }),
         1, 32, 3, [](std::uint32_t x, std::uint32_t y, int k) { return value16(x, y, k) / 65535.0; },
         1e-7},
        {"RGB LZW in strips of 3 rows",
         with(layout(PHOTOMETRIC_RGB, 3, 8), [](TiffLayout &s) {
             s.compression = COMPRESSION_LZW;
             s.height = 7;
             s.rowsPerStrip = 3;
         }),
         1, 8, 3, same(value8), 0},
        {"RGB Deflate 16-bit big-endian",
         with(layout(PHOTOMETRIC_RGB, 3, 16, value16), [](TiffLayout &s) {
             s.compression = COMPRESSION_ADOBE_DEFLATE;
             s.bigEndian = true;
         }),
         1, 16, 3, same(value16), 0},
        {"YCbCr JPEG strips",
         with(layout(PHOTOMETRIC_YCBCR, 3, 8, smooth), [](TiffLayout &s) {
             s.compression = COMPRESSION_JPEG;
             s.width = 16;
             s.height = 32;
             s.rowsPerStrip = 16;
         }),
         1, 8, 3, same(smooth), 6},
        {"RGB JPEG strips",
         with(layout(PHOTOMETRIC_RGB, 3, 8, smooth), [](TiffLayout &s) {
             s.compression = COMPRESSION_JPEG;
             s.width = 16;
             s.height = 16;
             s.rowsPerStrip = 8;
         }),
         1, 8, 3, same(smooth), 4},
        {"CMYK 8-bit", layout(PHOTOMETRIC_SEPARATED, 4, 8), 2, 8, 4, same(value8), 0},
        {"CMYK 16-bit keeps high bytes", layout(PHOTOMETRIC_SEPARATED, 4, 16, value16), 2, 8, 4,
         high, 0},
        {"CMYK 16-bit big-endian keeps high bytes",
         with(layout(PHOTOMETRIC_SEPARATED, 4, 16, value16), [](TiffLayout &s) { s.bigEndian = true; }),
         2, 8, 4, high, 0},
        {"CMYK and two spots, 8-bit", layout(PHOTOMETRIC_SEPARATED, 6, 8), 2, 8, 6,
         [](std::uint32_t x, std::uint32_t y, int k) {
             const double v = value8(x, y, k);
             return k > 3 ? 255 - v : v;
         },
         0},
        {"CMYK and three spots, 16-bit", layout(PHOTOMETRIC_SEPARATED, 7, 16, value16), 2, 8, 7,
         [](std::uint32_t x, std::uint32_t y, int k) {
             const double v = value16(x, y, k) >> 8;
             return k >= 4 ? 255 - v : v;
         },
         0},
        {"CMYK float", with(layout(PHOTOMETRIC_SEPARATED, 4, 32, value16), [](TiffLayout &s) {
             s.sampleFormat = SAMPLEFORMAT_IEEEFP;
         }),
         2, 32, 4, [](std::uint32_t x, std::uint32_t y, int k) { return value16(x, y, k) / 65535.0; },
         1e-7},
        {"CIELab 8-bit", layout(PHOTOMETRIC_CIELAB, 3, 8), 3, 8, 3,
         [](std::uint32_t x, std::uint32_t y, int k) {
             const int v = int(value8(x, y, k));
             return double(k == 0 ? v : (v + 128) & 0xFF);
         },
         0},
        {"CIELab 16-bit big-endian",
         with(layout(PHOTOMETRIC_CIELAB, 3, 16, value16), [](TiffLayout &s) { s.bigEndian = true; }),
         3, 16, 3, labSample16, 0},
        {"ICCLab 8-bit stays as stored", layout(PHOTOMETRIC_ICCLAB, 3, 8), 3, 8, 3, same(value8), 0},
        {"ICCLab 16-bit in the ICC version-2 encoding",
         layout(PHOTOMETRIC_ICCLAB, 3, 16, value16), 3, 16, 3, iccLabSample16, 0},
        {"spectral, 31 samples of 16 bits",
         with(layout(PHOTOMETRIC_MINISBLACK, 31, 16, value16), [](TiffLayout &s) { s.extraSamples = 30; }),
         4, 32, 31, [](std::uint32_t x, std::uint32_t y, int k) { return value16(x, y, k) / 65535.0; },
         1e-6},
        {"spectral, 36 samples of 8 bits",
         with(layout(PHOTOMETRIC_MINISBLACK, 36, 8), [](TiffLayout &s) { s.extraSamples = 35; }), 4,
         32, 36, [](std::uint32_t x, std::uint32_t y, int k) { return value8(x, y, k) / 255.0; },
         1e-6},
        {"spectral float",
         with(layout(PHOTOMETRIC_MINISBLACK, 32, 32, value16), [](TiffLayout &s) {
             s.extraSamples = 31;
             s.sampleFormat = SAMPLEFORMAT_IEEEFP;
         }),
         4, 32, 32, [](std::uint32_t x, std::uint32_t y, int k) { return value16(x, y, k) / 65535.0; },
         1e-7},
        {"grey 8-bit", layout(PHOTOMETRIC_MINISBLACK, 1, 8), 6, 8, 1, same(value8), 0},
        {"grey 16-bit", layout(PHOTOMETRIC_MINISBLACK, 1, 16, value16), 6, 16, 1, same(value16), 0},
        {"grey with alpha, 8-bit",
         with(layout(PHOTOMETRIC_MINISBLACK, 2, 8), [](TiffLayout &s) { s.extraSamples = 1; }), 6, 8, 2,
         same(value8), 0},
        {"palette 8-bit keeps its indices", layout(PHOTOMETRIC_PALETTE, 1, 8), 6, 8, 1, same(value8), 0},
        // Grey counted from white reads from black, as grey of fewer bits
        // does; alpha stays.
        {"grey 8-bit, 0 is white", layout(PHOTOMETRIC_MINISWHITE, 1, 8), 6, 8, 1,
         [](std::uint32_t x, std::uint32_t y, int k) { return 255.0 - value8(x, y, k); }, 0},
        {"grey 16-bit, 0 is white", layout(PHOTOMETRIC_MINISWHITE, 1, 16, value16), 6, 16, 1,
         [](std::uint32_t x, std::uint32_t y, int k) { return 65535.0 - value16(x, y, k); }, 0},
        {"grey with alpha, 8-bit, 0 is white",
         with(layout(PHOTOMETRIC_MINISWHITE, 2, 8), [](TiffLayout &s) { s.extraSamples = 1; }), 6, 8, 2,
         [](std::uint32_t x, std::uint32_t y, int k) {
             return k == 0 ? 255.0 - value8(x, y, k) : double(value8(x, y, k));
         },
         0},
        {"grey 1-bit, 0 is white", packedWhiteIsZero(1, 1), 6, 8, 1, packedFromBlack(1), 0},
        {"grey with alpha, 1-bit, 0 is white", packedWhiteIsZero(1, 2), 6, 8, 2, packedFromBlack(1), 0},
        {"grey 2-bit, 0 is white", packedWhiteIsZero(2, 1), 6, 8, 1, packedFromBlack(2), 0},
        {"grey with alpha, 2-bit, 0 is white", packedWhiteIsZero(2, 2), 6, 8, 2, packedFromBlack(2), 0},
        {"grey 4-bit, 0 is white", packedWhiteIsZero(4, 1), 6, 8, 1, packedFromBlack(4), 0},
        {"grey with alpha, 4-bit, 0 is white", packedWhiteIsZero(4, 2), 6, 8, 2, packedFromBlack(4), 0},
        {"grey with two extra samples, 4-bit, 0 is white", packedWhiteIsZero(4, 3), 6, 8, 3,
         packedFromBlack(4), 0},
        {"grey 16-bit LZW in strips of 3 rows, 0 is white",
         with(layout(PHOTOMETRIC_MINISWHITE, 1, 16, value16), [](TiffLayout &s) {
             s.compression = COMPRESSION_LZW;
             s.height = 7;
             s.rowsPerStrip = 3;
         }),
         6, 16, 1, [](std::uint32_t x, std::uint32_t y, int k) { return 65535.0 - value16(x, y, k); }, 0},
        // Strips read straight into the pixel buffer: compressed ones with a
        // last strip shorter than the others, or a strip claiming more rows
        // than the image has.
        {"grey 16-bit LZW in strips of 5 rows, the last of 2",
         with(layout(PHOTOMETRIC_MINISBLACK, 1, 16, value16), [](TiffLayout &s) {
             s.compression = COMPRESSION_LZW;
             s.height = 12;
             s.rowsPerStrip = 5;
         }),
         6, 16, 1, same(value16), 0},
        {"RGB float Deflate in strips of 3 rows",
         with(layout(PHOTOMETRIC_RGB, 3, 32, value16), [](TiffLayout &s) {
             s.sampleFormat = SAMPLEFORMAT_IEEEFP;
             s.compression = COMPRESSION_ADOBE_DEFLATE;
             s.height = 7;
             s.rowsPerStrip = 3;
         }),
         1, 32, 3, [](std::uint32_t x, std::uint32_t y, int k) { return value16(x, y, k) / 65535.0; },
         1e-7},
        {"CIELab 16-bit LZW in strips of 3 rows",
         with(layout(PHOTOMETRIC_CIELAB, 3, 16, value16), [](TiffLayout &s) {
             s.compression = COMPRESSION_LZW;
             s.height = 7;
             s.rowsPerStrip = 3;
         }),
         3, 16, 3, labSample16, 0},
        {"ICCLab 16-bit in strips of 3 rows",
         with(layout(PHOTOMETRIC_ICCLAB, 3, 16, value16), [](TiffLayout &s) {
             s.height = 7;
             s.rowsPerStrip = 3;
         }),
         3, 16, 3, iccLabSample16, 0},
        {"CMYK 8-bit Deflate, one strip of more rows than the image",
         with(layout(PHOTOMETRIC_SEPARATED, 4, 8), [](TiffLayout &s) {
             s.compression = COMPRESSION_ADOBE_DEFLATE;
             s.rowsPerStrip = 1000;
         }),
         2, 8, 4, same(value8), 0},
        // Strips of more rows than a band of 2 MB, and bands that end
        // within a strip.
        {"RGB 8-bit LZW, 1000 x 1500 in strips of 256 rows",
         with(layout(PHOTOMETRIC_RGB, 3, 8), [](TiffLayout &s) {
             s.compression = COMPRESSION_LZW;
             s.width = 1000;
             s.height = 1500;
             s.rowsPerStrip = 256;
         }),
         1, 8, 3, same(value8), 0},
        {"RGB 16-bit, 1000 x 900 in strips of 400 rows",
         with(layout(PHOTOMETRIC_RGB, 3, 16, value16), [](TiffLayout &s) {
             s.width = 1000;
             s.height = 900;
             s.rowsPerStrip = 400;
         }),
         1, 16, 3, same(value16), 0},
    };
}

double sampleOf(const RawImage &p, std::uint32_t x, std::uint32_t y, int k)
{
    switch (p.sampleType()) {
    case 1:
        return p.sample8(x, y, std::uint32_t(k));
    case 2:
        return p.sample16(x, y, std::uint32_t(k));
    default:
        return p.sampleFloat(x, y, std::uint32_t(k));
    }
}

class TiffReaderTest : public ::testing::Test
{
protected:
    QString path(const char *name) const { return dir.path() + QLatin1Char('/') + QLatin1String(name); }
    // 8-bit RGB of 6 x 4 pixels in two strips.
    static TiffLayout twoStrips()
    {
        TiffLayout s = layout(PHOTOMETRIC_RGB, 3, 8);
        s.width = 6;
        s.height = 4;
        s.rowsPerStrip = 2;
        return s;
    }
    QTemporaryDir dir;
};

TEST_F(TiffReaderTest, EveryAcceptedKindAndDepth)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        const QString file = path("kind.tif");
        ASSERT_TRUE(writeTiff(file, c.layout));
        Image image;
        ASSERT_EQ(image.load(file), Image::loadDone);
        EXPECT_EQ(image.colorKind, c.colorKind);
        const RawImage &p = image.pixels;
        ASSERT_EQ(p.bitsPerSample(), c.bits);
        ASSERT_EQ(p.channels(), c.channels);
        ASSERT_EQ(p.width(), c.layout.width);
        ASSERT_EQ(p.height(), c.layout.height);
        int wrong = 0;
        for (std::uint32_t y = 0; y < p.height(); ++y)
            for (std::uint32_t x = 0; x < p.width(); ++x)
                for (int k = 0; k < c.channels; ++k) {
                    const double want = c.expected(x, y, k);
                    const double got = sampleOf(p, x, y, k);
                    if (std::fabs(got - want) > c.tolerance && wrong++ < 3)
                        ADD_FAILURE() << "(" << x << "," << y << "," << k << ") " << got
                                      << " != " << want;
                }
        EXPECT_EQ(wrong, 0);
        EXPECT_TRUE(image.iccProfile.isEmpty());
        EXPECT_TRUE(image.iptcData.isEmpty());
        EXPECT_EQ(image.transferFunction.curveCount(), 0);
    }
}

TEST_F(TiffReaderTest, CieLabNeutralsAreTheEnginesNeutrals)
{
    TiffLayout s = layout(PHOTOMETRIC_CIELAB, 3, 16, value16);
    s.value = [](std::uint32_t x, std::uint32_t, int k) -> std::uint32_t {
        // L* = 100 and a* = b* = 0, then a* = -1 (stored as -256).
        return k == 0 ? 65535u : x == 0 ? 0u : 0xFF00u;
    };
    s.width = 2;
    s.height = 1;
    ASSERT_TRUE(writeTiff(path("lab.tif"), s));
    Image image;
    ASSERT_EQ(image.load(path("lab.tif")), Image::loadDone);
    EXPECT_EQ(image.pixels.sample16(0, 0, 0), 65535);
    EXPECT_EQ(image.pixels.sample16(0, 0, 1), 32896);
    EXPECT_EQ(image.pixels.sample16(0, 0, 2), 32896);
    const kVR_ColorimetryIF::LabColor lab = kVR_Color_decodeLab16(image.pixels.pixel16(1, 0));
    EXPECT_NEAR(lab.a, -1.0, 0.002);
    EXPECT_NEAR(lab.b, -1.0, 0.002);

    // 8-bit: a* = -1 is stored as 255 and becomes 127.
    TiffLayout s8 = layout(PHOTOMETRIC_CIELAB, 3, 8);
    s8.value = [](std::uint32_t, std::uint32_t, int k) -> std::uint32_t { return k == 0 ? 200u : 255u; };
    ASSERT_TRUE(writeTiff(path("lab8.tif"), s8));
    ASSERT_EQ(image.load(path("lab8.tif")), Image::loadDone);
    EXPECT_EQ(image.pixels.sample8(0, 0, 0), 200);
    EXPECT_EQ(image.pixels.sample8(0, 0, 1), 127);
    EXPECT_EQ(image.colorKind, Image::kindLab);
}

// Samples of fewer than 8 bits are unpacked to one byte each, every byte of
// every row written: palette indices as they are, bilevel and grey as 0 black
// to 255 white whichever way the photometric interpretation counts.
TEST_F(TiffReaderTest, SamplesBelowEightBitsAreUnpacked)
{
    const struct
    {
        const char *name;
        std::uint16_t photometric;
        std::uint16_t bits;
        std::uint16_t samples;
        std::function<std::uint8_t(std::uint32_t stored, std::uint16_t bits)> expected;
    } cases[] = {
        {"bilevel, 0 is black", PHOTOMETRIC_MINISBLACK, 1, 1,
         [](std::uint32_t v, std::uint16_t) { return std::uint8_t(v ? 255 : 0); }},
        {"bilevel, 0 is white", PHOTOMETRIC_MINISWHITE, 1, 1,
         [](std::uint32_t v, std::uint16_t) { return std::uint8_t(v ? 0 : 255); }},
        {"2-bit grey", PHOTOMETRIC_MINISBLACK, 2, 1,
         [](std::uint32_t v, std::uint16_t) { return std::uint8_t(v * 85); }},
        {"4-bit grey, 0 is white", PHOTOMETRIC_MINISWHITE, 4, 1,
         [](std::uint32_t v, std::uint16_t) { return std::uint8_t((15 - v) * 17); }},
        {"1-bit palette", PHOTOMETRIC_PALETTE, 1, 1,
         [](std::uint32_t v, std::uint16_t) { return std::uint8_t(v); }},
        {"2-bit palette", PHOTOMETRIC_PALETTE, 2, 1,
         [](std::uint32_t v, std::uint16_t) { return std::uint8_t(v); }},
        {"4-bit palette", PHOTOMETRIC_PALETTE, 4, 1,
         [](std::uint32_t v, std::uint16_t) { return std::uint8_t(v); }},
        {"4-bit RGB", PHOTOMETRIC_RGB, 4, 3,
         [](std::uint32_t v, std::uint16_t) { return std::uint8_t(v * 17); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TiffLayout s = layout(c.photometric, c.samples, c.bits);
        // Odd widths leave the last byte of each row part-filled.
        s.width = 13;
        s.height = 3;
        const std::uint32_t mask = (1u << c.bits) - 1u;
        s.value = [mask](std::uint32_t x, std::uint32_t y, int k) -> std::uint32_t {
            return (x * 5 + y * 3 + std::uint32_t(k) * 7) & mask;
        };
        ASSERT_TRUE(writeTiff(path("bits.tif"), s));
        Image image;
        ASSERT_EQ(image.load(path("bits.tif")), Image::loadDone);
        ASSERT_EQ(image.pixels.bitsPerSample(), 8);
        ASSERT_EQ(image.pixels.channels(), c.samples);
        EXPECT_EQ(image.colorKind, c.photometric == PHOTOMETRIC_RGB ? int(Image::kindRgb)
                                                                     : int(Image::kindOther));
        for (std::uint32_t y = 0; y < s.height; ++y)
            for (std::uint32_t x = 0; x < s.width; ++x)
                for (int k = 0; k < c.samples; ++k)
                    ASSERT_EQ(image.pixels.sample8(x, y, std::uint32_t(k)),
                              c.expected(s.value(x, y, k), c.bits))
                        << x << "," << y << "," << k;
    }
}

// 32-bit unsigned integers are scaled into the float range 0 to 1, on the
// plain path and on the sample-by-sample path; signed ones are refused.
TEST_F(TiffReaderTest, ThirtyTwoBitIntegerSamples)
{
    const std::uint32_t stored[] = {0u, 1u, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu, 123456789u};
    const struct
    {
        const char *name;
        std::uint16_t photometric;
        std::uint16_t samples;
        int outChannels;
    } cases[] = {
        {"grey", PHOTOMETRIC_MINISBLACK, 1, 1},
        {"grey, 0 is white", PHOTOMETRIC_MINISWHITE, 1, 1},
        {"RGB", PHOTOMETRIC_RGB, 3, 3},
        {"CMYK with a spot", PHOTOMETRIC_SEPARATED, 5, 5},
        {"RGB with an extra sample", PHOTOMETRIC_RGB, 4, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TiffLayout s = layout(c.photometric, c.samples, 32);
        if (c.samples == 4)
            s.extraSamples = 1;
        s.width = 6;
        s.height = 2;
        s.value = [&stored](std::uint32_t x, std::uint32_t y, int k) -> std::uint32_t {
            return stored[(x + y + std::uint32_t(k)) % 6];
        };
        ASSERT_TRUE(writeTiff(path("int32.tif"), s));
        Image image;
        ASSERT_EQ(image.load(path("int32.tif")), Image::loadDone);
        ASSERT_EQ(image.pixels.sampleType(), 3);
        ASSERT_EQ(int(image.pixels.channels()), c.outChannels);
        for (std::uint32_t y = 0; y < s.height; ++y)
            for (std::uint32_t x = 0; x < s.width; ++x)
                for (int k = 0; k < c.outChannels; ++k)
                    EXPECT_NEAR(image.pixels.sampleFloat(x, y, std::uint32_t(k)),
                                c.photometric == PHOTOMETRIC_MINISWHITE
                                    ? 1.0 - double(s.value(x, y, k)) / 4294967295.0
                                    : double(s.value(x, y, k)) / 4294967295.0,
                                1e-6)
                        << x << "," << y << "," << k;
    }

    TiffLayout s = layout(PHOTOMETRIC_MINISBLACK, 1, 32);
    s.sampleFormat = SAMPLEFORMAT_INT;
    ASSERT_TRUE(writeTiff(path("signed.tif"), s));
    Image image;
    EXPECT_EQ(image.load(path("signed.tif")), Image::loadFailed);
}

TEST_F(TiffReaderTest, ProfileTransferCurvesAndIptcBothByteOrders)
{
    const QByteArray icc = fakeProfile(500, "RGB ");
    const QByteArray iptc("\x1C\x02\x00\x00\x1C\x02\x05\x00\x04test", 12);
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        TiffLayout s = layout(PHOTOMETRIC_RGB, 3, 8);
        s.bigEndian = bigEndian;
        s.icc = icc;
        s.iptc = iptc;
        s.transferCurves = 3;
        ASSERT_TRUE(writeTiff(path("meta.tif"), s));
        Image image;
        ASSERT_EQ(image.load(path("meta.tif")), Image::loadDone);
        EXPECT_EQ(image.iccProfile, icc);
        EXPECT_EQ(image.iptcData, iptc);
        ASSERT_EQ(image.transferFunction.curveCount(), 3);
        ASSERT_EQ(image.transferFunction.entryCount(), 256);
        for (int i = 0; i < 3; ++i) {
            const auto curve = transferCurve(i, 256);
            EXPECT_EQ(std::memcmp(image.transferFunction.curve(i), curve.data(), 512), 0) << i;
        }
    }

    // One curve for one colour sample; 2^16 entries for 16-bit samples.
    TiffLayout grey = layout(PHOTOMETRIC_MINISBLACK, 1, 16, value16);
    grey.transferCurves = 1;
    ASSERT_TRUE(writeTiff(path("grey.tif"), grey));
    Image image;
    ASSERT_EQ(image.load(path("grey.tif")), Image::loadDone);
    EXPECT_EQ(image.transferFunction.curveCount(), 1);
    EXPECT_EQ(image.transferFunction.entryCount(), 65536);
    EXPECT_EQ(image.transferFunction.curve(0)[65535], transferCurve(0, 65536)[65535]);
}

TEST_F(TiffReaderTest, IptcStoredAsLongKeepsTheFilesBytes)
{
    const QByteArray iptc("\x1C\x02\x00\x00\x1C\x02\x05\x00", 8);
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        TiffLayout s = layout(PHOTOMETRIC_RGB, 3, 8);
        s.bigEndian = bigEndian;
        s.iptc = iptc;
        ASSERT_TRUE(writeTiff(path("long.tif"), s));
        QByteArray file = readFile(path("long.tif"));
        // As some writers do: the same bytes typed LONG, counted in words.
        const int valueOffset = tiffEntryOffset(file, TIFFTAG_RICHTIFFIPTC);
        ASSERT_GT(valueOffset, 0);
        const QByteArray pointer = file.mid(valueOffset, 4);
        ASSERT_TRUE(patchTiffEntry(file, TIFFTAG_RICHTIFFIPTC, TIFF_LONG, 2, 0));
        file.replace(valueOffset, 4, pointer);
        ASSERT_TRUE(writeFile(path("long.tif"), file));
        Image image;
        ASSERT_EQ(image.load(path("long.tif")), Image::loadDone);
        EXPECT_EQ(image.iptcData, iptc);
    }
}

struct Recorder
{
    std::vector<double> fractions;
    int cancelAfter = -1;
};

TEST_F(TiffReaderTest, ProgressPerStripAndCancel)
{
    TiffLayout s = layout(PHOTOMETRIC_RGB, 3, 8);
    s.height = 4;
    s.rowsPerStrip = 1;
    s.icc = fakeProfile(200, "RGB ");
    ASSERT_TRUE(writeTiff(path("strips.tif"), s));

    Recorder rec;
    Image image;
    image.userPointer = &rec;
    image.progressScale = 0.5;
    image.progressCallback = [](void *u, double f) { static_cast<Recorder *>(u)->fractions.push_back(f); };
    image.cancelQuery = [](void *u) {
        const Recorder *r = static_cast<Recorder *>(u);
        return r->cancelAfter >= 0 && int(r->fractions.size()) >= r->cancelAfter;
    };
    ASSERT_EQ(image.load(path("strips.tif")), Image::loadDone);
    const std::vector<double> expected = {0.125, 0.25, 0.375, 0.5};
    EXPECT_EQ(rec.fractions, expected);

    rec.fractions.clear();
    rec.cancelAfter = 2;
    EXPECT_EQ(image.load(path("strips.tif")), Image::loadFailed);
    EXPECT_EQ(rec.fractions.size(), 2u);
    EXPECT_TRUE(image.iccProfile.isEmpty()) << "a cancelled read leaves the metadata";
}

TEST_F(TiffReaderTest, NullHandleFails)
{
    Image image;
    EXPECT_FALSE(readTiffImage(image, nullptr));
}

// Files the reader refuses or cannot read in full: never a crash, never an
// image with rows left unset.
TEST_F(TiffReaderTest, MalformedFiles)
{
    const TiffLayout base = twoStrips();
    ASSERT_TRUE(writeTiff(path("base.tif"), base));
    const QByteArray valid = readFile(path("base.tif"));
    ASSERT_FALSE(valid.isEmpty());

    auto patch = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        QByteArray f = valid;
        EXPECT_TRUE(patchTiffEntry(f, tag, type, count, value)) << tag;
        return f;
    };
    auto written = [&](const char *name, std::function<void(TiffLayout &)> change) {
        TiffLayout s = base;
        change(s);
        EXPECT_TRUE(writeTiff(path(name), s)) << name;
        return readFile(path(name));
    };
    QByteArray garbage(200, '\x5A');
    garbage.replace(0, 4, QByteArray("II*\0", 4));
    QByteArray ifdBeyondEnd = valid;
    ifdBeyondEnd.replace(4, 4, QByteArray("\xF0\xFF\xFF\x7F", 4));

    const struct
    {
        const char *name;
        QByteArray file;
        int result;
    } cases[] = {
        {"only the header", valid.left(8), Image::loadUnreadable},
        {"header and four more bytes", valid.left(12), Image::loadFailed},
        {"ten bytes of II", QByteArray("II\0\0\0\0\0\0\0\0", 10), Image::loadFailed},
        {"garbage after the header", garbage, Image::loadFailed},
        {"directory beyond the end", ifdBeyondEnd, Image::loadFailed},
        {"cut inside the strips", valid.left(8 + 40), Image::loadFailed},
        {"12 bits per sample", patch(TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 1, 12), Image::loadFailed},
        {"64 bits per sample", patch(TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 1, 64), Image::loadFailed},
        {"planar configuration 2", patch(TIFFTAG_PLANARCONFIG, TIFF_SHORT, 1, 2), Image::loadFailed},
        {"width far beyond the strips", patch(TIFFTAG_IMAGEWIDTH, TIFF_LONG, 1, 0x7FFFFFF),
         Image::loadFailed},
        {"height beyond the strips", patch(TIFFTAG_IMAGELENGTH, TIFF_LONG, 1, 4000), Image::loadFailed},
        {"width 0", patch(TIFFTAG_IMAGEWIDTH, TIFF_LONG, 1, 0), Image::loadFailed},
        {"strip offset beyond the end", patch(TIFFTAG_STRIPOFFSETS, TIFF_LONG, 1, 0x7FFFFFF0),
         Image::loadFailed},
        {"strip byte count too small", patch(TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, 1, 3),
         Image::loadFailed},
        // Clamped to the height; the two strips lie one after the other.
        {"rows per strip beyond the height", patch(TIFFTAG_ROWSPERSTRIP, TIFF_LONG, 1, 1000),
         Image::loadDone},
        {"16-bit floating point",
         written("half.tif", [](TiffLayout &s) {
             s.bitsPerSample = 16;
             s.sampleFormat = SAMPLEFORMAT_IEEEFP;
         }),
         Image::loadFailed},
        {"32-bit signed integer samples with spots",
         written("int32.tif", [](TiffLayout &s) {
             s.photometric = PHOTOMETRIC_SEPARATED;
             s.samplesPerPixel = 5;
             s.bitsPerSample = 32;
             s.sampleFormat = SAMPLEFORMAT_INT;
         }),
         Image::loadFailed},
        {"4-bit samples with an alpha channel",
         written("rgba4.tif", [](TiffLayout &s) {
             s.samplesPerPixel = 4;
             s.extraSamples = 1;
             s.bitsPerSample = 4;
         }),
         Image::loadFailed},
        {"tiled", written("tiled.tif", [](TiffLayout &s) { s.tiled = true; }), Image::loadFailed},
        {"subsampled YCbCr without JPEG",
         written("ycbcr.tif", [](TiffLayout &s) {
             s.photometric = PHOTOMETRIC_YCBCR;
             s.width = 8;
         }),
         Image::loadFailed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(path("bad.tif"), c.file));
        Image image;
        EXPECT_EQ(image.load(path("bad.tif")), c.result);
    }
}

// A TIFF without strips, or with fewer than its rows need (the rows of a
// strip made fewer, or its strips' entries cut to one), fails (as damaged
// where it opens): never rows read from beyond the strips.
TEST_F(TiffReaderTest, FewerStripsThanTheRowsNeedFailAsDamaged)
{
    ASSERT_TRUE(writeTiff(path("base.tif"), twoStrips()));
    const QByteArray valid = readFile(path("base.tif"));
    ASSERT_FALSE(valid.isEmpty());
    // Where the first strip lies, as libtiff reads the entries.
    std::uint64_t firstOffset = 0, firstCount = 0;
    {
        TIFF *tif = TIFFOpen(QFile::encodeName(path("base.tif")).constData(), "r");
        ASSERT_NE(tif, nullptr);
        EXPECT_EQ(TIFFNumberOfStrips(tif), 2u);
        firstOffset = TIFFGetStrileOffset(tif, 0);
        firstCount = TIFFGetStrileByteCount(tif, 0);
        TIFFClose(tif);
    }
    ASSERT_GT(firstOffset, 0u);
    ASSERT_EQ(firstCount, 6u * 3u * 2u);
    const auto patched = [&valid](std::initializer_list<std::array<std::uint32_t, 4>> entries) {
        QByteArray f = valid;
        for (const auto &e : entries)
            EXPECT_TRUE(patchTiffEntry(f, std::uint16_t(e[0]), std::uint16_t(e[1]), e[2], e[3]))
                << e[0];
        return f;
    };
    // The strips' entries renamed to tags no reader knows.
    QByteArray unnamed = valid;
    for (const std::uint16_t tag : {TIFFTAG_STRIPOFFSETS, TIFFTAG_STRIPBYTECOUNTS}) {
        const int entry = tiffEntryOffset(unnamed, tag) - 8;
        ASSERT_GE(entry, 0);
        unnamed[entry] = char(0xF0 + (tag & 0x0F));
        unnamed[entry + 1] = char(0xFF);
    }
    const struct
    {
        const char *name;
        QByteArray file;
    } cases[] = {
        {"no strip entries", unnamed},
        {"no strips", patched({{TIFFTAG_STRIPOFFSETS, TIFF_LONG, 0, 0},
                               {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, 0, 0}})},
        {"one row a strip", patched({{TIFFTAG_ROWSPERSTRIP, TIFF_LONG, 1, 1}})},
        {"one strip of two", patched({{TIFFTAG_STRIPOFFSETS, TIFF_LONG, 1, std::uint32_t(firstOffset)},
                                      {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, 1, std::uint32_t(firstCount)}})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(path("strips.tif"), c.file));
        Image image;
        EXPECT_EQ(image.load(path("strips.tif")), Image::loadFailed);
        EXPECT_EQ(image.loadFailure, Image::failureDamaged);
    }
    // Whole, the file loads.
    Image image;
    ASSERT_EQ(image.load(path("base.tif")), Image::loadDone);
    EXPECT_EQ(image.pixels.height(), 4u);
}

TEST_F(TiffReaderTest, RowsPerStripBeyondTheHeightIsClamped)
{
    TiffLayout s = layout(PHOTOMETRIC_RGB, 3, 8);
    ASSERT_TRUE(writeTiff(path("one.tif"), s));
    QByteArray file = readFile(path("one.tif"));
    ASSERT_TRUE(patchTiffEntry(file, TIFFTAG_ROWSPERSTRIP, TIFF_LONG, 1, 0xFFFFFFFFu));
    ASSERT_TRUE(writeFile(path("one.tif"), file));
    Image image;
    ASSERT_EQ(image.load(path("one.tif")), Image::loadDone);
    EXPECT_EQ(image.pixels.sample8(4, 3, 2), value8(4, 3, 2));
}

// A last strip whose data hold a whole strip of rows, more than the image
// has left (as writers that pad the last strip store it), or an only strip
// of more rows than the image has: the rows are read straight into the
// pixel buffer, only those the image has, never a row past the buffer's
// end, and every one of them set. (libtiff took libdeflate's "no room left"
// for success though it wrote nothing of data stored without compression,
// and the rows showed what the memory held.)
TEST_F(TiffReaderTest, ALastStripOfMoreRowsThanTheImageHasLeft)
{
    const struct
    {
        const char *name;
        std::uint16_t compression;
        std::uint16_t bits;
        std::uint32_t rowsPerStrip;
    } cases[] = {
        {"uncompressed", COMPRESSION_NONE, 8, 4},
        {"LZW", COMPRESSION_LZW, 8, 4},
        {"Deflate", COMPRESSION_ADOBE_DEFLATE, 16, 4},
        {"Deflate, one strip", COMPRESSION_ADOBE_DEFLATE, 16, 8},
        {"Deflate 8-bit", COMPRESSION_ADOBE_DEFLATE, 8, 4},
        {"PackBits", COMPRESSION_PACKBITS, 8, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TiffLayout s = layout(PHOTOMETRIC_RGB, 3, c.bits, c.bits == 8 ? value8 : value16);
        s.compression = c.compression;
        s.width = 7;
        s.height = 8;
        s.rowsPerStrip = c.rowsPerStrip;
        ASSERT_TRUE(writeTiff(path("padded.tif"), s));
        // Strips of all eight rows, of which the image keeps five.
        QByteArray file = readFile(path("padded.tif"));
        ASSERT_TRUE(patchTiffEntry(file, TIFFTAG_IMAGELENGTH, TIFF_LONG, 1, 5));
        ASSERT_TRUE(writeFile(path("padded.tif"), file));
        Image image;
        ASSERT_EQ(image.load(path("padded.tif")), Image::loadDone);
        const RawImage &p = image.pixels;
        ASSERT_EQ(p.height(), 5u);
        int wrong = 0;
        for (std::uint32_t y = 0; y < 5; ++y)
            for (std::uint32_t x = 0; x < 7; ++x)
                for (int k = 0; k < 3; ++k)
                    wrong += sampleOf(p, x, y, k) != double(s.value(x, y, k)) ? 1 : 0;
        EXPECT_EQ(wrong, 0);
    }
}

// A zlib stream of the bytes in blocks stored without compression of at
// most 65535 bytes each.
QByteArray storedStream(const QByteArray &bytes)
{
    QByteArray out("\x78\x01", 2);
    int at = 0;
    do {
        const int length = std::min(bytes.size() - at, 65535);
        const bool last = at + length == bytes.size();
        out.append(char(last ? 1 : 0));
        const std::uint16_t n = std::uint16_t(length), complement = std::uint16_t(~n);
        out.append(char(n & 0xFF)).append(char(n >> 8));
        out.append(char(complement & 0xFF)).append(char(complement >> 8));
        out.append(bytes.mid(at, length));
        at += length;
    } while (at < bytes.size());
    const uLong sum = adler32(1L, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((sum >> shift) & 0xFF));
    return out;
}

// An 8-bit RGB TIFF of strips written as they are given: Deflate data, or
// JPEG data of YCbCr at full resolution.
bool writeRawStrips(const QString &path, std::uint32_t width, std::uint32_t height,
                    std::uint32_t rowsPerStrip, const std::vector<QByteArray> &strips,
                    std::uint16_t compression = COMPRESSION_ADOBE_DEFLATE)
{
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    const bool jpeg = compression == COMPRESSION_JPEG;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, jpeg ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB);
    if (jpeg)
        TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    bool ok = true;
    for (std::size_t s = 0; s < strips.size() && ok; ++s)
        ok = TIFFWriteRawStrip(tif, std::uint32_t(s), const_cast<char *>(strips[s].constData()),
                               strips[s].size()) == strips[s].size();
    TIFFClose(tif);
    return ok;
}

// A TIFF of the size of spec whose one strip is the JPEG data given.
bool writeJpegStripTiff(const QString &path, const JpegSpec &spec, const QByteArray &jpeg)
{
    return writeRawStrips(path, std::uint32_t(spec.width), std::uint32_t(spec.height),
                          std::uint32_t(spec.height), {jpeg}, COMPRESSION_JPEG);
}

// Full Deflate strips whose data run past their rows (a damaged or made-up
// file): libtiff hands each to libdeflate, which stops short of the strip's
// end where the next piece of data does not fit (by up to a stored block of
// 65535 bytes or a match of 258; a literal fills the strip), and libtiff
// takes that for success. The image is loaded into the memory an image of
// the same size let go of, all of whose samples were 0xA5: every sample is
// the strip's own or cleared, none the earlier image's.
TEST_F(TiffReaderTest, DeflateStripsWhoseDataRunPastTheirRows)
{
    constexpr std::uint32_t width = 400, height = 200, rowsPerStrip = 100;
    constexpr int rowBytes = int(width * 3);
    constexpr int stripBytes = rowBytes * int(rowsPerStrip);
    // Smaller than a block kept for the next image of its size (which is
    // cleared when it is taken): the pixel buffer is made from the earlier
    // image's memory as the C library frees it.
    static_assert(std::uint64_t(width) * height * 3 < RawImage::largeBlockBytes, "a freed block");
    // Samples from 1 to 160: never 0 nor the earlier image's 0xA5.
    const struct
    {
        const char *name;
        std::function<std::uint8_t(int offset)> sample; // in the strip's bytes
        std::function<QByteArray(const QByteArray &)> stream;
        int extraBytes;
        bool leavesBytes; // libdeflate leaves some of each strip unwritten
    } cases[] = {
        {"stored blocks", [](int i) { return std::uint8_t(1 + (i * 7 + i / rowBytes) % 160); }, storedStream,
         70000, true},
        // Rows of one colour each, the strip's last row running on past it.
        {"long matches",
         [](int i) { return std::uint8_t(1 + (i % 3) * 50 + ((i < stripBytes ? i : stripBytes - 1) / rowBytes) % 40); },
         deflated, 4000, true},
        {"literal runs",
         [](int i) {
             std::uint32_t v = std::uint32_t(i) * 2654435761u;
             v ^= v >> 15;
             return std::uint8_t(1 + v % 160);
         },
         deflated, 4000, false},
    };
    const bool withLibdeflate = [] {
        // libtiff reads Deflate through libdeflate where it was built with it.
        TIFF *tif = TIFFOpen("/dev/null", "w");
        if (!tif)
            return false;
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        int codec = DEFLATE_SUBCODEC_ZLIB;
        TIFFGetField(tif, TIFFTAG_DEFLATE_SUBCODEC, &codec);
        TIFFClose(tif);
        return codec == DEFLATE_SUBCODEC_LIBDEFLATE;
    }();

    TiffLayout earlier = layout(PHOTOMETRIC_RGB, 3, 8);
    earlier.width = width;
    earlier.height = height;
    earlier.value = [](std::uint32_t, std::uint32_t, int) { return 0xA5u; };
    ASSERT_TRUE(writeTiff(path("earlier.tif"), earlier));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QByteArray> strips;
        for (std::uint32_t y = 0; y < height; y += rowsPerStrip) {
            QByteArray bytes(stripBytes + c.extraBytes, '\0');
            for (int i = 0; i < bytes.size(); ++i)
                bytes[i] = char(c.sample(i));
            strips.push_back(c.stream(bytes));
            ASSERT_FALSE(strips.back().isEmpty());
        }
        ASSERT_TRUE(writeRawStrips(path("past.tif"), width, height, rowsPerStrip, strips));
        {
            Image image;
            ASSERT_EQ(image.load(path("earlier.tif")), Image::loadDone);
        }
        Image image;
        ASSERT_EQ(image.load(path("past.tif")), Image::loadDone);
        ASSERT_EQ(image.pixels.width(), width);
        ASSERT_EQ(image.pixels.height(), height);
        long earlierSamples = 0, cleared = 0, wrong = 0;
        for (std::uint32_t y = 0; y < height; ++y) {
            const std::uint8_t *row = image.pixels.row8(y);
            const int first = int((y % rowsPerStrip) * width * 3);
            for (std::uint32_t i = 0; i < width * 3; ++i) {
                const std::uint8_t v = row[i];
                if (v == c.sample(first + int(i)))
                    continue;
                if (v == 0)
                    ++cleared;
                else if (v == 0xA5)
                    ++earlierSamples;
                else
                    ++wrong;
            }
        }
        EXPECT_EQ(earlierSamples, 0);
        EXPECT_EQ(wrong, 0);
        if (withLibdeflate)
            EXPECT_EQ(cleared > 0, c.leavesBytes) << cleared;
    }
}

// Deflate strips whose data hold fewer bytes than their rows fail the load
// as damaged, a full strip (inflated by libdeflate) or the shorter last one
// (by zlib); a last strip whose data hold its own rows, or those of a full
// strip, loads.
TEST_F(TiffReaderTest, DeflateStripsOfFewerBytesThanTheirRows)
{
    constexpr std::uint32_t width = 50, rowsPerStrip = 8, height = 20;
    constexpr int rowBytes = int(width * 3);
    const auto sample = [](int strip, int i) { return char(1 + (strip * 31 + i * 7) % 200); };
    const auto stripData = [&](int strip, int bytes) {
        QByteArray data(bytes, '\0');
        for (int i = 0; i < bytes; ++i)
            data[i] = sample(strip, i);
        return deflated(data);
    };
    const struct
    {
        const char *name;
        int secondStripBytes; // of the full strips' 8 rows
        int lastStripBytes;   // of the last strip's 4 rows
        int expected;
    } cases[] = {
        {"whole", 8 * rowBytes, 4 * rowBytes, Image::loadDone},
        {"the last strip of a full strip's rows", 8 * rowBytes, 8 * rowBytes, Image::loadDone},
        {"a full strip a row short", 7 * rowBytes, 4 * rowBytes, Image::loadFailed},
        {"a full strip a byte short", 8 * rowBytes - 1, 4 * rowBytes, Image::loadFailed},
        {"the last strip a row short", 8 * rowBytes, 3 * rowBytes, Image::loadFailed},
        {"the last strip a byte short", 8 * rowBytes, 4 * rowBytes - 1, Image::loadFailed},
        {"the last strip empty", 8 * rowBytes, 0, Image::loadFailed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<QByteArray> strips = {stripData(0, 8 * rowBytes), stripData(1, c.secondStripBytes),
                                                stripData(2, c.lastStripBytes)};
        ASSERT_TRUE(writeRawStrips(path("short.tif"), width, height, rowsPerStrip, strips));
        Image image;
        ASSERT_EQ(image.load(path("short.tif")), c.expected);
        if (c.expected != Image::loadDone) {
            EXPECT_EQ(image.loadFailure, Image::failureDamaged);
            continue;
        }
        int wrong = 0;
        for (std::uint32_t y = 0; y < height; ++y)
            for (int i = 0; i < rowBytes; ++i)
                wrong += char(image.pixels.row8(y)[i]) !=
                                 sample(int(y / rowsPerStrip), int(y % rowsPerStrip) * rowBytes + i)
                             ? 1
                             : 0;
        EXPECT_EQ(wrong, 0);
    }
}

// The pixel budget holds all the load holds: the pixel buffer and, where a
// strip of the file's layout is read before it is converted, that strip,
// all of the image where the file stores it in one compressed strip. 16-bit CMYK is
// held as 8-bit, 16-bit RGB with alpha as 16-bit RGB, 32-bit integers as
// floats: strips of the same size as their rows or larger.
TEST_F(TiffReaderTest, AStripReadBeforeItsConversionCountsInTheBudget)
{
    constexpr std::uint32_t width = 100, height = 100;
    const struct
    {
        const char *name;
        TiffLayout layout;
        std::uint64_t pixelBytes, rowBytes;
    } cases[] = {
        {"CMYK 16-bit", layout(PHOTOMETRIC_SEPARATED, 4, 16, value16), 4, 8},
        {"RGB and alpha, 16-bit",
         with(layout(PHOTOMETRIC_RGB, 4, 16, value16), [](TiffLayout &s) { s.extraSamples = 1; }), 6, 8},
        {"grey, 32-bit integers", layout(PHOTOMETRIC_MINISBLACK, 1, 32, value16), 4, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t pixels = std::uint64_t(width) * height * c.pixelBytes;
        const std::uint64_t oneStrip = std::uint64_t(width) * height * c.rowBytes;
        const std::uint64_t stripOf10Rows = std::uint64_t(width) * 10 * c.rowBytes;
        for (const std::uint32_t rowsPerStrip : {0u, 10u}) {
            SCOPED_TRACE(rowsPerStrip);
            TiffLayout s = c.layout;
            s.width = width;
            s.height = height;
            s.rowsPerStrip = rowsPerStrip;
            // Compressed: libtiff reads an uncompressed strip in pieces.
            s.compression = COMPRESSION_LZW;
            ASSERT_TRUE(writeTiff(path("budget.tif"), s));
            Budget budget(pixels + stripOf10Rows);
            Image image;
            if (rowsPerStrip == 0) {
                ASSERT_GT(pixels + oneStrip, PixelBudget::limit());
                EXPECT_EQ(image.load(path("budget.tif")), Image::loadFailed);
                EXPECT_EQ(image.loadFailure, Image::failureTooLarge);
            } else {
                EXPECT_EQ(image.load(path("budget.tif")), Image::loadDone);
            }
        }
    }
}

// What libtiff allocates at once for its own while it decodes a strip stays
// within the pixel budget too (above 2 MB): a bilevel fax row takes run
// arrays of 8 bytes a pixel, a PixarLog strip a buffer of 2 bytes a sample,
// beside pixels that fit. A compressed strip that claims far more bytes than
// the file holds fails as damaged.
TEST_F(TiffReaderTest, LibtiffsOwnBuffersStayWithinTheBudget)
{
    const TiffLayout fax = with(layout(PHOTOMETRIC_MINISWHITE, 1, 1), [](TiffLayout &s) {
        s.compression = COMPRESSION_CCITTFAX3;
        s.width = 1000000;
        s.height = 4;
        s.value = [](std::uint32_t x, std::uint32_t y, int) { return (x / 1000 + y) & 1u; };
    });
    const TiffLayout pixarLog = with(layout(PHOTOMETRIC_RGB, 3, 8), [](TiffLayout &s) {
        s.compression = COMPRESSION_PIXARLOG;
        s.width = 1000;
        s.height = 1000;
    });
    const TiffLayout lzw = with(layout(PHOTOMETRIC_RGB, 3, 8), [](TiffLayout &s) {
        s.compression = COMPRESSION_LZW;
        s.width = 2000;
        s.height = 2000;
    });
    const std::uint64_t faxPixels = std::uint64_t(fax.width) * fax.height;
    const std::uint64_t pixarLogPixels = std::uint64_t(pixarLog.width) * pixarLog.height * 3;
    const struct
    {
        const char *name;
        TiffLayout layout;
        std::uint32_t claimedStripBytes; // 0: as written
        std::uint64_t budget;            // 0: the default
        int result;
        int failure;
    } cases[] = {
        {"fax, run arrays beyond the budget", fax, 0, faxPixels * 3 / 2, Image::loadFailed,
         Image::failureTooLarge},
        {"fax within the budget", fax, 0, faxPixels * 10, Image::loadDone, Image::failureUnknown},
        {"PixarLog, its buffer beyond the budget", pixarLog, 0, pixarLogPixels * 3 / 2,
         Image::loadFailed, Image::failureTooLarge},
        {"PixarLog within the budget", pixarLog, 0, pixarLogPixels * 3, Image::loadDone,
         Image::failureUnknown},
        {"LZW strip claiming nearly 4 GB", lzw, 0xFFFFFF00u, 0, Image::loadFailed,
         Image::failureDamaged},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeTiff(path("codec.tif"), c.layout));
        if (c.claimedStripBytes) {
            QByteArray file = readFile(path("codec.tif"));
            ASSERT_TRUE(patchTiffEntry(file, TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, 1, c.claimedStripBytes));
            ASSERT_TRUE(writeFile(path("codec.tif"), file));
        }
        Budget budget(c.budget);
        Image image;
        EXPECT_EQ(image.load(path("codec.tif")), c.result);
        EXPECT_EQ(image.loadFailure, c.failure);
    }
}

// A directory whose strip arrays libtiff may not allocate (300,000 strips
// take 2.4 MB for their offsets, beyond the 2 MB that a budget of 1 MB
// leaves it) makes the file too large for the budget, not damaged. A tag
// libtiff passes over because it may not allocate it (a profile of 3 MB)
// does not: a directory that fails for another reason is damaged.
TEST_F(TiffReaderTest, DirectoryArraysBeyondTheAllocationCapAreTooLarge)
{
    // The first directory's StripOffsets entry renamed to a tag libtiff
    // does not know: the directory lacks its strips' offsets.
    const auto withoutStripOffsets = [](QByteArray file) {
        const int entry = tiffEntryOffset(file, TIFFTAG_STRIPOFFSETS) - 8;
        if (entry < 0)
            return QByteArray();
        file[entry] = char(0x01);
        file[entry + 1] = char(0x80);
        return file;
    };
    const QByteArray profile = fakeProfile(3 << 20, "GRAY");
    const struct
    {
        const char *name;
        std::uint32_t height; // in strips of one row
        bool largeProfile;
        bool damaged;
        std::uint64_t budget; // 0: the default
        int result;
        int failure;
    } cases[] = {
        {"arrays beyond the cap", 300000, false, false, 1u << 20, Image::loadFailed,
         Image::failureTooLarge},
        {"arrays within the default budget", 300000, false, false, 0, Image::loadDone,
         Image::failureUnknown},
        {"arrays beyond the cap after a profile passed over", 300000, true, false, 1u << 20,
         Image::loadFailed, Image::failureTooLarge},
        {"a profile passed over, the strips' offsets missing", 8, true, true, 1u << 20,
         Image::loadFailed, Image::failureDamaged},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TiffLayout s = layout(PHOTOMETRIC_MINISBLACK, 1, 8);
        s.width = 1;
        s.height = c.height;
        s.rowsPerStrip = 1;
        if (c.largeProfile)
            s.icc = profile;
        ASSERT_TRUE(writeTiff(path("strips.tif"), s));
        if (c.damaged) {
            const QByteArray damaged = withoutStripOffsets(readFile(path("strips.tif")));
            ASSERT_FALSE(damaged.isEmpty());
            ASSERT_TRUE(writeFile(path("strips.tif"), damaged));
        }
        Budget budget(c.budget);
        Image image;
        EXPECT_EQ(image.load(path("strips.tif")), c.result);
        EXPECT_EQ(image.loadFailure, c.failure);
    }
}

// Where a strip's JPEG data are progressive, libjpeg holds the coefficients
// of all of its pixels (2 bytes a sample) until the strip is decoded: the
// budget counts them beside the pixels. Data of one scan decode row by row.
TEST_F(TiffReaderTest, ProgressiveJpegStripsCountTheirCoefficients)
{
    JpegSpec spec;
    spec.width = 480;
    spec.height = 360;
    spec.fullChroma = true;
    const std::uint64_t pixels = std::uint64_t(spec.width) * spec.height * 3;
    const struct
    {
        const char *name;
        bool progressive;
        std::uint64_t budget;
        int result;
        int failure;
    } cases[] = {
        {"progressive, coefficients beyond the budget", true, pixels * 2, Image::loadFailed,
         Image::failureTooLarge},
        {"progressive within the budget", true, pixels * 3 + 4096, Image::loadDone,
         Image::failureUnknown},
        {"sequential, one scan", false, pixels * 2, Image::loadDone, Image::failureUnknown},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        spec.progressive = c.progressive;
        const QByteArray jpeg = encodeJpeg(spec);
        ASSERT_FALSE(jpeg.isEmpty());
        ASSERT_TRUE(writeJpegStripTiff(path("jpeg.tif"), spec, jpeg));
        Budget budget(c.budget);
        Image image;
        EXPECT_EQ(image.load(path("jpeg.tif")), c.result);
        EXPECT_EQ(image.loadFailure, c.failure);
    }
}

// The header of a strip's JPEG data is read as far as its frame and first
// scan, however many bytes of application segments come first. A frame that
// does not fit its strip and whose coefficients do not fit the budget is
// damaged data; one of a single scan is left to libtiff, which decodes the
// rows of the last strip (here the only one) whatever rows its frame claims.
// A frame of the strip's size whose data end before they can hold its first
// scan (a bit or two a block) is damaged, as a JPEG file's is.
TEST_F(TiffReaderTest, JpegStripHeadersAreReadAsFarAsTheyGo)
{
    JpegSpec spec;
    spec.width = 48;
    spec.height = 32;
    spec.fullChroma = true;
    // Six profile segments of 64 KB: the frame begins beyond 384 KB.
    QByteArray segments;
    for (int i = 0; i < 6; ++i) {
        segments += QByteArray("\xFF\xE2\xFF\xFF", 4);
        segments += QByteArray(65533, char('a' + i));
    }
    const std::uint64_t pixels = std::uint64_t(spec.width) * spec.height * 3;
    const struct
    {
        const char *name;
        bool progressive;
        bool largeSegments;
        std::uint16_t claimedWidth; // 0: as encoded
        std::uint16_t claimedHeight;
        int dataBytes; // of the first scan's data the strip keeps; -1: all
        int result;
        int failure;
    } cases[] = {
        {"sequential, frame beyond 384 KB of segments", false, true, 0, 0, -1, Image::loadDone,
         Image::failureUnknown},
        {"progressive, frame beyond 384 KB of segments", true, true, 0, 0, -1, Image::loadDone,
         Image::failureUnknown},
        {"progressive, frame of more rows than the strip", true, false, 48, 60000, -1,
         Image::loadFailed, Image::failureDamaged},
        {"progressive, frame wider than the image", true, false, 60000, 32, -1, Image::loadFailed,
         Image::failureDamaged},
        {"sequential, frame of more rows than the strip", false, false, 48, 60000, -1,
         Image::loadDone, Image::failureUnknown},
        // 72 blocks: 18 bytes at least in a sequential scan, 9 in a first
        // progressive one.
        {"sequential, data cut short of the frame", false, false, 0, 0, 4, Image::loadFailed,
         Image::failureDamaged},
        {"progressive, data cut short of the frame", true, false, 0, 0, 4, Image::loadFailed,
         Image::failureDamaged},
        {"progressive, data cut short of the frame behind 384 KB of segments", true, true, 0, 0,
         4, Image::loadFailed, Image::failureDamaged},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        spec.progressive = c.progressive;
        QByteArray jpeg = encodeJpeg(spec);
        ASSERT_FALSE(jpeg.isEmpty());
        if (c.largeSegments)
            jpeg = jpegInserting(jpeg, segments);
        if (c.claimedWidth)
            jpeg = jpegClaiming(jpeg, c.claimedWidth, c.claimedHeight);
        ASSERT_FALSE(jpeg.isEmpty());
        if (c.dataBytes >= 0) {
            const int start = jpegScanDataStart(jpeg);
            ASSERT_GT(start, 0);
            jpeg = jpeg.left(start + c.dataBytes);
        }
        ASSERT_TRUE(writeJpegStripTiff(path("jpeg.tif"), spec, jpeg));
        // The coefficients of a claimed frame are far beyond the budget.
        Budget budget(pixels * 3 + 4096);
        Image image;
        EXPECT_EQ(image.load(path("jpeg.tif")), c.result);
        EXPECT_EQ(image.loadFailure, c.failure);
        if (c.result == Image::loadDone) {
            EXPECT_EQ(image.pixels.width(), std::uint32_t(spec.width));
            EXPECT_EQ(image.pixels.height(), std::uint32_t(spec.height));
        }
    }
}

// A file of many JPEG strips is read about once: checking each strip's
// header reads the header, not the strip's data.
TEST_F(TiffReaderTest, JpegStripsAreReadOnce)
{
    TiffLayout s = layout(PHOTOMETRIC_YCBCR, 3, 8, [](std::uint32_t x, std::uint32_t y, int k) {
        return ((x * 7919u + y * 104729u + std::uint32_t(k) * 31u) * 2654435761u) >> 24;
    });
    s.compression = COMPRESSION_JPEG;
    s.width = 1000;
    s.height = 400;
    s.rowsPerStrip = 16;
    ASSERT_TRUE(writeTiff(path("strips.tif"), s));
    const long long fileBytes = QFileInfo(path("strips.tif")).size();
    tarvel_test::ThreadReadCounter counter;
    if (!counter.valid())
        GTEST_SKIP() << "the kernel does not count this thread's reads";
    Image image;
    ASSERT_EQ(image.load(path("strips.tif")), Image::loadDone);
    const long long read = static_cast<long long>(counter.since().bytes);
    EXPECT_LT(read, fileBytes * 5 / 4 + 65536) << "file of " << fileBytes << " bytes";
}

TEST_F(TiffReaderTest, DamagedJpegStripFailsTheLoad)
{
    TiffLayout s = layout(PHOTOMETRIC_YCBCR, 3, 8, smooth);
    s.compression = COMPRESSION_JPEG;
    s.width = 16;
    s.height = 32;
    s.rowsPerStrip = 16;
    ASSERT_TRUE(writeTiff(path("jpeg.tif"), s));
    QByteArray file = readFile(path("jpeg.tif"));
    // Overwrite the compressed data of the strips (they follow the header).
    for (int i = 8; i < 8 + 300 && i < file.size(); ++i)
        file[i] = char(0xFF);
    ASSERT_TRUE(writeFile(path("jpeg.tif"), file));
    Image image;
    EXPECT_EQ(image.load(path("jpeg.tif")), Image::loadFailed);
    EXPECT_EQ(image.loadFailure, Image::failureDamaged);
}

// A file of one strip, 4000 x 3000 8-bit RGB (36 MB of pixels), loads at
// the peak of its pixels: its rows are read straight into the pixel buffer,
// not through a strip of the same size first. A compressed strip that ends
// a quarter of the way through its data fails the load, and no more of the
// pixel buffer is taken than the rows decoded and the band beyond them.
TEST_F(TiffReaderTest, OneStripImageLoadsAtThePeakOfItsPixels)
{
    ASSERT_TRUE(tarvel_test::resetPeak()) << "the peak resident size cannot be reset";
    // Every pixel buffer is fresh memory.
    struct Hold
    {
        int before = RawImage::spareBlockHold();
        Hold() { RawImage::setSpareBlockHold(0); }
        ~Hold() { RawImage::setSpareBlockHold(before); }
    } hold;
    constexpr std::uint32_t width = 4000;
    constexpr std::uint32_t height = 3000;
    constexpr long pixelsKib = long(width) * height * 3 / 1024;
    // Beyond the pixels: the address sanitizer's shadow of them (an eighth)
    // and the decoder's own memory.
    const struct
    {
        const char *name;
        std::uint16_t compression;
        bool damaged;
        int expected;
        long peakKib;
    } cases[] = {
        {"uncompressed", COMPRESSION_NONE, false, Image::loadDone, pixelsKib + pixelsKib / 4},
        {"Deflate", COMPRESSION_ADOBE_DEFLATE, false, Image::loadDone, pixelsKib + pixelsKib / 4},
        {"Deflate cut short", COMPRESSION_ADOBE_DEFLATE, true, Image::loadFailed, pixelsKib / 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TiffLayout s = layout(PHOTOMETRIC_RGB, 3, 8);
        s.width = width;
        s.height = height;
        s.compression = c.compression;
        const QString file = path("one-strip.tif");
        ASSERT_TRUE(writeTiff(file, s));
        if (c.damaged) {
            // The strip's data follow the header, the directory them.
            QByteArray bytes = readFile(file);
            const std::uint32_t data = std::uint32_t(bytes.size()) - 1024;
            ASSERT_GT(data, 4096u);
            ASSERT_TRUE(patchTiffEntry(bytes, TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, 1, data / 4));
            ASSERT_TRUE(writeFile(file, bytes));
        }
        const LoadCost cost = loadCost(file, c.expected, 3);
        EXPECT_LT(cost.peakGrowthKib, c.peakKib) << "pixels " << pixelsKib << " KiB";
    }
}

} // namespace

namespace {

// Hand-made ICCLab 16-bit samples and the L*a*b* they stand for: white,
// black, neutral grey and the ends of a* and b*. Before, L* 100 read as
// 99.61 and a* b* 0 as -0.5.
TEST(TiffIccLab, SixteenBitSamplesReadInTheVersion2Encoding)
{
    const struct
    {
        std::uint16_t sample[3];
        double L, a, b;
    } cases[] = {
        {{65280, 32768, 32768}, 100.0, 0.0, 0.0},
        {{0, 32768, 32768}, 0.0, 0.0, 0.0},
        {{32640, 32768, 32768}, 50.0, 0.0, 0.0},
        {{52224, 0, 65280}, 80.0, -128.0, 127.0},
        {{13056, 32768 + 25 * 256, 32768 - 40 * 256}, 20.0, 25.0, -40.0},
        {{65280, 32768 + 128, 32768 - 64}, 100.0, 0.5, -0.25},
    };
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("icclab16.tif"));
    TiffLayout l;
    l.photometric = PHOTOMETRIC_ICCLAB;
    l.bitsPerSample = 16;
    l.samplesPerPixel = 3;
    l.width = std::uint32_t(sizeof cases / sizeof cases[0]);
    l.height = 1;
    l.value = [&](std::uint32_t x, std::uint32_t, int k) { return cases[x].sample[k]; };
    ASSERT_TRUE(writeTiff(file, l));
    Image image;
    ASSERT_EQ(image.load(file), Image::loadDone);
    EXPECT_EQ(image.colorKind, Image::kindLab);
    ASSERT_EQ(image.pixels.bitsPerSample(), 16);
    for (std::uint32_t x = 0; x < l.width; ++x) {
        SCOPED_TRACE(x);
        std::uint16_t code[3];
        for (int k = 0; k < 3; ++k)
            code[k] = image.pixels.sample16(x, 0, std::uint32_t(k));
        const kVR_ColorimetryIF::LabColor lab = kVR_Color_decodeLab16(code);
        // One step of the engine's encoding: 100 / 65535 and 255 / 65535.
        EXPECT_NEAR(lab.L, cases[x].L, 0.002);
        EXPECT_NEAR(lab.a, cases[x].a, 0.004);
        EXPECT_NEAR(lab.b, cases[x].b, 0.004);
    }
}

// A TIFF whose channels lie in separate planes (RGB 8 and 16 bits, CMYK)
// fails with that reason.
TEST(TiffPlanar, SeparatePlanesFailWithTheirReason)
{
    QTemporaryDir dir;
    const struct
    {
        const char *name;
        std::uint16_t photometric, samples, bits;
    } cases[] = {
        {"rgb8.tif", PHOTOMETRIC_RGB, 3, 8},
        {"rgb16.tif", PHOTOMETRIC_RGB, 3, 16},
        {"cmyk8.tif", PHOTOMETRIC_SEPARATED, 4, 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TiffLayout l;
        l.planar = true;
        l.photometric = c.photometric;
        l.samplesPerPixel = c.samples;
        l.bitsPerSample = c.bits;
        l.width = 9;
        l.height = 5;
        const QString file = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(writeTiff(file, l));
        TIFF *tif = TIFFOpen(QFile::encodeName(file).constData(), "r");
        ASSERT_NE(tif, nullptr);
        std::uint16_t planar = 0;
        EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &planar));
        EXPECT_EQ(planar, PLANARCONFIG_SEPARATE);
        TIFFClose(tif);
        Image image;
        EXPECT_EQ(image.load(file), Image::loadFailed);
        EXPECT_EQ(image.loadFailure, Image::failurePlanar);
        EXPECT_EQ(image.pixels.sampleType(), 0);
    }
}

} // namespace

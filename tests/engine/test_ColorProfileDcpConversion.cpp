/*
 * Tests the DCP camera-profile conversion. Each profile is built from bytes that DcpTestBuilder
 * assembles and kVR_Color_newDcpFromData parses. cameraToXyz then turns small RGB or one-channel
 * images into 16-bit XYZ images, whose samples are read back with sampleAt and decoded at 32768
 * codes per 1.0. kVR_Color_dcpCalibrationWeight, kVR_Color_dcpCameraToXyzMatrix,
 * kVR_Color_dcpToneCurveLookup and kVR_ColorDcpHueSatMap are also checked on their own against
 * hand-computed values. Tests that call setTemperature do so before cameraToXyz, because the
 * temperature set on the profile decides how the next conversion blends the two calibrations.
 */
#include "engine/kVR_ColorDcpConversion.h"
#include "engine/kVR_ColorImage.h"
#include "engine/kVR_ColorMatrix.h"
#include "engine/kVR_ColorProfileDCP.h"
#include "engine/kVR_ColorSignatures.h"

#include "colorImageTestSamples.h"
#include "dcpTestBuilder.h"

#include <gtest/gtest.h>

#include <QVector>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

using Profile = std::unique_ptr<kVR_ColorProfileDCP>;
using Image = std::unique_ptr<kVR_ColorImage>;

using namespace DcpTag;

// Light-source codes: standard light A (taken as 3000 K) and D65 (6500 K).
const int standardA = 17;
const int d65 = 21;

const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// Diagonal 0.5, so its inverse doubles each component and expected outputs can be worked out by
// hand.
const double half[9] = {0.5, 0, 0, 0, 0.5, 0, 0, 0, 0.5};
// XYZ to camera RGB, with an inverse that has no simple form.
const double cameraMatrix[9] = {0.5, 0.1, 0, 0, 0.8, 0.1, 0.05, 0, 0.6};

// XYZ to linear ProPhoto, as published.
const double proPhoto[9] = {1.3457530096, -0.25560312,  -0.0510246682,
                            -0.5444259963, 1.5080962194, 0.0204718467,
                            0.0,           0.0,          1.2119675456};

// One 16-bit XYZ step.
const double xyzStep = 1.0 / 32768.0;

// Row-major 3x3 matrix times a column vector, in the same layout as the tables above. out must not
// alias v, because later rows read all of v after earlier rows have written to out.
void multiply(const double *m, const double *v, double *out)
{
    for (int r = 0; r < 3; ++r)
        out[r] = m[3 * r] * v[0] + m[3 * r + 1] * v[1] + m[3 * r + 2] * v[2];
}

// Owns the parsed profile. Every test asserts that it is non-null before using it.
Profile profileFrom(const DcpTestBuilder &b)
{
    return Profile(kVR_Color_newDcpFromData(b.build()));
}

// Builds a one-row image of width samples.size() / channels, so a trailing partial pixel is
// dropped by the integer division. Samples are listed pixel by pixel with channels interleaved and
// are written as raw codes of the chosen depth.
Image rgbImage(int bits, const std::vector<unsigned> &samples, int channels = 3)
{
    const int width = int(samples.size()) / channels;
    Image image(kVR_Color_createImage(width, 1, kVR_Color_sigRgb, bits, channels, 0, false));
    for (int x = 0; x < width; ++x)
        for (int c = 0; c < channels; ++c)
            setSample(*image, 0, x, c, samples[size_t(x * channels + c)]);
    return image;
}

// A 16-bit, three-channel XYZ image, the only destination kind the refusal test lets through.
// 8-bit, float and two-channel destinations are rejected.
Image xyzImage(int width, int height = 1)
{
    return Image(kVR_Color_createImage(width, height, kVR_Color_sigXyz, 16, 3, 0, false));
}

// The XYZ of one destination pixel, decoded.
void xyzAt(const kVR_ColorImageIF &image, int y, int x, double *xyz)
{
    // Dividing by 32768 makes code 32768 mean 1.0, matching the encoding pinned in
    // KnownValuesThroughADiagonalMatrix.
    for (int c = 0; c < 3; ++c)
        xyz[c] = sampleAt(image, y, x, c) / 32768.0;
}

// The default tolerance of one code step (1/32768) covers rounding to an integer code. The
// one-channel test narrows it to 0.51 steps so that only rounding is allowed.
void expectXyz(const kVR_ColorImageIF &image, int y, int x, const double *expected,
               double tolerance = xyzStep)
{
    double xyz[3];
    xyzAt(image, y, x, xyz);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(xyz[c], expected[c], tolerance) << "pixel " << x << ", channel " << c;
}

// ---------------------------------------------------------------------------
// Calibration weight

struct WeightCase
{
    const char *name;
    double temperature;
    double t1;
    double t2;
    // Weight of calibration 1: 1 uses calibration 1 alone, 0 uses calibration 2 alone.
    double expected;
};

TEST(ColorProfileDcpConversion, CalibrationWeightTable)
{
    // Linear interpolation in inverse temperature: (1/T - 1/t2) / (1/t1 - 1/t2). For T 4000, t1
    // 3000 and t2 6500 this is (0.00025 - 0.000153846) / (0.000333333 - 0.000153846) = 0.0000962 /
    // 0.0001795, about 0.536.
    const double between = (1.0 / 4000 - 1.0 / 6500) / (1.0 / 3000 - 1.0 / 6500);
    // Outside the span the weight is clamped toward the nearer calibration. A temperature of zero
    // or NaN, a calibration without a temperature, or two equal calibrations give 0, which leaves
    // calibration 2 alone. In the reversed rows t1 is the warmer one, so 2500 K goes fully to
    // calibration 2.
    const WeightCase cases[] = {
        {"temperature 0", 0, 3000, 6500, 0},
        {"calibration 1 without temperature", 4000, 0, 6500, 0},
        {"calibration 2 without temperature", 4000, 3000, 0, 0},
        {"all zero", 0, 0, 0, 0},
        {"below the lower", 2500, 3000, 6500, 1},
        {"at the lower", 3000, 3000, 6500, 1},
        {"between", 4000, 3000, 6500, between},
        {"at the higher", 6500, 3000, 6500, 0},
        {"above the higher", 9000, 3000, 6500, 0},
        {"reversed: below the lower", 2500, 6500, 3000, 0},
        {"reversed: between", 4000, 6500, 3000, 1 - between},
        {"reversed: above the higher", 9000, 6500, 3000, 1},
        {"equal calibrations, below", 4000, 5000, 5000, 0},
        {"equal calibrations, at", 5000, 5000, 5000, 0},
        {"equal calibrations, above", 6000, 5000, 5000, 0},
        {"temperature not a number", std::numeric_limits<double>::quiet_NaN(), 3000, 6500, 0},
    };
    for (const WeightCase &c : cases)
        EXPECT_NEAR(kVR_Color_dcpCalibrationWeight(c.temperature, c.t1, c.t2), c.expected, 1e-12)
            << c.name;
    // Pins the closed form to its hand value, so a slip in the formula above cannot pass unnoticed
    // by agreeing with the function.
    EXPECT_NEAR(between, 0.536, 0.001);
}

// ---------------------------------------------------------------------------
// Matrix path

TEST(ColorProfileDcpConversion, OneIlluminantMatrixRoundTrips)
{
    DcpTestBuilder b;
    b.matrix(ColorMatrix1, cameraMatrix).inlineShort(CalibrationIlluminant1, d65);
    const Profile profile = profileFrom(b);
    ASSERT_TRUE(profile);
    ASSERT_EQ(profile->colorSpace(), kVR_Color_sigRgb);

    // The last pixel is the camera RGB of XYZ (0.4, 0.5, 0.3).
    const std::vector<unsigned> rgb = {0, 0, 0, 13107, 26214, 39321, 65535, 65535, 65535,
                                       16384, 28180, 13107};
    // cameraMatrix times (0.4, 0.5, 0.3) is (0.25, 0.43, 0.2), which at 65535 rounds to 16384,
    // 28180 and 13107. White decodes to roughly XYZ (1.79, 1.06, 1.52), still below the 2.0 limit
    // of the 16-bit codes, so no clipping disturbs the round trip.
    const Image source = rgbImage(16, rgb);
    // With one calibration there is nothing to blend, so each temperature, including 0 and the
    // extremes, must give the same round trip.
    for (double temperature : {0.0, 2000.0, 6500.0, 20000.0}) {
        profile->setTemperature(temperature);
        const Image destination = xyzImage(4);
        ASSERT_TRUE(profile->cameraToXyz(source.get(), destination.get(), nullptr));
        for (int x = 0; x < 4; ++x) {
            // The colour matrix takes the result back to the camera RGB.
            double xyz[3];
            xyzAt(*destination, 0, x, xyz);
            double back[3];
            multiply(cameraMatrix, xyz, back);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(back[c], rgb[size_t(3 * x + c)] / 65535.0, 1e-4)
                    << "T " << temperature << " pixel " << x << " channel " << c;
        }
    }
}

// A colour matrix 1 that is stored but cannot be inverted is passed over like
// a missing one: the profile stays an RGB camera profile and converts through
// colour matrix 2; without a second matrix the conversion fails.
TEST(ColorProfileDcpConversion, SingularColorMatrixOneCountsAsMissing)
{
    // Row 2 is twice row 1, so the determinant is zero.
    const double singular[9] = {1, 2, 3, 2, 4, 6, 0, 0, 1};
    const Image source = rgbImage(8, {51, 102, 153, 0, 255, 128});
    {
        DcpTestBuilder b;
        b.matrix(ColorMatrix1, singular)
            .matrix(ColorMatrix2, half)
            .inlineShort(CalibrationIlluminant1, standardA)
            .inlineShort(CalibrationIlluminant2, d65);
        const Profile profile = profileFrom(b);
        ASSERT_TRUE(profile);
        EXPECT_EQ(profile->colorSpace(), kVR_Color_sigRgb);
        // After parsing, the profile reports the singular matrix as a zero matrix, and with only
        // matrix 2 left it is no longer dual-illuminant.
        EXPECT_TRUE(kVR_Color_isZeroMatrix(profile->colorMatrix1()));
        EXPECT_FALSE(profile->isDualIlluminant());
        const Image destination = xyzImage(2);
        ASSERT_TRUE(profile->cameraToXyz(source.get(), destination.get(), nullptr));
        EXPECT_EQ(sampleAt(*destination, 0, 0, 0), 13107u); // inverse(half) doubles 0.2
        EXPECT_EQ(sampleAt(*destination, 0, 0, 1), 26214u);
        EXPECT_EQ(sampleAt(*destination, 0, 1, 1), 65535u); // 2.0 is clipped
    }
    {
        DcpTestBuilder b;
        b.matrix(ColorMatrix1, singular).inlineShort(CalibrationIlluminant1, d65);
        const Profile profile = profileFrom(b);
        ASSERT_TRUE(profile);
        EXPECT_EQ(profile->colorSpace(), kVR_Color_sigRgb);
        const Image destination = xyzImage(2);
        // The colour space is still RGB, yet with no invertible matrix cameraToXyz returns false.
        EXPECT_FALSE(profile->cameraToXyz(source.get(), destination.get(), nullptr));
    }
}

TEST(ColorProfileDcpConversion, KnownValuesThroughADiagonalMatrix)
{
    // inverse(half) doubles every sample.
    DcpTestBuilder b;
    // Only colour matrix 1 and no illuminant tag, and the conversion still succeeds with that one
    // matrix.
    b.matrix(ColorMatrix1, half);
    const Profile profile = profileFrom(b);
    ASSERT_TRUE(profile);
    const Image source = rgbImage(8, {51, 102, 153, 0, 255, 128});
    const Image destination = xyzImage(2);
    ASSERT_TRUE(profile->cameraToXyz(source.get(), destination.get(), nullptr));
    EXPECT_EQ(sampleAt(*destination, 0, 0, 0), 13107u); // 0.4 x 32768 = 13107.2
    EXPECT_EQ(sampleAt(*destination, 0, 0, 1), 26214u); // 0.8
    EXPECT_EQ(sampleAt(*destination, 0, 0, 2), 39322u); // 1.2 x 32768 = 39321.6
    EXPECT_EQ(sampleAt(*destination, 0, 1, 0), 0u);
    EXPECT_EQ(sampleAt(*destination, 0, 1, 1), 65535u); // 2.0 is above the largest code
    // 2 x 128/255 x 32768 is about 32896.50, so round-to-nearest gives 32897. lround reproduces
    // that rule exactly.
    const double expected = 2.0 * 128 / 255 * 32768;
    EXPECT_EQ(sampleAt(*destination, 0, 1, 2), unsigned(std::lround(expected)));
}

// Colour matrix 1 halves (so its inverse doubles), colour matrix 2 is the
// identity: the result tells the weight of calibration 1.
struct TemperatureCase
{
    const char *name;
    int illuminant1;
    int illuminant2;
    double temperature;
    // Expected weight of calibration 1 for this temperature, as in the weight table.
    double w1;
};

// The camera-to-XYZ matrices, that is the inverses, are blended by weight: 2 x w1 + 1 x (1 - w1).
// For "between" w1 is about 0.536, so the scale is about 1.536 and X = 0.2 x 1.536, about 0.307.
// The 0.2 comes from 51/255.
TEST(ColorProfileDcpConversion, TwoIlluminantsAreWeightedByTemperature)
{
    const double between = (1.0 / 4000 - 1.0 / 6500) / (1.0 / 3000 - 1.0 / 6500);
    const TemperatureCase cases[] = {
        {"no temperature set", standardA, d65, 0, 0},
        {"below both", standardA, d65, 2500, 1},
        {"above both", standardA, d65, 9000, 0},
        {"between", standardA, d65, 4000, between},
        {"calibration 2 has no temperature", standardA, 18, 2500, 0},
        {"calibrations in reverse order", d65, standardA, 2500, 0},
    };
    for (const TemperatureCase &c : cases) {
        DcpTestBuilder b;
        b.matrix(ColorMatrix1, half)
            .matrix(ColorMatrix2, identity)
            .inlineShort(CalibrationIlluminant1, std::uint16_t(c.illuminant1))
            .inlineShort(CalibrationIlluminant2, std::uint16_t(c.illuminant2));
        const Profile profile = profileFrom(b);
        ASSERT_TRUE(profile) << c.name;
        // Must come before cameraToXyz, since the conversion reads the temperature stored on the
        // profile.
        profile->setTemperature(c.temperature);
        const Image source = rgbImage(8, {51, 102, 153});
        const Image destination = xyzImage(1);
        ASSERT_TRUE(profile->cameraToXyz(source.get(), destination.get(), nullptr)) << c.name;
        const double scale = c.w1 * 2 + (1 - c.w1) * 1;
        const double expected[3] = {0.2 * scale, 0.4 * scale, 0.6 * scale};
        SCOPED_TRACE(c.name);
        expectXyz(*destination, 0, 0, expected);
    }
}

TEST(ColorProfileDcpConversion, MatrixHelperTreatsBadMatricesAsMissing)
{
    const double zero[9] = {};
    const double singular[9] = {1, 2, 3, 2, 4, 6, 0, 0, 1};
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinite[9] = {inf, 0, 0, 0, 1, 0, 0, 0, 1};
    const double notANumber[9] = {1, 0, 0, 0, nan, 0, 0, 0, 1};
    // Its determinant, 1e-600, is below the smallest positive double, so it cannot be represented.
    const double tiny[9] = {1e-200, 0, 0, 0, 1e-200, 0, 0, 0, 1e-200};

    double out[9];
    for (const double *bad : {zero, singular, infinite, notANumber, tiny}) {
        // Filled with 7.0 as a sentinel, which shows that a failing call leaves out unwritten.
        double untouched[9];
        std::fill(untouched, untouched + 9, 7.0);
        std::copy(untouched, untouched + 9, out);
        EXPECT_FALSE(kVR_Color_dcpCameraToXyzMatrix(bad, bad, 0.5, out));
        EXPECT_EQ(out[0], 7.0);
        // Next to a good matrix the bad one counts as absent, whatever the weight.
        ASSERT_TRUE(kVR_Color_dcpCameraToXyzMatrix(half, bad, 0.25, out));
        for (int i = 0; i < 9; ++i)
            EXPECT_DOUBLE_EQ(out[i], 2 * identity[i]);
        ASSERT_TRUE(kVR_Color_dcpCameraToXyzMatrix(bad, half, 0.75, out));
        for (int i = 0; i < 9; ++i)
            EXPECT_DOUBLE_EQ(out[i], 2 * identity[i]);
    }
    // Two good matrices blend their inverses: 0.25 x 2 + 0.75 x 1 = 1.25 on the diagonal, not the
    // inverse of the blended matrices (1/0.875, about 1.143).
    ASSERT_TRUE(kVR_Color_dcpCameraToXyzMatrix(half, identity, 0.25, out));
    for (int i = 0; i < 9; ++i)
        EXPECT_DOUBLE_EQ(out[i], identity[i] * (0.25 * 2 + 0.75));
}

TEST(ColorProfileDcpConversion, SixteenAndEightBitSourcesAgree)
{
    DcpTestBuilder b;
    b.matrix(ColorMatrix1, cameraMatrix);
    const Profile profile = profileFrom(b);
    ASSERT_TRUE(profile);
    const Image source8 = rgbImage(8, {10, 200, 90, 255, 0, 17});
    // v x 257 equals v x 65535 / 255 exactly, so both sources hold the same normalised values and
    // the XYZ codes must match to the code.
    const Image source16 = rgbImage(16, {10 * 257, 200 * 257, 90 * 257, 65535, 0, 17 * 257});
    const Image out8 = xyzImage(2);
    const Image out16 = xyzImage(2);
    ASSERT_TRUE(profile->cameraToXyz(source8.get(), out8.get(), nullptr));
    ASSERT_TRUE(profile->cameraToXyz(source16.get(), out16.get(), nullptr));
    for (int x = 0; x < 2; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(sampleAt(*out8, 0, x, c), sampleAt(*out16, 0, x, c));
}

// The same pixels in other layouts: padded pixels, reversed channels, rows
// bottom-up with padding, and a destination with an extra channel.
TEST(ColorProfileDcpConversion, HonoursStridesOfBothImages)
{
    DcpTestBuilder b;
    // The curve through (0, 0) and (1, 0.8) maps x to 0.8x, so the stride checks also go through
    // the tone-curve step.
    b.matrix(ColorMatrix1, cameraMatrix).floats(ProfileToneCurve, {0, 0, 1, 0.8f});
    const Profile profile = profileFrom(b);
    ASSERT_TRUE(profile);

    const int width = 3;
    const int height = 2;
    // The largest value, at y 1, x 2, c 2, is (7 + 6 + 2) x 2900 = 43500, within 16 bits.
    auto value = [](int y, int x, int c) { return unsigned((y * 7 + x * 3 + c) * 2900); };

    Image plain(kVR_Color_createImage(width, height, kVR_Color_sigRgb, 16, 3, 0, false));
    Image padded(kVR_Color_createImage(width, height, kVR_Color_sigRgb, 16, 3, 2, true));
    // Rows bottom-up, 4 words of padding per row, pixels of 4 words.
    std::vector<std::uint16_t> buffer(size_t(height) * (width * 4 + 4), 0xABCD);
    // Negative byte stride: -16 words x 2 bytes = -32 bytes from one row to the next.
    const qint64 rowStride = -qint64(width * 4 + 4) * 2;
    // The data pointer starts at the last row in memory, (2 - 1) x 32 = 32 bytes in, so row 1
    // begins at the start of the buffer.
    Image bottomUp(new kVR_ColorImage(reinterpret_cast<unsigned char *>(buffer.data()) +
                                          (height - 1) * -rowStride,
                                      width, height, kVR_Color_sigRgb, 16, 3, rowStride, 8, 2));
    for (kVR_ColorImage *image : {plain.get(), padded.get(), bottomUp.get()})
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    setSample(*image, y, x, c, value(y, x, c));
    // Snapshot of the whole buffer, padding included, compared after the conversions.
    const std::vector<std::uint16_t> bufferBefore = buffer;

    const Image reference = xyzImage(width, height);
    // The tightly packed image gives the reference that every other layout must reproduce code for
    // code.
    ASSERT_TRUE(profile->cameraToXyz(plain.get(), reference.get(), nullptr));

    Image wideDestination(
        kVR_Color_createImage(width, height, kVR_Color_sigXyz, 16, 4, 1, true));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            setSample(*wideDestination, y, x, 3, 4242);
    // wideDestination is reused for both sources, so its fourth channel has to survive two
    // conversions.
    for (kVR_ColorImage *source : {padded.get(), bottomUp.get()}) {
        const Image destination = xyzImage(width, height);
        ASSERT_TRUE(profile->cameraToXyz(source, destination.get(), nullptr));
        ASSERT_TRUE(profile->cameraToXyz(source, wideDestination.get(), nullptr));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < 3; ++c) {
                    EXPECT_EQ(sampleAt(*destination, y, x, c), sampleAt(*reference, y, x, c));
                    EXPECT_EQ(sampleAt(*wideDestination, y, x, c), sampleAt(*reference, y, x, c));
                }
                EXPECT_EQ(sampleAt(*wideDestination, y, x, 3), 4242u);
            }
    }
    // The source is only read.
    EXPECT_EQ(buffer, bufferBefore);
}

TEST(ColorProfileDcpConversion, WhiteBalanceMultipliersDoNotChangeTheResult)
{
    DcpTestBuilder b;
    b.matrix(ColorMatrix1, cameraMatrix);
    const Profile profile = profileFrom(b);
    ASSERT_TRUE(profile);
    const Image source = rgbImage(16, {1000, 30000, 60000, 65535, 12, 4000});
    const Image reference = xyzImage(2);
    ASSERT_TRUE(profile->cameraToXyz(source.get(), reference.get(), nullptr));
    const double inf = std::numeric_limits<double>::infinity();
    // Includes zero, infinite, negative and huge factors. Each must give the same codes as passing
    // no multipliers at all.
    const double multipliers[][3] = {{1, 1, 1}, {2.1, 1, 1.6}, {0, 0, 0}, {inf, -1, 1e300}};
    for (const auto &m : multipliers) {
        const Image destination = xyzImage(2);
        ASSERT_TRUE(profile->cameraToXyz(source.get(), destination.get(), m));
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(sampleAt(*destination, 0, x, c), sampleAt(*reference, 0, x, c));
    }
}

// ---------------------------------------------------------------------------
// Tone curve

TEST(ColorProfileDcpConversion, ToneCurveLookupTable)
{
    using Points = QVector<kVR_ColorProfileDCP::TonePoint>;
    // With no points the lookup returns its input even outside 0..1, so -2 stays -2.
    const Points none;
    // A single point returns its y for any x.
    const Points one = {{0.4, 0.7}};
    // Between points the lookup interpolates linearly: 0.3 is halfway from (0.1, 0) to (0.5,
    // 0.25), giving 0.125, and 0.7 gives 0.625. Outside the points the first or last y is held.
    const Points three = {{0.1, 0.0}, {0.5, 0.25}, {0.9, 1.0}};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const Points *points;
        double x;
        double y;
    };
    const Case cases[] = {
        {&none, 0.3, 0.3},    {&none, -2, -2},      {&one, 0.0, 0.7},    {&one, 0.4, 0.7},
        {&one, 0.9, 0.7},     {&three, 0.0, 0.0},   {&three, 0.1, 0.0},  {&three, 0.3, 0.125},
        {&three, 0.5, 0.25},  {&three, 0.7, 0.625}, {&three, 0.9, 1.0},  {&three, 5.0, 1.0},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(kVR_Color_dcpToneCurveLookup(*c.points, c.x), c.y, 1e-12) << c.x;
    // Not a number stays inside the table and ends without a crash.
    EXPECT_TRUE(std::isnan(kVR_Color_dcpToneCurveLookup(three, nan)));
}

TEST(ColorProfileDcpConversion, ToneCurveAppliesToEachXyzComponent)
{
    DcpTestBuilder b;
    // The curve through (0, 0), (0.5, 0.25) and (1, 1) has slope 0.5 then 1.5. With the identity
    // matrix, XYZ equals camera RGB / 65535, so X = 0.2 maps to 0.1 and Z = 0.75 maps to 0.25 +
    // 0.25 x 1.5 = 0.625.
    b.matrix(ColorMatrix1, identity).floats(ProfileToneCurve, {0, 0, 0.5f, 0.25f, 1, 1});
    const Profile profile = profileFrom(b);
    ASSERT_TRUE(profile);
    const Image source = rgbImage(16, {13107, 32768, 49151});
    const Image destination = xyzImage(1);
    ASSERT_TRUE(profile->cameraToXyz(source.get(), destination.get(), nullptr));
    const double x = 13107 / 65535.0;
    const double y = 32768 / 65535.0;
    const double z = 49151 / 65535.0;
    const double expected[3] = {x * 0.5, 0.25 + (y - 0.5) * 1.5, 0.25 + (z - 0.5) * 1.5};
    expectXyz(*destination, 0, 0, expected);

    // One point maps everything to its y.
    DcpTestBuilder flat;
    flat.matrix(ColorMatrix1, identity).floats(ProfileToneCurve, {0.3f, 0.6f});
    const Profile flatProfile = profileFrom(flat);
    ASSERT_TRUE(flatProfile);
    ASSERT_TRUE(flatProfile->cameraToXyz(source.get(), destination.get(), nullptr));
    // The tag stores a float, so the expectation uses 0.6f widened to double rather than 0.6.
    const double sixTenths[3] = {double(0.6f), double(0.6f), double(0.6f)};
    expectXyz(*destination, 0, 0, sixTenths);
}

// ---------------------------------------------------------------------------
// One-channel path

double lightnessToY(double L)
{
    const double fy = (L + 16) / 116;
    return fy * fy * fy > 216.0 / 24389 ? fy * fy * fy : L * 27.0 / 24389;
}

TEST(ColorProfileDcpConversion, OneChannelThroughTheToneCurve)
{
    DcpTestBuilder b;
    // A tone curve and no colour matrix make a one-channel profile.
    b.floats(ProfileToneCurve, {0, 0, 1, 0.5f});
    const Profile profile = profileFrom(b);
    ASSERT_TRUE(profile);
    ASSERT_EQ(profile->colorSpace(), kVR_Color_sig1Clr);

    Image source(kVR_Color_createImage(3, 1, kVR_Color_sig1Clr, 8, 1, 0, false));
    setSample(*source, 0, 0, 0, 0);
    setSample(*source, 0, 1, 0, 255);
    setSample(*source, 0, 2, 0, 20);
    const Image destination = xyzImage(3);
    ASSERT_TRUE(profile->cameraToXyz(source.get(), destination.get(), nullptr));
    for (int x = 0; x < 3; ++x) {
        const double sample = sampleAt(*source, 0, x, 0) / 255.0;
        // The sample is normalised, halved by the curve and taken as L* on a 0..100 scale. Sample
        // 255 gives L* 50, fy 0.569 and Y 0.18419. Sample 20 gives L* 3.92, whose cube 0.00507 is
        // below 0.008856, so the linear branch gives 3.92 x 27 / 24389, about 0.00434.
        const double Y = lightnessToY(100 * 0.5 * sample);
        // X and Z scale Y by the D50 white.
        const double expected[3] = {0.96422 * Y, Y, 0.82521 * Y};
        expectXyz(*destination, 0, x, expected, xyzStep * 0.51);
    }
    EXPECT_NEAR(sampleAt(*destination, 0, 1, 1) / 32768.0, 0.18419, 1e-4); // L* 50

    // Without a tone curve a monochrome profile has nothing to convert with.
    DcpTestBuilder bare;
    // Only an illuminant tag, with neither matrix nor curve.
    bare.inlineShort(CalibrationIlluminant1, d65);
    const Profile bareProfile = profileFrom(bare);
    ASSERT_TRUE(bareProfile);
    EXPECT_FALSE(bareProfile->cameraToXyz(source.get(), destination.get(), nullptr));
}

// ---------------------------------------------------------------------------
// HueSatMap

// XYZ of a linear ProPhoto colour, and back.
void proPhotoToXyz(const double *rgb, double *xyz)
{
    multiply(kVR_Color_proPhotoToXyzMatrix(), rgb, xyz);
}

TEST(ColorProfileDcpConversion, ProPhotoMatricesAreInverses)
{
    const double *forward = kVR_Color_xyzToProPhotoMatrix();
    const double *inverse = kVR_Color_proPhotoToXyzMatrix();
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(forward[i], proPhoto[i]);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += proPhoto[3 * r + k] * inverse[3 * k + c];
            EXPECT_NEAR(sum, r == c ? 1.0 : 0.0, 1e-12);
        }
    // The D50 white is ProPhoto's white.
    const double white[3] = {1, 1, 1};
    double xyz[3];
    proPhotoToXyz(white, xyz);
    EXPECT_NEAR(xyz[0], 0.96422, 1e-4);
    EXPECT_NEAR(xyz[1], 1.0, 1e-4);
    EXPECT_NEAR(xyz[2], 0.82521, 2e-4);
}

// A table of hue x saturation x value divisions with the same entry everywhere.
QVector<double> uniformTable(int entries, double hueShift, double satScale, double valScale)
{
    // Each entry is a hue shift in degrees, a saturation scale and a value scale. entries is the
    // product of the three division counts, so the table holds 3 x entries values.
    QVector<double> table;
    for (int i = 0; i < entries; ++i)
        table << hueShift << satScale << valScale;
    return table;
}

// ProPhoto colours whose XYZ lies inside 0..1.
const double testColours[][3] = {
    {0.6, 0.3, 0.1}, {0.2, 0.5, 0.4}, {0.1, 0.2, 0.7}, {0.5, 0.5, 0.5}, {0.8, 0.05, 0.6}};

// Applies the map to the XYZ of a ProPhoto colour and answers ProPhoto again.
void throughMap(const kVR_ColorDcpHueSatMap &map, const double *rgb, double *out)
{
    double xyz[3];
    proPhotoToXyz(rgb, xyz);
    // apply works on XYZ in place, so the map is judged by converting back to ProPhoto with the
    // published forward matrix.
    map.apply(xyz);
    multiply(proPhoto, xyz, out);
}

TEST(ColorProfileDcpConversion, HueSatMapIdentityAndHueShift)
{
    const QVector<int> dims = {6, 3, 1};
    kVR_ColorDcpHueSatMap identityMap;
    // The arguments are divisions, data 1, data 2, weight of data 1 and encoding. With one table
    // empty, the other applies in full despite the weight of 0.5: shift uses +120 and back uses
    // -120 entirely.
    ASSERT_TRUE(identityMap.build(dims, uniformTable(18, 0, 1, 1), {}, 0.5, 0));
    // A hue shift of 120 degrees turns red into green: (r, g, b) -> (b, r, g).
    kVR_ColorDcpHueSatMap shift;
    ASSERT_TRUE(shift.build(dims, uniformTable(18, 120, 1, 1), {}, 0.5, 0));
    // -120 degrees the other way.
    kVR_ColorDcpHueSatMap back;
    ASSERT_TRUE(back.build(dims, {}, uniformTable(18, -120, 1, 1), 0.5, 0));
    // Saturation scale 0 gives the grey of the same value.
    kVR_ColorDcpHueSatMap grey;
    ASSERT_TRUE(grey.build(dims, uniformTable(18, 0, 0, 1), {}, 0.5, 0));

    for (const auto &rgb : testColours) {
        double out[3];
        throughMap(identityMap, rgb, out);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(out[c], rgb[c], 1e-9);
        throughMap(shift, rgb, out);
        EXPECT_NEAR(out[0], rgb[2], 1e-9);
        EXPECT_NEAR(out[1], rgb[0], 1e-9);
        EXPECT_NEAR(out[2], rgb[1], 1e-9);
        throughMap(back, rgb, out);
        EXPECT_NEAR(out[0], rgb[1], 1e-9);
        EXPECT_NEAR(out[1], rgb[2], 1e-9);
        EXPECT_NEAR(out[2], rgb[0], 1e-9);
        throughMap(grey, rgb, out);
        // Saturation 0 leaves all three components at the HSV value, the largest component.
        const double v = std::max(rgb[0], std::max(rgb[1], rgb[2]));
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(out[c], v, 1e-9);
    }
}

double srgbEncode(double x)
{
    return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
}

double srgbDecode(double x)
{
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

TEST(ColorProfileDcpConversion, HueSatMapValueScaleAndEncoding)
{
    struct Case
    {
        const char *name;
        QVector<int> dims;
        int encoding;
    };
    const Case cases[] = {
        {"linear, 3-D", {4, 2, 3}, 0},
        {"sRGB-encoded, 3-D", {4, 2, 3}, 1},
        {"linear, 2-D", {4, 2, 1}, 0},
        {"sRGB-encoded, 2-D", {4, 2, 1}, 1},
    };
    for (const Case &c : cases) {
        const int entries = c.dims[0] * c.dims[1] * c.dims[2];
        kVR_ColorDcpHueSatMap map;
        // Hue shift 0 and saturation scale 1 keep the chromaticity, so each component scales by
        // the same ratio v2 / v. In the linear cases v2 is half of v, so the output is half the
        // input.
        ASSERT_TRUE(map.build(c.dims, uniformTable(entries, 0, 1, 0.5), {}, 0, c.encoding))
            << c.name;
        for (const auto &rgb : testColours) {
            const double v = std::max(rgb[0], std::max(rgb[1], rgb[2]));
            double v2 = v;
            // Encoding 1 decodes the scaled value through sRGB, and encodes it first only when
            // there are at least two value divisions.
            if (c.encoding == 1 && c.dims[2] >= 2)
                v2 = srgbEncode(v);
            v2 *= 0.5;
            if (c.encoding == 1)
                v2 = srgbDecode(v2);
            double out[3];
            throughMap(map, rgb, out);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(out[k], rgb[k] * v2 / v, 1e-6) << c.name;
        }
    }
}

TEST(ColorProfileDcpConversion, HueSatMapEntriesSitWhereTheLayoutSays)
{
    // 3 hue x 2 saturation x 2 value divisions; only the entry of hue 1
    // (green), full saturation and full value shifts the hue by 120 degrees.
    const QVector<int> dims = {3, 2, 2};
    QVector<double> table = uniformTable(12, 0, 1, 1);
    const int hue = 1, sat = 1, val = 1;
    // The flat index is 3 x ((val x hueDivs + hue) x satDivs + sat): value outermost, saturation
    // innermost. Here it is (1 x 3 + 1) x 2 + 1 = 9, entry 9 of 12, and its first slot is the hue
    // shift.
    table[3 * ((val * 3 + hue) * 2 + sat)] = 120;
    kVR_ColorDcpHueSatMap map;
    // Weight 1 with data 2 empty uses data 1 alone.
    ASSERT_TRUE(map.build(dims, table, {}, 1, 0));

    const double green[3] = {0, 1, 0};
    double out[3];
    // Green sits at hue 120 degrees, the second of three 120-degree divisions, with full
    // saturation and value, so it hits the changed entry and turns blue.
    throughMap(map, green, out);
    EXPECT_NEAR(out[0], 0, 1e-9);
    EXPECT_NEAR(out[1], 0, 1e-9);
    EXPECT_NEAR(out[2], 1, 1e-9);
    // Red, blue and grey lie on entries without a shift.
    const double others[][3] = {{1, 0, 0}, {0, 0, 1}, {0.5, 0.5, 0.5}};
    for (const auto &rgb : others) {
        throughMap(map, rgb, out);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(out[c], rgb[c], 1e-9);
    }
    struct Between
    {
        double rgb[3];
        double expected[3];
    };
    const Between between[] = {
        // Value 0.75: three quarters of the shift, hue 2 + 1.5 = 3.5.
        {{0, 0.75, 0}, {0, 0.375, 0.75}},
        // Saturation 0.5: half the shift, hue 3 (cyan).
        {{0.5, 1, 0.5}, {0.5, 1, 1}},
        // Hue 1.5 (hue index 0.75 of 3): three quarters of the shift, 1.5 + 1.5 = 3.
        {{0.5, 1, 0}, {0, 1, 1}},
    };
    for (const Between &b : between) {
        throughMap(map, b.rgb, out);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(out[c], b.expected[c], 1e-9) << b.rgb[0] << " " << b.rgb[1];
    }
}

TEST(ColorProfileDcpConversion, HueSatMapTablesThatAreNotUsed)
{
    kVR_ColorDcpHueSatMap map;
    // Two entries of three values each: six doubles.
    const QVector<double> six = uniformTable(2, 120, 1, 1);
    EXPECT_FALSE(map.build({2, 1, 1}, six, {}, 0, 0));            // one saturation division
    EXPECT_FALSE(map.build({0, 2, 1}, {}, {}, 0, 0));             // no hue division
    EXPECT_FALSE(map.build({1, 2, 0}, {}, {}, 0, 0));             // no value division
    EXPECT_FALSE(map.build({1, 2}, six, {}, 0, 0));               // two dimensions
    EXPECT_FALSE(map.build({1, 2, 1}, {}, {}, 0, 0));             // no data
    EXPECT_FALSE(map.build({1, 2, 2}, six, six, 0, 0));           // wrong lengths
    // Divisions whose product is beyond any array (or beyond 64 bits).
    const int big = std::numeric_limits<int>::max();
    EXPECT_FALSE(map.build({big, big, big}, six, {}, 0, 0));
    EXPECT_FALSE(map.build({1 << 30, 1 << 30, 4}, six, {}, 0, 0));
    // The map stays invalid after the failed builds above.
    EXPECT_FALSE(map.isValid());
    double xyz[3] = {0.2, 0.3, 0.4};
    // An invalid map leaves the XYZ unchanged.
    map.apply(xyz);
    EXPECT_EQ(xyz[0], 0.2);
    EXPECT_EQ(xyz[2], 0.4);
    // Data 2 of the wrong length leaves data 1 alone.
    EXPECT_TRUE(map.build({1, 2, 1}, six, uniformTable(3, 0, 1, 1), 0, 0));
}

TEST(ColorProfileDcpConversion, HueSatMapBlendsBothTablesByWeight)
{
    const QVector<int> dims = {1, 2, 1};
    const QVector<double> d1 = uniformTable(2, 120, 1, 1);
    const QVector<double> d2 = uniformTable(2, 0, 1, 0.5);
    for (double w1 : {0.0, 1.0, 0.25}) {
        kVR_ColorDcpHueSatMap map;
        ASSERT_TRUE(map.build(dims, d1, d2, w1, 0));
        const double rgb[3] = {0.6, 0.3, 0.1};
        double out[3];
        throughMap(map, rgb, out);
        // The value scales blend linearly: at w1 0.25 the scale is 0.25 + 0.75 x 0.5 = 0.625. A
        // hue shift keeps the largest component, so that maximum becomes 0.6 x 0.625 = 0.375.
        const double scale = w1 * 1 + (1 - w1) * 0.5;
        if (w1 == 1.0) {
            EXPECT_NEAR(out[0], 0.1, 1e-9);
            EXPECT_NEAR(out[1], 0.6, 1e-9);
            EXPECT_NEAR(out[2], 0.3, 1e-9);
        } else if (w1 == 0.0) {
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(out[c], rgb[c] * scale, 1e-9);
        } else {
            // The value scale blends linearly.
            EXPECT_NEAR(std::max(out[0], std::max(out[1], out[2])), 0.6 * scale, 1e-9);
        }
    }
}

TEST(ColorProfileDcpConversion, HueSatMapOfTheCalibrationsInTheConversion)
{
    // The identity camera matrix makes the XYZ the camera RGB; a ProPhoto
    // colour sent through shows the 120-degree shift of data 1 at a low
    // temperature and the identity of data 2 at a high one.
    const double rgb[3] = {0.5, 0.25, 0.125};
    double xyz[3];
    proPhotoToXyz(rgb, xyz);
    std::vector<unsigned> samples;
    for (double v : xyz)
        samples.push_back(unsigned(std::lround(v * 65535)));

    // Hue shifts: 120 degrees everywhere in data 1, 0 in data 2.
    DcpTestBuilder shifted;
    QVector<float> data1;
    QVector<float> data2;
    // 12 entries for the 6 x 2 x 1 divisions, three floats each, so 36 values in each table.
    for (int i = 0; i < 12; ++i) {
        data1 << 120 << 1 << 1;
        data2 << 0 << 1 << 1;
    }
    shifted.matrix(ColorMatrix1, identity)
        .matrix(ColorMatrix2, identity)
        .inlineShort(CalibrationIlluminant1, standardA)
        .inlineShort(CalibrationIlluminant2, d65)
        .longs(HueSatMapDims, {6, 2, 1})
        .floats(HueSatMapData1, data1)
        .floats(HueSatMapData2, data2)
        .inlineLong(HueSatMapEncoding, 0);
    const Profile profile = profileFrom(shifted);
    ASSERT_TRUE(profile);
    // The parsed table must keep all 36 values, or the map would not be used.
    ASSERT_EQ(profile->hueSatMapData1().size(), 36);

    const Image source = rgbImage(16, samples);
    const Image destination = xyzImage(1);
    struct Case
    {
        double temperature;
        double expected[3];
    };
    // 2000 K is below both calibrations, so data 1's 120-degree shift gives (b, r, g). 10000 K is
    // above both, so data 2 leaves the colour unchanged. The 1e-4 tolerance absorbs the 16-bit
    // quantisation on both ends.
    const Case cases[] = {{2000, {0.125, 0.5, 0.25}}, {10000, {0.5, 0.25, 0.125}}};
    for (const Case &c : cases) {
        profile->setTemperature(c.temperature);
        ASSERT_TRUE(profile->cameraToXyz(source.get(), destination.get(), nullptr));
        double out[3];
        xyzAt(*destination, 0, 0, out);
        double back[3];
        multiply(proPhoto, out, back);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(back[k], c.expected[k], 1e-4) << c.temperature;
    }
}

// ---------------------------------------------------------------------------
// Refusals

TEST(ColorProfileDcpConversion, RefusesMismatchesWithoutWriting)
{
    DcpTestBuilder b;
    b.matrix(ColorMatrix1, cameraMatrix).floats(ProfileToneCurve, {0, 0, 1, 1});
    const Profile rgbProfile = profileFrom(b);
    ASSERT_TRUE(rgbProfile);
    DcpTestBuilder mono;
    mono.floats(ProfileToneCurve, {0, 0, 1, 1});
    const Profile monoProfile = profileFrom(mono);
    ASSERT_TRUE(monoProfile);
    // Default-constructed, with no data, so it is the invalid profile of the cases below.
    const kVR_ColorProfileDCP invalidProfile;

    auto make = [](int w, int h, std::uint32_t space, int bits, int channels) {
        return Image(kVR_Color_createImage(w, h, space, bits, channels, 0, false));
    };
    const std::uint32_t rgb = kVR_Color_sigRgb;
    const std::uint32_t xyz = kVR_Color_sigXyz;
    const std::uint32_t one = kVR_Color_sig1Clr;
    struct Case
    {
        const char *name;
        const kVR_ColorProfileDCP *profile;
        Image source;
        Image destination;
    };
    // Each case differs from a valid call in one respect only: size, colour space, channel count,
    // bit depth or profile.
    Case cases[] = {
        {"wider destination", rgbProfile.get(), make(2, 2, rgb, 16, 3), make(3, 2, xyz, 16, 3)},
        {"shorter destination", rgbProfile.get(), make(2, 2, rgb, 16, 3), make(2, 1, xyz, 16, 3)},
        {"source not in the profile's space", rgbProfile.get(), make(2, 2, one, 16, 3),
         make(2, 2, xyz, 16, 3)},
        {"destination not XYZ", rgbProfile.get(), make(2, 2, rgb, 16, 3), make(2, 2, rgb, 16, 3)},
        {"four source channels", rgbProfile.get(), make(2, 2, rgb, 16, 4), make(2, 2, xyz, 16, 3)},
        {"two source channels", rgbProfile.get(), make(2, 2, rgb, 16, 2), make(2, 2, xyz, 16, 3)},
        {"float source", rgbProfile.get(), make(2, 2, rgb, 32, 3), make(2, 2, xyz, 16, 3)},
        {"8-bit destination", rgbProfile.get(), make(2, 2, rgb, 16, 3), make(2, 2, xyz, 8, 3)},
        {"float destination", rgbProfile.get(), make(2, 2, rgb, 16, 3), make(2, 2, xyz, 32, 3)},
        {"destination of two channels", rgbProfile.get(), make(2, 2, rgb, 16, 3),
         make(2, 2, xyz, 16, 2)},
        {"invalid profile", &invalidProfile, make(2, 2, one, 8, 1), make(2, 2, xyz, 16, 3)},
        {"monochrome profile, three channels", monoProfile.get(), make(2, 2, one, 8, 3),
         make(2, 2, xyz, 16, 3)},
    };
    auto forEachSample = [](kVR_ColorImage &image, const std::function<void(int, int, int)> &f) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                for (int k = 0; k < image.channelCount(); ++k)
                    f(y, x, k);
    };
    for (Case &c : cases) {
        ASSERT_TRUE(c.source && c.destination) << c.name;
        kVR_ColorImage &d = *c.destination;
        // Only 8- and 16-bit destinations are pre-filled with 77 and checked afterwards. Float
        // destinations are only required to be refused.
        const bool integer = d.is8Bit() || d.is16Bit();
        if (integer)
            forEachSample(d, [&](int y, int x, int k) { setSample(d, y, x, k, 77); });
        // The 77s must survive, so the checks have to happen before any write.
        EXPECT_FALSE(c.profile->cameraToXyz(c.source.get(), &d, nullptr)) << c.name;
        if (integer) {
            forEachSample(d, [&](int y, int x, int k) {
                EXPECT_EQ(sampleAt(d, y, x, k), 77u) << c.name;
            });
        }
    }

    const Image source = make(1, 1, rgb, 16, 3);
    const Image destination = make(1, 1, xyz, 16, 3);
    // A null source or destination is refused.
    EXPECT_FALSE(rgbProfile->cameraToXyz(nullptr, destination.get(), nullptr));
    EXPECT_FALSE(rgbProfile->cameraToXyz(source.get(), nullptr, nullptr));
    // Images without pixels of matching kinds: nothing to convert.
    EXPECT_TRUE(rgbProfile->cameraToXyz(make(0, 0, rgb, 16, 3).get(),
                                        make(0, 0, xyz, 16, 3).get(), nullptr));
}

TEST(ColorProfileDcpConversion, UnreadableProfileFilesConvertNothing)
{
    // Bytes whose directory lies outside: valid, but without matrices or curve.
    const QByteArray bytes("IIRC\xFF\x00\x00\x00", 8);
    // Parsing still yields a profile object. With neither colour matrix nor tone curve, even a
    // one-channel source is refused.
    const Profile profile(kVR_Color_newDcpFromData(bytes));
    ASSERT_TRUE(profile);
    Image source(kVR_Color_createImage(2, 1, kVR_Color_sig1Clr, 16, 1, 0, false));
    const Image destination = xyzImage(2);
    EXPECT_FALSE(profile->cameraToXyz(source.get(), destination.get(), nullptr));
}

TEST(ColorProfileDcpConversion, DamagedCurvesAndTablesStayInRange)
{
    // Non-finite values in the curve and the table must give some clamped
    // result, never an undefined index (the sanitizer build checks that).
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QVector<float> table;
    // Four entries for the 2 x 2 x 1 divisions, each holding NaN, +inf and -inf.
    for (int i = 0; i < 4; ++i)
        table << nan << inf << -inf;
    DcpTestBuilder b;
    b.matrix(ColorMatrix1, identity)
        .longs(HueSatMapDims, {2, 2, 1})
        .floats(HueSatMapData1, table)
        .floats(ProfileToneCurve, {0, nan, 0.5f, inf, 1, -inf})
        .inlineLong(HueSatMapEncoding, 1);
    const Profile profile = profileFrom(b);
    ASSERT_TRUE(profile);
    // Black, white and a mixed pixel reach the ends of both the curve and the table.
    const Image source = rgbImage(16, {0, 0, 0, 65535, 65535, 65535, 30000, 100, 64000});
    const Image destination = xyzImage(3);
    EXPECT_TRUE(profile->cameraToXyz(source.get(), destination.get(), nullptr));
    // Each output code must be at most 32768, XYZ 1.0, whatever the damaged curve and table
    // produce.
    for (int x = 0; x < 3; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(sampleAt(*destination, 0, x, c), 32768u);
}

} // namespace

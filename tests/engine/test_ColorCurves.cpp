/*
 * Tests the sRGB transfer curves and the RGB–HSV conversions. Known values and round trips are
 * checked, along with the joins of the piecewise sRGB segments. Hue is in sextant units from 0 to
 * 6 and wraps by whole turns. Grey, NaN-hue and null-output cases must still give defined results.
 */
#include "engine/kVR_ColorCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(ColorCurves, SrgbKnownValues)
{
    // 0.0031308 is the last point of the linear segment, with slope 12.92; 0.18 and 0.5 fall on
    // the power segment.
    const struct { double linear, encoded; } cases[] = {
        {0.0, 0.0},
        {1.0, 1.0},
        {0.0031308, 0.0031308 * 12.92},
        {0.18, 0.46135612950044164},
        {0.5, 0.7353569830524495},
    };
    for (const auto &c : cases) {
        EXPECT_NEAR(kVR_Color_srgbEncode(c.linear), c.encoded, 1e-12) << c.linear;
        EXPECT_NEAR(kVR_Color_srgbDecode(c.encoded), c.linear, 1e-7) << c.encoded;
    }
    // Both segments meet at the break points.
    EXPECT_NEAR(kVR_Color_srgbEncode(0.0031308 + 1e-12), 0.0031308 * 12.92, 1e-7);
    // The decode break is the encode break times the slope: 0.0031308 × 12.92 = 0.040449936.
    EXPECT_NEAR(kVR_Color_srgbDecode(0.040449936 + 1e-12), 0.040449936 / 12.92, 1e-8);
    for (double x = 0; x <= 1.0; x += 0.01)
        EXPECT_NEAR(kVR_Color_srgbDecode(kVR_Color_srgbEncode(x)), x, 1e-7);
}

TEST(ColorCurves, HsvOfPrimariesAndGreys)
{
    // Hue counts sextants: red 0, yellow 1, green 2, cyan 3, blue 4, magenta 5. For (0.8, 0.4,
    // 0.2), max 0.8 and min 0.2 give s = 0.6 / 0.8 = 0.75 and h = (g - b) / 0.6 = 1/3.
    const struct { double r, g, b, h, s, v; } cases[] = {
        {1, 0, 0, 0, 1, 1},       {1, 1, 0, 1, 1, 1},   {0, 1, 0, 2, 1, 1},
        {0, 1, 1, 3, 1, 1},       {0, 0, 1, 4, 1, 1},   {1, 0, 1, 5, 1, 1},
        {1, 0, 0.5, 5.5, 1, 1},   {0.5, 0.5, 0.5, 0, 0, 0.5},
        {0, 0, 0, 0, 0, 0},       {0.8, 0.4, 0.2, 1.0 / 3.0, 0.75, 0.8},
    };
    for (const auto &c : cases) {
        double h = -1, s = -1, v = -1;
        kVR_Color_rgbToHsv(c.r, c.g, c.b, &h, &s, &v);
        EXPECT_NEAR(h, c.h, 1e-12) << c.r << c.g << c.b;
        EXPECT_NEAR(s, c.s, 1e-12);
        EXPECT_NEAR(v, c.v, 1e-12);
        double r, g, b;
        kVR_Color_hsvToRgb(h, s, v, &r, &g, &b);
        EXPECT_NEAR(r, c.r, 1e-12);
        EXPECT_NEAR(g, c.g, 1e-12);
        EXPECT_NEAR(b, c.b, 1e-12);
    }
    // Null hue and saturation outputs are skipped while value is still written.
    double v = -1;
    kVR_Color_rgbToHsv(0.2, 0.9, 0.4, nullptr, nullptr, &v);
    EXPECT_EQ(v, 0.9);
}

TEST(ColorCurves, HsvHueWraps)
{
    double r0, g0, b0, r, g, b;
    kVR_Color_hsvToRgb(0.5, 0.6, 0.9, &r0, &g0, &b0);
    // Each hue differs from 0.5 by a whole number of turns of 6, so all must give the same colour.
    for (double hue : {6.5, -5.5, 12.5, -11.5}) {
        kVR_Color_hsvToRgb(hue, 0.6, 0.9, &r, &g, &b);
        EXPECT_NEAR(r, r0, 1e-12) << hue;
        EXPECT_NEAR(g, g0, 1e-12) << hue;
        EXPECT_NEAR(b, b0, 1e-12) << hue;
    }
    // A hue a hair below 0 wraps to 6.0 exactly in doubles; it stays red.
    kVR_Color_hsvToRgb(-1e-17, 1, 1, &r, &g, &b);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(b, 0);
    // No hue at all gives a defined colour, never an out-of-range sextant.
    kVR_Color_hsvToRgb(std::numeric_limits<double>::quiet_NaN(), 1, 1, &r, &g, &b);
    EXPECT_EQ(r, 1);
    // Zero or negative saturation is grey.
    kVR_Color_hsvToRgb(3.3, 0, 0.4, &r, &g, &b);
    EXPECT_EQ(r, 0.4);
    EXPECT_EQ(g, 0.4);
    EXPECT_EQ(b, 0.4);
    kVR_Color_hsvToRgb(3.3, -1, 0.7, &r, &g, &b);
    EXPECT_EQ(g, 0.7);
}

} // namespace

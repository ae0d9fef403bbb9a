#include "engine/kVR_ColorConversion.h"
#include "engine/kVR_ColorRound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using kVR_ColorimetryIF::LabColor;

const double d50[3] = {0.96422, 1.0, 0.82521};
const double d50Percent[3] = {96.422, 100.0, 82.521};

TEST(ColorConversion, LabToXyzFixedPoints)
{
    double xyz[3];
    kVR_Color_labToXyz({0, 0, 0}, d50, xyz);
    for (double v : xyz)
        EXPECT_NEAR(v, 0.0, 1e-15);

    kVR_Color_labToXyz({100, 0, 0}, d50, xyz);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(xyz[i], d50[i], 1e-15);

    // L* = 8 is the border of the cube and the linear segment: both give
    // Y = (6/29)^3 of the white.
    kVR_Color_labToXyz({8, 0, 0}, d50, xyz);
    EXPECT_NEAR(xyz[1], 0.008856451679035631, 1e-12);
    const double f = 24.0 / 116.0;
    EXPECT_NEAR(f * f * f, f * 0.12841854934601665 - 0.017712903358071262, 1e-12);
    // Just below and above the border, the two branches join smoothly.
    double below[3], above[3];
    kVR_Color_labToXyz({8 - 1e-9, 0, 0}, d50, below);
    kVR_Color_labToXyz({8 + 1e-9, 0, 0}, d50, above);
    EXPECT_NEAR(below[1], xyz[1], 1e-11);
    EXPECT_NEAR(above[1], xyz[1], 1e-11);
}

TEST(ColorConversion, KnownLabValues)
{
    // Values worked out by hand from the CIE definitions with the D50 white.
    const struct { LabColor lab; double xyz[3]; } cases[] = {
        {{50, 0, 0}, {0.96422 * 0.18418651851244416, 0.18418651851244416,
                      0.82521 * 0.18418651851244416}},
        // a* = 500 (fx - fy) with fy = 0.5: fx = 0.6, X = 0.216 Xw.
        {{42, 50, 0}, {0.96422 * 0.216, 0.125, 0.82521 * 0.125}},
        // fz = fy - b/200 = 0.5 - 0.1 = 0.4, Z = 0.064 Zw.
        {{42, 0, 20}, {0.96422 * 0.125, 0.125, 0.82521 * 0.064}},
    };
    for (const auto &c : cases) {
        double xyz[3];
        kVR_Color_labToXyz(c.lab, d50, xyz);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(xyz[i], c.xyz[i], 1e-12) << c.lab.L << " " << i;
        const LabColor back = kVR_Color_xyzToLab(c.xyz, d50);
        EXPECT_NEAR(back.L, c.lab.L, 1e-9);
        EXPECT_NEAR(back.a, c.lab.a, 1e-9);
        EXPECT_NEAR(back.b, c.lab.b, 1e-9);
    }
}

TEST(ColorConversion, RoundTripsInBothScales)
{
    for (double L = 0; L <= 100; L += 12.5)
        for (double a = -120; a <= 120; a += 40)
            for (double b = -120; b <= 120; b += 40) {
                const LabColor lab{L, a, b};
                double xyz[3], xyz100[3];
                kVR_Color_labToXyz(lab, d50, xyz);
                kVR_Color_labToXyz100(lab, d50Percent, xyz100);
                for (int i = 0; i < 3; ++i)
                    EXPECT_NEAR(xyz100[i], 100.0 * xyz[i], 1e-9);
                const LabColor back = kVR_Color_xyzToLab(xyz, d50);
                const LabColor back100 = kVR_Color_xyzToLab100(xyz100, d50Percent);
                // The linear segment uses 7.787 and its rounded inverse, so
                // the round trip there is good to about 1e-6.
                for (const LabColor &r : {back, back100}) {
                    EXPECT_NEAR(r.L, L, 1e-5);
                    EXPECT_NEAR(r.a, a, 1e-5);
                    EXPECT_NEAR(r.b, b, 1e-5);
                }
            }
}

TEST(ColorConversion, XyzToLabDoesNotClamp)
{
    const double bright[3] = {2 * 0.96422, 2.0, 2 * 0.82521};
    const LabColor lab = kVR_Color_xyzToLab(bright, d50);
    EXPECT_NEAR(lab.L, 116.0 * std::cbrt(2.0) - 16.0, 1e-9);
    EXPECT_NEAR(lab.a, 0.0, 1e-9);

    const double negative[3] = {0.0, -0.01, 0.0};
    EXPECT_LT(kVR_Color_xyzToLab(negative, d50).L, 0.0);
}

TEST(ColorConversion, Encoders)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct { double v; std::uint16_t unit; std::uint16_t percent; } cases[] = {
        // unit scale value v, percent scale value 100 v
        {1.0, 0x8000, 0x8000},
        {0.5, 0x4000, 0x4000},
        {-0.1, 0, 0},
        {2.5, 0xFFFF, 0xFFFF},
        {1.0 + 32767.0 / 32768.0, 0xFFFF, 0xFFFF},
        {0.0, 0, 0},
        {1.0 / 65536.0, 1, 1},                   // exactly half a step rounds up
        {0.999 / 65536.0, 0, 0},
        {1e300, 0xFFFF, 0xFFFF},                  // far beyond an int
        {-1e300, 0, 0},
        {inf, 0xFFFF, 0xFFFF},
        {-inf, 0, 0},
        {nan, 0, 0},
    };
    for (const auto &c : cases) {
        const double xyz[3] = {c.v, c.v, c.v};
        std::uint16_t x = 7, y = 7, z = 7;
        kVR_Color_encodeXyz(xyz, &x, &y, &z);
        EXPECT_EQ(x, c.unit) << c.v;
        EXPECT_EQ(y, c.unit) << c.v;
        EXPECT_EQ(z, c.unit) << c.v;
        const double xyz100[3] = {100 * c.v, 100 * c.v, 100 * c.v};
        kVR_Color_encodeXyz100(xyz100, &x, &y, &z);
        EXPECT_EQ(x, c.percent) << c.v;
    }

    // Components are independent, and a null output skips its component.
    const double mixed[3] = {1.0, 0.5, -0.1};
    std::uint16_t x = 7, z = 7;
    kVR_Color_encodeXyz(mixed, &x, nullptr, &z);
    EXPECT_EQ(x, 0x8000);
    EXPECT_EQ(z, 0);
    std::uint16_t y = 7;
    kVR_Color_encodeXyz(mixed, nullptr, &y, nullptr);
    EXPECT_EQ(y, 0x4000);
}

TEST(ColorRound, HalvesAwayFromZero)
{
    const struct { double x, r; } cases[] = {
        {2.5, 3},   {-2.5, -3}, {2.4999, 2}, {-2.4999, -2}, {0.5, 1},
        {-0.5, -1}, {1.0, 1},   {-1.0, -1},  {7.51, 8},     {-7.51, -8},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kVR_Color_round(c.x), c.r) << c.x;

    // Zero and small negatives give negative zero.
    EXPECT_EQ(kVR_Color_round(0.0), 0.0);
    EXPECT_TRUE(std::signbit(kVR_Color_round(0.0)));
    EXPECT_TRUE(std::signbit(kVR_Color_round(-0.2)));
    EXPECT_FALSE(std::signbit(kVR_Color_round(0.2)));
    EXPECT_TRUE(std::isnan(kVR_Color_round(std::numeric_limits<double>::quiet_NaN())));
}

} // namespace

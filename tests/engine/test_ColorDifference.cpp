#include "engine/kVR_ColorDifference.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using kVR_ColorimetryIF::LabColor;

// CIEDE2000 reference pairs of G. Sharma, W. Wu and E. N. Dalal, "The CIEDE2000
// color-difference formula: implementation notes, supplementary test data, and
// mathematical observations", Color Res. Appl. 30 (2005) 21-30, Table I:
// the colours, the intermediate SL, SC, SH, C1', C2' and the difference.
struct SharmaPair
{
    int pair;
    LabColor c1, c2;
    double cp1, cp2; // C'
    double SL, SC, SH;
    double dE;
    // Pair 10 has its two hue angles h1', h2' exactly 180 degrees apart, on
    // the discontinuity of the mean hue. In double precision |h1' - h2'|
    // comes out as 180 - 3e-14 and the published 7.1792 follows; with the
    // inputs rounded to single precision it is 180 + 3e-14, the mean hue
    // takes the other branch and the result is 7.2195 (the value of pairs 11
    // and 12). Either side of the jump is accepted for that pair, each to 1e-4.
    double dEOtherBranch = 0.0;
};

const SharmaPair sharmaPairs[] = {
    {1, {50.0, 2.6772, -79.7751}, {50.0, 0.0, -82.7485}, 79.8200, 82.7485, 1.0, 4.6578, 1.8421, 2.0425},
    {2, {50.0, 3.1571, -77.2803}, {50.0, 0.0, -82.7485}, 77.3448, 82.7485, 1.0, 4.6021, 1.8216, 2.8615},
    {3, {50.0, 2.8361, -74.0200}, {50.0, 0.0, -82.7485}, 74.0743, 82.7485, 1.0, 4.5285, 1.8074, 3.4412},
    {4, {50.0, -1.3802, -84.2814}, {50.0, 0.0, -82.7485}, 84.2927, 82.7485, 1.0, 4.7584, 1.9217, 1.0000},
    {5, {50.0, -1.1848, -84.8006}, {50.0, 0.0, -82.7485}, 84.8089, 82.7485, 1.0, 4.7700, 1.9218, 1.0000},
    {6, {50.0, -0.9009, -85.5211}, {50.0, 0.0, -82.7485}, 85.5258, 82.7485, 1.0, 4.7862, 1.9217, 1.0000},
    {7, {50.0, 0.0, 0.0}, {50.0, -1.0, 2.0}, 0.0, 2.5, 1.0, 1.0562, 1.0229, 2.3669},
    {8, {50.0, -1.0, 2.0}, {50.0, 0.0, 0.0}, 2.5, 0.0, 1.0, 1.0562, 1.0229, 2.3669},
    {9, {50.0, 2.49, -0.001}, {50.0, -2.49, 0.0009}, 3.7346, 3.7346, 1.0, 1.1681, 1.0404, 7.1792},
    {10, {50.0, 2.49, -0.001}, {50.0, -2.49, 0.0010}, 3.7346, 3.7346, 1.0, 1.1681, 1.0404, 7.1792, 7.2195},
    {11, {50.0, 2.49, -0.001}, {50.0, -2.49, 0.0011}, 3.7346, 3.7346, 1.0, 1.1681, 1.0346, 7.2195},
    {12, {50.0, 2.49, -0.001}, {50.0, -2.49, 0.0012}, 3.7346, 3.7346, 1.0, 1.1681, 1.0346, 7.2195},
    {13, {50.0, -0.001, 2.49}, {50.0, 0.0009, -2.49}, 2.4900, 2.4900, 1.0, 1.1121, 1.0365, 4.8045},
    {14, {50.0, -0.001, 2.49}, {50.0, 0.0010, -2.49}, 2.4900, 2.4900, 1.0, 1.1121, 1.0365, 4.8045},
    {15, {50.0, -0.001, 2.49}, {50.0, 0.0011, -2.49}, 2.4900, 2.4900, 1.0, 1.1121, 1.0493, 4.7461},
    {16, {50.0, 2.5, 0.0}, {50.0, 0.0, -2.5}, 3.7496, 2.5000, 1.0, 1.1406, 1.0396, 4.3065},
    {17, {50.0, 2.5, 0.0}, {73.0, 25.0, -18.0}, 3.4569, 38.9743, 1.1608, 1.9547, 1.4599, 27.1492},
    {18, {50.0, 2.5, 0.0}, {61.0, -5.0, 29.0}, 3.4954, 29.8307, 1.0640, 1.7498, 1.1612, 22.8977},
    {19, {50.0, 2.5, 0.0}, {56.0, -27.0, -3.0}, 3.5514, 38.4728, 1.0251, 1.9455, 1.2055, 31.9030},
    {20, {50.0, 2.5, 0.0}, {58.0, 24.0, 15.0}, 3.5244, 37.0102, 1.0400, 1.9120, 1.3353, 19.4535},
    {21, {50.0, 2.5, 0.0}, {50.0, 3.1736, 0.5854}, 3.7494, 4.7954, 1.0, 1.1923, 1.0808, 1.0000},
    {22, {50.0, 2.5, 0.0}, {50.0, 3.2972, 0.0}, 3.7493, 4.9450, 1.0, 1.1956, 1.0861, 1.0000},
    {23, {50.0, 2.5, 0.0}, {50.0, 1.8634, 0.5757}, 3.7497, 2.8536, 1.0, 1.1486, 1.0604, 1.0000},
    {24, {50.0, 2.5, 0.0}, {50.0, 3.2592, 0.3350}, 3.7493, 4.8994, 1.0, 1.1946, 1.0836, 1.0000},
    {25, {60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 49.7590, 52.2238, 1.1427, 3.2946, 1.9951, 1.2644},
    {26, {63.0109, -31.0961, -5.8663}, {62.8187, -29.7946, -4.0864}, 33.1427, 31.5202, 1.1831, 2.4549, 1.4560, 1.2630},
    {27, {61.2901, 3.7196, -5.3901}, {61.4292, 2.2480, -4.9620}, 7.7487, 5.9950, 1.1586, 1.3092, 1.0717, 1.8731},
    {28, {35.0831, -44.1164, 3.7933}, {35.0232, -40.0716, 1.5901}, 44.5557, 40.3550, 1.2148, 2.9105, 1.6476, 1.8645},
    {29, {22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 50.8532, 45.1317, 1.4014, 3.1597, 1.2617, 2.0373},
    {30, {36.4612, 47.8580, 18.3852}, {36.2715, 50.5065, 21.2231}, 51.3256, 54.8444, 1.1943, 3.3888, 1.7357, 1.4146},
    {31, {90.8027, -2.0831, 1.4410}, {91.1528, -1.6435, 0.0447}, 3.4408, 2.4655, 1.6110, 1.1329, 1.0511, 1.4441},
    {32, {90.9257, -0.5406, -0.9208}, {88.6381, -0.8985, -0.7239}, 1.2270, 1.5298, 1.5930, 1.0620, 1.0288, 1.5381},
    {33, {6.7747, -0.2908, -2.4247}, {5.8714, -0.0985, -2.2286}, 2.4636, 2.2335, 1.6517, 1.1057, 1.0337, 0.6377},
    {34, {2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 1.1412, 0.5596, 1.7246, 1.0383, 1.0100, 0.9082},
};

TEST(ColorDifference, Ciede2000ReferencePairs)
{
    for (const SharmaPair &p : sharmaPairs) {
        SCOPED_TRACE(p.pair);
        double dL = 0, dC = 0, dH = 0;
        const double de = kVR_Color_deltaE(p.c1, p.c2, kVR_Color_deltaE2000, &dL, &dC, &dH);
        // The published values have four decimals.
        if (p.dEOtherBranch != 0.0 && std::fabs(de - p.dE) > 1e-4)
            EXPECT_NEAR(de, p.dEOtherBranch, 1e-4);
        else
            EXPECT_NEAR(de, p.dE, 1e-4);
        // The symmetric formula gives the same difference the other way round.
        EXPECT_NEAR(kVR_Color_deltaE(p.c2, p.c1, kVR_Color_deltaE2000), de, 1e-9);

        // The weighted parts, colour 1 relative to colour 2, from the table's
        // intermediate values. Their rounding to four decimals allows about
        // 5e-5 on each value, scaled by the sizes involved.
        const double refDL = (p.c1.L - p.c2.L) / p.SL;
        const double tolL = 1e-4 + std::fabs(refDL) * 1e-4;
        EXPECT_NEAR(dL, refDL, tolL);
        const double refDC = (p.cp1 - p.cp2) / p.SC;
        const double tolC = 2e-4 + std::fabs(refDC) * 1e-4;
        EXPECT_NEAR(dC, refDC, tolC);
        // The difference is the weighted sum of the parts (RT mixes C and H,
        // so only the bound |dH| <= dE + |dC| is exact without RT).
        EXPECT_LE(std::fabs(dH), de + std::fabs(dC) + 1e-6);
    }
}

TEST(ColorDifference, HandCheckedCie76AndCie94)
{
    // Mode 0: (50, 3, 4) against (50, 0, 5): sqrt(9 + 1) = 3.16228.
    // C1 = 5, C2 = 5, h1 = 53.1301 deg, h2 = 90 deg.
    double dL = 1, dC = 1, dH = 1;
    EXPECT_NEAR(kVR_Color_deltaE({50, 3, 4}, {50, 0, 5}, kVR_Color_deltaE76, &dL, &dC, &dH),
                std::sqrt(10.0), 1e-5);
    EXPECT_EQ(dL, 0.0);
    EXPECT_NEAR(dC, 0.0, 1e-6);
    EXPECT_NEAR(dH, 53.130102 - 90.0, 1e-3);

    // Mode 0 hue angles in every quadrant and on the axes, against (50, 0, 0)
    // whose hue is 0: dH is the hue of colour 1 in degrees.
    const struct { double a, b, hue; } hues[] = {
        {1, 1, 45},  {-1, 1, 135}, {-1, -1, 225}, {1, -1, 315},
        {0, 2, 90},  {0, -2, 270}, {-3, 0, 180},  {3, 0, 0},
    };
    for (const auto &h : hues) {
        kVR_Color_deltaE({50, h.a, h.b}, {50, 0, 0}, kVR_Color_deltaE76, nullptr, nullptr, &dH);
        EXPECT_NEAR(dH, h.hue, 1e-3) << h.a << " " << h.b;
    }

    // Mode 1: (50, 10, 0) against (50, 0, 10). C1 = C2 = 10, Cm = 10,
    // SC = 1.45, SH = 1.15, dH^2 = 2 * (100 - 0 - 0) = 200.
    EXPECT_NEAR(kVR_Color_deltaE({50, 10, 0}, {50, 0, 10}, kVR_Color_deltaE94, &dL, &dC, &dH),
                std::sqrt(200.0) / 1.15, 1e-5);
    EXPECT_EQ(dL, 0.0);
    EXPECT_NEAR(dC, 0.0, 1e-6);
    EXPECT_NEAR(dH, std::sqrt(200.0) / 1.15, 1e-5);

    // Mode 1 with a lightness and a chroma difference: (60, 30, 40) against
    // (50, 6, 8): C1 = 50, C2 = 10, Cm = sqrt(500), dH^2 = 2 (500 - 180 - 320) = 0.
    const double cm = std::sqrt(500.0);
    const double sc = 1 + 0.045 * cm;
    EXPECT_NEAR(kVR_Color_deltaE({60, 30, 40}, {50, 6, 8}, kVR_Color_deltaE94, &dL, &dC, &dH),
                std::sqrt(100.0 + (40.0 / sc) * (40.0 / sc)), 1e-4);
    EXPECT_NEAR(dL, 10.0, 1e-6);
    EXPECT_NEAR(dC, 40.0 / sc, 1e-5);
    EXPECT_NEAR(dH, 0.0, 1e-2);
}

TEST(ColorDifference, ModeThreeSwitchesOffTheLightnessWeighting)
{
    // Same a*, b*, lightness only: mode 3 is the plain lightness difference.
    const LabColor dark1{10, 5, 5}, dark2{14, 5, 5};
    const double m2 = kVR_Color_deltaE(dark1, dark2, kVR_Color_deltaE2000);
    const double m3 = kVR_Color_deltaE(dark1, dark2, kVR_Color_deltaE2000NoSL);
    EXPECT_NEAR(m3, 4.0, 1e-6);
    EXPECT_GT(m3, m2);
    const double l50 = (12.0 - 50.0) * (12.0 - 50.0);
    EXPECT_NEAR(m2, 4.0 / (1 + 0.015 * l50 / std::sqrt(20 + l50)), 1e-6);

    // Mean L* of 50: SL = 1, both modes agree.
    const LabColor mid1{48, 20, -10}, mid2{52, 25, -5};
    EXPECT_DOUBLE_EQ(kVR_Color_deltaE(mid1, mid2, kVR_Color_deltaE2000),
                     kVR_Color_deltaE(mid1, mid2, kVR_Color_deltaE2000NoSL));
}

TEST(ColorDifference, UnknownModesAreCiede2000)
{
    const LabColor c1{40, 12, -30}, c2{45, 8, -25};
    const double reference = kVR_Color_deltaE(c1, c2, kVR_Color_deltaE2000);
    for (int mode : {7, 4, -1, 100})
        EXPECT_EQ(kVR_Color_deltaE(c1, c2, mode), reference) << mode;
}

TEST(ColorDifference, EqualColoursGiveZeroInEveryMode)
{
    const LabColor colours[] = {{0, 0, 0}, {50, 0, 0}, {62.5, -40.25, 17}, {100, 0, 0},
                                {35, 0, -60}};
    for (const LabColor &c : colours)
        for (int mode = 0; mode <= 3; ++mode) {
            double dL = 1, dC = 1, dH = 1;
            EXPECT_EQ(kVR_Color_deltaE(c, c, mode, &dL, &dC, &dH), 0.0) << mode;
            EXPECT_EQ(dL, 0.0);
            EXPECT_EQ(dC, 0.0);
            EXPECT_EQ(dH, 0.0);
        }
}

TEST(ColorDifference, InputsAreRoundedToSinglePrecision)
{
    // Colours that differ only below single precision are equal.
    const LabColor c1{50.0, 10.0, 10.0};
    const LabColor c2{50.0 + 1e-7, 10.0 - 1e-7, 10.0};
    for (int mode = 0; mode <= 3; ++mode)
        EXPECT_EQ(kVR_Color_deltaE(c1, c2, mode), 0.0) << mode;
}

} // namespace

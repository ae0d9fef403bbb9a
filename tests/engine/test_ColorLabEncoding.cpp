/*
 * Checks the 16-bit Lab encoding against fixed codes and its handling of NaN, and checks that
 * decoding an encoded colour lands within half a code step of the input.
 */
#include "engine/kVR_ColorLabEncoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using kVR_ColorimetryIF::LabColor;

TEST(ColorLabEncoding, KnownCodes)
{
    // L maps 0..100 onto 0..65535, and a and b map -128..127 onto 0..65535 at 257 codes per unit,
    // so a = 0 gives 128 × 257 = 32896; values outside those ranges are clipped.
    const struct { LabColor lab; std::uint16_t code[3]; } cases[] = {
        {{0, 0, 0}, {0, 32896, 32896}},
        {{100, 0, 0}, {65535, 32896, 32896}},
        {{50, -128, 127}, {32768, 0, 65535}},
        {{120, -500, 500}, {65535, 0, 65535}}, // clipped
        {{-5, 0, 0}, {0, 32896, 32896}},
    };
    for (const auto &c : cases) {
        std::uint16_t out[3];
        kVR_Color_encodeLab16(c.lab, out);
        EXPECT_EQ(out[0], c.code[0]);
        EXPECT_EQ(out[1], c.code[1]);
        EXPECT_EQ(out[2], c.code[2]);
    }
}

TEST(ColorLabEncoding, NanEncodesAsZero)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::uint16_t out[3] = {1, 1, 1};
    kVR_Color_encodeLab16({nan, nan, nan}, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0);
}

TEST(ColorLabEncoding, RoundTripWithinHalfAStep)
{
    for (double L = 0; L <= 100; L += 7.3)
        for (double a = -128; a <= 127; a += 13.1)
            for (double b = -128; b <= 127; b += 17.7) {
                std::uint16_t code[3];
                kVR_Color_encodeLab16({L, a, b}, code);
                const LabColor back = kVR_Color_decodeLab16(code);
                // Half a step: L's step is 100 / 65535, and the step of a and b is 255 / 65535.
                EXPECT_NEAR(back.L, L, 50.0 / 65535.0 + 1e-12);
                EXPECT_NEAR(back.a, a, 127.5 / 65535.0 + 1e-12);
                EXPECT_NEAR(back.b, b, 127.5 / 65535.0 + 1e-12);
            }
    // 32896 is the code of a = b = 0, so this pixel must decode as neutral.
    const std::uint16_t neutral[3] = {32768, 32896, 32896};
    const LabColor n = kVR_Color_decodeLab16(neutral);
    EXPECT_NEAR(n.a, 0.0, 1e-3);
    EXPECT_NEAR(n.b, 0.0, 1e-3);
}

} // namespace

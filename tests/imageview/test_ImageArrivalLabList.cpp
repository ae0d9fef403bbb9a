// A Lab list read back gives, bit for bit, what the colorimetry's own
// XYZ-to-Lab conversion gives for the 16-bit values it keeps.

#include "engine/kVR_ColorConversion.h"
#include "imageview/kVR_Tarvel_ImageArrival.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

const double d50[3] = {0.96422, 1.0, 0.82521};

TEST(ImageArrivalLabList, EveryXyzValueReadsAsTheConversionGivesIt)
{
    // Every 16-bit value on each axis, beside values of the other two that
    // put the triple in the dark toe, in mid tones and above the white.
    const std::uint16_t others[] = {0, 37, 290, 16384, 32768, 65535};
    for (int axis = 0; axis < 3; ++axis) {
        for (std::uint16_t other : others) {
            std::vector<std::uint16_t> values;
            values.reserve(65536 * 3);
            for (int code = 0; code < 65536; ++code) {
                std::uint16_t triple[3] = {other, std::uint16_t(65535 - other), other};
                triple[axis] = std::uint16_t(code);
                values.insert(values.end(), triple, triple + 3);
            }
            kVR_Tarvel_ImageArrival::LabList list;
            list.appendXyz16(values.data(), 65536);
            ASSERT_EQ(list.size(), 65536);
            const QList<kVR_ColorimetryIF::LabColor> all = list.toList();
            ASSERT_EQ(all.size(), 65536);
            int differing = 0;
            for (int i = 0; i < 65536; ++i) {
                const double v[3] = {values[std::size_t(i) * 3] / 32768.0,
                                     values[std::size_t(i) * 3 + 1] / 32768.0,
                                     values[std::size_t(i) * 3 + 2] / 32768.0};
                const kVR_ColorimetryIF::LabColor expected = kVR_Color_xyzToLab(v, d50);
                const kVR_ColorimetryIF::LabColor read = list.at(i);
                if (read.L != expected.L || read.a != expected.a || read.b != expected.b ||
                    all.at(i).L != expected.L || all.at(i).a != expected.a ||
                    all.at(i).b != expected.b)
                    ++differing;
            }
            EXPECT_EQ(differing, 0) << "axis " << axis << ", other values " << other;
        }
    }
}

} // namespace

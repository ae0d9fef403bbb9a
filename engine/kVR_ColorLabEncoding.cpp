/*
 * Converts L*a*b* to and from the 16-bit encoding. Encoding rounds half up and clips; decoding is
 * the exact inverse scale.
 */
#include "kVR_ColorLabEncoding.h"

#include <cmath>

namespace {

std::uint16_t quantise(double v)
{
    // Anything not above zero, NaN included, gives 0, and anything from 65535 up gives 65535.
    if (!(v > 0.0)) // also NaN
        return 0;
    if (v >= 65535.0)
        return 65535;
    return std::uint16_t(std::floor(v + 0.5));
}

} // namespace

void kVR_Color_encodeLab16(const kVR_ColorimetryIF::LabColor &lab, std::uint16_t *out)
{
    out[0] = quantise(lab.L * 65535.0 / 100.0);
    // a* = 0 gives 128 x 65535 / 255 = 32896 exactly.
    out[1] = quantise((lab.a + 128.0) * 65535.0 / 255.0);
    out[2] = quantise((lab.b + 128.0) * 65535.0 / 255.0);
}

kVR_ColorimetryIF::LabColor kVR_Color_decodeLab16(const std::uint16_t *in)
{
    kVR_ColorimetryIF::LabColor lab;
    lab.L = in[0] * 100.0 / 65535.0;
    lab.a = in[1] * 255.0 / 65535.0 - 128.0;
    lab.b = in[2] * 255.0 / 65535.0 - 128.0;
    return lab;
}

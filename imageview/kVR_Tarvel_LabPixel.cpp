/*
 * Rounds each 0..1 value to a 16-bit sample and decodes the three with the engine's Lab decoder.
 */
#include "kVR_Tarvel_LabPixel.h"

#include "engine/kVR_ColorLabEncoding.h"

#include <cmath>
#include <cstdint>

namespace {

std::uint16_t sample16(double v)
{
    if (!(v > 0.0)) // also NaN
        return 0;
    if (v >= 1.0)
        return 65535;
    // Rounds half up: 0.5 gives 32768.
    return std::uint16_t(std::floor(v * 65535.0 + 0.5));
}

} // namespace

kVR_ColorimetryIF::LabColor kVR_Tarvel_labOfPixel(double v0, double v1, double v2)
{
    const std::uint16_t samples[3] = {sample16(v0), sample16(v1), sample16(v2)};
    return kVR_Color_decodeLab16(samples);
}

/*
 * Implements the CIE L*a*b* forward and inverse functions and the ICC 16-bit XYZ encoding.
 * xyzToLab applies labF to each ratio of XYZ to the white, labToXyz inverts that through labRatio,
 * and the percent-scale variants divide by 100, call the unit-scale ones and scale back. Encoding
 * multiplies by the value of one unit and clamps through encode16.
 */
#include "kVR_ColorConversion.h"

#include "kVR_ColorRound.h"

#include <cmath>

namespace {

// (6/29)^3: below it the CIE functions run on their linear segment.
const double epsilon = 0.008856451679035631;

// Inverse of kVR_Color_labF: the cube when it lies above epsilon, else the linear segment
// inverted. Example: f = 1 gives 1, f = 16/116 gives about 0.
double labRatio(double f)
{
    const double f3 = f * f * f;
    if (f3 > epsilon)
        return f3;
    // (f - 16/116) / 7.787
    return f * 0.12841854934601665 - 0.017712903358071262;
}

// Clamps before converting, so that huge, infinite and NaN values never reach
// the integer conversion.
std::uint16_t encode16(double v)
{
    const double r = kVR_Color_round(v);
    // !(r > 0.0) catches negatives, zero and NaN in one test.
    if (!(r > 0.0))
        return 0;
    if (r >= 65535.0)
        return 65535;
    return std::uint16_t(r);
}

void encode(const double *xyz, double scale, std::uint16_t *x, std::uint16_t *y, std::uint16_t *z)
{
    if (x)
        *x = encode16(xyz[0] * scale);
    if (y)
        *y = encode16(xyz[1] * scale);
    if (z)
        *z = encode16(xyz[2] * scale);
}

} // namespace

double kVR_Color_labF(double t)
{
    if (t > epsilon)
        return std::cbrt(t);
    // The linear toe gives 16/116 at t = 0, so 116 * fY - 16 makes L* exactly 0 for black.
    return 7.787037037037037 * t + 0.13793103448275862;
}

void kVR_Color_labToXyz(const kVR_ColorimetryIF::LabColor &lab, const double *white, double *xyz)
{
    // Example: L = 100 and a = b = 0 give fx = fy = fz = 1, so xyz comes out equal to the white
    // point.
    const double fy = (lab.L + 16.0) / 116.0;
    const double fx = fy + lab.a / 500.0;
    const double fz = fy - lab.b / 200.0;
    xyz[0] = labRatio(fx) * white[0];
    xyz[1] = labRatio(fy) * white[1];
    xyz[2] = labRatio(fz) * white[2];
}

kVR_ColorimetryIF::LabColor kVR_Color_xyzToLab(const double *xyz, const double *white)
{
    const double fX = kVR_Color_labF(xyz[0] / white[0]);
    const double fY = kVR_Color_labF(xyz[1] / white[1]);
    const double fZ = kVR_Color_labF(xyz[2] / white[2]);
    kVR_ColorimetryIF::LabColor lab;
    lab.L = 116.0 * fY - 16.0;
    lab.a = 500.0 * (fX - fY);
    lab.b = 200.0 * (fY - fZ);
    return lab;
}

void kVR_Color_labToXyz100(const kVR_ColorimetryIF::LabColor &lab, const double *white,
                           double *xyz)
{
    const double unitWhite[3] = {white[0] / 100.0, white[1] / 100.0, white[2] / 100.0};
    kVR_Color_labToXyz(lab, unitWhite, xyz);
    // Scaled back so that the output is in the same percent scale as the white.
    xyz[0] *= 100.0;
    xyz[1] *= 100.0;
    xyz[2] *= 100.0;
}

kVR_ColorimetryIF::LabColor kVR_Color_xyzToLab100(const double *xyz, const double *white)
{
    const double unitXyz[3] = {xyz[0] / 100.0, xyz[1] / 100.0, xyz[2] / 100.0};
    const double unitWhite[3] = {white[0] / 100.0, white[1] / 100.0, white[2] / 100.0};
    return kVR_Color_xyzToLab(unitXyz, unitWhite);
}

void kVR_Color_encodeXyz(const double *xyz, std::uint16_t *x, std::uint16_t *y, std::uint16_t *z)
{
    // 32768 per unit, so Y = 1.0 encodes to 0x8000.
    encode(xyz, 32768.0, x, y, z);
}

void kVR_Color_encodeXyz100(const double *xyz, std::uint16_t *x, std::uint16_t *y,
                            std::uint16_t *z)
{
    // 327.68 is 32768 / 100, so Y = 100 also encodes to 0x8000.
    encode(xyz, 327.68, x, y, z);
}

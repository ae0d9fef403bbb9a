#ifndef KVR_COLORCONVERSION_H
#define KVR_COLORCONVERSION_H

#include "kVR_ColorimetryIF.h"

#include <cstdint>

// CIE L*a*b* <-> XYZ and the 16-bit XYZ pixel encoding.
//
// XYZ triples and white points are three doubles X, Y, Z, either in the unit
// scale (a perfect white has Y = 1) or in the percent scale (Y = 100). The
// conversions do not clamp; a zero white-point component gives an infinite or
// undefined result, so pass D50 (0.96422, 1.0, 0.82521) or a measured white.

// Lab to XYZ in the scale of the white point.
void kVR_Color_labToXyz(const kVR_ColorimetryIF::LabColor &lab, const double *white, double *xyz);
// XYZ to Lab; XYZ and white in the same scale.
kVR_ColorimetryIF::LabColor kVR_Color_xyzToLab(const double *xyz, const double *white);
// The CIE function of L*a*b* (a cube root with its linear toe) that
// kVR_Color_xyzToLab applies to each ratio to the white.
double kVR_Color_labF(double t);

// The same with XYZ and white point in the percent scale.
void kVR_Color_labToXyz100(const kVR_ColorimetryIF::LabColor &lab, const double *white,
                           double *xyz);
kVR_ColorimetryIF::LabColor kVR_Color_xyzToLab100(const double *xyz, const double *white);

// ICC 16-bit XYZ encoding: 1.0 is 0x8000, 0xFFFF the largest value
// (1 + 32767/32768). kVR_Color_encodeXyz takes XYZ in the unit scale,
// kVR_Color_encodeXyz100 in the percent scale. Each value is rounded half away
// from zero and limited to 0..65535 (NaN gives 0); a null output skips that
// component.
void kVR_Color_encodeXyz(const double *xyz, std::uint16_t *x, std::uint16_t *y, std::uint16_t *z);
void kVR_Color_encodeXyz100(const double *xyz, std::uint16_t *x, std::uint16_t *y,
                            std::uint16_t *z);

#endif

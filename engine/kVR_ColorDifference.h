#ifndef KVR_COLORDIFFERENCE_H
#define KVR_COLORDIFFERENCE_H

#include "kVR_ColorimetryIF.h"

// Colour-difference formulas.
enum kVR_Color_DeltaEMode : int {
    kVR_Color_deltaE76 = 0,       // CIE76, with L, C and h differences
    kVR_Color_deltaE94 = 1,       // CIE94, graphic-arts weights, symmetric
    kVR_Color_deltaE2000 = 2,     // CIEDE2000 (kL = kC = kH = 1)
    kVR_Color_deltaE2000NoSL = 3  // CIEDE2000 with the lightness weighting off
};

// The colour difference of two L*a*b* colours. Both colours are first rounded
// to single precision. Any mode other than 0, 1 and 3 is CIEDE2000.
// The optional outputs receive the weighted lightness, chroma and hue parts
// of colour 1 relative to colour 2 (single precision, widened):
//   mode 0: L1 - L2, C1 - C2, h1 - h2 (hue angles in degrees, not folded)
//   mode 1: L1 - L2, (C1 - C2) / SC, dH / SH
//   mode 2, 3: (L1 - L2) / SL, (C1' - C2') / SC, dH' / SH
// The L* < 0 "no value" marker is not looked at; callers test it first.
double kVR_Color_deltaE(const kVR_ColorimetryIF::LabColor &color1,
                        const kVR_ColorimetryIF::LabColor &color2, int mode,
                        double *dL = nullptr, double *dC = nullptr, double *dH = nullptr);

#endif

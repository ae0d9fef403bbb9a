#ifndef KVR_COLORROUND_H
#define KVR_COLORROUND_H

#include <cmath>

// The engine's rounding: halves go away from zero (2.5 -> 3, -2.5 -> -3).
// Zero and values that round to zero from below give -0. NaN stays NaN.
inline double kVR_Color_round(double x)
{
    return x > 0.0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
}

#endif

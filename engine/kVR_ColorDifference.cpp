/*
 * Computes CIE76, CIE94 and CIEDE2000 colour differences between two L*a*b* colours, together with
 * their lightness, chroma and hue parts. kVR_Color_deltaE clears the vector state, narrows both
 * colours to float and dispatches on the mode to one formula helper. Each helper fills a Parts
 * record and returns the total, and deltaE then copies the requested parts into the optional
 * outputs. chroma and chromaAndHue are shared float helpers; ciede2000 widens to double only after
 * taking its chromas from chroma.
 */
#include "kVR_ColorDifference.h"

#include "kVR_ColorVectorState.h"

#include <cmath>

// Modes 0 and 1 are computed in single precision throughout; CIEDE2000 runs
// in double precision on the single-precision inputs and chromas. Results
// therefore match the long-standing densitometer readings digit for digit.

namespace {

// Used by hueDegrees and the CIEDE2000 trigonometry; chromaAndHue uses its own float factor
// instead.
const double degToRad = 3.14159265358979323846 / 180.0;

struct ChromaHue
{
    float chroma;
    float hueTurnPercent; // hue angle as a percentage of a full turn
};

// Evaluated in float; ciede2000 calls it too, so its C1 and C2 carry single-precision rounding
// before they are widened.
float chroma(float a, float b)
{
    return std::sqrt(a * a + b * b);
}

// The hue comes from atan of |b/a| and is then folded into its quadrant by the signs of a and b,
// which keeps it in [0, 360). For example a = -1, b = -1 gives 45, then 135, then -135, then 225.
// When a is 0, the sign of b picks 90 or 270, and a = b = 0 gives 0.
ChromaHue chromaAndHue(float a, float b)
{
    ChromaHue ch;
    ch.chroma = chroma(a, b);
    float h;
    if (a != 0.0f) {
        h = std::atan(std::fabs(b / a)) * 57.295826f;
        if (a < 0.0f)
            h = 180.0f - h;
        if (b < 0.0f)
            h = -h;
        if (h < 0.0f)
            h += 360.0f;
        if (h >= 360.0f)
            h -= 360.0f;
    } else if (b > 0.0f) {
        h = 90.0f;
    } else if (b < 0.0f) {
        h = 270.0f;
    } else {
        h = 0.0f;
    }
    // Multiplying by 0.27777777, about 1/3.6, turns degrees into a percentage of a turn; cie76
    // multiplies by 3.6 again, so its hue part is back in degrees within float rounding.
    ch.hueTurnPercent = h * 0.27777777f;
    return ch;
}

struct Parts
{
    float dL = 0.0f;
    float dC = 0.0f;
    float dH = 0.0f;
};

// The result is the plain Euclidean distance in L*a*b*. dC and dH are only reported and do not
// enter it, and dH is the raw difference of hue angles, so hues 350 and 10 give 340, not -20.
double cie76(float L1, float a1, float b1, float L2, float a2, float b2, Parts &p)
{
    const ChromaHue c1 = chromaAndHue(a1, b1);
    const ChromaHue c2 = chromaAndHue(a2, b2);
    p.dL = L1 - L2;
    p.dC = c1.chroma - c2.chroma;
    p.dH = c1.hueTurnPercent * 3.6f - c2.hueTurnPercent * 3.6f;
    const float da = a1 - a2;
    const float db = b1 - b2;
    const float de = std::sqrt(p.dL * p.dL + da * da + db * db);
    return de;
}

double cie94(float L1, float a1, float b1, float L2, float a2, float b2, Parts &p)
{
    const float C1 = chroma(a1, b1);
    const float C2 = chroma(a2, b2);
    // Using the geometric mean of both chromas gives the same SC and SH whichever colour comes
    // first, so the formula is symmetric.
    const float Cm = std::sqrt(C1 * C2);
    const float SC = 1.0f + 0.045f * Cm;
    const float SH = 1.0f + 0.015f * Cm;
    // dH^2 = 2 (C1 C2 - a1 a2 - b1 b2), evaluated in the equal form
    // da^2 + db^2 - dC^2: the products of the first form cancel badly in
    // single precision and leave up to 0.02 for two equal colours.
    const float da = a1 - a2;
    const float db = b1 - b2;
    const float dCab = C1 - C2;
    const float dH2 = da * da + db * db - dCab * dCab;
    // A slightly negative dH2 from rounding keeps its sign in dH rather than being clamped; dH
    // enters the total only squared, so the total then grows by |dH2|.
    const float dH = dH2 > 0.0f ? std::sqrt(dH2) : -std::sqrt(-dH2);
    p.dL = L1 - L2;
    p.dC = dCab / SC;
    p.dH = dH / SH;
    const float de = std::sqrt(p.dL * p.dL + p.dC * p.dC + p.dH * p.dH);
    return de;
}

// atan2 folded into [0, 360); a = b = 0 gives 0.
double hueDegrees(double a, double b)
{
    double h = std::atan2(b, a) / degToRad;
    if (h < 0.0)
        h += 360.0;
    return h;
}

double ciede2000(float fL1, float fa1, float fb1, float fL2, float fa2, float fb2,
                 bool lightnessWeighting, Parts &p)
{
    const double L1 = fL1, a1 = fa1, b1 = fb1;
    const double L2 = fL2, a2 = fa2, b2 = fb2;

    const double C1 = chroma(fa1, fb1);
    const double C2 = chroma(fa2, fb2);
    const double Cbar = (C1 + C2) / 2.0;
    // With Cbar 0 both colours have a = b = 0, and 25/Cbar would be infinite; the branch gives
    // 0.5, the limit of the formula.
    const double G =
        Cbar == 0.0 ? 0.5 : 0.5 * (1.0 - std::sqrt(1.0 / (std::pow(25.0 / Cbar, 7.0) + 1.0)));

    const double a1p = a1 * (1.0 + G);
    const double a2p = a2 * (1.0 + G);
    const double C1p = std::sqrt(a1p * a1p + b1 * b1);
    const double C2p = std::sqrt(a2p * a2p + b2 * b2);
    const double h1p = hueDegrees(a1p, b1);
    const double h2p = hueDegrees(a2p, b2);

    // The hue difference is folded into (-180, 180]. For example h1' = 350 and h2' = 10 give -340,
    // and adding 360 gives 20.
    double dhp = h2p - h1p;
    if (std::fabs(dhp) > 180.0)
        dhp += h1p >= h2p ? 360.0 : -360.0;

    const double dLp = L2 - L1;
    const double dCp = C2p - C1p;
    // Scales the sine of half the hue angle by the geometric mean chroma, so dH' is 0 whenever
    // either C' is 0.
    const double dHp = 2.0 * std::sqrt(C1p * C2p) * std::sin(dhp * degToRad / 2.0);

    const double Lbar = (L1 + L2) / 2.0;
    const double Cbarp = (C1p + C2p) / 2.0;
    double Hbarp = (h1p + h2p) / 2.0;
    // The mean hue is taken on the short arc. For example 350 and 10 sum to 360, which is not
    // below 360, so (360 - 360) / 2 = 0.
    if (std::fabs(h1p - h2p) > 180.0)
        Hbarp = h1p + h2p < 360.0 ? (h1p + h2p + 360.0) / 2.0 : (h1p + h2p - 360.0) / 2.0;

    const double T = 1.0 - 0.17 * std::cos((Hbarp - 30.0) * degToRad) +
                     0.24 * std::cos(2.0 * Hbarp * degToRad) +
                     0.32 * std::cos((3.0 * Hbarp + 6.0) * degToRad) -
                     0.20 * std::cos((4.0 * Hbarp - 63.0) * degToRad);
    const double dTheta = 30.0 * std::exp(-std::pow((Hbarp - 275.0) / 25.0, 2.0));
    // A zero mean chroma gives RC 0, which removes the rotation term RT altogether.
    const double RC =
        Cbarp == 0.0 ? 0.0 : 2.0 * std::sqrt(1.0 / (std::pow(25.0 / Cbarp, 7.0) + 1.0));
    const double RT = -std::sin(2.0 * dTheta * degToRad) * RC;

    const double SC = 1.0 + 0.045 * Cbarp;
    const double SH = 1.0 + 0.015 * Cbarp * T;
    double SL = 1.0;
    // Mode 3 passes false here, so SL stays 1 and the lightness difference enters unweighted.
    if (lightnessWeighting) {
        const double l50 = (Lbar - 50.0) * (Lbar - 50.0);
        SL = 1.0 + 0.015 * l50 / std::sqrt(20.0 + l50);
    }

    const double tL = dLp / SL;
    const double tC = dCp / SC;
    const double tH = dHp / SH;

    // The parts are reported as colour 1 relative to colour 2.
    p.dL = float(-tL);
    p.dC = float(-tC);
    p.dH = float(-tH);
    return std::sqrt(tL * tL + tC * tC + tH * tH + RT * tC * tH);
}

} // namespace

double kVR_Color_deltaE(const kVR_ColorimetryIF::LabColor &color1,
                        const kVR_ColorimetryIF::LabColor &color2, int mode, double *dL,
                        double *dC, double *dH)
{
    // Runs on every call, whatever the mode.
    kVR_Color_clearVectorState();
    // Narrowing happens once here, so every formula sees the same rounded inputs.
    const float L1 = float(color1.L), a1 = float(color1.a), b1 = float(color1.b);
    const float L2 = float(color2.L), a2 = float(color2.a), b2 = float(color2.b);

    Parts parts;
    double result;
    switch (mode) {
    case kVR_Color_deltaE76:
        result = cie76(L1, a1, b1, L2, a2, b2, parts);
        break;
    case kVR_Color_deltaE94:
        result = cie94(L1, a1, b1, L2, a2, b2, parts);
        break;
    case kVR_Color_deltaE2000NoSL:
        result = ciede2000(L1, a1, b1, L2, a2, b2, false, parts);
        break;
    // Mode 2 and every unknown mode land here, with the lightness weighting on.
    default:
        result = ciede2000(L1, a1, b1, L2, a2, b2, true, parts);
        break;
    }
    // Each output is optional, and a null pointer skips it.
    if (dL)
        *dL = parts.dL;
    if (dC)
        *dC = parts.dC;
    if (dH)
        *dH = parts.dH;
    return result;
}

/*
 * Provides the sRGB transfer curves and the RGB/HSV conversion with hue in sextants used by DNG
 * HueSatMap processing. Each function is a plain scalar computation with no shared state.
 */
#include "kVR_ColorCurves.h"

#include <cmath>

double kVR_Color_srgbEncode(double x)
{
    // Linear segment near black, power curve above. Example: 0.18 encodes to about 0.461.
    if (x <= 0.0031308)
        return 12.92 * x;
    return 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
}

double kVR_Color_srgbDecode(double x)
{
    // The encoded threshold that corresponds to 0.0031308 on the linear side, so the two pieces
    // meet.
    if (x <= 0.040449936)
        return x / 12.92;
    return std::pow((x + 0.055) / 1.055, 2.4);
}

void kVR_Color_rgbToHsv(double r, double g, double b, double *hue, double *saturation,
                        double *value)
{
    const double max = std::fmax(r, std::fmax(g, b));
    const double min = std::fmin(r, std::fmin(g, b));
    const double delta = max - min;
    double h = 0.0;
    double s = 0.0;
    if (delta > 0.0) {
        // Saturation is the spread relative to the largest component.
        s = delta / max;
        // The hue comes from whichever component is largest; ties favour red, then green. Example:
        // (1, 0.5, 0) gives h = 0.5, s = 1, v = 1.
        if (r == max) {
            h = (g - b) / delta;
            if (h < 0.0)
                h += 6.0;
        } else if (g == max) {
            h = (b - r) / delta + 2.0;
        } else {
            h = (r - g) / delta + 4.0;
        }
    }
    if (hue)
        *hue = h;
    if (saturation)
        *saturation = s;
    if (value)
        *value = max;
}

void kVR_Color_hsvToRgb(double hue, double saturation, double value, double *r, double *g,
                        double *b)
{
    const double v = value;
    if (saturation <= 0.0) {
        *r = *g = *b = v;
        return;
    }
    double h = hue;
    if (h < 0.0)
        h += 6.0;
    else if (h >= 6.0)
        h -= 6.0;
    // More than a turn outside, or not a number: fold fully, so that the
    // sextant below is always 0..5.
    if (!(h >= 0.0 && h < 6.0)) {
        h = std::fmod(h, 6.0);
        if (h < 0.0)
            h += 6.0;
        if (!(h >= 0.0 && h < 6.0))
            h = 0.0;
    }
    // The integer part picks the sextant, the fraction the position inside it. Example: h = 2.5
    // gives sextant 2 and f = 0.5, so (p, v, t).
    const int i = int(h);
    const double f = h - i;
    const double s = saturation;
    const double p = v * (1.0 - s);
    const double q = v * (1.0 - s * f);
    const double t = v * (1.0 - s * (1.0 - f));
    switch (i) {
    case 0: *r = v; *g = t; *b = p; break;
    case 1: *r = q; *g = v; *b = p; break;
    case 2: *r = p; *g = v; *b = t; break;
    case 3: *r = p; *g = q; *b = v; break;
    case 4: *r = t; *g = p; *b = v; break;
    // Sextant 5; also reached for any i outside 0..4.
    default: *r = v; *g = p; *b = q; break;
    }
}

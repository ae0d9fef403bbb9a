#ifndef KVR_COLORCURVES_H
#define KVR_COLORCURVES_H

// The sRGB transfer curves (IEC 61966-2-1) and RGB <-> HSV, as used by the
// HueSatMap of DNG camera profiles. Hue is in sextants, 0..6.

// Linear to sRGB-encoded, and back.
double kVR_Color_srgbEncode(double x);
double kVR_Color_srgbDecode(double x);

// Any output may be null. A grey (max - min <= 0) gives hue 0, saturation 0.
void kVR_Color_rgbToHsv(double r, double g, double b, double *hue, double *saturation,
                        double *value);
// Saturation <= 0 gives (v, v, v). The hue is wrapped into 0..6.
void kVR_Color_hsvToRgb(double hue, double saturation, double value, double *r, double *g,
                        double *b);

#endif

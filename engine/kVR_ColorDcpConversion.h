#ifndef KVR_COLORDCPCONVERSION_H
#define KVR_COLORDCPCONVERSION_H

#include "kVR_ColorProfileDCP.h"

#include <QVector>

// The pieces of the camera-to-XYZ conversion of a DNG camera profile: the
// weighting of its two calibrations, the camera-to-XYZ matrix, the tone-curve
// lookup and the HueSatMap correction. XYZ is D50 in the unit scale.

// The constant matrix from XYZ (D50, unit scale) to linear ProPhoto (ROMM)
// RGB, and its inverse (computed once per process, read-only afterwards; any
// thread). Nine doubles in row order.
const double *kVR_Color_xyzToProPhotoMatrix();
const double *kVR_Color_proPhotoToXyzMatrix();

// Weight of calibration 1 for the temperature (kelvin) when calibrations 1
// and 2 have the temperatures t1 and t2: 0 when any of the three is 0 (or
// the temperature is not a number); otherwise the calibration with the lower
// temperature gets 1 at or below it, 0 at or above the other, and in between
// (1/T - 1/Thigh) / (1/Tlow - 1/Thigh); equal calibration temperatures give
// calibration 2 alone.
double kVR_Color_dcpCalibrationWeight(double temperature, double t1, double t2);

// The camera-to-XYZ matrix of two colour matrices (XYZ to camera RGB, row
// order) for the weight w1 of the first: w1 * inverse(1) + (1 - w1) *
// inverse(2) when both can be inverted, the one inverse when only one can,
// false (out untouched) when neither can. A matrix with a non-finite entry,
// a zero determinant or a non-finite inverse counts as missing, and so does
// a blend that is not finite.
bool kVR_Color_dcpCameraToXyzMatrix(const double *colorMatrix1, const double *colorMatrix2,
                                    double w1, double *out);

// y of the tone curve at x, over points ascending in x: no points gives x;
// at or below the first point its y, at or above the last point its y; in
// between linear interpolation between the neighbours (the left neighbour's
// y where two points share x).
double kVR_Color_dcpToneCurveLookup(const QVector<kVR_ColorProfileDCP::TonePoint> &points,
                                    double x);

// A HueSatMap table prepared for one conversion.
class kVR_ColorDcpHueSatMap
{
public:
    // Empty: isValid() is false and apply() does nothing.
    kVR_ColorDcpHueSatMap() = default;

    // dims: hue, saturation and value divisions (exactly three, with hue >= 1,
    // saturation >= 2 and value >= 1). data1 and data2 hold three values
    // (hue shift in degrees, saturation scale, value scale) per entry; both
    // present with equal length are blended as (1 - w1) * data2 + w1 * data1,
    // else data1 or data2 alone is used. An array whose length is not three
    // times the product of the divisions is treated as absent. encoding 1
    // looks up the value sRGB-encoded.
    bool build(const QVector<int> &dims, const QVector<double> &data1,
               const QVector<double> &data2, double w1, int encoding);

    bool isValid() const { return !m_table.isEmpty(); }

    // Corrects one XYZ triple in place; the result is clamped to 0..1.
    void apply(double *xyz) const;

private:
    void interpolate(double hScaled, double sScaled, double vScaled, double *out) const;

    int m_hueDivisions = 0;
    int m_saturationDivisions = 0;
    int m_valueDivisions = 0;
    int m_encoding = 0;
    QVector<double> m_table;
};

#endif

#include "kVR_Tarvel_WavelengthColor.h"

#include <QtGlobal>

#include <cmath>

namespace {

// One component: 0 for none, else 255 x (c x f)^0.8 rounded. Both c and f
// lie in 0..1 here, so the result stays within 0..255.
int component(double c, double factor)
{
    if (c <= 0.0)
        return 0;
    return qRound(255.0 * std::pow(c * factor, 0.8));
}

} // namespace

QColor kVR_Tarvel_wavelengthColor(double lambda)
{
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    bool inBand = true;
    if (lambda >= 380.0 && lambda < 440.0) {
        red = (440.0 - lambda) / 60.0;
        blue = 1.0;
    } else if (lambda >= 440.0 && lambda < 490.0) {
        green = (lambda - 440.0) / 50.0;
        blue = 1.0;
    } else if (lambda >= 490.0 && lambda < 510.0) {
        green = 1.0;
        blue = (510.0 - lambda) / 20.0;
    } else if (lambda >= 510.0 && lambda < 580.0) {
        red = (lambda - 510.0) / 70.0;
        green = 1.0;
    } else if (lambda >= 580.0 && lambda < 645.0) {
        red = 1.0;
        green = (645.0 - lambda) / 65.0;
    } else if (lambda >= 645.0 && lambda < 780.0) {
        red = 1.0;
    } else {
        inBand = false; // also NaN, which compares false everywhere
    }

    // The eye's sensitivity falls off towards both ends of the visible range.
    double factor = inBand ? 1.0 : 0.0;
    if (lambda >= 380.0 && lambda < 420.0)
        factor = 0.3 + 0.7 * (lambda - 380.0) / 40.0;
    else if (lambda >= 700.0 && lambda < 780.0)
        factor = 0.3 + 0.7 * (780.0 - lambda) / 80.0;

    return QColor(component(red, factor), component(green, factor), component(blue, factor), 255);
}

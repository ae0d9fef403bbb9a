#include "kVR_Tarvel_GamutWarningMap.h"

#include "engine/kVR_ColorDifference.h"
#include "engine/kVR_ColorImageIF.h"
#include "engine/kVR_ColorLabEncoding.h"
#include "engine/kVR_ColorSignatures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

inline std::uint16_t load16(const unsigned char *p)
{
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

kVR_ColorimetryIF::LabColor labAt(const kVR_ColorImageIF *image, int y, int x)
{
    const std::uint16_t v[3] = {load16(image->samplePointer(y, x, 0)),
                                load16(image->samplePointer(y, x, 1)),
                                load16(image->samplePointer(y, x, 2))};
    return kVR_Color_decodeLab16(v);
}

// Bounds of the squared CIEDE2000 difference of two colours without
// trigonometry: SL, SC, the chroma difference dC' and the rotation weight
// RC are computed as in the formula, the hue difference from
// dH'^2 = |d(a', b')|^2 - dC'^2, SH from the range of its hue term T
// (0.07 to 1.93), and the rotation term from |RT| <= RC:
//   dE00^2 = (dL/SL)^2 + x^2 + y^2 + RT x y,  x = dC'/SC,  y = dH'/SH.
struct DifferenceBounds
{
    double lower;
    double upper;
};

DifferenceBounds differenceBounds(const kVR_ColorimetryIF::LabColor &p,
                                  const kVR_ColorimetryIF::LabColor &q)
{
    const double c1 = std::sqrt(p.a * p.a + p.b * p.b), c2 = std::sqrt(q.a * q.a + q.b * q.b);
    const double mean = 0.5 * (c1 + c2);
    const double p25 = 6103515625.0; // 25^7
    const double m7 = mean * mean * mean * mean * mean * mean * mean;
    const double g = 0.5 * (1.0 - std::sqrt(m7 / (m7 + p25)));
    const double a1 = (1.0 + g) * p.a, a2 = (1.0 + g) * q.a;
    const double c1p = std::sqrt(a1 * a1 + p.b * p.b), c2p = std::sqrt(a2 * a2 + q.b * q.b);
    const double meanP = 0.5 * (c1p + c2p);
    const double mp7 = meanP * meanP * meanP * meanP * meanP * meanP * meanP;
    const double rc = 2.0 * std::sqrt(mp7 / (mp7 + p25));
    const double dC = c1p - c2p;
    const double da = a1 - a2, db = p.b - q.b;
    const double dH = std::sqrt(std::max(0.0, da * da + db * db - dC * dC));
    const double meanL = 0.5 * (p.L + q.L) - 50.0;
    const double sl = 1.0 + 0.015 * meanL * meanL / std::sqrt(20.0 + meanL * meanL);
    const double sc = 1.0 + 0.045 * meanP;
    const double dL = (p.L - q.L) / sl;
    const double x = std::fabs(dC / sc);
    const double yHigh = dH / (1.0 + 0.015 * meanP * 0.07);
    const double yLow = dH / (1.0 + 0.015 * meanP * 1.93);
    // y^2 - rc x y is smallest at y = rc x / 2, limited to [yLow, yHigh].
    const double y = std::min(yHigh, std::max(yLow, 0.5 * rc * x));
    return {dL * dL + x * x + y * y - rc * x * y,
            dL * dL + x * x + yHigh * yHigh + rc * x * yHigh};
}

bool isLab16(const kVR_ColorImageIF *image)
{
    return image->colorSpace() == kVR_Color_sigLab && image->bitsPerSample() == 16 &&
           image->channelCount() == 3;
}

} // namespace

int kVR_Tarvel_gamutWarningIntent(int deviceStepIntent)
{
    return deviceStepIntent == kVR_Color_intentAbsolute ? kVR_Color_intentAbsolute
                                                        : kVR_Color_intentRelative;
}

double kVR_Tarvel_gamutWarningThreshold(std::uint32_t deviceSpace)
{
    return deviceSpace == kVR_Color_sigCmyk ? 2.0 : 0.1;
}

QImage buildGamutWarningMap(const kVR_ColorImageIF *sourceLab, const kVR_ColorImageIF *deviceLab,
                            const kVR_ColorImageIF *device, double threshold)
{
    if (!sourceLab || !deviceLab || !device)
        return QImage();
    const int width = device->width();
    const int height = device->height();
    if (width <= 0 || height <= 0)
        return QImage();
    QImage map(width, height, QImage::Format_MonoLSB);
    if (map.isNull())
        return QImage();

    if (sourceLab->width() != width || sourceLab->height() != height ||
        deviceLab->width() != width || deviceLab->height() != height)
        return QImage();
    if (!isLab16(sourceLab) || !isLab16(deviceLab) ||
        sourceLab->pixelStride() != deviceLab->pixelStride() ||
        sourceLab->sampleStride() != deviceLab->sampleStride())
        return QImage();

    map.fill(0);
    const std::uint32_t space = device->colorSpace();
    if (space != kVR_Color_sigRgb && space != kVR_Color_sigCmyk)
        return QImage();
    const int bits = device->bitsPerSample();
    if (bits != 8 && bits != 16)
        return QImage();
    // Only the channels the colour space has are device values; CMYK has no
    // clip test.
    const int channels = space == kVR_Color_sigCmyk
                             ? 0
                             : qMin(device->channelCount(), kVR_Color_channelsOfColorSpace(space));

    for (int y = 0; y < height; ++y) {
        uchar *line = map.scanLine(y);
        for (int x = 0; x < width; ++x) {
            bool clipped = channels == 0;
            for (int c = 0; c < channels && !clipped; ++c) {
                const unsigned char *p = device->samplePointer(y, x, c);
                if (bits == 8)
                    clipped = *p == 0 || *p == 255;
                else {
                    const std::uint16_t v = load16(p);
                    clipped = v == 0 || v == 65535;
                }
            }
            if (!clipped)
                continue;
            const kVR_ColorimetryIF::LabColor from = labAt(sourceLab, y, x);
            const kVR_ColorimetryIF::LabColor to = labAt(deviceLab, y, x);
            // The exact difference only where the bounds (with room for the
            // single-precision inputs of the exact formula) leave it open.
            const DifferenceBounds bounds = differenceBounds(from, to);
            const double squared = threshold * threshold;
            if (bounds.upper <= squared * 0.98)
                continue;
            if (bounds.lower >= squared * 1.02 ||
                kVR_Color_deltaE(from, to, kVR_Color_deltaE2000) > threshold)
                line[x >> 3] = uchar(line[x >> 3] | (1u << (x & 7)));
        }
    }
    return map;
}

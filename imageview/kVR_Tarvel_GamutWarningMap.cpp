#include "kVR_Tarvel_GamutWarningMap.h"

#include "engine/kVR_ColorDifference.h"
#include "engine/kVR_ColorImageIF.h"
#include "engine/kVR_ColorLabEncoding.h"
#include "engine/kVR_ColorSignatures.h"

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

bool isLab16(const kVR_ColorImageIF *image)
{
    return image->colorSpace() == kVR_Color_sigLab && image->bitsPerSample() == 16 &&
           image->channelCount() == 3;
}

} // namespace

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
            const double difference = kVR_Color_deltaE(labAt(sourceLab, y, x),
                                                       labAt(deviceLab, y, x), kVR_Color_deltaE2000);
            if (difference > threshold)
                line[x >> 3] = uchar(line[x >> 3] | (1u << (x & 7)));
        }
    }
    return map;
}

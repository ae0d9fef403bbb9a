/*
 * Converts one source row into percentages from 0 to 100, stored pixel by pixel with channelCount
 * values each. Masked-off channels give 0. On unusable input it returns false and leaves
 * percentages untouched.
 */
#include "kVR_Tarvel_StripPercentages.h"

#include "imagefiles/RawImageIF.h"

#include <algorithm>
#include <cmath>

bool kVR_Tarvel_rowPercentages(const RawImageIF *source, int row, int channelCount,
                               const QVector<unsigned char> &mask, QVector<float> &percentages)
{
    if (!source || source->sampleType() == 0 || row < 0 || std::uint32_t(row) >= source->height() ||
        channelCount <= 0 || channelCount > int(source->channels()) || mask.size() < channelCount)
        return false;
    const int width = int(source->width());
    const int channels = source->channels();
    percentages.resize(width * channelCount);
    float *out = percentages.data();
    const int type = source->sampleType();
    for (int x = 0; x < width; ++x) {
        for (int k = 0; k < channelCount; ++k) {
            float value = 0.0f;
            if (mask[k] != 0) {
                // The index is computed in 64 bits so that large images cannot overflow.
                const std::uint64_t index =
                    (std::uint64_t(row) * std::uint64_t(width) + std::uint64_t(x)) *
                        std::uint64_t(channels) + std::uint64_t(k);
                // Type 1 maps 255 to 100. Type 2 keeps only the high byte, so 65535 becomes 255
                // and then 100, and 32768 becomes 128, about 50.2.
                if (type == 1)
                    value = float(source->sample8At(index)) / 2.55f;
                else if (type == 2)
                    value = float(source->sample16At(index) >> 8) / 2.55f;
                else {
                    const float v = source->sampleFloatAt(index) * 100.0f;
                    // Float samples are scaled so that 1.0 gives 100 %, then clamped to 0..100;
                    // non-finite values give 0.
                    value = std::isfinite(v) ? std::min(100.0f, std::max(0.0f, v)) : 0.0f;
                }
            }
            out[x * channelCount + k] = value;
        }
    }
    return true;
}

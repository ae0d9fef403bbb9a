#ifndef TARVEL_TESTS_COLORIMAGETESTSAMPLES_H
#define TARVEL_TESTS_COLORIMAGETESTSAMPLES_H

// Reading and writing single samples of a colour image in the tests, as
// bytes for 8-bit and as native 16-bit words for 16-bit images.

#include "engine/kVR_ColorImageIF.h"

#include <cstdint>
#include <cstring>

inline unsigned sampleAt(const kVR_ColorImageIF &image, int y, int x, int c)
{
    const unsigned char *p = image.samplePointer(y, x, c);
    if (image.is8Bit())
        return *p;
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline void setSample(kVR_ColorImageIF &image, int y, int x, int c, unsigned value)
{
    unsigned char *p = image.samplePointer(y, x, c);
    if (image.is8Bit()) {
        *p = static_cast<unsigned char>(value);
        return;
    }
    const std::uint16_t v = std::uint16_t(value);
    std::memcpy(p, &v, 2);
}

#endif

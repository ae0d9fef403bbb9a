#ifndef KVR_COLORLABENCODING_H
#define KVR_COLORLABENCODING_H

#include "kVR_ColorimetryIF.h"

#include <cstdint>

// The engine's one 16-bit L*a*b* pixel encoding (that of the colour-management
// module): L* x 65535 / 100, (a* + 128) x 65535 / 255, (b* + 128) x 65535 / 255.
// a* = b* = 0 encodes as 32896. Every reader, writer and worker that meets
// 16-bit Lab samples goes through this pair.

// Values outside the encodable range are clipped; NaN encodes as 0.
void kVR_Color_encodeLab16(const kVR_ColorimetryIF::LabColor &lab, std::uint16_t *out);
kVR_ColorimetryIF::LabColor kVR_Color_decodeLab16(const std::uint16_t *in);

#endif

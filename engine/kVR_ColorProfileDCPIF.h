#ifndef KVR_COLORPROFILEDCPIF_H
#define KVR_COLORPROFILEDCPIF_H

#include "kVR_ColorProfileIF.h"

class kVR_ColorImageIF;
class kVR_ColorProfileDCP;

// A DNG camera profile as the engine sees it: the profile interface plus the
// camera-specific operations. Code that holds a kVR_ColorProfileIF reaches
// them with a dynamic_cast when isDcp() answers true.
class kVR_ColorProfileDCPIF : public kVR_ColorProfileIF
{
public:
    // Converts a camera image (the profile's colour space, 8 or 16 bits) into
    // a 16-bit 'XYZ ' image of the same size with at least three channels
    // (XYZ in the first three, 1.0 = 0x8000). whiteBalance is one multiplier
    // per source channel, or null; the camera RGB arrives balanced, so the
    // result does not depend on it. The source is only read; false on any
    // mismatch or failure (rows converted before a failure stay written).
    virtual bool cameraToXyz(const kVR_ColorImageIF *source, kVR_ColorImageIF *destination,
                             const double *whiteBalance) const = 0;
    // Exchanges every member with the other profile.
    virtual void swap(kVR_ColorProfileDCP &other) = 0;
};

#endif

#ifndef KVR_COLORWORLD_H
#define KVR_COLORWORLD_H

#include "kVR_ColorWorldIF.h"

class kVR_ColorProfileIF;

// Common base of the back-ends' colour worlds; it adds no operations.
class kVR_ColorWorld : public kVR_ColorWorldIF
{
public:
    kVR_ColorWorld() = default;
    kVR_ColorWorld(const kVR_ColorWorld &) = delete;
    kVR_ColorWorld &operator=(const kVR_ColorWorld &) = delete;
};

// The back-end's world from source to destination with a rendering intent,
// owned by the caller, or null. Intent 4 (relative colorimetric with black-
// point compensation, the colour match's own work) gives null; any other
// intent than 1, 2 and 3 is perceptual. Both profiles must be ICC profiles of
// the back-end (a camera profile gives null); a world that cannot be built
// gives null.
kVR_ColorWorldIF *kVR_Color_createWorld(const kVR_ColorProfileIF *source,
                                        const kVR_ColorProfileIF *destination, int intent);

// The back-end's world from source to destination, both relative
// colorimetric, with every connection-space XYZ value v between them (the
// white's Y = 100) turned into k v + (1 - k) white: the black-point scaling
// of intent 4 as one transform, in floating point (no value is clipped on the
// way). Null for a k that is not above 0 or a world that cannot be built.
kVR_ColorWorldIF *kVR_Color_createBlackScalingWorld(const kVR_ColorProfileIF *source,
                                                    const kVR_ColorProfileIF *destination,
                                                    double k, const double *white);

#endif

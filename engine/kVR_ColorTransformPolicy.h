#ifndef KVR_COLORTRANSFORMPOLICY_H
#define KVR_COLORTRANSFORMPOLICY_H

#include <cstdint>

// How the colour-management module builds a transform, chosen in one place
// for every back end that links profiles with it.

// What a transform converts: whole images (millions of pixels) or lists of
// a few values that are read as exact measurements (densitometer, fixed
// points, colour lists).
enum class kVR_ColorTransformUse { Image, List };

// Where a transform starts.
enum class kVR_ColorTransformSource {
    Device, // an RGB, CMYK, grey or multi-channel device profile
    Lab,    // a Lab profile (the connection space as an image)
    XyzHub  // the engine's 16-bit XYZ hub (camera images, black-point detection)
};

// The module's flags (cmsFLAGS_*) for a transform of this use from this
// source. `shared`: the transform is used by several threads at once.
std::uint32_t kVR_Color_transformFlags(kVR_ColorTransformSource source, kVR_ColorTransformUse use,
                                       bool shared);

// Whether transforms of this use from this source are resampled by the
// module's optimiser (and so differ slightly from the profiles' pipeline).
bool kVR_Color_transformIsOptimised(kVR_ColorTransformSource source, kVR_ColorTransformUse use);

#endif

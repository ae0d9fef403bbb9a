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
    Device, // an RGB, grey or multi-channel device profile
    Cmyk,   // a CMYK device profile
    Lab,    // a Lab profile (the connection space as an image)
    XyzHub  // the engine's 16-bit XYZ hub (camera images, black-point detection)
};

// The ends of a transform and what lies between them, as far as the policy
// tells them apart.
struct kVR_ColorTransformLink
{
    kVR_ColorTransformSource source = kVR_ColorTransformSource::Device;
    // The destination is a CMYK profile.
    bool cmykDestination = false;
    // An abstract black-point scaling lies between the two (intent 4).
    bool blackScaling = false;
};

// The link between profiles of these ICC colour spaces (their header's
// signatures: 'XYZ ', 'Lab ', 'CMYK', ...).
kVR_ColorTransformLink kVR_Color_transformLinkOf(std::uint32_t sourceSpace,
                                                 std::uint32_t destinationSpace,
                                                 bool blackScaling);

// The module's flags (cmsFLAGS_*) for a transform of this use over this
// link. `shared`: the transform is used by several threads at once.
std::uint32_t kVR_Color_transformFlags(const kVR_ColorTransformLink &link,
                                       kVR_ColorTransformUse use, bool shared);

// Whether transforms of this use over this link are resampled by the
// module's optimiser (and so differ slightly from the profiles' pipeline).
bool kVR_Color_transformIsOptimised(const kVR_ColorTransformLink &link,
                                    kVR_ColorTransformUse use);

#endif

#include "kVR_ColorTransformPolicy.h"

#include <lcms2.h>

// Measured against the profiles' unoptimised pipeline (CIEDE2000 over dense
// grids, press and sRGB-like profiles):
//  - device sources with gamma curves: at most 0.65 with high-resolution
//    precalculation (0.9 without); Lab sources 0.74 (1.27); RGB sources with
//    an L*-like curve 1.10 in deep shadows (2.0); press to monitor 0.53;
//  - the 16-bit XYZ hub as a source: 11 to 18, with or without it, because
//    the optimiser's table cannot follow XYZ's linear encoding in the darks.
// The optimised transform is 7 to 12 times faster on images; the finer
// precalculation costs about 8 % of that. So images from device and Lab
// sources are optimised with high-resolution precalculation; the hub stays
// on the full pipeline, and so do lists (few values, read as measurements,
// where a list and an image of one colour must not disagree by the
// optimiser's error). The module's one-pixel cache is only worth keeping in
// a transform that one thread owns; a shared one runs without it.
//
// Lab sources reach 1.3 into a monitor space with a linear toe at the
// default table size; a table of 65 points per axis keeps them below 1.2
// at the same speed (only the build takes longer).
namespace {
constexpr cmsUInt32Number labGridPoints = 65;
}

bool kVR_Color_transformIsOptimised(kVR_ColorTransformSource source, kVR_ColorTransformUse use)
{
    return use == kVR_ColorTransformUse::Image && source != kVR_ColorTransformSource::XyzHub;
}

std::uint32_t kVR_Color_transformFlags(kVR_ColorTransformSource source, kVR_ColorTransformUse use,
                                       bool shared)
{
    if (!kVR_Color_transformIsOptimised(source, use))
        return cmsFLAGS_NOOPTIMIZE | (shared ? cmsFLAGS_NOCACHE : 0u);
    cmsUInt32Number flags = cmsFLAGS_HIGHRESPRECALC;
    if (source == kVR_ColorTransformSource::Lab)
        flags |= cmsFLAGS_GRIDPOINTS(labGridPoints);
    if (shared)
        flags |= cmsFLAGS_NOCACHE;
    return flags;
}

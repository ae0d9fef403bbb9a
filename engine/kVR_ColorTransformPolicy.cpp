#include "kVR_ColorTransformPolicy.h"

#include <lcms2.h>

// Measured against the profiles' unoptimised pipeline (CIEDE2000 over the
// colours of real profiles: version-2 sRGB, version-4 Adobe RGB, ProPhoto,
// two LUT-based press profiles, L*a*b*; intents 0 to 4):
//  - RGB sources, high-resolution precalculation: at most 0.36 (0.9 without
//    it), whatever the destination and intent; over a dense grid 0.70 into a
//    press, in the middle of the table's cells at its gamut's edges;
//  - CMYK sources into RGB or L*a*b*: at most 0.29 at the table of 23
//    points per axis that high-resolution precalculation makes; CMYK into
//    CMYK 0.58 at it, 0.45 at 25 points, 0.30 at 29 (over a dense grid 0.99,
//    0.53, 0.60: the two presses' tables crease where their gamuts end);
//  - CMYK sources through the black-point scaling of intent 4: 0.76 into
//    L*a*b* and 1.02 into a display's darks at 23 points, 0.74 even at 33:
//    the scaling carries the press's black onto the display's linear toe,
//    which a table over the inks cannot follow;
//  - Lab sources: 1.18 in a display's darks and 0.58 at L* 100 itself at 65
//    points, 0.52 at 129: the neutral axis (a* = b* = 0 at 32896) lies on
//    no node of any table the module can make;
//  - the 16-bit XYZ hub as a source: 11 to 18, with or without it, because
//    the optimiser's table cannot follow XYZ's linear encoding in the darks.
// The optimised transform is 4 to 12 times faster on images; the finer
// precalculation costs about 8 % of that. So images from RGB and CMYK
// sources are optimised with high-resolution precalculation, CMYK into CMYK
// with a table of 29 points per axis (18 % slower per image than 23 points,
// 0.2 s longer to build). The hub, Lab sources and CMYK sources through a
// black-point scaling stay on the full pipeline (Lab images 7 to 9 times,
// intent 4 from CMYK 4.6 times slower than the module's default transform),
// and so do lists (few values, read as measurements, where a list and an
// image of one colour must not disagree by the optimiser's error). The
// module's one-pixel cache is only worth keeping in a transform that one
// thread owns; a shared one runs without it.
namespace {
constexpr cmsUInt32Number pressToPressGridPoints = 29;
}

kVR_ColorTransformLink kVR_Color_transformLinkOf(std::uint32_t sourceSpace,
                                                 std::uint32_t destinationSpace, bool blackScaling)
{
    kVR_ColorTransformLink link;
    link.source = sourceSpace == cmsSigXYZData    ? kVR_ColorTransformSource::XyzHub
                  : sourceSpace == cmsSigLabData  ? kVR_ColorTransformSource::Lab
                  : sourceSpace == cmsSigCmykData ? kVR_ColorTransformSource::Cmyk
                                                  : kVR_ColorTransformSource::Device;
    link.cmykDestination = destinationSpace == cmsSigCmykData;
    link.blackScaling = blackScaling;
    return link;
}

bool kVR_Color_transformIsOptimised(const kVR_ColorTransformLink &link, kVR_ColorTransformUse use)
{
    if (use != kVR_ColorTransformUse::Image)
        return false;
    switch (link.source) {
    case kVR_ColorTransformSource::Device:
        return true;
    case kVR_ColorTransformSource::Cmyk:
        return !link.blackScaling;
    case kVR_ColorTransformSource::Lab:
    case kVR_ColorTransformSource::XyzHub:
        break;
    }
    return false;
}

std::uint32_t kVR_Color_transformFlags(const kVR_ColorTransformLink &link,
                                       kVR_ColorTransformUse use, bool shared)
{
    const cmsUInt32Number cache = shared ? cmsFLAGS_NOCACHE : 0u;
    if (!kVR_Color_transformIsOptimised(link, use))
        return cmsFLAGS_NOOPTIMIZE | cache;
    cmsUInt32Number flags = cmsFLAGS_HIGHRESPRECALC | cache;
    if (link.source == kVR_ColorTransformSource::Cmyk && link.cmykDestination)
        flags |= cmsFLAGS_GRIDPOINTS(pressToPressGridPoints);
    return flags;
}

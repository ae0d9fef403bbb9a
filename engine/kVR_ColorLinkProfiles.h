#ifndef KVR_COLORLINKPROFILES_H
#define KVR_COLORLINKPROFILES_H

#include <lcms2.h>

// Links that both back ends build the same way with the colour-management
// module.

// How both back ends link two profiles for absolute colorimetric: by the
// module's own media whites (D50 for a version-2 display profile and for a
// profile that states none, the white the profile states for every other
// one), its own scaling made explicit. Returns the intent to link with: relative
// colorimetric when both whites are usable, with *scaling set to a new
// abstract XYZ profile that scales by the ratio of the whites (the caller
// closes it) or to null when the whites are equal; absolute colorimetric
// when a white is unusable (*scaling null). -1 when the scaling profile
// cannot be made. *flags receives the module's flags that every transform of
// the link needs besides those of the transform policy: without them the
// module's optimiser, which takes the link for a relative colorimetric one,
// would map the source's white exactly onto the destination's white in its
// resampled table and undo the scaling there (as it never does for its own
// absolute colorimetric intent).
int kVR_Color_absoluteIntentLink(cmsHPROFILE source, cmsHPROFILE destination,
                                 cmsHPROFILE *scaling, cmsUInt32Number *flags);

// A new abstract XYZ profile that maps connection-space XYZ v (white Y = 1)
// to k v + (1 - k) white: intent 4's black-point scaling between two
// relative colorimetric links. The caller closes it; null when it cannot be
// made.
cmsHPROFILE kVR_Color_newBlackScalingProfile(double k, const double *white);

#endif

#ifndef KVR_COLORLINKPROFILES_H
#define KVR_COLORLINKPROFILES_H

#include <lcms2.h>

// Links that both back ends build the same way with the colour-management
// module.

// How both back ends link two profiles for absolute colorimetric: the media
// white each profile states is honoured (the module itself takes D50 for
// version-2 display profiles). Returns the intent to link with: relative
// colorimetric when both whites are usable, with *scaling set to a new
// abstract XYZ profile that scales by the ratio of the whites (the caller
// closes it) or to null when the whites are equal; absolute colorimetric
// when a white is unusable (*scaling null). -1 when the scaling profile
// cannot be made.
int kVR_Color_absoluteIntentLink(cmsHPROFILE source, cmsHPROFILE destination,
                                 cmsHPROFILE *scaling);

// A new abstract XYZ profile that maps connection-space XYZ v (white Y = 1)
// to k v + (1 - k) white: intent 4's black-point scaling between two
// relative colorimetric links. The caller closes it; null when it cannot be
// made.
cmsHPROFILE kVR_Color_newBlackScalingProfile(double k, const double *white);

#endif

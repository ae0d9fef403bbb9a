#ifndef TARVEL_TESTS_SOURCELESSPROFILES_H
#define TARVEL_TESTS_SOURCELESSPROFILES_H

// Profiles that open and may even name the pixels' colour space, but
// describe no image's pixels: a device link, an abstract and a named colour
// profile, made with lcms2 as a file may embed them.

#include "syntheticProfiles.h"

#include <QByteArray>

#include <lcms2.h>

namespace sourcelessprofiles {

inline void describe(cmsHPROFILE profile, const char *text)
{
    cmsMLU *mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", text);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
}

// An RGB profile of the Adobe RGB (1998) primaries and a 2.2 gamma.
inline cmsHPROFILE adobeLikeRgb()
{
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve *gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve *curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    return p;
}

// A device link (class 'link') from sRGB to an Adobe-RGB-like space: RGB in,
// RGB out.
inline QByteArray rgbDeviceLink()
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE adobe = adobeLikeRgb();
    cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_RGB_16, adobe, TYPE_RGB_16,
                                         INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHPROFILE link = t ? cmsTransform2DeviceLink(t, 4.3, 0) : nullptr;
    if (t)
        cmsDeleteTransform(t);
    cmsCloseProfile(adobe);
    cmsCloseProfile(srgb);
    if (link)
        describe(link, "sRGB to Adobe RGB link");
    return syntheticprofiles::saveProfile(link);
}

// An abstract profile (class 'abst') of L*a*b* to L*a*b*: more contrast.
inline QByteArray labAbstract()
{
    cmsHPROFILE p = cmsCreateBCHSWabstractProfile(17, 0.0, 1.2, 0.0, 0.0, 5000, 5000);
    if (p)
        describe(p, "Lab contrast");
    return syntheticprofiles::saveProfile(p);
}

// An abstract profile of RGB data: the sRGB profile under the abstract
// class, its colour space the pixels' own.
inline QByteArray rgbAbstract()
{
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    cmsSetDeviceClass(p, cmsSigAbstractClass);
    describe(p, "RGB abstract");
    return syntheticprofiles::saveProfile(p);
}

// A named colour profile (class 'nmcl') of RGB device values: two colours.
inline QByteArray rgbNamedColors()
{
    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(p, 4.3);
    cmsSetDeviceClass(p, cmsSigNamedColorClass);
    cmsSetColorSpace(p, cmsSigRgbData);
    cmsSetPCS(p, cmsSigLabData);
    cmsNAMEDCOLORLIST *list = cmsAllocNamedColorList(nullptr, 2, 3, "Test ", "");
    cmsUInt16Number redLab[3] = {0x8000, 0xC000, 0xA000};
    cmsUInt16Number redRgb[cmsMAXCHANNELS] = {0xFFFF, 0, 0};
    cmsUInt16Number blueLab[3] = {0x4000, 0x9000, 0x3000};
    cmsUInt16Number blueRgb[cmsMAXCHANNELS] = {0, 0, 0xFFFF};
    cmsAppendNamedColor(list, "Red", redLab, redRgb);
    cmsAppendNamedColor(list, "Blue", blueLab, blueRgb);
    cmsWriteTag(p, cmsSigNamedColor2Tag, list);
    cmsFreeNamedColorList(list);
    describe(p, "Two named colours");
    return syntheticprofiles::saveProfile(p);
}

} // namespace sourcelessprofiles

#endif

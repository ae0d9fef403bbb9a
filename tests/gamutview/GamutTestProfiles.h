#ifndef TARVEL_TESTS_GAMUTTESTPROFILES_H
#define TARVEL_TESTS_GAMUTTESTPROFILES_H

// Profiles for the gamut view's tests, made by the tests with the
// colour-management module or taken from Debian's free profiles, and the
// settings that name the built-in sRGB profile as the default RGB profile.

#include "engine/dcpTestBuilder.h"
#include "engine/test_ColorProfileFixtures.h"

#include "app/core/kVR_Tarvel_Settings.h"
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorProfileFactory.h"

#include <QSettings>

#include <lcms2.h>

#include <memory>

namespace gamut_test {

typedef std::unique_ptr<kVR_ColorProfileIF> Profile;

// Five inks: ink i darkens Lab towards its own hue; the inverse spreads the
// darkness over the inks by hue. Plausible, not physical.
inline cmsInt32Number fiveInkForward(const cmsUInt16Number in[], cmsUInt16Number out[], void *)
{
    static const double hue[5][2] = {{0, -60}, {70, 0}, {0, 80}, {-60, 30}, {0, 0}};
    double L = 100.0, a = 0.0, b = 0.0;
    for (int i = 0; i < 5; ++i) {
        const double v = in[i] / 65535.0;
        L -= v * (i == 4 ? 80.0 : 25.0);
        a += v * hue[i][0];
        b += v * hue[i][1];
    }
    cmsCIELab lab = {L < 0 ? 0 : L, a, b};
    cmsFloat2LabEncoded(out, &lab);
    return TRUE;
}

inline cmsInt32Number fiveInkBackward(const cmsUInt16Number in[], cmsUInt16Number out[], void *)
{
    cmsCIELab lab;
    cmsLabEncoded2Float(&lab, in);
    const double dark = (100.0 - lab.L) / 100.0;
    double inks[5] = {lab.b < 0 ? -lab.b / 128.0 : 0.0, lab.a > 0 ? lab.a / 128.0 : 0.0,
                      lab.b > 0 ? lab.b / 128.0 : 0.0, lab.a < 0 ? -lab.a / 128.0 : 0.0, dark};
    for (int i = 0; i < 5; ++i) {
        const double v = inks[i] < 0 ? 0 : inks[i] > 1 ? 1 : inks[i];
        out[i] = cmsUInt16Number(v * 65535.0 + 0.5);
    }
    return TRUE;
}

// A five-channel output profile ('MCH5', Lab connection space) with table
// tags A2B0 and B2A0.
inline QByteArray fiveChannelProfile()
{
    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(p, 4.3);
    cmsSetDeviceClass(p, cmsSigOutputClass);
    cmsSetColorSpace(p, cmsSigMCH5Data);
    cmsSetPCS(p, cmsSigLabData);
    cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipeline *forward =
        syntheticprofiles::detail::sampledTable(5, 3, 5, fiveInkForward, {}, nullptr);
    cmsPipeline *backward =
        syntheticprofiles::detail::sampledTable(3, 5, 9, fiveInkBackward, {}, nullptr);
    cmsWriteTag(p, cmsSigAToB0Tag, forward);
    cmsWriteTag(p, cmsSigBToA0Tag, backward);
    cmsPipelineFree(forward);
    cmsPipelineFree(backward);
    return syntheticprofiles::saveProfile(p);
}

// A camera profile with one colour matrix, or a monochrome one (all-zero
// matrix).
inline QByteArray cameraProfile(bool monochrome)
{
    static const double matrix[9] = {0.7, -0.1, -0.05, -0.4, 1.2, 0.2, -0.1, 0.2, 0.6};
    static const double zero[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    DcpTestBuilder b;
    b.matrix(50721, monochrome ? zero : matrix);
    return b.build();
}

inline Profile fromData(const QByteArray &bytes)
{
    return Profile(kVR_Color_profileFromData(bytes));
}

inline Profile fromFile(const QString &path)
{
    return Profile(kVR_Color_profileFromFile(path));
}

inline QString srgbFilePath()
{
    return QStringLiteral("/usr/share/color/icc/sRGB.icc");
}

inline QString pressProfilePath()
{
    return QStringLiteral(TARVEL_SOURCE_DIR "/Resources/profiles/coated-offset-FOGRA39.icc");
}

// The built-in sRGB profile as the default RGB profile (the tests have no
// Resources folder beside them).
inline void useBuiltinSrgbAsDefault()
{
    kVR_Tarvel_Settings::destroyInstance();
    {
        QSettings store;
        store.clear();
        store.setValue(QStringLiteral("/defaultRGBProfilePath"), kVR_Color_builtinProfilePath(3));
        store.sync();
    }
    kVR_Tarvel_Settings::destroyInstance();
}

} // namespace gamut_test

#endif

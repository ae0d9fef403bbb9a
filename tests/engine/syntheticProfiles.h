#ifndef TARVEL_TESTS_SYNTHETICPROFILES_H
#define TARVEL_TESTS_SYNTHETICPROFILES_H

// Small profiles with known properties, made with the colour-management
// module for the colour-match tests and benchmarks.

#include <QByteArray>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace syntheticprofiles {

inline QByteArray saveProfile(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    QByteArray bytes;
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(int(size));
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
            bytes.clear();
    }
    if (profile)
        cmsCloseProfile(profile);
    return bytes;
}

// The D50 connection-space white, X, Y, Z with Y = 1.
inline const double *d50()
{
    static const double white[3] = {0.9642, 1.0, 0.8249};
    return white;
}

// The press model: channel i of C, M, Y scales X, Y, Z respectively, K all
// three, between the paper (the D50 white) and a neutral black of
// luminance blackY:
//   XYZ_i = D50_i x (blackY + (1 - blackY) (1 - cmy_i)(1 - k)).
inline void pressModel(const double *cmyk, double blackY, double *xyz)
{
    for (int i = 0; i < 3; ++i)
        xyz[i] = d50()[i] * (blackY + (1.0 - blackY) * (1.0 - cmyk[i]) * (1.0 - cmyk[3]));
}

// Its inverse with all of the grey in K (full black is K alone).
inline void pressModelInverse(const double *xyz, double blackY, double *cmyk)
{
    double q[3];
    for (int i = 0; i < 3; ++i)
        q[i] = std::min(1.0, std::max(0.0, (xyz[i] / d50()[i] - blackY) / (1.0 - blackY)));
    const double m = std::max(q[0], std::max(q[1], q[2]));
    cmyk[3] = 1.0 - m;
    for (int i = 0; i < 3; ++i)
        cmyk[i] = m > 0.0 ? 1.0 - q[i] / m : 0.0;
}

namespace detail {

inline cmsUInt16Number word(double v)
{
    return cmsUInt16Number(std::lround(std::min(65535.0, std::max(0.0, v))));
}

// The 16-bit XYZ connection space: 1.0 is 0x8000.
constexpr double xyzPerUnit = 65535.0 / 32768.0;

// The XYZ-to-CMYK table of the press profile starts with one curve per
// component, linear in two pieces: the black of that component to node
// blackNode, the paper white to node whiteNode. Black, paper and every grey
// between them then lie on the table's diagonal, where its interpolation is
// exact. Nodes of a 33-point table.
constexpr int gridPoints = 33;
constexpr int blackNode = 4;
constexpr int whiteNode = 20;

struct PressCurve
{
    double blackIn, whiteIn, blackOut, whiteOut;

    PressCurve(int component, double blackY)
        : blackIn(blackY * d50()[component] / xyzPerUnit),
          whiteIn(d50()[component] / xyzPerUnit),
          blackOut(double(blackNode) / (gridPoints - 1)),
          whiteOut(double(whiteNode) / (gridPoints - 1))
    {
    }
    double slope() const { return (whiteOut - blackOut) / (whiteIn - blackIn); }
    // The module's parametric curve 4: y = (a x + b)^g for x >= d, else c x.
    cmsToneCurve *build() const
    {
        const double a = slope();
        const cmsFloat64Number params[5] = {1.0, a, blackOut - a * blackIn, blackOut / blackIn,
                                            blackIn};
        return cmsBuildParametricToneCurve(nullptr, 4, params);
    }
    double inverse(double y) const
    {
        return y < blackOut ? y * blackIn / blackOut : blackIn + (y - blackOut) / slope();
    }
};

struct PressCargo
{
    double blackY;
};

inline cmsInt32Number pressForward(const cmsUInt16Number in[], cmsUInt16Number out[], void *cargo)
{
    const double blackY = static_cast<const PressCargo *>(cargo)->blackY;
    const double cmyk[4] = {in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0, in[3] / 65535.0};
    double xyz[3];
    pressModel(cmyk, blackY, xyz);
    for (int i = 0; i < 3; ++i)
        out[i] = word(xyz[i] * 32768.0);
    return TRUE;
}

inline cmsInt32Number pressBackward(const cmsUInt16Number in[], cmsUInt16Number out[], void *cargo)
{
    const double blackY = static_cast<const PressCargo *>(cargo)->blackY;
    double xyz[3];
    for (int i = 0; i < 3; ++i)
        xyz[i] = PressCurve(i, blackY).inverse(in[i] / 65535.0) * xyzPerUnit;
    double cmyk[4];
    pressModelInverse(xyz, blackY, cmyk);
    for (int i = 0; i < 4; ++i)
        out[i] = word(cmyk[i] * 65535.0);
    return TRUE;
}

// Curves, table, curves: the layout the module writes as a version-4 table.
// Null input curves are identities.
inline cmsPipeline *sampledTable(int inputs, int outputs, int points, cmsSAMPLER16 sampler,
                                 PressCargo cargo, cmsToneCurve *const *inputCurves)
{
    cmsPipeline *lut = cmsPipelineAlloc(nullptr, cmsUInt32Number(inputs), cmsUInt32Number(outputs));
    cmsStage *table = cmsStageAllocCLut16bit(nullptr, cmsUInt32Number(points),
                                             cmsUInt32Number(inputs), cmsUInt32Number(outputs),
                                             nullptr);
    cmsStageSampleCLut16bit(table, sampler, &cargo, 0);
    cmsPipelineInsertStage(lut, cmsAT_END,
                           cmsStageAllocToneCurves(nullptr, cmsUInt32Number(inputs), inputCurves));
    cmsPipelineInsertStage(lut, cmsAT_END, table);
    cmsPipelineInsertStage(lut, cmsAT_END,
                           cmsStageAllocToneCurves(nullptr, cmsUInt32Number(outputs), nullptr));
    return lut;
}

} // namespace detail

// A table-based CMYK output profile of the press model (XYZ connection
// space, D50 paper white) whose darkest colour, K = 1, has the luminance
// blackY (0.001..0.5). Paper, black and the greys between convert exactly
// both ways.
inline QByteArray pressProfile(double blackY)
{
    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(p, 4.3);
    cmsSetDeviceClass(p, cmsSigOutputClass);
    cmsSetColorSpace(p, cmsSigCmykData);
    cmsSetPCS(p, cmsSigXYZData);
    cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    const detail::PressCargo cargo = {blackY};
    cmsToneCurve *curves[3];
    for (int i = 0; i < 3; ++i)
        curves[i] = detail::PressCurve(i, blackY).build();
    cmsPipeline *forward = detail::sampledTable(4, 3, 9, detail::pressForward, cargo, nullptr);
    cmsPipeline *backward = detail::sampledTable(3, 4, detail::gridPoints, detail::pressBackward,
                                                 cargo, curves);
    for (cmsToneCurve *curve : curves)
        cmsFreeToneCurve(curve);
    cmsWriteTag(p, cmsSigAToB0Tag, forward);
    cmsWriteTag(p, cmsSigBToA0Tag, backward);
    cmsPipelineFree(forward);
    cmsPipelineFree(backward);
    return saveProfile(p);
}

// A display RGB profile with the sRGB primaries and D65 white whose tone
// curves start at blackLevel instead of 0 (y = blackLevel + (1 -
// blackLevel) x^2.2): its black has the luminance blackLevel.
inline QByteArray raisedBlackRgbProfile(double blackLevel)
{
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    std::vector<cmsUInt16Number> table(4096);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const double x = double(i) / double(table.size() - 1);
        table[i] = detail::word(65535.0 * (blackLevel + (1.0 - blackLevel) * std::pow(x, 2.2)));
    }
    cmsToneCurve *curve = cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(table.size()),
                                                       table.data());
    cmsToneCurve *curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    cmsSetProfileVersion(p, 2.1);
    return saveProfile(p);
}

// Display RGB with the sRGB primaries, D65 white and gamma 2.2 curves; the
// module adapts the colorants to D50 and writes D50 as media white.
inline cmsHPROFILE openDisplayRgb()
{
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve *gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve *curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    return profile;
}

// A display RGB profile (sRGB primaries, D65 white, gamma 2.2) with a
// luminance tag 'lumi' of Y = luminance (cd/m2).
inline QByteArray rgbProfileWithLuminance(double luminance)
{
    cmsHPROFILE p = openDisplayRgb();
    const cmsCIEXYZ lumi = {0.0, luminance, 0.0};
    cmsWriteTag(p, cmsSigLuminanceTag, &lumi);
    return saveProfile(p);
}

// A version-4 matrix-shaper RGB profile of the class with gamma 2.2 curves,
// the primaries given against the white (the module adapts them to D50),
// that states mediaWhite as its media white; empty when it cannot be made.
inline QByteArray gammaRgbProfile(const cmsCIExyY &white, const cmsCIExyYTRIPLE &primaries,
                                  cmsProfileClassSignature deviceClass,
                                  const cmsCIEXYZ &mediaWhite)
{
    cmsToneCurve *gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve *curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = gamma ? cmsCreateRGBProfile(&white, &primaries, curves) : nullptr;
    if (gamma)
        cmsFreeToneCurve(gamma);
    if (!profile)
        return QByteArray();
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, deviceClass);
    if (!cmsWriteTag(profile, cmsSigMediaWhitePointTag, &mediaWhite)) {
        cmsCloseProfile(profile);
        return QByteArray();
    }
    return saveProfile(profile);
}

} // namespace syntheticprofiles

#endif

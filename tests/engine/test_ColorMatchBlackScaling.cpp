// Intent 4 as one transform: the black-point scaling between the profiles
// runs in floating point, so colours whose scaled XYZ leaves the encodable
// range (imaginary colours, deep darks) are not clipped on the way.
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorProfileIF.h"
#include "engine/kVR_ColorMatch.h"
#include "engine/kVR_ColorWorld.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <memory>

namespace {

using Profile = std::unique_ptr<kVR_ColorProfileIF>;
using Match = std::unique_ptr<kVR_ColorMatch>;

const double d50[3] = {0.96422, 1.0, 0.82521};

// Lab (D50) to XYZ with Y of the white = 1, without any limit.
void labToXyz(const double *lab, double *xyz)
{
    const double fy = (lab[0] + 16.0) / 116.0, fx = fy + lab[1] / 500.0, fz = fy - lab[2] / 200.0;
    auto inverse = [](double t) {
        return t > 6.0 / 29.0 ? t * t * t : 3.0 * (6.0 / 29.0) * (6.0 / 29.0) * (t - 4.0 / 29.0);
    };
    xyz[0] = d50[0] * inverse(fx);
    xyz[1] = d50[1] * inverse(fy);
    xyz[2] = d50[2] * inverse(fz);
}

} // namespace

TEST(ColorMatchBlackScaling, DarkAndImaginaryColoursAreNotClipped)
{
    Profile lab(kVR_Color_builtinProfile(0)), srgb(kVR_Color_builtinProfile(3));
    ASSERT_TRUE(lab && srgb);
    // Black points 0 and 8: k = 0.92.
    const double k = 0.92;
    Match m(kVR_Color_createMatch(lab.get(), srgb.get(), 4, 0.0, 8.0));
    ASSERT_TRUE(m);

    // The reference: the scaling in floating point, then the module's
    // complete pipeline from XYZ to the destination in floating point.
    const QByteArray bytes = srgb->data();
    cmsHPROFILE xyzProfile = cmsCreateXYZProfile();
    cmsHPROFILE to = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
    cmsHTRANSFORM reference = cmsCreateTransform(xyzProfile, TYPE_XYZ_DBL, to, TYPE_RGB_DBL,
                                                 INTENT_RELATIVE_COLORIMETRIC,
                                                 cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    ASSERT_TRUE(reference);

    struct Case
    {
        const char *name;
        kVR_ColorimetryIF::LabColor lab;
    };
    const Case cases[] = {
        {"mid grey", {50.0, 0.0, 0.0}},
        {"a saturated red", {45.0, 60.0, 40.0}},
        {"very dark blue", {1.5, 4.0, -12.0}},
        {"imaginary yellow (Z below 0)", {20.0, 0.0, 120.0}},
        {"imaginary green (X below 0)", {10.0, -120.0, 30.0}},
    };
    for (const Case &c : cases) {
        const double in[3] = {c.lab.L, c.lab.a, c.lab.b};
        double xyz[3];
        labToXyz(in, xyz);
        for (int i = 0; i < 3; ++i)
            xyz[i] = k * xyz[i] + (1.0 - k) * d50[i];
        double expected[3];
        cmsDoTransform(reference, xyz, expected, 1);
        double rgb[3];
        ASSERT_TRUE(m->labToRgb(&c.lab, rgb, 1)) << c.name;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(rgb[i], std::min(1.0, std::max(0.0, expected[i])), 0.004)
                << c.name << " channel " << i;
    }
    cmsDeleteTransform(reference);
    cmsCloseProfile(xyzProfile);
    cmsCloseProfile(to);
}

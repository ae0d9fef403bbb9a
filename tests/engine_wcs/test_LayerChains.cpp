// Transforms of the colour-system layer through more than two profiles: a
// press through an L*a*b* profile into a display takes the module's transform
// with the transform policy of the chain's ends, within its bounds of the
// module's unoptimised pipeline through the same profiles; a press proofed on
// another into a display, and a press into a display through the back end's
// own black-point scaling (intent 4), keep that pipeline.
#include "engine/absoluteIntentTable.h"

#include "engine/kVR_ColorTransformPolicy.h"
#include "engine_wcs/kVR_ColorWcsLayer.h"
#include "engine_wcs/kVR_ColorWorld_Win.h"

#include <utility>

namespace {

using namespace kVR_Wcs;
namespace ai = absoluteintent;

// The module's L*a*b* identity, an abstract profile.
QByteArray labIdentity()
{
    return ai::saveProfile(cmsCreateLab4Profile(nullptr));
}

// The back end's black-point scaling between two profiles (intent 4), black
// lifted by a tenth towards the D50 white.
QByteArray blackScaling()
{
    const double white[3] = {96.42, 100.0, 82.49};
    return kVR_Color_wcsBlackScalingProfile(0.9, white);
}

HPROFILE openLayerProfile(QByteArray &bytes)
{
    PROFILE descriptor = {PROFILE_MEMBUFFER, bytes.data(), DWORD(bytes.size())};
    return OpenColorProfileW(&descriptor, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
}

// CMYK of 8 bits, black first (the layer's CMYK quads): every ink at 0, 32,
// ..., 255.
std::vector<unsigned char> inkGrid()
{
    const int steps[] = {0, 32, 64, 96, 128, 160, 192, 224, 255};
    std::vector<unsigned char> v;
    for (int k : steps)
        for (int y : steps)
            for (int m : steps)
                for (int c : steps)
                    v.insert(v.end(), {static_cast<unsigned char>(k),
                                       static_cast<unsigned char>(y),
                                       static_cast<unsigned char>(m),
                                       static_cast<unsigned char>(c)});
    return v;
}

// 8-bit blue, green, red as RGB values 0..1.
std::vector<double> rgbOf(const std::vector<unsigned char> &bgr)
{
    std::vector<double> rgb(bgr.size());
    for (std::size_t i = 0; i + 2 < bgr.size(); i += 3)
        for (std::size_t k = 0; k < 3; ++k)
            rgb[i + k] = bgr[i + 2 - k] / 255.0;
    return rgb;
}

} // namespace

TEST(LayerChains, ChainsTakeThePolicyOfWhatTheyLink)
{
    using Bytes = QByteArray (*)();
    struct Case
    {
        const char *name;
        std::vector<Bytes> chain;
        DWORD intent;
        bool optimised;
    };
    const Case cases[] = {
        {"coated through L*a*b* to sRGB, relative",
         {ai::coatedPress, labIdentity, ai::v2Display}, 1, true},
        {"coated through L*a*b* to sRGB, absolute",
         {ai::coatedPress, labIdentity, ai::v2Display}, 3, true},
        {"coated proofed on the package press to sRGB, relative",
         {ai::coatedPress, ai::packagePress, ai::packagePress, ai::v2Display}, 1, false},
        {"coated proofed on the package press to sRGB, absolute",
         {ai::coatedPress, ai::packagePress, ai::packagePress, ai::v2Display}, 3, false},
        {"coated through the black-point scaling to sRGB, relative",
         {ai::coatedPress, blackScaling, ai::v2Display}, 1, false},
    };
    const std::vector<unsigned char> inks = inkGrid();
    const DWORD count = DWORD(inks.size() / 4);
    // The display's values are read back through it as L*a*b*.
    const ai::Case display{"display", ai::v2Display, ai::Space::Rgb, ai::v2Display,
                           ai::Space::Rgb, ai::List::None};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t n = c.chain.size();
        std::vector<QByteArray> bytes;
        std::vector<HPROFILE> layerProfiles;
        std::vector<cmsHPROFILE> moduleProfiles;
        for (Bytes make : c.chain) {
            bytes.push_back(make());
            ASSERT_FALSE(bytes.back().isEmpty()) << "icc-profiles-free and libgs-common are needed";
            layerProfiles.push_back(openLayerProfile(bytes.back()));
            moduleProfiles.push_back(ai::referenceProfile(bytes.back()));
            ASSERT_TRUE(layerProfiles.back() && moduleProfiles.back());
        }
        const std::vector<DWORD> intents(n, c.intent);
        HTRANSFORM transform = CreateMultiProfileTransform(layerProfiles.data(), DWORD(n),
                                                           intents.data(), DWORD(n), BEST_MODE,
                                                           INDEX_DONT_CARE);
        ASSERT_TRUE(transform);
        std::vector<unsigned char> got(std::size_t(count) * 3);
        EXPECT_TRUE(TranslateBitmapBits(transform, inks.data(), BM_CMYKQUADS, count, 1, 0,
                                        got.data(), BM_RGBTRIPLETS, 0, nullptr, 0));
        DeleteColorTransform(transform);
        for (HPROFILE p : layerProfiles)
            CloseColorProfile(p);

        // The policy's transform for a press source into a display (for a
        // proof as for a black-point scaling between them), and the complete
        // pipeline.
        const kVR_ColorTransformLink ends =
            kVR_Color_transformLinkOf(cmsSigCmykData, cmsSigRgbData, !c.optimised);
        const cmsUInt32Number policy =
            kVR_Color_transformFlags(ends, kVR_ColorTransformUse::Image, true);
        std::vector<unsigned char> want(got.size()), unoptimised(got.size());
        for (const auto &[flags, result] :
             {std::make_pair(policy, &want),
              std::make_pair(cmsUInt32Number(cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE),
                             &unoptimised)}) {
            cmsHTRANSFORM t = cmsCreateMultiprofileTransform(
                moduleProfiles.data(), cmsUInt32Number(n), TYPE_KYMC_8, TYPE_BGR_8,
                cmsUInt32Number(c.intent), flags);
            ASSERT_TRUE(t);
            cmsDoTransform(t, inks.data(), result->data(), count);
            cmsDeleteTransform(t);
        }
        for (cmsHPROFILE p : moduleProfiles)
            cmsCloseProfile(p);
        EXPECT_EQ(kVR_Color_transformIsOptimised(ends, kVR_ColorTransformUse::Image), c.optimised);
        EXPECT_TRUE(got == want) << "not the module's transform under the policy";

        // Within the policy's bounds of the complete pipeline (colours one
        // 8-bit step apart in every channel count as equal).
        const ai::Difference d = ai::difference(display, rgbOf(got), rgbOf(unoptimised), 8);
        std::printf("[ chain ] %s: largest CIEDE2000 from the unoptimised pipeline %.3f\n",
                    c.name, d.worst);
        EXPECT_GE(d.worst, 0.0);
        EXPECT_LE(d.worst, 1.0);
    }
}

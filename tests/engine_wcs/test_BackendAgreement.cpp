// The shared table of match cases on the second program's back end, and its
// worlds against the main program's world classes, which this executable
// links as well.
#include "engine/backendAgreementTable.h"

#include "engine/kVR_ColorProfile_MAX.h"
#include "engine/kVR_ColorWorld_MAX.h"
#include "engine_wcs/kVR_ColorProfile_Win.h"

// Runs the shared table of match cases against this back end.
TEST(BackendAgreement, MatchCasesFollowTheModule)
{
    backendagreement::runTable();
}

// Builds each transform twice: once as a kVR_ColorWorld_MAX over kVR_ColorProfile_MAX, and once as
// a world from kVR_Color_createWorld over profiles read by kVR_Color_newProfileFromData. It
// converts the same 16-bit three-channel samples with both and bounds their largest difference.
TEST(BackendAgreement, WorldsAgreeWithTheMainProgramsWorlds)
{
    using backendagreement::sourceSamples;
    struct Case
    {
        const char *name;
        QByteArray source, destination;
        int intent;
        std::uint32_t sourceSpace, destinationSpace;
        int destinationChannels, destinationBits;
        int tolerance; // in destination steps
    };
    const QByteArray srgb = kVR_Color_builtinProfileData(3);
    const QByteArray adobe = kVR_Color_builtinProfileData(2);
    const QByteArray lab = kVR_Color_builtinProfileData(0);
    const QByteArray hub = kVR_Color_builtinProfileData(1);
    const QByteArray press = syntheticprofiles::pressProfile(0.04);
    // Only the two cases through the hub allow any difference, 2 and 1 destination steps; every
    // other case must match exactly.
    const Case cases[] = {
        {"sRGB to Adobe RGB 8", srgb, adobe, 0, kVR_Color_sigRgb, kVR_Color_sigRgb, 3, 8, 0},
        {"sRGB to Lab 16", srgb, lab, 1, kVR_Color_sigRgb, kVR_Color_sigLab, 3, 16, 0},
        {"Adobe RGB to press 8", adobe, press, 0, kVR_Color_sigRgb, kVR_Color_sigCmyk, 4, 8, 0},
        {"sRGB to hub 16", srgb, hub, 1, kVR_Color_sigRgb, kVR_Color_sigXyz, 3, 16, 2},
        {"hub to sRGB 8", hub, srgb, 1, kVR_Color_sigXyz, kVR_Color_sigRgb, 3, 8, 1},
        {"absolute sRGB to press 8", srgb, press, 3, kVR_Color_sigRgb, kVR_Color_sigCmyk, 4, 8, 0},
    };
    // 64 × 4 gives 256 pixels, the count passed to sourceSamples.
    const int width = 64, height = 4;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const kVR_ColorProfile_MAX maxFrom(c.source), maxTo(c.destination);
        const std::unique_ptr<kVR_ColorWorldIF> reference(
            kVR_ColorWorld_MAX::create(&maxFrom, &maxTo, c.intent));
        const std::unique_ptr<kVR_ColorProfile> winFrom(kVR_Color_newProfileFromData(c.source));
        const std::unique_ptr<kVR_ColorProfile> winTo(kVR_Color_newProfileFromData(c.destination));
        const std::unique_ptr<kVR_ColorWorldIF> world(
            kVR_Color_createWorld(winFrom.get(), winTo.get(), c.intent));
        ASSERT_TRUE(reference && world);
        // The input view is always 16 bits and three channels, whatever the source space, so the
        // hub-to-sRGB case reads the same samples as XYZ.
        std::vector<std::uint16_t> input = sourceSamples(width * height);
        // Pixels × channels × bytes per channel: 256 × 4 × 1 = 1024 for 8-bit CMYK, 256 × 3 × 2 =
        // 1536 for 16-bit Lab.
        const std::size_t outSize = std::size_t(width * height * c.destinationChannels) *
                                    std::size_t(c.destinationBits / 8);
        std::vector<unsigned char> a(outSize), b(outSize);
        // The views wrap the vectors declared above, which are destroyed after them, so the
        // buffers outlive every view.
        std::unique_ptr<kVR_ColorImage> in(kVR_Color_createImageView(
            input.data(), width, height, c.sourceSpace, 16, 3, 0, false));
        std::unique_ptr<kVR_ColorImage> outA(kVR_Color_createImageView(
            a.data(), width, height, c.destinationSpace, c.destinationBits, c.destinationChannels,
            0, false));
        std::unique_ptr<kVR_ColorImage> outB(kVR_Color_createImageView(
            b.data(), width, height, c.destinationSpace, c.destinationBits, c.destinationChannels,
            0, false));
        // Both worlds read the same input view but write separate buffers, so neither result can
        // disturb the other.
        ASSERT_TRUE(reference->convertImage(in.get(), outA.get()));
        ASSERT_TRUE(world->convertImage(in.get(), outB.get()));
        // Bytes per sample is 1 or 2, and the result is compared with a tolerance counted in
        // destination steps.
        const double worst =
            backendagreement::largestDifference(a, b, c.destinationBits / 8, 1.0);
        EXPECT_LE(worst, c.tolerance);
    }
}

// Compares black-scaling worlds from sRGB to a synthetic profile with raised black, built on the
// reference and the tested back end with the same factor and white.
TEST(BackendAgreement, BlackScalingWorldsAgree)
{
    const QByteArray srgb = kVR_Color_builtinProfileData(3);
    const QByteArray raised = syntheticprofiles::raisedBlackRgbProfile(0.08);
    // The D50 white, scaled so that Y is 100.
    const double white[3] = {96.422, 100.0, 82.521};
    const kVR_ColorProfile_MAX maxFrom(srgb), maxTo(raised);
    const std::unique_ptr<kVR_ColorWorldIF> reference(
        kVR_ColorWorld_MAX::createBlackScaling(&maxFrom, &maxTo, 0.9, white));
    const std::unique_ptr<kVR_ColorProfile> from(kVR_Color_newProfileFromData(srgb));
    const std::unique_ptr<kVR_ColorProfile> to(kVR_Color_newProfileFromData(raised));
    const std::unique_ptr<kVR_ColorWorldIF> world(
        kVR_Color_createBlackScalingWorld(from.get(), to.get(), 0.9, white));
    ASSERT_TRUE(reference && world);
    // A factor of zero must give no world at all from the tested back end.
    EXPECT_EQ(kVR_Color_createBlackScalingWorld(from.get(), to.get(), 0.0, white), nullptr);
    // Four RGB triples in the range 0 to 1: black, white, a mixed colour and a near-black grey.
    const double rgb[12] = {0, 0, 0, 1, 1, 1, 0.5, 0.2, 0.8, 0.05, 0.05, 0.05};
    double a[12], b[12];
    // Each world converts the 4 pixels, 12 doubles, into its own array.
    ASSERT_TRUE(reference->rgbToRgb(rgb, a, 4));
    ASSERT_TRUE(world->rgbToRgb(rgb, b, 4));
    for (int i = 0; i < 12; ++i)
        // The stored matrix is rounded to s15Fixed16: 1/16 of an 8-bit step.
        EXPECT_NEAR(a[i], b[i], 16.0 / 65535) << i;
}

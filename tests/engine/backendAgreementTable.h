/*
 * Builds a list of Case records whose lambdas make new source and destination profiles, then
 * runTable walks that list in order. For each case the same 64 by 8 test image goes through the
 * linked back end's match and through a module transform built from the same profiles' bytes, and
 * the two outputs are compared sample by sample in 8-bit steps. For camera cases the reference
 * starts from the XYZ the camera profile itself produces, so the module checks only the step from
 * XYZ to the destination. Profiles live in unique_ptrs local to one iteration, and module handles
 * are closed before the comparison.
 */
#ifndef BACKENDAGREEMENTTABLE_H
#define BACKENDAGREEMENTTABLE_H

// One table of colour-match cases that both programs' back ends run: each
// test executable links one back end and checks every case against the
// colour-management module's own unoptimised transform of the same profiles,
// within the tolerance the case states. Two back ends that pass agree with
// each other within twice that tolerance.

#include "dcpTestBuilder.h"
#include "syntheticProfiles.h"

#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorImage.h"
#include "engine/kVR_ColorMatch.h"
#include "engine/kVR_ColorProfileDCPIF.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorSignatures.h"

#include <QFile>

#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace backendagreement {

typedef std::unique_ptr<kVR_ColorProfileIF> Profile;

// The source and destination functions are called once per run, each returning a newly built
// profile. intent goes to the engine's match and referenceIntent to the module; the code keeps
// them as separate fields. The output format must have destinationChannels samples of
// destinationBits each, because the reference buffer is sized from the engine's output and both
// buffers are read with one sample width.
struct Case
{
    const char *name;
    std::function<Profile()> source;
    std::function<Profile()> destination;
    int intent;
    std::uint32_t sourceSpace;
    int sourceChannels;
    std::uint32_t destinationSpace;
    int destinationChannels;
    int destinationBits;
    // The module's reference: formats, intent and flags.
    cmsUInt32Number inputFormat, outputFormat, referenceIntent, referenceFlags;
    // When set, the source must be a DCP profile: the reference input becomes its XYZ output and
    // the module's source is its XYZ profile, so inputFormat must be an XYZ format.
    bool camera;
    // Largest difference from the reference, in 8-bit steps. Image worlds from
    // device sources are optimised by the module (the engine's transform
    // policy): they differ most from the unoptimised pipeline where colours
    // are clipped at the destination's gamut, by up to 11 steps into sRGB.
    double tolerance;
};

// Takes ownership of the profile kVR_Color_builtinProfile returns.
inline Profile builtin(int index)
{
    return Profile(kVR_Color_builtinProfile(index));
}

// Uses the press profile file when the resources directory is defined and the file opens;
// otherwise a synthetic press profile, so the case still runs without resource files.
inline Profile coatedCmyk()
{
#ifdef TARVEL_RESOURCES_DIR
    QFile file(QStringLiteral(TARVEL_RESOURCES_DIR "/ISOcoated_v2_cor.ICC"));
    if (file.open(QIODevice::ReadOnly))
        return Profile(kVR_Color_profileFromData(file.readAll()));
#endif
    return Profile(kVR_Color_profileFromData(syntheticprofiles::pressProfile(0.04)));
}

// The builder stores each matrix entry as a rational over 10000, so these values are kept exactly.
inline Profile camera()
{
    const double m1[9] = {0.7, -0.1, -0.05, -0.4, 1.2, 0.2, -0.1, 0.2, 0.6};
    const double m2[9] = {0.8, -0.2, -0.05, -0.35, 1.15, 0.25, -0.05, 0.15, 0.7};
    DcpTestBuilder b;
    b.matrix(DcpTag::ColorMatrix1, m1);
    b.matrix(DcpTag::ColorMatrix2, m2);
    b.inlineShort(DcpTag::CalibrationIlluminant1, 17);
    b.inlineShort(DcpTag::CalibrationIlluminant2, 21);
    return Profile(kVR_Color_profileFromData(b.build()));
}

// Returns a new vector on each call; runTable calls it once and holds it for the loop.
inline std::vector<Case> cases()
{
    return {
        {"sRGB to Lab", [] { return builtin(3); }, [] { return builtin(0); }, 1, kVR_Color_sigRgb, 3,
         kVR_Color_sigLab, 3, 16, TYPE_RGB_16, TYPE_Lab_16, INTENT_RELATIVE_COLORIMETRIC, 0, false,
         1.0},
        {"Adobe RGB to sRGB", [] { return builtin(2); }, [] { return builtin(3); }, 0,
         kVR_Color_sigRgb, 3, kVR_Color_sigRgb, 3, 8, TYPE_RGB_16, TYPE_RGB_8, INTENT_PERCEPTUAL, 0,
         false, 12.0},
        {"wide RGB to coated CMYK", [] { return builtin(4); }, coatedCmyk, 0, kVR_Color_sigRgb, 3,
         kVR_Color_sigCmyk, 4, 8, TYPE_RGB_16, TYPE_CMYK_8, INTENT_PERCEPTUAL, 0, false, 6.0},
        {"intent 4 into a raised black",
         [] { return builtin(3); },
         [] {
             return Profile(
                 kVR_Color_profileFromData(syntheticprofiles::raisedBlackRgbProfile(0.08)));
         },
         4, kVR_Color_sigRgb, 3, kVR_Color_sigRgb, 3, 16, TYPE_RGB_16, TYPE_RGB_16,
         INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION, false, 3.0},
        {"camera profile to sRGB", camera, [] { return builtin(3); }, 1, kVR_Color_sigRgb, 3,
         kVR_Color_sigRgb, 3, 8, TYPE_XYZ_16, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0, true,
         1.0},
    };
}

// The caller must close the returned handle. A null handle, from bytes that fail to parse, makes
// cmsCreateTransform fail and the ASSERT_NE below end the run.
inline cmsHPROFILE moduleProfile(const kVR_ColorProfileIF *profile)
{
    const QByteArray bytes = profile->data();
    return cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
}

// A ramp of greys, the corners of the cube and pseudo-random colours.
inline std::vector<std::uint16_t> sourceSamples(int pixels)
{
    // Always three words per pixel; every case has three source channels.
    std::vector<std::uint16_t> samples(std::size_t(pixels) * 3);
    std::uint32_t seed = 4711;
    for (int i = 0; i < pixels; ++i) {
        for (int c = 0; c < 3; ++c) {
            std::uint16_t v;
            // Grey ramp for pixels 0 to 31: pixel 31 gives 65535, pixel 16 gives 16*65535/31 =
            // 33824 after integer division.
            if (i < 32)
                v = std::uint16_t(i * 65535 / 31);
            else if (i < 40)
                v = ((i - 32) >> c) & 1 ? 65535 : 0;
            else {
                // Linear congruential step with a fixed seed, so every call yields the same
                // colours; its top 16 bits become the sample.
                seed = seed * 1664525u + 1013904223u;
                v = std::uint16_t(seed >> 16);
            }
            samples[std::size_t(i) * 3 + std::size_t(c)] = v;
        }
    }
    return samples;
}

// The largest difference between two buffers of 1- or 2-byte samples; words
// are divided by wordScale.
inline double largestDifference(const std::vector<unsigned char> &a,
                                const std::vector<unsigned char> &b, int bytes, double wordScale)
{
    double worst = 0.0;
    // Only the overlap of the two buffers is compared; words are read in native byte order.
    const std::size_t samples = std::min(a.size(), b.size()) / std::size_t(bytes);
    for (std::size_t i = 0; i < samples; ++i) {
        double va, vb;
        if (bytes == 1) {
            va = a[i];
            vb = b[i];
        } else {
            std::uint16_t wa, wb;
            std::memcpy(&wa, &a[2 * i], 2);
            std::memcpy(&wb, &b[2 * i], 2);
            // With wordScale 257 a full word 65535 maps to 255, so words 1000 and 1257 differ by
            // exactly one 8-bit step.
            va = wa / wordScale;
            vb = wb / wordScale;
        }
        worst = std::max(worst, std::fabs(va - vb));
    }
    return worst;
}

// Runs every case through the linked back end's colour match.
inline void runTable()
{
    // 512 pixels, so the ramp, all eight corners and 472 random colours are included.
    const int width = 64, height = 8, pixels = width * height;
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        const Profile source = c.source();
        const Profile destination = c.destination();
        // An ASSERT failure returns from runTable, so later cases in the table do not run.
        ASSERT_TRUE(source && destination);
        std::unique_ptr<kVR_ColorMatch> match(
            kVR_Color_createMatch(source.get(), destination.get(), c.intent, -2.0, -2.0));
        ASSERT_TRUE(match);
        std::vector<std::uint16_t> input = sourceSamples(pixels);
        // 1 for 8-bit and 2 for 16-bit destinations.
        const int bytes = c.destinationBits / 8;
        std::vector<unsigned char> output(std::size_t(pixels) * std::size_t(c.destinationChannels) *
                                          std::size_t(bytes));
        std::unique_ptr<kVR_ColorImage> in(kVR_Color_createImageView(
            input.data(), width, height, c.sourceSpace, 16, c.sourceChannels, 0, false));
        std::unique_ptr<kVR_ColorImage> out(
            kVR_Color_createImageView(output.data(), width, height, c.destinationSpace,
                                      c.destinationBits, c.destinationChannels, 0, false));
        ASSERT_TRUE(match->convertImage(in.get(), out.get(), nullptr));

        // The reference: the module's transform without optimisation.
        std::vector<std::uint16_t> xyz;
        const void *referenceInput = input.data();
        cmsHPROFILE from;
        if (c.camera) {
            const auto *dcp = dynamic_cast<const kVR_ColorProfileDCPIF *>(source.get());
            ASSERT_TRUE(dcp);
            // Three words per pixel, the same size as the input.
            xyz.resize(input.size());
            std::unique_ptr<kVR_ColorImage> xyzImage(kVR_Color_createImageView(
                xyz.data(), width, height, kVR_Color_sigXyz, 16, 3, 0, false));
            ASSERT_TRUE(dcp->cameraToXyz(in.get(), xyzImage.get(), nullptr));
            referenceInput = xyz.data();
            from = cmsCreateXYZProfile();
        } else {
            from = moduleProfile(source.get());
        }
        cmsHPROFILE to = moduleProfile(destination.get());
        cmsHTRANSFORM t = cmsCreateTransform(from, c.inputFormat, to, c.outputFormat,
                                             c.referenceIntent,
                                             cmsFLAGS_NOOPTIMIZE | c.referenceFlags);
        ASSERT_NE(t, nullptr);
        std::vector<unsigned char> reference(output.size());
        // The count is in pixels, not samples.
        cmsDoTransform(t, referenceInput, reference.data(), cmsUInt32Number(pixels));
        cmsDeleteTransform(t);
        cmsCloseProfile(from);
        cmsCloseProfile(to);

        // For 8-bit output the scale is unused, as bytes are already 8-bit steps.
        const double worst = largestDifference(output, reference, bytes, 257.0);
        EXPECT_LE(worst, c.tolerance);
        // Printed on pass as well, so the margin below each tolerance can be seen.
        std::printf("[ agreement ] %-32s largest difference %.3f (tolerance %.1f)\n", c.name, worst,
                    c.tolerance);
    }
}

} // namespace backendagreement

#endif

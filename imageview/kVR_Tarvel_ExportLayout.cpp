/*
 * Picks the sample layout of an exported TIFF file from the recipe. exportBitDepth settles the
 * depth B, and exportLayout uses B only for the RGB rows; separated output is fixed at 8 bits and
 * CIELab at 16 bits. When an output profile is used, the output type decides everything. Without
 * one, the work profile's space chooses between RGB with that profile embedded and CIELab with
 * nothing embedded.
 */
#include "kVR_Tarvel_ExportLayout.h"

#include "engine/kVR_ColorSignatures.h"

int kVR_Tarvel_exportBitDepth(int wantBitDepth, int imageBitsPerSample)
{
    // Only depths that the engine's images and the strip size agree on: a
    // depth such as 12 would make libtiff pack samples that the conversion
    // writes as 16-bit words.
    if (wantBitDepth == 8 || wantBitDepth == 16)
        return wantBitDepth;
    // Any other wanted depth, such as 0 or 12, follows the image: 12-bit samples give 16 and 8-bit
    // samples give 8.
    return imageBitsPerSample <= 8 ? 8 : 16;
}

kVR_Tarvel_ExportLayout kVR_Tarvel_exportLayout(bool useOutputProfile, int outputType,
                                                std::uint32_t outputSpace,
                                                std::uint32_t workSpace, int wantBitDepth,
                                                int imageBitsPerSample)
{
    const int b = kVR_Tarvel_exportBitDepth(wantBitDepth, imageBitsPerSample);
    kVR_Tarvel_ExportLayout layout;
    if (useOutputProfile) {
        layout.embeddedProfile = kVR_Tarvel_ExportLayout::outputProfile;
        if (outputType == 1 || outputType == 2) {
            layout.photometric = kVR_Tarvel_photometricSeparated;
            layout.bitsPerSample = 8;
            // An output space of 0 means there is no output profile, and four channels are taken
            // then.
            layout.samplesPerPixel =
                outputSpace != 0 ? kVR_Color_channelsOfColorSpace(outputSpace) : 4;
        } else if (outputType == 3 || outputType == 4) {
            layout.photometric = kVR_Tarvel_photometricCieLab;
            layout.bitsPerSample = 16;
            layout.samplesPerPixel = 3;
        } else {
            layout.photometric = kVR_Tarvel_photometricRgb;
            layout.bitsPerSample = b;
            layout.samplesPerPixel = 3;
        }
        return layout;
    }
    // A work space of 0 (no work profile) and a Lab work space both fall through to the CIELab
    // layout, which embeds no profile.
    if (workSpace != 0 && workSpace != kVR_Color_sigLab) {
        layout.photometric = kVR_Tarvel_photometricRgb;
        layout.bitsPerSample = b;
        layout.samplesPerPixel = 3;
        layout.embeddedProfile = kVR_Tarvel_ExportLayout::workProfile;
        return layout;
    }
    layout.photometric = kVR_Tarvel_photometricCieLab;
    layout.bitsPerSample = 16;
    layout.samplesPerPixel = 3;
    layout.embeddedProfile = kVR_Tarvel_ExportLayout::noProfile;
    return layout;
}

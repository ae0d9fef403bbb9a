#ifndef KVR_TARVEL_EXPORTLAYOUT_H
#define KVR_TARVEL_EXPORTLAYOUT_H

#include <cstdint>

// The sample layout of an exported TIFF file, chosen from the recipe:
//
//   use output, output type 1 or 2   separated (5)  8 bits  channels of the output
//                                                           profile's space (4 without)
//                                                           output profile embedded
//   use output, output type 3 or 4   CIELab (8)    16 bits  3   output profile embedded
//   use output, any other type       RGB (2)        B bits  3   output profile embedded
//   no output, a work profile that   RGB (2)        B bits  3   work profile embedded
//     is not 'Lab '
//   no output, no work profile or a  CIELab (8)    16 bits  3   nothing embedded
//     'Lab ' one
//
// B is the wanted bit depth when it is 8 or 16, else (0, automatic) 8 for
// images of at most 8 bits per sample and 16 for deeper ones.
struct kVR_Tarvel_ExportLayout
{
    enum Profile { noProfile = 0, outputProfile = 1, workProfile = 2 };

    int photometric = 0;
    int bitsPerSample = 0;
    int samplesPerPixel = 0;
    Profile embeddedProfile = noProfile;
};

// The TIFF photometric codes of the table.
constexpr int kVR_Tarvel_photometricRgb = 2;
constexpr int kVR_Tarvel_photometricSeparated = 5;
constexpr int kVR_Tarvel_photometricCieLab = 8;

// outputSpace and workSpace are the colour spaces of the profiles, 0 when
// there is no such profile.
kVR_Tarvel_ExportLayout kVR_Tarvel_exportLayout(bool useOutputProfile, int outputType,
                                                std::uint32_t outputSpace,
                                                std::uint32_t workSpace, int wantBitDepth,
                                                int imageBitsPerSample);

// B of the table.
int kVR_Tarvel_exportBitDepth(int wantBitDepth, int imageBitsPerSample);

#endif

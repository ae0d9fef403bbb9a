#ifndef KVR_TARVEL_WORKERSOURCE_H
#define KVR_TARVEL_WORKERSOURCE_H

#include <QString>
#include <QVector>

#include <cstdint>
#include "kVR_Tarvel_SpectralPixel.h"

#include <functional>
#include <memory>

class RawImage;
class RawImageIF;
class kVR_ColorImage;
class kVR_ColorProfileIF;
struct SpectrumData;

// What the result and export workers share in preparing their source side:
// the channel count and mask, the user illuminant, the source profile and
// colour space, the views over the pixels, the camera-raw stretch and the
// spectral conversion.

// The smaller of the image's channel count and the number of spot names;
// for the image colour space 'NAME' the image's channel count.
int kVR_Tarvel_workerChannelCount(const RawImageIF &image, std::uint32_t colorSpace,
                                  int spotNameCount);

// count bytes: 1 where flags holds true at that index, else 0.
QVector<unsigned char> kVR_Tarvel_channelMask(const QVector<bool> &flags, int count);

struct SpectrumDeleter
{
    void operator()(SpectrumData *spectrum) const;
};
using kVR_Tarvel_SpectrumPtr = std::unique_ptr<SpectrumData, SpectrumDeleter>;

// The first spectrum of the first readable plain file (sorted by name) of
// the user's illuminant folder whose complete base name is name; null for
// an empty name or when there is none.
kVR_Tarvel_SpectrumPtr kVR_Tarvel_findUserIlluminant(const QString &name);

// The source profile by image type: 0 the view's source profile, 7 (spectral)
// the XYZ profile, any other the recipe's image profile.
const kVR_ColorProfileIF *kVR_Tarvel_sourceProfileFor(int imageType,
                                                      const kVR_ColorProfileIF *sourceProfile,
                                                      const kVR_ColorProfileIF *xyzProfile,
                                                      const kVR_ColorProfileIF *imageProfile);

// The colour space the source pixels are viewed in: the image colour space,
// except for a multi-channel one with a source profile: a CMYK profile gives
// 'CMYK', a multi-channel profile of no more channels gives its own space.
std::uint32_t kVR_Tarvel_viewColorSpace(std::uint32_t colorSpace,
                                        const kVR_ColorProfileIF *profile);

// Whether a profile of colour space profileSpace reads the pixels of an
// image of colour space imageSpace and channels channels: the same space (a
// grey and a one-channel camera space counting as one), or, for a
// multi-channel image, a CMYK profile or a multi-channel one of no more
// channels (the spaces kVR_Tarvel_viewColorSpace views such an image in).
bool kVR_Tarvel_profileFitsImage(std::uint32_t profileSpace, std::uint32_t imageSpace,
                                 int channels);

// The source image over the image's pixels, in colour space space: a view
// of 8 bits for 8-bit samples and 16 bits for 16-bit samples; float samples
// (which the colour worlds do not read) are copied into a new 16-bit image,
// 0..1 scaled to 0..65535. Null for an empty image. The image must outlive
// a view.
kVR_ColorImage *kVR_Tarvel_sourceImage(RawImage &image, std::uint32_t space);

// A new image of width x height in the working colour space space: 8 bits
// for a multi-channel space, else 16, with the space's channel count. Null
// when it cannot be made.
kVR_ColorImage *kVR_Tarvel_workingImage(int width, int height, std::uint32_t space);

// The black and white levels of a camera-raw buffer, read from the first six
// floats of its reserved header (black R, G, B, white R, G, B, host byte
// order). False unless every level is finite and white is above black in
// all three channels.
bool kVR_Tarvel_cameraRawLevels(const RawImageIF &image, float black[3], float white[3]);

// A new image of the source's size, space, depth and channels, filled with
// each sample v of channel c stretched to (v - black_c) x (2^depth - 1) /
// (white_c - black_c), rounded and limited to 0 .. 2^depth - 1. Null unless
// the image has three channels of 8 or 16 bits and usable levels.
kVR_ColorImage *kVR_Tarvel_cameraRawStretch(const RawImage &image, std::uint32_t space);

// The light and observer of a spectral conversion, fixed when the worker is
// made (in the thread that owns the settings).
struct kVR_Tarvel_SpectralSetup
{
    int illuminantCode = -1; // the recipe's illuminant code
    int observer = 0;        // the settings' observer code
    // The user's illuminant file the recipe names, when it was found.
    std::shared_ptr<const SpectrumData> userIlluminant;

    // The conversion of a pixel of that many bands.
    kVR_Tarvel_SpectralPixel pixelOf(int bands) const
    {
        return kVR_Tarvel_SpectralPixel::forRecipe(bands, illuminantCode, userIlluminant.get(),
                                                   observer);
    }
};

// The most channels a pixel spectrum may have.
constexpr int kVR_Tarvel_maxSpectralChannels = kVR_Tarvel_SpectralPixel::maxBands;

// Fills the 16-bit 'XYZ ' image (of the image's size) with the XYZ of each
// pixel's spectrum (kVR_Tarvel_SpectralPixel: white Y = 100), 8- and 16-bit
// samples scaled to reflectances 0..1, float samples taken as they are.
// Before each row continueRow(row) is asked (false stops, keeping the rows
// done); after it rowDone(row) is called; either may be empty. False, with
// nothing converted, for fewer than 2 or more than 120 channels, an empty
// image, or an XYZ image of another size or kind.
bool kVR_Tarvel_spectralToXyz(const RawImageIF &image, kVR_ColorImage *xyz,
                              const kVR_Tarvel_SpectralSetup &setup,
                              const std::function<bool(int)> &continueRow,
                              const std::function<void(int)> &rowDone);

// The spectral setup of a recipe's illuminant (and the user illuminant file
// it names, if any) and the settings' observer.
kVR_Tarvel_SpectralSetup kVR_Tarvel_spectralSetup(int imageIlluminant, int observer,
                                                  const QString &illuminantName);

#endif

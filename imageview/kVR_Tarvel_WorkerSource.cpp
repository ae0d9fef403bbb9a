/*
 * Helpers the result and export workers use to turn an image and its settings into engine images:
 * channel counts and masks, the lookup of a user illuminant file, the choice of source profile and
 * view colour space, and whether a profile fits an image. For 8- and 16-bit samples, the image's
 * first row pointer is handed to the engine with the matching depth. Float samples are converted
 * into a new 16-bit image. Camera raw samples are stretched between per-channel black and white
 * levels. Spectral samples become 16-bit XYZ row by row, with optional stop and progress
 * callbacks.
 */
#include "kVR_Tarvel_WorkerSource.h"

#include "app/core/kVR_Tarvel_Application.h"
#include "engine/kVR_ColorConversion.h"
#include "engine/kVR_ColorIlluminants.h"
#include "engine/kVR_ColorImage.h"
#include "engine/kVR_ColorProfileIF.h"
#include "engine/kVR_ColorSignatures.h"
#include "imagefiles/ChartConverters.h"
#include "imagefiles/RawImage.h"
#include "imagefiles/SpectralColorimetry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>

// A named colour space keeps all its channels. Otherwise the spot names bound the count: 6
// channels with 4 names give 4, and a negative name count gives 0.
int kVR_Tarvel_workerChannelCount(const RawImageIF &image, std::uint32_t colorSpace,
                                  int spotNameCount)
{
    const int channels = image.channels();
    if (colorSpace == kVR_Color_sigNamed)
        return channels;
    return std::min(channels, std::max(0, spotNameCount));
}

QVector<unsigned char> kVR_Tarvel_channelMask(const QVector<bool> &flags, int count)
{
    // There is one byte per channel and none for a negative count; for example, flags {true,
    // false} with count 3 give {1, 0, 0}.
    QVector<unsigned char> mask(std::max(0, count), 0);
    for (int i = 0; i < mask.size() && i < flags.size(); ++i)
        mask[i] = flags[i] ? 1 : 0;
    return mask;
}

void SpectrumDeleter::operator()(SpectrumData *spectrum) const
{
    delete spectrum;
}

kVR_Tarvel_SpectrumPtr kVR_Tarvel_findUserIlluminant(const QString &name)
{
    // An empty name returns null without reading the folder.
    if (name.isEmpty())
        return nullptr;
    const QDir folder(kVR_Tarvel_Application::illuminantsPath());
    const QFileInfoList files =
        folder.entryInfoList(QDir::Files | QDir::Readable | QDir::NoDotAndDotDot, QDir::Name);
    // Files are visited in name order and compared by their name without the last suffix. The
    // first match is read and returned even if reading it yields null; later matches are not
    // tried.
    for (const QFileInfo &file : files) {
        if (file.completeBaseName() != name)
            continue;
        // The path goes to the C-style reader in the file system's local 8-bit encoding.
        const QByteArray path = QFile::encodeName(file.absoluteFilePath());
        return kVR_Tarvel_SpectrumPtr(readFirstSpectrum(path.constData()));
    }
    return nullptr;
}

const kVR_ColorProfileIF *kVR_Tarvel_sourceProfileFor(int imageType,
                                                      const kVR_ColorProfileIF *sourceProfile,
                                                      const kVR_ColorProfileIF *xyzProfile,
                                                      const kVR_ColorProfileIF *imageProfile)
{
    // Type 0 uses the given source profile, type 7 the XYZ profile, and every other type the image
    // profile.
    if (imageType == 0)
        return sourceProfile;
    if (imageType == 7)
        return xyzProfile;
    return imageProfile;
}

std::uint32_t kVR_Tarvel_viewColorSpace(std::uint32_t colorSpace,
                                        const kVR_ColorProfileIF *profile)
{
    // Only a multi-channel image with a profile can change space. A CMYK profile gives CMYK, and a
    // multi-channel profile with no more channels than the image gives the profile's space.
    if (!profile || !kVR_Color_isMultiChannel(colorSpace))
        return colorSpace;
    const std::uint32_t space = profile->colorSpace();
    if (space == kVR_Color_sigCmyk)
        return kVR_Color_sigCmyk;
    if (kVR_Color_isMultiChannel(space) &&
        kVR_Color_channelsOfColorSpace(space) <= kVR_Color_channelsOfColorSpace(colorSpace))
        return space;
    return colorSpace;
}

bool kVR_Tarvel_profileFitsImage(std::uint32_t profileSpace, std::uint32_t imageSpace,
                                 int channels)
{
    const std::uint32_t profile = kVR_Color_normalizeColorSpace(profileSpace);
    const std::uint32_t image = kVR_Color_normalizeColorSpace(imageSpace);
    const auto oneChannel = [](std::uint32_t space) {
        return space == kVR_Color_sigGray || space == kVR_Color_sig1Clr;
    };
    // Both spaces are normalized first. Equal nonzero spaces fit, and so does any pairing of gray
    // and one-colour.
    if ((profile == image && profile != 0)
        || (oneChannel(profile) && oneChannel(image)))
        return true;
    if (!kVR_Color_isMultiChannel(image))
        return false;
    // A multi-channel image also takes a CMYK profile, or a multi-channel profile with at most
    // channels channels. The limit is the channels argument, not the image space's own count.
    return profile == kVR_Color_sigCmyk
           || (kVR_Color_isMultiChannel(profile)
               && kVR_Color_channelsOfColorSpace(profile) <= channels);
}

kVR_ColorImage *kVR_Tarvel_workingImage(int width, int height, std::uint32_t space)
{
    // Multi-channel working images are 8-bit and all others 16-bit, each with its space's own
    // channel count.
    return kVR_Color_createImage(width, height, space, kVR_Color_isMultiChannel(space) ? 8 : 16,
                                 kVR_Color_channelsOfColorSpace(space), 0, false);
}

kVR_ColorImage *kVR_Tarvel_sourceImage(RawImage &image, std::uint32_t space)
{
    const int type = image.sampleType();
    const int width = int(image.width());
    const int height = int(image.height());
    const int channels = image.channels();
    // Sample type 0, an empty size or no channels gives null.
    if (type == 0 || width <= 0 || height <= 0 || channels <= 0)
        return nullptr;
    if (type == 1)
        return kVR_Color_createImageView(image.row8(0), width, height, space, 8, channels, 0,
                                         false);
    if (type == 2)
        return kVR_Color_createImageView(image.row16(0), width, height, space, 16, channels, 0,
                                         false);
    kVR_ColorImage *copy = kVR_Color_createImage(width, height, space, 16, channels, 0, false);
    if (!copy)
        return nullptr;
    // Float samples map 0..1 onto 0..65535.
    for (int y = 0; y < height; ++y) {
        const float *row = image.row32(std::uint32_t(y));
        auto *out = reinterpret_cast<std::uint16_t *>(copy->rowPointer(y));
        const std::size_t n = std::size_t(width) * std::size_t(channels);
        for (std::size_t i = 0; i < n; ++i) {
            const float v = row[i];
            // NaN and values up to 0 give 0, and 1 or more gives 65535; 0.5 gives lround(32767.5)
            // = 32768.
            out[i] = !(v > 0.0f) ? 0 : v >= 1.0f ? 65535 : std::uint16_t(std::lround(v * 65535.0f));
        }
    }
    return copy;
}

bool kVR_Tarvel_cameraRawLevels(const RawImageIF &image, float black[3], float white[3])
{
    float levels[6];
    // The first six floats of the reserved header are read as three black levels followed by three
    // white levels. memcpy makes no alignment demand on the header bytes.
    std::memcpy(levels, image.reservedHeader(), sizeof levels);
    for (int c = 0; c < 3; ++c) {
        black[c] = levels[c];
        white[c] = levels[c + 3];
        // On failure, earlier channels' levels may already be written to black and white.
        if (!std::isfinite(black[c]) || !std::isfinite(white[c]) || !(white[c] > black[c]))
            return false;
    }
    return true;
}

kVR_ColorImage *kVR_Tarvel_cameraRawStretch(const RawImage &image, std::uint32_t space)
{
    const int type = image.sampleType();
    if (image.channels() != 3 || (type != 1 && type != 2))
        return nullptr;
    float black[3], white[3];
    if (!kVR_Tarvel_cameraRawLevels(image, black, white))
        return nullptr;
    const int depth = type == 1 ? 8 : 16;
    // This is 255 for 8-bit and 65535 for 16-bit samples.
    const float maximum = float((1 << depth) - 1);
    const int width = int(image.width());
    const int height = int(image.height());
    kVR_ColorImage *out = kVR_Color_createImage(width, height, space, depth, 3, 0, false);
    if (!out)
        return nullptr;
    float scale[3];
    for (int c = 0; c < 3; ++c)
        scale[c] = maximum / (white[c] - black[c]);
    // The levels may lie anywhere: results outside the sample range are
    // limited to it instead of wrapping around.
    auto stretch = [&](float v, int c) {
        const float s = (v - black[c]) * scale[c];
        if (!(s > 0.0f))
            return 0.0f;
        return s >= maximum ? maximum : float(qRound(s));
    };
    for (int y = 0; y < height; ++y) {
        if (depth == 8) {
            const std::uint8_t *in = image.row8(std::uint32_t(y));
            auto *o = reinterpret_cast<std::uint8_t *>(out->rowPointer(y));
            // Samples are interleaved, so i % 3 picks the channel whose levels apply.
            for (int i = 0; i < width * 3; ++i)
                o[i] = std::uint8_t(stretch(float(in[i]), i % 3));
        } else {
            const std::uint16_t *in = image.row16(std::uint32_t(y));
            auto *o = reinterpret_cast<std::uint16_t *>(out->rowPointer(y));
            for (int i = 0; i < width * 3; ++i)
                o[i] = std::uint16_t(stretch(float(in[i]), i % 3));
        }
    }
    return out;
}

kVR_Tarvel_SpectralSetup kVR_Tarvel_spectralSetup(int imageIlluminant, int observer,
                                                  const QString &illuminantName)
{
    kVR_Tarvel_SpectralSetup setup;
    setup.illuminantCode = imageIlluminant;
    setup.observer = observer;
    // A user spectrum is attached only when a file of that name is found and read. It is moved
    // into a shared pointer with SpectrumDeleter, so copies of the setup share one spectrum.
    if (kVR_Tarvel_SpectrumPtr user = kVR_Tarvel_findUserIlluminant(illuminantName))
        setup.userIlluminant = std::shared_ptr<const SpectrumData>(user.release(), SpectrumDeleter());
    return setup;
}

bool kVR_Tarvel_spectralToXyz(const RawImageIF &image, kVR_ColorImage *xyz,
                              const kVR_Tarvel_SpectralSetup &setup,
                              const std::function<bool(int)> &continueRow,
                              const std::function<void(int)> &rowDone)
{
    const int n = image.channels();
    const int type = image.sampleType();
    // Nothing is written unless xyz is a 16-bit XYZ image of the same size with at least 3
    // channels and the band count lies in minBands..maxSpectralChannels.
    if (!xyz || type == 0 || n < kVR_Tarvel_SpectralPixel::minBands ||
        n > kVR_Tarvel_maxSpectralChannels || xyz->width() != int(image.width()) ||
        xyz->height() != int(image.height()) || xyz->colorSpace() != kVR_Color_sigXyz ||
        xyz->bitsPerSample() != 16 || xyz->channelCount() < 3)
        return false;
    const kVR_Tarvel_SpectralPixel pixel = setup.pixelOf(n);
    if (!pixel.isValid())
        return false;

    const int width = int(image.width());
    const int height = int(image.height());
    for (int y = 0; y < height; ++y) {
        // continueRow is asked before each row. A false answer stops the loop, yet the function
        // still returns true and the later rows stay unwritten.
        if (continueRow && !continueRow(y))
            break;
        for (int x = 0; x < width; ++x) {
            double value[3];
            // Each type gets the scale that brings its samples to 0..1 (1/255, 1/65535, floats
            // unchanged); the pixel starts x × n samples into its row.
            if (type == 1) {
                pixel.toXyz(image.row8(std::uint32_t(y)) + std::size_t(x) * std::size_t(n),
                            1.0 / 255.0, value);
            } else if (type == 2) {
                pixel.toXyz(image.row16(std::uint32_t(y)) + std::size_t(x) * std::size_t(n),
                            1.0 / 65535.0, value);
            } else {
                pixel.toXyz(image.row32(std::uint32_t(y)) + std::size_t(x) * std::size_t(n), 1.0,
                            value);
            }
            std::uint16_t encoded[3];
            // The three encoded values are copied through samplePointer with memcpy, two bytes
            // each, so the target needs no particular alignment.
            kVR_Color_encodeXyz100(value, &encoded[0], &encoded[1], &encoded[2]);
            for (int c = 0; c < 3; ++c)
                std::memcpy(xyz->samplePointer(y, x, c), &encoded[c], 2);
        }
        // rowDone reports each finished row after all of its pixels are written.
        if (rowDone)
            rowDone(y);
    }
    return true;
}

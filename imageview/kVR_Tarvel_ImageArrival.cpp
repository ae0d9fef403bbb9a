/*
 * Derives what an image view needs from a freshly loaded image. `prepare` first identifies the
 * file by its stat data and a fingerprint of its pixels and embedded profile; when that identity
 * equals the one the view already holds, it stops and marks the result unchanged. Otherwise it
 * classifies the pixels, keeps a fitting embedded profile, computes white-balance factors and
 * packs a sparse grid of sample pixels into one row. That row is converted to L*a*b* twice: as the
 * original through its source profile, and as mapped through the recipe's work and output
 * profiles. Each shared match used along the way is collected in the result, and atomic counters
 * record passes and list unpacks on the main thread.
 */
#include "kVR_Tarvel_ImageArrival.h"

#include "kVR_Tarvel_Densitometer.h"
#include "kVR_Tarvel_SpectralPixel.h"
#include "kVR_Tarvel_ViewGeometry.h"
#include "kVR_Tarvel_WorkerSource.h"

#include "app/core/kVR_Tarvel_Application.h"
#include "engine/kVR_ColorConversion.h"
#include "engine/kVR_ColorImage.h"
#include "engine/kVR_ColorLabEncoding.h"
#include "engine/kVR_ColorMatch.h"
#include "engine/kVR_ColorMatchCache.h"
#include "engine/kVR_ColorProfile.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorProfileIF.h"
#include "engine/kVR_ColorSharedProfiles.h"
#include "engine/kVR_ColorSignatures.h"

#include <QCoreApplication>
#include <QFile>
#include <QPoint>
#include <QThread>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace G = kVR_Tarvel_ViewGeometry;

namespace kVR_Tarvel_ImageArrival {

namespace {

constexpr std::uint32_t spaceRgb = 0x52474220u;
constexpr std::uint32_t spaceCmyk = 0x434D594Bu;
constexpr std::uint32_t spaceLab = 0x4C616220u;
constexpr std::uint32_t spaceXyz = 0x58595A20u;
constexpr std::uint32_t spaceSpectral = 0x4E414D45u;
const double d50White[3] = {0.96422, 1.0, 0.82521};

// Counters read by passesOnMainThread, LabList::unpacks and LabList::unpacksOnMainThread: pixel
// passes on the application's thread, every toList call, and the toList calls made on that thread.
std::atomic<int> mainThreadPasses{0};
std::atomic<int> listUnpacks{0};
std::atomic<int> mainThreadListUnpacks{0};

bool onMainThread()
{
    // Without a QCoreApplication no thread counts as the main one, so work done before the
    // application exists is never counted.
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void notePass()
{
    // Only whiteBalance and sampleRow call this, and only the passes that get past their early
    // returns are counted.
    if (onMainThread())
        ++mainThreadPasses;
}

// The colour space the sample row is read in through profile p: the row's
// own, except for a multi-channel image whose profile is CMYK or
// multi-channel of no more channels, whose space it takes.
std::uint32_t sampleViewSpace(std::uint32_t sampleSpace, std::uint32_t imageSpace,
                              const kVR_ColorProfileIF *p)
{
    const std::uint32_t view = kVR_Tarvel_viewColorSpace(imageSpace, p);
    // A view space equal to the image's own means no override, so the row keeps the space it was
    // stored in; for spectral images that is the Lab the samples were encoded in, not the image's
    // space.
    return view != imageSpace ? view : sampleSpace;
}

// The profile the sample row is read through: the view's source profile for
// image type 0, the Lab profile for spectral samples (stored as Lab), else
// the recipe's image profile.
const kVR_ColorProfileIF *sampleProfileFor(int imageType, const kVR_ColorProfileIF *source,
                                           const kVR_ColorProfileIF *lab,
                                           const kVR_ColorProfileIF *image)
{
    if (imageType == 0)
        return source;
    // A null result, such as a missing Lab or image profile, makes originalLabs and mappedLabs
    // return an empty list.
    return imageType == spectralImageType ? lab : image;
}

// A view of the one sample row in the colour space it is read in through p.
kVR_ColorImage *createSampleView(kVR_ColorImageIF *samples, std::uint32_t imageSpace,
                                 const kVR_ColorProfileIF *p)
{
    return kVR_Color_createImageView(samples->rowPointer(0), samples->width(), 1,
                                     sampleViewSpace(samples->colorSpace(), imageSpace, p),
                                     samples->bitsPerSample(), samples->channelCount(), 0, false);
}

// The match of the request from the shared cache, noted in used (when not
// null).
std::shared_ptr<const kVR_ColorMatch> usedMatch(const kVR_ColorMatchRequest &request,
                                                MatchList *used)
{
    std::shared_ptr<const kVR_ColorMatch> match = kVR_Color_sharedMatch(request);
    // Only matches that exist are recorded, so the caller can hold every match a list was built
    // from.
    if (match && used)
        used->push_back(match);
    return match;
}

// The shared match from source to destination with the intent (black points
// detected); a camera source keeps its own temperature.
kVR_ColorMatchRequest matchRequest(const kVR_ColorProfileIF *source,
                                   const kVR_ColorProfileIF *destination, int intent,
                                   bool sourceWhiteAsD50 = false)
{
    kVR_ColorMatchRequest request;
    request.source = source;
    request.destination = destination;
    request.intent = intent;
    // A null source gives a temperature of 0.0.
    request.cameraTemperature = source ? source->temperature() : 0.0;
    request.sourceWhiteAsD50 = sourceWhiteAsD50;
    return request;
}

// The samples converted from their profile to the target with the intent,
// through the shared match: the target's colour space and channels, 8 bits
// for multichannel spaces and spaces of more than three channels, else the
// samples' depth. Null when the match cannot be made or convert.
kVR_ColorImage *convertedSamples(const kVR_ColorImageIF *samples,
                                 const kVR_ColorProfileIF *profile,
                                 const kVR_ColorProfileIF *target, int intent, MatchList *used)
{
    const std::shared_ptr<const kVR_ColorMatch> match =
        usedMatch(matchRequest(profile, target, intent), used);
    if (!match)
        return nullptr;
    const std::uint32_t space = target->colorSpace();
    const int channels = kVR_Color_channelsOfColorSpace(space);
    // For example, 16-bit samples converted to a four-channel CMYK target come out at 8 bits,
    // while the same samples converted to an RGB target stay at 16 bits.
    const int bits =
        kVR_Color_isMultiChannel(space) || channels > 3 ? 8 : samples->bitsPerSample();
    std::unique_ptr<kVR_ColorImage> result(
        kVR_Color_createImage(samples->width(), samples->height(), space, bits, channels, 0,
                              false));
    // On any failure the unique_ptr deletes the partial image; on success the caller owns the
    // released pointer.
    if (!result || !match->convertPrepared(samples, result.get(), nullptr))
        return nullptr;
    return result.release();
}

// Lab of every pixel of a 16-bit XYZ image (X = value / 32768), for the
// D50 white.
void appendXyzAsLab(const kVR_ColorImageIF *xyz, LabList &list)
{
    // Only row 0 is read, for width pixels: the XYZ images passed here are always created one row
    // high. Each value is turned into Lab later, in LabList::at.
    list.appendXyz16(reinterpret_cast<const std::uint16_t *>(xyz->rowPointer(0)), xyz->width());
}

// The embedded profile of a loaded record when it fits the image as
// classified; null otherwise.
SharedProfile embeddedCandidate(const Image &loaded, const G::Classification &k)
{
    return embeddedProfileOf(loaded, k.colorSpace, k.channels);
}

} // namespace

SharedProfile embeddedProfileOf(const Image &loaded, std::uint32_t colorSpace, int channels)
{
    // Returns null when the record has no profile data, when the data cannot be parsed, when the
    // profile is not an image class, or when its space and channel count do not fit the
    // classification.
    if (loaded.iccProfile.isEmpty())
        return nullptr;
    SharedProfile candidate(kVR_Color_profileFromData(loaded.iccProfile));
    if (candidate && (!G::isImageProfileClass(candidate->deviceClass()) ||
                      !G::embeddedProfileFits(candidate->colorSpace(), colorSpace, channels)))
        return nullptr;
    return candidate;
}

namespace {

// A 64-bit fingerprint of bytes, in four lanes of eight bytes each so that
// a pass over a photograph runs at the speed of the memory.
class Fingerprint
{
public:
    // Each full 32-byte block feeds one 8-byte word to each of the four lanes.
    void add(const void *data, std::size_t n)
    {
        const auto *p = static_cast<const unsigned char *>(data);
        while (n >= 32) {
            std::uint64_t w[4];
            std::memcpy(w, p, sizeof w);
            for (int i = 0; i < 4; ++i)
                lane[i] = mix(lane[i] ^ w[i]);
            p += 32;
            n -= 32;
        }
        // A tail step always runs, even when n is a multiple of 32 and no bytes remain. The
        // zero-padded remainder is mixed together with its length in the top byte, so inputs that
        // differ only by trailing zero bytes still differ. For example, 40 bytes give one block,
        // then a tail of 8 bytes marked with n = 8.
        std::uint64_t tail[4] = {0, 0, 0, 0};
        std::memcpy(tail, p, n);
        for (int i = 0; i < 4; ++i)
            lane[i] = mix(lane[i] ^ tail[i] ^ (std::uint64_t(n) << 56));
    }
    void add(std::uint64_t value) { add(&value, sizeof value); }
    std::uint64_t value() const
    {
        // The lanes are folded in order, so the same words landing in different lanes give a
        // different value.
        std::uint64_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = mix(v ^ lane[i]);
        return v;
    }

private:
    static std::uint64_t mix(std::uint64_t v)
    {
        v *= 0x9E3779B97F4A7C15ull;
        return (v << 31 | v >> 33) * 0xC2B2AE3D27D4EB4Full;
    }
    std::uint64_t lane[4] = {1, 2, 3, 4};
};

} // namespace

FileIdentity identify(const QString &path, const Image &loaded)
{
    FileIdentity identity;
    struct stat st;
    // If stat fails, size, time, inode and device keep their defaults. The content fingerprint is
    // still computed and known is still set.
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        identity.size = qint64(st.st_size);
        // Nanoseconds since the epoch: 2 s plus 5 ns gives 2000000005.
        identity.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        identity.inode = quint64(st.st_ino);
        identity.device = quint64(st.st_dev);
    }
    Fingerprint f;
    const RawImage &pixels = loaded.pixels;
    // Width and height share one word, and channels, sample type and bytes per sample another, so
    // a reshaped buffer of the same bytes gives a different fingerprint.
    f.add(std::uint64_t(pixels.width()) << 32 | pixels.height());
    f.add(std::uint64_t(pixels.channels()) << 32 | std::uint64_t(pixels.sampleType()) << 16
          | pixels.bytesPerSample());
    f.add(std::uint64_t(std::int64_t(loaded.colorKind)));
    // Each row contributes only width × channels × bytes-per-sample bytes, so padding at the end
    // of a row never changes the fingerprint.
    if (pixels.sampleType() != 0) {
        const std::size_t rowBytes =
            std::size_t(pixels.width()) * pixels.channels() * pixels.bytesPerSample();
        for (std::uint32_t y = 0; y < pixels.height(); ++y)
            f.add(pixels.row8(y), rowBytes);
    }
    f.add(loaded.iccProfile.constData(), std::size_t(loaded.iccProfile.size()));
    identity.content = f.value();
    identity.known = true;
    return identity;
}

// Both lists convert into this shared XYZ profile.
LabListSource::LabListSource() : xyz(kVR_Color_sharedXyzProfile()) {}

void openProfileSet(ProfileSet &set, const kVR_Tarvel_ImageParameter &p)
{
    // Edited profile data takes precedence over the recipe's image profile path. Work and output
    // profiles are assigned only when the recipe enables them; otherwise the set keeps what it
    // held.
    if (!p.editedImageProfile().isEmpty())
        set.imageProfile.reset(kVR_Color_profileFromData(p.editedImageProfile()));
    else
        set.imageProfile = kVR_Color_sharedProfileFromFile(p.imageProfilePath());
    if (p.useWorkProfile())
        set.workProfile = kVR_Color_sharedProfileFromFile(p.workProfilePath());
    if (p.useOutputProfile())
        set.outputProfile = kVR_Color_sharedProfileFromFile(p.outputProfilePath());
}

bool recipeProfileFits(int imageType, const kVR_ColorProfileIF *imageProfile,
                       std::uint32_t imageSpace, int imageChannels)
{
    // No check is made for image type 0, for spectral images, without an image profile, or when
    // the channel count is unknown (0).
    if (imageType == 0 || imageType == spectralImageType || !imageProfile || imageChannels == 0)
        return true;
    return kVR_Tarvel_profileFitsImage(imageProfile->colorSpace(), imageSpace, imageChannels);
}

int engineBits(const RawImage &pixels)
{
    // Depths round up to the engine's three depths: 8 stays 8, 10 or 12 become 16, anything above
    // 16 becomes 32.
    return pixels.bitsPerSample() > 16 ? 32 : pixels.bitsPerSample() > 8 ? 16 : 8;
}

SharedProfile defaultLabProfile()
{
    return kVR_Color_sharedProfileFromFile(
        kVR_Tarvel_Application::defaultProfilePath(spaceLab, false));
}

QVector<double> whiteBalance(const RawImage &pixels, std::uint32_t colorSpace)
{
    // Neutral factors (1, 1, 1) are returned for empty images, sizes beyond int, non-RGB images
    // and depths other than 16 bits. They are also returned when the engine finds no balance or
    // produces a non-finite factor.
    if (pixels.sampleType() == 0 || pixels.width() == 0 || pixels.height() == 0
        || pixels.width() > 0x7fffffffu || pixels.height() > 0x7fffffffu
        || colorSpace != spaceRgb || engineBits(pixels) != 16)
        return QVector<double>{1.0, 1.0, 1.0};
    notePass();
    // The view is given row 0's address with the full height, so it reads all rows as one block of
    // pixel data.
    std::unique_ptr<kVR_ColorImage> view(kVR_Color_createImageView(
        const_cast<unsigned char *>(pixels.row8(0)), int(pixels.width()), int(pixels.height()),
        spaceRgb, 16, pixels.channels(), 0, false));
    double factors[3] = {1.0, 1.0, 1.0};
    if (view && view->whiteBalance(factors) && std::isfinite(factors[0])
        && std::isfinite(factors[1]) && std::isfinite(factors[2]))
        return QVector<double>{factors[0], factors[1], factors[2]};
    return QVector<double>{1.0, 1.0, 1.0};
}

std::shared_ptr<kVR_ColorImageIF> sampleRow(const RawImage &pixels, std::uint32_t colorSpace,
                                            const kVR_Tarvel_ImageParameter &recipe,
                                            int observer)
{
    // As in whiteBalance, an empty image or one whose size does not fit an int yields no samples.
    if (pixels.sampleType() == 0 || pixels.width() == 0 || pixels.height() == 0
        || pixels.width() > 0x7fffffffu || pixels.height() > 0x7fffffffu)
        return nullptr;
    notePass();
    const int w = int(pixels.width());
    const int h = int(pixels.height());
    const int c = pixels.channels();
    const int bits = engineBits(pixels);
    const G::SampleGrid grid = G::sampleGrid(w, h);
    const bool spectral = recipe.imageType() == spectralImageType;
    // The row holds grid.cx × grid.cy pixels, one per grid point visited by the loops below, which
    // start at (x0, y0) and advance by step. Spectral rows are always three-channel 16-bit Lab;
    // other rows keep the image's space, engine depth and channel count.
    std::shared_ptr<kVR_ColorImageIF> samples(
        spectral ? kVR_Color_createImage(grid.cx * grid.cy, 1, spaceLab, 16, 3, 0, false)
                 : kVR_Color_createImage(grid.cx * grid.cy, 1, colorSpace, bits, c, 0, false));
    if (!samples)
        return nullptr;
    const std::size_t pixelBytes = std::size_t(c) * pixels.bytesPerSample();
    if (!spectral) {
        unsigned char *target = samples->rowPointer(0);
        for (int y = grid.y0; y < h; y += grid.step)
            for (int x = grid.x0; x < w; x += grid.step) {
                // Each grid pixel's raw bytes are copied unchanged, so the row is in the image's
                // own encoding.
                std::memcpy(target, pixels.row8(std::uint32_t(y)) + std::size_t(x) * pixelBytes,
                            pixelBytes);
                target += pixelBytes;
            }
        return samples;
    }

    // Spectral samples: each pixel's spectrum to XYZ under the recipe's
    // light and the observer, as the rendering computes it, then L*a*b*
    // against D50 as the proof's connection space.
    const kVR_Tarvel_SpectralPixel spectrumToXyz =
        kVR_Tarvel_spectralSetup(recipe.imageIlluminant(), observer,
                                 recipe.imageIlluminantName())
            .pixelOf(c);
    if (!spectrumToXyz.isValid())
        return nullptr;
    std::uint16_t *target = reinterpret_cast<std::uint16_t *>(samples->rowPointer(0));
    std::vector<double> reflectance(std::size_t(c), 0.0);
    for (int y = grid.y0; y < h; y += grid.step)
        for (int x = grid.x0; x < w; x += grid.step) {
            for (int ch = 0; ch < c; ++ch) {
                const auto ux = std::uint32_t(x);
                const auto uy = std::uint32_t(y);
                const auto uc = std::uint32_t(ch);
                // Samples are scaled to 0–1: an 8-bit 255 and a 16-bit 65535 both become 1.0, and
                // floats are used as stored.
                reflectance[std::size_t(ch)] =
                    bits == 32   ? double(pixels.sampleFloat(ux, uy, uc))
                    : bits == 16 ? pixels.sample16(ux, uy, uc) / 65535.0
                                 : pixels.sample8(ux, uy, uc) / 255.0;
            }
            double xyz[3];
            spectrumToXyz.toXyz(reflectance.data(), 1.0, xyz);
            // Each sample writes three 16-bit codes, which is why target advances by 3.
            kVR_Color_encodeLab16(kVR_Color_xyzToLab100(xyz, kVR_Tarvel_d50White), target);
            target += 3;
        }
    return samples;
}

LabList originalLabs(const LabListSource &in, MatchList *used)
{
    LabList list;
    // An empty list means no reading: missing samples or recipe, no profile to read through, no
    // XYZ profile, or an image profile that does not fit.
    if (!in.samples || !in.recipe)
        return list;
    const int type = in.recipe->imageType();
    const kVR_ColorProfileIF *p = sampleProfileFor(type, in.source, in.lab.get(), in.image);
    if (!p || !in.xyz || !recipeProfileFits(type, in.image, in.imageSpace, in.imageChannels))
        return list;
    const int n = in.samples->width();
    if (type == spectralImageType) {
        // Spectral rows are already encoded Lab and are appended as they are, with no conversion.
        list.appendLab16(reinterpret_cast<const std::uint16_t *>(in.samples->rowPointer(0)), n);
        return list;
    }
    std::unique_ptr<kVR_ColorImage> view(createSampleView(in.samples, in.imageSpace, p));
    std::unique_ptr<kVR_ColorImage> xyz(kVR_Color_createImage(n, 1, spaceXyz, 16, 3, 0, false));
    const std::shared_ptr<const kVR_ColorMatch> match =
        usedMatch(matchRequest(p, in.xyz.get(), 1), used);
    if (!view || !xyz || !match)
        return list;
    // The white-balance factors are applied during the conversion to XYZ. If the conversion fails,
    // the list stays empty.
    if (match->convertPrepared(view.get(), xyz.get(), in.rgbFactor.constData()))
        appendXyzAsLab(xyz.get(), list);
    return list;
}

LabList mappedLabs(const LabListSource &in, MatchList *used)
{
    LabList list;
    if (!in.samples || !in.recipe)
        return list;
    const kVR_Tarvel_ImageParameter &r = *in.recipe;
    const int outputType = r.outputType();
    // The output profile takes part only for output types 0, 1, 2 and 5; for any other type the
    // chain ends at the work profile or the source.
    const kVR_ColorProfileIF *output =
        outputType == 0 || outputType == 1 || outputType == 2 || outputType == 5 ? in.output
                                                                                  : nullptr;
    const kVR_ColorProfileIF *p =
        sampleProfileFor(r.imageType(), in.source, in.lab.get(), in.image);
    if (!p || !in.xyz
        || !recipeProfileFits(r.imageType(), in.image, in.imageSpace, in.imageChannels))
        return list;
    const int n = in.samples->width();
    std::unique_ptr<kVR_ColorImage> view(createSampleView(in.samples, in.imageSpace, p));
    std::unique_ptr<kVR_ColorImage> xyz(kVR_Color_createImage(n, 1, spaceXyz, 16, 3, 0, false));
    if (!view || !xyz)
        return list;
    std::unique_ptr<kVR_ColorImage> work;
    std::unique_ptr<kVR_ColorImage> printed;
    const kVR_ColorImageIF *last = view.get();
    const kVR_ColorProfileIF *lastProfile = p;
    // The chain runs source, then work, then output, each step starting from the previous result.
    // If any step cannot be made, the whole list is empty rather than partly mapped.
    if (in.work) {
        work.reset(convertedSamples(last, lastProfile, in.work, r.workRenderIntent(), used));
        if (!work)
            return list;
        last = work.get();
        lastProfile = in.work;
    }
    if (output) {
        printed.reset(convertedSamples(last, lastProfile, output, r.outputRenderIntent(), used));
        if (!printed)
            return list;
        last = printed.get();
        lastProfile = output;
    }
    // The last step into XYZ uses the output intent when an output profile was applied, otherwise
    // intent 1. The source white is taken as D50 for every intent except 3.
    const int k = output ? r.outputRenderIntent() : 1;
    const std::shared_ptr<const kVR_ColorMatch> match =
        usedMatch(matchRequest(lastProfile, in.xyz.get(), k, k != 3), used);
    if (!match)
        return list;
    if (match->convertPrepared(last, xyz.get(), in.rgbFactor.constData()))
        appendXyzAsLab(xyz.get(), list);
    return list;
}

namespace {

// The CIE function of every 16-bit XYZ value (1.0 as 32768) over D50's
// component of its axis, each computed as kVR_Color_xyzToLab computes it: a
// list read through the table gives the same values, bit for bit, without a
// cube root per value (lists of many samples are read as a tab is shown).
class LabFTable
{
public:
    // Holds 3 × 65536 doubles, indexed by axis and code. For example, code 32768 on the Y axis is
    // X = 1.0, and divided by D50's Y of 1.0 it gives labF(1.0).
    LabFTable() : m_values(3 * 65536)
    {
        for (int axis = 0; axis < 3; ++axis)
            for (int code = 0; code < 65536; ++code)
                m_values[std::size_t(axis) * 65536 + std::size_t(code)] =
                    kVR_Color_labF(code / 32768.0 / d50White[axis]);
    }
    double f(int axis, std::uint16_t code) const
    {
        return m_values[std::size_t(axis) * 65536 + code];
    }

private:
    std::vector<double> m_values;
};

const LabFTable &labFTable()
{
    // Never destroyed: a list may still be unpacked on another thread while
    // the program ends.
    static const LabFTable *table = new LabFTable;
    return *table;
}

} // namespace

kVR_ColorimetryIF::LabColor LabList::at(int index) const
{
    // The index is not range-checked; valid indices run from 0 to size() − 1, three codes each.
    const std::uint16_t *p = m_values.constData() + std::ptrdiff_t(index) * 3;
    if (m_lab16)
        return kVR_Color_decodeLab16(p);
    // Codes in D50's proportions give nearly equal fX, fY and fZ, so a and b come out near 0.
    const LabFTable &table = labFTable();
    const double fX = table.f(0, p[0]);
    const double fY = table.f(1, p[1]);
    const double fZ = table.f(2, p[2]);
    // As kVR_Color_xyzToLab writes it.
    kVR_ColorimetryIF::LabColor lab;
    lab.L = 116.0 * fY - 16.0;
    lab.a = 500.0 * (fX - fY);
    lab.b = 200.0 * (fY - fZ);
    return lab;
}

QList<kVR_ColorimetryIF::LabColor> LabList::toList() const
{
    // Every call is counted, so tests can tell how often lists were expanded and whether that
    // happened on the main thread.
    ++listUnpacks;
    if (onMainThread())
        ++mainThreadListUnpacks;
    QList<kVR_ColorimetryIF::LabColor> list;
    const int n = size();
    list.reserve(n);
    for (int i = 0; i < n; ++i)
        list.append(at(i));
    return list;
}

void LabList::appendXyz16(const std::uint16_t *values, int n)
{
    // An empty list takes the kind of its first append, even one of zero values. Appending the
    // other kind afterwards trips the assertion in debug builds.
    if (m_values.isEmpty())
        m_lab16 = false;
    Q_ASSERT(!m_lab16);
    append(values, n);
}

void LabList::appendLab16(const std::uint16_t *values, int n)
{
    if (m_values.isEmpty())
        m_lab16 = true;
    Q_ASSERT(m_lab16);
    append(values, n);
}

void LabList::append(const std::uint16_t *values, int n)
{
    // n counts triples, not codes: n = 2 copies six values. A null pointer or a non-positive n
    // leaves the list unchanged.
    if (!values || n <= 0)
        return;
    const int old = m_values.size();
    m_values.resize(old + 3 * n);
    std::copy(values, values + std::ptrdiff_t(3) * n, m_values.data() + old);
}

std::shared_ptr<const Prepared> prepare(const Input &input, const Image &loaded)
{
    const RawImage &pixels = loaded.pixels;
    // Returns null for an empty image. Otherwise the result refers to loaded by address, so loaded
    // must stay alive while the result is used.
    if (pixels.sampleType() == 0 || pixels.width() == 0 || pixels.height() == 0)
        return nullptr;
    auto prepared = std::make_shared<Prepared>();
    prepared->image = &loaded;
    prepared->identity = identify(input.path, loaded);
    // An unchanged file returns with only the image and identity filled in.
    if (prepared->identity == input.known) {
        // The file the view was read from: it keeps what it derived.
        prepared->unchanged = true;
        return prepared;
    }
    const G::Classification k = G::classify(pixels.channels(), loaded.colorKind, loaded.rawFile,
                                            input.hostType == multiChannelImageType);
    // The result then carries only image and identity, with no samples or lists.
    if (k.colorSpace == spaceSpectral && k.channels > spectrumCapacity)
        return prepared; // refused on arrival
    prepared->colorSpace = k.colorSpace;
    prepared->channels = k.channels;
    prepared->embedded = embeddedCandidate(loaded, k);
    prepared->recipe = input.recipe;
    prepared->lab = input.lab;
    prepared->rgbFactor = whiteBalance(pixels, k.colorSpace);
    prepared->samples = sampleRow(pixels, k.colorSpace, input.recipe, input.observer);

    if (prepared->samples && prepared->samples->width() > 0) {
        LabListSource in;
        in.samples = prepared->samples.get();
        in.imageSpace = k.colorSpace;
        in.imageChannels = k.channels;
        in.recipe = &prepared->recipe;
        in.lab = input.lab;
        // The source profile is the embedded one when it fits, else the default for CMYK or RGB;
        // for other spaces it is null, which leaves the original list of image type 0 empty.
        in.source = prepared->embedded             ? prepared->embedded.get()
                    : k.colorSpace == spaceCmyk ? input.cmykDefault.get()
                    : k.colorSpace == spaceRgb  ? input.rgbDefault.get()
                                                : nullptr;
        in.image = input.set.imageProfile.get();
        in.work = input.set.workProfile.get();
        in.output = input.set.outputProfile.get();
        in.rgbFactor = prepared->rgbFactor;
        prepared->originalLabs = originalLabs(in, &prepared->matches);
        prepared->mappedLabs = mappedLabs(in, &prepared->matches);
    }
    if (input.points) {
        // A densitometer of the recipe reads one pixel here as the fixed
        // points will on arrival.
        kVR_Tarvel_Densitometer densitometer;
        densitometer.shareEmbeddedProfile(prepared->embedded);
        densitometer.setImageParameter(input.recipe);
        densitometer.setImagePixel(QPoint(0, 0), int(k.colorSpace),
                                   QVector<double>(std::max(k.channels, 1), 0.5),
                                   QVector<double>{1.0, 1.0, 1.0});
        densitometer.appendMatches(prepared->matches);
    }
    return prepared;
}

int LabList::unpacks()
{
    return listUnpacks.load();
}

int LabList::unpacksOnMainThread()
{
    return mainThreadListUnpacks.load();
}

// Counts whiteBalance and sampleRow passes that ran on the application's thread.
int passesOnMainThread()
{
    return mainThreadPasses.load();
}

} // namespace kVR_Tarvel_ImageArrival

/*
 * kVR_ColorMatch converts images and colour lists from a source profile to a destination profile.
 * It owns both profiles and an XYZ hub profile, and builds its transforms ("worlds") lazily:
 * ensureWorlds calls buildWorlds only when no complete set exists, and every setter calls
 * dropWorlds so that the next conversion rebuilds them. Intent 4 uses one direct world when the
 * black points give a usable scale factor, and otherwise two relative colorimetric worlds through
 * the XYZ hub with the scaling applied between them. A DNG camera source is first turned into XYZ
 * by its camera profile. Images that pass through XYZ are converted in bands of about 131072
 * pixels.
 */
#include "kVR_ColorMatch.h"

#include "kVR_ColorConversion.h"
#include "kVR_ColorImage.h"
#include "kVR_ColorMatrix.h"
#include "kVR_ColorProfileDCPIF.h"
#include "kVR_ColorProfileFactory.h"
#include "kVR_ColorSignatures.h"
#include "kVR_ColorVectorState.h"
#include "kVR_ColorWorld.h"

#include <QImage>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using ImagePtr = std::unique_ptr<kVR_ColorImage>;
using WorldPtr = std::unique_ptr<kVR_ColorWorldIF>;

// The D50 white on the scale where the white's Y is 100.
const double whiteD50[3] = {96.422, 100.0, 82.521};

// Pixels per band of the intermediate XYZ image: the band stays in the
// processor's caches between the two passes, and a large image needs no
// second full-size buffer.
constexpr qint64 pixelsPerBand = 131072;

// A view onto rows [firstRow, firstRow + rows) of an image, in its layout.
ImagePtr bandView(const kVR_ColorImageIF *image, int firstRow, int rows)
{
    // The view is given the origin of row firstRow and the original strides, so row 0 of the view
    // is row firstRow of the image.
    auto *origin = const_cast<unsigned char *>(image->rowPointer(firstRow));
    return ImagePtr(new kVR_ColorImage(origin, image->width(), rows, image->colorSpace(),
                                       image->bitsPerSample(), image->channelCount(),
                                       image->rowStride(), image->pixelStride(),
                                       image->sampleStride()));
}

void setVector(double *v, double a, double b, double c)
{
    v[0] = a;
    v[1] = b;
    v[2] = c;
}

} // namespace

// A negative black-point argument becomes -1, which means the black point is detected at build
// time; any value from 0 up is used as given.
kVR_ColorMatch::kVR_ColorMatch(const kVR_ColorProfileIF *source,
                               const kVR_ColorProfileIF *destination, int intent,
                               double sourceBlackPoint, double destinationBlackPoint)
    : m_source(kVR_Color_copyProfile(source)),
      m_destination(kVR_Color_copyProfile(destination)),
      m_xyzHub(kVR_Color_xyzProfile()),
      m_intent(intent),
      m_sourceBlackPointArg(sourceBlackPoint < 0.0 ? -1.0 : sourceBlackPoint),
      m_destinationBlackPointArg(destinationBlackPoint < 0.0 ? -1.0 : destinationBlackPoint)
{
    // The colour spaces are kept apart from the profiles because fitsImages and the list methods
    // check them without building worlds.
    if (m_source)
        m_sourceSpace = m_source->colorSpace();
    if (m_destination)
        m_destinationSpace = m_destination->colorSpace();
    // dropWorlds also sets the black points, chad matrices and luminances to their neutral values,
    // so the object is consistent before any world exists.
    dropWorlds();
}

kVR_ColorMatch::~kVR_ColorMatch()
{
    // The worlds are freed before the profiles they were built from.
    dropWorlds();
    delete m_source;
    delete m_destination;
    delete m_xyzHub;
}

kVR_ColorProfileIF *kVR_ColorMatch::sourceProfile() const
{
    return m_source;
}

kVR_ColorProfileIF *kVR_ColorMatch::destinationProfile() const
{
    return m_destination;
}

int kVR_ColorMatch::intent() const
{
    return m_intent;
}

double kVR_ColorMatch::sourceBlackPoint() const
{
    // This is the black point used by the last build. It is -1 unless that build was for intent 4
    // and either was given a black point or could measure one.
    return m_sourceBlackPoint;
}

double kVR_ColorMatch::destinationBlackPoint() const
{
    return m_destinationBlackPoint;
}

bool kVR_ColorMatch::hasWorlds() const
{
    // Either the one direct world or both hub worlds count; a single hub world does not.
    return m_directWorld || hubWorldsReady();
}

bool kVR_ColorMatch::isCameraSource() const
{
    return m_source && m_source->isDcp();
}

const kVR_ColorProfileIF *kVR_ColorMatch::effectiveSource() const
{
    // A camera profile is not used as a world's end: worlds start at the XYZ hub, and the camera
    // profile's own conversion supplies the XYZ. Without a hub, the camera profile itself is
    // returned.
    if (isCameraSource() && m_xyzHub)
        return m_xyzHub;
    return m_source;
}

bool kVR_ColorMatch::hubWorldsReady() const
{
    return m_toHubWorld && m_fromHubWorld;
}

// --- Worlds -------------------------------------------------------------------

void kVR_ColorMatch::dropWorlds()
{
    // Resets everything that buildWorlds derives, so that anything read after a setter shows
    // neutral values until the next build: the black points become -1, the chad matrices identity
    // and the luminances (0, 1, 0).
    delete m_directWorld;
    delete m_toHubWorld;
    delete m_fromHubWorld;
    m_directWorld = nullptr;
    m_toHubWorld = nullptr;
    m_fromHubWorld = nullptr;
    m_sourceBlackPoint = -1.0;
    m_destinationBlackPoint = -1.0;
    kVR_Color_identityMatrix(m_sourceChad);
    kVR_Color_identityMatrix(m_sourceChadInverse);
    kVR_Color_identityMatrix(m_destinationChad);
    kVR_Color_identityMatrix(m_destinationChadInverse);
    setVector(m_sourceLumi, 0.0, 1.0, 0.0);
    setVector(m_destinationLumi, 0.0, 1.0, 0.0);
}

void kVR_ColorMatch::buildWorlds()
{
    // The build starts from a clean state, so a failed build leaves no half-built world behind.
    dropWorlds();
    const kVR_ColorProfileIF *source = effectiveSource();
    // With a missing or invalid profile nothing is built, and ensureWorlds reports failure.
    if (!source || !m_destination || !source->isValid() || !m_destination->isValid())
        return;

    if (m_intent == kVR_Color_intentRelativeBpc) {
        // A camera image becomes XYZ before it is scaled, so its black point
        // is that of the hub side it starts from.
        const kVR_ColorProfileIF *measured = isCameraSource() ? source : m_source;
        // An argument of 0 or more overrides detection. Otherwise detectBlackPoint is asked, and
        // it may itself return -1.
        m_sourceBlackPoint =
            m_sourceBlackPointArg >= 0.0 ? m_sourceBlackPointArg : detectBlackPoint(measured);
        m_destinationBlackPoint = m_destinationBlackPointArg >= 0.0
                                      ? m_destinationBlackPointArg
                                      : detectBlackPoint(m_destination);
        double k;
        // One transform with the scaling between the profiles; a camera
        // image is turned into XYZ first and keeps the way through the hub.
        if (!isCameraSource() && scaleFactor(k))
            m_directWorld = kVR_Color_createBlackScalingWorld(source, m_destination, k, whiteD50);
        // The hub pair is two relative colorimetric worlds. scaleImage or scaleList applies the
        // black-point scaling between them.
        if (!m_directWorld && m_xyzHub) {
            m_toHubWorld = kVR_Color_createWorld(source, m_xyzHub, kVR_Color_intentRelative);
            m_fromHubWorld =
                kVR_Color_createWorld(m_xyzHub, m_destination, kVR_Color_intentRelative);
        }
    } else {
        // Every other intent is one world for the intent as given. For a camera source, that world
        // starts at the XYZ hub.
        m_directWorld = kVR_Color_createWorld(source, m_destination, m_intent);
    }

    auto readChad = [](const kVR_ColorProfileIF *profile, double *chad, double *inverse) {
        // A missing chad tag gives identity both ways. A singular matrix is kept, with identity
        // used as its inverse.
        if (!profile->matrixTag(kVR_Color_tagChad, chad)) {
            kVR_Color_identityMatrix(chad);
            kVR_Color_identityMatrix(inverse);
        } else if (!kVR_Color_invertMatrix(chad, inverse)) {
            kVR_Color_identityMatrix(inverse);
        }
    };
    readChad(source, m_sourceChad, m_sourceChadInverse);
    readChad(m_destination, m_destinationChad, m_destinationChadInverse);

    auto readLumi = [](const kVR_ColorProfileIF *profile, double *lumi) {
        double xyz[3];
        // The tag's XYZ is scaled by 0.01. Without the tag, Y = 1 and X = Z = 0, which turns the
        // luminance options of xyzToRgb and rgbToXyz into no-ops.
        if (profile->xyzTag(kVR_Color_tagLuminance, xyz, nullptr))
            kVR_Color_scaleVector(0.01, xyz, lumi);
        else
            setVector(lumi, 0.0, 1.0, 0.0);
    };
    readLumi(source, m_sourceLumi);
    readLumi(m_destination, m_destinationLumi);
}

bool kVR_ColorMatch::ensureWorlds()
{
    // A rebuild happens only when no complete set exists, so after a failed build each later call
    // tries again.
    if (!m_directWorld && !hubWorldsReady())
        buildWorlds();
    return m_directWorld || hubWorldsReady();
}

// XYZ (0, 0, 0) into the profile perceptually and back relative
// colorimetrically: the Y that returns is the darkest the profile reaches.
double kVR_ColorMatch::detectBlackPoint(const kVR_ColorProfileIF *profile) const
{
    if (!m_xyzHub || !profile)
        return -1.0;
    // Going perceptually into the profile maps the blackest XYZ to the profile's darkest colour;
    // the relative colorimetric way back reports where that colour lies.
    WorldPtr forward(kVR_Color_createWorld(m_xyzHub, profile, kVR_Color_intentPerceptual));
    WorldPtr back(kVR_Color_createWorld(profile, m_xyzHub, kVR_Color_intentRelative));
    if (!forward || !back)
        return -1.0;
    // One 16-bit XYZ pixel serves as both the probe and the result; the round trip writes back
    // into it.
    ImagePtr probe(kVR_Color_createImage(1, 1, kVR_Color_sigXyz, 16, 3, 0, false));
    if (!probe)
        return -1.0;
    const std::uint32_t space = profile->colorSpace();
    // Only RGB and CMYK profiles are round-tripped, CMYK through an 8-bit four-channel pixel and
    // RGB through a 16-bit three-channel pixel. For Lab and XYZ profiles the probe is read as it
    // is, and any other space gives -1.
    if (space == kVR_Color_sigCmyk || space == kVR_Color_sigRgb) {
        const bool cmyk = space == kVR_Color_sigCmyk;
        ImagePtr intermediate(kVR_Color_createImage(1, 1, space, cmyk ? 8 : 16, cmyk ? 4 : 3, 0,
                                                    false));
        if (!intermediate || !forward->convertImage(probe.get(), intermediate.get()) ||
            !back->convertImage(intermediate.get(), probe.get()))
            return -1.0;
    } else if (space != kVR_Color_sigLab && space != kVR_Color_sigXyz) {
        return -1.0;
    }
    std::uint16_t y;
    // Sample 1 is Y. memcpy reads it without assuming the sample is 16-bit aligned.
    std::memcpy(&y, probe->samplePointer(0, 0, 1), 2);
    // 327.68 is 32768 / 100, so an encoded Y of 32768 reads as 100 and 655 reads as about 2.0.
    return y / 327.68;
}

// --- Black-point scaling -----------------------------------------------------

bool kVR_ColorMatch::scaleFactor(double &k) const
{
    // Both black points must lie in [0, 100), so -1 (unknown) and NaN fail here.
    if (!(m_sourceBlackPoint >= 0.0 && m_sourceBlackPoint < 100.0 &&
          m_destinationBlackPoint >= 0.0 && m_destinationBlackPoint < 100.0))
        return false;
    // k maps the source's black-to-white range onto the destination's. With black points 2 and 4,
    // k = 0.96 / 0.98 ≈ 0.9796.
    k = (1.0 - m_destinationBlackPoint / 100.0) / (1.0 - m_sourceBlackPoint / 100.0);
    return k > 0.0;
}

bool kVR_ColorMatch::scaleList(const double *in, double *out, int n) const
{
    double k;
    if (!in || !out || n <= 0 || !scaleFactor(k))
        return false;
    // Each value becomes k v + (1 - k) white, with the D50 white on the 100 scale. White stays
    // fixed, and black moves up: for k = 0.98, Y 0 becomes 2.
    const double offset[3] = {(1.0 - k) * whiteD50[0], (1.0 - k) * whiteD50[1],
                              (1.0 - k) * whiteD50[2]};
    // in and out may be the same array, as hubListFromDevice passes them; each element is read
    // before it is written.
    const std::size_t count = std::size_t(n) * 3;
    for (std::size_t i = 0; i < count; ++i)
        out[i] = k * in[i] + offset[i % 3];
    return true;
}

bool kVR_ColorMatch::scaleImage(kVR_ColorImageIF *image) const
{
    double k;
    // Only 16-bit XYZ with at least three channels is scaled, and the first three samples of each
    // pixel are taken as X, Y and Z.
    if (!image || image->colorSpace() != kVR_Color_sigXyz || !image->is16Bit() ||
        image->channelCount() < 3 || !scaleFactor(k))
        return false;
    const double offset[3] = {(1.0 - k) * whiteD50[0], (1.0 - k) * whiteD50[1],
                              (1.0 - k) * whiteD50[2]};
    const qint64 pixelStride = image->pixelStride();
    const qint64 sampleStride = image->sampleStride();
    const int width = image->width();
    for (int y = 0; y < image->height(); ++y) {
        unsigned char *pixel = image->rowPointer(y);
        for (int x = 0; x < width; ++x, pixel += pixelStride) {
            double xyz[3];
            std::uint16_t words[3];
            for (int c = 0; c < 3; ++c) {
                std::memcpy(&words[c], pixel + c * sampleStride, 2);
                // Samples are decoded on the same 32768-per-100 scale that detectBlackPoint reads,
                // then scaled and written back in place.
                xyz[c] = k * (words[c] / 327.68) + offset[c];
            }
            kVR_Color_encodeXyz100(xyz, &words[0], &words[1], &words[2]);
            for (int c = 0; c < 3; ++c)
                std::memcpy(pixel + c * sampleStride, &words[c], 2);
        }
    }
    return true;
}

// --- Images ------------------------------------------------------------------

bool kVR_ColorMatch::convertImage(const kVR_ColorImageIF *source, kVR_ColorImageIF *destination,
                                  const double *whiteBalance)
{
    // A refused pair of images builds nothing.
    if (!fitsImages(source, destination))
        return false;
    // Worlds are built on first use here. convertPrepared itself is const and builds nothing.
    return ensureWorlds() && convertPrepared(source, destination, whiteBalance);
}

bool kVR_ColorMatch::fitsImages(const kVR_ColorImageIF *source,
                                const kVR_ColorImageIF *destination) const
{
    // Sizes must match exactly, and each image's colour space must equal its profile's. Depth and
    // channel layout are not compared here.
    return source && destination && source->width() == destination->width() &&
           source->height() == destination->height() && source->colorSpace() == m_sourceSpace &&
           destination->colorSpace() == m_destinationSpace;
}

bool kVR_ColorMatch::prepare()
{
    // This lets a caller build the worlds once in advance and then call convertPrepared, which
    // never builds them.
    return ensureWorlds();
}

bool kVR_ColorMatch::convertPrepared(const kVR_ColorImageIF *source,
                                     kVR_ColorImageIF *destination,
                                     const double *whiteBalance) const
{
    kVR_Color_clearVectorState();
    if (!fitsImages(source, destination) || !hasWorlds())
        return false;
    // Without a direct world, hasWorlds has confirmed that the hub pair exists, so this is intent
    // 4 through the hub.
    if (!m_directWorld)
        return convertThroughHub(source, destination, whiteBalance);
    // Here the direct world starts at the XYZ hub, so the camera profile has to supply the XYZ
    // first.
    if (isCameraSource() && m_xyzHub)
        return convertFromCamera(source, destination, whiteBalance);
    return m_directWorld->convertImage(source, destination);
}

// Runs toXyz and then fromXyz over the image band by band, with one
// intermediate 16-bit 'XYZ ' image of a band's size in between.
bool kVR_ColorMatch::convertInBands(const kVR_ColorImageIF *source,
                                    kVR_ColorImageIF *destination, const BandStep &toXyz,
                                    const BandStepOut &fromXyz) const
{
    const int width = source->width();
    const int height = source->height();
    const auto plainDepth = [](const kVR_ColorImageIF *image) {
        return image->is8Bit() || image->is16Bit();
    };
    // An empty image converts nothing, and the call succeeds only when both images have 8- or
    // 16-bit samples.
    if (width <= 0 || height <= 0)
        return plainDepth(source) && plainDepth(destination);
    // A band has 131072 / width rows, at least 1 and at most the height. Width 4000 gives 32 rows,
    // width 200000 gives 1 row, and a 100 x 50 image is one band of 50 rows.
    const int bandRows = int(std::min<qint64>(height, std::max<qint64>(1, pixelsPerBand / width)));
    ImagePtr xyz(kVR_Color_createImage(width, bandRows, kVR_Color_sigXyz, 16, 3, 0, false));
    if (!xyz)
        return false;
    for (int row = 0; row < height; row += bandRows) {
        const int rows = std::min(bandRows, height - row);
        ImagePtr from = bandView(source, row, rows);
        ImagePtr to = bandView(destination, row, rows);
        // A shorter last band gets a view of the first rows of the intermediate image, so that
        // both steps see images of the band's height.
        ImagePtr lastBand = rows == bandRows ? nullptr : bandView(xyz.get(), 0, rows);
        kVR_ColorImageIF *band = lastBand ? lastBand.get() : xyz.get();
        // The first failing band stops the run, and the rows already done stay converted in the
        // destination.
        if (!toXyz(from.get(), band) || !fromXyz(band, to.get()))
            return false;
    }
    return true;
}

// Intent 4: source to XYZ (a camera source through its own conversion, any
// other through the world to the hub), black point scaled, XYZ to the
// destination.
bool kVR_ColorMatch::convertThroughHub(const kVR_ColorImageIF *source,
                                       kVR_ColorImageIF *destination,
                                       const double *whiteBalance) const
{
    double k;
    // The hub worlds and a usable factor are both needed, since scaleImage would fail on every
    // band without the factor.
    if (!hubWorldsReady() || !scaleFactor(k))
        return false;
    const kVR_ColorProfileDCPIF *camera = nullptr;
    if (isCameraSource()) {
        // The camera conversion needs the DCP interface, so a camera source without that interface
        // fails the whole call.
        camera = dynamic_cast<const kVR_ColorProfileDCPIF *>(m_source);
        if (!camera)
            return false;
    }
    const kVR_ColorWorldIF *toHub = m_toHubWorld;
    const kVR_ColorWorldIF *fromHub = m_fromHubWorld;
    return convertInBands(
        source, destination,
        [&](const kVR_ColorImageIF *from, kVR_ColorImageIF *xyz) {
            // whiteBalance is passed only to the camera conversion; the hub world does not take
            // it.
            return camera ? camera->cameraToXyz(from, xyz, whiteBalance)
                          : toHub->convertImage(from, xyz);
        },
        [&](kVR_ColorImageIF *xyz, kVR_ColorImageIF *to) {
            // Each band is scaled in place in the intermediate image and then converted from it.
            return scaleImage(xyz) && fromHub->convertImage(xyz, to);
        });
}

// A camera image to XYZ with the camera profile, then the direct world (which
// starts at the hub) to the destination.
bool kVR_ColorMatch::convertFromCamera(const kVR_ColorImageIF *source,
                                       kVR_ColorImageIF *destination,
                                       const double *whiteBalance) const
{
    // This path is reached only with a direct world that starts at the XYZ hub.
    const auto *camera = dynamic_cast<const kVR_ColorProfileDCPIF *>(m_source);
    if (!camera)
        return false;
    const kVR_ColorWorldIF *world = m_directWorld;
    return convertInBands(
        source, destination,
        [&](const kVR_ColorImageIF *from, kVR_ColorImageIF *xyz) {
            return camera->cameraToXyz(from, xyz, whiteBalance);
        },
        [&](kVR_ColorImageIF *xyz, kVR_ColorImageIF *to) { return world->convertImage(xyz, to); });
}

bool kVR_ColorMatch::convertQImage(const QImage &source, QImage &destination)
{
    // The view writes into the destination's pixels: make them its own first.
    if (!destination.isNull())
        destination.bits();
    // Both QImages are viewed as RGB, so fitsImages refuses them unless both profiles are RGB.
    ImagePtr from(kVR_Color_createImageFromQImage(source, kVR_Color_sigRgb));
    ImagePtr to(kVR_Color_createImageFromQImage(destination, kVR_Color_sigRgb));
    if (!from || !to)
        return false;
    return convertImage(from.get(), to.get(), nullptr);
}

// --- Lists -------------------------------------------------------------------

// Device values to XYZ through the hub world, scaled.
bool kVR_ColorMatch::hubListFromDevice(const double *in, bool cmyk, double *xyz, int n)
{
    // This runs only after ensureWorlds succeeded without a direct world, or from rgbToXyz once
    // hubWorldsReady holds. The scaling then runs in place on xyz.
    const bool ok = cmyk ? m_toHubWorld->cmykToXyz(in, xyz, n) : m_toHubWorld->rgbToXyz(in, xyz, n);
    return ok && scaleList(xyz, xyz, n);
}

// XYZ scaled, then through the hub world to device values.
bool kVR_ColorMatch::hubListToDevice(const double *xyz, bool cmyk, double *out, int n)
{
    // The caller's XYZ is left untouched; the scaled values go into a separate buffer of n
    // triples.
    std::vector<double> scaled(std::size_t(n) * 3, 0.0);
    if (!scaleList(xyz, scaled.data(), n))
        return false;
    return cmyk ? m_fromHubWorld->xyzToCmyk(scaled.data(), out, n)
                : m_fromHubWorld->xyzToRgb(scaled.data(), out, n);
}

// L*a*b* list to device values, directly or through the hub; the caller has
// checked the arguments and the worlds.
bool kVR_ColorMatch::labListToDevice(const kVR_ColorimetryIF::LabColor *lab, bool cmyk,
                                     double *out, int n)
{
    std::vector<double> values(std::size_t(n) * 3, 0.0);
    if (m_directWorld) {
        // The direct world takes L*a*b* triples as they are. The hub path first converts them to
        // XYZ on the 100 scale with the D50 white, the scale that scaleList expects.
        for (int i = 0; i < n; ++i)
            setVector(&values[std::size_t(i) * 3], lab[i].L, lab[i].a, lab[i].b);
        return cmyk ? m_directWorld->labToCmyk(values.data(), out, n)
                    : m_directWorld->labToRgb(values.data(), out, n);
    }
    for (int i = 0; i < n; ++i)
        kVR_Color_labToXyz100(lab[i], whiteD50, &values[std::size_t(i) * 3]);
    return hubListToDevice(values.data(), cmyk, out, n);
}

// Device values to an L*a*b* list, directly or through the hub; the caller
// has checked the arguments and the worlds.
bool kVR_ColorMatch::deviceListToLab(const double *in, bool cmyk,
                                     kVR_ColorimetryIF::LabColor *lab, int n)
{
    std::vector<double> values(std::size_t(n) * 3, 0.0);
    if (m_directWorld) {
        const bool ok = cmyk ? m_directWorld->cmykToLab(in, values.data(), n)
                             : m_directWorld->rgbToLab(in, values.data(), n);
        if (!ok)
            return false;
        for (int i = 0; i < n; ++i) {
            const double *v = &values[std::size_t(i) * 3];
            lab[i].L = v[0];
            lab[i].a = v[1];
            lab[i].b = v[2];
        }
        return true;
    }
    if (!hubListFromDevice(in, cmyk, values.data(), n))
        return false;
    // Values come back from scaled XYZ with the same D50 white on the 100 scale.
    for (int i = 0; i < n; ++i)
        lab[i] = kVR_Color_xyzToLab100(&values[std::size_t(i) * 3], whiteD50);
    return true;
}

bool kVR_ColorMatch::labToCmyk(const kVR_ColorimetryIF::LabColor *lab, double *cmyk, int n)
{
    // Each list method requires the colour spaces to be exactly its own pair, here a Lab source
    // and a CMYK destination, and n of at least 1.
    if (!lab || !cmyk || n <= 0 || m_sourceSpace != kVR_Color_sigLab ||
        m_destinationSpace != kVR_Color_sigCmyk || !ensureWorlds())
        return false;
    return labListToDevice(lab, true, cmyk, n);
}

bool kVR_ColorMatch::labToRgb(const kVR_ColorimetryIF::LabColor *lab, double *rgb, int n)
{
    if (!lab || !rgb || n <= 0 || m_sourceSpace != kVR_Color_sigLab ||
        m_destinationSpace != kVR_Color_sigRgb || !ensureWorlds())
        return false;
    return labListToDevice(lab, false, rgb, n);
}

bool kVR_ColorMatch::cmykToLab(const double *cmyk, kVR_ColorimetryIF::LabColor *lab, int n)
{
    if (!cmyk || !lab || n <= 0 || m_sourceSpace != kVR_Color_sigCmyk ||
        m_destinationSpace != kVR_Color_sigLab || !ensureWorlds())
        return false;
    return deviceListToLab(cmyk, true, lab, n);
}

bool kVR_ColorMatch::rgbToLab(const double *rgb, kVR_ColorimetryIF::LabColor *lab, int n)
{
    if (!rgb || !lab || n <= 0 || m_sourceSpace != kVR_Color_sigRgb ||
        m_destinationSpace != kVR_Color_sigLab || !ensureWorlds())
        return false;
    return deviceListToLab(rgb, false, lab, n);
}

bool kVR_ColorMatch::xyzToRgb(const double *xyz, double *rgb, int n, bool applyChad,
                              bool divideByLuminance)
{
    if (!xyz || !rgb || n <= 0 || m_sourceSpace != kVR_Color_sigXyz ||
        m_destinationSpace != kVR_Color_sigRgb || !ensureWorlds())
        return false;
    // Through the hub, neither the chad option nor the luminance option is applied.
    if (!m_directWorld)
        return hubListToDevice(xyz, false, rgb, n);
    // Intent 4 ignores both options.
    if (m_intent == kVR_Color_intentRelativeBpc || (!applyChad && !divideByLuminance))
        return m_directWorld->xyzToRgb(xyz, rgb, n);
    // The method works on a copy, so the caller's xyz is not changed.
    std::vector<double> values(xyz, xyz + std::size_t(n) * 3);
    for (int i = 0; i < n; ++i) {
        double *v = &values[std::size_t(i) * 3];
        // Luminance division comes before the chad matrix, the reverse of rgbToXyz, which applies
        // the inverse chad before multiplying. With no luminance tag, Y is 1 and the division does
        // nothing.
        if (divideByLuminance && m_destinationLumi[1] > 0.0)
            kVR_Color_scaleVector(1.0 / m_destinationLumi[1], v, v);
        if (applyChad)
            kVR_Color_applyMatrix(m_destinationChad, v, v);
    }
    return m_directWorld->xyzToRgb(values.data(), rgb, n);
}

bool kVR_ColorMatch::rgbToXyz(const double *rgb, double *xyz, int n, bool applyInverseChad,
                              bool multiplyByLuminance)
{
    if (!rgb || !xyz || n <= 0 || m_sourceSpace != kVR_Color_sigRgb ||
        m_destinationSpace != kVR_Color_sigXyz || !ensureWorlds())
        return false;
    if (!m_directWorld)
        return hubListFromDevice(rgb, false, xyz, n);
    // When the direct world refuses, the hub pair is tried, but only if that pair is ready.
    if (!m_directWorld->rgbToXyz(rgb, xyz, n))
        return hubWorldsReady() && hubListFromDevice(rgb, false, xyz, n);
    // Intent 4 returns the world's XYZ without the chad and luminance options.
    if (m_intent == kVR_Color_intentRelativeBpc)
        return true;
    for (int i = 0; i < n; ++i) {
        double *v = &xyz[std::size_t(i) * 3];
        if (applyInverseChad)
            kVR_Color_applyMatrix(m_sourceChadInverse, v, v);
        if (multiplyByLuminance && m_sourceLumi[1] > 0.0)
            kVR_Color_scaleVector(m_sourceLumi[1], v, v);
    }
    return true;
}

bool kVR_ColorMatch::rgbToRgb(const double *rgbIn, double *rgbOut, int n)
{
    if (!rgbIn || !rgbOut || n <= 0 || m_sourceSpace != kVR_Color_sigRgb ||
        m_destinationSpace != kVR_Color_sigRgb || !ensureWorlds())
        return false;
    if (m_directWorld)
        return m_directWorld->rgbToRgb(rgbIn, rgbOut, n);
    // Through the hub, one world turns RGB into XYZ and the other turns that XYZ into RGB, by way
    // of a buffer of n triples.
    std::vector<double> values(std::size_t(n) * 3, 0.0);
    return hubListFromDevice(rgbIn, false, values.data(), n) &&
           hubListToDevice(values.data(), false, rgbOut, n);
}

bool kVR_ColorMatch::rgbToRgbInPlace(double *rgb, int n)
{
    if (!rgb || n <= 0 || m_sourceSpace != kVR_Color_sigRgb ||
        m_destinationSpace != kVR_Color_sigRgb || !ensureWorlds())
        return false;
    if (m_directWorld)
        return m_directWorld->rgbToRgbInPlace(rgb, n);
    // The in-place variant uses the same buffer and writes rgb only in the final step.
    std::vector<double> values(std::size_t(n) * 3, 0.0);
    return hubListFromDevice(rgb, false, values.data(), n) &&
           hubListToDevice(values.data(), false, rgb, n);
}

// --- State -------------------------------------------------------------------

void kVR_ColorMatch::replaceSource(kVR_ColorProfileIF *profile)
{
    // Takes ownership of profile, which must be non-null. Its colour space is read again and the
    // worlds are dropped, so the next conversion uses the new profile.
    delete m_source;
    m_source = profile;
    m_sourceSpace = profile->colorSpace();
    dropWorlds();
}

void kVR_ColorMatch::replaceDestination(kVR_ColorProfileIF *profile)
{
    delete m_destination;
    m_destination = profile;
    m_destinationSpace = profile->colorSpace();
    dropWorlds();
}

void kVR_ColorMatch::setSourceProfile(const kVR_ColorProfileIF *profile)
{
    // A null copy, or a file that does not open, leaves the current profile and its worlds as they
    // were.
    if (kVR_ColorProfileIF *copy = kVR_Color_copyProfile(profile))
        replaceSource(copy);
}

void kVR_ColorMatch::setSourceFile(const QString &path)
{
    if (kVR_ColorProfileIF *opened = kVR_Color_profileFromFile(path))
        replaceSource(opened);
}

void kVR_ColorMatch::setDestinationProfile(const kVR_ColorProfileIF *profile)
{
    if (kVR_ColorProfileIF *copy = kVR_Color_copyProfile(profile))
        replaceDestination(copy);
}

void kVR_ColorMatch::setDestinationFile(const QString &path)
{
    if (kVR_ColorProfileIF *opened = kVR_Color_profileFromFile(path))
        replaceDestination(opened);
}

void kVR_ColorMatch::setIntent(int intent)
{
    // Any value is stored, and the worlds are rebuilt for it on next use.
    m_intent = intent;
    dropWorlds();
}

double kVR_ColorMatch::sourceTemperature() const
{
    return m_source ? m_source->temperature() : 0.0;
}

void kVR_ColorMatch::setSourceTemperature(double kelvin)
{
    // Changing the temperature alters the source profile in place, so the worlds built from it are
    // dropped, even when there is no source.
    if (m_source)
        m_source->setTemperature(kelvin);
    dropWorlds();
}

bool kVR_ColorMatch::sourceXyzTag(std::uint32_t tag, double *xyz) const
{
    return m_source && xyz && m_source->xyzTag(tag, xyz, nullptr);
}

bool kVR_ColorMatch::setSourceXyzTag(std::uint32_t tag, const double *xyz)
{
    if (!m_source || !xyz)
        return false;
    // The worlds are dropped even when the tag write fails.
    const bool ok = m_source->setXyzTag(tag, xyz, nullptr);
    dropWorlds();
    return ok;
}

bool kVR_ColorMatch::destinationXyzTag(std::uint32_t tag, double *xyz) const
{
    return m_destination && xyz && m_destination->xyzTag(tag, xyz, nullptr);
}

bool kVR_ColorMatch::hasDestination(std::uint32_t, const double *) const
{
    // The tag and the value are ignored; only whether a destination exists is reported.
    return m_destination != nullptr;
}

// --- Factories ---------------------------------------------------------------

kVR_ColorMatch *kVR_Color_createMatch(const kVR_ColorProfileIF *source,
                                      const kVR_ColorProfileIF *destination, int intent,
                                      double sourceBlackPoint, double destinationBlackPoint)
{
    // Both profiles are required. The black-point arguments pass through unchanged, where a
    // negative value means the black point is detected.
    if (!source || !destination)
        return nullptr;
    return new kVR_ColorMatch(source, destination, intent, sourceBlackPoint,
                              destinationBlackPoint);
}

kVR_ColorImage *kVR_Color_convertImage(const kVR_ColorImageIF *image,
                                       const kVR_ColorProfileIF *target, int intent,
                                       const double *whitePoint)
{
    if (!image || !image->profile() || !target)
        return nullptr;
    std::unique_ptr<kVR_ColorMatch> match(
        kVR_Color_createMatch(image->profile(), target, intent, -2.0, -2.0));
    if (!match)
        return nullptr;
    match->hasDestination(kVR_Color_tagMediaWhite, whitePoint);
    const std::uint32_t space = target->colorSpace();
    const int channels = kVR_Color_channelsOfColorSpace(space);
    // Multichannel targets and targets with more than three channels get 8-bit samples; other
    // targets keep the source image's depth. A 16-bit image converted to a four-channel target
    // therefore gives 8-bit samples.
    const int bits =
        kVR_Color_isMultiChannel(space) || channels > 3 ? 8 : image->bitsPerSample();
    ImagePtr result(
        kVR_Color_createImage(image->width(), image->height(), space, bits, channels, 0, false));
    // A failed conversion frees the partly written image and returns null.
    if (!result || !match->convertImage(image, result.get(), nullptr))
        return nullptr;
    // On success the caller owns the new image, which carries the target profile.
    result->setProfile(target);
    return result.release();
}

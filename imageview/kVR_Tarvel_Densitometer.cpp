/*
 * Turns the picked pixel into readings in three stages and reports them through signals. Each
 * setter stores its input and clears the memo flag when that input changes what a pixel means,
 * then calls recompute and emitAll. recompute skips the work when the memo holds the same pixel;
 * otherwise it takes the Lab path, computeWithOutput or computeWithoutOutput, chosen by the
 * recipe's output settings. Both compute paths put the pixel in a 1 x 1 image (spectral pixels are
 * first integrated to XYZ by spectralReading) and run it through colour matches that Chain creates
 * on first use. Every L*a*b* is read back from a 16-bit XYZ image; a recipe change replaces the
 * whole Chain, while a new image profile drops only the matches that start at it.
 */
#include "kVR_Tarvel_Densitometer.h"

#include "kVR_Tarvel_LabPixel.h"

#include "app/core/kVR_Tarvel_Application.h"
#include "app/core/kVR_Tarvel_Settings.h"
#include "engine/kVR_ColorConversion.h"
#include "engine/kVR_ColorDifference.h"
#include "engine/kVR_ColorIlluminants.h"
#include "engine/kVR_ColorImage.h"
#include "engine/kVR_ColorMatch.h"
#include "engine/kVR_ColorMatchCache.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorSharedProfiles.h"
#include "engine/kVR_ColorSignatures.h"
#include "engine/kVR_ColorVectorState.h"
#include "imagefiles/ChartConverters.h"
#include "imagefiles/SpectralColorimetry.h"
#include "kVR_Tarvel_SpectralPixel.h"
#include "kVR_Tarvel_WorkerSource.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

using kVR_ColorimetryIF::LabColor;
using kVR_ColorimetryIF::rgbColor;

// isValid reads only L*, so a and b of this constant never matter; any Lab with negative L* counts
// as absent too.
const LabColor invalidLab{-1.0, 0.0, 0.0};
const rgbColor invalidRgb{-1.0, -1.0, -1.0};
// Every L*a*b* of a conversion is taken against the D50 white.
const double d50White[3] = {0.96422, 1.0, 0.82521};

// Band weights cover 400 to 700 nm in 10 nm steps.
constexpr int weightedBands = 31;

bool isValid(const LabColor &lab)
{
    return lab.L >= 0.0; // an unordered L* is invalid
}

// Same size and every element equal (a NaN never is).
bool samePixel(const QVector<double> &a, const QVector<double> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        // The negated == makes any NaN element unequal, so a pixel holding a NaN never hits the
        // memo in recompute.
        if (!(a.at(i) == b.at(i)))
            return false;
    }
    return true;
}

// Device values are limited to 0..1 (NaN as 0) before they are quantised.
double unitRange(double v)
{
    // Worked values: -0.2 and NaN give 0, 1.3 gives 1, 0.5 stays 0.5.
    if (!(v > 0.0))
        return 0.0;
    return v < 1.0 ? v : 1.0;
}

// Writes to the single pixel (0, 0). Example: 0.5 becomes qRound(32767.5) = 32768 in 16 bits, or
// qRound(127.5) = 128 in 8 bits; memcpy stores the 16-bit code through a byte pointer without
// assuming its alignment.
void writeSample(kVR_ColorImageIF *image, int channel, double v)
{
    unsigned char *p = image->samplePointer(0, 0, channel);
    if (image->is16Bit()) {
        const std::uint16_t s = std::uint16_t(qRound(unitRange(v) * 65535.0));
        std::memcpy(p, &s, sizeof s);
    } else {
        *p = static_cast<unsigned char>(qRound(unitRange(v) * 255.0));
    }
}

// Inverse of writeSample up to one quantisation step: code 32768 reads back as 32768 / 65535,
// about 0.50001.
double readSample(const kVR_ColorImageIF *image, int channel)
{
    const unsigned char *p = image->samplePointer(0, 0, channel);
    if (image->is16Bit()) {
        std::uint16_t s;
        std::memcpy(&s, p, sizeof s);
        return s / 65535.0;
    }
    return *p / 255.0;
}

// Returns the raw code without scaling, so it may only be used on 16-bit images, such as those
// newXyzImage makes.
std::uint16_t readSample16(const kVR_ColorImageIF *image, int channel)
{
    std::uint16_t s;
    std::memcpy(&s, image->samplePointer(0, 0, channel), sizeof s);
    return s;
}

// The L*a*b* of a 16-bit XYZ pixel (0x8000 is 1.0).
LabColor labOfXyzImage(const kVR_ColorImageIF *image)
{
    // The original, working and output L*a*b* all pass through here, so the three differences
    // compare values taken against the same white.
    const double xyz[3] = {readSample16(image, 0) / 32768.0, readSample16(image, 1) / 32768.0,
                           readSample16(image, 2) / 32768.0};
    return kVR_Color_xyzToLab(xyz, d50White);
}

std::unique_ptr<kVR_ColorImage> newImage(std::uint32_t space, int bits, int channels,
                                         int extraChannels = 0)
{
    // An empty input pixel gives no image; every caller treats a null image as a failed reading.
    if (channels < 1)
        return nullptr;
    return std::unique_ptr<kVR_ColorImage>(
        kVR_Color_createImage(1, 1, space, bits, channels, extraChannels, false));
}

// 16 bits and three channels, the layout readSample16 and labOfXyzImage expect.
std::unique_ptr<kVR_ColorImage> newXyzImage()
{
    return newImage(kVR_Color_sigXyz, 16, 3);
}

// A 1 x 1 XYZ image holding XYZ in the percent scale.
std::unique_ptr<kVR_ColorImage> xyzImageOf(const double xyz[3])
{
    std::unique_ptr<kVR_ColorImage> image = newXyzImage();
    if (!image)
        return nullptr;
    std::uint16_t s[3];
    // The spectral XYZ (white Y = 100) enters the colour matches through these codes.
    kVR_Color_encodeXyz100(xyz, &s[0], &s[1], &s[2]);
    for (int c = 0; c < 3; ++c)
        std::memcpy(image->samplePointer(0, 0, c), &s[c], sizeof s[c]);
    return image;
}

// The weight of each of the 31 bands 400, 410 ... 700 nm: the illuminant's
// power there relative to its strongest of them. False when the illuminant
// cannot be read at those wavelengths or has no power there.
bool bandWeights(const SpectrumData &illuminant, double weights[weightedBands])
{
    // Resampling a copy leaves the caller's illuminant, which may be the densitometer's user
    // light, unchanged.
    SpectrumData copy = illuminant;
    resampleSpectrum(&copy, 400, 700, 10);
    // If the resampler could not give the 400..700 nm, 10 nm grid, value j would not belong to
    // band j, so the weights are refused.
    if (copy.start != 400 || copy.end != 700 || copy.interval != 10)
        return false;
    double strongest = 0.0;
    // Example: with a strongest band of 120, a band of 60 gets weight 0.5 and the strongest band
    // gets 1.
    for (int j = 0; j < weightedBands; ++j) {
        if (!std::isfinite(copy.values[j]))
            return false;
        strongest = std::max(strongest, copy.values[j]);
    }
    // Rejects an all-zero or negative spectrum, which would otherwise divide by zero or flip the
    // signs of the weights.
    if (!(strongest > 0.0))
        return false;
    for (int j = 0; j < weightedBands; ++j)
        weights[j] = copy.values[j] / strongest;
    return true;
}

// spectralReading uses this to reject an integrated XYZ holding a NaN or an infinity.
bool isFinite(const double v[3])
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

} // namespace

// --- Profiles and colour matches of the current recipe ---

namespace {

// A colour match asked for on first use; a match that cannot be made is not
// asked for again until the chain is dropped. Matches come from the shared
// cache: every densitometer of the same chain converts with one object.
struct LazyMatch
{
    // Set before the request is made, so a request that yields no match is not repeated until
    // drop.
    bool tried = false;
    std::shared_ptr<const kVR_ColorMatch> match;

    void drop()
    {
        tried = false;
        match.reset();
    }
};

// The shared pointer takes ownership and deletes the profile; a null profile gives an empty
// pointer.
std::shared_ptr<const kVR_ColorProfileIF> ownedProfile(kVR_ColorProfileIF *profile)
{
    return std::shared_ptr<const kVR_ColorProfileIF>(profile);
}

} // namespace

// Profiles and matches of one recipe: setImageParameter replaces the whole object, so nothing of
// an old recipe survives. Each opened flag tells "not tried yet" apart from "tried and got null",
// so a profile that fails to open is not read again for this recipe.
struct kVR_Tarvel_Densitometer::Chain
{
    bool imageOpened = false;
    SharedProfile image; // the recipe's own image profile
    bool workOpened = false;
    SharedProfile work;
    bool outputOpened = false;
    SharedProfile output;

    // The image profile that the image-side matches were made for.
    const kVR_ColorProfileIF *matchedImage = nullptr;
    // The letters name the legs of the paths: A is image to XYZ, W1..W4 the chain through the
    // working profile, O1 and O2 the direct chain to the output.
    LazyMatch imageToXyz;    // A
    LazyMatch imageToWork;   // W1
    LazyMatch workToXyz;     // W2
    LazyMatch workToOutput;  // W3
    LazyMatch outputToXyz;   // W4, O2
    LazyMatch imageToOutput; // O1

    // Only matches whose source is the image profile go; work-to-XYZ, work-to-output and
    // output-to-XYZ do not depend on it and stay.
    void dropImageMatches()
    {
        matchedImage = nullptr;
        imageToXyz.drop();
        imageToWork.drop();
        imageToOutput.drop();
    }

    // The image-side matches follow the image profile in use.
    void useImage(const kVR_ColorProfileIF *profile)
    {
        // Compared by address: a new image profile, for example the default CMYK profile replacing
        // the default RGB one after orgSpace changed, drops the image-side matches.
        if (profile != matchedImage) {
            dropImageMatches();
            matchedImage = profile;
        }
    }

    // sourceIsImage: the image profile is the source; a camera profile then
    // gets the recipe's colour temperature (any other keeps its own).
    static const kVR_ColorMatch *get(LazyMatch &lazy, const kVR_ColorProfileIF *source,
                                     const kVR_ColorProfileIF *destination, int intent,
                                     bool sourceIsImage, double temperature)
    {
        // With a null source or destination no request is made, and the null result stays until
        // the LazyMatch is dropped.
        if (!lazy.tried) {
            lazy.tried = true;
            if (source && destination) {
                kVR_ColorMatchRequest request;
                request.source = source;
                request.destination = destination;
                request.intent = intent;
                request.cameraTemperature = sourceIsImage ? temperature : source->temperature();
                lazy.match = kVR_Color_sharedMatch(request);
            }
        }
        return lazy.match.get();
    }
};

// When ok is false the other fields must not be read; lab stays invalid when the pixel has no
// illuminant of its own.
struct kVR_Tarvel_Densitometer::SpectralReading
{
    bool ok = false;
    double xyz[3] = {0.0, 0.0, 0.0}; // percent scale
    LabColor lab = invalidLab;
    QVector<double> weighted;
};

// --- Construction ---

kVR_Tarvel_Densitometer::kVR_Tarvel_Densitometer()
    : QObject(nullptr),
      xyzProfile(kVR_Color_sharedXyzProfile()),
      defaultRgbProfile(kVR_Color_sharedProfileFromFile(
          kVR_Tarvel_Application::defaultProfilePath(kVR_Color_sigRgb, false))),
      defaultCmykProfile(kVR_Color_sharedProfileFromFile(
          kVR_Tarvel_Application::defaultProfilePath(kVR_Color_sigCmyk, false))),
      channelCount(0),
      rgbFactor(3, 1.0),
      chain(new Chain),
      imagePos(-1, -1),
      orgSpace(kVR_Color_noSignature),
      orgLab(invalidLab),
      workSpace(kVR_Color_noSignature),
      wrkRGB(invalidRgb),
      wrkLab(invalidLab),
      outSpace(kVR_Color_noSignature),
      outLab(invalidLab),
      lastPixelValid(false),
      customLab(invalidLab)
{
    // The image view receives the readings through queued connections.
    kVR_Color_registerMetaTypes();
    // Brings every reading and the memo to the invalid state.
    reset();
    customLab = invalidLab;
}

kVR_Tarvel_Densitometer::~kVR_Tarvel_Densitometer() = default;

// Only matches already created; legs never tried or that failed add nothing.
void kVR_Tarvel_Densitometer::appendMatches(
    std::vector<std::shared_ptr<const kVR_ColorMatch>> &matches) const
{
    for (const LazyMatch *lazy : {&chain->imageToXyz, &chain->imageToWork, &chain->workToXyz,
                                  &chain->workToOutput, &chain->outputToXyz, &chain->imageToOutput})
        if (lazy->match)
            matches.push_back(lazy->match);
}

// --- Inputs ---

void kVR_Tarvel_Densitometer::setImagePixel(const QPoint &imagePos, int colorSpace,
                                            const QVector<double> &rawPixel,
                                            const QVector<double> &rgbFactor)
{
    // The position is stored even when the memo later skips the computation.
    this->imagePos = imagePos;
    // The same numbers mean a different colour in another space, so the memo is cleared.
    if (std::uint32_t(colorSpace) != orgSpace) {
        orgSpace = std::uint32_t(colorSpace);
        lastPixelValid = false;
    }
    inputPixel = rawPixel;
    // A change of channel count also clears the memo.
    if (inputPixel.size() != channelCount) {
        channelCount = inputPixel.size();
        lastPixelValid = false;
    }
    // New white-balance factors change the reading of the same pixel.
    if (!samePixel(rgbFactor, this->rgbFactor)) {
        this->rgbFactor = rgbFactor;
        lastPixelValid = false;
    }
    // recompute may return at once on a memo hit, but emitAll still runs, so listeners get the
    // same reading with the new position.
    recompute();
    emitAll();
}

void kVR_Tarvel_Densitometer::setImageParameter(const kVR_Tarvel_ImageParameter &imageParameter)
{
    if (!(imageParameter != this->imageParameter))
        return;
    this->imageParameter = imageParameter;
    // Dropping the old chain makes the next profile calls open the files of the new recipe.
    chain.reset(new Chain);
    // Reloaded before recompute, because spectralReading reads the user illuminant.
    loadUserIlluminant();

    // Opens the working profile here already; with none, the working space is reported as RGB.
    const kVR_ColorProfileIF *work = workProfile();
    workSpace = work ? work->colorSpace() : kVR_Color_sigRgb;
    const kVR_ColorProfileIF *output =
        this->imageParameter.useOutputProfile() ? outputProfile() : nullptr;
    // The output space also falls back to RGB when the output profile is unused or cannot be
    // opened.
    outSpace = output ? output->colorSpace() : kVR_Color_sigRgb;

    lastPixelValid = false;
    recompute();
    emitAll();
}

void kVR_Tarvel_Densitometer::setEmbeddedProfile(const kVR_ColorProfileIF *profile)
{
    // The copy lets the caller keep or free its own profile; ownedProfile deletes the copy when
    // the last holder lets go.
    shareEmbeddedProfile(ownedProfile(profile ? kVR_Color_copyProfile(profile) : nullptr));
}

void kVR_Tarvel_Densitometer::shareEmbeddedProfile(
    std::shared_ptr<const kVR_ColorProfileIF> profile)
{
    // Null replacing null keeps the memo; any other change clears it.
    if (embeddedProfile || profile)
        lastPixelValid = false;
    // Dropped in every case: they are rebuilt for whatever imageProfile returns at the next
    // computation.
    chain->dropImageMatches();
    embeddedProfile = std::move(profile);
    recompute();
    emitAll();
}

void kVR_Tarvel_Densitometer::setCustomLab(double lab_L, double lab_a, double lab_b)
{
    // Exact comparison: the same values again emit nothing.
    if (lab_L == customLab.L && lab_a == customLab.a && lab_b == customLab.b)
        return;
    customLab = LabColor{lab_L, lab_a, lab_b};
    // The pixel readings do not depend on customLab, so only the differences are sent.
    emit workDeltaE(workDifference());
    emit outputDeltaE(outputDifference());
    emit customDeltaE(customDifference());
}

void kVR_Tarvel_Densitometer::reset()
{
    // Only the reading and the memo are cleared; recipe, chain, profiles, white balance and
    // customLab stay.
    imagePos = QPoint(-1, -1);
    orgSpace = kVR_Color_noSignature;
    channelCount = 0;
    inputPixel.clear();
    orgPixel.clear();
    orgLab = invalidLab;
    wrkRGB = invalidRgb;
    wrkLab = invalidLab;
    outPixel.clear();
    outLab = invalidLab;
    lastPixel.clear();
    lastPixelValid = false;
    emitAll();
}

void kVR_Tarvel_Densitometer::loadUserIlluminant()
{
    // Cleared first, so a non-spectral recipe holds no user light.
    userIlluminant.reset();
    if (imageParameter.imageType() != kVR_Tarvel_ImageType::spectral)
        return;
    // Found as the renderings find it.
    userIlluminant.reset(kVR_Tarvel_findUserIlluminant(imageParameter.imageIlluminantName()).release());
}

// --- Output ---

double kVR_Tarvel_Densitometer::workDifference() const
{
    if (isValid(wrkLab) && isValid(orgLab))
        return kVR_Color_deltaE(wrkLab, orgLab, kVR_Color_deltaE2000);
    return -1.0;
}

double kVR_Tarvel_Densitometer::outputDifference() const
{
    // Output against working, or against the original when no working L*a*b* exists; example: a
    // recipe without working profile compares output with original.
    if (!isValid(outLab))
        return -1.0;
    if (isValid(wrkLab))
        return kVR_Color_deltaE(outLab, wrkLab, kVR_Color_deltaE2000);
    if (isValid(orgLab))
        return kVR_Color_deltaE(outLab, orgLab, kVR_Color_deltaE2000);
    return -1.0;
}

double kVR_Tarvel_Densitometer::customDifference() const
{
    if (!isValid(customLab))
        return -1.0;
    // The first valid stage in the order output, working, original is the reference.
    for (const LabColor *lab : {&outLab, &wrkLab, &orgLab}) {
        if (isValid(*lab))
            return kVR_Color_deltaE(customLab, *lab, kVR_Color_deltaE2000);
    }
    return -1.0;
}

void kVR_Tarvel_Densitometer::emitAll()
{
    // The full reading goes first, then the three differences derived from it.
    emit imagePixel(imagePos, int(orgSpace), orgPixel, orgLab, int(workSpace), wrkRGB, wrkLab,
                    int(outSpace), outPixel, outLab);
    emit workDeltaE(workDifference());
    emit outputDeltaE(outputDifference());
    emit customDeltaE(customDifference());
}

// --- Profiles ---

const kVR_ColorProfileIF *kVR_Tarvel_Densitometer::imageProfile()
{
    switch (imageParameter.imageType()) {
    case kVR_Tarvel_ImageType::embeddedOrDefault:
        // The embedded profile wins over the defaults; a space other than CMYK or RGB gets no
        // profile, and the computations then fail.
        if (embeddedProfile)
            return embeddedProfile.get();
        if (orgSpace == kVR_Color_sigCmyk)
            return defaultCmykProfile.get();
        if (orgSpace == kVR_Color_sigRgb)
            return defaultRgbProfile.get();
        return nullptr;
    // Spectral pixels reach the matches as XYZ, so their image profile is the XYZ profile.
    case kVR_Tarvel_ImageType::spectral:
        return xyzProfile.get();
    default:
        if (!chain->imageOpened) {
            chain->imageOpened = true;
            // Edited profile bytes take precedence over the profile path; either is read once per
            // chain.
            const QByteArray &edited = imageParameter.editedImageProfile();
            chain->image = edited.isEmpty()
                               ? kVR_Color_sharedProfileFromFile(imageParameter.imageProfilePath())
                               : ownedProfile(kVR_Color_profileFromData(edited));
        }
        return chain->image.get();
    }
}

const kVR_ColorProfileIF *kVR_Tarvel_Densitometer::workProfile()
{
    if (!chain->workOpened) {
        chain->workOpened = true;
        // Without a working profile the pointer stays null, and the opened flag stops this check
        // until the next recipe.
        if (imageParameter.useWorkProfile())
            chain->work = kVR_Color_sharedProfileFromFile(imageParameter.workProfilePath());
    }
    return chain->work.get();
}

const kVR_ColorProfileIF *kVR_Tarvel_Densitometer::outputProfile()
{
    if (!chain->outputOpened) {
        chain->outputOpened = true;
        // Opened whenever asked, whether or not the recipe uses an output profile; the callers ask
        // only when it does.
        chain->output = kVR_Color_sharedProfileFromFile(imageParameter.outputProfilePath());
    }
    return chain->output.get();
}

// --- The input pixel ---

std::uint32_t kVR_Tarvel_Densitometer::inputSpace(const kVR_ColorProfileIF *image) const
{
    // The rendering's rule: a multichannel pixel is read in its profile's
    // space where that fits.
    return kVR_Tarvel_viewColorSpace(orgSpace, image);
}

// The pixel as a 1 x 1 image: 8 bits for CMYK and multichannel pixels, else
// 16. Channels beyond those of the input space (a multichannel pixel read
// through a profile of fewer channels) ride along as padding that the
// conversion does not read.
std::unique_ptr<kVR_ColorImage> kVR_Tarvel_Densitometer::inputImage(
    const kVR_ColorProfileIF *image) const
{
    const std::uint32_t space = inputSpace(image);
    // Eight bits for CMYK and multichannel originals, sixteen for the rest.
    const int bits =
        orgSpace == kVR_Color_sigCmyk || kVR_Color_isMultiChannel(orgSpace) ? 8 : 16;
    const int n = inputPixel.size();
    const int spaceChannels = kVR_Color_channelsOfColorSpace(space);
    // Example: six values read in a space of four channels give four colour channels and two extra
    // ones; a space of unknown channel count (0) or of at least n channels keeps all n.
    const int channels = spaceChannels > 0 && spaceChannels < n ? spaceChannels : n;
    std::unique_ptr<kVR_ColorImage> result = newImage(space, bits, channels, n - channels);
    if (!result)
        return nullptr;
    // Only the colour channels are written; the extra channels are left as the image was created.
    for (int c = 0; c < channels; ++c)
        writeSample(result.get(), c, inputPixel.at(c));
    return result;
}

// The image's multipliers, one per source channel: missing ones are 1.
QVector<double> kVR_Tarvel_Densitometer::whiteBalanceFor(int channels) const
{
    QVector<double> factors = rgbFactor;
    // Padded to at least three and to the channel count; example: {2, 1.5} for four channels
    // becomes {2, 1.5, 1, 1}. A longer list is kept whole.
    while (factors.size() < std::max(3, channels))
        factors.append(1.0);
    return factors;
}

// --- Spectral pixels ---

kVR_Tarvel_Densitometer::SpectralReading kVR_Tarvel_Densitometer::spectralReading(
    bool withWhiteAndWeights) const
{
    SpectralReading reading;
    const int n = inputPixel.size();
    // Too few or too many bands give a reading with ok false.
    if (n < kVR_Tarvel_SpectralPixel::minBands || n > maxSpectralBands)
        return reading;
    // A single non-finite band rejects the whole reading.
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(inputPixel.at(i)))
            return reading;
    }
    // The same conversion as the rendering's (white Y = 100).
    const int observer = kVR_Tarvel_Settings::instance()->defaultObserver();
    const int code = imageParameter.imageIlluminant();
    const kVR_Tarvel_SpectralPixel pixel =
        kVR_Tarvel_SpectralPixel::forRecipe(n, code, userIlluminant.get(), observer);
    if (!pixel.isValid())
        return reading;
    double xyz[3];
    pixel.toXyz(inputPixel.constData(), 1.0, xyz);
    if (!isFinite(xyz))
        return reading;

    reading.ok = true;
    for (int i = 0; i < 3; ++i)
        reading.xyz[i] = xyz[i];
    // The weighting works on a copy: the reflectances stay as they came.
    reading.weighted = inputPixel;
    // A user illuminant counts only when it holds values.
    const bool userLight = userIlluminant && spectrumValueCount(userIlluminant.get()) > 0;
    // A negative table index means the code has no built-in table.
    const int table = kVR_Tarvel_SpectralPixel::tableOf(code);
    // Without a light of its own (no table, no user file) the pixel goes on
    // as XYZ under D50 and the original has no L*a*b* of its own.
    if (withWhiteAndWeights && (userLight || table >= 0)) {
        // L*a*b* against the light's own white; the bands weighted by its
        // power.
        reading.lab = kVR_Color_xyzToLab100(xyz, pixel.white().data());
        SpectrumData light{};
        if (userLight)
            light = *userIlluminant;
        else
            copySpectralTable(spectralIlluminants[table], &light);
        double weights[weightedBands];
        // An unusable light discards the whole reading, XYZ included, not only the weights.
        if (!bandWeights(light, weights))
            return SpectralReading();
        // Bands past the 31 weights get weight 0; example: 36 bands zero bands 31 to 35.
        for (int j = 0; j < n; ++j)
            reading.weighted[j] *= j < weightedBands ? weights[j] : 0.0;
    }
    return reading;
}

// --- The computations ---

void kVR_Tarvel_Densitometer::recompute()
{
    // The GUI thread paints with Qt between two readings.
    kVR_Color_clearVectorState();
    // The vector state is cleared before the memo test, so it is cleared on a memo hit too.
    if (lastPixelValid && samePixel(lastPixel, inputPixel))
        return;

    // Everything is reset first, so a failing path leaves invalid values; orgPixel starts as the
    // raw input.
    orgLab = invalidLab;
    wrkRGB = invalidRgb;
    wrkLab = invalidLab;
    outPixel.clear();
    outLab = invalidLab;
    orgPixel = inputPixel;

    // An L*a*b* pixel needs no conversion, so its working and output readings stay invalid.
    if (orgSpace == kVR_Color_sigLab) {
        // Encoded L*a*b*; a pixel of fewer than three values has none.
        if (inputPixel.size() >= 3)
            orgLab = kVR_Tarvel_labOfPixel(inputPixel.at(0), inputPixel.at(1), inputPixel.at(2));
    } else {
        bool ok = false;
        const int outputType = imageParameter.outputType();
        const bool spots = outputType == kVR_Tarvel_OutputType::cmykMultiChannelSpots
                           || outputType == kVR_Tarvel_OutputType::spotsOnly;
        const bool known = outputType >= kVR_Tarvel_OutputType::first
                           && outputType <= kVR_Tarvel_OutputType::last;
        // An output profile with a known non-spot output type takes the full chain; with spot
        // outputs nothing is computed; every other case goes without output.
        if (imageParameter.useOutputProfile() && known && !spots)
            ok = computeWithOutput();
        else if (imageParameter.useOutputProfile() && spots)
            ok = false;
        else
            ok = computeWithoutOutput();
        // orgLab is kept on failure: it may have been computed before the failing step.
        if (!ok) {
            wrkRGB = invalidRgb;
            wrkLab = invalidLab;
            outPixel.clear();
            outLab = invalidLab;
        }
    }

    // Recorded even after a failure, so the same failing pixel is not tried again until an input
    // or the recipe changes.
    lastPixel = inputPixel;
    lastPixelValid = true;
}

bool kVR_Tarvel_Densitometer::computeWithoutOutput()
{
    if (inputPixel.isEmpty())
        return false;
    // Opened before the image profile, so a working profile is at hand for the working leg.
    const kVR_ColorProfileIF *work = workProfile();
    const kVR_ColorProfileIF *image = imageProfile();
    if (!image || !xyzProfile)
        return false;
    // Drops the image-side matches if the image profile changed since they were made.
    chain->useImage(image);

    std::unique_ptr<kVR_ColorImage> input;
    if (imageParameter.imageType() == kVR_Tarvel_ImageType::spectral) {
        const SpectralReading reading = spectralReading(true);
        if (!reading.ok)
            return false;
        // The spectral L*a*b* may be invalid when the pixel has no light of its own; orgPixel
        // reports the weighted bands.
        orgLab = reading.lab;
        orgPixel = reading.weighted;
        input = xyzImageOf(reading.xyz);
    } else {
        input = inputImage(image);
    }
    std::unique_ptr<kVR_ColorImage> xyzImage = newXyzImage();
    if (!input || !xyzImage)
        return false;
    // Sized to the input image, which for spectral pixels has three XYZ channels.
    const QVector<double> factors = whiteBalanceFor(input->channelCount());
    const double temperature = imageParameter.imageColorTemp();

    bool result = false;
    // The input is already XYZ here, so orgLab stays as spectralReading left it.
    if (image == xyzProfile.get()) {
        result = true;
    } else if (const kVR_ColorMatch *a =
                   Chain::get(chain->imageToXyz, image, xyzProfile.get(),
                              imageParameter.monitorRenderIntent(), true, temperature)) {
        result = a->convertPrepared(input.get(), xyzImage.get(), factors.constData());
        if (result)
            orgLab = labOfXyzImage(xyzImage.get());
    }

    if (work) {
        // With a working profile the result depends only on the working leg; the original's
        // reading survives a failure there.
        result = false;
        const std::uint32_t space = work->colorSpace();
        const int channels = kVR_Color_channelsOfColorSpace(space);
        // The working values are read as three channels.
        if (channels < 3)
            return false;
        // Same bit rule as the input image: 8 bits for multichannel spaces.
        std::unique_ptr<kVR_ColorImage> workImage =
            newImage(space, kVR_Color_isMultiChannel(space) ? 8 : 16, channels);
        const kVR_ColorMatch *w1 = Chain::get(chain->imageToWork, image, work,
                                        imageParameter.workRenderIntent(), true, temperature);
        const kVR_ColorMatch *w2 = Chain::get(chain->workToXyz, work, xyzProfile.get(),
                                        imageParameter.monitorRenderIntent(), false, 0.0);
        if (workImage && w1) {
            result = w1->convertPrepared(input.get(), workImage.get(), factors.constData());
            if (result) {
                wrkRGB = rgbColor{readSample(workImage.get(), 0), readSample(workImage.get(), 1),
                                  readSample(workImage.get(), 2)};
                // A failed W2 leaves wrkLab invalid but the working values and the result stand.
                if (w2 && w2->convertPrepared(workImage.get(), xyzImage.get(), nullptr))
                    wrkLab = labOfXyzImage(xyzImage.get());
            }
        }
    }
    return result;
}

bool kVR_Tarvel_Densitometer::computeWithOutput()
{
    if (inputPixel.isEmpty())
        return false;
    const kVR_ColorProfileIF *work = workProfile();
    const kVR_ColorProfileIF *output = outputProfile();

    // Falls back to RGB so an output image can be made; a null output still fails the check below.
    const std::uint32_t outputSpace = output ? output->colorSpace() : kVR_Color_sigRgb;
    const int outputChannels = kVR_Color_channelsOfColorSpace(outputSpace);
    const int outputBits =
        kVR_Color_isMultiChannel(outputSpace) || outputSpace == kVR_Color_sigCmyk ? 8 : 16;
    std::unique_ptr<kVR_ColorImage> outputImage = newImage(outputSpace, outputBits, outputChannels);

    // Asked for after the output profile; an image profile of null still reaches the check below.
    const kVR_ColorProfileIF *image = imageProfile();
    if (image)
        chain->useImage(image);
    std::unique_ptr<kVR_ColorImage> input;
    if (imageParameter.imageType() == kVR_Tarvel_ImageType::spectral) {
        // No band weighting here; the original L*a*b* is taken against D50.
        const SpectralReading reading = spectralReading(false);
        if (!reading.ok)
            return false;
        // Here the spectral XYZ is the input itself, so the weighted bands are not reported.
        input = xyzImageOf(reading.xyz);
    } else if (image) {
        input = inputImage(image);
    }
    std::unique_ptr<kVR_ColorImage> xyzImage = newXyzImage();

    // Every piece of the chain is needed; orgLab is not touched when any is absent.
    if (!imageParameter.useOutputProfile() || !image || !output || !xyzProfile || !xyzImage
        || !input || !outputImage)
        return false;
    const QVector<double> factors = whiteBalanceFor(input->channelCount());
    const double temperature = imageParameter.imageColorTemp();

    // The original; a failure here does not stop the output.
    if (image == xyzProfile.get()) {
        // The spectral input is itself the XYZ image, so its L*a*b* is read directly against D50.
        orgLab = labOfXyzImage(input.get());
    } else if (const kVR_ColorMatch *a =
                   Chain::get(chain->imageToXyz, image, xyzProfile.get(),
                              imageParameter.monitorRenderIntent(), true, temperature)) {
        if (a->convertPrepared(input.get(), xyzImage.get(), factors.constData()))
            orgLab = labOfXyzImage(xyzImage.get());
    }

    // Chain image to working to output, with W2 only for the working L*a*b*.
    if (work) {
        const std::uint32_t space = work->colorSpace();
        const int channels = kVR_Color_channelsOfColorSpace(space);
        if (channels < 3)
            return false;
        std::unique_ptr<kVR_ColorImage> workImage =
            newImage(space, kVR_Color_isMultiChannel(space) ? 8 : 16, channels);
        const kVR_ColorMatch *w1 = Chain::get(chain->imageToWork, image, work,
                                        imageParameter.workRenderIntent(), true, temperature);
        const kVR_ColorMatch *w2 = Chain::get(chain->workToXyz, work, xyzProfile.get(),
                                        imageParameter.monitorRenderIntent(), false, 0.0);
        const kVR_ColorMatch *w3 = Chain::get(chain->workToOutput, work, output,
                                        imageParameter.outputRenderIntent(), false, 0.0);
        const kVR_ColorMatch *w4 = Chain::get(chain->outputToXyz, output, xyzProfile.get(),
                                        imageParameter.monitorRenderIntent(), false, 0.0);
        // W2 is optional; without it only wrkLab stays invalid.
        if (!workImage || !w1 || !w3 || !w4)
            return false;
        if (!w1->convertPrepared(input.get(), workImage.get(), factors.constData()))
            return false;
        wrkRGB = rgbColor{readSample(workImage.get(), 0), readSample(workImage.get(), 1),
                          readSample(workImage.get(), 2)};
        if (w2 && w2->convertPrepared(workImage.get(), xyzImage.get(), nullptr))
            wrkLab = labOfXyzImage(xyzImage.get());
        // The output L*a*b* is taken from the output values, so it shows the colour the output
        // profile reproduces.
        if (!w3->convertPrepared(workImage.get(), outputImage.get(), nullptr)
            || !w4->convertPrepared(outputImage.get(), xyzImage.get(), nullptr))
            return false;
    } else {
        // Without a working profile the image goes straight to the output.
        const kVR_ColorMatch *o1 = Chain::get(chain->imageToOutput, image, output,
                                        imageParameter.outputRenderIntent(), true, temperature);
        const kVR_ColorMatch *o2 = Chain::get(chain->outputToXyz, output, xyzProfile.get(),
                                        imageParameter.monitorRenderIntent(), false, 0.0);
        if (!o1 || !o2)
            return false;
        if (!o1->convertPrepared(input.get(), outputImage.get(), factors.constData())
            || !o2->convertPrepared(outputImage.get(), xyzImage.get(), nullptr))
            return false;
    }

    // Output values are read from the output image, one per channel of the output space.
    outPixel.resize(outputChannels);
    for (int c = 0; c < outputChannels; ++c)
        outPixel[c] = readSample(outputImage.get(), c);
    outLab = labOfXyzImage(xyzImage.get());
    return true;
}

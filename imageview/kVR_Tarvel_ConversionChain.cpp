/*
 * Converts a sequence of images through one shared colour match per step, band by band, and can
 * also build a one-bit gamut-warning map. The constructor turns the steps into match requests, and
 * addGamutWarning adds two more that take the device step's input and output to Lab. ensureMatches
 * fetches all of these at once, on first need. run gives each band a row view of every image,
 * converts view s into view s + 1, and stitches the band maps together.
 */
#include "kVR_Tarvel_ConversionChain.h"

#include "kVR_Tarvel_GamutWarningMap.h"
#include "kVR_Tarvel_ImageBands.h"

#include "engine/kVR_ColorImage.h"
#include "engine/kVR_ColorMatch.h"
#include "engine/kVR_ColorMatchCache.h"
#include "engine/kVR_ColorProfileIF.h"
#include "engine/kVR_ColorSignatures.h"

#include <QThreadPool>

#include <cstring>

namespace {

using ImagePtr = std::unique_ptr<kVR_ColorImage>;

} // namespace

struct kVR_Tarvel_ConversionChain::Band
{
    bool ok = false;
    QImage map;
};

kVR_Tarvel_ConversionChain::kVR_Tarvel_ConversionChain(const QVector<Step> &steps,
                                                       double cameraTemperature, int bands)
    : m_steps(steps), m_temperature(cameraTemperature), m_bands(qMax(1, bands))
{
    for (int s = 0; s < steps.size(); ++s) {
        const Step &step = steps[s];
        kVR_ColorMatchRequest request;
        request.source = step.source;
        request.destination = step.destination;
        request.intent = step.intent;
        // Only the first step starts at the camera.
        request.cameraTemperature = s == 0 ? cameraTemperature : 0.0;
        request.sourceWhiteAsD50 = step.sourceWhiteAsD50;
        m_requests.push_back(request);
    }
    for (int b = 0; b < m_bands; ++b)
        m_bandData.push_back(std::make_unique<Band>());
}

kVR_Tarvel_ConversionChain::~kVR_Tarvel_ConversionChain() = default;

void kVR_Tarvel_ConversionChain::addGamutWarning(const kVR_ColorProfileIF *labProfile,
                                                 const kVR_ColorProfileIF *sourceProfile,
                                                 int deviceIndex,
                                                 const kVR_ColorProfileIF *deviceProfile)
{
    // deviceIndex names an image, not a step: image deviceIndex is the output of step deviceIndex
    // - 1, so the source image 0 has no step of its own.
    if (!labProfile || !sourceProfile || !deviceProfile || deviceIndex <= 0)
        return;
    m_gamut = true;
    m_deviceIndex = deviceIndex;
    // An index beyond the steps leaves deviceStep null, so the request falls back to the source
    // profile with relative intent; run then refuses because the index is not below the image
    // count.
    const Step *deviceStep = deviceIndex <= m_steps.size() ? &m_steps[deviceIndex - 1] : nullptr;
    kVR_ColorMatchRequest toLab;
    toLab.destination = labProfile;
    toLab.intent = kVR_Tarvel_gamutWarningIntent(deviceStep ? deviceStep->intent
                                                            : kVR_Color_intentRelative);
    if (deviceIndex == 1 || !deviceStep) {
        toLab.source = sourceProfile;
        toLab.cameraTemperature = m_temperature;
    } else {
        // After a working space the device step starts from the working
        // image, not from the source: under absolute colorimetric from the
        // working space's white, which the source's media white no longer
        // is. The working image through the working profile is what that
        // step aims at. Where the working space clipped the source, the
        // output reproduces what it was given and is not marked for it (the
        // working space's own warning, in the direct view, shows that).
        toLab.source = deviceStep->source;
        toLab.sourceWhiteAsD50 = deviceStep->sourceWhiteAsD50;
    }
    m_gamutRequests[0] = toLab;
    // The second request keeps the destination and intent but starts from the device profile; the
    // temperature and the D50 white belong only to the source side.
    toLab.source = deviceProfile;
    toLab.cameraTemperature = 0.0;
    toLab.sourceWhiteAsD50 = false;
    m_gamutRequests[1] = toLab;
}

void kVR_Tarvel_ConversionChain::ensureMatches() const
{
    if (m_matchesMade)
        return;
    // Set before fetching, so a failed fetch is not retried; any missing match stays null and
    // keeps isComplete false.
    m_matchesMade = true;
    // All at once: what is not cached yet is built in parallel.
    std::vector<kVR_ColorMatchRequest> requests = m_requests;
    if (m_gamut)
        requests.insert(requests.end(), m_gamutRequests, m_gamutRequests + 2);
    std::vector<Match> matches = kVR_Color_sharedMatches(requests);
    m_matches.assign(matches.begin(), matches.begin() + std::ptrdiff_t(m_requests.size()));
    if (m_gamut) {
        m_sourceToLab = matches[m_requests.size()];
        m_deviceToLab = matches[m_requests.size() + 1];
    }
}

bool kVR_Tarvel_ConversionChain::isComplete() const
{
    ensureMatches();
    for (const Match &match : m_matches)
        if (!match)
            return false;
    return true;
}

bool kVR_Tarvel_ConversionChain::run(const QVector<kVR_ColorImageIF *> &images,
                                     const double *firstFactors)
{
    m_map = QImage();
    // Step s reads images[s] and writes images[s + 1], so there must be exactly one more image
    // than steps.
    if (images.size() != m_steps.size() + 1 || !isComplete())
        return false;
    const int width = images[0] ? images[0]->width() : 0;
    const int height = images[0] ? images[0]->height() : 0;
    for (kVR_ColorImageIF *image : images)
        if (!image || image->width() != width || image->height() != height)
            return false;
    if (m_gamut && m_deviceIndex >= images.size())
        return false;

    if (m_bands > 1 && !m_pool)
        m_pool = std::make_unique<QThreadPool>();
    // Each band first resets its own entry, so a result from an earlier run is never mistaken for
    // this one.
    const auto job = [&](int b, int firstRow, int rows) {
        Band &band = *m_bandData[std::size_t(b)];
        band.ok = false;
        band.map = QImage();
        // A band with no rows succeeds trivially and does not fail the run.
        if (rows <= 0) {
            band.ok = true;
            return;
        }
        std::vector<ImagePtr> views;
        for (kVR_ColorImageIF *image : images) {
            // If a view cannot be made, only this band fails; its ok flag stays false.
            views.emplace_back(kVR_Tarvel_bandView(image, firstRow, rows));
            if (!views.back())
                return;
        }
        for (std::size_t s = 0; s < m_matches.size(); ++s)
            if (!m_matches[s]->convertPrepared(views[s].get(), views[s + 1].get(),
                                               s == 0 ? firstFactors : nullptr))
                return;
        band.ok = true;
        if (m_gamut && m_sourceToLab && m_deviceToLab)
            band.map = kVR_Tarvel_gamutWarningThrough(
                m_sourceToLab.get(), views[std::size_t(m_deviceIndex - 1)].get(),
                m_deviceIndex == 1 ? firstFactors : nullptr, m_deviceToLab.get(),
                views[std::size_t(m_deviceIndex)].get());
    };
    if (m_pool)
        kVR_Tarvel_runBands(height, m_bands, job, *m_pool);
    else
        kVR_Tarvel_runBands(height, m_bands, job);

    for (const auto &band : m_bandData)
        if (!band->ok)
            return false;
    // Without a gamut warning, or with an empty image, there is nothing to stitch and m_map stays
    // null.
    if (!m_gamut || width <= 0 || height <= 0)
        return true;

    QImage map(width, height, QImage::Format_MonoLSB);
    if (map.isNull())
        return true;
    // Format_MonoLSB stores one bit per pixel, so a row needs (width + 7) / 8 bytes; 10 pixels
    // take 2. Band rows are copied byte for byte.
    const int bytes = (width + 7) / 8;
    for (int b = 0; b < m_bands; ++b) {
        const int first = kVR_Tarvel_bandStart(b, height, m_bands);
        const int rows = kVR_Tarvel_bandStart(b + 1, height, m_bands) - first;
        if (rows <= 0)
            continue;
        const QImage &part = m_bandData[std::size_t(b)]->map;
        // If any band lacks a map, the whole map is dropped, yet the run still counts as
        // successful because its conversions succeeded.
        if (part.isNull())
            return true;
        for (int y = 0; y < rows; ++y)
            std::memcpy(map.scanLine(first + y), part.constScanLine(y), std::size_t(bytes));
    }
    m_map = map;
    return true;
}

QImage kVR_Tarvel_gamutWarningThrough(const kVR_ColorMatch *sourceToLab,
                                      const kVR_ColorImageIF *source,
                                      const double *sourceFactors,
                                      const kVR_ColorMatch *deviceToLab,
                                      const kVR_ColorImageIF *device)
{
    if (!sourceToLab || !deviceToLab || !source || !device ||
        source->width() != device->width() || source->height() != device->height())
        return QImage();
    const ImagePtr sourceLab(kVR_Color_createImage(source->width(), source->height(),
                                                   kVR_Color_sigLab, 16, 3, 0, false));
    const ImagePtr deviceLab(kVR_Color_createImage(device->width(), device->height(),
                                                   kVR_Color_sigLab, 16, 3, 0, false));
    if (!sourceLab || !deviceLab)
        return QImage();
    if (!sourceToLab->convertPrepared(source, sourceLab.get(), sourceFactors) ||
        !deviceToLab->convertPrepared(device, deviceLab.get(), nullptr))
        return QImage();
    return buildGamutWarningMap(sourceLab.get(), deviceLab.get(), device,
                                kVR_Tarvel_gamutWarningThreshold(device->colorSpace()));
}

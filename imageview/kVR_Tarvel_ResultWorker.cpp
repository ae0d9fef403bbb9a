/*
 * Renders the on-screen view of an image crop inside a worker: a constructor stores the crop,
 * recipe and profiles, and makeResult() does the work in the worker's thread. makeResult() first
 * copies any shared profiles and cuts the crop from a whole image when it was given one. It then
 * picks one of three renderings from the output settings: a direct conversion to the monitor, a
 * soft proof through the output device, or spot strips run side by side. Each rendering fills
 * resultImage and sometimes gamutWarningMap. When profiles or the conversion are missing, it falls
 * back to the unconverted source, or to white for spectral crops. One shared cancel flag is polled
 * throughout and handed to the strips; a cancelled run ends in progress(0) and finished() without
 * result().
 */
#include "kVR_Tarvel_ResultWorker.h"

#include "kVR_Tarvel_ConversionChain.h"
#include "kVR_Tarvel_ImageBands.h"
#include "kVR_Tarvel_ImageParameter.h"
#include "kVR_Tarvel_MixStripWorker.h"
#include "kVR_Tarvel_ViewGeometry.h"

#include "engine/kVR_ColorImage.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorSignatures.h"
#include "engine/kVR_ColorVectorState.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using ImagePtr = std::unique_ptr<kVR_ColorImage>;

// Rows per band below which a conversion is not split.
constexpr int minRowsPerBand = 32;

} // namespace

// What prepare() leaves for a rendering: the source profile chosen for the image type, the view
// colour space derived from it, the crop as a colour image, and a colour image made from
// resultImage that the conversion writes last.
struct kVR_Tarvel_ResultWorker::Prepared
{
    const kVR_ColorProfileIF *profile = nullptr;
    std::uint32_t space = 0;
    ImagePtr source;
    ImagePtr resultView;
};

// Without the output profile, or with an output type outside 0 to 5, the crop goes straight to the
// monitor; types 3 and 4 render spots; types 0, 1, 2 and 5 soft-proof. For example, (true, 4)
// gives spotRendering and (true, 6) gives directRendering.
kVR_Tarvel_ResultWorker::Rendering kVR_Tarvel_ResultWorker::renderingFor(bool useOutputProfile,
                                                                         int outputType)
{
    if (!useOutputProfile || outputType < 0 || outputType > 5)
        return directRendering;
    if (outputType == 3 || outputType == 4)
        return spotRendering;
    return softProofRendering;
}

int kVR_Tarvel_ResultWorker::spotStripCount(int outputType)
{
    // Type 3 asks for the strip count of 1, and every other type for that of 24.
    return kVR_Tarvel_StripProgress::stripCount(outputType == 3 ? 1 : 24);
}

kVR_Tarvel_ResultWorker::kVR_Tarvel_ResultWorker(
    const RawImageIF *crop, std::uint32_t colorSpace, const kVR_Tarvel_ImageParameter *recipe,
    const kVR_ColorProfileIF *sourceProfile, const kVR_ColorProfileIF *monitorProfile,
    const kVR_ColorProfileIF *spectralProfile, const kVR_ColorProfileIF *imageProfile,
    const QVector<double> &rgbFactor, const kVR_ColorProfileIF *workProfile,
    const kVR_ColorProfileIF *outputProfile, const QString &spotListPath)
    : colorSpace(colorSpace),
      cancelRequested(std::make_shared<std::atomic<bool>>(false))
{
    Q_UNUSED(spotListPath);
    // The crop's pixels and reserved header; no camera texts, no source size.
    if (crop && crop->sampleType() != 0 &&
        this->crop.allocate(crop->width(), crop->height(), crop->channels(),
                            crop->bitsPerSample(), nullptr, nullptr, 0.0f, 0.0f)) {
        this->crop.setData(crop->row8(0));
        std::memcpy(this->crop.reservedHeader(), crop->reservedHeader(),
                    RawImage::reservedHeaderSize);
    }

    // The recipe is read against this worker's own crop, which is still empty when crop was null,
    // had sample type 0 or could not be allocated.
    loadRecipe(this->crop, colorSpace, recipe, sourceProfile, spectralProfile, imageProfile,
               workProfile, outputProfile);
    // A null monitor profile stays null, which later sends both the direct and the soft-proof
    // rendering to fallback().
    this->monitorProfile.reset(monitorProfile ? kVR_Color_copyProfile(monitorProfile) : nullptr);
    this->rgbFactor = rgbFactor;
    // detach() gives the worker a QVector of its own, so no implicit share with the caller's
    // vector is used across threads.
    this->rgbFactor.detach();
}

kVR_Tarvel_ResultWorker::kVR_Tarvel_ResultWorker(
    const CropOf &cropOf, std::uint32_t colorSpace, const kVR_Tarvel_ImageParameter *recipe,
    const ProfileShares &profiles, std::unique_ptr<kVR_ColorProfileIF> monitorProfile,
    std::shared_ptr<const kVR_ColorProfileIF> monitorFallback, const QVector<double> &rgbFactor)
    : cropOf(cropOf),
      profileShares(profiles),
      monitorFallback(std::move(monitorFallback)),
      colorSpace(colorSpace),
      monitorProfile(std::move(monitorProfile)),
      cancelRequested(std::make_shared<std::atomic<bool>>(false))
{
    // The recipe needs the image's channels only, which the crop shares.
    const RawImage none;
    // Only the image's channels are needed here, so the uncut image serves; with no image, an
    // empty RawImage stands in.
    readRecipe(cropOf.image ? static_cast<const RawImageIF &>(*cropOf.image) : none, colorSpace,
               recipe);
    // A monitor profile given outright wins; the fallback share is then dropped and never copied.
    if (this->monitorProfile)
        this->monitorFallback.reset();
    // Marks the profile shares for a single copy at the start of makeResult().
    profilesToCopy = true;
    this->rgbFactor = rgbFactor;
    this->rgbFactor.detach();
}

kVR_Tarvel_ResultWorker::~kVR_Tarvel_ResultWorker() = default;

void kVR_Tarvel_ResultWorker::requestCancel()
{
    // exchange() makes requestCancelStrip go out only on the first request; later calls find the
    // flag already set.
    if (!cancelRequested->exchange(true))
        emit requestCancelStrip();
}

void kVR_Tarvel_ResultWorker::makeResult()
{
    kVR_Color_clearVectorState();
    emit progress(0);
    // std::exchange() clears the mark as it reads it, so a second makeResult() does not copy the
    // profiles again.
    if (std::exchange(profilesToCopy, false)) {
        // The profiles are copied here, from the shares the view gave.
        copyProfiles(profileShares);
        profileShares = ProfileShares();
        // This copy only happens when no monitor profile was given, because the constructor drops
        // the fallback otherwise.
        if (monitorFallback)
            monitorProfile.reset(kVR_Color_copyProfile(monitorFallback.get()));
        monitorFallback.reset();
    }
    if (cropOf.image) {
        // Cut here, as the view would have cut it; a crop that cannot be cut
        // renders nothing.
        if (isCancelled()
            || !kVR_Tarvel_ViewGeometry::cutCrop(*cropOf.image, cropOf.visible, cropOf.offset,
                                                 cropOf.zoom, crop))
            crop.clear();
        // The last share of an image the view has let go of is freed here.
        cropOf.image.reset();
    }
    switch (renderingFor(useOutputProfile, outputType)) {
    case directRendering:
        renderDirect();
        break;
    case softProofRendering:
        renderSoftProof();
        break;
    case spotRendering:
        renderSpots();
        break;
    }
    // Progress returns to 0 at the end of every run; a cancelled run skips result() but still
    // emits finished().
    emit progress(0);
    if (!isCancelled())
        emit result(resultImage, gamutWarningMap);
    emit finished();
}

const double *kVR_Tarvel_ResultWorker::factorsFor(int channels) const
{
    // The factors apply only when there is one for each channel. For 3 channels, a vector of 4
    // gives its data and a vector of 2 gives null; 0 channels always gives null.
    return rgbFactor.size() >= channels && channels > 0 ? rgbFactor.constData() : nullptr;
}

int kVR_Tarvel_ResultWorker::conversionBands() const
{
    // The band count comes from the crop's height, with minRowsPerBand as the smallest band worth
    // splitting off.
    return kVR_Tarvel_bandCount(int(crop.height()), minRowsPerBand);
}

bool kVR_Tarvel_ResultWorker::prepare(Prepared &prepared, bool stretchCameraRaw)
{
    // Both images are cleared first, so a false return leaves nothing from an earlier run. The
    // return is also false for a crop without samples or with fewer channels than channelCount, or
    // when the result image or its colour view cannot be made.
    resultImage = QImage();
    gamutWarningMap = QImage();
    if (crop.sampleType() == 0 || int(crop.channels()) < channelCount)
        return false;
    prepared.profile = kVR_Tarvel_sourceProfileFor(imageType, sourceProfile.get(),
                                                   xyzProfile.get(), imageProfile.get());
    const int width = int(crop.width());
    const int height = int(crop.height());
    resultImage = QImage(width, height, QImage::Format_RGB32);
    if (resultImage.isNull())
        return false;
    // Black is what the spot strips and fallback() leave wherever they write nothing.
    resultImage.fill(Qt::black);
    prepared.resultView.reset(kVR_Color_createImageFromQImage(resultImage, kVR_Color_sigRgb));
    if (!prepared.resultView)
        return false;
    prepared.space = kVR_Tarvel_viewColorSpace(colorSpace, prepared.profile);

    // Type 7 crops are spectral and become 16-bit three-channel XYZ. Progress is reported per row:
    // row 49 of 200 gives 100 * 50 / 200 = 25. The cancel flag stops the conversion.
    if (imageType == 7) {
        prepared.source.reset(kVR_Color_createImage(width, height, kVR_Color_sigXyz, 16, 3, 0, false));
        // A crop of more spectral channels than a spectrum holds is refused:
        // no source, and the rendering falls back to white.
        if (prepared.source &&
            !kVR_Tarvel_spectralToXyz(
                crop, prepared.source.get(), spectralSetup, [this](int) { return !isCancelled(); },
                [this, height](int row) { emit progress(100 * (row + 1) / height); }))
            prepared.source.reset();
        // The return is true even without a source; the renderings then fall back, which shows
        // white for this type.
        return true;
    }
    // Only the direct rendering asks for the stretch, and only for a profile described as
    // CameraRawProfile; if the stretch gives nothing, the plain source image is used instead.
    if (stretchCameraRaw && prepared.profile &&
        prepared.profile->description() == QLatin1String("CameraRawProfile"))
        prepared.source.reset(kVR_Tarvel_cameraRawStretch(crop, prepared.space));
    if (!prepared.source)
        prepared.source.reset(kVR_Tarvel_sourceImage(crop, prepared.space));
    return true;
}

void kVR_Tarvel_ResultWorker::fallback(Prepared &prepared)
{
    // Without a conversion, the result shows the source unconverted, extended into the RGB view,
    // with no gamut map. With no source or view, the result stays black.
    gamutWarningMap = QImage();
    if (imageType == 7) {
        resultImage.fill(Qt::white);
        return;
    }
    resultImage.fill(Qt::black);
    if (prepared.source && prepared.resultView)
        prepared.resultView->copyImageExtend(prepared.source.get());
}

void kVR_Tarvel_ResultWorker::renderDirect()
{
    Prepared prepared;
    if (!prepare(prepared, true))
        return;
    const kVR_ColorProfileIF *p = prepared.profile;
    const kVR_ColorProfileIF *m = monitorProfile.get();
    // A failed prepare() leaves the null images it cleared; a missing source, source profile or
    // monitor profile shows the fallback instead.
    if (!p || !m || !prepared.source) {
        fallback(prepared);
        return;
    }
    const int width = int(crop.width());
    const int height = int(crop.height());
    const double *factors = factorsFor(prepared.source->channelCount());
    bool done = false;
    // With a working profile, the chain passes through a working image in w's colour space (source
    // to working, working to monitor), and the gamut warning is tied to that working image,
    // position 1 of the run's images. Without one, there is a single step straight to the monitor.
    if (const kVR_ColorProfileIF *w = workProfile.get()) {
        ImagePtr working(kVR_Tarvel_workingImage(width, height, w->colorSpace()));
        kVR_Tarvel_ConversionChain chain({{p, w, workRenderIntent, false},
                                          {w, m, monitorRenderIntent, false}},
                                         imageColorTemp, conversionBands());
        chain.addGamutWarning(labProfile.get(), p, 1, w);
        // The run is given one more image than there are steps, in step order: each step reads one
        // image and writes the next.
        if (working && chain.isComplete() &&
            chain.run({prepared.source.get(), working.get(), prepared.resultView.get()},
                      factors)) {
            gamutWarningMap = chain.gamutWarningMap();
            done = true;
        }
    } else {
        kVR_Tarvel_ConversionChain chain({{p, m, monitorRenderIntent, false}}, imageColorTemp,
                                         conversionBands());
        done = chain.isComplete() &&
               chain.run({prepared.source.get(), prepared.resultView.get()}, factors);
    }
    // A chain that is incomplete or fails to run, or a working image that cannot be made, shows
    // the fallback.
    if (!done)
        fallback(prepared);
}

void kVR_Tarvel_ResultWorker::renderSoftProof()
{
    Prepared prepared;
    if (!prepare(prepared, false))
        return;
    const kVR_ColorProfileIF *p = prepared.profile;
    const kVR_ColorProfileIF *o = outputProfile.get();
    const kVR_ColorProfileIF *m = monitorProfile.get();
    const int width = int(crop.width());
    const int height = int(crop.height());
    // The device image takes the output profile's colour space, or RGB without one. Multichannel
    // and CMYK devices are held at 8 bits, others at 16.
    const std::uint32_t d = o ? o->colorSpace() : kVR_Color_sigRgb;
    const bool eightBit = kVR_Color_isMultiChannel(d) || d == kVR_Color_sigCmyk;
    ImagePtr device(kVR_Color_createImage(width, height, d, eightBit ? 8 : 16,
                                          kVR_Color_channelsOfColorSpace(d), 0, false));
    // Every profile, the source and the device image are needed; lacking any of them, the fallback
    // is shown.
    if (!p || !o || !m || !prepared.source || !device) {
        fallback(prepared);
        return;
    }
    // The output's white reads as D50 on the way to the monitor, unless the
    // monitor step is absolute colorimetric.
    const bool whiteAsD50 = monitorRenderIntent != kVR_Color_intentAbsolute;
    const double *factors = factorsFor(prepared.source->channelCount());
    bool done = false;
    // With a working profile, the images run source, working, device, monitor view, and the gamut
    // warning watches the device image at position 2. Without a working profile, that same image
    // is at position 1.
    if (const kVR_ColorProfileIF *w = workProfile.get()) {
        ImagePtr working(kVR_Tarvel_workingImage(width, height, w->colorSpace()));
        kVR_Tarvel_ConversionChain chain({{p, w, workRenderIntent, false},
                                          {w, o, outputRenderIntent, false},
                                          {o, m, monitorRenderIntent, whiteAsD50}},
                                         imageColorTemp, conversionBands());
        chain.addGamutWarning(labProfile.get(), p, 2, o);
        if (working && chain.isComplete() &&
            chain.run({prepared.source.get(), working.get(), device.get(),
                       prepared.resultView.get()},
                      factors)) {
            gamutWarningMap = chain.gamutWarningMap();
            done = true;
        }
    } else {
        kVR_Tarvel_ConversionChain chain({{p, o, outputRenderIntent, false},
                                          {o, m, monitorRenderIntent, whiteAsD50}},
                                         imageColorTemp, conversionBands());
        chain.addGamutWarning(labProfile.get(), p, 1, o);
        if (chain.isComplete() &&
            chain.run({prepared.source.get(), device.get(), prepared.resultView.get()},
                      factors)) {
            gamutWarningMap = chain.gamutWarningMap();
            done = true;
        }
    }
    if (!done)
        fallback(prepared);
}

void kVR_Tarvel_ResultWorker::renderSpots()
{
    resultImage = QImage();
    gamutWarningMap = QImage();
    const int width = int(crop.width());
    const int height = int(crop.height());
    // A spectral crop with samples shows white, as fallback() does for it, and no strips run.
    if (imageType == 7 && crop.sampleType() != 0) {
        resultImage = QImage(width, height, QImage::Format_RGB32);
        if (!resultImage.isNull())
            resultImage.fill(Qt::white);
        return;
    }
    // No samples, or fewer channels than channelCount, leave a null result.
    if (crop.sampleType() == 0 || int(crop.channels()) < channelCount)
        return;
    resultImage = QImage(width, height, QImage::Format_RGB32);
    if (resultImage.isNull())
        return;
    resultImage.fill(Qt::black);

    // Each strip writes only its own rows of resultImage. It reads the crop with the channel mask
    // and polls this worker's cancel flag alongside its own.
    kVR_Tarvel_runSpotStrips(
        strips, height, spotStripCount(outputType),
        [this](int startY, int countY) {
            return std::make_unique<kVR_Tarvel_MixStripWorker>(
                &crop, &resultImage, channelCount, startY, countY, outputType,
                channelMask.constData(), cancelRequested);
        },
        [this](kVR_Tarvel_SpotStripWorker *strip) {
            // Qt::DirectConnection runs catchStripProgress() in the strip's own thread, so reports
            // reach strips without waiting for this worker's event loop.
            connect(strip, &kVR_Tarvel_SpotStripWorker::progress, this,
                    &kVR_Tarvel_ResultWorker::catchStripProgress, Qt::DirectConnection);
        });
}

void kVR_Tarvel_ResultWorker::catchStripProgress(int startY, int countY, int permille,
                                                 bool isCancelling)
{
    // strips combines the reporting strip's rows and permille into a whole and hands a percent to
    // the lambda; once the worker is cancelled, that percent is no longer emitted.
    strips.report(startY, countY, permille, isCancelling, [this](int percent) {
        if (!isCancelled())
            emit progress(percent);
    });
}

void kVR_Tarvel_ResultWorker::emitProgress()
{
    // strips.sum() is a fraction of the whole: 0.456 gives round(45.6) = 46 percent.
    emit progress(int(std::round(100.0 * strips.sum())));
}

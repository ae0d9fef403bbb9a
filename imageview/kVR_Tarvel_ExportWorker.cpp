#include "kVR_Tarvel_ExportWorker.h"

#include "kVR_Tarvel_ConversionChain.h"
#include "kVR_Tarvel_ExportStripWorker.h"
#include "kVR_Tarvel_ImageBands.h"
#include "kVR_Tarvel_ImageParameter.h"
#include "kVR_Tarvel_TiffExportFile.h"

#include "engine/kVR_ColorImage.h"
#include "engine/kVR_ColorProfileIF.h"
#include "engine/kVR_ColorSignatures.h"
#include "engine/kVR_ColorVectorState.h"

#include <QCoreApplication>

#include <cmath>
#include <vector>

namespace {

using ImagePtr = std::unique_ptr<kVR_ColorImage>;

constexpr int minRowsPerBand = 64;

// What the conversion writes into the strip buffer.
struct Destination
{
    std::uint32_t space = 0;
    int bits = 0;
    int channels = 0;
};

// The layout's photometric interpretation names the kind of data the
// conversion writes.
bool photometricFits(int photometric, std::uint32_t space)
{
    switch (photometric) {
    case kVR_Tarvel_photometricRgb:
        return space == kVR_Color_sigRgb;
    case kVR_Tarvel_photometricCieLab:
        return space == kVR_Color_sigLab;
    case kVR_Tarvel_photometricSeparated:
        return space == kVR_Color_sigCmyk || kVR_Color_isMultiChannel(space);
    default:
        return false;
    }
}

} // namespace

kVR_Tarvel_ExportWorker::Export kVR_Tarvel_ExportWorker::exportFor(bool useOutputProfile,
                                                                   int outputType)
{
    if (!useOutputProfile || outputType < 0 || outputType > 5)
        return directExport;
    if (outputType == 3 || outputType == 4)
        return spotExport;
    return outputExport;
}

int kVR_Tarvel_ExportWorker::spotStripCount()
{
    return kVR_Tarvel_StripProgress::stripCount(24);
}

kVR_Tarvel_ExportWorker::kVR_Tarvel_ExportWorker(
    const QString &exportImagePath, const RawImageIF *image, std::uint32_t colorSpace,
    const kVR_Tarvel_ImageParameter *recipe, const kVR_ColorProfileIF *sourceProfile,
    const kVR_ColorProfileIF *spectralProfile, const kVR_ColorProfileIF *imageProfile,
    const kVR_ColorProfileIF *workProfile, const kVR_ColorProfileIF *outputProfile,
    const QString &spotListPath)
    : exportImagePath(exportImagePath), colorSpace(colorSpace),
      cancelRequested(std::make_shared<std::atomic<bool>>(false))
{
    Q_UNUSED(spotListPath);
    if (image)
        this->image = *image;
    const kVR_Tarvel_ImageParameter defaults;
    wantBitDepth = (recipe ? *recipe : defaults).wantBitDepth();
    loadRecipe(this->image, colorSpace, recipe, sourceProfile, spectralProfile, imageProfile,
               workProfile, outputProfile);
}

kVR_Tarvel_ExportWorker::~kVR_Tarvel_ExportWorker() = default;

void kVR_Tarvel_ExportWorker::setResolution(double xDpi, double yDpi)
{
    xResolution = xDpi;
    yResolution = yDpi;
}

void kVR_Tarvel_ExportWorker::requestCancel()
{
    cancelRequested->store(true);
    emit requestCancelStrip();
}

void kVR_Tarvel_ExportWorker::process()
{
    kVR_Color_clearVectorState();
    emit progress(0);
    QString error;
    const bool ok = writeTiff(&error);
    emit progress(0);
    emit result(ok, ok ? QString() : error);
    emit finished();
}

bool kVR_Tarvel_ExportWorker::writeTiff(QString *error)
{
    if (exportImagePath.isEmpty()) {
        *error = tr("No file name was given.");
        return false;
    }
    if (image.sampleType() == 0 || int(image.channels()) < channelCount) {
        *error = tr("The image holds no pixels to export.");
        return false;
    }
    const int width = int(image.width());
    const int height = int(image.height());
    const Export kind = exportFor(useOutputProfile, outputType);
    const std::uint32_t outputSpace = outputProfile ? outputProfile->colorSpace() : 0;
    const kVR_Tarvel_ExportLayout layout =
        kVR_Tarvel_exportLayout(useOutputProfile, outputType, outputSpace,
                                workProfile ? workProfile->colorSpace() : 0, wantBitDepth,
                                image.bitsPerSample());
    const int b = kVR_Tarvel_exportBitDepth(wantBitDepth, image.bitsPerSample());

    // What the conversion will write, checked against the layout before the
    // file is touched.
    const kVR_ColorProfileIF *p = kVR_Tarvel_sourceProfileFor(imageType, sourceProfile.get(),
                                                              xyzProfile.get(), imageProfile.get());
    const kVR_ColorProfileIF *target = nullptr;
    Destination destination;
    switch (kind) {
    case directExport:
        target = workProfile ? workProfile.get() : labProfile.get();
        if (!target) {
            *error = tr("There is no Lab profile to convert the image to.");
            return false;
        }
        if (target->colorSpace() == kVR_Color_sigLab)
            destination = {kVR_Color_sigLab, 16, 3};
        else if (target->colorSpace() == kVR_Color_sigRgb)
            destination = {kVR_Color_sigRgb, b, 3};
        else {
            *error = tr("The working space profile is neither an RGB nor a Lab profile.");
            return false;
        }
        break;
    case outputExport: {
        target = outputProfile.get();
        if (!target) {
            *error = tr("There is no output profile to convert the image to.");
            return false;
        }
        const std::uint32_t d = target->colorSpace();
        const bool fits = (outputType == 1 || outputType == 2)
                              ? (d == kVR_Color_sigCmyk || kVR_Color_isMultiChannel(d))
                              : d == kVR_Color_sigRgb;
        if (!fits) {
            *error = tr("The output profile's colour space does not fit the output type.");
            return false;
        }
        const int channels = kVR_Color_channelsOfColorSpace(d);
        destination = {d, kVR_Color_isMultiChannel(d) || channels >= 4 ? 8 : b, channels};
        break;
    }
    case spotExport:
        destination = {kVR_Color_sigLab, 16, 3};
        break;
    }
    if (destination.bits != layout.bitsPerSample ||
        destination.channels != layout.samplesPerPixel ||
        !photometricFits(layout.photometric, destination.space)) {
        *error = tr("The converted image does not fit the file's layout.");
        return false;
    }
    if (kind != spotExport && !p) {
        *error = tr("The image has no source profile.");
        return false;
    }

    ImagePtr source;
    if (kind != spotExport) {
        const std::uint32_t space = kVR_Tarvel_viewColorSpace(colorSpace, p);
        if (imageType == 7) {
            source.reset(kVR_Color_createImage(width, height, kVR_Color_sigXyz, 16, 3, 0, false));
            if (source && !kVR_Tarvel_spectralToXyz(image, source.get(), spectralSetup, nullptr,
                                                    nullptr)) {
                *error = tr("The spectral image has more channels than a spectrum holds.");
                return false;
            }
        } else
            source.reset(kVR_Tarvel_sourceImage(image, space));
        if (!source) {
            *error = tr("There is not enough memory to export the image.");
            return false;
        }
    }

    QByteArray iccProfile;
    if (layout.embeddedProfile == kVR_Tarvel_ExportLayout::outputProfile && outputProfile)
        iccProfile = outputProfile->data();
    else if (layout.embeddedProfile == kVR_Tarvel_ExportLayout::workProfile && workProfile)
        iccProfile = workProfile->data();

    kVR_Tarvel_TiffExportFile file;
    if (!file.open(exportImagePath, error) ||
        !file.writeTags(layout, std::uint32_t(width), std::uint32_t(height), xResolution,
                        yResolution, iccProfile, error))
        return false;
    unsigned char *buffer = file.allocateStrip();
    if (!buffer) {
        *error = tr("There is not enough memory to export the image.");
        return false;
    }
    const ImagePtr view(kVR_Color_createImageView(buffer, width, height, destination.space,
                                                  destination.bits, destination.channels, 0,
                                                  false));
    if (!view) {
        *error = tr("There is not enough memory to export the image.");
        return false;
    }

    bool converted = false;
    const int bands = kVR_Tarvel_bandCount(height, minRowsPerBand);
    if (kind == directExport) {
        const int intent = workProfile ? workRenderIntent : monitorRenderIntent;
        kVR_Tarvel_ConversionChain chain({{p, target, intent, false}}, imageColorTemp, bands);
        converted = chain.isComplete() && chain.run({source.get(), view.get()}, nullptr);
        if (converted && destination.space == kVR_Color_sigLab) {
            // Re-encoded for TIFF CIELab in the same bands, in parallel.
            std::vector<char> bandOk(std::size_t(bands), 0);
            kVR_Tarvel_runBands(height, bands, [&](int band, int firstRow, int rows) {
                const ImagePtr part(kVR_Tarvel_bandView(view.get(), firstRow, rows));
                bandOk[std::size_t(band)] = rows <= 0 || (part && part->toTiffLab());
            });
            for (char ok : bandOk)
                converted = converted && ok;
        }
    } else if (kind == outputExport) {
        if (const kVR_ColorProfileIF *w = workProfile.get()) {
            const ImagePtr working(kVR_Tarvel_workingImage(width, height, w->colorSpace()));
            kVR_Tarvel_ConversionChain chain(
                {{p, w, workRenderIntent, false}, {w, target, outputRenderIntent, false}},
                imageColorTemp, bands);
            converted = working && chain.isComplete() &&
                        chain.run({source.get(), working.get(), view.get()}, nullptr);
        } else {
            kVR_Tarvel_ConversionChain chain({{p, target, outputRenderIntent, false}},
                                             imageColorTemp, bands);
            converted = chain.isComplete() && chain.run({source.get(), view.get()}, nullptr);
        }
        if (converted && kVR_Color_isMultiChannel(destination.space))
            converted = view->invertChannels(4, -1);
    } else {
        source.reset();
        converted = runSpotStrips(buffer);
    }
    if (!converted) {
        *error = tr("The image cannot be converted for the export.");
        return false;
    }
    if (isCancelled()) {
        *error = tr("The export was cancelled.");
        return false;
    }
    if (!file.writeStrip(error))
        return false;
    if (isCancelled()) {
        *error = tr("The export was cancelled.");
        return false;
    }
    return file.commit(error);
}

bool kVR_Tarvel_ExportWorker::runSpotStrips(unsigned char *buffer)
{
    const int height = int(image.height());
    kVR_Tarvel_runSpotStrips(
        strips, height, spotStripCount(),
        [this, buffer](int startY, int countY) {
            return std::make_unique<kVR_Tarvel_ExportStripWorker>(
                &image, buffer, channelCount, startY, countY, outputType,
                channelMask.constData(), cancelRequested);
        },
        [this](kVR_Tarvel_SpotStripWorker *strip) {
            connect(strip, &kVR_Tarvel_SpotStripWorker::progress, this,
                    &kVR_Tarvel_ExportWorker::catchStripProgress, Qt::DirectConnection);
        });
    return true;
}

void kVR_Tarvel_ExportWorker::catchStripProgress(int startY, int countY, int permille,
                                                 bool isCancelling)
{
    strips.report(startY, countY, permille, isCancelling, [this](int percent) {
        if (!isCancelled())
            emit progress(percent);
    });
}

void kVR_Tarvel_ExportWorker::emitProgress()
{
    emit progress(int(std::round(100.0 * strips.sum())));
}

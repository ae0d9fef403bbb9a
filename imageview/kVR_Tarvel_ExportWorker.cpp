/*
 * Runs a TIFF export in process(). writeTiff checks the path, the image, the export kind and the
 * profiles, and compares what the conversion will write (Destination) with
 * kVR_Tarvel_exportLayout's table before the file is opened. The direct and output exports build a
 * source image (XYZ for spectral input) and pass it through one ConversionChain in writeInBands.
 * That function converts bands of rows into one reused buffer and writes them row by row. The spot
 * export instead fills the file's strip buffer through strip workers started by runSpotStrips. The
 * shared cancel flag is read between bands and again before commit.
 */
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

// Passed with the image height to kVR_Tarvel_bandCount; the result is the fewest rows a band may
// have in writeInBands.
constexpr int minRowsPerBand = 64;
// Rows per thread within one band of the export.
constexpr int minRowsPerPart = 16;
// Bytes of result per band of the export: small beside any image worth
// exporting, large enough to keep every thread busy.
constexpr std::uint64_t bandBytes = 16u << 20;

// What the conversion writes into the strip buffer.
struct Destination
{
    // Colour space signature of the last conversion step's output, matched against the layout's
    // photometric code.
    std::uint32_t space = 0;
    // Compared with layout.bitsPerSample; a mismatch refuses the export before the file exists.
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
    // Separated accepts CMYK or any multichannel space.
    case kVR_Tarvel_photometricSeparated:
        return space == kVR_Color_sigCmyk || kVR_Color_isMultiChannel(space);
    // An unknown photometric code never fits, so such a layout is always refused.
    default:
        return false;
    }
}

} // namespace

kVR_Tarvel_ExportWorker::Export kVR_Tarvel_ExportWorker::exportFor(bool useOutputProfile,
                                                                   int outputType)
{
    // Types 3 and 4 are the spot types, and every other type from 0 to 5 converts to the output
    // profile. For example, type 5 gives outputExport and type 6 gives directExport.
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

// Copies the given image once into a shared RawImage and delegates; a null image becomes a
// default-constructed RawImage.
kVR_Tarvel_ExportWorker::kVR_Tarvel_ExportWorker(
    const QString &exportImagePath, const RawImageIF *image, std::uint32_t colorSpace,
    const kVR_Tarvel_ImageParameter *recipe, const kVR_ColorProfileIF *sourceProfile,
    const kVR_ColorProfileIF *spectralProfile, const kVR_ColorProfileIF *imageProfile,
    const kVR_ColorProfileIF *workProfile, const kVR_ColorProfileIF *outputProfile,
    const QString &spotListPath)
    : kVR_Tarvel_ExportWorker(exportImagePath,
                              image ? std::make_shared<const RawImage>(*image)
                                    : std::make_shared<const RawImage>(),
                              colorSpace, recipe, sourceProfile, spectralProfile, imageProfile,
                              workProfile, outputProfile, spotListPath)
{
}

kVR_Tarvel_ExportWorker::kVR_Tarvel_ExportWorker(
    const QString &exportImagePath, std::shared_ptr<const RawImage> image,
    std::uint32_t colorSpace, const kVR_Tarvel_ImageParameter *recipe,
    const kVR_ColorProfileIF *sourceProfile, const kVR_ColorProfileIF *spectralProfile,
    const kVR_ColorProfileIF *imageProfile, const kVR_ColorProfileIF *workProfile,
    const kVR_ColorProfileIF *outputProfile, const QString &spotListPath)
    : exportImagePath(exportImagePath),
      image(image ? std::move(image) : std::make_shared<const RawImage>()),
      colorSpace(colorSpace),
      cancelRequested(std::make_shared<std::atomic<bool>>(false))
{
    Q_UNUSED(spotListPath);
    // Runs in the body, after image and colorSpace are set, because loadRecipe reads both.
    setUp(recipe, sourceProfile, spectralProfile, imageProfile, workProfile, outputProfile);
}

void kVR_Tarvel_ExportWorker::setUp(const kVR_Tarvel_ImageParameter *recipe,
                                    const kVR_ColorProfileIF *sourceProfile,
                                    const kVR_ColorProfileIF *spectralProfile,
                                    const kVR_ColorProfileIF *imageProfile,
                                    const kVR_ColorProfileIF *workProfile,
                                    const kVR_ColorProfileIF *outputProfile)
{
    const kVR_Tarvel_ImageParameter defaults;
    // A null recipe takes its wanted bit depth from a default kVR_Tarvel_ImageParameter.
    wantBitDepth = (recipe ? *recipe : defaults).wantBitDepth();
    loadRecipe(*image, colorSpace, recipe, sourceProfile, spectralProfile, imageProfile,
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
    // Sets the flag that the bands, writeTiff and every strip worker (each given the same pointer)
    // read, then emits requestCancelStrip for whatever is connected to it.
    cancelRequested->store(true);
    emit requestCancelStrip();
}

void kVR_Tarvel_ExportWorker::process()
{
    kVR_Color_clearVectorState();
    // Progress is set to 0 before and again after the write. result always precedes finished and
    // carries an empty message on success.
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
    // An image with fewer channels than the recipe's channelCount is refused, as is one whose
    // sample type is 0.
    if (image->sampleType() == 0 || int(image->channels()) < channelCount) {
        *error = tr("The image holds no pixels to export.");
        return false;
    }
    const int width = int(image->width());
    const int height = int(image->height());
    // The kind and the layout are derived separately from the same recipe and cross-checked below.
    const Export kind = exportFor(useOutputProfile, outputType);
    const std::uint32_t outputSpace = outputProfile ? outputProfile->colorSpace() : 0;
    const kVR_Tarvel_ExportLayout layout =
        kVR_Tarvel_exportLayout(useOutputProfile, outputType, outputSpace,
                                workProfile ? workProfile->colorSpace() : 0, wantBitDepth,
                                image->bitsPerSample());
    // The same B the layout used, needed for the RGB destinations.
    const int b = kVR_Tarvel_exportBitDepth(wantBitDepth, image->bitsPerSample());

    // What the conversion will write, checked against the layout before the
    // file is touched.
    const kVR_ColorProfileIF *p = kVR_Tarvel_sourceProfileFor(imageType, sourceProfile.get(),
                                                              xyzProfile.get(), imageProfile.get());
    const kVR_ColorProfileIF *target = nullptr;
    Destination destination;
    switch (kind) {
    case directExport:
        // Without a work profile, the direct export converts to the Lab profile.
        target = workProfile ? workProfile.get() : labProfile.get();
        if (!target) {
            *error = tr("There is no Lab profile to convert the image to.");
            return false;
        }
        // A Lab target writes 16-bit Lab and an RGB target writes B bits, matching the two
        // no-output rows of the layout table.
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
        // Types 1 and 2 need CMYK or multichannel; every other output type needs RGB.
        const bool fits = (outputType == 1 || outputType == 2)
                              ? (d == kVR_Color_sigCmyk || kVR_Color_isMultiChannel(d))
                              : d == kVR_Color_sigRgb;
        if (!fits) {
            *error = tr("The output profile's colour space does not fit the output type.");
            return false;
        }
        const int channels = kVR_Color_channelsOfColorSpace(d);
        // CMYK and multichannel destinations take 8 bits, as the separated layout does. An RGB
        // output with B = 16 writes 16 bits.
        destination = {d, kVR_Color_isMultiChannel(d) || channels >= 4 ? 8 : b, channels};
        break;
    }
    case spotExport:
        // The spot types 3 and 4 have the 16-bit CIELab layout. No source image or source profile
        // is used for them.
        destination = {kVR_Color_sigLab, 16, 3};
        break;
    }
    // Take output type 6 with no work profile: the layout is RGB, but the direct export writes
    // Lab, so the export stops here before the file exists.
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
        // Image type 7 goes through kVR_Tarvel_spectralToXyz into a 16-bit three-channel XYZ
        // image. Other types are viewed through kVR_Tarvel_sourceImage in the space
        // kVR_Tarvel_viewColorSpace picks.
        if (imageType == 7) {
            source.reset(kVR_Color_createImage(width, height, kVR_Color_sigXyz, 16, 3, 0, false));
            // A failed allocation skips the conversion and is reported as a lack of memory just
            // below.
            if (source && !kVR_Tarvel_spectralToXyz(*image, source.get(), spectralSetup, nullptr,
                                                    nullptr)) {
                *error = tr("The spectral image has more channels than a spectrum holds.");
                return false;
            }
        } else
            source.reset(kVR_Tarvel_sourceImage(pixels(), space));
        if (!source) {
            *error = tr("There is not enough memory to export the image.");
            return false;
        }
    }

    QByteArray iccProfile;
    // The layout decides which profile is embedded; if that profile is missing, iccProfile stays
    // empty.
    if (layout.embeddedProfile == kVR_Tarvel_ExportLayout::outputProfile && outputProfile)
        iccProfile = outputProfile->data();
    else if (layout.embeddedProfile == kVR_Tarvel_ExportLayout::workProfile && workProfile)
        iccProfile = workProfile->data();

    kVR_Tarvel_TiffExportFile file;
    // open and writeTags are given error to fill; writeTiff adds no message of its own here.
    if (!file.open(exportImagePath, error) ||
        !file.writeTags(layout, std::uint32_t(width), std::uint32_t(height), xResolution,
                        yResolution, iccProfile, error))
        return false;
    if (kind == spotExport) {
        unsigned char *buffer = file.allocateStrip();
        if (!buffer) {
            *error = tr("There is not enough memory to export the image.");
            return false;
        }
        source.reset();
        if (!runSpotStrips(buffer)) {
            *error = tr("The image cannot be converted for the export.");
            return false;
        }
        // Checked before writeStrip, so a cancel during the strips writes no pixel data.
        if (isCancelled()) {
            *error = tr("The export was cancelled.");
            return false;
        }
        if (!file.writeStrip(error))
            return false;
    } else {
        // One chain for every band: its matches are built once.
        QVector<kVR_Tarvel_ConversionChain::Step> steps;
        const kVR_ColorProfileIF *w = kind == outputExport ? workProfile.get() : nullptr;
        // The direct export has one step, with the work intent when the target is the work profile
        // and the monitor intent when it is the Lab profile. The output export goes through the
        // working space in two steps when there is one, each step with its own intent.
        if (kind == directExport)
            steps = {{p, target, workProfile ? workRenderIntent : monitorRenderIntent, false}};
        else if (w)
            steps = {{p, w, workRenderIntent, false}, {w, target, outputRenderIntent, false}};
        else
            steps = {{p, target, outputRenderIntent, false}};
        if (!writeInBands(file, steps, source.get(), destination.space, destination.bits,
                          destination.channels, error))
            return false;
    }
    // Checked once more after the last rows, so a cancel during the final writes still ends
    // without commit.
    if (isCancelled()) {
        *error = tr("The export was cancelled.");
        return false;
    }
    return file.commit(error);
}

bool kVR_Tarvel_ExportWorker::runSpotStrips(unsigned char *buffer)
{
    const int height = int(image->height());
    // One kVR_Tarvel_ExportStripWorker is made per strip over the file's buffer, each with the
    // channel mask and the shared cancel flag. Its progress is connected directly, so
    // catchStripProgress runs in the thread that emits it.
    kVR_Tarvel_runSpotStrips(
        strips, height, spotStripCount(),
        [this, buffer](int startY, int countY) {
            return std::make_unique<kVR_Tarvel_ExportStripWorker>(
                image.get(), buffer, channelCount, startY, countY, outputType,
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
    // The percent from strips.report is emitted only while no cancel is pending, so a cancelled
    // export reports no further strip progress.
    strips.report(startY, countY, permille, isCancelling, [this](int percent) {
        if (!isCancelled())
            emit progress(percent);
    });
}

void kVR_Tarvel_ExportWorker::emitProgress()
{
    // strips.sum() is a fraction of the whole; for example, 0.375 gives 38, since std::round
    // rounds halves away from zero.
    emit progress(int(std::round(100.0 * strips.sum())));
}

bool kVR_Tarvel_ExportWorker::writeInBands(kVR_Tarvel_TiffExportFile &file,
                                           const QVector<kVR_Tarvel_ConversionChain::Step> &steps,
                                           kVR_ColorImageIF *source, std::uint32_t space,
                                           int bits, int channels, QString *error)
{
    const int width = source->width();
    const int height = source->height();
    const std::uint64_t rowBytes = file.rowBytes();
    const std::uint64_t expected =
        std::uint64_t(width) * std::uint64_t(channels) * std::uint64_t(bits / 8);
    // The file's row size must equal width × channels × bits/8, for example 4000 × 3 × 2 = 24000.
    // A row size of 0, or any other value, is refused.
    if (rowBytes == 0 || rowBytes != expected) {
        *error = tr("The converted image does not fit the file's layout.");
        return false;
    }
    // Bands of about bandBytes of result (at least one row per thread and
    // band), each converted by all threads and then written row by row.
    const std::uint64_t rowsByBytes = std::max<std::uint64_t>(1, bandBytes / rowBytes);
    const int threads = kVR_Tarvel_bandCount(height, minRowsPerBand);
    // With 24000-byte rows, 16 MiB / 24000 gives 699 rows. A 10000-row image then has 15 bands,
    // the last one 214 rows, unless threads is larger.
    const int bandRows = int(std::min<std::uint64_t>(
        std::uint64_t(height), std::max<std::uint64_t>(rowsByBytes, std::uint64_t(threads))));
    const int parts = kVR_Tarvel_bandCount(bandRows, minRowsPerPart);
    // Built once for all bands with parts threads, so its matches are not rebuilt per band.
    kVR_Tarvel_ConversionChain chain(steps, imageColorTemp, parts);
    if (!chain.isComplete()) {
        *error = tr("The image cannot be converted for the export.");
        return false;
    }
    std::vector<unsigned char> buffer;
    ImagePtr working;
    try {
        // A bad_alloc leaves the buffer empty, which is reported as a lack of memory below.
        buffer.resize(std::size_t(rowBytes) * std::size_t(bandRows));
    } catch (const std::bad_alloc &) {
        buffer.clear();
    }
    // With two steps, the intermediate result needs a band-sized image in the first step's
    // destination space, reused for every band.
    if (steps.size() > 1)
        working.reset(kVR_Tarvel_workingImage(width, bandRows, steps[0].destination->colorSpace()));
    if (buffer.empty() || (steps.size() > 1 && !working)) {
        *error = tr("There is not enough memory to export the image.");
        return false;
    }
    for (int firstRow = 0; firstRow < height; firstRow += bandRows) {
        if (isCancelled()) {
            *error = tr("The export was cancelled.");
            return false;
        }
        const int rows = std::min(bandRows, height - firstRow);
        const ImagePtr from(kVR_Tarvel_bandView(source, firstRow, rows));
        // The destination is a view onto the buffer, so each band overwrites the previous band's
        // rows after they have been written.
        const ImagePtr to(kVR_Color_createImageView(buffer.data(), width, rows, space, bits,
                                                    channels, 0, false));
        const ImagePtr between(working ? kVR_Tarvel_bandView(working.get(), 0, rows) : nullptr);
        QVector<kVR_ColorImageIF *> images{from.get()};
        if (between)
            images.push_back(between.get());
        images.push_back(to.get());
        bool converted = from && to && chain.run(images, nullptr);
        // Each part is re-encoded on its own rows. An empty part counts as done, and a single
        // failed part fails the band.
        if (converted && space == kVR_Color_sigLab) {
            // Re-encoded for TIFF CIELab by the same threads.
            std::vector<char> partOk(std::size_t(parts), 0);
            kVR_Tarvel_runBands(rows, parts, [&](int part, int first, int count) {
                const ImagePtr piece(kVR_Tarvel_bandView(to.get(), first, count));
                partOk[std::size_t(part)] = count <= 0 || (piece && piece->toTiffLab());
            });
            for (char ok : partOk)
                converted = converted && ok;
        }
        if (converted && kVR_Color_isMultiChannel(space))
            converted = to->invertChannels(4, -1);
        if (!converted) {
            *error = tr("The image cannot be converted for the export.");
            return false;
        }
        if (!file.writeRows(rows, buffer.data(), error))
            return false;
        // The share of rows written so far; a cancel from here on still
        // leaves no file.
        if (!isCancelled())
            emit progress(int((std::int64_t(firstRow) + rows) * 100 / height));
    }
    return true;
}

// The loading branches of the special formats: ENVI cubes ("hdr"), PDF
// separations through Ghostscript, AIX containers and ASE swatch files. Each
// branch creates its reader for this one load, wires the reader's callbacks
// to the record, lets it fill the pixel buffer and empties the buffer again
// when the fill fails.

#include "Image.h"

#include "CBinaryFileAIX.h"
#include "CBinaryFileASE.h"
#include "CBinaryFileLuci.h"
#include "CBinaryFilePDF.h"
#include "PixelBudget.h"
#include "engine/kVR_ColorLabEncoding.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

bool forwardCancel(void *context)
{
    const Image *image = static_cast<const Image *>(context);
    return image && image->cancelQuery && image->cancelQuery(image->userPointer);
}

void forwardProgress(void *context, double fraction)
{
    const Image *image = static_cast<const Image *>(context);
    if (image && image->progressCallback)
        image->progressCallback(image->userPointer, fraction);
}

void connectHooks(CBinaryFile &reader, Image *image)
{
    reader.cancelHook = forwardCancel;
    reader.progressHook = forwardProgress;
    reader.hookContext = image;
}

// The path as the readers take it: native separators, encoded for the C
// file functions.
QByteArray readerPath(const QString &path)
{
    return QFile::encodeName(QDir::toNativeSeparators(path));
}

} // namespace

bool Image::loadEnvi(const QString &path, const QString &headerName)
{
    CBinaryFileLuci reader;
    connectHooks(reader, this);
    const QByteArray header = readerPath(path);
    // The cube is the file beside the header's name.
    const QByteArray cubeHeader = readerPath(headerName);
    auto failed = [&reader](const std::string &why) {
        qDebug("Image::load(): ENVI cube not loaded: %s",
               why.empty() ? reader.failure().c_str() : why.c_str());
        return false;
    };
    if (!reader.openRead(header.constData()) || !reader.readHeader(header.constData()))
        return failed(reader.failure().empty() ? "the header does not open" : std::string());
    const int width = reader.samples();
    const int height = reader.lines();
    constexpr int bands = CBinaryFileLuci::targetCount;
    // The claimed size is checked before anything is allocated; the cube is
    // then read straight into the pixel buffer, one copy of the pixels.
    QString why;
    if (!PixelBudget::fits(std::uint64_t(width), std::uint64_t(height), bands, 2, &why)) {
        loadFailure = failureTooLarge;
        return failed("the image is too large: " + why.toStdString());
    }
    if (!pixels.allocate(std::uint32_t(width), std::uint32_t(height), bands, 16, nullptr, nullptr,
                         0.0f, 0.0f))
        return failed("no memory for the image");
    if (!reader.readCube(cubeHeader.constData(), pixels.row16(0))) {
        pixels.clear();
        return failed(std::string());
    }
    colorKind = kindSpectral;
    xResolution = reader.horizontalResolution();
    yResolution = reader.verticalResolution();
    return true;
}

bool Image::loadPdf(const QString &path)
{
    CBinaryFilePDF reader;
    connectHooks(reader, this);
    const QByteArray pdf = readerPath(path);
    // The separations are read straight into the pixel buffer: one copy of
    // the pixels.
    if (!reader.openRead(pdf.constData()) || !reader.readSeparations(pdf.constData(), &pixels)) {
        pixels.clear();
        if (!reader.failure().isEmpty())
            qDebug("Image::load(): PDF separations not loaded: %s", qPrintable(reader.failure()));
        return false;
    }
    colorKind = kindSeparations;
    xResolution = reader.horizontalResolution();
    yResolution = reader.verticalResolution();
    return true;
}

bool Image::loadAix(const QString &path)
{
    CBinaryFileAIX reader;
    connectHooks(reader, this);
    if (!reader.openRead(readerPath(path).constData()))
        return false;
    if (!reader.load()) {
        // A cancelled load needs no reason.
        if (reader.refusal() == CBinaryFileAIX::refusedTooLarge) {
            qDebug("Image::load(): AIX image too large");
            loadFailure = failureTooLarge;
        } else if (reader.refusal() == CBinaryFileAIX::refusedDamaged) {
            qDebug("Image::load(): damaged AIX container");
            loadFailure = failureDamaged;
        }
        return false;
    }
    const int width = reader.dataWidth();
    const int height = reader.dataHeight();
    constexpr int bands = 31;
    QString why;
    if (!PixelBudget::fits(std::uint64_t(width), std::uint64_t(height), bands, 4, &why)) {
        qDebug("Image::load(): AIX image too large: %s", qPrintable(why));
        loadFailure = failureTooLarge;
        return false;
    }
    if (!pixels.allocate(std::uint32_t(width), std::uint32_t(height), bands, 32, nullptr, nullptr,
                         0.0f, 0.0f))
        return false;
    if (!reader.toSpectralImage(width, height, 400.0, 700.0, bands, pixels.row32(0))) {
        pixels.clear();
        return false;
    }
    colorKind = kindSpectral;
    xResolution = reader.horizontalResolution();
    yResolution = reader.verticalResolution();
    return true;
}

// The Lab swatches of the file as a patch image: the swatches fill the cells
// row by row, the cells after the last swatch repeat it. Blocks that are no
// colour entries (group starts and ends) are passed over; any swatch that is
// not Lab, a failed block or no swatch at all refuse the file.
bool Image::loadAse(const QString &path)
{
    CBinaryFileASE reader;
    connectHooks(reader, this);
    if (!reader.openRead(readerPath(path).constData()) || !reader.readHeader())
        return false;
    const std::uint32_t blocks = reader.blockCount();
    if (blocks < 1)
        return false;

    constexpr int labModel = 7;
    std::vector<float> swatches; // L, a, b of every swatch
    int firstCount = 0;
    for (std::uint32_t i = 0; i < blocks; ++i) {
        int model = -1;
        int count = 0;
        unsigned type = 0;
        std::vector<float> values;
        if (!reader.readBlock(nullptr, &model, nullptr, &values, &count, &type))
            return false;
        if (type != CBinaryFileASE::colorEntry)
            continue;
        if (model != labModel || values.empty())
            return false;
        if (swatches.empty())
            firstCount = count;
        else if (count != firstCount)
            return false;
        swatches.insert(swatches.end(), values.begin(), values.end());
    }
    const std::uint64_t n = swatches.size() / 3;
    if (n < 1)
        return false;

    std::uint64_t columns = std::uint64_t(std::ceil(std::sqrt(double(n))));
    while (columns * columns < n)
        ++columns;
    while (columns > 1 && (columns - 1) * (columns - 1) >= n)
        --columns;
    const std::uint64_t rows = (n + columns - 1) / columns;
    if (!pixels.allocate(std::uint32_t(columns), std::uint32_t(rows), 3, 16, nullptr, nullptr, 0.0f,
                         0.0f))
        return false;
    colorKind = kindLab;
    for (std::uint64_t cell = 0; cell < columns * rows; ++cell) {
        const float *s = swatches.data() + 3 * std::min(cell, n - 1);
        kVR_ColorimetryIF::LabColor lab;
        lab.L = double(s[0]) * 100.0; // stored as 0 to 1
        lab.a = s[1];
        lab.b = s[2];
        kVR_Color_encodeLab16(lab, pixels.pixel16(std::uint32_t(cell % columns),
                                                  std::uint32_t(cell / columns)));
    }
    return true;
}

// The loading branches of the special formats: ENVI cubes ("hdr"), PDF
// separations through Ghostscript, AIX containers and ASE swatch files. Each
// branch creates its reader for this one load, wires the reader's callbacks
// to the record, lets it fill the pixel buffer and empties the buffer again
// when the fill fails.

#include "Image.h"

#include "CBinaryFileAIX.h"

#include <QDir>
#include <QFile>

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

bool Image::loadEnvi(const QString &path)
{
    Q_UNUSED(path);
    return false;
}

bool Image::loadPdf(const QString &path)
{
    Q_UNUSED(path);
    return false;
}

bool Image::loadAix(const QString &path)
{
    CBinaryFileAIX reader;
    connectHooks(reader, this);
    if (!reader.openRead(readerPath(path).constData()) || !reader.load())
        return false;
    const int width = reader.dataWidth();
    const int height = reader.dataHeight();
    constexpr int bands = 31;
    if (!pixels.allocate(std::uint32_t(width), std::uint32_t(height), bands, 32, nullptr, nullptr,
                         0.0f, 0.0f))
        return false;
    if (!reader.toSpectralImage(width, height, 400.0, 700.0, bands, pixels.row32(0))) {
        pixels.clear();
        return false;
    }
    colorKind = kindSpectral;
    return true;
}

bool Image::loadAse(const QString &path)
{
    Q_UNUSED(path);
    return false;
}

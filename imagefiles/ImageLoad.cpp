// Image::load: the choice of reader by suffix and first bytes, and the Qt
// raster path.

#include "Image.h"

#include "ImageGifCheck.h"
#include "ImageJpegProfile.h"
#include "ImagePngCheck.h"
#include "ImageTiffReader.h"
#include "PixelBudget.h"
#include "ShortPathName.h"
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorRegularFile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QStringList>

#include <algorithm>

namespace {

// The suffix: the text behind the last ".", lower-cased; a path without "."
// is taken whole.
QString loadSuffix(const QString &path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? path : path.mid(dot + 1)).toLower();
}

// The colour space of an ICC profile as its header names it; 0 when the
// profile is too short to have a header.
quint32 profileColorSpace(const QByteArray &profile)
{
    if (profile.size() < 20)
        return 0;
    const uchar *p = reinterpret_cast<const uchar *>(profile.constData()) + 16;
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

constexpr quint32 sigRgb = 0x52474220u;  // 'RGB '
constexpr quint32 sigCmyk = 0x434D594Bu; // 'CMYK'
// The index of the built-in sRGB profile.
constexpr int builtinSrgb = 3;

// The profile of a PNG's colours: its iCCP profile when it is one of RGB
// data, the built-in sRGB profile for an sRGB chunk without one.
void takePngProfile(int fileDescriptor, QByteArray &profile)
{
    const PngColourChunks chunks = pngColourChunks(fileDescriptor);
    if (!chunks.profile.isEmpty()) {
        if (profileColorSpace(chunks.profile) == sigRgb)
            profile = chunks.profile;
    } else if (chunks.srgb) {
        profile = kVR_Color_builtinProfileData(builtinSrgb);
    }
}

// Why path could not be opened: a folder, pipe or device, or missing or
// unreadable.
int openFailure(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isFile() ? Image::failureNotRegularFile
                                           : Image::failureUnreadable;
}

// The suffix of the kind of data in path's first bytes (TIFF, JPEG, PNG,
// BMP), for a name that tells no kind; empty for any other data.
QString suffixOfData(const QString &path)
{
    QFile file;
    QString why;
    if (!kVR_Color_openRegularFile(file, path, &why))
        return QString();
    const QByteArray magic = file.read(4);
    if (magic.size() < 4)
        return QString();
    if (magic == QByteArray("II*\0", 4) || magic == QByteArray("MM\0*", 4))
        return QStringLiteral("tif");
    if (magic.startsWith("\xFF\xD8"))
        return QStringLiteral("jpg");
    if (magic == "\x89PNG")
        return QStringLiteral("png");
    if (magic.startsWith("BM"))
        return QStringLiteral("bmp");
    return QString();
}

} // namespace

int Image::load(const QString &path)
{
    reset();
    QString suffix = loadSuffix(path);
    // A name without a suffix ("scan", "trail.tif."): its data tell the kind.
    if (QFileInfo(path).suffix().isEmpty()) {
        const QString ofData = suffixOfData(path);
        if (!ofData.isEmpty())
            suffix = ofData;
    }

    bool loaded = false;
    if (suffix == QLatin1String("hdr")) {
        loaded = loadEnvi(path);
    } else if (suffix == QLatin1String("pdf")) {
        loaded = loadPdf(path);
    } else if (suffix == QLatin1String("aix")) {
        loaded = loadAix(path);
    } else if (suffix == QLatin1String("ase")) {
        loaded = loadAse(path);
    } else if (QStringLiteral("aix ase bmp jpg jpeg png tif tiff")
                   .split(QLatin1Char(' '))
                   .contains(suffix)) {
        QFile file;
        QString why;
        if (!kVR_Color_openRegularFile(file, path, &why)) {
            qDebug("Image::load(): %s: %s", qPrintable(path), qPrintable(why));
            loadFailure = openFailure(path);
            return loadUnreadable;
        }
        const QByteArray magic = file.read(10);
        file.close();
        if (magic.size() < 10)
            return loadUnreadable;

        if ((magic[0] == 'I' && magic[1] == 'I') || (magic[0] == 'M' && magic[1] == 'M')) {
            TIFF *tif = openTiffFile(path);
            loaded = tif && readTiffImage(*this, tif);
            if (!tif)
                loadFailure = failureDamaged; // opened above: its header is not TIFF
        } else if (uchar(magic[0]) == 0xFF && uchar(magic[1]) == 0xD8) {
            // JPEG data, whatever segment comes first.
            loaded = loadImage(path);
            if (loaded && readJpegProfile(path, *this) &&
                profileColorSpace(iccProfile) != (colorKind == kindCmyk ? sigCmyk : sigRgb)) {
                // A profile of another colour space than the pixels' does
                // not describe them.
                iccProfile.clear();
            }
        } else {
            loaded = loadImage(path);
        }
    } else {
        loaded = loadCameraRaw(path);
    }
    if (loaded && pixels.sampleType() != 0)
        return loadDone;
    // Readers that opened nothing leave the reason to the path itself.
    if (loadFailure == failureUnknown) {
        const QFileInfo info(path);
        if (!info.isFile())
            loadFailure = openFailure(path);
    }
    return loadFailed;
}

bool Image::loadImage(const QString &path)
{
    // The file is opened here (never blocking on something that is not a
    // regular file) and its claimed size checked before Qt decodes it.
    QFile file;
    QString why;
    if (!kVR_Color_openRegularFile(file, path, &why)) {
        qDebug("Image::loadImage(): %s: %s", qPrintable(path), qPrintable(why));
        loadFailure = openFailure(path);
        return false;
    }
    // Qt's reader takes a PNG chunk's claimed length at its word (and Qt 5
    // offers no allocation limit for its readers): a chunk that runs past
    // the end of the file is refused before Qt reads the header.
    if (!pngChunksWithinFile(file.handle(), &why)) {
        qDebug("Image::loadImage(): damaged PNG data: %s", qPrintable(why));
        loadFailure = failureDamaged;
        return false;
    }
    // JPEG data: read by the library itself, from its header on.
    char start[2] = {0, 0};
    if (file.peek(start, 2) == 2 && uchar(start[0]) == 0xFF && uchar(start[1]) == 0xD8)
        return loadJpeg(file);
    QSize claimed;
    QImage::Format claimedFormat = QImage::Format_Invalid;
    QByteArray format;
    {
        // The kind of data first, while the reader stands at the file's
        // start: it tells it from the first bytes alone.
        QImageReader header(&file);
        format = header.format();
        claimed = header.size();
        claimedFormat = header.imageFormat();
    }
    if (!claimed.isValid() || claimed.isEmpty()) {
        qDebug("Image::loadImage(): the image size cannot be read");
        return false;
    }
    const bool deep = claimedFormat == QImage::Format_RGBX64 ||
                      claimedFormat == QImage::Format_RGBA64 ||
                      claimedFormat == QImage::Format_RGBA64_Premultiplied;
    // What Qt's reader will allocate. The readers of these formats take the
    // size their header reports. Qt's GIF reader takes a canvas of its own
    // (the logical screen, or a frame's extent where the screen is 0 or far
    // larger than the frame) by another rule than the size it reports, and a
    // copy of a frame's area; the file's blocks tell every frame's extent
    // before anything is decoded, and a screen or frame that reaches beyond
    // the size reported is refused as damaged. Data of any other kind, whose
    // decode its header does not bound, is not handed to Qt.
    std::uint64_t copies = 1;
    if (format == "gif") {
        GifExtent extent;
        if (!gifExtent(file.handle(), &extent) || extent.frames == 0) {
            qDebug("Image::loadImage(): damaged GIF data: no frame");
            loadFailure = failureDamaged;
            return false;
        }
        copies = extent.restoresPrevious ? 2 : 1;
        if (!PixelBudget::fits(extent.width, extent.height, 4, copies, &why)) {
            qDebug("Image::loadImage(): image too large: %s", qPrintable(why));
            loadFailure = failureTooLarge;
            return false;
        }
        if (extent.width > std::uint64_t(claimed.width()) ||
            extent.height > std::uint64_t(claimed.height())) {
            qDebug("Image::loadImage(): damaged GIF data: its frames reach %llu x %llu pixels, "
                   "beyond the %d x %d its header reports",
                   static_cast<unsigned long long>(extent.width),
                   static_cast<unsigned long long>(extent.height), claimed.width(),
                   claimed.height());
            loadFailure = failureDamaged;
            return false;
        }
    } else if (!QByteArrayList{"png", "bmp", "dib", "pbm", "pgm", "ppm", "xbm", "xpm"}.contains(
                   format)) {
        qDebug("Image::loadImage(): %s data: the decoded size is not bounded by its header",
               format.constData());
        return false;
    }
    // Qt decodes into four channels of one byte (two for deep colour).
    if (!PixelBudget::fits(std::uint64_t(claimed.width()), std::uint64_t(claimed.height()), 4,
                           (deep ? 2 : 1) * copies, &why)) {
        qDebug("Image::loadImage(): image too large: %s", qPrintable(why));
        loadFailure = failureTooLarge;
        return false;
    }
    if (!file.seek(0)) {
        qDebug("Image::loadImage(): image not loaded!");
        return false;
    }
    QImageReader reader(&file, format);
    reader.setAutoTransform(false);
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        qDebug("Image::loadImage(): image not loaded!");
        return false;
    }
    if (image.width() > claimed.width() || image.height() > claimed.height()) {
        // Only the size the header reported was checked.
        qDebug("Image::loadImage(): the decoded image is larger than its header reports");
        loadFailure = failureDamaged;
        return false;
    }
    if (image.depth() != 32) {
        // Colour palettes and 16-bit colour are widened to 8-bit RGB; grey
        // images are not taken.
        const QImage::Format f = image.format();
        const bool palette = f == QImage::Format_Indexed8;
        const bool deepColor = f == QImage::Format_RGBX64 || f == QImage::Format_RGBA64 ||
                               f == QImage::Format_RGBA64_Premultiplied;
        if ((!palette && !deepColor) || image.isGrayscale()) {
            qDebug("Image::loadImage(): wrong image depth!");
            if (image.isGrayscale())
                loadFailure = failureGrey;
            return false;
        }
        image = image.convertToFormat(QImage::Format_ARGB32);
    } else if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32) {
        // Other 32-bit layouts keep their channels in another byte order.
        image = image.convertToFormat(QImage::Format_ARGB32);
    }
    if (image.isNull()) {
        qDebug("Image::loadImage(): image not loaded!");
        return false;
    }

    colorKind = kindRgb;
    // The density the file states, read from the file itself: Qt gives one
    // that states none the screen's.
    rasterStatedResolution(file.handle(), &xResolution, &yResolution);
    takePngProfile(file.handle(), iccProfile);
    const int w = image.width();
    const int h = image.height();
    if (!pixels.allocate(std::uint32_t(w), std::uint32_t(h), 3, 8, nullptr, nullptr, 0.0f, 0.0f))
        return false;
    for (int y = 0; y < h; ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        std::uint8_t *out = pixels.row8(std::uint32_t(y));
        for (int x = 0; x < w; ++x) {
            out[3 * x] = std::uint8_t(qRed(in[x]));
            out[3 * x + 1] = std::uint8_t(qGreen(in[x]));
            out[3 * x + 2] = std::uint8_t(qBlue(in[x]));
        }
        reportProgress((y + 1) * progressScale / h);
        if (cancelRequested())
            return false;
    }
    return true;
}

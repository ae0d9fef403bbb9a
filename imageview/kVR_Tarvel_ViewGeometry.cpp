/*
 * Calculations behind the image view: zoom limits, zoom steps and zoom text, the mapping from a
 * relative view centre to the crop on screen, conversions between viewer and image points,
 * nearest-neighbour crop cutting, averaging of picked pixels, gamut-mask painting, colour-space
 * classification, a sampling grid, and a check whether an export would overwrite its source. The
 * view centre is a fraction of the displayed image. clampViewCenter keeps it inside, cropOffset
 * turns it into the pixel offset of the visible part, and visibleRect turns that offset into image
 * coordinates for viewerToImage, viewerPosOf and fullRect. Apart from a counter of crops cut on
 * the GUI thread, the functions keep no state.
 */
#include "kVR_Tarvel_ViewGeometry.h"

#include "engine/kVR_ColorRound.h"
#include "engine/kVR_ColorSignatures.h"
#include "imagefiles/Image.h"
#include "imagefiles/RawImage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace kVR_Tarvel_ViewGeometry {

namespace {

// Counts cutCrop calls made on the application's thread; cropsCutOnGuiThread reads it.
std::atomic<int> guiThreadCuts{0};

int roundToInt(double v)
{
    const double r = kVR_Color_round(v);
    // r != r only for NaN, which gives 0. Values below the int range give -2147483647, and values
    // above it give 2147483647.
    if (!(r > -2147483647.0))
        return r != r ? 0 : -2147483647;
    if (r > 2147483647.0)
        return 2147483647;
    return static_cast<int>(r);
}

} // namespace

bool limitZoom(double zoom, double *limited)
{
    // A non-finite zoom leaves *limited as it was and returns false.
    if (!std::isfinite(zoom))
        return false;
    *limited = std::max(minZoom, std::min(zoom, maxZoom));
    return true;
}

double zoomInStep(double zoom)
{
    const double log2z = std::log(zoom) / std::log(2.0);
    // The next power of two strictly above; the small nudge moves an exact power on. Example: 1
    // gives 2 and 1.5 gives 2, both then limited to [minZoom, maxZoom].
    const double z = std::pow(2.0, std::ceil(log2z + 0.00001));
    double limited = zoom;
    limitZoom(z, &limited);
    return limited;
}

double zoomOutStep(double zoom)
{
    const double log2z = std::log(zoom) / std::log(2.0);
    // The next power of two strictly below. Example: 1 gives 0.5 and 3 gives 2.
    const double z = std::pow(2.0, std::floor(log2z - 0.00001));
    double limited = zoom;
    limitZoom(z, &limited);
    return limited;
}

QString zoomPercentText(double zoom)
{
    const double x = zoom * 100.0;
    // Example: zoom 2 gives "200 %", 1 gives "100.0 %", 0.25 gives "25.0 %" and 0.04 gives "4.000
    // %".
    const int decimals = x > 100.0 ? 0 : x > 10.0 ? 1 : x > 5.0 ? 2 : 3;
    return QString::number(x, 'f', decimals) + QStringLiteral(" %");
}

bool parseZoomPercent(const QString &text, double *zoom)
{
    QString rest = text;
    // Trailing spaces and percent signs are removed in any mix, so "50 %" gives 0.5.
    while (rest.endsWith(QLatin1Char(' ')) || rest.endsWith(QLatin1Char('%')))
        rest.chop(1);
    bool ok = false;
    const double value = rest.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return false;
    *zoom = value / 100.0;
    return true;
}

QSize displaySize(const QSize &imageSize, double zoom)
{
    // An empty image or a zoom that is not finite and positive gives an empty size.
    if (imageSize.width() <= 0 || imageSize.height() <= 0 || !(zoom > 0.0) || !std::isfinite(zoom))
        return QSize();
    return QSize(roundToInt(imageSize.width() * zoom), roundToInt(imageSize.height() * zoom));
}

QSize visibleSize(const QSize &display, const QSize &frame)
{
    return QSize(std::min(display.width(), frame.width()), std::min(display.height(), frame.height()));
}

double fitZoom(const QSize &imageSize, const QSize &frame)
{
    if (imageSize.width() <= 0 || imageSize.height() <= 0 || frame.width() <= 0
        || frame.height() <= 0)
        return 0.0;
    // Example: a 2000x1000 image in an 800x600 frame gives min(0.4, 0.6) = 0.4. An empty size
    // gives 0.
    return std::min(double(frame.width()) / imageSize.width(),
                    double(frame.height()) / imageSize.height());
}

QPointF clampViewCenter(const QPointF &center, const QSize &display, const QSize &visible)
{
    if (display.isEmpty())
        return center;
    // A non-finite coordinate falls back to the middle.
    double x = std::isfinite(center.x()) ? center.x() : 0.5;
    double y = std::isfinite(center.y()) ? center.y() : 0.5;
    const double cx = visible.width() / (2.0 * display.width());
    const double cy = visible.height() / (2.0 * display.height());
    // Example: display 1000 wide and visible 400 give cx 0.2, so x stays in [0.2, 0.8]. When the
    // whole width is visible, cx is 0.5 and x is forced to 0.5.
    x = std::max(cx, std::min(x, 1.0 - cx));
    y = std::max(cy, std::min(y, 1.0 - cy));
    return QPointF(x, y);
}

QPointF cropOffset(const QPointF &center, const QSize &display, const QSize &visible)
{
    // Example: display 1000, visible 400 and centre 0.5 give 500 - 200 = 300, kept within [0,
    // 600].
    const double x0 = std::max(0.0, std::min(display.width() * center.x() - visible.width() * 0.5,
                                             double(display.width() - visible.width())));
    const double y0 = std::max(0.0, std::min(display.height() * center.y() - visible.height() * 0.5,
                                             double(display.height() - visible.height())));
    return QPointF(x0, y0);
}

QRectF visibleRect(const QPointF &offset, const QSize &visible, double zoom)
{
    if (!(zoom > 0.0))
        return QRectF();
    // Divides by zoom to turn display pixels into image pixels: offset 300 at zoom 2 starts at
    // image column 150.
    return QRectF(offset.x() / zoom, offset.y() / zoom, visible.width() / zoom,
                  visible.height() / zoom);
}

QPoint viewerToImage(const QPoint &viewerPos, double ratio, double zoom, const QRectF &visibleRect)
{
    // (-1, -1) marks a point that lies in no pixel.
    if (!(zoom > 0.0))
        return QPoint(-1, -1);
    // Halves go up, so that the left and top edge of the image (-0.5) is
    // its first pixel rather than outside; everywhere else this is the
    // usual rounding.
    const double x = viewerPos.x() * ratio / zoom + visibleRect.left() - 0.5;
    const double y = viewerPos.y() * ratio / zoom + visibleRect.top() - 0.5;
    return QPoint(roundToInt(std::floor(x + 0.5)), roundToInt(std::floor(y + 0.5)));
}

QPoint imagePosOf(const QPointF &relative, const QSize &imageSize)
{
    if (imageSize.width() <= 0 || imageSize.height() <= 0 || !std::isfinite(relative.x())
        || !std::isfinite(relative.y()))
        return QPoint(0, 0);
    // Example: 0.5 of a width of 101 is 50.5, which is then rounded.
    return QPoint(roundToInt(imageSize.width() * relative.x()),
                  roundToInt(imageSize.height() * relative.y()));
}

QPointF viewerPosOf(const QPoint &imagePos, double ratio, double zoom, const QRectF &visibleRect)
{
    // A ratio that is not positive is treated as 1.
    if (!(ratio > 0.0))
        ratio = 1.0;
    // The reverse of viewerToImage, aimed at the pixel's centre (+0.5).
    return QPointF((imagePos.x() + 0.5 - visibleRect.left()) * zoom / ratio,
                   (imagePos.y() + 0.5 - visibleRect.top()) * zoom / ratio);
}

QRect fullRect(const QSize &display, const QRectF &visibleRect, double zoom)
{
    if (visibleRect.isEmpty() || display.isEmpty())
        return QRect();
    // Where the whole displayed image lies relative to the visible area: the visible rectangle's
    // top-left corner, negated and at display scale.
    return QRect(roundToInt(-visibleRect.left() * zoom), roundToInt(-visibleRect.top() * zoom),
                 display.width(), display.height());
}

bool cutCrop(const RawImage &image, const QSize &visible, const QPointF &offset, double zoom,
             RawImage &crop)
{
    // Cleared first, so every failure leaves the crop empty.
    crop.clear();
    if (image.sampleType() == 0 || image.width() == 0 || image.height() == 0 || visible.isEmpty()
        || !(zoom > 0.0))
        return false;
    if (!crop.allocate(std::uint32_t(visible.width()), std::uint32_t(visible.height()),
                       image.channels(), image.bitsPerSample(), "", "", image.sourceWidth(),
                       image.sourceHeight())) {
        crop.clear();
        return false;
    }
    std::memcpy(crop.reservedHeader(), image.reservedHeader(), RawImage::reservedHeaderSize);
    const QCoreApplication *app = QCoreApplication::instance();
    // Counted only when an application exists and this is its thread.
    if (app && QThread::currentThread() == app->thread())
        ++guiThreadCuts;
    const std::size_t pixelBytes = std::size_t(image.channels()) * image.bytesPerSample();
    const std::uint32_t w = image.width();
    const std::uint32_t h = image.height();
    std::vector<std::uint32_t> columns(std::size_t(visible.width()));
    // Source columns are computed once and reused for every row. Each position is truncated to a
    // pixel and limited to the last column. Example: offset 300 and zoom 2 map column 0 to source
    // column 150.
    for (int j = 0; j < visible.width(); ++j) {
        const double sx = (j + offset.x()) / zoom;
        // Negative positions become column 0 before the conversion to unsigned.
        columns[std::size_t(j)] = sx < 0.0 ? 0u : std::min<std::uint32_t>(std::uint32_t(sx), w - 1);
    }
    for (int i = 0; i < visible.height(); ++i) {
        const double sy = (i + offset.y()) / zoom;
        const std::uint32_t row = sy < 0.0 ? 0u : std::min<std::uint32_t>(std::uint32_t(sy), h - 1);
        const std::uint8_t *sourceLine = image.row8(row);
        std::uint8_t *targetLine = crop.row8(std::uint32_t(i));
        for (int j = 0; j < visible.width(); ++j)
            std::memcpy(targetLine + std::size_t(j) * pixelBytes,
                        sourceLine + std::size_t(columns[std::size_t(j)]) * pixelBytes, pixelBytes);
    }
    return true;
}

int cropsCutOnGuiThread()
{
    return guiThreadCuts.load();
}

int boundedPickerRadius(int radius)
{
    return std::max(0, std::min(radius, maxPickerRadius));
}

QVector<double> pickedPixel(const RawImage &image, const QPoint &imagePos, int radius)
{
    QVector<double> value;
    // Sizes beyond the int range are capped so that the int comparisons below hold.
    const int w = int(std::min<std::uint32_t>(image.width(), 0x7fffffffu));
    const int h = int(std::min<std::uint32_t>(image.height(), 0x7fffffffu));
    // An empty vector means no pixel was picked.
    if (image.sampleType() == 0 || w == 0 || h == 0 || imagePos.x() < 0 || imagePos.y() < 0
        || imagePos.x() >= w || imagePos.y() >= h)
        return value;
    const int k = boundedPickerRadius(radius);
    const int channels = image.channels();
    const int bits = image.bitsPerSample();
    value.fill(0.0, channels);
    int count = 0;
    // Averages a (2k+1) x (2k+1) window. Positions past an edge are clamped to the edge pixel, so
    // edge pixels count more than once and count is never 0. Example: k = 1 at (0,0) counts pixel
    // (0,0) 4 times out of 9.
    for (int x = imagePos.x() - k; x <= imagePos.x() + k; ++x) {
        const std::uint32_t cx = std::uint32_t(std::max(0, std::min(x, w - 1)));
        for (int y = imagePos.y() - k; y <= imagePos.y() + k; ++y) {
            const std::uint32_t cy = std::uint32_t(std::max(0, std::min(y, h - 1)));
            for (int c = 0; c < channels; ++c) {
                // 8- and 16-bit samples are scaled to 0..1; wider samples are read as float and
                // used as they are.
                if (bits <= 8)
                    value[c] += image.sample8(cx, cy, std::uint32_t(c)) / 255.0;
                else if (bits <= 16)
                    value[c] += image.sample16(cx, cy, std::uint32_t(c)) / 65535.0;
                else
                    value[c] += image.sampleFloat(cx, cy, std::uint32_t(c));
            }
            ++count;
        }
    }
    for (double &v : value)
        v /= count;
    return value;
}

void paintGamutWarning(const QImage &map, QImage &image, unsigned int colour)
{
    if (map.isNull() || image.isNull() || map.size() != image.size())
        return;
    // Converted so that every pixel can be set as one 32-bit QRgb.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32
        && image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_RGB32);
    // Any map format other than MonoLSB is read with the most significant bit first. Example: x =
    // 3 reads bit 3 of byte 0 with MonoLSB, otherwise bit 4.
    const bool lsbFirst = map.format() == QImage::Format_MonoLSB;
    for (int y = 0; y < image.height(); ++y) {
        const uchar *bits = map.constScanLine(y);
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const uchar byte = bits[x / 8];
            const bool set = lsbFirst ? (byte >> (x % 8)) & 1 : (byte >> (7 - x % 8)) & 1;
            if (set)
                line[x] = colour;
        }
    }
}

QList<QPointF> finitePoints(const QList<QPointF> &points)
{
    QList<QPointF> kept;
    for (const QPointF &p : points)
        if (std::isfinite(p.x()) && std::isfinite(p.y()))
            kept.append(p);
    return kept;
}

int nearestPoint(const QList<QPointF> &points, const QPointF &rel)
{
    // Ties keep the earlier index, and an empty list gives -1. Distances are compared in float.
    int best = -1;
    float bestDistance = 0.0f;
    for (int i = 0; i < points.size(); ++i) {
        const float dx = float(points.at(i).x() - rel.x());
        const float dy = float(points.at(i).y() - rel.y());
        const float d = std::sqrt(dx * dx + dy * dy);
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

Classification classify(int bufferChannels, int colorKind, bool rawFile, bool multiChannelType)
{
    Classification c;
    // The count used for choosing is limited to 0..16; spectral images keep their real count
    // below.
    const int n = std::max(0, std::min(bufferChannels, 16));
    c.channels = n;
    if (colorKind == Image::kindLab) {
        c.colorSpace = 0x4C616220u; // 'Lab '
    } else if (colorKind == Image::kindSpectral) {
        c.colorSpace = 0x4E414D45u; // 'NAME'
        c.channels = std::max(0, bufferChannels);
    } else if (n == 1) {
        c.colorSpace = rawFile ? 0x31434C52u /* '1CLR' */ : 0x47524159u /* 'GRAY' */;
    } else if (n == 0 || n == 2) {
        c.colorSpace = 0x20202020u;
    } else if (n == 3) {
        c.colorSpace = 0x52474220u; // 'RGB '
    } else if (n == 4) {
        c.colorSpace = multiChannelType ? 0x34434C52u /* '4CLR' */ : 0x434D594Bu /* 'CMYK' */;
    } else if (n <= 15) {
        // For 5 to 15 channels, the space comes from kVR_Color_colorSpaceForChannels.
        c.colorSpace = kVR_Color_colorSpaceForChannels(n);
    } else {
        c.colorSpace = 0x20202020u;
    }
    return c;
}

bool embeddedProfileFits(std::uint32_t profileSpace, std::uint32_t space, int channels)
{
    // A CMYK profile is accepted for any multi-channel space.
    if (profileSpace == 0x434D594Bu && kVR_Color_isMultiChannel(space))
        return true;
    const int profileChannels = kVR_Color_channelsOfColorSpace(profileSpace);
    // A multi-channel profile fits when it has no more channels than the image; every other
    // profile needs exactly as many.
    if (kVR_Color_isMultiChannel(profileSpace) && profileChannels <= channels)
        return true;
    return profileChannels == channels;
}

bool isImageProfileClass(std::uint32_t profileClass)
{
    return profileClass == kVR_Color_sigInputClass || profileClass == kVR_Color_sigDisplayClass ||
           profileClass == kVR_Color_sigOutputClass ||
           profileClass == kVR_Color_sigColorSpaceClass;
}

SampleGrid sampleGrid(int width, int height)
{
    SampleGrid g;
    if (width <= 0 || height <= 0)
        return g;
    // The step aims at about 10000 samples. Example: 1000x1000 gives s = 10, step 10, x0 = 0 and
    // cx = cy = 100. 1005x1000 gives step 10, x0 = 2 and cx = 1012 / 10 = 101.
    const double s = std::sqrt(double(width) * double(height) / 10000.0);
    g.step = s > 1.0 ? std::max(1, roundToInt(s)) : 1;
    // The leftover columns and rows are split on both sides, which centres the grid.
    g.x0 = (width % g.step) / 2;
    g.y0 = (height % g.step) / 2;
    // Rounds up, so a last partial step still gets a sample.
    g.cx = (width - g.x0 + g.step - 1) / g.step;
    g.cy = (height - g.y0 + g.step - 1) / g.step;
    return g;
}

namespace {

// The canonical form of a path whose file may not exist yet: the file's
// own when it exists, else its folder's plus its name; empty when neither
// resolves.
QString canonicalOf(const QString &path)
{
    const QFileInfo info(path);
    const QString own = info.canonicalFilePath();
    if (!own.isEmpty())
        return own;
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty() || info.fileName().isEmpty())
        return QString();
    return QDir(folder).filePath(info.fileName());
}

} // namespace

bool exportOverwritesSource(const QString &exportPath, const QString &sourcePath)
{
    if (exportPath.isEmpty() || sourcePath.isEmpty())
        return false;
    // Equal absolute paths match even when neither file exists.
    if (QFileInfo(exportPath).absoluteFilePath() == QFileInfo(sourcePath).absoluteFilePath())
        return true;
    const QString target = canonicalOf(exportPath);
    const QString source = canonicalOf(sourcePath);
    // Canonical paths resolve symbolic links and "..".
    if (!target.isEmpty() && target == source)
        return true;
    // Two names of one file (a hard link) are the same file too.
    struct stat a;
    struct stat b;
    const QByteArray exportBytes = QFile::encodeName(exportPath);
    const QByteArray sourceBytes = QFile::encodeName(sourcePath);
    // Applies only when both files exist; an export path that does not exist yet cannot be a hard
    // link of the source.
    if (::stat(exportBytes.constData(), &a) == 0 && ::stat(sourceBytes.constData(), &b) == 0)
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    return false;
}

} // namespace kVR_Tarvel_ViewGeometry

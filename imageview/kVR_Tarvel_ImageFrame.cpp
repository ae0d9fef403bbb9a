#include "kVR_Tarvel_ImageFrame.h"

#include "kVR_Tarvel_StylePictures.h"

#include <QCache>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyleOptionFrame>

#include <utility>

namespace {

int drawnPictures = 0;

// The most pixels of the whole frame drawn once to take its sides from (a
// frame of a 4K screen at ratio 1: 33 MB); a larger one is drawn by the
// style each time.
const qint64 maxFramePixels = qint64(3840) * 2160;

// The looks met so far (bounded): 1 for a look seen once, 0 for one whose
// frame has pixels that are neither opaque nor clear, or that draws inside.
QCache<QString, int> &seenLooks()
{
    static QCache<QString, int> seen(64);
    return seen;
}

// Whether the frame in image has only opaque or clear pixels, and clear
// ones only inside its border of width border (in pixels). A clear pixel is
// all zero; the inside is looked at word by word, without a stop, so that
// a large frame costs little more than its copy.
bool opaqueBorderOnly(const QImage &image, int border)
{
    const int w = image.width(), h = image.height();
    const auto opaqueOrClear = [](const QRgb *from, const QRgb *to) {
        for (const QRgb *p = from; p != to; ++p) {
            if (qAlpha(*p) != 0 && qAlpha(*p) != 255)
                return false;
        }
        return true;
    };
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        if (y < border || y >= h - border) {
            if (!opaqueOrClear(line, line + w))
                return false;
            continue;
        }
        if (!opaqueOrClear(line, line + border) || !opaqueOrClear(line + w - border, line + w))
            return false;
        QRgb drawn = 0;
        for (int x = border; x < w - border; ++x)
            drawn |= line[x];
        if (drawn != 0)
            return false;
    }
    return true;
}

} // namespace

kVR_Tarvel_ImageFrame::kVR_Tarvel_ImageFrame(QWidget *parent, Qt::WindowFlags flags)
    : QFrame(parent, flags)
{
}

int kVR_Tarvel_ImageFrame::picturesDrawn()
{
    return drawnPictures;
}

void kVR_Tarvel_ImageFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool settled = !paintedSize.isValid() || paintedSize == size();
    paintedSize = size();
    if (!drawFromPicture(painter, settled))
        drawFrame(&painter);
}

bool kVR_Tarvel_ImageFrame::drawFromPicture(QPainter &painter, bool settled)
{
    // A ratio between whole pixels would place the sides' copies between
    // them; a frame without a border, or all border, has no inside to skip.
    // Two pictures keep the sides only: the top one above the bottom one,
    // and the left one beside the right one, as they stand at the widget's
    // edges; a frame drawn inside them or beyond them (contents margins or a
    // frame rectangle of its own) is drawn by the style.
    const qreal ratio = devicePixelRatioF();
    const int scale = qRound(ratio);
    const int w = width(), h = height(), b = frameWidth();
    QStyleOptionFrame option;
    initStyleOption(&option);
    if (scale < 1 || !qFuzzyCompare(ratio, qreal(scale)) || b <= 0 || 2 * b >= w || 2 * b >= h
        || option.rect != rect() || qint64(w) * h * scale * scale > maxFramePixels
        || !kVR_Tarvel_pictureFits(painter, this, QSize(w, 2 * b) * scale)
        || !kVR_Tarvel_pictureFits(painter, this, QSize(2 * b, h - 2 * b) * scale))
        return false;
    // Each side: where it stands, which picture keeps it and where.
    struct Side
    {
        QRect rect;
        int picture;
        QPoint kept;
    };
    const Side sides[] = {{QRect(0, 0, w, b), 0, QPoint(0, 0)},
                          {QRect(0, h - b, w, b), 0, QPoint(0, b)},
                          {QRect(0, b, b, h - 2 * b), 1, QPoint(0, 0)},
                          {QRect(w - b, b, b, h - 2 * b), 1, QPoint(b, 0)}};
    // Everything the style reads to draw the frame: the option, and the
    // widget's colour role for its lines.
    const QString key =
        QStringLiteral("tarvel-imageframe:%1:%2:%3x%4:%5:%6:%7/%8:%9:%10:%11")
            .arg(kVR_Tarvel_styleSerial(style()))
            .arg(scale)
            .arg(w)
            .arg(h)
            .arg(int(option.state))
            .arg(int(option.frameShape) | int(option.direction) << 8
                 | int(foregroundRole()) << 16)
            .arg(option.lineWidth)
            .arg(option.midLineWidth)
            .arg(int(option.features))
            .arg(option.palette.cacheKey())
            .arg(font().key());
    const QString keys[] = {key + QStringLiteral(":across"), key + QStringLiteral(":down")};
    QPixmap pictures[2];
    if (!QPixmapCache::find(keys[0], &pictures[0]) || !QPixmapCache::find(keys[1], &pictures[1])) {
        int *seen = seenLooks().object(key);
        if (!seen) {
            seenLooks().insert(key, new int(1));
            return false;
        }
        // A frame being resized meets again the sizes it passed on the way
        // out when it is resized back: it makes a picture once it keeps a
        // size.
        if (*seen == 0 || !settled)
            return false;
        QImage image(QSize(w, h) * scale, QImage::Format_ARGB32_Premultiplied);
        // Memory short: the style draws this look from now on.
        if (image.isNull()) {
            *seen = 0;
            return false;
        }
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        QPainter drawn(&image);
        drawFrame(&drawn);
        drawn.end();
        ++drawnPictures;
        if (!opaqueBorderOnly(image, b * scale)) {
            *seen = 0;
            return false;
        }
        image.setDevicePixelRatio(1);
        QImage kept[] = {QImage(QSize(w, 2 * b) * scale, QImage::Format_ARGB32_Premultiplied),
                         QImage(QSize(2 * b, h - 2 * b) * scale,
                                QImage::Format_ARGB32_Premultiplied)};
        if (kept[0].isNull() || kept[1].isNull()) {
            *seen = 0;
            return false;
        }
        for (const Side &side : sides) {
            QPainter copied(&kept[side.picture]);
            copied.setCompositionMode(QPainter::CompositionMode_Source);
            copied.drawImage(side.kept * scale, image,
                             QRect(side.rect.topLeft() * scale, side.rect.size() * scale));
        }
        for (int i = 0; i < 2; ++i) {
            pictures[i] = QPixmap::fromImage(std::move(kept[i]));
            QPixmapCache::insert(keys[i], pictures[i]);
        }
    }
    for (const Side &side : sides)
        painter.drawPixmap(side.rect, pictures[side.picture],
                           QRect(side.kept * scale, side.rect.size() * scale));
    return true;
}

// Image::loadJpegInPlace: Qt's JPEG decoder writes its 32-bit pixels
// straight into the pixel buffer's own block, which is then packed to three
// bytes a pixel in place, and the data check reads along with the decoder,
// so the file is read once and the pixels are held once.

#include "Image.h"

#include "ImageJpegCheck.h"

#include <QDebug>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QIODevice>

#include <cstring>

namespace {

// The open file as Qt's reader sees it: every byte read from it is also fed
// to the data check, once, in file order (bytes read again after a seek back
// are not fed twice).
class CheckedFile : public QIODevice
{
public:
    CheckedFile(QFile &file, JpegStreamCheck &check)
        : m_file(file)
        , m_check(check)
    {
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_file.size(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 at = pos();
        if (m_file.pos() != at && !m_file.seek(at))
            return -1;
        const qint64 got = m_file.read(data, maxSize);
        const qint64 fed = qint64(m_check.fedBytes());
        if (got > 0 && at <= fed && at + got > fed)
            m_check.feed(data + (fed - at), std::size_t(at + got - fed));
        return got;
    }

    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile &m_file;
    JpegStreamCheck &m_check;
};

// Packs one row of 32-bit pixels (0xffRRGGBB) into red, green and blue
// bytes; out may be the row's own memory, for it never runs ahead of in.
void packRow(const std::uint8_t *in, std::uint8_t *out, int width)
{
    for (int x = 0; x < width; ++x) {
        QRgb pixel;
        std::memcpy(&pixel, in + 4 * x, 4);
        out[3 * x] = std::uint8_t(qRed(pixel));
        out[3 * x + 1] = std::uint8_t(qGreen(pixel));
        out[3 * x + 2] = std::uint8_t(qBlue(pixel));
    }
}

} // namespace

bool Image::loadJpegInPlace(QFile &file, const QSize &size)
{
    const int w = size.width();
    const int h = size.height();
    const std::uint64_t wideBytes = std::uint64_t(w) * std::uint64_t(h) * 4;
    if (!file.seek(0) ||
        !pixels.allocateWithRoom(std::uint32_t(w), std::uint32_t(h), 3, 8, nullptr, nullptr, 0.0f,
                                 0.0f, wideBytes)) {
        qDebug("Image::loadImage(): image not loaded!");
        return false;
    }
    std::uint8_t *block = pixels.row8(0);

    // Qt decodes into the image it is given when its size and format fit.
    QImage decoded(block, w, h, 4 * w, QImage::Format_RGB32);
    JpegStreamCheck check;
    bool read = false;
    {
        CheckedFile source(file, check);
        source.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        QImageReader reader(&source, "jpeg");
        reader.setAutoTransform(false);
        read = reader.read(&decoded) && !decoded.isNull();
    }

    // The check takes the rest of the file (the decoder may stop before the
    // check's verdict) or, for data checked whole only, the whole file.
    QString why;
    bool intact = false;
    if (file.seek(qint64(check.fedBytes()))) {
        QByteArray portion;
        while (check.wantsMore()) {
            portion = file.read(64 * 1024);
            if (portion.isEmpty())
                break;
            check.feed(portion.constData(), std::size_t(portion.size()));
        }
    }
    if (check.needsWholeFile())
        intact = jpegDataIntact(file.handle(), &why);
    else
        intact = check.finish(&why);
    if (!intact) {
        qDebug("Image::loadImage(): damaged JPEG data: %s", qPrintable(why));
        loadFailure = failureDamaged;
        pixels.clear();
        return false;
    }
    if (!read) {
        qDebug("Image::loadImage(): image not loaded!");
        pixels.clear();
        return false;
    }
    const bool inPlace = decoded.constBits() == block;
    if (!inPlace) {
        // Qt chose an image of its own: its pixels are packed from there.
        if (decoded.depth() != 32 || decoded.size() != size) {
            qDebug("Image::loadImage(): wrong image depth!");
            pixels.clear();
            return false;
        }
        if (decoded.format() != QImage::Format_RGB32 && decoded.format() != QImage::Format_ARGB32)
            decoded = decoded.convertToFormat(QImage::Format_ARGB32);
    }

    colorKind = kindRgb;
    // Qt keeps dots per metre, 0 when the file states none.
    if (decoded.dotsPerMeterX() > 0 && decoded.dotsPerMeterY() > 0) {
        xResolution = decoded.dotsPerMeterX() * 0.0254;
        yResolution = decoded.dotsPerMeterY() * 0.0254;
    }
    bool cancelled = false;
    for (int y = 0; y < h && !cancelled; ++y) {
        const std::uint8_t *in = inPlace ? block + std::uint64_t(y) * 4 * std::uint64_t(w)
                                         : decoded.constScanLine(y);
        packRow(in, pixels.row8(std::uint32_t(y)), w);
        reportProgress((y + 1) * progressScale / h);
        cancelled = cancelRequested();
    }
    decoded = QImage();
    pixels.shrinkToFit();
    return !cancelled;
}

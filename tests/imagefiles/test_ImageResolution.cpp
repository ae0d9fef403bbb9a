// The resolution an image file states reaches the image record, in dots per
// inch; a file that states none leaves 0 (whatever Qt's reader gives an
// image without one), which exports write as 72.
#include "ImageFixtures.h"

#include "imagefiles/Image.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace fixtures;

// TIFF tags count in inches or centimetres; a JFIF density counts only
// with its unit: without one it is the pixels' aspect ratio (1:1 in most
// files), which states no resolution, and the Exif segment's resolution
// counts. PNG's pHYs counts in metres, as a BMP's header does.
TEST(ImageResolution, TiffTagsAndJfifDensityWithAndWithoutAUnit)
{
    QTemporaryDir dir;
    for (const ResolutionSource &source : resolutionSources()) {
        SCOPED_TRACE(source.name);
        const QString path = dir.filePath(QString::fromLatin1(source.name));
        ASSERT_TRUE(source.write(path));
        Image image;
        ASSERT_EQ(image.load(path), Image::loadDone);
        EXPECT_NEAR(image.xResolution, source.dpiX, 1e-3);
        EXPECT_NEAR(image.yResolution, source.dpiY, 1e-3);
        // A new load starts from nothing.
        image.reset();
        EXPECT_EQ(image.xResolution, 0.0);
        EXPECT_EQ(image.yResolution, 0.0);
    }
}

// An Exif segment whose directory lies, or whose values cannot be read,
// states no resolution; the image loads all the same.
TEST(ImageResolution, MalformedExifStatesNone)
{
    QTemporaryDir dir;
    // Big-endian: "Exif\0\0", header (8), count (2) at 14, entries of 12
    // bytes from 16 (XResolution, YResolution, ResolutionUnit), the next
    // directory (4), then the two rationals at 56 and 64.
    const QByteArray good = exifResolutionPayload({300, 1, 300, 1, 2, true});
    auto patched = [&](int at, const QByteArray &bytes) {
        QByteArray p = good;
        p.replace(at, bytes.size(), bytes);
        return p;
    };
    const struct
    {
        const char *name;
        QByteArray payload;
        double dpi;
    } cases[] = {
        {"intact", good, 300.0},
        {"no byte order", patched(6, QByteArray("XX")), 0.0},
        {"not 42", patched(8, QByteArray("\0\x2B", 2)), 0.0},
        {"directory beyond the end", patched(10, QByteArray("\x7F\xFF\xFF\xF0", 4)), 0.0},
        {"65535 entries", patched(14, QByteArray("\xFF\xFF", 2)), 300.0},
        {"rational beyond the end", patched(16 + 8, QByteArray("\x7F\0\0\0", 4)), 0.0},
        {"denominator 0", patched(56 + 4, QByteArray("\0\0\0\0", 4)), 0.0},
        {"numerator 0", patched(64, QByteArray("\0\0\0\0", 4)), 0.0},
        {"a SHORT where a RATIONAL belongs", patched(16 + 2, QByteArray("\0\x03", 2)), 0.0},
        {"unit 7", patched(40 + 8, QByteArray("\0\x07", 2)), 0.0},
        {"cut inside the directory", good.left(30), 0.0},
        {"cut inside the rationals", good.left(62), 0.0},
        {"only the tag", good.left(6), 0.0},
        {"tag and a byte", good.left(7), 0.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("exif.jpg"));
        ASSERT_TRUE(writeFile(path, jpegWithExifFirst(c.payload)));
        Image image;
        ASSERT_EQ(image.load(path), Image::loadDone);
        EXPECT_EQ(image.xResolution, c.dpi);
        EXPECT_EQ(image.yResolution, c.dpi);
    }
}

TEST(ImageResolution, DensityOfQtFormats)
{
    QTemporaryDir dir;
    for (const char *format : {"png", "jpg"}) {
        SCOPED_TRACE(format);
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(qRgb(10, 200, 30));
        picture.setDotsPerMeterX(11811); // 300 dpi
        picture.setDotsPerMeterY(5906);  // 150 dpi
        const QString path = dir.filePath(QStringLiteral("d.") + format);
        ASSERT_TRUE(picture.save(path, format));
        Image image;
        ASSERT_EQ(image.load(path), Image::loadDone);
        EXPECT_NEAR(image.xResolution, 300.0, 0.5);
        EXPECT_NEAR(image.yResolution, 150.0, 0.5);
        // Copies and swaps carry it.
        Image copy(image);
        EXPECT_EQ(copy.xResolution, image.xResolution);
        Image other;
        other.swap(copy);
        EXPECT_EQ(other.yResolution, image.yResolution);
        EXPECT_EQ(copy.yResolution, 0.0);
    }
}

} // namespace

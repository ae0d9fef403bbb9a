// The resolution an image file states reaches the image record, in dots per
// inch; a file that states none leaves 0.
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
// files), which states no resolution.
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

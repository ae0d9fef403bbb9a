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

TEST(ImageResolution, TiffTagsInEitherUnit)
{
    QTemporaryDir dir;
    const struct
    {
        const char *name;
        float x, y;
        std::uint16_t unit;
        double dpiX, dpiY;
    } cases[] = {
        {"inch", 300.0f, 150.0f, RESUNIT_INCH, 300.0, 150.0},
        {"centimetre", 118.0f, 59.0f, RESUNIT_CENTIMETER, 299.72, 149.86},
        {"no unit", 300.0f, 300.0f, RESUNIT_NONE, 0.0, 0.0},
        {"no tags", 0.0f, 0.0f, RESUNIT_INCH, 0.0, 0.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TiffLayout s;
        s.xResolution = c.x;
        s.yResolution = c.y;
        s.resolutionUnit = c.unit;
        const QString path = dir.filePath("r.tif");
        ASSERT_TRUE(writeTiff(path, s));
        Image image;
        ASSERT_EQ(image.load(path), Image::loadDone);
        EXPECT_NEAR(image.xResolution, c.dpiX, 1e-3);
        EXPECT_NEAR(image.yResolution, c.dpiY, 1e-3);
        // A new load starts from nothing.
        image.reset();
        EXPECT_EQ(image.xResolution, 0.0);
    }
}

// A JFIF density counts as a resolution only with its unit; without one it
// is the pixels' aspect ratio (1:1 in most files), which states none.
TEST(ImageResolution, JfifDensityWithAndWithoutAUnit)
{
    QTemporaryDir dir;
    const struct
    {
        const char *name;
        std::uint8_t unit;
        std::uint16_t x, y;
        double dpiX, dpiY;
    } cases[] = {
        {"dots per inch", 1, 300, 150, 300.0, 150.0},
        {"dots per centimetre", 2, 118, 59, 299.72, 149.86},
        {"aspect ratio 1:1", 0, 1, 1, 0.0, 0.0},
        {"aspect ratio 2:3", 0, 2, 3, 0.0, 0.0},
        {"aspect ratio 300:300", 0, 300, 300, 0.0, 0.0},
        {"inch without a vertical density", 1, 300, 0, 0.0, 0.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray jpeg = jpegWithDensity(c.unit, c.x, c.y);
        ASSERT_FALSE(jpeg.isEmpty());
        const QString path = dir.filePath("d.jpg");
        ASSERT_TRUE(writeFile(path, jpeg));
        Image image;
        ASSERT_EQ(image.load(path), Image::loadDone);
        EXPECT_NEAR(image.xResolution, c.dpiX, 1e-3);
        EXPECT_NEAR(image.yResolution, c.dpiY, 1e-3);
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

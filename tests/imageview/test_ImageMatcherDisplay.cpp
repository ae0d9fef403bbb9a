// The composed display of the image view: the proof with the gamut-warning
// colour and the fixed-point markers, as the viewer receives it. These tests
// also run with QT_SCALE_FACTOR=2 (see CMakeLists.txt).
#include "ImageMatcherTestSupport.h"

#include "imageview/kVR_Tarvel_ImageMatcher.h"
#include "imageview/kVR_Tarvel_ImageViewer.h"

#include "common/Watchdog.h"

#include <QPixmap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using tarvel_test::waitUntil;
using View = kVR_Tarvel_ImageMatcher;

constexpr QRgb blue = 0xFF0000FFu;
constexpr QRgb red = 0xFFFF0000u; // the settings' default warning colour

class ImageMatcherDisplay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        view_test::setUpSettings();
        path = dir.filePath("display.tif");
        ASSERT_TRUE(view_test::writeImage(path, 40, 30, 3, 8,
                                          [](std::uint32_t, std::uint32_t, int) { return 128u; }));
        view.resize(1000, 750);
        view.show();
        view.setImagePath(path, true);
        ASSERT_TRUE(waitUntil([&] { return !view.imageSize().isEmpty() && !view.isLoading(); }));
        crop = view.visibleCropSize();
        ASSERT_FALSE(crop.isEmpty());
        viewer = view.findChild<kVR_Tarvel_ImageViewer *>(QStringLiteral("lblImage"));
        ASSERT_NE(viewer, nullptr);
    }
    // The image the viewer shows, in device pixels, with what it paints
    // over it.
    QImage shown() const
    {
        const QPixmap *pixmap = viewer->pixmap();
        return pixmap ? viewer->grab().toImage().convertToFormat(QImage::Format_RGB32) : QImage();
    }
    QImage proof() const
    {
        QImage image(crop, QImage::Format_RGB32);
        image.fill(blue);
        return image;
    }

    QTemporaryDir dir;
    view_test::Dialogs dialogs;
    QString path;
    View view;
    QSize crop;
    kVR_Tarvel_ImageViewer *viewer = nullptr;
};

TEST_F(ImageMatcherDisplay, GamutWarningIsPaintedAcrossAByteBoundary)
{
    QImage map(crop, QImage::Format_MonoLSB);
    map.fill(0);
    map.scanLine(0)[0] = 0x80; // x = 7
    map.scanLine(0)[1] = 0x01; // x = 8
    view.setShowGamutWarning(true);
    view.setResultImage(proof(), map);
    QImage image = shown();
    ASSERT_EQ(image.size(), crop);
    EXPECT_EQ(image.pixel(6, 0), blue);
    EXPECT_EQ(image.pixel(7, 0), red);
    EXPECT_EQ(image.pixel(8, 0), red);
    EXPECT_EQ(image.pixel(9, 0), blue);
    EXPECT_EQ(image.pixel(7, 1), blue);
    // The viewer takes the crop's size in its own units.
    const double ratio = image.devicePixelRatio() > 0 ? viewer->pixmap()->devicePixelRatio() : 1.0;
    EXPECT_NEAR(viewer->width() * ratio, crop.width(), 1.0);

    // Switched off: the proof as it came.
    view.setShowGamutWarning(false);
    image = shown();
    EXPECT_EQ(image.pixel(7, 0), blue);
    // The stored images are the ones given.
    EXPECT_EQ(view.resultImage().pixel(7, 0), blue);
    EXPECT_EQ(view.gamutWarningMap().size(), crop);
}

TEST_F(ImageMatcherDisplay, AMapOfAnotherSizeIsNotPainted)
{
    QImage map(crop.width() - 1, crop.height(), QImage::Format_MonoLSB);
    map.fill(1);
    view.setShowGamutWarning(true);
    view.setResultImage(proof(), map);
    const QImage image = shown();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(0, 0), blue);
    EXPECT_EQ(image.pixel(crop.width() - 1, crop.height() - 1), blue);
}

TEST_F(ImageMatcherDisplay, FixedPointsGetMarkersInsideTheCropOnly)
{
    view.setResultImage(proof(), QImage());
    view.setFixedDensiPts({QPointF(0.5, 0.5)});
    const QImage image = shown();
    ASSERT_FALSE(image.isNull());
    // Somewhere round the point's pixel the marker covers the proof.
    const QPointF centre = view.viewerPosOfImage(QPoint(20, 15));
    const double ratio = viewer->pixmap()->devicePixelRatio();
    const QPoint device(int(centre.x() * ratio), int(centre.y() * ratio));
    int changed = 0;
    for (int dy = -12; dy <= 12; ++dy)
        for (int dx = -12; dx <= 12; ++dx)
            if (image.valid(device + QPoint(dx, dy)) && image.pixel(device + QPoint(dx, dy)) != blue)
                ++changed;
    EXPECT_GT(changed, 0) << centre.x() << "," << centre.y() << " ratio " << ratio << " size "
                          << image.width() << "x" << image.height() << " crop " << crop.width();
    // Far from the point the proof is untouched.
    EXPECT_EQ(image.pixel(0, 0), blue);
    // The rendering itself is shown as it came, not copied to take the
    // marker (at a device pixel ratio of 1, where it needs no other ratio).
    if (ratio == 1.0) {
        EXPECT_EQ(viewer->pixmap(Qt::ReturnByValue).toImage().constBits(), view.resultImage().constBits());
    }
}

} // namespace

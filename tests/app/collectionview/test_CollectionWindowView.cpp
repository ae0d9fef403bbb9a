// A real TIFF opened in an image view inside a collection window: the proof
// on screen, picking, fixed points and export.
#include "app/kVR_Tarvel_CollectionWindow.h"

#include "SrgbScreenTest.h"

#include "imageview/ImageMatcherTestSupport.h"
#include "imageview/kVR_Tarvel_ImageMatcher.h"
#include "imageview/kVR_Tarvel_ImageViewer.h"

#include "common/PaintCount.h"
#include "common/Watchdog.h"
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorMonitorProfile.h"
#include "imagefiles/Image.h"

#include <QFile>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

using tarvel_test::waitUntil;

// Four quadrants of 8-bit sRGB colours.
const int colours[4][3] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {128, 128, 128}};

int quadrant(std::uint32_t x, std::uint32_t y)
{
    return (x >= 32 ? 1 : 0) + (y >= 24 ? 2 : 0);
}

class CollectionWindowView : public SrgbScreenTest
{
protected:
    void SetUp() override
    {
        SrgbScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        path = dir.filePath("quadrants.tif");
        ASSERT_TRUE(view_test::writeImage(
            path, 64, 48, 3, 8,
            [](std::uint32_t x, std::uint32_t y, int c) {
                return std::uint32_t(colours[quadrant(x, y)][c]);
            },
            kVR_Color_builtinProfileData(3)));
    }
    view_test::Dialogs dialogs;
    QString path;
};

TEST_F(CollectionWindowView, ATiffShowsItsProofOnScreen)
{
    kVR_Tarvel_CollectionWindow window;
    window.resize(1000, 800);
    window.show();
    window.setImageList({path});
    ASSERT_EQ(window.imageViews().size(), 1);
    kVR_Tarvel_ImageMatcher *view = window.currentImageView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !view->resultImage().isNull(); }));
    EXPECT_TRUE(dialogs.warnings.isEmpty()) << qPrintable(dialogs.warnings.join('\n'));
    // The window took the image's format.
    EXPECT_EQ(window.channels(), 3);
    EXPECT_EQ(window.colorSpace(), 0x52474220u);
    ASSERT_NE(view->embeddedProfile(), nullptr);

    auto *viewer = view->findChild<kVR_Tarvel_ImageViewer *>(QStringLiteral("lblImage"));
    ASSERT_NE(viewer, nullptr);
    const QImage screen = viewer->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(screen.isNull());
    const double scale = screen.width() / 64.0;
    ASSERT_GT(scale, 1.0); // fitted into the frame
    for (int q = 0; q < 4; ++q) {
        SCOPED_TRACE(q);
        const int x = int(((q % 2) * 32 + 16) * scale);
        const int y = int(((q / 2) * 24 + 12) * scale);
        const QRgb p = screen.pixel(x, y);
        EXPECT_NEAR(qRed(p), colours[q][0], 2);
        EXPECT_NEAR(qGreen(p), colours[q][1], 2);
        EXPECT_NEAR(qBlue(p), colours[q][2], 2);
    }

    // Picking: the view's pixel reaches the window.
    const QPoint viewerPos(int(48 * scale / screen.devicePixelRatio()),
                           int(12 * scale / screen.devicePixelRatio()));
    QMetaObject::invokeMethod(view, "catchMousePosImageViewer", Q_ARG(QPoint, viewerPos));
    ASSERT_EQ(window.lastPickedPixel().size(), 3);
    EXPECT_NEAR(window.lastPickedPixel()[0], 30 / 255.0, 1e-9);
    EXPECT_NEAR(window.lastPickedPixel()[1], 200 / 255.0, 1e-9);
    EXPECT_EQ(quadrant(std::uint32_t(window.lastPickedPosition().x()),
                       std::uint32_t(window.lastPickedPosition().y())),
              1);

    // Fixed points reach the view.
    window.setFixedDensiPtsList({{QPointF(0.25, 0.25), QPointF(0.75, 0.75)}});
    EXPECT_EQ(view->fixedDensiPts().size(), 2);
}

TEST_F(CollectionWindowView, ExportWritesOneFileAndDropsASecondRequest)
{
    kVR_Tarvel_CollectionWindow window;
    window.resize(800, 600);
    window.show();
    window.setImageList({path});
    kVR_Tarvel_ImageMatcher *view = window.currentImageView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !view->imageSize().isEmpty() && !view->isLoading(); }));

    auto *exportButton = view->findChild<QPushButton *>(QStringLiteral("pbnExport"));
    ASSERT_NE(exportButton, nullptr);
    dialogs.saveAnswer = dir.filePath("first.tif");
    exportButton->click();
    // Chosen while the first export runs: dropped, with a message.
    dialogs.saveAnswer = dir.filePath("second.tif");
    exportButton->click();
    ASSERT_EQ(dialogs.informations.size(), 1);
    EXPECT_TRUE(dialogs.informations.first().contains(QStringLiteral("second.tif")));

    ASSERT_TRUE(waitUntil([&] { return !view->isExporting() && dialogs.informations.size() == 2; }));
    EXPECT_TRUE(dialogs.informations.last().contains(QStringLiteral("first.tif")))
        << qPrintable(dialogs.informations.last());
    EXPECT_TRUE(dialogs.warnings.isEmpty()) << qPrintable(dialogs.warnings.join('\n'));
    EXPECT_FALSE(QFile::exists(dir.filePath("second.tif")));
    Image exported;
    ASSERT_EQ(exported.load(dir.filePath("first.tif")), int(Image::loadDone));
    EXPECT_EQ(exported.pixels.width(), 64u);
    EXPECT_EQ(exported.pixels.height(), 48u);
    // The source is untouched and onto itself nothing is written.
    dialogs.saveAnswer = path;
    exportButton->click();
    ASSERT_EQ(dialogs.warnings.size(), 1);
    EXPECT_EQ(dialogs.warnings.first(), QStringLiteral("Cannot overwrite source image file!"));
}

TEST_F(CollectionWindowView, ARefusedSecondImageLeavesTheWindowsFormat)
{
    const QString cmyk = dir.filePath("cmyk.tif");
    ASSERT_TRUE(view_test::writeImage(cmyk, 10, 10, 4, 8,
                                      [](std::uint32_t, std::uint32_t, int c) { return 50u * c; }));
    kVR_Tarvel_CollectionWindow window;
    window.show();
    window.setImageList({path});
    kVR_Tarvel_ImageMatcher *first = window.currentImageView();
    ASSERT_TRUE(waitUntil([&] { return !first->imageSize().isEmpty() && !first->isLoading(); }));
    window.setImageList({cmyk});
    kVR_Tarvel_ImageMatcher *second = window.currentImageView();
    ASSERT_NE(first, second);
    ASSERT_TRUE(waitUntil([&] { return !dialogs.warnings.isEmpty() && !second->isLoading(); }));
    EXPECT_TRUE(dialogs.warnings.first().startsWith(QStringLiteral("Cannot use image cmyk.tif")));
    // A new tab whose first image is refused stays empty.
    EXPECT_TRUE(second->imageSize().isEmpty());
    EXPECT_EQ(window.channels(), 3);
    EXPECT_EQ(window.colorSpace(), 0x52474220u);
}

} // namespace

namespace {

// What the window's backing store holds in the place of a widget.
QImage storedPlace(QWidget *window, QWidget *widget)
{
    const QImage stored = tarvel_test::storedPixels(window);
    const qreal ratio = stored.devicePixelRatio();
    const QRect place(widget->mapTo(window, QPoint()), widget->size());
    return stored.copy(QRect(place.topLeft() * ratio, place.size() * ratio));
}

} // namespace

// The viewer of a picture larger than its place paints that picture alone
// as it changes; whatever the user does to the window and the tab, what the
// window holds in the viewer's place is what a full repaint of the window
// (under the viewer too) paints there: no pixels of an earlier picture or
// size are left.
TEST_F(CollectionWindowView, TheViewerLeavesNoStalePixelsAsTheWindowChanges)
{
    const QString large = dir.filePath("large.tif");
    ASSERT_TRUE(view_test::writeImage(
        large, 1600, 1200, 3, 8,
        [](std::uint32_t x, std::uint32_t y, int c) {
            return std::uint32_t(colours[quadrant(x / 25, y / 25)][c]);
        },
        kVR_Color_builtinProfileData(3)));
    kVR_Tarvel_CollectionWindow window;
    window.resize(1000, 800);
    window.show();
    window.setImageList({large, path});
    ASSERT_EQ(window.imageViews().size(), 2);
    QTabWidget *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabImages"));
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(0);
    kVR_Tarvel_ImageMatcher *view = window.currentImageView();
    auto *viewer = view->findChild<kVR_Tarvel_ImageViewer *>(QStringLiteral("lblImage"));
    ASSERT_NE(viewer, nullptr);
    const auto settled = [&] {
        return waitUntil([&] {
            for (kVR_Tarvel_ImageMatcher *v : window.imageViews())
                if (v->isLoading() || (v->isVisible() && v->isRendering()))
                    return false;
            return !view->resultImage().isNull();
        });
    };
    ASSERT_TRUE(settled());
    using Step = std::function<void()>;
    const struct
    {
        const char *what;
        Step step;
        // Whether the picture covers the viewer: 1, 0, or -1 where either.
        int covers;
    } steps[] = {
        {"zoomed to 100 %",
         [&] { view->findChild<QPushButton *>(QStringLiteral("pbnZoom100"))->click(); }, 1},
        {"window widened", [&] { window.resize(1300, 900); }, 1},
        {"gamut warning shown", [&] { window.setShowGamutWarning(true); }, 1},
        {"another tab and back",
         [&] {
             tabs->setCurrentIndex(1);
             QCoreApplication::processEvents();
             tabs->setCurrentIndex(0);
         },
         1},
        {"window narrowed", [&] { window.resize(900, 700); }, 1},
        {"whole image shown",
         [&] { view->findChild<QPushButton *>(QStringLiteral("pbnZoomFull"))->click(); }, -1},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        s.step();
        ASSERT_TRUE(settled());
        tarvel_test::runEventsFor(200);
        // A rendering that came in last is on the screen before the window
        // is looked at: what is compared is what the paints left.
        ASSERT_TRUE(settled());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        if (s.covers >= 0)
            EXPECT_EQ(viewer->testAttribute(Qt::WA_OpaquePaintEvent), s.covers == 1);
        const QImage shown = storedPlace(&window, viewer);
        ASSERT_FALSE(shown.isNull());
        // The full repaint paints what lies under the viewer as well.
        const bool opaque = viewer->testAttribute(Qt::WA_OpaquePaintEvent);
        viewer->setAttribute(Qt::WA_OpaquePaintEvent, false);
        window.repaint();
        viewer->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
        EXPECT_TRUE(shown == storedPlace(&window, viewer));
    }
}

// Several images added at once (one Add, one restore): the collection's
// format is decided in tab order, whichever load ends first.
#include "app/kVR_Tarvel_CollectionWindow.h"

#include "SrgbScreenTest.h"

#include "imageview/ImageMatcherTestSupport.h"
#include "imageview/kVR_Tarvel_ImageMatcher.h"

#include "common/Watchdog.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using tarvel_test::waitUntil;

constexpr std::uint32_t rgb = 0x52474220u;
constexpr std::uint32_t cmyk = 0x434D594Bu;

class ArrivalOrder : public SrgbScreenTest
{
protected:
    QString image(const char *name, int w, int h, int channels)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(view_test::writeImage(path, w, h, channels, 16,
                                          [](std::uint32_t x, std::uint32_t y, int c) {
                                              return (x * 131 + y * 17 + c * 4099) & 0xFFFF;
                                          }));
        return path;
    }
    // Counts the ends of the window's loads (connected before any can end).
    struct Ends
    {
        explicit Ends(const kVR_Tarvel_CollectionWindow &w)
        {
            for (kVR_Tarvel_ImageMatcher *view : w.imageViews())
                QObject::connect(view, &kVR_Tarvel_ImageMatcher::loadEnded, [this]() { ++count; });
        }
        int count = 0;
    };
    view_test::Dialogs dialogs;
};

TEST_F(ArrivalOrder, TheFirstTabDecidesEvenWhenItsLoadEndsLast)
{
    // The first image is large (its load ends well after the second's).
    const QString big = image("big-cmyk.tif", 2400, 1800, 4);
    const QString small = image("small-rgb.tif", 8, 8, 3);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        dialogs.warnings.clear();
        kVR_Tarvel_CollectionWindow w;
        w.setImageList({big, small});
        ASSERT_EQ(w.imageViews().size(), 2);
        Ends ends(w);
        ASSERT_TRUE(waitUntil([&] { return ends.count == 2; }, 60000));
        EXPECT_EQ(w.colorSpace(), cmyk);
        EXPECT_EQ(w.channels(), 4);
        kVR_Tarvel_ImageMatcher *first = w.imageViews().at(0);
        kVR_Tarvel_ImageMatcher *second = w.imageViews().at(1);
        EXPECT_FALSE(first->isRefusedForFormat());
        EXPECT_FALSE(first->imageSize().isEmpty());
        EXPECT_TRUE(second->isRefusedForFormat());
        EXPECT_TRUE(second->imageSize().isEmpty());
        ASSERT_EQ(dialogs.warnings.size(), 1);
        EXPECT_TRUE(dialogs.warnings.first().contains(QStringLiteral("small-rgb.tif")));

        // The refused tab stays empty in this session but is not stored; the
        // current tab (the refused one) is stored as the one before it.
        EXPECT_EQ(w.currentImageView(), second);
        const kVR_Tarvel_CollectionWindow::StoredTabs stored = w.storedTabs();
        EXPECT_EQ(stored.paths, QStringList{big});
        EXPECT_EQ(stored.recipes.size(), 1);
        EXPECT_EQ(stored.fixedPoints.size(), 1);
        EXPECT_EQ(stored.currentIndex, 0);
        EXPECT_EQ(w.imageList(), QStringList({big, small}));
    }
}

TEST_F(ArrivalOrder, AFailedEarlierTabDoesNotBlock)
{
    const QString small = image("small-rgb.tif", 8, 8, 3);
    const QString cmykImage = image("cmyk.tif", 8, 8, 4);
    kVR_Tarvel_CollectionWindow w;
    w.setImageList({dir.filePath("missing.tif"), small, cmykImage});
    ASSERT_EQ(w.imageViews().size(), 3);
    Ends ends(w);
    ASSERT_TRUE(waitUntil([&] { return ends.count == 3; }, 60000));
    EXPECT_EQ(w.colorSpace(), rgb);
    EXPECT_FALSE(w.imageViews().at(1)->imageSize().isEmpty());
    EXPECT_TRUE(w.imageViews().at(2)->isRefusedForFormat());
    EXPECT_FALSE(w.imageViews().at(0)->isRefusedForFormat()); // unreadable, not refused
    // A missing or unreadable file is stored as before; the refused one not.
    const QStringList expected{dir.filePath("missing.tif"), small};
    EXPECT_EQ(w.storedTabs().paths, expected);

    // A tab deleted while it waits does not block the ones after it.
    kVR_Tarvel_CollectionWindow other;
    const QString big = image("big-rgb.tif", 2400, 1800, 3);
    other.setImageList({big, small, cmykImage});
    other.setCurrentImageIndex(0);
    QMetaObject::invokeMethod(&other, "catchDeleteTab");
    ASSERT_EQ(other.imageViews().size(), 2);
    Ends otherEnds(other);
    ASSERT_TRUE(waitUntil([&] { return otherEnds.count == 2; }, 60000));
    EXPECT_EQ(other.colorSpace(), rgb);
    EXPECT_TRUE(other.imageViews().at(1)->isRefusedForFormat());
}

} // namespace

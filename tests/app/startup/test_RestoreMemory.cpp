// A restored session holds decoded images for the tabs shown and, beyond
// them, only within the memory budget; the other tabs keep their readings
// and read their image again when they are shown.
#include "StartUpFixture.h"

#include "common/Watchdog.h"
#include "imagefiles/ImageFixtures.h"
#include "imageview/kVR_Tarvel_FixedDensiListWidget.h"
#include "imageview/kVR_Tarvel_ImageMatcher.h"
#include "imageview/kVR_Tarvel_ImageMemory.h"
#include "imageview/kVR_Tarvel_LoadImageWorker.h"

#include <QTabWidget>

#include <cstdlib>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

using tarvel_test::waitUntil;
using View = kVR_Tarvel_ImageMatcher;
namespace Memory = kVR_Tarvel_ImageMemory;

class RestoreMemory : public StartUp
{
protected:
    void TearDown() override
    {
        StartUp::TearDown();
        Memory::setBudget(-1);
    }
    // A 16-bit RGB TIFF of w x h pixels, different per seed.
    static QString photo(int seed, int w, int h)
    {
        const QString path = tarvel_test::isolatedHomePath()
                             + QStringLiteral("/photos/photo%1.tif").arg(seed);
        QDir().mkpath(tarvel_test::isolatedHomePath() + QStringLiteral("/photos"));
        fixtures::TiffLayout layout;
        layout.width = std::uint32_t(w);
        layout.height = std::uint32_t(h);
        layout.samplesPerPixel = 3;
        layout.bitsPerSample = 16;
        layout.photometric = PHOTOMETRIC_RGB;
        layout.value = [seed](std::uint32_t x, std::uint32_t y, int c) {
            return (x * 300u + y * 170u + std::uint32_t(c) * 9000u + std::uint32_t(seed) * 977u)
                   % 65536u;
        };
        EXPECT_TRUE(fixtures::writeTiff(path, layout));
        return path;
    }
    // One stored collection of the images, each with two fixed points.
    static void storeSession(const QStringList &images)
    {
        store().clear();
        storeEntry(0, QStringLiteral("Shoot"), QRect(60, 60, 900, 700), images);
        const QString entry = QStringLiteral("collectionList/1/fixedDensiPtsList/");
        store().setValue(entry + "size", images.size());
        for (int k = 1; k <= images.size(); ++k) {
            const QString points = entry + QStringLiteral("%1/fixedDensiPts/").arg(k);
            store().setValue(points + "size", 2);
            store().setValue(points + "1/pt_x", 0.25);
            store().setValue(points + "1/pt_y", 0.5);
            store().setValue(points + "2/pt_x", 0.75);
            store().setValue(points + "2/pt_y", 0.25);
        }
        store().setValue("collectionList/size", 1);
        store().sync();
    }
    static bool arrived(const QList<View *> &views)
    {
        for (View *v : views)
            if (v->isLoading() || v->imageSize().isEmpty() || v->fixedPointReading(0).isEmpty()
                || v->fixedPointReading(1).isEmpty())
                return false;
        return true;
    }
    static qint64 held(const QList<View *> &views)
    {
        qint64 total = 0;
        for (View *v : views)
            total += v->imageBytes();
        return total;
    }
};

TEST_F(RestoreMemory, FiftyRestoredTabsOfWhichOneIsShownStayWithinTheBudget)
{
    const int w = 128, h = 96;
    const qint64 oneImage = qint64(w) * h * 3 * 2;
    QStringList images;
    for (int i = 0; i < 50; ++i)
        images << photo(i, w, h);
    storeSession(images);
    Memory::setBudget(3 * oneImage);

    kVR_Tarvel_MainApplication *a = start();
    ASSERT_EQ(a->collectionWindows().size(), 1);
    kVR_Tarvel_CollectionWindow *window = a->collectionWindows().first();
    const QList<View *> views = window->imageViews();
    ASSERT_EQ(views.size(), 50);
    ASSERT_TRUE(waitUntil([&] { return arrived(views); }, 180000));

    // Counted over the tabs: the shown one and at most two others hold
    // pixels; every tab has its size, Lab lists and readings.
    EXPECT_LE(held(views), 3 * oneImage);
    View *shown = window->currentImageView();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->imageBytes(), oneImage);
    std::vector<QVector<double>> readings;
    for (View *v : views) {
        SCOPED_TRACE(views.indexOf(v));
        EXPECT_EQ(v->imageSize(), QSize(w, h));
        EXPECT_FALSE(v->originalLabList().isEmpty());
        readings.push_back(v->fixedPointReading(0) + v->fixedPointReading(1));
    }

    // A hidden tab shown: it reads its image again, with the same readings;
    // the tab shown before gives its pixels back when the budget asks.
    QTabWidget *tabs = window->findChild<QTabWidget *>();
    ASSERT_TRUE(tabs);
    View *other = views.at(30) == shown ? views.at(31) : views.at(30);
    const int index = views.indexOf(other);
    EXPECT_EQ(other->imageBytes(), 0);
    tabs->setCurrentWidget(other);
    ASSERT_TRUE(waitUntil(
        [&] { return other->imageBytes() == oneImage && !other->isLoading()
                     && !other->isRendering() && !other->resultImage().isNull(); },
        120000));
    EXPECT_EQ(other->reloadsStarted(), 1);
    EXPECT_EQ(other->fixedPointReading(0) + other->fixedPointReading(1),
              readings[std::size_t(index)]);
    EXPECT_LE(held(views), 3 * oneImage);
    for (View *v : views)
        EXPECT_EQ(v->loadsStarted(), 1);
}

TEST_F(RestoreMemory, AQuitWhileARenderingRunsLetsItEndFirst)
{
    // A rendering of a large photograph still converting when the program
    // quits: the quit cancels it and waits for its thread, so nothing
    // converts while the process-wide engine state goes.
    storeSession({photo(1, 3000, 2000)});
    kVR_Tarvel_MainApplication *a = start();
    ASSERT_EQ(a->collectionWindows().size(), 1);
    View *view = a->collectionWindows().first()->currentImageView();
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitUntil([&] { return view->isRendering(); }, 120000));
    EXPECT_GT(View::workersRunning(), 0);
    app.reset();
    EXPECT_EQ(View::workersRunning(), 0);
}

TEST_F(RestoreMemory, AQuitWhileImagesLoadCancelsAndWaitsForEveryLoad)
{
    // Loads queued and running in the pool when the program quits: the quit
    // cancels them and waits for them (and the arrivals they prepare), and
    // deletes their workers, before the application object is gone - so
    // none reads the engine's caches or the settings afterwards.
    QStringList images;
    for (int i = 0; i < 12; ++i)
        images << photo(i, 1200, 900);
    storeSession(images);
    kVR_Tarvel_MainApplication *a = start();
    ASSERT_EQ(a->collectionWindows().size(), 1);
    ASSERT_TRUE(waitUntil([] { return kVR_Tarvel_LoadImageWorker::loadsInPool() > 0; }, 120000));
    app.reset();
    EXPECT_EQ(kVR_Tarvel_LoadImageWorker::loadsInPool(), 0);
    EXPECT_EQ(kVR_Tarvel_LoadImageWorker::loadsRunningInPool(), 0);
    EXPECT_EQ(View::workersRunning(), 0);

    // The next program loads as usual.
    a = start();
    ASSERT_EQ(a->collectionWindows().size(), 1);
    View *view = a->collectionWindows().first()->currentImageView();
    ASSERT_TRUE(view);
    EXPECT_TRUE(waitUntil(
        [&] { return !view->isLoading() && view->imageSize() == QSize(1200, 900); }, 120000));
}

// What a restore of many photographs costs beside the pixels it holds: the
// spectral CSV, the same for every tab, is written once; the pixels the
// budget takes back are freed off the GUI thread; and freed images go back
// to the system (the program sets the allocator up as it starts).
TEST_F(RestoreMemory, ARestoreWritesTheSameCsvOnceAndFreesReleasedPixelsOffTheGuiThread)
{
    const int w = 160, h = 120;
    const qint64 oneImage = qint64(w) * h * 3 * 2;
    QStringList images;
    for (int i = 0; i < 20; ++i)
        images << photo(i, w, h);
    storeSession(images);
    Memory::setBudget(2 * oneImage);
    Memory::waitForLetGo();
    const int csvWrites = kVR_Tarvel_FixedDensiListWidget::fileWrites();
    const int handed = Memory::letGoCount();
    const int releases = Memory::releases();

    kVR_Tarvel_MainApplication *a = start();
    ASSERT_EQ(a->collectionWindows().size(), 1);
    const QList<View *> views = a->collectionWindows().first()->imageViews();
    ASSERT_EQ(views.size(), 20);
    ASSERT_TRUE(waitUntil([&] { return arrived(views); }, 180000));
    tarvel_test::runEventsFor(200);
    Memory::waitForLetGo();

    EXPECT_EQ(kVR_Tarvel_FixedDensiListWidget::fileWrites() - csvWrites, 1);
    const int released = Memory::releases() - releases;
    EXPECT_GE(released, 17);
    EXPECT_EQ(Memory::letGoCount() - handed, released);
    EXPECT_LE(held(views), 2 * oneImage);

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    // A block of an image's size made and freed in another thread, again
    // and again, is taken from the system each time. The C library marks
    // such a block in the size word before it (its second bit); the
    // library's totals would not tell, since the program's other threads
    // make and free blocks of their own meanwhile.
    const std::size_t size = 8 * 1024 * 1024;
    int direct = 0;
    std::thread load([&] {
        for (int round = 0; round < 3; ++round) {
            auto *block = static_cast<volatile char *>(std::malloc(size));
            if (!block)
                return;
            block[size / 2] = 1;
            const std::size_t sizeWord = reinterpret_cast<const std::size_t *>(
                const_cast<char *>(block))[-1];
            direct += (sizeWord & 2) != 0 ? 1 : 0;
            std::free(const_cast<char *>(block));
        }
    });
    load.join();
    EXPECT_EQ(direct, 3);
#endif
}

} // namespace

// A session of many tabs holds decoded images only within the memory budget
// beyond the tabs shown: the others give theirs back, keep what is small
// (size, colour space, profile, white balance, Lab lists, fixed points with
// their last readings) and read the image again when shown. Loads run in the
// shared pool of load threads, and nothing per pixel of an arrival runs on
// the GUI thread.
#include "ImageMatcherTestSupport.h"
#include "LabNumbers.h"

#include "imageview/kVR_Tarvel_ImageArrival.h"
#include "imageview/kVR_Tarvel_ImageMatcher.h"
#include "imageview/kVR_Tarvel_ImageMemory.h"
#include "imageview/kVR_Tarvel_ImageViewer.h"
#include "imageview/kVR_Tarvel_LoadImageWorker.h"

#include "common/Watchdog.h"
#include "engine/kVR_ColorConversion.h"
#include "engine/kVR_ColorLabEncoding.h"

#include <QPixmap>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

using tarvel_test::runEventsFor;
using tarvel_test::waitUntil;
using View = kVR_Tarvel_ImageMatcher;
namespace Memory = kVR_Tarvel_ImageMemory;
using view_test::labNumbers;

// The allocator is set up as the process starts, as the program sets it up
// before its threads run: the C library takes the bound on its heaps only
// until it has made its ninth, and the tests before those of the allocator
// start many threads in this process.
const bool allocatorSetUpAtStart = Memory::setUpAllocator();

class ImageMemory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        view_test::setUpSettings();
        tabs = new QTabWidget(&host);
        auto *layout = new QVBoxLayout(&host);
        layout->addWidget(tabs);
        host.resize(900, 700);
    }
    void TearDown() override
    {
        // Renderings and loads end before the views go: a test process
        // that ends while a worker still converts would take the
        // engine's objects away under it.
        waitUntil(
            [&] {
                for (View *v : views)
                    if (v->isRendering() || v->isLoading())
                        return false;
                return true;
            },
            120000);
        qDeleteAll(views);
        views.clear();
        Memory::setBudget(-1);
    }
    // An image of w x h pixels, 16-bit RGB (white balance applies) or 8-bit,
    // different per seed.
    QString writeImage(int seed, int w, int h, int bits)
    {
        const QString path = dir.filePath(QStringLiteral("image%1.tif").arg(seed));
        const std::uint32_t most = bits == 16 ? 65535u : 255u;
        EXPECT_TRUE(view_test::writeImage(
            path, w, h, 3, bits, [seed, most](std::uint32_t x, std::uint32_t y, int c) {
                return (x * (7u + std::uint32_t(seed)) + y * 13u
                        + std::uint32_t(c) * (40u + 30u * std::uint32_t(seed)))
                       * (most / 255u) % (most + 1u);
            }));
        return path;
    }
    View *addView(const QString &path, const QList<QPointF> &points = {{0.25, 0.5}, {0.75, 0.25}})
    {
        View *view = new View(&host);
        tabs->addTab(view, QString::number(views.size()));
        views << view;
        view->setImagePath(path, false);
        view->setFixedDensiPts(points);
        return view;
    }
    bool allArrived()
    {
        return waitUntil(
            [&] {
                for (View *v : views)
                    if (v->isLoading() || v->imageSize().isEmpty())
                        return false;
                return true;
            },
            120000);
    }
    static QImage shown(View *view)
    {
        const auto *viewer = view->findChild<kVR_Tarvel_ImageViewer *>(QStringLiteral("lblImage"));
        const QPixmap pixmap = viewer ? viewer->pixmap(Qt::ReturnByValue) : QPixmap();
        return pixmap.isNull() ? QImage() : pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The view is shown, rendered, and its fixed points have read.
    bool settledShown(View *view)
    {
        return waitUntil(
            [&] {
                if (view->isLoading() || view->isRendering() || view->isImageReleased()
                    || view->resultImage().isNull() || shown(view).isNull())
                    return false;
                for (int i = 0; i < view->fixedDensiPts().size(); ++i)
                    if (view->fixedPointReading(i).isEmpty())
                        return false;
                return true;
            },
            120000);
    }
    static qint64 bytesHeld(const QList<View *> &list)
    {
        qint64 total = 0;
        for (View *v : list)
            total += v->imageBytes();
        return total;
    }

    QTemporaryDir dir;
    view_test::Dialogs dialogs;
    view_test::Host host;
    QTabWidget *tabs = nullptr;
    QList<View *> views;
};

TEST_F(ImageMemory, FiftyTabsOfWhichOneIsShownHoldPixelsOnlyWithinTheBudget)
{
    const int w = 120, h = 80;
    const qint64 oneImage = qint64(w) * h * 3 * 2;
    Memory::setBudget(4 * oneImage);
    const int runningBefore = kVR_Tarvel_LoadImageWorker::mostLoadsRunningInPool();
    for (int i = 0; i < 50; ++i)
        addView(writeImage(i, w, h, 16));
    host.show();
    ASSERT_TRUE(allArrived());
    runEventsFor(200);

    // Counted over the views themselves, not through the budget's books.
    EXPECT_LE(bytesHeld(views), 4 * oneImage);
    EXPECT_EQ(Memory::heldBytes(), bytesHeld(views));
    EXPECT_LE(Memory::viewsHolding(), 4);
    View *current = views.at(tabs->currentIndex());
    EXPECT_EQ(current->imageBytes(), oneImage);
    EXPECT_FALSE(current->isImageReleased());
    int released = 0;
    for (View *v : views) {
        SCOPED_TRACE(views.indexOf(v));
        // What is small stays with every tab.
        EXPECT_EQ(v->imageSize(), QSize(w, h));
        EXPECT_EQ(v->imageChannels(), 3);
        EXPECT_FALSE(v->originalLabList().isEmpty());
        EXPECT_FALSE(v->mappedLabList().isEmpty());
        EXPECT_EQ(v->fixedDensiPts().size(), 2);
        EXPECT_FALSE(v->fixedPointReading(0).isEmpty());
        EXPECT_FALSE(v->fixedPointReading(1).isEmpty());
        released += v->isImageReleased() ? 1 : 0;
        if (v->isImageReleased())
            EXPECT_EQ(v->imageBytes(), 0);
        // One load each, and none read again while not shown.
        EXPECT_EQ(v->loadsStarted(), 1);
        EXPECT_EQ(v->reloadsStarted(), 0);
    }
    EXPECT_GE(released, 46);
    // The loads ran a few at a time in the pool, not one thread each.
    EXPECT_GE(kVR_Tarvel_LoadImageWorker::poolSize(), 1);
    EXPECT_LE(kVR_Tarvel_LoadImageWorker::mostLoadsRunningInPool(),
              std::max(runningBefore, kVR_Tarvel_LoadImageWorker::poolSize()));
}

// Images that arrived and wait for the tabs before them (a window takes a
// batch in tab order) count in the budget: the tabs that hold theirs give
// them back to make room, and once taken in the waiting ones count as held.
TEST_F(ImageMemory, ArrivalsWaitingForTheTabsBeforeThemCountInTheBudget)
{
    const int w = 120, h = 80;
    const qint64 oneImage = qint64(w) * h * 3 * 2;
    Memory::setBudget(4 * oneImage);
    for (int i = 0; i < 6; ++i)
        addView(writeImage(i, w, h, 16));
    host.show();
    ASSERT_TRUE(allArrived());
    runEventsFor(200);
    ASSERT_EQ(Memory::viewsHolding(), 4);

    QList<View *> waiting;
    for (int i = 6; i < 9; ++i) {
        View *view = new View(&host);
        view->setHoldArrival(true);
        tabs->addTab(view, QString::number(views.size()));
        views << view;
        waiting << view;
        view->setImagePath(writeImage(i, w, h, 16), false);
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            for (View *v : waiting)
                if (v->isLoading() || v->heldArrivalBytes() != oneImage)
                    return false;
            return true;
        },
        120000));
    qint64 waitingBytes = 0;
    for (View *v : waiting)
        waitingBytes += v->heldArrivalBytes();
    EXPECT_EQ(Memory::waitingBytes(), waitingBytes);
    // Counted over the views themselves: the shown one and one more hold
    // theirs beside the three waiting.
    EXPECT_LE(bytesHeld(views) + waitingBytes, 4 * oneImage);
    EXPECT_EQ(views.at(tabs->currentIndex())->imageBytes(), oneImage);

    for (View *v : waiting)
        v->setHoldArrival(false);
    runEventsFor(200);
    EXPECT_EQ(Memory::waitingBytes(), 0);
    EXPECT_LE(bytesHeld(views), 4 * oneImage);
    for (View *v : waiting) {
        SCOPED_TRACE(views.indexOf(v));
        EXPECT_EQ(v->imageSize(), QSize(w, h));
        EXPECT_EQ(v->heldArrivalBytes(), 0);
    }
}

// The pixels a load has decoded count in the budget from its first rows, not
// only once they arrive: the tabs shown least recently give theirs back
// while the load runs, so the loads under way do not come on top of the
// budget. Whatever becomes of the load, its pixels stop counting as a
// load's.
TEST_F(ImageMemory, PixelsOfLoadsUnderWayCountInTheBudget)
{
    enum class End { TakenIn, PathReplaced, ReplacedTwiceFast, ViewGone };
    const struct
    {
        const char *name;
        End end;
        int holdingAfter;
    } cases[] = {
        {"taken in", End::TakenIn, 4},
        {"path replaced", End::PathReplaced, 4},
        {"path replaced twice fast", End::ReplacedTwiceFast, 4},
        {"view gone", End::ViewGone, 3},
    };
    const int w = 120, h = 80;
    const qint64 oneImage = qint64(w) * h * 3 * 2;
    int seed = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Memory::setBudget(4 * oneImage);
        for (int i = 0; i < 6; ++i)
            addView(writeImage(seed++, w, h, 16));
        host.show();
        ASSERT_TRUE(allArrived());
        runEventsFor(200);
        ASSERT_EQ(Memory::viewsHolding(), 4);
        ASSERT_EQ(Memory::decodingBytes(), 0);

        // The next load stops right after its pixels began to count.
        view_test::HeldLoad held;
        View *loading = addView(writeImage(seed++, w, h, 16));
        const bool counted = waitUntil([&] { return held.stopped(); }, 120000);
        EXPECT_TRUE(counted);
        EXPECT_EQ(Memory::decodingBytes(), oneImage);
        // A tab gave its image back for it while the load runs.
        EXPECT_TRUE(waitUntil([&] { return bytesHeld(views) + oneImage <= 4 * oneImage; }, 10000));
        EXPECT_EQ(Memory::viewsHolding(), 3);
        EXPECT_EQ(loading->imageBytes(), 0);

        switch (c.end) {
        case End::TakenIn:
            held.resume();
            ASSERT_TRUE(allArrived());
            EXPECT_EQ(loading->imageBytes(), oneImage);
            break;
        case End::PathReplaced:
            loading->setImagePath(writeImage(seed++, w, h, 16), false);
            held.resume();
            ASSERT_TRUE(allArrived());
            EXPECT_EQ(loading->imageBytes(), oneImage);
            break;
        case End::ReplacedTwiceFast: {
            // The first new path's load cancels the one held and waits for
            // it to end; the second path comes meanwhile.
            loading->setImagePath(writeImage(seed++, w, h, 16), false);
            runEventsFor(300);
            loading->setImagePath(writeImage(seed++, w, h, 16), false);
            held.resume();
            ASSERT_TRUE(allArrived());
            EXPECT_EQ(loading->imageBytes(), oneImage);
            break;
        }
        case End::ViewGone:
            views.removeAll(loading);
            delete loading;
            held.resume();
            ASSERT_TRUE(allArrived());
            break;
        }
        runEventsFor(200);
        EXPECT_TRUE(waitUntil([] { return Memory::decodingBytes() == 0; }, 10000));
        // Counted once, as a view's: the budget holds, and no tab gave its
        // image back for pixels counted twice.
        EXPECT_LE(bytesHeld(views), 4 * oneImage);
        EXPECT_EQ(Memory::viewsHolding(), c.holdingAfter);
        EXPECT_EQ(Memory::heldBytes(), bytesHeld(views));

        TearDown();
    }
}

TEST_F(ImageMemory, ATabShownAgainShowsTheSamePictureAndReadings)
{
    const int w = 150, h = 100;
    const qint64 oneImage = qint64(w) * h * 3 * 2;
    // Room for the shown tab only.
    Memory::setBudget(oneImage);
    for (int i = 0; i < 3; ++i)
        addView(writeImage(i, w, h, 16));
    host.show();
    ASSERT_TRUE(allArrived());
    View *first = views.at(0);
    ASSERT_TRUE(settledShown(first));
    const QImage picture = shown(first);
    const QImage proof = first->resultImage();
    const QVector<double> reading0 = first->fixedPointReading(0);
    const QVector<double> reading1 = first->fixedPointReading(1);
    const auto original = labNumbers(first->originalLabList());
    const auto mapped = labNumbers(first->mappedLabList());
    const QVector<double> factors = first->rgbFactor();
    ASSERT_EQ(reading0.size(), 2 + 3 + 9);

    tabs->setCurrentIndex(1);
    ASSERT_TRUE(settledShown(views.at(1)));
    ASSERT_TRUE(waitUntil([&] { return first->isImageReleased(); }));
    // Released, the hidden tab keeps its last readings and what is small.
    EXPECT_EQ(first->imageBytes(), 0);
    EXPECT_EQ(first->displayBytes(), 0);
    EXPECT_EQ(first->imageSize(), QSize(w, h));
    EXPECT_EQ(first->fixedPointReading(0), reading0);
    EXPECT_EQ(first->fixedPointReading(1), reading1);
    EXPECT_EQ(labNumbers(first->originalLabList()), original);
    EXPECT_EQ(labNumbers(first->mappedLabList()), mapped);
    EXPECT_EQ(first->rgbFactor(), factors);
    EXPECT_LE(bytesHeld(views), oneImage);

    // Shown again, it reads its image again and shows what it showed.
    const int reloads = first->reloadsStarted();
    tabs->setCurrentIndex(0);
    ASSERT_TRUE(settledShown(first));
    EXPECT_EQ(first->reloadsStarted(), reloads + 1);
    EXPECT_EQ(first->imageBytes(), oneImage);
    EXPECT_EQ(shown(first), picture);
    EXPECT_EQ(first->resultImage(), proof);
    runEventsFor(200);
    EXPECT_EQ(first->fixedPointReading(0), reading0);
    EXPECT_EQ(first->fixedPointReading(1), reading1);
    EXPECT_EQ(labNumbers(first->originalLabList()), original);
    EXPECT_EQ(labNumbers(first->mappedLabList()), mapped);
    EXPECT_EQ(first->fixedDensiPts().size(), 2);
    // The tab it replaced on screen gave its image back in turn.
    EXPECT_TRUE(waitUntil([&] { return views.at(1)->isImageReleased(); }));
    EXPECT_LE(bytesHeld(views), oneImage);
}

TEST_F(ImageMemory, APointAddedToAReleasedTabReadsWhenItIsShown)
{
    const int w = 90, h = 60;
    Memory::setBudget(qint64(w) * h * 3 * 2);
    addView(writeImage(0, w, h, 16));
    View *hidden = addView(writeImage(1, w, h, 16), {});
    host.show();
    ASSERT_TRUE(allArrived());
    ASSERT_TRUE(waitUntil([&] { return hidden->isImageReleased(); }));
    hidden->setFixedDensiPts({{0.5, 0.5}});
    runEventsFor(200);
    EXPECT_TRUE(hidden->fixedPointReading(0).isEmpty());
    tabs->setCurrentIndex(1);
    ASSERT_TRUE(settledShown(hidden));
    const QVector<double> reading = hidden->fixedPointReading(0);
    ASSERT_FALSE(reading.isEmpty());
    EXPECT_EQ(reading.at(0), 45.0);
    EXPECT_EQ(reading.at(1), 30.0);
}

TEST_F(ImageMemory, ArrivalsDoNoPerPixelWorkOnTheGuiThread)
{
    const int passes = kVR_Tarvel_ImageArrival::passesOnMainThread();
    for (int i = 0; i < 6; ++i)
        addView(writeImage(i, 200, 150, i % 2 ? 8 : 16));
    host.show();
    ASSERT_TRUE(allArrived());
    ASSERT_TRUE(settledShown(views.at(0)));
    EXPECT_EQ(kVR_Tarvel_ImageArrival::passesOnMainThread(), passes);

    // What the loads computed is what the view computes itself: the Lab
    // lists of another recipe and back, made on the GUI thread.
    for (View *v : views) {
        SCOPED_TRACE(views.indexOf(v));
        ASSERT_FALSE(v->originalLabList().isEmpty());
        const auto original = labNumbers(v->originalLabList());
        const auto mapped = labNumbers(v->mappedLabList());
        const kVR_Tarvel_ImageParameter recipe = v->imageParameter();
        kVR_Tarvel_ImageParameter other = recipe;
        other.setImageType(recipe.imageType() == 0 ? 1 : 0);
        v->setImageParameter(other, true);
        v->setImageParameter(recipe, true);
        EXPECT_EQ(labNumbers(v->originalLabList()), original);
        EXPECT_EQ(labNumbers(v->mappedLabList()), mapped);
    }
    // The 16-bit images are white-balanced by their loads.
    EXPECT_NE(views.at(0)->rgbFactor(), (QVector<double>{1.0, 1.0, 1.0}));
    EXPECT_EQ(views.at(1)->rgbFactor(), (QVector<double>{1.0, 1.0, 1.0}));
}

// Given back by the budget on the GUI thread, the pixels are freed on the
// thread that lets go of them.
TEST_F(ImageMemory, ReleasedPixelsAreFreedOffTheGuiThread)
{
    const int w = 200, h = 150;
    const qint64 oneImage = qint64(w) * h * 3 * 2;
    Memory::setBudget(oneImage);
    Memory::waitForLetGo();
    const int releasesBefore = Memory::releases();
    const int handedBefore = Memory::letGoCount();
    const int freedBefore = Memory::freedByLetGo();
    for (int i = 0; i < 8; ++i)
        addView(writeImage(i, w, h, 16));
    host.show();
    ASSERT_TRUE(allArrived());
    runEventsFor(200);
    Memory::waitForLetGo();
    const int released = Memory::releases() - releasesBefore;
    EXPECT_GE(released, 6);
    EXPECT_LE(bytesHeld(views), oneImage);
    // Every released image went to the other thread; there it was freed
    // unless a load thread still held it for a moment (that one frees it).
    EXPECT_EQ(Memory::letGoCount() - handedBefore, released);
    EXPECT_GE(Memory::freedByLetGo() - freedBefore, 1);
    EXPECT_LE(Memory::freedByLetGo() - freedBefore, released);
}

// The window asks the shown view for its Lab lists at every arrival and
// rendering: they are made once while they stay the same, and not kept by
// a view that is not shown.
TEST_F(ImageMemory, AShownViewGivesTheSameLabListsUntilTheyChange)
{
    View *shownView = addView(writeImage(0, 120, 80, 16));
    View *hiddenView = addView(writeImage(1, 120, 80, 16));
    host.show();
    ASSERT_TRUE(allArrived());
    ASSERT_TRUE(settledShown(shownView));
    ASSERT_FALSE(hiddenView->isVisible());

    const QList<kVR_ColorimetryIF::LabColor> first = shownView->originalLabList();
    const QList<kVR_ColorimetryIF::LabColor> mapped = shownView->mappedLabList();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(shownView->originalLabList().isSharedWith(first));
    EXPECT_TRUE(shownView->mappedLabList().isSharedWith(mapped));
    EXPECT_FALSE(hiddenView->originalLabList().isSharedWith(hiddenView->originalLabList()));

    // Another recipe gives other lists, then the first values again.
    const kVR_Tarvel_ImageParameter recipe = shownView->imageParameter();
    kVR_Tarvel_ImageParameter other = recipe;
    other.setUseOutputProfile(!recipe.useOutputProfile());
    other.setOutputType(recipe.outputType() == 1 ? 0 : 1);
    shownView->setImageParameter(other, true);
    EXPECT_FALSE(shownView->originalLabList().isSharedWith(first));
    shownView->setImageParameter(recipe, true);
    EXPECT_EQ(labNumbers(shownView->originalLabList()), labNumbers(first));
    EXPECT_EQ(labNumbers(shownView->mappedLabList()), labNumbers(mapped));

    // Hidden, it lets them go; shown again, it gives the same values.
    tabs->setCurrentIndex(1);
    ASSERT_TRUE(settledShown(hiddenView));
    runEventsFor(100);
    const QList<kVR_ColorimetryIF::LabColor> again = shownView->originalLabList();
    EXPECT_FALSE(again.isSharedWith(shownView->originalLabList()));
    EXPECT_EQ(labNumbers(again), labNumbers(first));
}

// As a view is shown, its lists are unpacked on another thread meanwhile:
// the first asking takes them instead of unpacking them on the GUI thread.
// Lists that change before that asking are given as they are then.
TEST_F(ImageMemory, AViewBeingShownHasItsListsUnpackedOffTheGuiThread)
{
    using LabList = kVR_Tarvel_ImageArrival::LabList;
    View *first = addView(writeImage(0, 120, 80, 16));
    View *second = addView(writeImage(1, 120, 80, 16));
    host.show();
    ASSERT_TRUE(allArrived());
    ASSERT_TRUE(settledShown(first));
    // Asked while hidden, the lists are made anew each time.
    const std::vector<double> secondOriginal = labNumbers(second->originalLabList());
    const std::vector<double> secondMapped = labNumbers(second->mappedLabList());
    ASSERT_FALSE(secondOriginal.empty());

    // Held tabs, then a tab that gave its image back and reads it again.
    std::vector<double> firstOriginal;
    for (View *shownView : {second, first, second, first}) {
        const bool released = shownView == first && !firstOriginal.empty();
        if (released) {
            Memory::setBudget(1);
            ASSERT_TRUE(first->isImageReleased());
        }
        tabs->setCurrentIndex(tabs->indexOf(shownView));
        Memory::waitForLetGo();
        const int before = LabList::unpacksOnMainThread();
        const QList<kVR_ColorimetryIF::LabColor> original = shownView->originalLabList();
        const QList<kVR_ColorimetryIF::LabColor> mapped = shownView->mappedLabList();
        EXPECT_EQ(LabList::unpacksOnMainThread(), before);
        EXPECT_TRUE(shownView->originalLabList().isSharedWith(original));
        if (shownView == second) {
            EXPECT_EQ(labNumbers(original), secondOriginal);
            EXPECT_EQ(labNumbers(mapped), secondMapped);
        } else if (released) {
            EXPECT_EQ(labNumbers(original), firstOriginal);
        } else {
            firstOriginal = labNumbers(original);
        }
        ASSERT_TRUE(settledShown(shownView));
        EXPECT_EQ(labNumbers(shownView->originalLabList()), labNumbers(original));
        runEventsFor(50);
    }
    Memory::setBudget(-1);

    // Another recipe while the lists are being unpacked: the lists of the
    // new recipe are given, and the same once shown again.
    tabs->setCurrentIndex(tabs->indexOf(first));
    ASSERT_TRUE(settledShown(first));
    runEventsFor(50);
    // Proofs on a press, whose gamut the image's colours leave.
    kVR_Tarvel_ImageParameter other = second->imageParameter();
    other.setUseOutputProfile(true);
    other.setOutputProfilePath(
        QStringLiteral(TARVEL_SOURCE_DIR "/Resources/profiles/coated-offset-FOGRA39.icc"));
    other.setOutputType(1);
    other.setOutputRenderIntent(1);
    tabs->setCurrentIndex(tabs->indexOf(second));
    second->setImageParameter(other, false);
    const std::vector<double> changed = labNumbers(second->mappedLabList());
    EXPECT_NE(changed, secondMapped);
    ASSERT_TRUE(settledShown(second));
    tabs->setCurrentIndex(tabs->indexOf(first));
    ASSERT_TRUE(settledShown(first));
    runEventsFor(50);
    tabs->setCurrentIndex(tabs->indexOf(second));
    Memory::waitForLetGo();
    EXPECT_EQ(labNumbers(second->mappedLabList()), changed);
    EXPECT_EQ(labNumbers(second->originalLabList()), secondOriginal);
}

// References and jobs are done with on the thread, in the order they came;
// a job's own references go there with it.
TEST(ImageMemoryLetGo, LetsGoOfReferencesAndRunsJobsOnAThreadOfItsOwnInOrder)
{
    const std::thread::id gui = std::this_thread::get_id();
    std::vector<std::thread::id> where(4);
    std::vector<int> order;
    const int before = Memory::letGoCount();
    auto note = [&where, &order](int i) {
        where[std::size_t(i)] = std::this_thread::get_id();
        order.push_back(i);
    };
    for (int i = 0; i < 3; ++i) {
        if (i == 1) {
            std::shared_ptr<int> jobs(new int(3), [note](int *p) {
                note(*p);
                delete p;
            });
            Memory::runLater([note, jobs = std::move(jobs)] { note(1); });
            continue;
        }
        std::shared_ptr<int> held(new int(i), [note](int *p) {
            note(*p);
            delete p;
        });
        Memory::letGoLater(std::move(held));
    }
    // One kept elsewhere is not freed there.
    auto kept = std::make_shared<int>(7);
    Memory::waitForLetGo();
    EXPECT_EQ(Memory::letGoCount() - before, 3);
    const int freed = Memory::freedByLetGo();
    Memory::letGoLater(kept);
    Memory::letGoLater(nullptr);
    Memory::runLater(nullptr);
    Memory::waitForLetGo();
    EXPECT_EQ(Memory::letGoCount() - before, 4);
    EXPECT_EQ(Memory::freedByLetGo() - freed, 0);
    EXPECT_EQ(kept.use_count(), 1);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 3, 2}));
    for (const std::thread::id &id : where) {
        EXPECT_NE(id, gui);
        EXPECT_NE(id, std::thread::id());
    }
}

// Once done, the thread stays a moment for more (a tab switch hands over
// several things within moments), then ends: at rest no thread is kept.
TEST(ImageMemoryLetGo, TheThreadStaysAMomentForMoreThenEnds)
{
    auto ended = [] {
        return waitUntil([] { return !Memory::letGoThreadRuns(); }, 20000);
    };
    Memory::setLetGoLinger(0);
    Memory::waitForLetGo();
    ASSERT_TRUE(ended());
    // Long enough that nothing here outlasts it on a loaded machine.
    Memory::setLetGoLinger(60000);
    const int started = Memory::letGoThreadsStarted();
    std::thread::id first, second;
    Memory::letGoLater(std::shared_ptr<int>(new int(1), [&first](int *p) {
        first = std::this_thread::get_id();
        delete p;
    }));
    Memory::waitForLetGo();
    EXPECT_TRUE(Memory::letGoThreadRuns());
    Memory::letGoLater(std::shared_ptr<int>(new int(2), [&second](int *p) {
        second = std::this_thread::get_id();
        delete p;
    }));
    Memory::waitForLetGo();
    EXPECT_EQ(Memory::letGoThreadsStarted() - started, 1);
    EXPECT_EQ(first, second);
    // A shorter moment counts at once; then the thread ends.
    Memory::setLetGoLinger(50);
    EXPECT_TRUE(ended());
    // The next reference starts a thread again.
    Memory::letGoLater(std::make_shared<int>(3));
    Memory::waitForLetGo();
    EXPECT_EQ(Memory::letGoThreadsStarted() - started, 2);
    Memory::setLetGoLinger(1000);
}

// Freed images go back to the system: a block of an image's size, made and
// freed in a load thread again and again, is taken from the system each
// time instead of staying in that thread's heap after the first.
TEST(ImageMemoryAllocator, LargeBlocksAreTakenFromAndGivenBackToTheSystem)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator stands in for the C library's";
#elif defined(__GLIBC__)
    ASSERT_TRUE(Memory::setUpAllocator());
    const std::size_t size = 8 * 1024 * 1024;
    int direct = 0, givenBack = 0;
    std::thread load([&] {
        for (int round = 0; round < 4; ++round) {
            const std::size_t before = mallinfo2().hblkhd;
            auto *block = static_cast<volatile char *>(std::malloc(size));
            ASSERT_NE(block, nullptr);
            block[0] = 1;
            block[size - 1] = 2;
            direct += mallinfo2().hblkhd >= before + size ? 1 : 0;
            std::free(const_cast<char *>(block));
            givenBack += mallinfo2().hblkhd < before + size ? 1 : 0;
        }
    });
    load.join();
    EXPECT_EQ(direct, 4);
    EXPECT_EQ(givenBack, 4);
#else
    GTEST_SKIP() << "the C library's allocator is not set up here";
#endif
}

// Threads that come and go share a bounded number of heaps: many threads
// allocating at once add no heaps beyond mostHeaps().
TEST(ImageMemoryAllocator, ManyThreadsShareABoundedNumberOfHeaps)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator stands in for the C library's";
#elif defined(__GLIBC__)
    ASSERT_TRUE(allocatorSetUpAtStart);
    // The heaps the C library reports, the main one too.
    const auto heaps = [] {
        char *text = nullptr;
        std::size_t size = 0;
        FILE *out = open_memstream(&text, &size);
        if (!out)
            return -1;
        malloc_info(0, out);
        std::fclose(out);
        const std::string info(text, size);
        std::free(text);
        int n = 0;
        for (std::size_t at = info.find("<heap nr="); at != std::string::npos;
             at = info.find("<heap nr=", at + 1))
            ++n;
        return n;
    };
    const int before = heaps();
    ASSERT_GE(before, 1);
    const int threads = 8 * std::max(2, int(std::thread::hardware_concurrency()));
    std::mutex mutex;
    std::condition_variable allIn;
    int in = 0;
    int counted = -1;
    std::vector<std::thread> running;
    for (int i = 0; i < threads; ++i)
        running.emplace_back([&] {
            // Held while every thread holds its own (written, so that the
            // compiler keeps it).
            auto *block = static_cast<volatile char *>(std::malloc(1000));
            if (block)
                block[0] = 1;
            std::unique_lock<std::mutex> lock(mutex);
            ++in;
            allIn.notify_all();
            allIn.wait(lock, [&] { return counted >= 0; });
            std::free(const_cast<char *>(block));
        });
    {
        std::unique_lock<std::mutex> lock(mutex);
        allIn.wait(lock, [&] { return in == threads; });
        counted = heaps();
        allIn.notify_all();
    }
    for (std::thread &t : running)
        t.join();
    EXPECT_LE(counted, std::max(before, Memory::mostHeaps()));
    EXPECT_GE(Memory::mostHeaps(), 2);
#else
    GTEST_SKIP() << "the C library's allocator is not set up here";
#endif
}

// The Lab lists every tab keeps hold the 16 bits per value they are made of
// and give the values computed from them.
TEST(ImageMemoryLabList, KeepsSixBytesPerSampleAndGivesTheValuesOfItsEncoding)
{
    const double d50[3] = {0.96422, 1.0, 0.82521};
    const std::vector<std::uint16_t> xyz = {0,     0,     0,     31595, 32768, 27041,
                                            12000, 15000, 9000,  65535, 65535, 65535};
    kVR_Tarvel_ImageArrival::LabList list;
    EXPECT_TRUE(list.isEmpty());
    list.appendXyz16(xyz.data(), 2);
    list.appendXyz16(xyz.data() + 6, 2);
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list.bytes(), 4 * 6);
    const QList<kVR_ColorimetryIF::LabColor> all = list.toList();
    ASSERT_EQ(all.size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const double v[3] = {xyz[std::size_t(3 * i)] / 32768.0, xyz[std::size_t(3 * i + 1)] / 32768.0,
                             xyz[std::size_t(3 * i + 2)] / 32768.0};
        const kVR_ColorimetryIF::LabColor expected = kVR_Color_xyzToLab(v, d50);
        EXPECT_EQ(list.at(i).L, expected.L);
        EXPECT_EQ(list.at(i).a, expected.a);
        EXPECT_EQ(list.at(i).b, expected.b);
        EXPECT_EQ(all.at(i).L, expected.L);
        EXPECT_EQ(all.at(i).b, expected.b);
    }
    EXPECT_NEAR(list.at(1).L, 100.0, 0.01);

    kVR_Tarvel_ImageArrival::LabList lab;
    const std::uint16_t encoded[3] = {0x8000, 0x8000, 0x8000};
    lab.appendLab16(encoded, 1);
    ASSERT_EQ(lab.size(), 1);
    const kVR_ColorimetryIF::LabColor decoded = kVR_Color_decodeLab16(encoded);
    EXPECT_EQ(lab.at(0).L, decoded.L);
    EXPECT_EQ(lab.at(0).a, decoded.a);
    lab.clear();
    EXPECT_TRUE(lab.isEmpty());
    EXPECT_EQ(lab.bytes(), 0);
}

TEST(ImageMemoryBudget, DefaultIsAShareOfThePhysicalMemory)
{
    const qint64 mib = 1024 * 1024;
    const qint64 physical = Memory::physicalMemory();
    EXPECT_GT(physical, 0);
    const qint64 budget = Memory::defaultBudget();
    EXPECT_GE(budget, 128 * mib);
    EXPECT_LE(budget, 512 * mib);
    EXPECT_LE(budget, std::max<qint64>(128 * mib, physical / 32));
    EXPECT_EQ(budget, Memory::budgetFor(physical));
    Memory::setBudget(5 * mib);
    EXPECT_EQ(Memory::budget(), 5 * mib);
    Memory::setBudget(-1);
    EXPECT_EQ(Memory::budget(), budget);
}

// What the budget is on machines of common sizes. A machine sold with 8 GB
// tells the system somewhat less than 8 GiB (the firmware and the kernel
// keep their part): its budget is a little under 256 MiB.
TEST(ImageMemoryBudget, OnMachinesOfCommonSizes)
{
    const qint64 mib = 1024 * 1024;
    const qint64 gib = 1024 * mib;
    const struct
    {
        qint64 physical;
        qint64 low, high;
    } cases[] = {
        {0, 256 * mib, 256 * mib},           // not known
        {2 * gib, 128 * mib, 128 * mib},     // small: the least
        {8 * gib, 256 * mib, 256 * mib},     // 8 GiB exactly
        {7800 * mib, 243 * mib, 244 * mib},  // what an 8 GB machine tells
        {16 * gib, 512 * mib, 512 * mib},    // 16 GiB
        {64 * gib, 512 * mib, 512 * mib},    // large: the most
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.physical / mib);
        const qint64 budget = Memory::budgetFor(c.physical);
        EXPECT_GE(budget, c.low);
        EXPECT_LE(budget, c.high);
    }
}

} // namespace

// A session of many tabs holds decoded images only within the memory budget
// beyond the tabs shown: the others give theirs back, keep what is small
// (size, colour space, profile, white balance, Lab lists, fixed points with
// their last readings) and read the image again when shown. Loads run in the
// shared pool of load threads, and nothing per pixel of an arrival runs on
// the GUI thread.
#include "ImageMatcherTestSupport.h"

#include "imageview/kVR_Tarvel_ImageArrival.h"
#include "imageview/kVR_Tarvel_ImageMatcher.h"
#include "imageview/kVR_Tarvel_ImageMemory.h"
#include "imageview/kVR_Tarvel_ImageViewer.h"
#include "imageview/kVR_Tarvel_LoadImageWorker.h"

#include "common/Watchdog.h"

#include <QPixmap>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using tarvel_test::runEventsFor;
using tarvel_test::waitUntil;
using View = kVR_Tarvel_ImageMatcher;
namespace Memory = kVR_Tarvel_ImageMemory;

// A Lab list as its numbers, to compare.
std::vector<double> numbers(const QList<kVR_ColorimetryIF::LabColor> &list)
{
    std::vector<double> out;
    for (const kVR_ColorimetryIF::LabColor &c : list) {
        out.push_back(c.L);
        out.push_back(c.a);
        out.push_back(c.b);
    }
    return out;
}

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
    const auto original = numbers(first->originalLabList());
    const auto mapped = numbers(first->mappedLabList());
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
    EXPECT_EQ(numbers(first->originalLabList()), original);
    EXPECT_EQ(numbers(first->mappedLabList()), mapped);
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
    EXPECT_EQ(numbers(first->originalLabList()), original);
    EXPECT_EQ(numbers(first->mappedLabList()), mapped);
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
        const auto original = numbers(v->originalLabList());
        const auto mapped = numbers(v->mappedLabList());
        const kVR_Tarvel_ImageParameter recipe = v->imageParameter();
        kVR_Tarvel_ImageParameter other = recipe;
        other.setImageType(recipe.imageType() == 0 ? 1 : 0);
        v->setImageParameter(other, true);
        v->setImageParameter(recipe, true);
        EXPECT_EQ(numbers(v->originalLabList()), original);
        EXPECT_EQ(numbers(v->mappedLabList()), mapped);
    }
    // The 16-bit images are white-balanced by their loads.
    EXPECT_NE(views.at(0)->rgbFactor(), (QVector<double>{1.0, 1.0, 1.0}));
    EXPECT_EQ(views.at(1)->rgbFactor(), (QVector<double>{1.0, 1.0, 1.0}));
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
    Memory::setBudget(5 * mib);
    EXPECT_EQ(Memory::budget(), 5 * mib);
    Memory::setBudget(-1);
    EXPECT_EQ(Memory::budget(), budget);
}

} // namespace

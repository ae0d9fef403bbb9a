#include "imageview/kVR_Tarvel_LoadImageWorker.h"
#include "imageview/kVR_Tarvel_ImageMemory.h"

#include "imagefiles/ImageFixtures.h"
#include "imagefiles/MeasurementText.h"

#include "app/core/kVR_Tarvel_AccessLimiter.h"
#include "app/core/kVR_Tarvel_Application.h"
#include "app/core/kVR_Tarvel_RawGate.h"
#include "common/Watchdog.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using tarvel_test::waitUntil;
using Worker = kVR_Tarvel_LoadImageWorker;

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// What a worker reported, in order, as its owner in the GUI thread saw it.
struct Report
{
    enum Kind { progress, success, finished } kind;
    double fraction = 0.0;
    bool loaded = false;
    kVR_Tarvel_LoadedImage image;
};

class Owner : public QObject
{
public:
    std::vector<Report> reports;

    int count(Report::Kind kind) const
    {
        int n = 0;
        for (const Report &r : reports)
            n += r.kind == kind;
        return n;
    }
    bool isFinished() const { return count(Report::finished) > 0; }
    const Report *successReport() const
    {
        for (const Report &r : reports)
            if (r.kind == Report::success)
                return &r;
        return nullptr;
    }
};

class LoadImageWorkerTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    int baselineThreads = 0;
    const int defaultInterval = Worker::progressInterval();

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(rawGateLimiter()->count(), 0);
        baselineThreads = threadCount();
        // Every new whole percent of the reader is passed on, however fast
        // the small fixtures load.
        Worker::setProgressInterval(0);
    }

    void TearDown() override
    {
        Worker::setProgressInterval(defaultInterval);
        EXPECT_EQ(rawGateLimiter()->count(), 0);
        EXPECT_EQ(rawGateWaiting(), 0);
        // Every worker thread has ended and gone.
        EXPECT_TRUE(waitUntil([&] { return threadCount() <= baselineThreads; }))
            << threadCount() << " threads, " << baselineThreads << " before";
    }

    QString file(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }

    QString smallTiff(const char *name = "small.tif", std::uint32_t height = 3)
    {
        fixtures::TiffLayout layout;
        layout.height = height;
        layout.rowsPerStrip = 1;
        const QString path = file(name);
        EXPECT_TRUE(fixtures::writeTiff(path, layout));
        return path;
    }

    // A worker whose signals reach owner, with pointers that tell when the
    // worker and its thread are gone.
    struct Started
    {
        QPointer<Worker> worker;
        QPointer<QThread> thread;
        Worker::CancelFlag cancel;
    };

    // In the pool of load threads (inPool), the worker stays in this
    // thread, as a view's does, and goes through its event loop.
    Started start(Owner &owner, const QString &path, Worker::CancelFlag cancel = Worker::CancelFlag(),
                  const std::function<void(Worker *)> &beforeStart = {}, bool inPool = false)
    {
        Worker *worker = new Worker(path, cancel);
        QObject::connect(worker, &Worker::progress, &owner,
                         [&owner](double f) { owner.reports.push_back({Report::progress, f, false, {}}); });
        QObject::connect(worker, &Worker::success, &owner,
                         [&owner](bool ok, kVR_Tarvel_LoadedImage image) {
                             owner.reports.push_back({Report::success, 0.0, ok, std::move(image)});
                         });
        QObject::connect(worker, &Worker::finished, &owner,
                         [&owner] { owner.reports.push_back({Report::finished, 0.0, false, {}}); });
        if (beforeStart)
            beforeStart(worker);
        Started s{worker, nullptr, worker->cancelFlag()};
        if (inPool) {
            EXPECT_TRUE(worker->startInPool());
            return s;
        }
        // The worker may have finished and deleted itself once start()
        // returns; the thread lives until this thread's event loop runs.
        s.thread = worker->start();
        return s;
    }

    // Waits until the run has ended and both the worker and its thread
    // have deleted themselves.
    static void waitForEnd(const Owner &owner, const Started &s)
    {
        ASSERT_TRUE(waitUntil([&] { return owner.isFinished() && !s.worker && !s.thread; }))
            << "the load did not end";
    }

    // The order every run keeps: progress(0.0) first, fractions in 0..1,
    // success at most once and only after the progress reports, exactly one
    // finished() and that one last.
    static void expectWellFormed(const Owner &owner)
    {
        const std::vector<Report> &r = owner.reports;
        ASSERT_GE(r.size(), 2u);
        EXPECT_EQ(r.front().kind, Report::progress);
        EXPECT_EQ(r.front().fraction, 0.0);
        EXPECT_EQ(r.back().kind, Report::finished);
        EXPECT_EQ(owner.count(Report::finished), 1);
        EXPECT_LE(owner.count(Report::success), 1);
        for (const Report &x : r)
            if (x.kind == Report::progress) {
                EXPECT_GE(x.fraction, 0.0);
                EXPECT_LE(x.fraction, 1.0);
            }
        if (owner.count(Report::success)) {
            ASSERT_GE(r.size(), 3u);
            EXPECT_EQ(r[r.size() - 2].kind, Report::success);
            EXPECT_EQ(r[r.size() - 3].kind, Report::progress);
        }
    }

    static void expectLoaded(const Owner &owner)
    {
        expectWellFormed(owner);
        const Report *s = owner.successReport();
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->loaded);
        ASSERT_TRUE(s->image);
        EXPECT_EQ(owner.reports[owner.reports.size() - 3].fraction, 1.0);
        // The record comes without hooks into the worker that is gone.
        EXPECT_EQ(s->image->userPointer, nullptr);
        EXPECT_EQ(s->image->cancelQuery, nullptr);
        EXPECT_EQ(s->image->progressCallback, nullptr);
    }

    static void expectFailed(const Owner &owner)
    {
        expectWellFormed(owner);
        const Report *s = owner.successReport();
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(s->loaded);
        // At most the reason of the failure, never pixels.
        EXPECT_TRUE(!s->image || s->image->pixels.sampleType() == 0);
        EXPECT_EQ(owner.reports[owner.reports.size() - 3].fraction, 0.0);
    }

    // A cancelled run: progress(0.0) ... progress(0.0), finished(); no success.
    static void expectCancelled(const Owner &owner)
    {
        expectWellFormed(owner);
        EXPECT_EQ(owner.count(Report::success), 0);
        ASSERT_GE(owner.reports.size(), 2u);
        EXPECT_EQ(owner.reports[owner.reports.size() - 2].fraction, 0.0);
    }
};

TEST_F(LoadImageWorkerTest, ATiffLoadsWithoutTouchingTheGate)
{
    const QString path = smallTiff("small.tif", 6);
    // The gate is held elsewhere all along: a TIFF never waits for it.
    acquireRawGate();
    Owner owner;
    const Started s = start(owner, path);
    waitForEnd(owner, s);
    EXPECT_EQ(rawGateLimiter()->count(), 1);
    releaseRawGate();

    expectLoaded(owner);
    const Image &image = *owner.successReport()->image;
    EXPECT_EQ(image.pixels.width(), 4);
    EXPECT_EQ(image.pixels.height(), 6);
    EXPECT_EQ(image.pixels.channels(), 3);
    // The reader reported per strip before the final 1.0.
    EXPECT_GE(owner.count(Report::progress), 6);
}

TEST_F(LoadImageWorkerTest, TheReadersReportsReachTheOwnerOncePerPercentAndInterval)
{
    // A TIFF of 1000 strips: the reader reports 1000 times. The owner hears
    // each whole percent once at most, and with an interval longer than the
    // load only of its start and end.
    EXPECT_EQ(defaultInterval, 40);
    const QString path = smallTiff("thousand.tif", 1000);
    struct Case
    {
        int intervalMs;
        int fewestBetween, mostBetween;
    } cases[] = {{0, 99, 99}, {3600 * 1000, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.intervalMs);
        Worker::setProgressInterval(c.intervalMs);
        Owner owner;
        const Started s = start(owner, path);
        waitForEnd(owner, s);
        expectLoaded(owner);
        int between = 0;
        double last = 0.0;
        for (const Report &r : owner.reports) {
            if (r.kind != Report::progress || r.fraction == 0.0 || r.fraction == 1.0)
                continue;
            ++between;
            EXPECT_GT(r.fraction, last);
            last = r.fraction;
        }
        EXPECT_GE(between, c.fewestBetween);
        EXPECT_LE(between, c.mostBetween);
        // Start, the reports between, the reader's last row and the end.
        EXPECT_EQ(owner.count(Report::progress), between + 3);
    }
}

// A load kept quiet until a deadline sends no progress before it, nor its
// end's: a load within it reaches its owner as success and finished alone;
// a deadline passed already changes nothing.
TEST_F(LoadImageWorkerTest, AQuietLoadReportsNoProgressBeforeItsDeadline)
{
    const QString path = smallTiff("quiet.tif", 200);
    struct Case
    {
        const char *what;
        qint64 quietMs;
        bool reports;
    } cases[] = {{"quiet for an hour", 3600 * 1000, false}, {"deadline passed", 0, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Owner owner;
        QDeadlineTimer deadline(c.quietMs);
        const Started s = start(owner, path, Worker::CancelFlag(),
                                [deadline](Worker *w) { w->setQuietUntil(deadline); });
        waitForEnd(owner, s);
        const Report *success = owner.successReport();
        ASSERT_NE(success, nullptr);
        EXPECT_TRUE(success->loaded);
        if (c.reports) {
            expectLoaded(owner);
        } else {
            EXPECT_EQ(owner.count(Report::progress), 0);
            ASSERT_EQ(owner.reports.size(), 2u);
            EXPECT_EQ(owner.reports.back().kind, Report::finished);
        }
    }
}

TEST_F(LoadImageWorkerTest, LoadsInThePoolRunAFewAtATimeAndEndWellFormed)
{
    // More loads than the pool has threads: each reports as a load of its
    // own thread does, the pool runs at most its size at once, and every
    // worker deletes itself; the pool's threads end soon after.
    const int count = 3 * kVR_Tarvel_LoadImageWorker::poolSize() + 2;
    std::vector<std::unique_ptr<Owner>> owners;
    std::vector<QPointer<Worker>> workers;
    for (int i = 0; i < count; ++i) {
        const QString path = smallTiff(QStringLiteral("pool%1.tif").arg(i).toUtf8().constData(), 40);
        owners.push_back(std::make_unique<Owner>());
        Owner &owner = *owners.back();
        Worker *worker = new Worker(path);
        QObject::connect(worker, &Worker::progress, &owner,
                         [&owner](double f) { owner.reports.push_back({Report::progress, f, false, {}}); });
        QObject::connect(worker, &Worker::success, &owner,
                         [&owner](bool ok, kVR_Tarvel_LoadedImage image) {
                             owner.reports.push_back({Report::success, 0.0, ok, std::move(image)});
                         });
        QObject::connect(worker, &Worker::finished, &owner,
                         [&owner] { owner.reports.push_back({Report::finished, 0.0, false, {}}); });
        workers.emplace_back(worker);
        ASSERT_TRUE(worker->startInPool());
        EXPECT_FALSE(worker->startInPool());
    }
    ASSERT_TRUE(waitUntil([&] {
        for (std::size_t i = 0; i < owners.size(); ++i)
            if (!owners[i]->isFinished() || workers[i])
                return false;
        return true;
    }));
    for (const auto &owner : owners)
        expectLoaded(*owner);
    EXPECT_LE(kVR_Tarvel_LoadImageWorker::mostLoadsRunningInPool(),
              kVR_Tarvel_LoadImageWorker::poolSize());
    EXPECT_EQ(kVR_Tarvel_LoadImageWorker::loadsRunningInPool(), 0);
    // Every worker gave its room back when it went.
    EXPECT_EQ(kVR_Tarvel_LoadImageWorker::poolRoomLeft(), kVR_Tarvel_LoadImageWorker::poolSize());
}

TEST_F(LoadImageWorkerTest, PoolLoadsWaitWhileTheirOwnersHaveNotTakenTheImages)
{
    // The owner's thread takes nothing (its event loop does not run): only
    // as many images as the pool has threads are loaded and waiting; the
    // rest wait for room.
    const int size = kVR_Tarvel_LoadImageWorker::poolSize();
    const int count = size + 3;
    Owner owner;
    std::atomic<int> loaded{0};
    std::vector<QPointer<Worker>> workers;
    for (int i = 0; i < count; ++i) {
        Worker *worker =
            new Worker(smallTiff(QStringLiteral("wait%1.tif").arg(i).toUtf8().constData(), 8));
        QObject::connect(worker, &Worker::success, &owner,
                         [&owner](bool ok, kVR_Tarvel_LoadedImage image) {
                             owner.reports.push_back({Report::success, 0.0, ok, std::move(image)});
                         });
        // Counted in the pool's thread, as the loads end.
        QObject::connect(worker, &Worker::success, worker,
                         [&loaded](bool ok, kVR_Tarvel_LoadedImage) { loaded += ok ? 1 : 0; },
                         Qt::DirectConnection);
        workers.emplace_back(worker);
        worker->startInPool();
    }
    // Waited for without running the owner's event loop. The loads that
    // found room end, and the rest (as many as the pool has threads free
    // for them) find none and wait: nothing more can be loaded now. A load
    // that did not wait would be counted here.
    const int waiting = std::min(count - size, size);
    QElapsedTimer watchdog;
    watchdog.start();
    while (!(loaded.load() > size
             || (loaded.load() == size
                 && kVR_Tarvel_LoadImageWorker::loadsWaitingForRoomInPool() == waiting))
           && watchdog.elapsed() < tarvel_test::watchdogMs)
        QThread::msleep(1);
    EXPECT_EQ(loaded.load(), size);
    EXPECT_EQ(kVR_Tarvel_LoadImageWorker::loadsWaitingForRoomInPool(), waiting);
    EXPECT_EQ(kVR_Tarvel_LoadImageWorker::poolRoomLeft(), 0);
    // Taken, they make room for the rest.
    ASSERT_TRUE(waitUntil([&] {
        for (const QPointer<Worker> &w : workers)
            if (w)
                return false;
        return owner.count(Report::success) == count;
    }));
    EXPECT_EQ(loaded.load(), count);
    EXPECT_EQ(kVR_Tarvel_LoadImageWorker::poolRoomLeft(), size);
    EXPECT_EQ(kVR_Tarvel_LoadImageWorker::loadsWaitingForRoomInPool(), 0);
}

TEST_F(LoadImageWorkerTest, AFileThatCannotBeLoadedFails)
{
    const QString empty = file("empty.png");
    ASSERT_TRUE(fixtures::writeFile(empty, QByteArray()));
    const QString notAnImage = file("words.jpg");
    ASSERT_TRUE(fixtures::writeFile(notAnImage, QByteArray("no picture in here at all")));
    const QString fakeRaw = file("photo.cr2");
    ASSERT_TRUE(fixtures::writeFile(fakeRaw, QByteArray(4096, 'r')));
    for (const QString &path : {file("missing.tif"), empty, notAnImage, fakeRaw, file("noDot")}) {
        SCOPED_TRACE(path.toStdString());
        Owner owner;
        const Started s = start(owner, path);
        waitForEnd(owner, s);
        expectFailed(owner);
    }
}

TEST_F(LoadImageWorkerTest, ACancelBeforeTheLoadBeginsIsKept)
{
    const QString path = smallTiff();
    struct Case { const char *how; bool throughSlot; };
    const Case cases[] = {{"flag set by the owner", false}, {"requestCancel", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        Owner owner;
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        if (!c.throughSlot)
            cancel->store(true);
        const Started s = start(owner, path, cancel, [&](Worker *w) {
            if (c.throughSlot)
                w->requestCancel();
        });
        waitForEnd(owner, s);
        expectCancelled(owner);
        EXPECT_EQ(owner.reports.size(), 3u); // progress(0), progress(0), finished
    }
}

TEST_F(LoadImageWorkerTest, ACancelDuringTheLoadDropsTheImage)
{
    const QString path = smallTiff("tall.tif", 40);
    Owner owner;
    std::atomic<int> stripsSeen{0};
    const Started s = start(owner, path, Worker::CancelFlag(), [&](Worker *w) {
        // Runs in the loading thread, between two strips of the reader.
        Worker::CancelFlag flag = w->cancelFlag();
        QObject::connect(w, &Worker::progress, w, [flag, &stripsSeen](double f) {
            if (f > 0.0 && f < 1.0 && ++stripsSeen == 3)
                flag->store(true);
        }, Qt::DirectConnection);
    });
    waitForEnd(owner, s);
    expectCancelled(owner);
    EXPECT_GE(stripsSeen.load(), 3);
    // The reader stopped early: far fewer reports than the 40 strips.
    EXPECT_LT(owner.count(Report::progress), 40);
}

// A chart of `patches` patches measured every 20 nm from 380 to 780 nm.
QByteArray twentyNanometreChart(int patches)
{
    std::string t = "CGATS.17\nNUMBER_OF_FIELDS 22\nBEGIN_DATA_FORMAT\nSAMPLE_ID";
    for (int nm = 380; nm <= 780; nm += 20)
        t += " SPECTRAL_" + std::to_string(nm);
    t += "\nEND_DATA_FORMAT\nBEGIN_DATA\n";
    for (int p = 0; p < patches; ++p) {
        t += std::to_string(p + 1);
        for (int i = 0; i < 21; ++i)
            t += " " + std::to_string(10 + (p * 7 + i * 13) % 80);
        t += "\n";
    }
    t += "END_DATA\n";
    return QByteArray::fromStdString(t);
}

using measurementtext::WorkUnit;
constexpr int workUnits = int(WorkUnit::chartRow) + 1;

// The units of work of a measurement file's read as the loading thread does
// them: the cancel flag is set as the planned unit begins, and the units
// begun after it are counted.
struct WorkPlan
{
    WorkUnit cancelIn = WorkUnit::structureLine;
    int cancelAt = 0; // the n-th unit of that kind, from 1; 0: never
    Worker::CancelFlag flag;
    std::atomic<int> seen[workUnits] = {};
    std::atomic<int> afterCancel{0};
    std::atomic<bool> cancelled{false};

    static std::atomic<WorkPlan *> current;

    static void observe(WorkUnit unit)
    {
        WorkPlan *plan = current.load();
        if (!plan)
            return;
        if (plan->cancelled) {
            ++plan->afterCancel;
            return;
        }
        if (++plan->seen[int(unit)] == plan->cancelAt && unit == plan->cancelIn) {
            plan->flag->store(true);
            plan->cancelled = true;
        }
    }
};
std::atomic<WorkPlan *> WorkPlan::current{nullptr};

// Watches the measurement reads of this scope with plan.
struct Watching
{
    explicit Watching(WorkPlan &plan)
    {
        WorkPlan::current = &plan;
        measurementtext::workObserver = &WorkPlan::observe;
    }
    ~Watching()
    {
        measurementtext::workObserver = nullptr;
        WorkPlan::current = nullptr;
    }
};

TEST_F(LoadImageWorkerTest, ACancelEndsAMeasurementReadInEveryPhase)
{
    const QString path = file("planned.txt");
    ASSERT_TRUE(fixtures::writeFile(path, twentyNanometreChart(400)));
    ASSERT_TRUE(QDir().mkpath(kVR_Tarvel_Application::appLocalDataPath()));
    const QString images = kVR_Tarvel_Application::imagesPath();
    const QString chart = images + QStringLiteral("/planned.tif");
    // The chart and the temporary it is written to.
    auto written = [&] {
        return QDir(images).entryList({QStringLiteral("planned.tif"), QStringLiteral(".planned.tif*")},
                                      QDir::Files | QDir::Hidden);
    };

    // Uncancelled, the read goes through every phase.
    int done[workUnits] = {};
    {
        QFile::remove(chart);
        WorkPlan plan;
        plan.flag = std::make_shared<std::atomic<bool>>(false);
        Watching watching(plan);
        Owner owner;
        const Started s = start(owner, path, plan.flag);
        waitForEnd(owner, s);
        expectLoaded(owner);
        EXPECT_EQ(owner.successReport()->image->pixels.channels(), 31);
        EXPECT_EQ(written(), QStringList({QStringLiteral("planned.tif")}));
        for (int u = 0; u < workUnits; ++u)
            done[u] = plan.seen[u];
    }
    // Both passes look at every line; every patch is preset, converted and
    // drawn; the rows of 20 x 20 cells of 25 pixels on a 20-pixel border
    // are written.
    EXPECT_GT(done[int(WorkUnit::structureLine)], 400);
    EXPECT_EQ(done[int(WorkUnit::newPatch)], 400);
    EXPECT_EQ(done[int(WorkUnit::valueLine)], done[int(WorkUnit::structureLine)]);
    EXPECT_EQ(done[int(WorkUnit::conversion)], 400);
    EXPECT_GE(done[int(WorkUnit::lookup)], 5);
    EXPECT_EQ(done[int(WorkUnit::chartPatch)], 400);
    EXPECT_EQ(done[int(WorkUnit::chartRow)], 20 * 25 + 2 * 20);

    const struct
    {
        const char *phase;
        WorkUnit unit;
        int at;
    } cases[] = {
        {"reading the structure", WorkUnit::structureLine, 200},
        {"presetting the patches", WorkUnit::newPatch, 200},
        {"reading the values", WorkUnit::valueLine, 200},
        {"converting the spectra", WorkUnit::conversion, 200},
        {"converting the last spectrum", WorkUnit::conversion, 400},
        {"looking up the chart's settings", WorkUnit::lookup, 2},
        {"computing the chart's samples", WorkUnit::chartPatch, 200},
        {"writing the chart", WorkUnit::chartRow, 200},
        {"writing the chart's last row", WorkUnit::chartRow, done[int(WorkUnit::chartRow)]},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.phase);
        ASSERT_LE(c.at, done[int(c.unit)]) << "the cancel would fall outside the phase";
        QFile::remove(chart);
        WorkPlan plan;
        plan.cancelIn = c.unit;
        plan.cancelAt = c.at;
        plan.flag = std::make_shared<std::atomic<bool>>(false);
        Watching watching(plan);
        Owner owner;
        const Started s = start(owner, path, plan.flag);
        waitForEnd(owner, s);
        expectCancelled(owner);
        EXPECT_TRUE(plan.cancelled);
        EXPECT_EQ(plan.seen[int(c.unit)], c.at);
        // Asked before every line, patch, look-up and row: nothing more
        // is begun once the cancel is set, whatever the file's size.
        EXPECT_EQ(plan.afterCancel, 0);
        // Nothing was written, not even the temporary.
        EXPECT_EQ(written(), QStringList());
    }
}

TEST_F(LoadImageWorkerTest, AReadImageIsDroppedWhenCancelledAtTheLastMoment)
{
    const QString path = smallTiff("last.tif", 2);
    Owner owner;
    const Started s = start(owner, path, Worker::CancelFlag(), [&](Worker *w) {
        Worker::CancelFlag flag = w->cancelFlag();
        // The cancel arrives with the reader's last report, after which the
        // reader has nothing left to stop.
        QObject::connect(w, &Worker::progress, w, [flag](double f) {
            if (f >= 1.0)
                flag->store(true);
        }, Qt::DirectConnection);
    });
    waitForEnd(owner, s);
    expectCancelled(owner);
}

// What a load's pixels count in the memory budget, and what its decode
// through Qt's readers holds in the pixel budget, returns to what it was
// however the load ends: taken in by its owner, dropped (the owner never
// takes it, the worker goes), failed after its first rows, cancelled before
// it began or after its first rows, from a reader that reports no progress
// (a conversion the raw cache holds), and a cancelled decode that hangs in
// its read and fails once the read returns. A count left above zero would
// shrink the budget for the rest of the session.
TEST_F(LoadImageWorkerTest, EveryWayALoadEndsGivesItsCountsBack)
{
    namespace Memory = kVR_Tarvel_ImageMemory;
    // A TIFF of two strips whose last one holds a byte only: the reader
    // fails after the first.
    const QString tiff = smallTiff("counted.tif", 2);
    QByteArray damaged = fixtures::readFile(tiff);
    ASSERT_TRUE(fixtures::patchTiffEntry(damaged, TIFFTAG_STRIPBYTECOUNTS, TIFF_SHORT, 2,
                                         12u | 1u << 16));
    ASSERT_TRUE(fixtures::writeFile(file("last strip cut.tif"), damaged));
    // Data that only the raw cache answers for.
    const QByteArray rawBytes("no camera's data");
    ASSERT_TRUE(fixtures::writeFile(file("cached.nef"), rawBytes));
    ASSERT_TRUE(fixtures::writeRawCacheEntry(
        rawBytes, RawImage(5, 4, 3, 16, "Cam", "Model", 5, 4).toByteArray()));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(qRgb(20, 140, 60));
    const QString png = file("decoded.png");
    ASSERT_TRUE(picture.save(png, "PNG"));

    enum class End { takenIn, dropped, failed, cancelledBefore, cancelledAfterRows, noProgress,
                     hungDecode };
    const struct
    {
        const char *name;
        QString path;
        End end;
        // The bytes counted while the load ran (0: never).
        qint64 counted;
    } cases[] = {
        {"taken in", tiff, End::takenIn, 4 * 2 * 3},
        {"dropped", tiff, End::dropped, 4 * 2 * 3},
        {"failed after its first rows", file("last strip cut.tif"), End::failed, 4 * 2 * 3},
        {"cancelled before it began", tiff, End::cancelledBefore, 0},
        {"cancelled after its first rows", tiff, End::cancelledAfterRows, 4 * 2 * 3},
        {"a reader that reports no progress", file("cached.nef"), End::noProgress, 5 * 4 * 3 * 2},
        {"a hung cancelled decode", png, End::hungDecode, 0},
    };
    const qint64 decodingBefore = Memory::decodingBytes();
    const int decodesBefore = Image::qtDecodesRunning();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<qint64> countedSeen{-1};
        Worker::CancelFlag cancel = std::make_shared<std::atomic<bool>>(c.end == End::cancelledBefore);
        Worker::setCountedHook([&] {
            countedSeen = Memory::decodingBytes() - decodingBefore;
            if (c.end == End::cancelledAfterRows)
                cancel->store(true);
        });
        // The decode of the hung case waits in its thread until released.
        struct Held
        {
            std::mutex mutex;
            std::condition_variable changed;
            bool entered = false;
            bool released = false;
        };
        const auto held = std::make_shared<Held>();
        const auto release = [held] {
            std::lock_guard<std::mutex> lock(held->mutex);
            held->released = true;
            held->changed.notify_all();
        };
        const std::shared_ptr<void> releaseAtEnd(nullptr, [&](void *) {
            release();
            Image::setQtDecodeHook(nullptr);
            Worker::setCountedHook(nullptr);
        });
        if (c.end == End::hungDecode)
            Image::setQtDecodeHook([held] {
                std::unique_lock<std::mutex> lock(held->mutex);
                held->entered = true;
                held->changed.notify_all();
                held->changed.wait(lock, [&] { return held->released; });
            });

        // As a view takes an image in: in this thread, as it arrives.
        Owner owner;
        qint64 atFinished = -1;
        const Started s = start(
            owner, c.path, cancel,
            [&](Worker *w) {
                QObject::connect(w, &Worker::finished, &owner, [&atFinished, &decodingBefore] {
                    atFinished = Memory::decodingBytes() - decodingBefore;
                });
                if (c.end == End::takenIn)
                    QObject::connect(w, &Worker::success, &owner,
                                     [w = QPointer<Worker>(w), &decodingBefore](
                                         bool, kVR_Tarvel_LoadedImage) {
                                         ASSERT_TRUE(w);
                                         w->imageTakenIn();
                                         EXPECT_EQ(Memory::decodingBytes(), decodingBefore);
                                     });
            },
            true);
        if (c.end == End::hungDecode) {
            ASSERT_TRUE(waitUntil([&] {
                std::lock_guard<std::mutex> lock(held->mutex);
                return held->entered;
            }));
            cancel->store(true);
            // The load ends while its decode still hangs, apart from it.
            waitForEnd(owner, s);
            expectCancelled(owner);
            EXPECT_EQ(Memory::decodingBytes(), decodingBefore);
            const Image::QtDecodeHoldings left = Image::qtDecodeHoldings();
            EXPECT_EQ(left.decodes, 0);
            EXPECT_EQ(left.bytes, 0u);
            EXPECT_EQ(left.leftDecodes, 1);
            release();
        } else {
            waitForEnd(owner, s);
        }
        switch (c.end) {
        case End::takenIn:
        case End::dropped:
        case End::noProgress:
            expectLoaded(owner);
            break;
        case End::failed:
            expectFailed(owner);
            break;
        default:
            expectCancelled(owner);
            break;
        }
        EXPECT_EQ(countedSeen.load(), c.counted == 0 ? -1 : c.counted);
        // Pixels that were not handed over count no more once the load has
        // ended; those handed over until their owner takes them in, at the
        // latest until the worker goes.
        const bool handedOver = c.end == End::dropped || c.end == End::noProgress;
        EXPECT_EQ(atFinished, handedOver ? c.counted : 0);
        EXPECT_EQ(Memory::decodingBytes(), decodingBefore);
        EXPECT_TRUE(waitUntil([&] {
            const Image::QtDecodeHoldings h = Image::qtDecodeHoldings();
            return Image::qtDecodesRunning() == decodesBefore && h.decodes == 0 &&
                   h.leftDecodes == 0 && h.bytes == 0 && h.leftBytes == 0 && h.waiting == 0;
        }));
    }
}

TEST_F(LoadImageWorkerTest, MeasurementFilesLoadAsTheirChartAfterTheGate)
{
    const QByteArray lab = "BEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nBEGIN_DATA\n"
                           "1 50 10 -10\n2 80 0 0\n3 20 -5 5\nEND_DATA\n";
    QByteArray qtx = "[Header]\nSTD_NAME=Standard\nSTD_REFLPOINTS=31\nSTD_REFLINTERVAL=10\n"
                     "STD_REFLLOW=400\nSTD_R=x ";
    for (int i = 0; i < 31; ++i)
        qtx += QByteArray::number(10 + i) + ", ";
    qtx += "\n";
    ASSERT_TRUE(fixtures::writeFile(file("chart.qtx"), qtx));
    ASSERT_TRUE(fixtures::writeFile(file("target.txt"), lab));
    ASSERT_TRUE(fixtures::writeFile(file("Spots.CIE"), lab));

    const QString images = kVR_Tarvel_Application::imagesPath();
    const QString cgats = kVR_Tarvel_Application::cgatsFilesPath();
    ASSERT_TRUE(QDir().mkpath(kVR_Tarvel_Application::appLocalDataPath()));
    struct Case { const char *source; QString chart; QString text; int channels; };
    const Case cases[] = {
        {"target.txt", images + QStringLiteral("/target.tif"), QString(), 3},
        {"Spots.CIE", images + QStringLiteral("/Spots.tif"), QString(), 3},
        {"chart.qtx", images + QStringLiteral("/chart.tif"), cgats + QStringLiteral("/chart.txt"), 31},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        QFile::remove(c.chart);
        // Gated: the load waits while someone else decodes.
        acquireRawGate();
        Owner owner;
        const Started s = start(owner, file(c.source));
        ASSERT_TRUE(waitUntil([] { return rawGateWaiting() == 1; }));
        EXPECT_FALSE(owner.isFinished());
        EXPECT_EQ(owner.count(Report::success), 0);
        EXPECT_FALSE(QFile::exists(c.chart));
        releaseRawGate();

        waitForEnd(owner, s);
        expectLoaded(owner);
        EXPECT_TRUE(QFile::exists(c.chart));
        if (!c.text.isEmpty()) {
            EXPECT_TRUE(QFile::exists(c.text));
        }
        EXPECT_EQ(owner.successReport()->image->pixels.channels(), c.channels);
        // The chart is taken as its view has always taken a measurement
        // file: as a raw file.
        EXPECT_TRUE(owner.successReport()->image->rawFile);
    }
}

TEST_F(LoadImageWorkerTest, AChartThatCannotBeWrittenFailsTheLoad)
{
    ASSERT_TRUE(QDir().mkpath(kVR_Tarvel_Application::imagesPath()));
    const QString images = kVR_Tarvel_Application::imagesPath();

    // A stale chart of the same name lies in the images folder, and the new
    // measurement file holds no patches.
    fixtures::TiffLayout layout;
    ASSERT_TRUE(fixtures::writeTiff(images + QStringLiteral("/empty.tif"), layout));
    ASSERT_TRUE(fixtures::writeFile(file("empty.txt"),
                                    "BEGIN_DATA_FORMAT\nLAB_L\nEND_DATA_FORMAT\n"));
    // The chart's place is taken by the measurement file itself (the writer
    // refuses to write over it), which happens to hold TIFF bytes.
    ASSERT_TRUE(fixtures::writeTiff(file("itself.txt"), layout));
    QFile::remove(images + QStringLiteral("/itself.tif"));
    ASSERT_TRUE(QFile::link(file("itself.txt"), images + QStringLiteral("/itself.tif")));
    // A QTX file that does not convert.
    ASSERT_TRUE(fixtures::writeFile(file("broken.qtx"), "STD_NAME=x\nSTD_REFLPOINTS=3\n"));

    for (const char *name : {"empty.txt", "itself.txt", "broken.qtx"}) {
        SCOPED_TRACE(name);
        Owner owner;
        const Started s = start(owner, file(name));
        waitForEnd(owner, s);
        expectFailed(owner);
    }
}

TEST_F(LoadImageWorkerTest, ACancelReachesALoadWaitingAtTheGate)
{
    // Camera raw files, PDF files, ENVI headers and names without a dot all
    // wait at the gate while someone else (a hot-folder worker) decodes.
    struct Case { const char *name; bool throughSlot; };
    const Case cases[] = {
        {"photo.cr2", false}, {"photo.cr2", true}, {"doc.pdf", false},
        {"cube.hdr", true},   {"noDot", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.throughSlot ? " through requestCancel" : " by the flag"));
        ASSERT_TRUE(fixtures::writeFile(file(c.name), QByteArray(1024, 'r')));
        acquireRawGate();
        Owner owner;
        const Started s = start(owner, file(c.name));
        ASSERT_TRUE(waitUntil([] { return rawGateWaiting() == 1; }));
        EXPECT_FALSE(owner.isFinished());
        if (c.throughSlot)
            s.worker->requestCancel(); // the worker cannot end before it is cancelled
        else
            s.cancel->store(true);
        waitForEnd(owner, s);
        expectCancelled(owner);
        // The waiting load gave up without taking the place.
        EXPECT_EQ(rawGateWaiting(), 0);
        EXPECT_EQ(rawGateLimiter()->count(), 1);
        releaseRawGate();
    }
}

TEST_F(LoadImageWorkerTest, TwoGatedLoadsRunOneAfterTheOther)
{
    // Two loads of the same measurement file: the second waits until the
    // first has released, and both load.
    ASSERT_TRUE(fixtures::writeFile(file("pair.cie"),
                                    "BEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n"
                                    "BEGIN_DATA\n1 50 0 0\nEND_DATA\n"));
    ASSERT_TRUE(QDir().mkpath(kVR_Tarvel_Application::appLocalDataPath()));
    acquireRawGate();
    Owner first;
    Owner second;
    const Started a = start(first, file("pair.cie"));
    const Started b = start(second, file("pair.cie"));
    ASSERT_TRUE(waitUntil([] { return rawGateWaiting() == 2; }));
    releaseRawGate();
    waitForEnd(first, a);
    waitForEnd(second, b);
    expectLoaded(first);
    expectLoaded(second);
}

TEST_F(LoadImageWorkerTest, TheOwnerMayGoFirst)
{
    const QString path = smallTiff("orphan.tif", 30);
    auto owner = std::make_unique<Owner>();
    const Started s = start(*owner, path);
    owner.reset(); // queued reports to it are dropped
    ASSERT_TRUE(waitUntil([&] { return !s.worker && !s.thread; }));
}

TEST_F(LoadImageWorkerTest, ManyLoadsAtOnceLeaveNoThreadBehind)
{
    const QString tiff = smallTiff("many.tif", 8);
    ASSERT_TRUE(fixtures::writeFile(file("many.cr2"), QByteArray(512, 'x')));
    std::vector<std::unique_ptr<Owner>> owners;
    std::vector<Started> runs;
    for (int i = 0; i < 12; ++i) {
        owners.push_back(std::make_unique<Owner>());
        // Every fourth is cancelled before it starts: a small file may be
        // read completely before a cancel made afterwards arrives.
        auto cancel = std::make_shared<std::atomic<bool>>(i % 4 == 0);
        runs.push_back(start(*owners.back(), i % 3 ? tiff : file("many.cr2"), cancel));
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        waitForEnd(*owners[i], runs[i]);
        expectWellFormed(*owners[i]);
        if (i % 4 == 0)
            expectCancelled(*owners[i]);
        else if (i % 3)
            expectLoaded(*owners[i]);
        else
            expectFailed(*owners[i]);
    }
}

} // namespace

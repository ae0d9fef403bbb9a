// What a tab switch reads from the disk: with profiles whose files did not
// change, nothing (the window's status texts, its gamut view, the
// densitometer and the views all take them from the profile cache); a
// profile file that changed is read once again and shown as it is now.
#include "common/SettledFile.h"
#include "app/kVR_Tarvel_CollectionWindow.h"

#include "SrgbScreenTest.h"

#include "common/Watchdog.h"
#include "engine/kVR_ColorProfileCache.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/syntheticProfiles.h"
#include "imageview/kVR_Tarvel_DensitometerWidget.h"
#include "imageview/kVR_Tarvel_ElidedLabel.h"
#include "imageview/kVR_Tarvel_FixedDensiListWidget.h"
#include "imageview/kVR_Tarvel_ImageMatcher.h"
#include "imageview/kVR_Tarvel_ImageMemory.h"
#include "imageview/kVR_Tarvel_LoadImageWorker.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QApplication>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <memory>
#include <sys/stat.h>

namespace {

using tarvel_test::waitUntil;
using tarvel_test::writeSettled;

QString descriptionAt(const QString &path)
{
    std::unique_ptr<kVR_ColorProfileIF> p(kVR_Color_profileFromFile(path));
    return p ? p->description() : QString();
}

// Counts the widgets made anywhere while it is installed.
class ChildCounter : public QObject
{
public:
    explicit ChildCounter(int *count) : count(count)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~ChildCounter() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            QObject *child = static_cast<QChildEvent *>(event)->child();
            if (child && child->isWidgetType())
                ++*count;
        }
        return false;
    }

private:
    int *count;
};

// Counts, while it lives, the one-time work of a widget's first showing that
// the application's widgets and windows go through: each polish, and each
// native window made.
class FirstShowingWork : public QObject
{
public:
    FirstShowingWork() { QCoreApplication::instance()->installEventFilter(this); }
    ~FirstShowingWork() override { QCoreApplication::instance()->removeEventFilter(this); }

    int polished = 0;
    int nativeWindows = 0;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (!object->isWidgetType())
            return false;
        if (event->type() == QEvent::Polish)
            ++polished;
        else if (event->type() == QEvent::PlatformSurface
                 && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType()
                        == QPlatformSurfaceEvent::SurfaceCreated)
            ++nativeWindows;
        return false;
    }
};

// Counts the timer events of the window's own timers while it lives.
class TimerWakeups : public QObject
{
public:
    explicit TimerWakeups(QObject &window)
    {
        for (QTimer *timer : window.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly))
            timer->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Timer)
            ++count;
        return false;
    }
};

// Holds every load in its reading until released, at the latest as it goes.
class HeldLoads
{
public:
    HeldLoads()
    {
        kVR_Tarvel_LoadImageWorker::setCountedHook([this] {
            std::unique_lock<std::mutex> lock(mutex);
            released.wait(lock, [this] { return go; });
        });
    }
    ~HeldLoads()
    {
        release();
        kVR_Tarvel_LoadImageWorker::setCountedHook(nullptr);
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        go = true;
        released.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable released;
    bool go = false;
};

class CollectionWindowTabSwitch : public SrgbScreenTest
{
protected:
    void SetUp() override
    {
        SrgbScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        kVR_Color_clearProfileCache();
        image = dir.filePath("image.icc");
        work = dir.filePath("work.icc");
        output = dir.filePath("press.icc");
        monitor = dir.filePath("monitor.icc");
        ASSERT_TRUE(writeSettled(image, kVR_Color_builtinProfileData(3), 60));
        ASSERT_TRUE(writeSettled(work, kVR_Color_builtinProfileData(2), 60));
        ASSERT_TRUE(writeSettled(output, syntheticprofiles::pressProfile(0.02), 60));
        ASSERT_TRUE(writeSettled(monitor, kVR_Color_builtinProfileData(3), 60));
        kVR_Color_setMonitorProfileOverride(monitor);
        writeGradientTiffs({"a.tif", "b.tif"});
    }
    void TearDown() override
    {
        kVR_Color_clearProfileCache();
        SrgbScreenTest::TearDown();
    }

    static QString label(const kVR_Tarvel_CollectionWindow &w, const char *name)
    {
        auto *l = w.findChild<kVR_Tarvel_ElidedLabel *>(QLatin1String(name));
        return l ? l->completeText() : QStringLiteral("<no label>");
    }
    static QList<kVR_Tarvel_ImageMatcher *> views(QTabWidget *tabs)
    {
        QList<kVR_Tarvel_ImageMatcher *> list;
        for (int i = 0; i < tabs->count(); ++i)
            if (auto *v = qobject_cast<kVR_Tarvel_ImageMatcher *>(tabs->widget(i)))
                list.append(v);
        return list;
    }
    static bool idle(const QList<kVR_Tarvel_ImageMatcher *> &list)
    {
        for (kVR_Tarvel_ImageMatcher *v : list)
            if (v->loadsStarted() == 0 || v->isLoading() || v->isRendering())
                return false;
        return true;
    }
    // Selects the tab and lets everything it set off run: paints of the
    // column and the gamut view, renderings of the view.
    static void switchTo(QTabWidget *tabs, int index)
    {
        tabs->setCurrentIndex(index);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        ASSERT_TRUE(waitUntil([&] { return idle(views(tabs)); }));
        QCoreApplication::processEvents();
    }

    // The rows the view's "Infos" window has made; -1 without a window.
    static int infosRows(kVR_Tarvel_ImageMatcher *view)
    {
        auto *infos = view->findChild<kVR_Tarvel_FixedDensiListWidget *>();
        return infos ? infos->findChildren<kVR_Tarvel_DensitometerWidget *>().size() : -1;
    }
    // Each tab named is hidden and has that many rows in its "Infos" window.
    struct HiddenRows
    {
        int tab;
        int rows;
    };
    static void expectHiddenRows(const QList<kVR_Tarvel_ImageMatcher *> &list,
                                 std::initializer_list<HiddenRows> expected)
    {
        for (const HiddenRows &e : expected) {
            SCOPED_TRACE(e.tab);
            EXPECT_FALSE(list.at(e.tab)->isVisible());
            EXPECT_EQ(infosRows(list.at(e.tab)), e.rows);
        }
    }
    // The shown window w with a tab for each of the images (written here),
    // all read and rendered, the first current and left alone until what
    // its showing prepared is done; then every tab gets two fixed points,
    // so that no hidden tab has its rows yet. Empty when that fails.
    QList<kVR_Tarvel_ImageMatcher *> settledTabsWithPoints(kVR_Tarvel_CollectionWindow &w,
                                                           const QStringList &names)
    {
        QStringList paths;
        for (const QString &name : names) {
            paths.append(dir.filePath(name));
            if (!QFileInfo::exists(paths.last()))
                writeGradientTiffs({qPrintable(name)});
        }
        w.resize(1200, 800);
        w.show();
        w.setImageList(paths);
        QTabWidget *tabs = w.findChild<QTabWidget *>(QStringLiteral("tabImages"));
        const QList<kVR_Tarvel_ImageMatcher *> list =
            tabs ? views(tabs) : QList<kVR_Tarvel_ImageMatcher *>();
        if (list.size() != names.size() || !waitUntil([&] { return idle(list); }))
            return {};
        switchTo(tabs, 0);
        if (!waitUntil([&] { return !list.at(0)->resultImage().isNull(); }))
            return {};
        waitUntil([] { return false; }, 600);
        for (kVR_Tarvel_ImageMatcher *v : list)
            v->setFixedDensiPts({QPointF(0.25, 0.25), QPointF(0.75, 0.5)});
        return list;
    }

    QString image, work, output, monitor;
};

} // namespace

TEST_F(CollectionWindowTabSwitch, UnchangedProfilesAreNotReadAndAChangedOneIsReadAgain)
{
    kVR_Tarvel_ImageParameter recipe;
    recipe.setImageType(3);
    recipe.setImageProfilePath(image);
    recipe.setUseWorkProfile(true);
    recipe.setWorkProfilePath(work);
    recipe.setUseOutputProfile(true);
    recipe.setOutputType(1);
    recipe.setOutputProfilePath(output);

    kVR_Tarvel_CollectionWindow w;
    w.resize(1200, 800);
    w.show();
    w.setImageParameter(recipe);
    w.setImageList({dir.filePath("a.tif"), dir.filePath("b.tif")});
    QTabWidget *tabs = w.findChild<QTabWidget *>(QStringLiteral("tabImages"));
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(views(tabs).size(), 2);
    ASSERT_TRUE(waitUntil([&] { return idle(views(tabs)); }));
    switchTo(tabs, 0);
    switchTo(tabs, 1);
    // The embedded gamut view is shown and fed, so its copies count too.
    ASSERT_TRUE(w.findChild<QGroupBox *>(QStringLiteral("grpProfileView"))->isVisible());

    const struct
    {
        const char *label;
        QString text;
    } shown[] = {
        {"lblImageProfile", descriptionAt(image)},
        {"lblWorkProfile", descriptionAt(work)},
        {"lblOutputProfile", descriptionAt(output)},
        {"lblMonitorProfile", descriptionAt(monitor)},
    };
    std::size_t reads = kVR_Color_profileFilesRead();
    for (int index : {0, 1, 0, 1}) {
        switchTo(tabs, index);
        for (const auto &s : shown)
            EXPECT_EQ(label(w, s.label), s.text) << s.label;
    }
    EXPECT_EQ(kVR_Color_profileFilesRead() - reads, 0u);

    // The working space's file is rewritten (another profile, a new
    // modification time): the next switch reads it once and shows it.
    const QByteArray other = kVR_Color_builtinProfileData(4);
    ASSERT_TRUE(writeSettled(work, other, 30));
    const QString otherDescription = descriptionAt(kVR_Color_builtinProfilePath(4));
    ASSERT_NE(otherDescription, shown[1].text);
    reads = kVR_Color_profileFilesRead();
    switchTo(tabs, 0);
    EXPECT_EQ(kVR_Color_profileFilesRead() - reads, 1u);
    EXPECT_EQ(label(w, "lblWorkProfile"), otherDescription);
    reads = kVR_Color_profileFilesRead();
    switchTo(tabs, 1);
    EXPECT_EQ(kVR_Color_profileFilesRead() - reads, 0u);
    EXPECT_EQ(label(w, "lblWorkProfile"), otherDescription);
}

// Once the current tab has shown its rendering and the window is left alone
// a while, the tabs beside it have their "Infos" rows made, polished and
// laid out while hidden; a tab further away has none, and a switch to a
// prepared tab shows it without making a widget.
TEST_F(CollectionWindowTabSwitch, TabsBesideTheCurrentOnePrepareTheirShowing)
{
    writeGradientTiffs({"c.tif", "d.tif"});
    kVR_Tarvel_CollectionWindow w;
    w.resize(1200, 800);
    w.show();
    w.setImageList({dir.filePath("a.tif"), dir.filePath("b.tif"), dir.filePath("c.tif"),
                    dir.filePath("d.tif")});
    QTabWidget *tabs = w.findChild<QTabWidget *>(QStringLiteral("tabImages"));
    ASSERT_NE(tabs, nullptr);
    const QList<kVR_Tarvel_ImageMatcher *> list = views(tabs);
    ASSERT_EQ(list.size(), 4);
    ASSERT_TRUE(waitUntil([&] { return idle(list); }));
    for (kVR_Tarvel_ImageMatcher *v : list)
        v->setFixedDensiPts({QPointF(0.25, 0.25), QPointF(0.75, 0.5)});
    switchTo(tabs, 0);
    ASSERT_TRUE(waitUntil([&] { return !list.at(0)->resultImage().isNull(); }));
    // Left alone a while.
    waitUntil([] { return false; }, 600);

    expectHiddenRows(list, {{1, 2}, {3, 2}, {2, 0}});

    // The prepared tab makes no widget as it is shown, and shows its rows.
    auto *infos = list.at(1)->findChild<kVR_Tarvel_FixedDensiListWidget *>();
    ASSERT_NE(infos, nullptr);
    // Nothing of it is shown or mapped ahead.
    EXPECT_FALSE(infos->isVisible());
    EXPECT_FALSE(infos->windowHandle() && infos->windowHandle()->isVisible());
    int made = 0;
    ChildCounter counter(&made);
    FirstShowingWork work;
    tabs->setCurrentIndex(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(made, 0);
    EXPECT_EQ(work.polished, 0);
    EXPECT_EQ(work.nativeWindows, 0);
    EXPECT_TRUE(infos->isVisible());
    for (kVR_Tarvel_DensitometerWidget *row : infos->findChildren<kVR_Tarvel_DensitometerWidget *>())
        EXPECT_TRUE(row->isVisible());
}

// A switch away and straight back finds the tab's rendering still there: it
// sends no new one, and the tabs beside it still prepare their showing once
// the window is left alone.
TEST_F(CollectionWindowTabSwitch, ASwitchBackToAKeptRenderingPreparesTheTabsBesideIt)
{
    kVR_Tarvel_CollectionWindow w;
    const QList<kVR_Tarvel_ImageMatcher *> list =
        settledTabsWithPoints(w, {"a.tif", "b.tif", "c.tif", "d.tif", "e.tif"});
    ASSERT_EQ(list.size(), 5);
    QTabWidget *tabs = w.findChild<QTabWidget *>(QStringLiteral("tabImages"));
    ASSERT_EQ(infosRows(list.at(4)), 0);

    // To the far tab and back before its rendering arrives.
    tabs->setCurrentIndex(2);
    tabs->setCurrentIndex(0);
    QCoreApplication::processEvents();
    ASSERT_FALSE(list.at(0)->resultImage().isNull());
    waitUntil([] { return false; }, 600);

    expectHiddenRows(list, {{1, 2}, {4, 2}, {3, 0}});
}

// A rendering that comes while the current tab still reads its file lets the
// tabs beside it wait, with no clock running: they prepare their showing once
// the tab is done.
TEST_F(CollectionWindowTabSwitch, TabsBesideWaitUntilTheCurrentTabIsDone)
{
    writeGradientTiffs({"e.tif"});
    kVR_Tarvel_CollectionWindow w;
    const QList<kVR_Tarvel_ImageMatcher *> list =
        settledTabsWithPoints(w, {"a.tif", "b.tif", "c.tif", "d.tif"});
    ASSERT_EQ(list.size(), 4);

    // The current tab reads another file, held in its reading; a rendering
    // is announced meanwhile.
    HeldLoads held;
    kVR_Tarvel_ImageMatcher *current = list.at(0);
    ASSERT_TRUE(current->setImagePath(dir.filePath("e.tif"), false));
    ASSERT_TRUE(waitUntil([&] { return current->isLoading(); }));
    TimerWakeups wakeups(w);
    emit current->resultChanged();
    // The wait that rendering set off looks once and finds the tab reading;
    // the window's timers then sleep until the reading ends, rather than
    // asking again and again.
    waitUntil([] { return false; }, 1600);
    EXPECT_LE(wakeups.count, 1);
    EXPECT_TRUE(current->isLoading());
    EXPECT_EQ(infosRows(list.at(1)), 0);
    EXPECT_EQ(infosRows(list.at(3)), 0);

    held.release();
    ASSERT_TRUE(waitUntil([&] { return idle(list); }));
    waitUntil([] { return false; }, 600);
    EXPECT_EQ(infosRows(list.at(1)), 2);
    EXPECT_EQ(infosRows(list.at(3)), 2);
    EXPECT_EQ(infosRows(list.at(2)), 0);
}

// A current tab that could not read its file again (it was lost while the
// tab was hidden) shows no rendering; the tabs beside it prepare their
// showing all the same, whether the loss is seen as the tab is shown (the
// file is gone) or once its reading failed (the file is damaged).
TEST_F(CollectionWindowTabSwitch, TabsBesideALostCurrentTabPrepareTheirShowing)
{
    struct BudgetBack
    {
        ~BudgetBack() { kVR_Tarvel_ImageMemory::setBudget(-1); }
    } budgetBack;
    // Room for the tab shown only.
    kVR_Tarvel_ImageMemory::setBudget(8 * 6 * 3);
    const QString lostPath = dir.filePath("c.tif");
    const struct
    {
        const char *what;
        std::function<void()> lose;
    } losses[] = {
        {"removed", [&] { ASSERT_TRUE(QFile::remove(lostPath)); }},
        {"damaged", [&] { ASSERT_TRUE(QFile::resize(lostPath, 100)); }},
    };
    for (const auto &loss : losses) {
        SCOPED_TRACE(loss.what);
        QFile::remove(lostPath);
        kVR_Tarvel_CollectionWindow w;
        const QList<kVR_Tarvel_ImageMatcher *> list =
            settledTabsWithPoints(w, {"a.tif", "b.tif", "c.tif", "d.tif", "e.tif"});
        ASSERT_EQ(list.size(), 5);
        kVR_Tarvel_ImageMatcher *lost = list.at(2);
        ASSERT_TRUE(waitUntil([&] { return lost->isImageReleased(); }));
        loss.lose();
        QTabWidget *tabs = w.findChild<QTabWidget *>(QStringLiteral("tabImages"));
        tabs->setCurrentIndex(2);
        ASSERT_TRUE(waitUntil([&] { return lost->isFileLost() && !lost->isLoading(); }));
        waitUntil([] { return false; }, 600);

        expectHiddenRows(list, {{1, 2}, {3, 2}, {4, 0}});
    }
}

// A current tab that shows no rendering because it has none to show (its
// recipe reads the image through a profile of another colour space, or its
// image was refused for the collection's format) sends nothing more; the
// tabs beside it prepare their showing all the same, whether it is switched
// to or given such a recipe while current.
TEST_F(CollectionWindowTabSwitch, TabsBesideACurrentTabWithoutRenderingPrepareTheirShowing)
{
    view_test::Dialogs dialogs;
    ASSERT_TRUE(view_test::writeImage(dir.filePath("cmyk.tif"), 8, 6, 4, 8, gradient));
    const auto misfitOf = [this](const kVR_Tarvel_ImageParameter &fit) {
        kVR_Tarvel_ImageParameter misfit = fit;
        misfit.setImageType(3);
        misfit.setImageProfilePath(output);
        return misfit;
    };
    const struct
    {
        const char *what;
        const char *third;
        // Whether the third tab is given the misfit while hidden and
        // switched to, or the first one while current.
        bool misfitThird;
        bool misfitFirst;
        int current;
        std::initializer_list<HiddenRows> expected;
    } cases[] = {
        {"switched to a recipe of another colour space", "c.tif", true, false, 2,
         {{1, 2}, {3, 2}, {4, 0}}},
        {"switched to a refused image", "cmyk.tif", false, false, 2, {{1, 2}, {3, 2}, {4, 0}}},
        {"given a recipe of another colour space", "c.tif", false, true, 0,
         {{1, 2}, {4, 2}, {2, 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.warnings.clear();
        kVR_Tarvel_CollectionWindow w;
        w.setWantSyncParameter(false);
        const QList<kVR_Tarvel_ImageMatcher *> list =
            settledTabsWithPoints(w, {"a.tif", "b.tif", c.third, "d.tif", "e.tif"});
        ASSERT_EQ(list.size(), 5);
        kVR_Tarvel_ImageMatcher *empty = list.at(c.current);
        if (c.misfitThird)
            empty->setImageParameter(misfitOf(empty->imageParameter()), false);
        else if (c.misfitFirst)
            w.setImageParameter(misfitOf(empty->imageParameter()));
        else
            ASSERT_TRUE(empty->imageSize().isEmpty());
        if (c.misfitThird || c.misfitFirst)
            ASSERT_TRUE(waitUntil([&] { return !dialogs.warnings.isEmpty(); }));
        QTabWidget *tabs = w.findChild<QTabWidget *>(QStringLiteral("tabImages"));
        if (tabs->currentIndex() != c.current)
            switchTo(tabs, c.current);
        ASSERT_TRUE(empty->resultImage().isNull());
        waitUntil([] { return false; }, 600);

        expectHiddenRows(list, c.expected);
    }
}

// What becomes of a current tab that still reads its file decides nothing
// for the tabs beside the tab current once it is done: closed, switched away
// from, or given another file to read, the tabs beside the current one
// prepare their showing once that one is done, and the window's timers
// then sleep.
TEST_F(CollectionWindowTabSwitch, TabsBesideTheTabCurrentAfterAReadingOneArePrepared)
{
    writeGradientTiffs({"e.tif", "f.tif"});
    const struct
    {
        const char *what;
        std::function<void(kVR_Tarvel_CollectionWindow &, kVR_Tarvel_ImageMatcher *)> act;
        // The tabs that get rows and those that get none, as placed before.
        std::initializer_list<HiddenRows> expected;
    } cases[] = {
        {"closed",
         [](kVR_Tarvel_CollectionWindow &w, kVR_Tarvel_ImageMatcher *) {
             w.findChild<QPushButton *>(QStringLiteral("pbnDelete"))->click();
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
         },
         {{2, 2}, {4, 2}, {3, 0}}},
        {"switched away from",
         [](kVR_Tarvel_CollectionWindow &w, kVR_Tarvel_ImageMatcher *) {
             w.findChild<QTabWidget *>(QStringLiteral("tabImages"))->setCurrentIndex(2);
         },
         {{1, 2}, {3, 2}, {4, 0}}},
        {"given another file",
         [this](kVR_Tarvel_CollectionWindow &, kVR_Tarvel_ImageMatcher *reading) {
             ASSERT_TRUE(reading->setImagePath(dir.filePath("f.tif"), false));
         },
         {{1, 2}, {4, 2}, {2, 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        kVR_Tarvel_CollectionWindow w;
        const QList<kVR_Tarvel_ImageMatcher *> list =
            settledTabsWithPoints(w, {"a.tif", "b.tif", "c.tif", "d.tif", "g.tif"});
        ASSERT_EQ(list.size(), 5);
        auto held = std::make_unique<HeldLoads>();
        kVR_Tarvel_ImageMatcher *reading = list.at(0);
        ASSERT_TRUE(reading->setImagePath(dir.filePath("e.tif"), false));
        ASSERT_TRUE(waitUntil([&] { return reading->isLoading(); }));
        c.act(w, reading);
        if (HasFatalFailure())
            return;
        waitUntil([] { return false; }, 100);
        held->release();
        QList<kVR_Tarvel_ImageMatcher *> left;
        for (kVR_Tarvel_ImageMatcher *v : views(w.findChild<QTabWidget *>(QStringLiteral("tabImages"))))
            left.append(v);
        ASSERT_TRUE(waitUntil([&] { return idle(left); }));
        waitUntil([] { return false; }, 600);
        expectHiddenRows(list, c.expected);

        // At rest: no timer of the window wakes it.
        TimerWakeups wakeups(w);
        waitUntil([] { return false; }, 1000);
        EXPECT_EQ(wakeups.count, 0);
        held.reset();
    }
}

// A window closed while the "Infos" windows of the tabs beside its current
// one are made ahead (native windows of their own, not mapped), or while
// their making is still to come, takes them along: no window of the process
// is left of them, and nothing runs for them later.
TEST_F(CollectionWindowTabSwitch, AClosedWindowLeavesNoInfosWindowMadeAhead)
{
    for (bool madeYet : {true, false}) {
        SCOPED_TRACE(madeYet ? "made ahead" : "to be made");
        auto *w = new kVR_Tarvel_CollectionWindow;
        w->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<kVR_Tarvel_CollectionWindow> alive(w);
        const QList<kVR_Tarvel_ImageMatcher *> list =
            settledTabsWithPoints(*w, {"a.tif", "b.tif", "c.tif", "d.tif"});
        ASSERT_EQ(list.size(), 4);
        // The tab across prepares the tabs beside it, which have points now.
        switchTo(w->findChild<QTabWidget *>(QStringLiteral("tabImages")), 2);
        if (madeYet)
            waitUntil([] { return false; }, 600);
        QList<QPointer<QWindow>> madeAhead;
        for (int tab : {1, 3}) {
            auto *infos = list.at(tab)->findChild<kVR_Tarvel_FixedDensiListWidget *>();
            ASSERT_NE(infos, nullptr);
            ASSERT_EQ(infos->testAttribute(Qt::WA_WState_Created), madeYet) << tab;
            ASSERT_FALSE(infos->isVisible());
            madeAhead.append(infos->windowHandle());
        }
        EXPECT_TRUE(w->close());
        ASSERT_TRUE(waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return alive.isNull();
        }));
        for (const QPointer<QWindow> &window : madeAhead)
            EXPECT_TRUE(window.isNull());
        // Past the time the making would have come.
        waitUntil([] { return false; }, 600);
        for (QWidget *top : QApplication::topLevelWidgets())
            EXPECT_EQ(qobject_cast<kVR_Tarvel_FixedDensiListWidget *>(top), nullptr);
    }
}

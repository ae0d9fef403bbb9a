// The collection window's form and its image tabs with real small TIFFs:
// construction state, tab numbering, adding by dialog and drop, navigation,
// moving, deleting, keys, the current-tab rule and the screen seam.
#include "app/kVR_Tarvel_AppDialogs.h"
#include "app/kVR_Tarvel_CollectionWindow.h"
#include "app/kVR_Tarvel_TabWidget.h"

#include "SrgbScreenTest.h"

#include "imageview/ImageMatcherTestSupport.h"
#include "imageview/kVR_Tarvel_ImageMatcher.h"

#include "common/PaintCount.h"
#include "common/Watchdog.h"
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorMonitorProfile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFont>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QApplication>
#include <QAction>
#include <QMoveEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using tarvel_test::waitUntil;

// Answers the window's file dialog from a list.
class Answers : public kVR_Tarvel_AppDialogs
{
public:
    Answers() { setInstance(this); }
    ~Answers() override { setInstance(nullptr); }
    QStringList openFileNames(QWidget *, const QString &caption, const QString &folder,
                              const QString &filter) override
    {
        captions.append(caption);
        folders.append(folder);
        filters.append(filter);
        return files;
    }
    QString existingDirectory(QWidget *, const QString &, const QString &) override
    {
        ++folderQuestions;
        return QString();
    }
    QStringList files;
    QStringList captions, folders, filters;
    int folderQuestions = 0;
};

// A window whose screen the test chooses.
class ScreenWindow : public kVR_Tarvel_CollectionWindow
{
public:
    int screen = 0;

protected:
    int currentScreenNumber() const override { return screen; }
};

class CollectionWindowTabs : public SrgbScreenTest
{
protected:
    void SetUp() override
    {
        SrgbScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        writeGradientTiffs({"a.tif", "b.tif", "c.tif"});
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(view_test::writeImage(dir.filePath("cmyk.tif"), 8, 6, 4, 8, gradient));
        ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    }
    static kVR_Tarvel_TabWidget *tabsOf(kVR_Tarvel_CollectionWindow &w)
    {
        return w.findChild<kVR_Tarvel_TabWidget *>("tabImages");
    }
    static QStringList titles(kVR_Tarvel_CollectionWindow &w)
    {
        QStringList list;
        for (int i = 0; i < tabsOf(w)->count(); ++i)
            list.append(tabsOf(w)->tabText(i));
        return list;
    }
    static QString currentTitle(kVR_Tarvel_CollectionWindow &w)
    {
        return tabsOf(w)->tabText(tabsOf(w)->currentIndex());
    }
    static void click(kVR_Tarvel_CollectionWindow &w, const char *button)
    {
        QPushButton *b = w.findChild<QPushButton *>(QString::fromLatin1(button));
        ASSERT_NE(b, nullptr) << button;
        b->click();
    }
    static bool enabled(kVR_Tarvel_CollectionWindow &w, const char *button)
    {
        QPushButton *b = w.findChild<QPushButton *>(QString::fromLatin1(button));
        return b && b->isEnabled();
    }
    // Adds files through "Add...".
    void add(kVR_Tarvel_CollectionWindow &w, const QStringList &names)
    {
        answers.files.clear();
        for (const QString &name : names)
            answers.files.append(dir.filePath(name));
        click(w, "pbnAdd");
    }
    static bool loaded(kVR_Tarvel_ImageMatcher *view)
    {
        return view->loadsStarted() > 0 && !view->isLoading();
    }
    // Shows the window at height with one tab of a.tif whose rendering is
    // done, its progress bar on screen in the part of the column that shows
    // and whatever the load painted behind; nullptr if it does not get there.
    QProgressBar *settledProgressBar(kVR_Tarvel_CollectionWindow &w, int height)
    {
        w.setGeometry(0, 0, 1400, height);
        w.show();
        add(w, {"a.tif"});
        kVR_Tarvel_ImageMatcher *view = w.currentImageView();
        QProgressBar *bar = w.findChild<QProgressBar *>("prbProgress");
        QScrollArea *column = w.findChild<QScrollArea *>("scaColorManagement");
        if (!view || !bar || !column
            || !waitUntil([&] { return loaded(view) && !view->isRendering(); })
            // The column's layout may still be pending (a slow X server
            // shows the window late): the bar counts as in view once the
            // layouts are done and it stays in view through the events
            // that follow.
            || !waitUntil([&] {
                   QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                   column->ensureWidgetVisible(bar);
                   QCoreApplication::processEvents();
                   return !bar->visibleRegion().isEmpty() && bar->updatesEnabled();
               }))
            return nullptr;
        QCoreApplication::processEvents();
        return bar;
    }
    static void deliverDeletes()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    view_test::Dialogs viewDialogs;
    Answers answers;
};

} // namespace

TEST_F(CollectionWindowTabs, ConstructionState)
{
    kVR_Tarvel_CollectionWindow w;
    struct Named
    {
        const char *name;
        const char *className;
    } named[] = {
        {"centralWidget", "QWidget"},
        {"pbnPrev", "QPushButton"},
        {"pbnAdd", "QPushButton"},
        {"pbnMoveLeft", "QPushButton"},
        {"lblImages", "QLabel"},
        {"pbnMoveRight", "QPushButton"},
        {"pbnDelete", "QPushButton"},
        {"pbnNext", "QPushButton"},
        {"lblColorManagement", "QLabel"},
        {"tabImages", "kVR_Tarvel_TabWidget"},
        {"scaColorManagement", "QScrollArea"},
        {"scrollAreaWidgetContents", "QWidget"},
        {"chbWantSyncParam", "QCheckBox"},
        {"grpImageProfile", "QGroupBox"},
        {"lblImageProfile", "kVR_Tarvel_ElidedLabel"},
        {"pbnImageProfile", "QPushButton"},
        {"grpWorkProfile", "QGroupBox"},
        {"lblWorkProfile", "kVR_Tarvel_ElidedLabel"},
        {"pbnWorkProfile", "QPushButton"},
        {"cbbWorkRendering", "QComboBox"},
        {"chbUseWorkProfile", "QCheckBox"},
        {"grpOutputProfile", "QGroupBox"},
        {"lblOutputProfile", "kVR_Tarvel_ElidedLabel"},
        {"pbnOutputProfile", "QPushButton"},
        {"cbbOutputRendering", "QComboBox"},
        {"chbUseOutputProfile", "QCheckBox"},
        {"grpMonitorProfile", "QGroupBox"},
        {"lblMonitorProfile", "kVR_Tarvel_ElidedLabel"},
        {"pbnMonitorProfile", "QPushButton"},
        {"cbbMonitorRendering", "QComboBox"},
        {"pbnAddHotfolder", "QPushButton"},
        {"lblImageProperties", "QLabel"},
        {"grpDensitometer", "QGroupBox"},
        {"wgtDensitometer", "kVR_Tarvel_DensitometerWidget"},
        {"grpProfileView", "QGroupBox"},
        {"profileView", "ProfileViewWidget"},
        {"grpTransferCurve", "QGroupBox"},
        {"wgtCurveViewer", "kVR_Tarvel_CurveEditor"},
        {"prbProgress", "QProgressBar"},
        {"pbnCancel", "QPushButton"},
    };
    for (const Named &n : named) {
        QObject *o = w.findChild<QObject *>(QString::fromLatin1(n.name));
        ASSERT_NE(o, nullptr) << n.name;
        EXPECT_STREQ(o->metaObject()->className(), n.className) << n.name;
    }

    // The placeholder pages are gone; no tab, every tab button off.
    EXPECT_EQ(w.findChild<QWidget *>("tab1"), nullptr);
    EXPECT_EQ(w.findChild<QWidget *>("tab2"), nullptr);
    EXPECT_EQ(tabsOf(w)->count(), 0);
    EXPECT_TRUE(tabsOf(w)->usesScrollButtons());
    for (const char *b : {"pbnDelete", "pbnNext", "pbnPrev", "pbnMoveRight", "pbnMoveLeft"})
        EXPECT_FALSE(enabled(w, b)) << b;
    EXPECT_TRUE(enabled(w, "pbnAdd"));

    EXPECT_TRUE(w.findChild<QGroupBox *>("grpProfileView")->isHidden());
    EXPECT_TRUE(w.findChild<QGroupBox *>("grpTransferCurve")->isHidden());
    EXPECT_EQ(w.findChild<QWidget *>("profileView")->parentWidget(),
              w.findChild<QWidget *>("grpProfileView"));
    EXPECT_EQ(w.findChild<QWidget *>("profileView")->minimumHeight(), 200);
    EXPECT_EQ(w.findChild<QWidget *>("wgtCurveViewer")->minimumHeight(), 200);
    EXPECT_EQ(w.findChild<QProgressBar *>("prbProgress")->value(), 0);
    EXPECT_FALSE(enabled(w, "pbnCancel"));
    EXPECT_TRUE(w.findChild<QCheckBox *>("chbWantSyncParam")->isChecked());
    EXPECT_TRUE(w.wantSyncParameter());

    QScrollArea *column = w.findChild<QScrollArea *>("scaColorManagement");
    EXPECT_EQ(column->minimumWidth(), 400);
    EXPECT_EQ(column->maximumWidth(), 400);
    EXPECT_EQ(column->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(column->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_TRUE(column->widgetResizable());

    // The three intent combos: five items with their codes, on the recipe's
    // intents.
    const kVR_Tarvel_ImageParameter &recipe = w.imageParameter();
    struct Combo
    {
        const char *name;
        int intent;
    } combos[] = {{"cbbWorkRendering", recipe.workRenderIntent()},
                  {"cbbOutputRendering", recipe.outputRenderIntent()},
                  {"cbbMonitorRendering", recipe.monitorRenderIntent()}};
    for (const Combo &c : combos) {
        QComboBox *combo = w.findChild<QComboBox *>(QString::fromLatin1(c.name));
        ASSERT_EQ(combo->count(), 5) << c.name;
        QList<int> codes;
        for (int i = 0; i < combo->count(); ++i)
            codes.append(combo->itemData(i).toInt());
        EXPECT_EQ(codes, QList<int>({0, 1, 4, 2, 3})) << c.name;
        EXPECT_EQ(combo->currentData().toInt(), c.intent) << c.name;
        EXPECT_EQ(combo->minimumWidth(), 250) << c.name;
    }
    EXPECT_EQ(w.channels(), 0);
    EXPECT_EQ(w.colorSpace(), 0x20202020u);
    EXPECT_EQ(w.screenNumber(), -1);
    EXPECT_EQ(w.embeddedProfile(), nullptr);
    EXPECT_EQ(w.focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(w.imageParameter().workProfilePath(), kVR_Color_builtinProfilePath(3));
}

TEST_F(CollectionWindowTabs, TabsAreNumberedByACounterThatOnlyGrows)
{
    kVR_Tarvel_CollectionWindow w;
    add(w, {"a.tif"});
    EXPECT_EQ(titles(w), QStringList({"1"}));
    EXPECT_EQ(answers.captions.at(0),
              kVR_Tarvel_CollectionWindow::tr("Choose image file(s) to open", "Dialog caption"));
    EXPECT_EQ(answers.filters.at(0), QStringLiteral("Image files (*.*)"));
    EXPECT_EQ(kVR_Tarvel_Settings::instance()->lastImageParent(), dir.path());

    // Three in one go after the only tab: in their order, the last current.
    add(w, {"a.tif", "b.tif", "c.tif"});
    EXPECT_EQ(titles(w), QStringList({"1", "2", "3", "4"}));
    EXPECT_EQ(currentTitle(w), QStringLiteral("4"));
    EXPECT_EQ(answers.folders.at(1), dir.path());
    EXPECT_EQ(w.imageList(),
              QStringList({dir.filePath("a.tif"), dir.filePath("a.tif"), dir.filePath("b.tif"),
                           dir.filePath("c.tif")}));

    // Delete tab 2, add one: it is titled 5, lands after the current tab and
    // becomes current.
    tabsOf(w)->setCurrentIndex(1);
    click(w, "pbnDelete");
    deliverDeletes();
    EXPECT_EQ(titles(w), QStringList({"1", "3", "4"}));
    const int before = tabsOf(w)->currentIndex();
    add(w, {"b.tif"});
    EXPECT_EQ(tabsOf(w)->count(), 4);
    EXPECT_EQ(tabsOf(w)->currentIndex(), before + 1);
    EXPECT_EQ(currentTitle(w), QStringLiteral("5"));

    // A cancelled dialog changes nothing.
    answers.files.clear();
    kVR_Tarvel_Settings::instance()->setLastImageParent("/elsewhere");
    click(w, "pbnAdd");
    EXPECT_EQ(tabsOf(w)->count(), 4);
    EXPECT_EQ(kVR_Tarvel_Settings::instance()->lastImageParent(), QStringLiteral("/elsewhere"));
    EXPECT_EQ(answers.folders.last(), QStringLiteral("/elsewhere"));
}

TEST_F(CollectionWindowTabs, TheSameFileTwiceGivesTwoTabs)
{
    kVR_Tarvel_CollectionWindow w;
    add(w, {"a.tif", "a.tif"});
    ASSERT_EQ(w.imageViews().size(), 2);
    EXPECT_NE(w.imageViews().at(0), w.imageViews().at(1));
    EXPECT_EQ(w.imageList(), QStringList({dir.filePath("a.tif"), dir.filePath("a.tif")}));
    // Empty paths make no tab and take no number.
    w.setImageList({QString(), QString()});
    add(w, {"b.tif"});
    EXPECT_EQ(titles(w), QStringList({"1", "2", "3"}));
}

TEST_F(CollectionWindowTabs, NextAndPreviousWrapMovesKeepTheTabCurrent)
{
    kVR_Tarvel_CollectionWindow w;
    add(w, {"a.tif"});
    // One tab: navigation is off and does nothing.
    for (const char *b : {"pbnNext", "pbnPrev", "pbnMoveRight", "pbnMoveLeft"})
        EXPECT_FALSE(enabled(w, b)) << b;
    EXPECT_TRUE(enabled(w, "pbnDelete"));

    add(w, {"b.tif", "c.tif"});
    ASSERT_EQ(tabsOf(w)->currentIndex(), 2);
    EXPECT_FALSE(enabled(w, "pbnMoveRight"));
    EXPECT_TRUE(enabled(w, "pbnMoveLeft"));
    click(w, "pbnNext");
    EXPECT_EQ(tabsOf(w)->currentIndex(), 0);
    EXPECT_FALSE(enabled(w, "pbnMoveLeft"));
    EXPECT_TRUE(enabled(w, "pbnMoveRight"));
    click(w, "pbnPrev");
    EXPECT_EQ(tabsOf(w)->currentIndex(), 2);

    click(w, "pbnMoveLeft");
    EXPECT_EQ(titles(w), QStringList({"1", "3", "2"}));
    EXPECT_EQ(currentTitle(w), QStringLiteral("3"));
    click(w, "pbnMoveLeft");
    EXPECT_EQ(titles(w), QStringList({"3", "1", "2"}));
    EXPECT_EQ(tabsOf(w)->currentIndex(), 0);
    click(w, "pbnMoveLeft"); // first: nothing
    EXPECT_EQ(titles(w), QStringList({"3", "1", "2"}));
    click(w, "pbnMoveRight");
    EXPECT_EQ(titles(w), QStringList({"1", "3", "2"}));
    EXPECT_EQ(currentTitle(w), QStringLiteral("3"));
    EXPECT_EQ(w.imageList(),
              QStringList({dir.filePath("a.tif"), dir.filePath("c.tif"), dir.filePath("b.tif")}));

    // Deleting every tab leaves the buttons off; deleting more does nothing.
    for (int i = 0; i < 4; ++i)
        click(w, "pbnDelete");
    deliverDeletes();
    EXPECT_EQ(tabsOf(w)->count(), 0);
    EXPECT_EQ(w.currentImageIndex(), -1);
    EXPECT_FALSE(enabled(w, "pbnDelete"));
}

TEST_F(CollectionWindowTabs, KeysSelectTheNextAndPreviousTab)
{
    kVR_Tarvel_CollectionWindow w;
    add(w, {"a.tif", "b.tif", "c.tif"});
    ASSERT_EQ(tabsOf(w)->currentIndex(), 2);
    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool consumed;
        int index;
    } cases[] = {
        {Qt::Key_Tab, Qt::NoModifier, true, 0},   {Qt::Key_Tab, Qt::NoModifier, true, 1},
        {Qt::Key_Tab, Qt::AltModifier, true, 0},  {Qt::Key_Tab, Qt::AltModifier, true, 2},
        {Qt::Key_Left, Qt::NoModifier, true, 1},  {Qt::Key_Right, Qt::NoModifier, true, 2},
        {Qt::Key_Right, Qt::NoModifier, true, 0}, {Qt::Key_A, Qt::NoModifier, false, 0},
    };
    for (const Case &c : cases) {
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        const bool consumed = static_cast<QObject &>(w).eventFilter(&w, &press);
        EXPECT_EQ(consumed, c.consumed) << c.key;
        EXPECT_EQ(tabsOf(w)->currentIndex(), c.index) << c.key << " " << int(c.modifiers);
    }
    // Delivered to the window, the filter sees them too.
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &right);
    EXPECT_EQ(tabsOf(w)->currentIndex(), 1);
}

TEST_F(CollectionWindowTabs, OnlyTheCurrentTabReachesTheWindow)
{
    kVR_Tarvel_CollectionWindow w;
    w.show();
    add(w, {"a.tif", "b.tif"});
    ASSERT_EQ(w.imageViews().size(), 2);
    kVR_Tarvel_ImageMatcher *first = w.imageViews().at(0);
    kVR_Tarvel_ImageMatcher *second = w.imageViews().at(1);
    ASSERT_TRUE(waitUntil([&] { return loaded(first) && loaded(second); }));
    ASSERT_TRUE(waitUntil([&] { return !first->isRendering() && !second->isRendering(); }));
    ASSERT_EQ(w.currentImageView(), second);
    EXPECT_EQ(w.channels(), 3);
    QProgressBar *bar = w.findChild<QProgressBar *>("prbProgress");

    // Progress and readings of the other tab change nothing.
    const int shown = bar->value();
    emit first->progress(55);
    EXPECT_EQ(bar->value(), shown);
    emit first->imagePixel(QPoint(1, 1), 1, {0.5, 0.5, 0.5}, {1, 1, 1});
    EXPECT_TRUE(w.lastPickedPixel().isEmpty());

    // The current tab's do.
    emit second->progress(40);
    EXPECT_EQ(bar->value(), 40);
    EXPECT_TRUE(enabled(w, "pbnCancel"));
    emit second->imagePixel(QPoint(2, 3), 1, {0.25, 0.5, 0.75}, {1, 1, 1});
    EXPECT_EQ(w.lastPickedPixel(), QVector<double>({0.25, 0.5, 0.75}));
    EXPECT_EQ(w.lastPickedPosition(), QPoint(2, 3));
    emit second->progress(0);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(enabled(w, "pbnCancel"));

    // A tab change shows the new tab's last percent.
    w.setCurrentImageIndex(0);
    EXPECT_EQ(w.currentImageView(), first);
    EXPECT_EQ(bar->value(), first->progressPercent());
    EXPECT_EQ(enabled(w, "pbnCancel"), first->progressPercent() != 0);

    // Cancel without a tab, and on a tab, does not fail.
    click(w, "pbnCancel");
}

using tarvel_test::PaintCount;

// A load reports every percent. The bar and the Cancel button take each at
// once; the bar is painted for the first of a run of reports and once more
// for the rest together, not once per percent.
TEST_F(CollectionWindowTabs, ARunOfProgressReportsPaintsTheBarOnceForAll)
{
    kVR_Tarvel_CollectionWindow w;
    // Tall enough for the whole column, with the bar at its foot.
    QProgressBar *bar = settledProgressBar(w, 1050);
    ASSERT_NE(bar, nullptr);
    kVR_Tarvel_ImageMatcher *view = w.currentImageView();

    PaintCount count(bar);
    for (int percent = 1; percent <= 100; ++percent) {
        emit view->progress(percent);
        ASSERT_EQ(bar->value(), percent);
        ASSERT_EQ(w.progressPercent(), percent);
        ASSERT_TRUE(enabled(w, "pbnCancel"));
    }
    EXPECT_LE(count.paints, 1);
    // The rest is painted once the bar's interval is over.
    const int during = count.paints;
    ASSERT_TRUE(waitUntil([&] { return count.paints > during && bar->updatesEnabled(); }));
    EXPECT_LE(count.paints, during + 2);

    emit view->progress(0);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(enabled(w, "pbnCancel"));
    ASSERT_TRUE(waitUntil([&] { return bar->updatesEnabled(); }));
}

// A short load within one interval of the bar (its percents rise and fall back
// to the one the bar shows) paints nothing; a bar that may look different
// after the interval (the column scrolled, its font changed) is painted as it
// ends.
TEST_F(CollectionWindowTabs, PercentsThatComeBackToTheShownOnePaintNothing)
{
    kVR_Tarvel_CollectionWindow w;
    // Lower than the column: the column scrolls to the bar.
    QProgressBar *bar = settledProgressBar(w, 700);
    ASSERT_NE(bar, nullptr);
    kVR_Tarvel_ImageMatcher *view = w.currentImageView();
    QScrollArea *column = w.findChild<QScrollArea *>("scaColorManagement");
    ASSERT_EQ(bar->value(), 0);

    ASSERT_GT(column->verticalScrollBar()->maximum(), column->verticalScrollBar()->minimum());
    struct Run
    {
        const char *name;
        bool scrollColumn;
        bool newFont;
        int atLeast;
        int atMost;
    };
    const Run runs[] = {
        {"load within the interval", false, false, 0, 0},
        {"column scrolled meanwhile", true, false, 1, 2},
        {"new font meanwhile", false, true, 1, 2},
        {"load within the interval again", false, false, 0, 0},
    };
    for (const Run &run : runs) {
        SCOPED_TRACE(run.name);
        // What the interval before held is painted.
        ASSERT_TRUE(waitUntil([&] { return bar->updatesEnabled(); }));
        QCoreApplication::processEvents();
        PaintCount count(bar);
        // The tab's percent again (as a tab switch shows it), then a load.
        emit view->progress(0);
        for (int percent : {20, 60, 100}) {
            emit view->progress(percent);
            ASSERT_EQ(bar->value(), percent);
        }
        if (run.scrollColumn) {
            QScrollBar *scroll = column->verticalScrollBar();
            scroll->setValue(scroll->value() > scroll->minimum() ? scroll->value() - 1
                                                                 : scroll->value() + 1);
        }
        if (run.newFont) {
            QFont font = bar->font();
            font.setBold(!font.bold());
            bar->setFont(font);
        }
        emit view->progress(0);
        ASSERT_EQ(bar->value(), 0);
        // The interval's end, and the paint it may ask for.
        ASSERT_TRUE(waitUntil([&] { return bar->updatesEnabled(); }));
        QCoreApplication::processEvents();
        EXPECT_GE(count.paints, run.atLeast);
        EXPECT_LE(count.paints, run.atMost);
    }

    // A new percent is painted.
    PaintCount count(bar);
    emit view->progress(30);
    EXPECT_TRUE(waitUntil([&] { return count.paints > 0 && bar->updatesEnabled(); }));
    emit view->progress(0);
    ASSERT_TRUE(waitUntil([&] { return bar->updatesEnabled(); }));
}

// The column repainted around the bar while its paints are held (the part
// of the window it lies in painted again) leaves no blank in its place: the
// bar looks after the interval as a full repaint of the window paints it,
// and takes its paints again as before, also when the column's own paints
// are held and given back later.
TEST_F(CollectionWindowTabs, TheColumnRepaintedWhileTheBarIsHeldLeavesTheBarWhole)
{
    kVR_Tarvel_CollectionWindow w;
    QProgressBar *bar = settledProgressBar(w, 1050);
    ASSERT_NE(bar, nullptr);
    kVR_Tarvel_ImageMatcher *view = w.currentImageView();
    QWidget *column = bar->parentWidget();
    const struct
    {
        const char *name;
        bool repaintColumn;
        int last;
    } runs[] = {
        {"nothing repainted, back to the shown percent", false, 0},
        {"column repainted, back to the shown percent", true, 0},
        {"column repainted, a new percent", true, 40},
        {"column repainted, back to the shown percent again", true, 40},
    };
    for (const auto &run : runs) {
        SCOPED_TRACE(run.name);
        ASSERT_TRUE(waitUntil([&] { return bar->updatesEnabled(); }));
        QCoreApplication::processEvents();
        const int shown = bar->value();
        emit view->progress(shown);
        emit view->progress(70);
        ASSERT_FALSE(bar->updatesEnabled());
        if (run.repaintColumn)
            column->repaint(bar->geometry().adjusted(-4, -4, 4, 4));
        emit view->progress(run.last);
        ASSERT_TRUE(waitUntil([&] { return bar->updatesEnabled(); }));
        QCoreApplication::processEvents();
        EXPECT_FALSE(bar->testAttribute(Qt::WA_ForceUpdatesDisabled));
        const QRect place(bar->mapTo(&w, QPoint()), bar->size());
        const QImage held = tarvel_test::storedPixels(&w);
        ASSERT_FALSE(held.isNull());
        w.repaint();
        const QImage full = tarvel_test::storedPixels(&w);
        const qreal ratio = held.devicePixelRatio();
        const QRect pixels(place.topLeft() * ratio, place.size() * ratio);
        EXPECT_TRUE(held.copy(pixels) == full.copy(pixels));
    }

    // An ancestor whose paints are held and given back gives the bar its
    // paints back too.
    QWidget *contents = w.findChild<QWidget *>(QStringLiteral("scrollAreaWidgetContents"));
    ASSERT_NE(contents, nullptr);
    contents->setUpdatesEnabled(false);
    contents->setUpdatesEnabled(true);
    EXPECT_TRUE(bar->updatesEnabled());
}

TEST_F(CollectionWindowTabs, ARefusedFormatAfterAllTabsWereClosed)
{
    kVR_Tarvel_CollectionWindow w;
    w.show();
    add(w, {"a.tif"});
    kVR_Tarvel_ImageMatcher *view = w.currentImageView();
    ASSERT_TRUE(waitUntil([&] { return loaded(view); }));
    ASSERT_EQ(w.channels(), 3);
    click(w, "pbnDelete");
    deliverDeletes();
    ASSERT_EQ(w.imageViews().size(), 0);
    // The collection keeps its format.
    EXPECT_EQ(w.channels(), 3);
    EXPECT_EQ(w.colorSpace(), 0x52474220u);

    const int warnings = viewDialogs.warnings.size();
    add(w, {"cmyk.tif"});
    ASSERT_EQ(w.imageViews().size(), 1);
    kVR_Tarvel_ImageMatcher *refused = w.currentImageView();
    ASSERT_TRUE(waitUntil([&] { return loaded(refused); }));
    // The tab stays, empty; the view said why.
    EXPECT_EQ(w.imageViews().size(), 1);
    EXPECT_TRUE(refused->imageSize().isEmpty());
    EXPECT_GT(viewDialogs.warnings.size(), warnings);
    EXPECT_EQ(w.channels(), 3);
    EXPECT_EQ(w.colorSpace(), 0x52474220u);
}

TEST_F(CollectionWindowTabs, DropsOpenOneTabPerLocalFile)
{
    kVR_Tarvel_CollectionWindow w;
    kVR_Tarvel_Settings::instance()->setLastImageParent("/kept");
    const QList<QUrl> three = {QUrl::fromLocalFile(dir.filePath("c.tif")),
                               QUrl::fromLocalFile(dir.filePath("a.tif")),
                               QUrl::fromLocalFile(dir.filePath("b.tif"))};
    emit tabsOf(w)->dropped(three);
    EXPECT_EQ(titles(w), QStringList({"1", "2", "3"}));
    EXPECT_EQ(w.imageList(),
              QStringList({dir.filePath("c.tif"), dir.filePath("a.tif"), dir.filePath("b.tif")}));
    EXPECT_EQ(currentTitle(w), QStringLiteral("3"));

    // A folder and a URL that is no local file open nothing and take no
    // number.
    const QList<QUrl> mixed = {QUrl::fromLocalFile(dir.filePath("folder")),
                               QUrl("http://example.com/a.tif"),
                               QUrl::fromLocalFile(dir.filePath("a.tif"))};
    emit tabsOf(w)->dropped(mixed);
    EXPECT_EQ(titles(w), QStringList({"1", "2", "3", "4"}));
    EXPECT_EQ(w.imageList().last(), dir.filePath("a.tif"));

    // A view relays its own drop of several files to the tab widget.
    tabsOf(w)->setCurrentIndex(0);
    emit w.imageViews().at(0)->dropped(three);
    EXPECT_EQ(titles(w), QStringList({"1", "5", "6", "7", "2", "3", "4"}));
    EXPECT_EQ(kVR_Tarvel_Settings::instance()->lastImageParent(), QStringLiteral("/kept"));
}

TEST_F(CollectionWindowTabs, AScreenChangeIsSeenOnce)
{
    ScreenWindow w;
    QMoveEvent move(QPoint(10, 10), QPoint(0, 0));
    QResizeEvent resize(QSize(900, 700), QSize(800, 600));

    // The first move always counts; the same screen again does not; a
    // negative number is no screen.
    struct Step
    {
        int screen;
        bool byMove;
        int expected;
    } steps[] = {{0, true, 0}, {0, false, 0}, {1, false, 1}, {-1, true, 1}, {0, true, 0}};
    for (const Step &s : steps) {
        w.screen = s.screen;
        if (s.byMove)
            QCoreApplication::sendEvent(&w, &move);
        else
            QCoreApplication::sendEvent(&w, &resize);
        EXPECT_EQ(w.screenNumber(), s.expected) << s.screen;
    }
}

TEST_F(CollectionWindowTabs, AddToHotFolderListWithoutTheApplicationDoesNothing)
{
    kVR_Tarvel_CollectionWindow w;
    int emitted = 0;
    QObject::connect(&w, &kVR_Tarvel_CollectionWindow::addHotfolder,
                     [&emitted](const QString &, const kVR_Tarvel_ImageParameter &) { ++emitted; });
    click(w, "pbnAddHotfolder");
    EXPECT_EQ(answers.folderQuestions, 0);
    EXPECT_EQ(emitted, 0);
}

TEST_F(CollectionWindowTabs, ActivationAnnouncesTheCurrentView)
{
    kVR_Tarvel_CollectionWindow w;
    add(w, {"a.tif"});
    QList<QWidget *> announced;
    QObject::connect(&w, &kVR_Tarvel_CollectionWindow::activeFixedDensiParent,
                     [&announced](QWidget *parent) { announced.append(parent); });
    w.show();
    QApplication::setActiveWindow(&w);
    QEvent change(QEvent::ActivationChange);
    QCoreApplication::sendEvent(&w, &change);
    ASSERT_FALSE(announced.isEmpty());
    EXPECT_EQ(announced.last(), w.currentImageView());
    EXPECT_TRUE(w.windowAction()->isChecked());
}

TEST_F(CollectionWindowTabs, TheCurrentTabFeedsProfileAndCloudsAndADeletionKeepsThem)
{
    const QString tagged = dir.filePath("tagged.tif");
    ASSERT_TRUE(view_test::writeImage(
        tagged, 8, 6, 3, 8, [](std::uint32_t x, std::uint32_t, int c) { return x * 30 + c; },
        kVR_Color_builtinProfileData(3)));
    kVR_Tarvel_CollectionWindow w;
    w.show();
    answers.files = QStringList({tagged});
    click(w, "pbnAdd");
    kVR_Tarvel_ImageMatcher *view = w.currentImageView();
    ASSERT_TRUE(waitUntil([&] { return loaded(view) && !view->isRendering(); }));
    ASSERT_TRUE(waitUntil([&] { return w.embeddedProfile() != nullptr; }));
    // A copy of its own, not the view's profile.
    EXPECT_NE(w.embeddedProfile(), view->embeddedProfile());
    EXPECT_EQ(w.originalLabCloud().size(), view->originalLabList().size());
    EXPECT_EQ(w.mappedLabCloud().size(), view->mappedLabList().size());

    const int clouds = w.originalLabCloud().size();
    click(w, "pbnDelete");
    deliverDeletes();
    EXPECT_EQ(w.imageViews().size(), 0);
    EXPECT_NE(w.embeddedProfile(), nullptr);
    EXPECT_EQ(w.originalLabCloud().size(), clouds);
}

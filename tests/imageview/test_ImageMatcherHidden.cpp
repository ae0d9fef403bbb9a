// Image views that are not shown (the other tabs of a window, a minimised or
// hidden window) hold no display images, and show exactly what they showed
// before once they are shown again.
#include "ImageMatcherTestSupport.h"

#include "imageview/kVR_Tarvel_ImageMatcher.h"
#include "imageview/kVR_Tarvel_ImageMemory.h"
#include "imageview/kVR_Tarvel_ImageViewer.h"
#include "imageview/kVR_Tarvel_ReadoutLabel.h"
#include "imageview/kVR_Tarvel_ViewGeometry.h"

#include "common/PaintCount.h"
#include "common/Watchdog.h"

#include <QApplication>
#include <QChildEvent>
#include <QLabel>
#include <QPixmap>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTranslator>
#include <QVBoxLayout>

#include <memory>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// What a window manager does to a window it minimises (the test's X server
// runs none): unmap it; and to restore it, map it again.
void setMappedOnServer(QWidget &window, bool mapped);

namespace {

using tarvel_test::runEventsFor;
using tarvel_test::waitUntil;
using View = kVR_Tarvel_ImageMatcher;

class HiddenViews : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        view_test::setUpSettings();
        // Two images of the same format with different pictures.
        for (int i = 0; i < 2; ++i) {
            paths << dir.filePath(QStringLiteral("hidden%1.tif").arg(i));
            ASSERT_TRUE(view_test::writeImage(
                paths.last(), 60, 40, 3, 8, [i](std::uint32_t x, std::uint32_t y, int c) {
                    return (x * (5u + i) + y * 3u + std::uint32_t(c) * (60u + 70u * i)) % 256u;
                }));
        }
        tabs = new QTabWidget(&host);
        auto *layout = new QVBoxLayout(&host);
        layout->addWidget(tabs);
        host.resize(900, 700);
    }
    // A tab of the image paths[image], with a fixed point.
    View *addView(int image)
    {
        View *view = new View(&host);
        tabs->addTab(view, QString::number(views.size()));
        views << view;
        view->setImagePath(paths.at(image), false);
        view->setFixedDensiPts({{0.25, 0.5}});
        view->setShowGamutWarning(true);
        return view;
    }
    static QImage shown(View *view)
    {
        const auto *viewer = view->findChild<kVR_Tarvel_ImageViewer *>(QStringLiteral("lblImage"));
        const QPixmap pixmap = viewer ? viewer->pixmap(Qt::ReturnByValue) : QPixmap();
        return pixmap.isNull() ? QImage() : pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Every image loaded, the current tab rendered and shown, and nothing
    // rendering any more.
    bool settled()
    {
        if (!waitUntil([&] {
                for (View *v : views)
                    if (v->isLoading() || v->imageSize().isEmpty())
                        return false;
                return true;
            }))
            return false;
        View *current = views.at(tabs->currentIndex());
        for (int round = 0; round < 100; ++round) {
            if (!waitUntil([&] {
                    return !current->isRendering() && !current->resultImage().isNull()
                           && !shown(current).isNull();
                }))
                return false;
            const qint64 key = current->resultImage().cacheKey();
            runEventsFor(300);
            bool rendering = false;
            for (View *v : views)
                rendering = rendering || v->isRendering();
            if (!rendering && current->resultImage().cacheKey() == key)
                return true;
        }
        return false;
    }
    void expectOnlyShownHoldsDisplay(View *shownView)
    {
        for (int i = 0; i < views.size(); ++i) {
            SCOPED_TRACE(i);
            if (views.at(i) == shownView)
                EXPECT_GT(views.at(i)->displayBytes(), 0);
            else
                EXPECT_EQ(views.at(i)->displayBytes(), 0);
        }
    }

    QTemporaryDir dir;
    view_test::Dialogs dialogs;
    QStringList paths;
    view_test::Host host;
    QTabWidget *tabs = nullptr;
    QList<View *> views;
};

// Counts the widgets made anywhere in the program while it lives: every
// widget with a parent is announced to it as it is made, a window as it is
// polished.
class WidgetCount : public QObject
{
public:
    WidgetCount() { qApp->installEventFilter(this); }
    ~WidgetCount() override { qApp->removeEventFilter(this); }
    int made = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            const QObject *child = static_cast<QChildEvent *>(event)->child();
            made += child && child->isWidgetType() ? 1 : 0;
        } else if (event->type() == QEvent::Polish && watched->isWidgetType()
                   && !static_cast<QWidget *>(watched)->parentWidget()) {
            ++made;
        }
        return false;
    }
};

// A tab switch, once every tab was shown, makes no widget (the fixed points'
// "Infos" windows keep theirs) and copies no pixels on the GUI thread: the
// rendering cuts the visible crop in its own thread, and shows it whole.
// So for tabs that hold their images and for tabs that gave them back to
// the memory budget and read them again as they are shown; those show the
// same renderings.
TEST_F(HiddenViews, ASwitchBuildsNoWidgetsAndCutsNoCropOnTheGuiThread)
{
    struct BudgetBack
    {
        ~BudgetBack() { kVR_Tarvel_ImageMemory::setBudget(-1); }
    } budgetBack;
    for (int i = 0; i < 3; ++i)
        addView(i % 2);
    host.show();
    ASSERT_TRUE(settled());
    for (int current : {1, 2, 0}) {
        tabs->setCurrentIndex(current);
        ASSERT_TRUE(settled());
    }
    QList<QImage> held;
    for (const bool released : {false, true}) {
        SCOPED_TRACE(released ? "released tabs" : "held tabs");
        // Room for one image of 60 x 40 RGB pixels: every hidden tab gives
        // its image back.
        kVR_Tarvel_ImageMemory::setBudget(released ? 60 * 40 * 3 : -1);
        tabs->setCurrentIndex(0);
        ASSERT_TRUE(settled());
        WidgetCount widgets;
        const int cutsBefore = kVR_Tarvel_ViewGeometry::cropsCutOnGuiThread();
        int reloads = 0;
        const QList<int> order{2, 1, 0, 2};
        for (int step = 0; step < order.size(); ++step) {
            const int current = order.at(step);
            SCOPED_TRACE(current);
            View *view = views.at(current);
            const bool wasReleased = view->isImageReleased();
            const int reloadsBefore = view->reloadsStarted();
            tabs->setCurrentIndex(current);
            ASSERT_TRUE(settled());
            reloads += wasReleased && view->reloadsStarted() > reloadsBefore ? 1 : 0;
            ASSERT_FALSE(view->resultImage().isNull());
            EXPECT_EQ(view->visibleCropSize(), view->resultImage().size());
            EXPECT_EQ(shown(view).size(), view->resultImage().size());
            if (!released)
                held << view->resultImage();
            else
                EXPECT_TRUE(view->resultImage() == held.at(step));
        }
        EXPECT_EQ(reloads, released ? 4 : 0);
        EXPECT_EQ(widgets.made, 0);
        EXPECT_EQ(kVR_Tarvel_ViewGeometry::cropsCutOnGuiThread(), cutsBefore);
    }
}

TEST_F(HiddenViews, OnlyTheShownTabHoldsDisplayImages)
{
    for (int i = 0; i < 8; ++i)
        addView(i % 2);
    host.show();
    ASSERT_TRUE(settled());
    expectOnlyShownHoldsDisplay(views.at(0));
    for (int current : {5, 2, 7, 0}) {
        SCOPED_TRACE(current);
        tabs->setCurrentIndex(current);
        ASSERT_TRUE(settled());
        EXPECT_FALSE(views.at(current)->resultImage().isNull());
        EXPECT_EQ(views.at(current)->visibleCropSize(), views.at(current)->resultImage().size());
        expectOnlyShownHoldsDisplay(views.at(current));
    }
}

// A tab whose image arrived behind the shown one is idle: its progress is
// not the load's last 100 %, so that it comes up without a full bar and an
// enabled Cancel, and without a repaint of the bar as it is switched to.
TEST_F(HiddenViews, ATabLoadedBehindTheShownOneIsIdle)
{
    for (int i = 0; i < 4; ++i)
        addView(i % 2);
    std::vector<int> reports(std::size_t(views.size()), 0);
    for (int i = 0; i < views.size(); ++i)
        QObject::connect(views.at(i), &View::progress, views.at(i),
                         [&reports, i](int) { ++reports[std::size_t(i)]; });
    host.show();
    ASSERT_TRUE(settled());
    for (int i = 0; i < views.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(views.at(i)->progressPercent(), 0);
        // Its load reported progress on the way.
        EXPECT_GT(reports[std::size_t(i)], 0);
    }
}

TEST_F(HiddenViews, ATabShowsWhatAShownViewOfItsImageShows)
{
    // Tabs 0 and 2 hold the same image; tab 2 is first rendered when it is
    // first shown.
    addView(0);
    addView(1);
    addView(0);
    host.show();
    ASSERT_TRUE(settled());
    const QImage first = shown(views.at(0));
    const QImage firstProof = views.at(0)->resultImage();
    ASSERT_FALSE(first.isNull());

    tabs->setCurrentIndex(1);
    ASSERT_TRUE(settled());
    const QImage second = shown(views.at(1));
    ASSERT_FALSE(second.isNull());
    EXPECT_NE(second, first) << "the two images must tell apart";

    tabs->setCurrentIndex(2);
    ASSERT_TRUE(settled());
    EXPECT_EQ(shown(views.at(2)), first);
    EXPECT_EQ(views.at(2)->resultImage(), firstProof);

    // Shown again, each shows what it showed before.
    tabs->setCurrentIndex(0);
    ASSERT_TRUE(settled());
    EXPECT_EQ(shown(views.at(0)), first);
    EXPECT_EQ(views.at(0)->resultImage(), firstProof);
    tabs->setCurrentIndex(1);
    ASSERT_TRUE(settled());
    EXPECT_EQ(shown(views.at(1)), second);
}

// The one-line labels of a tab's page (the file's, the profile's) draw
// their texts from the layouts of their earlier paints: switches away and
// back lay out no text anew, and each label shows the pixels of a label of
// its text, in English and in German.
TEST_F(HiddenViews, ThePageLabelsLayOutTheirTextsOnceAndLookAsLabels)
{
    const char *const names[] = {"lblImagePath", "lblProfileInfo", "stxEmbeddedProfile"};
    const auto pixels = [](QWidget *widget) {
        QImage image(widget->size(), QImage::Format_RGB32);
        widget->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        return image;
    };
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral(TARVEL_RESOURCES_DIR "/tarvel_de")));
    host.show();
    for (const bool inGerman : {false, true}) {
        SCOPED_TRACE(inGerman ? "German" : "English");
        // The views of each language are made in it.
        if (inGerman)
            QApplication::installTranslator(&german);
        const int first = views.size();
        View *view = addView(0);
        addView(1);
        tabs->setCurrentIndex(first);
        ASSERT_TRUE(settled());
        EXPECT_EQ(view->findChild<QLabel *>(QStringLiteral("lblImagePath"))->text(),
                  inGerman ? QStringLiteral("Bilddatei:") : QStringLiteral("Image File:"));
        std::vector<int> layouts;
        std::vector<std::unique_ptr<tarvel_test::PaintCount>> paints;
        for (const char *name : names) {
            SCOPED_TRACE(name);
            auto *label = view->findChild<kVR_Tarvel_ReadoutLabel *>(QLatin1String(name));
            ASSERT_NE(label, nullptr);
            ASSERT_TRUE(label->isVisible());
            ASSERT_FALSE(label->text().isEmpty());
            QLabel plain;
            plain.setFont(label->font());
            plain.setPalette(label->palette());
            plain.setAlignment(label->alignment());
            plain.setTextFormat(label->textFormat());
            plain.setText(label->text());
            plain.resize(label->size());
            EXPECT_EQ(pixels(label), pixels(&plain));
            layouts.push_back(label->layouts());
            paints.push_back(std::make_unique<tarvel_test::PaintCount>(label));
        }
        // Each switch back paints the labels again, from the layouts kept.
        for (int round = 0; round < 2; ++round) {
            tabs->setCurrentIndex(first + 1);
            ASSERT_TRUE(settled());
            std::vector<int> before;
            for (const auto &count : paints)
                before.push_back(count->paints);
            tabs->setCurrentIndex(first);
            ASSERT_TRUE(settled());
            ASSERT_TRUE(waitUntil([&] {
                for (std::size_t i = 0; i < paints.size(); ++i)
                    if (paints[i]->paints <= before[i])
                        return false;
                return true;
            }));
        }
        for (std::size_t i = 0; i < std::size(names); ++i) {
            SCOPED_TRACE(names[i]);
            const auto *label = view->findChild<kVR_Tarvel_ReadoutLabel *>(QLatin1String(names[i]));
            EXPECT_GT(label->layouts(), 0);
            EXPECT_EQ(label->layouts(), layouts[i]);
        }
    }
    QApplication::removeTranslator(&german);
}

struct WindowCase
{
    const char *what;
    void (*away)(QWidget &window);
    void (*back)(QWidget &window);
};

void PrintTo(const WindowCase &c, std::ostream *os)
{
    *os << c.what;
}

class HiddenWindows : public HiddenViews, public ::testing::WithParamInterface<WindowCase>
{
};

TEST_P(HiddenWindows, HoldNoDisplayAndShowTheSamePixelsAgain)
{
    addView(0);
    addView(1);
    host.show();
    tabs->setCurrentIndex(1);
    ASSERT_TRUE(settled());
    const QImage before = shown(views.at(1));
    ASSERT_FALSE(before.isNull());

    GetParam().away(host);
    EXPECT_FALSE(views.at(1)->isShownInWindow());
    ASSERT_TRUE(waitUntil([&] { return views.at(1)->displayBytes() == 0; }));
    expectOnlyShownHoldsDisplay(nullptr);

    GetParam().back(host);
    EXPECT_TRUE(views.at(1)->isShownInWindow());
    ASSERT_TRUE(settled());
    EXPECT_EQ(shown(views.at(1)), before);
    expectOnlyShownHoldsDisplay(views.at(1));
}

INSTANTIATE_TEST_SUITE_P(
    Away, HiddenWindows,
    ::testing::Values(
        WindowCase{"minimised",
                   [](QWidget &w) {
                       w.setWindowState(Qt::WindowMinimized);
                       setMappedOnServer(w, false);
                   },
                   [](QWidget &w) {
                       w.setWindowState(Qt::WindowNoState);
                       setMappedOnServer(w, true);
                   }},
        WindowCase{"hidden", [](QWidget &w) { w.hide(); }, [](QWidget &w) { w.show(); }}),
    [](const ::testing::TestParamInfo<WindowCase> &info) { return std::string(info.param.what); });

TEST_F(HiddenViews, AViewOfNoWindowShownYetRendersAtOnce)
{
    // A view on its own, not shown: nothing hides it on purpose, so it
    // renders as soon as its image is in, as it always has.
    View view(&host);
    view.resize(400, 300);
    view.setImagePath(paths.at(0), false);
    EXPECT_TRUE(view.isShownInWindow());
    ASSERT_TRUE(waitUntil([&] { return !view.resultImage().isNull() && !view.isRendering(); }));
    EXPECT_GT(view.displayBytes(), 0);
}

} // namespace

// Last: Xlib's macros would clash with the names above.
#include <X11/Xlib.h>

void setMappedOnServer(QWidget &window, bool mapped)
{
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    if (mapped)
        XMapWindow(display, Window(window.winId()));
    else
        XUnmapWindow(display, Window(window.winId()));
    XSync(display, False);
    XCloseDisplay(display);
}

// The collection window's profile choice with two tabs of real TIFFs: each
// "..." dialog applies its changes at once to the synchronised tabs, Cancel
// puts back the recipe and the shown images without rendering; the use
// switches and intent combos act only on a real change; the first image
// sets up the densitometer readout.
#include "app/kVR_Tarvel_CollectionWindow.h"

#include "SrgbScreenTest.h"

#include "common/Watchdog.h"
#include "dialogs/kVR_Tarvel_ImageProfileDialog.h"
#include "dialogs/kVR_Tarvel_MonitorProfileDialog.h"
#include "dialogs/kVR_Tarvel_OutputProfileDialog.h"
#include "dialogs/kVR_Tarvel_WorkProfileDialog.h"
#include "imageview/ImageMatcherTestSupport.h"
#include "imageview/kVR_Tarvel_ImageMatcher.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using tarvel_test::waitUntil;
// Runs the event loop for the given number of milliseconds.
const auto pump = tarvel_test::runEventsFor;

// Once a dialog of class D is the modal widget, act on it (from the dialog's
// own event loop); act returns whether to accept.
template <class D>
void whenModal(std::function<bool(D *)> act)
{
    // The poller is held by a shared pointer so the lambda can schedule a copy of itself again; it
    // captures its own holder, and that cycle is broken once the dialog has been handled.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [act, poll]() {
        // The click that opens the dialog blocks in the dialog's own event loop, so the check runs
        // from timers that fire inside that loop.
        D *dialog = qobject_cast<D *>(QApplication::activeModalWidget());
        if (!dialog) {
            // No dialog of class D is modal yet: try again in 10 ms.
            QTimer::singleShot(10, *poll);
            return;
        }
        // accept() stands for OK and reject() for Cancel.
        if (act(dialog))
            dialog->accept();
        else
            dialog->reject();
        *poll = nullptr; // ends the cycle
    };
    // Queued before the click, so the first poll runs once the dialog's loop starts.
    QTimer::singleShot(0, *poll);
}

class CollectionWindowProfiles : public SrgbScreenTest
{
protected:
    // Opens one window with two tabs, counts each tab's results, and waits until both tabs are
    // idle.
    void SetUp() override
    {
        SrgbScreenTest::SetUp();
        // A fatal failure in a called SetUp only returns from that call, so it is checked before
        // going on.
        if (HasFatalFailure())
            return;
        writeGradientTiffs({"a.tif", "b.tif"});
        if (HasFatalFailure())
            return;
        window = std::make_unique<kVR_Tarvel_CollectionWindow>();
        window->setImageList({dir.filePath("a.tif"), dir.filePath("b.tif")});
        views = window->imageViews();
        ASSERT_EQ(views.size(), 2);
        for (kVR_Tarvel_ImageMatcher *view : views) {
            renders.append(0);
            // The index is captured by value so each connection counts for its own tab.
            const int i = renders.size() - 1;
            QObject::connect(view, &kVR_Tarvel_ImageMatcher::resultChanged,
                             [this, i]() { ++renders[i]; });
        }
        settle();
    }
    void TearDown() override
    {
        window.reset();
        SrgbScreenTest::TearDown();
    }
    // Until every tab shows a result and nothing renders or waits to.
    void settle()
    {
        // First, every tab has loaded and shows a result.
        ASSERT_TRUE(waitUntil([&] {
            for (kVR_Tarvel_ImageMatcher *v : views)
                if (v->isLoading() || v->isRendering() || v->resultImage().isNull())
                    return false;
            return true;
        }));
        // The pause lets any render queued after the first results begin; the second wait then
        // lets it end.
        pump(250);
        ASSERT_TRUE(waitUntil([&] {
            for (kVR_Tarvel_ImageMatcher *v : views)
                if (v->isRendering())
                    return false;
            return true;
        }));
    }
    void click(const char *name)
    {
        window->findChild<QPushButton *>(QString::fromLatin1(name))->click();
    }
    QList<qint64> resultKeys() const
    {
        // Equal cache keys mean the same image objects are still shown, so nothing was rendered or
        // replaced.
        QList<qint64> keys;
        for (kVR_Tarvel_ImageMatcher *v : views)
            keys.append(v->resultImage().cacheKey());
        return keys;
    }

    std::unique_ptr<kVR_Tarvel_CollectionWindow> window;
    QList<kVR_Tarvel_ImageMatcher *> views;
    QList<int> renders;
};

TEST_F(CollectionWindowProfiles, FirstImageFixedTheFormat)
{
    // Three channels in the gradient TIFFs fixed the recipe at type 3 with the built-in profile
    // path for 3.
    const kVR_Tarvel_ImageParameter &r = window->imageParameter();
    EXPECT_EQ(window->channels(), 3);
    EXPECT_EQ(r.imageType(), 3);
    EXPECT_EQ(r.imageProfilePath(), kVR_Color_builtinProfilePath(3));
}

TEST_F(CollectionWindowProfiles, ImageDialogChangesAllTabsLiveAndCancelRestores)
{
    const kVR_Tarvel_ImageParameter before = window->imageParameter();
    const QList<qint64> shown = resultKeys();
    bool reachedAll = false;
    whenModal<kVR_Tarvel_ImageProfileDialog>([&](kVR_Tarvel_ImageProfileDialog *d) {
        d->findChild<QRadioButton *>("rdbDefault")->click();
        // Recorded here and checked after the dialog closes: the default choice gives type 0 and
        // no path, and both tabs hold the window's recipe while the dialog is still open.
        reachedAll = window->imageParameter().imageType() == 0
                     && window->imageParameter().imageProfilePath().isEmpty()
                     && views[0]->imageParameter() == window->imageParameter()
                     && views[1]->imageParameter() == window->imageParameter();
        // The tabs render the change while the dialog is open.
        const QList<int> at = renders;
        // The snapshot taken before the wait means only renders caused by the change count.
        EXPECT_TRUE(waitUntil([&] { return renders[0] > at[0] && renders[1] > at[1]; }));
        // false rejects the dialog, so the check below sees what Cancel restores.
        return false;
    });
    click("pbnImageProfile");
    EXPECT_TRUE(reachedAll);
    EXPECT_TRUE(window->imageParameter() == before);
    for (kVR_Tarvel_ImageMatcher *v : views)
        EXPECT_TRUE(v->imageParameter() == before);
    // Cancel puts back the images shown before; the pause and unchanged counts show that no late
    // render follows.
    EXPECT_EQ(resultKeys(), shown);
    const QList<int> afterCancel = renders;
    pump(500);
    EXPECT_EQ(renders, afterCancel);
}

TEST_F(CollectionWindowProfiles, AcceptKeepsTheLiveValues)
{
    whenModal<kVR_Tarvel_ImageProfileDialog>([&](kVR_Tarvel_ImageProfileDialog *d) {
        d->findChild<QRadioButton *>("rdbDefault")->click();
        return true;
    });
    click("pbnImageProfile");
    EXPECT_EQ(window->imageParameter().imageType(), 0);
    EXPECT_EQ(views[1]->imageParameter().imageType(), 0);
}

TEST_F(CollectionWindowProfiles, CancelWithoutChangeTouchesNothing)
{
    const kVR_Tarvel_ImageParameter before = window->imageParameter();
    const QList<qint64> shown = resultKeys();
    const QList<int> counted = renders;
    // Each of the four dialogs is cancelled without any change.
    whenModal<kVR_Tarvel_ImageProfileDialog>([](kVR_Tarvel_ImageProfileDialog *) { return false; });
    click("pbnImageProfile");
    whenModal<kVR_Tarvel_MonitorProfileDialog>([](kVR_Tarvel_MonitorProfileDialog *) { return false; });
    click("pbnMonitorProfile");
    whenModal<kVR_Tarvel_OutputProfileDialog>([](kVR_Tarvel_OutputProfileDialog *) { return false; });
    click("pbnOutputProfile");
    whenModal<kVR_Tarvel_WorkProfileDialog>([](kVR_Tarvel_WorkProfileDialog *) { return false; });
    click("pbnWorkProfile");
    pump(500);
    EXPECT_TRUE(window->imageParameter() == before);
    EXPECT_EQ(resultKeys(), shown);
    EXPECT_EQ(renders, counted);
}

TEST_F(CollectionWindowProfiles, WithoutSyncOnlyTheCurrentTab)
{
    // With sync off and tab 0 current, the monitor dialog acts on tab 0 alone.
    window->setWantSyncParameter(false);
    window->setCurrentImageIndex(0);
    settle();
    const QList<qint64> shown = resultKeys();
    int liveCurrent = -1, liveOther = -1;
    whenModal<kVR_Tarvel_MonitorProfileDialog>([&](kVR_Tarvel_MonitorProfileDialog *d) {
        QComboBox *combo = d->findChild<QComboBox *>("cbbRendering");
        // findData(2) picks the entry whose data is intent 2; tab 1 keeps its intent of 1.
        combo->setCurrentIndex(combo->findData(2));
        liveCurrent = views[0]->imageParameter().monitorRenderIntent();
        liveOther = views[1]->imageParameter().monitorRenderIntent();
        const QList<int> at = renders;
        EXPECT_TRUE(waitUntil([&] { return renders[0] > at[0]; }));
        return false;
    });
    click("pbnMonitorProfile");
    EXPECT_EQ(liveCurrent, 2);
    EXPECT_EQ(liveOther, 1);
    // Cancel brings the intent back to 1 on the window and on tab 0.
    EXPECT_EQ(window->imageParameter().monitorRenderIntent(), 1);
    EXPECT_EQ(views[0]->imageParameter().monitorRenderIntent(), 1);
    EXPECT_EQ(resultKeys(), shown);
    const QList<int> afterCancel = renders;
    pump(500);
    EXPECT_EQ(renders, afterCancel);
}

TEST_F(CollectionWindowProfiles, OutputTypesWithSpotsLeaveThePathEmpty)
{
    // Each case gives a dialog button, the output type it should set, and whether the dialog's
    // path is kept.
    const struct
    {
        const char *button;
        int type;
        bool hasPath;
    } cases[] = {{"rdbCMYKandSpots", 3, false},
                 {"rdbSpotsOnly", 4, false},
                 {"rdbMonitor", 5, true}};
    int checked = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        int type = -1;
        QString path = QStringLiteral("unset");
        QString offered;
        QVector<bool> channels;
        whenModal<kVR_Tarvel_OutputProfileDialog>([&](kVR_Tarvel_OutputProfileDialog *d) {
            QRadioButton *button = d->findChild<QRadioButton *>(c.button);
            // A missing or disabled button is not clicked, so the type stays as it was and the
            // case is skipped below.
            if (button && button->isEnabled())
                button->click();
            type = window->imageParameter().outputType();
            path = window->imageParameter().outputProfilePath();
            offered = d->outputProfilePath();
            channels = window->imageParameter().channelList();
            return true;
        });
        click("pbnOutputProfile");
        // A type the images do not offer leaves type unequal to c.type; with RGB tabs, for
        // example, the CMYK and spots case can end up here.
        if (type != c.type)
            continue; // a type the image does not offer
        // The dialog's path, or none for the spot types.
        EXPECT_EQ(path, c.hasPath ? offered : QString());
        // The channel list keeps its 16 entries whatever type was chosen.
        EXPECT_EQ(channels.size(), 16);
        ++checked;
    }
    EXPECT_GE(checked, 2); // "CMYK/MultiChannel + Spots" needs a CMYK or multi-channel image
    // The last case chose the monitor type; Cancel of a spot choice brings it back.
    const kVR_Tarvel_ImageParameter before = window->imageParameter();
    whenModal<kVR_Tarvel_OutputProfileDialog>([&](kVR_Tarvel_OutputProfileDialog *d) {
        d->findChild<QRadioButton *>("rdbSpotsOnly")->click();
        return false;
    });
    click("pbnOutputProfile");
    EXPECT_TRUE(window->imageParameter() == before);
}

TEST_F(CollectionWindowProfiles, SwitchesAndIntentsActOnlyOnAChange)
{
    // Tab 1 is given a recipe of its own: a distribution would overwrite it.
    kVR_Tarvel_ImageParameter own = window->imageParameter();
    // Tab 1 gets output intent 0, unlike the window's recipe, so any distribution shows at tab 1.
    own.setOutputRenderIntent(0);
    views[1]->setImageParameter(own, true);

    QCheckBox *useWork = window->findChild<QCheckBox *>("chbUseWorkProfile");
    // The slots are called with the values already shown, and then with -1 for the intent; neither
    // is a change, so nothing may be distributed.
    QMetaObject::invokeMethod(window.get(), "catchClickedUseWorkProfile",
                              Q_ARG(bool, useWork->isChecked()));
    QComboBox *work = window->findChild<QComboBox *>("cbbWorkRendering");
    QMetaObject::invokeMethod(window.get(), "catchChangedWorkRendering",
                              Q_ARG(int, work->currentIndex()));
    QMetaObject::invokeMethod(window.get(), "catchChangedWorkRendering", Q_ARG(int, -1));
    EXPECT_EQ(views[1]->imageParameter().outputRenderIntent(), 0);

    // A real change goes everywhere and shows in the box.
    useWork->click();
    EXPECT_TRUE(window->imageParameter().useWorkProfile());
    EXPECT_TRUE(useWork->isChecked());
    EXPECT_TRUE(views[1]->imageParameter() == window->imageParameter());

    QComboBox *output = window->findChild<QComboBox *>("cbbOutputRendering");
    // Selecting intent 2 in the combo sets it on the window and on tab 0.
    output->setCurrentIndex(output->findData(2));
    EXPECT_EQ(window->imageParameter().outputRenderIntent(), 2);
    EXPECT_EQ(views[0]->imageParameter().outputRenderIntent(), 2);

    // A recipe set from code selects its intents without a second round.
    kVR_Tarvel_ImageParameter next = window->imageParameter();
    next.setMonitorRenderIntent(3);
    // Setting the recipe selects the combo entry whose data is 3. Calling the slot with that same
    // index is then no change, so tab 1, reset to its own recipe, keeps intent 0.
    window->setImageParameter(next);
    QComboBox *monitor = window->findChild<QComboBox *>("cbbMonitorRendering");
    EXPECT_EQ(monitor->currentData().toInt(), 3);
    views[1]->setImageParameter(own, true);
    QMetaObject::invokeMethod(window.get(), "catchChangedMonitorRendering",
                              Q_ARG(int, monitor->currentIndex()));
    EXPECT_EQ(views[1]->imageParameter().outputRenderIntent(), 0);
}

TEST_F(CollectionWindowProfiles, ChangeSlotsListenOnlyToTheirDialogs)
{
    const kVR_Tarvel_ImageParameter before = window->imageParameter();
    // Without a sender, or from another dialog class, nothing is read.
    for (const char *slot : {"catchChangedImageProfile", "catchChangedWorkProfile",
                             "catchChangedOutputProfile", "catchChangedMonitorProfile"})
        QMetaObject::invokeMethod(window.get(), slot);
    // A monitor dialog wired to the image and output slots: a sender of another dialog class is
    // ignored.
    kVR_Tarvel_MonitorProfileDialog other(QString(), 2);
    QObject::connect(&other, SIGNAL(signalChanged()), window.get(),
                     SLOT(catchChangedImageProfile()));
    QObject::connect(&other, SIGNAL(signalChanged()), window.get(),
                     SLOT(catchChangedOutputProfile()));
    emit other.signalChanged();
    EXPECT_TRUE(window->imageParameter() == before);
}

// No fixture and no file: checkImageFormat alone must set up the readout rows lblOrg01 to
// lblOrg08.
TEST(CollectionWindowFirstImage, SetsUpTheReadout)
{
    const struct
    {
        int channels;
        std::uint32_t space;
        const char *firstLabel;
        int rows;
    } cases[] = {{3, 0x52474220u, "R:", 3}, {4, 0x434D594Bu, "C:", 4}, {5, 0x35434C52u, nullptr, 5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.channels);
        kVR_Tarvel_CollectionWindow w;
        ASSERT_TRUE(w.checkImageFormat(c.channels, c.space, false, false, true));
        for (int row = 1; row <= 8; ++row) {
            // The "0" before the row number gives names lblOrg01 to lblOrg08.
            QLabel *label = w.findChild<QLabel *>(QStringLiteral("lblOrg0%1").arg(row));
            ASSERT_TRUE(label) << row;
            // Exactly the first rows rows are shown: 3 for RGB, 4 for CMYK and 5 for five
            // channels.
            EXPECT_EQ(!label->isHidden(), row <= c.rows) << row;
        }
        // The first label is only checked where the case names one; the five-channel case has
        // none.
        if (c.firstLabel)
            EXPECT_EQ(w.findChild<QLabel *>("lblOrg01")->text(), QString::fromLatin1(c.firstLabel));
    }
}

} // namespace

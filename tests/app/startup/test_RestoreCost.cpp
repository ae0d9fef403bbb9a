// What restoring stored collections costs per window stays the same however
// many windows there are: what building a window posts to Qt's event queue is
// delivered before the next window is built (Qt looks through the whole queue
// for every layout or update request posted), and the monitor profile is read
// without a display connection of its own per read.
#include "StartUpFixture.h"

#include "engine/kVR_ColorX11IccProperty.h"

#include <QEvent>
#include <QGuiApplication>
#include <QSet>

namespace {

// Counts the events of the kinds that Qt only ever posts (never sends) as
// they are delivered.
class PostedEventCounter : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        static const QSet<int> posted = {QEvent::PolishRequest, QEvent::LayoutRequest,
                                         QEvent::UpdateRequest, QEvent::UpdateLater,
                                         QEvent::MetaCall};
        if (posted.contains(int(event->type())))
            ++count;
        return false;
    }
};

class RestoreCost : public StartUp
{
protected:
    // Stores n empty collections (small windows, one below the other).
    void storeCollections(int n)
    {
        store().clear();
        store().setValue("collectionList/size", n);
        for (int i = 0; i < n; ++i)
            storeEntry(i, QStringLiteral("Job %1").arg(i + 1),
                       QRect(40 + 12 * i, 40 + 12 * i, 420, 320));
        store().sync();
    }

    // Starts the program on n stored collections and counts the posted
    // events still waiting for the event loop when the start-up returns.
    int waitingAfterRestoring(int n)
    {
        app.reset();
        storeCollections(n);
        kVR_Tarvel_MainApplication *a = start();
        EXPECT_EQ(a->collectionWindows().size(), n);
        PostedEventCounter counter;
        a->installEventFilter(&counter);
        QCoreApplication::sendPostedEvents();
        a->removeEventFilter(&counter);
        return counter.count;
    }
};

TEST_F(RestoreCost, PostedEventsWaitingAfterStartDoNotGrowWithTheWindows)
{
    const int few = waitingAfterRestoring(2);
    const int many = waitingAfterRestoring(14);
    // Each window left to the event loop posts well over a hundred.
    EXPECT_LE(many, few + 24) << few << " " << many;
}

TEST_F(RestoreCost, RestoringWindowsOpensNoDisplayConnectionPerWindow)
{
    // The monitor profile comes from the X11 root window here: no override.
    qunsetenv("TARVEL_MONITOR_PROFILE");
    storeCollections(6);
    const std::size_t before = kVR_Color_x11ConnectionsOpened();
    kVR_Tarvel_MainApplication *a = start();
    ASSERT_EQ(a->collectionWindows().size(), 6);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "not on X11";
    // Every window has read the monitor profile by now; one connection at
    // most was opened, and kept.
    EXPECT_LE(kVR_Color_x11ConnectionsOpened() - before, 1u);
    for (kVR_Tarvel_CollectionWindow *w : a->collectionWindows())
        QMetaObject::invokeMethod(w, "catchMonitorProfileChanged");
    EXPECT_LE(kVR_Color_x11ConnectionsOpened() - before, 1u);
}

} // namespace

// The "Profiles" tool window and the embedded gamut views of the collection
// windows, with the program's application object.
#include "StartUpFixture.h"

#include "common/Watchdog.h"
#include "imagefiles/ImageFixtures.h"

#include "app/core/kVR_Tarvel_Settings.h"
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "gamutview/kVR_Tarvel_GeometryEngine.h"
#include "gamutview/kVR_Tarvel_ProfileViewWidget.h"
#include "gamutview/kVR_Tarvel_ProfileViewWindow.h"
#include "imageview/kVR_Tarvel_ImageMatcher.h"

#include <QGroupBox>
#include <QWindow>

namespace G = kVR_Tarvel_GamutGeometry;

namespace {

// Looks the text up in the "Menu entry" context, so it matches the menu labels as translated at
// run time.
QString entry(const char *text)
{
    return kVR_Tarvel_Application::tr(text, "Menu entry");
}

bool exposed(QWidget *w)
{
    // Passes if, within waitUntil's time, the widget has a native window and that window is
    // exposed on screen.
    return tarvel_test::waitUntil(
        [w] { return w->windowHandle() && w->windowHandle()->isExposed(); });
}

// The collection recipe of w with the built-in sRGB profile as working space.
void useSrgbWorkingSpace(kVR_Tarvel_CollectionWindow *w)
{
    kVR_Tarvel_ImageParameter parameter = w->imageParameter();
    // The use flag must be set as well as the path, and the changed copy handed back, or the
    // working space stays off.
    parameter.setWorkProfilePath(kVR_Color_builtinProfilePath(3));
    parameter.setUseWorkProfile(true);
    w->setImageParameter(parameter);
}

// The working-space hull the tool window's view draws now.
int workHullVertices(kVR_Tarvel_ProfileViewWindow *tool)
{
    ProfileViewWidget *view = tool->profileView();
    // Grabbing renders a frame first, so the mesh reflects the latest parameters. The result is -1
    // when the view has no engine, which sets it apart from an empty hull of 0.
    view->grabFramebuffer();
    return view->geometryEngine() ? view->geometryEngine()->mesh(G::WorkHull).vertices.size() : -1;
}

} // namespace

TEST_F(StartUp, ProfilesEntryShowsTheToolWindowItsCloseUnchecksIt)
{
    // Stored before start, so the tool window begins hidden and only the menu entry shows it.
    store().setValue("viewProfiles", false);
    store().sync();
    kVR_Tarvel_MainApplication *a = start();
    kVR_Tarvel_ProfileViewWindow *tool = a->profileViewToolWindow();
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(tool->isHidden());
    EXPECT_EQ(tool->windowTitle(), kVR_Tarvel_Application::tr("Profiles", "Window title"));
    EXPECT_TRUE(tool->windowFlags() & Qt::Tool);
    EXPECT_EQ(tool->minimumSize(), QSize(500, 300));

    // A second window gives a second Profiles entry, so the test can check that both entries
    // follow the one shared tool window.
    menuEntry(a->collectionWindows().at(0), entry("&New"))->trigger();
    ASSERT_EQ(a->collectionWindows().size(), 2);
    QAction *in1 = menuEntry(a->collectionWindows().at(0), entry("Profiles"));
    QAction *in2 = menuEntry(a->collectionWindows().at(1), entry("Profiles"));
    in1->trigger();
    EXPECT_TRUE(tool->isVisible());
    EXPECT_TRUE(in2->isChecked());
    ASSERT_TRUE(exposed(tool));

    // Closing the tool window, not a menu entry, must uncheck both entries and store viewProfiles
    // as false.
    tool->close();
    EXPECT_TRUE(tool->isHidden());
    EXPECT_FALSE(in1->isChecked());
    EXPECT_FALSE(in2->isChecked());
    EXPECT_FALSE(kVR_Tarvel_Settings::instance()->viewProfiles());
}

TEST_F(StartUp, ToolWindowFollowsTheWindowsAndIsClearedAfterTheLast)
{
    store().setValue("viewProfiles", true);
    store().sync();
    kVR_Tarvel_MainApplication *a = start();
    kVR_Tarvel_ProfileViewWindow *tool = a->profileViewToolWindow();
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(exposed(tool));
    kVR_Tarvel_CollectionWindow *w = a->collectionWindows().at(0);
    // No working space is in use yet, so the hull is empty. The sRGB working space then gives 3375
    // vertices.
    EXPECT_EQ(workHullVertices(tool), 0);

    useSrgbWorkingSpace(w);
    EXPECT_EQ(workHullVertices(tool), 3375);
    EXPECT_FALSE(w->findChild<QGroupBox *>("grpProfileView")->isHidden());

    w->close();
    // Runs the pending deleteLater calls, so the closed window leaves the list before it is
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(a->collectionWindows().isEmpty());
    // After the last window goes, the view still has its engine (not -1) but draws no hull.
    EXPECT_EQ(workHullVertices(tool), 0);
}

TEST_F(StartUp, TwentyWindowsLeaveNoGeometryEngine)
{
    store().setValue("viewProfiles", false);
    store().sync();
    const QString tiff = dataHome() + "/rgb.tif";
    fixtures::TiffLayout layout;
    layout.width = 64;
    layout.height = 48;
    QDir().mkpath(dataHome());
    ASSERT_TRUE(fixtures::writeTiff(tiff, layout));
    // A baseline, so engines left alive by other code don't count against this test.
    const int before = GeometryEngine::liveCount();
    {
        kVR_Tarvel_MainApplication *a = start();
        // Starting at 1 adds 19 windows to the one from start, making 20.
        for (int i = 1; i < 20; ++i)
            menuEntry(a->collectionWindows().at(0), entry("&New"))->trigger();
        ASSERT_EQ(a->collectionWindows().size(), 20);
        int loaded = 0;
        for (kVR_Tarvel_CollectionWindow *w : a->collectionWindows()) {
            w->setImageList({tiff});
            ASSERT_NE(w->currentImageView(), nullptr);
            // Each window's imageLoaded raises the counter that the wait below checks.
            QObject::connect(w->currentImageView(), &kVR_Tarvel_ImageMatcher::imageLoaded,
                             [&loaded] { ++loaded; });
            useSrgbWorkingSpace(w);
        }
        // Every image arrives; each window's Profiles group shows, and its
        // view makes an engine.
        ASSERT_TRUE(tarvel_test::waitUntil([&loaded] { return loaded == 20; }));
        ASSERT_TRUE(tarvel_test::waitUntil(
            [before] { return GeometryEngine::liveCount() == before + 20; }));
        for (kVR_Tarvel_CollectionWindow *w : a->collectionWindows())
            EXPECT_FALSE(w->findChild<QGroupBox *>("grpProfileView")->isHidden());
        // Half of them go one by one (closing a window with images would ask
        // whether to save it), the rest with the application.
        const QList<kVR_Tarvel_CollectionWindow *> windows = a->collectionWindows();
        for (int i = 0; i < 10; ++i)
            delete windows.at(i);
        EXPECT_EQ(a->collectionWindows().size(), 10);
        // Their engines go on the drawing thread, once the frames handed
        // over before are drawn.
        EXPECT_TRUE(tarvel_test::waitUntil(
            [before] { return GeometryEngine::liveCount() == before + 10; }));
        EXPECT_EQ(GeometryEngine::liveCount(), before + 10);
        // Destroying the application must free the remaining ten engines, bringing the count back
        // to the baseline.
        app.reset();
    }
    EXPECT_EQ(GeometryEngine::liveCount(), before);
}

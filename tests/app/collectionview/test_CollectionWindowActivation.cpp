// Switching between collection windows whose profiles did not change builds
// no gamut hull: each activation hands the gamut views the profiles they
// show already. (Xvfb has no window manager: the test activates the windows
// itself.)
#include "app/kVR_Tarvel_CollectionWindow.h"

#include "SrgbScreenTest.h"

#include "common/Watchdog.h"
#include "gamutview/kVR_Tarvel_GamutGeometry.h"
#include "gamutview/kVR_Tarvel_GamutHullCache.h"
#include "gamutview/kVR_Tarvel_GeometryEngine.h"
#include "gamutview/kVR_Tarvel_ProfileViewWidget.h"
#include "imageview/kVR_Tarvel_ImageMatcher.h"

#include <QApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

namespace G = kVR_Tarvel_GamutGeometry;
using tarvel_test::waitUntil;

class CollectionWindowActivation : public SrgbScreenTest
{
protected:
    std::unique_ptr<kVR_Tarvel_CollectionWindow> openWindow(const char *image)
    {
        auto window = std::make_unique<kVR_Tarvel_CollectionWindow>();
        window->setImageList({dir.filePath(QString::fromLatin1(image))});
        kVR_Tarvel_ImageMatcher *view = window->currentImageView();
        EXPECT_TRUE(view);
        EXPECT_TRUE(waitUntil([view] {
            return view && !view->isLoading() && !view->isRendering() &&
                   !view->resultImage().isNull();
        }));
        window->show();
        return window;
    }

    static void activate(kVR_Tarvel_CollectionWindow &window)
    {
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        QEvent change(QEvent::ActivationChange);
        QCoreApplication::sendEvent(&window, &change);
    }

    static ProfileViewWidget *gamutView(kVR_Tarvel_CollectionWindow &window)
    {
        return window.findChild<ProfileViewWidget *>(QStringLiteral("profileView"));
    }

    // Draws both windows' gamut views (hulls are built when drawn).
    static void draw(kVR_Tarvel_CollectionWindow &a, kVR_Tarvel_CollectionWindow &b)
    {
        gamutView(a)->grabFramebuffer();
        gamutView(b)->grabFramebuffer();
    }
};

TEST_F(CollectionWindowActivation, UnchangedProfilesBuildNoHull)
{
    writeGradientTiffs({"a.tif", "b.tif"});
    const auto a = openWindow("a.tif");
    const auto b = openWindow("b.tif");
    ASSERT_TRUE(gamutView(*a));
    ASSERT_TRUE(gamutView(*b));

    activate(*a);
    activate(*b);
    draw(*a, *b);
    GeometryEngine *engine = gamutView(*a)->geometryEngine();
    ASSERT_TRUE(engine);
    // The monitor's hull at least is there to be rebuilt.
    ASSERT_EQ(engine->mesh(G::MonitorHull).vertices.size(), G::gridPoints);

    const int built = kVR_Tarvel_GamutHullCache::builds();
    for (int round = 0; round < 3; ++round) {
        activate(*a);
        for (int m = G::ImageHull; m <= G::MonitorHull; ++m)
            EXPECT_FALSE(engine->mesh(m).dirty) << m;
        draw(*a, *b);
        activate(*b);
        draw(*a, *b);
    }
    EXPECT_EQ(kVR_Tarvel_GamutHullCache::builds(), built);
}

} // namespace

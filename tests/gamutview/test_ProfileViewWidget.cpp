// The gamut view widget and the Profiles tool window under the X server
// (OpenGL through Mesa).
#include "GamutTestProfiles.h"

#include "common/ThreadCpuTime.h"
#include "common/Watchdog.h"

#include "engine/kVR_ColorMatch.h"
#include "engine/kVR_ColorProfileCache.h"
#include "gamutview/kVR_Tarvel_GamutHullCache.h"
#include "gamutview/kVR_Tarvel_GamutRenderer.h"
#include "gamutview/kVR_Tarvel_GeometryEngine.h"
#include "gamutview/kVR_Tarvel_ProfileViewWidget.h"
#include "gamutview/kVR_Tarvel_ProfileViewWindow.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTranslator>
#include <QLabel>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QWindow>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace G = kVR_Tarvel_GamutGeometry;
using namespace gamut_test;

namespace {

class ProfileViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useBuiltinSrgbAsDefault();
        srgb = fromFile(srgbFilePath());
        ASSERT_TRUE(srgb);
    }

    Profile srgb;
};

QRgb centrePixel(ProfileViewWidget &view)
{
    const QImage image = view.grabFramebuffer();
    return image.pixel(image.width() / 2, image.height() / 2);
}

// Shows nothing itself: waits until a shown window is on the screen.
bool exposed(QWidget &w)
{
    return tarvel_test::waitUntil([&w] { return w.windowHandle() && w.windowHandle()->isExposed(); });
}

bool isBlack(QRgb pixel)
{
    return qRed(pixel) == 0 && qGreen(pixel) == 0 && qBlue(pixel) == 0;
}

// Returns once the drawing thread has taken everything handed to the view.
void settle(ProfileViewWidget &view)
{
    view.withContext([](QOpenGLContext *) {});
}

// A photograph-like picture: smooth colours with a little noise, as a
// camera's JPEG has them.
QImage photoLike(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    std::uint32_t seed = 11u;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double fx = x / double(width), fy = y / double(height);
            const double v[3] = {0.47 + 0.35 * std::sin(6.0 * fx + 1.0) * std::cos(4.0 * fy),
                                 0.43 + 0.3 * std::sin(5.0 * fy + 2.0 * fx),
                                 0.4 + 0.3 * std::cos(7.0 * fx - 3.0 * fy)};
            int c[3];
            for (int i = 0; i < 3; ++i) {
                seed = seed * 1664525u + 1013904223u;
                const double t = v[i] + double(int(seed >> 28) - 8) / 255.0;
                c[i] = int(std::lround(255.0 * std::min(1.0, std::max(0.0, t))));
            }
            picture.setPixel(x, y, qRgb(c[0], c[1], c[2]));
        }
    }
    return picture;
}

// The cloud a collection window hands its view for a picture in sRGB: about
// 10,000 of its pixels, evenly spread, in Lab.
QList<kVR_ColorimetryIF::LabColor> cloudOf(const QImage &picture, const kVR_ColorProfileIF *srgb)
{
    const int step = std::max(1, int(std::sqrt(double(picture.width()) * picture.height() / 1e4)));
    std::vector<double> rgb;
    for (int y = step / 2; y < picture.height(); y += step) {
        for (int x = step / 2; x < picture.width(); x += step) {
            const QRgb p = picture.pixel(x, y);
            rgb.insert(rgb.end(), {qRed(p) / 255.0, qGreen(p) / 255.0, qBlue(p) / 255.0});
        }
    }
    const int n = int(rgb.size() / 3);
    const Profile lab(kVR_Color_builtinProfile(0));
    std::unique_ptr<kVR_ColorMatch> match(kVR_Color_createMatch(srgb, lab.get(), 1, -2.0, -2.0));
    std::vector<kVR_ColorimetryIF::LabColor> labs(static_cast<std::size_t>(n));
    if (!match || !match->rgbToLab(rgb.data(), labs.data(), n))
        return {};
    return QList<kVR_ColorimetryIF::LabColor>(labs.begin(), labs.end());
}

// Turns the scene by a drag of the left button by `by` pixels and stops it
// there, as a drag that then rests does: before the clock first ticks, the
// same place every time.
void turnAndStop(ProfileViewWidget &view, const QPoint &by)
{
    const QPoint at(view.width() / 2, view.height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &press);
    for (const QPoint &to : {at + by, at + by}) {
        QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &move);
    }
}

GLenum glErrorOf(ProfileViewWidget &view)
{
    GLenum error = GLenum(-1);
    view.withContext([&error](QOpenGLContext *context) {
        if (context)
            error = context->functions()->glGetError();
    });
    return error;
}

} // namespace

TEST_F(ProfileViewTest, ShownHullChangesTheCentre)
{
    struct Case { const char *name; bool profile; int renderType; bool black; };
    const Case cases[] = {
        {"flat hull", true, G::Flat, false},
        {"transparent hull", true, G::Transparent, false},
        {"hidden hull", true, G::Hidden, true},
        {"no profile", false, G::Flat, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProfileViewWidget view;
        view.resize(200, 150);
        view.setCloudRenderType(G::Hidden);
        view.setProfileWRenderType(G::Hidden);
        view.setProfile2RenderType(G::Hidden);
        view.setProfileRenderType(c.renderType);
        view.setICCProfile(c.profile ? srgb.get() : nullptr, 1);
        EXPECT_EQ(isBlack(centrePixel(view)), c.black);
        ASSERT_TRUE(view.geometryEngine());
        EXPECT_EQ(glErrorOf(view), GLenum(GL_NO_ERROR));
    }
}

TEST_F(ProfileViewTest, ValuesBeforeTheFirstShowAppearAScaleNot)
{
    ProfileViewWidget view;
    view.resize(200, 150);
    view.setScaleFactor(2.0f);
    view.setProfileRenderType(G::Transparent);
    view.setProfileWRenderType(G::Flat);
    view.setICCProfileW(srgb.get(), 0);
    view.setCloudMappedType(0);
    kVR_ColorimetryIF::LabColor grey;
    grey.L = 50.0;
    view.setLabClouds({grey, grey}, {grey});
    EXPECT_FALSE(view.geometryEngine());
    EXPECT_EQ(view.scaleFactor(), 1.0f);

    EXPECT_FALSE(isBlack(centrePixel(view)));
    GeometryEngine *engine = view.geometryEngine();
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->scale(), 1.0f);
    EXPECT_EQ(view.imageRenderType(), G::Transparent);
    EXPECT_EQ(view.workRenderType(), G::Flat);
    EXPECT_EQ(engine->mesh(G::WorkHull).vertices.size(), 3375);
    EXPECT_EQ(engine->mesh(G::CloudMesh).vertices.size(), 16); // the original cloud
    view.setCloudMappedType(1);
    view.grabFramebuffer();
    EXPECT_EQ(engine->mesh(G::CloudMesh).vertices.size(), 8);
    view.setICCProfileW(nullptr, 1);
    view.grabFramebuffer();
    EXPECT_TRUE(engine->mesh(G::WorkHull).vertices.isEmpty());
    EXPECT_EQ(glErrorOf(view), GLenum(GL_NO_ERROR));
}

TEST_F(ProfileViewTest, SameScaleRebuildsNothingANewOneEverything)
{
    ProfileViewWidget view;
    view.resize(120, 90);
    view.setICCProfile(srgb.get(), 1);
    view.grabFramebuffer();
    GeometryEngine *engine = view.geometryEngine();
    ASSERT_TRUE(engine);
    view.setScaleFactor(1.0f);
    settle(view);
    for (int i = 0; i < G::meshCount; ++i)
        EXPECT_FALSE(engine->mesh(i).dirty) << i;
    view.setScaleFactor(1.5f);
    settle(view);
    for (int i = 0; i < G::meshCount; ++i)
        EXPECT_TRUE(engine->mesh(i).dirty) << i;
    view.grabFramebuffer();
    EXPECT_EQ(view.scaleFactor(), 1.5f);
    // Switching flat and transparent rebuilds that mesh alone.
    view.setProfileRenderType(G::Flat);
    settle(view);
    EXPECT_TRUE(engine->mesh(G::ImageHull).dirty);
    EXPECT_FALSE(engine->mesh(G::WorkHull).dirty);
    view.grabFramebuffer();
    EXPECT_FLOAT_EQ(engine->mesh(G::ImageHull).vertices[0].color[3], 1.0f);
    view.setProfileRenderType(G::Transparent);
    view.grabFramebuffer();
    EXPECT_FLOAT_EQ(engine->mesh(G::ImageHull).vertices[0].color[3], 0.4f);
    // Hiding changes nothing else.
    view.setProfileRenderType(G::Hidden);
    EXPECT_FALSE(engine->mesh(G::ImageHull).dirty);
}

TEST_F(ProfileViewTest, LargeCloudAndCameraProfileDraw)
{
    ProfileViewWidget view;
    view.resize(160, 120);
    QList<kVR_ColorimetryIF::LabColor> cloud;
    for (int i = 0; i < 10000; ++i) {
        kVR_ColorimetryIF::LabColor lab;
        lab.L = i % 100;
        lab.a = (i % 50) - 25;
        lab.b = (i % 70) - 35;
        cloud.append(lab);
    }
    view.setLabClouds(cloud, cloud);
    const Profile camera = fromData(cameraProfile(false));
    const Profile mono = fromData(cameraProfile(true));
    view.setICCProfile(camera.get(), 1);
    view.setProfileRenderType(G::Flat);
    view.setICCMonitor(mono.get(), 1);
    view.setMonitorRenderType(G::Flat);
    view.grabFramebuffer();
    GeometryEngine *engine = view.geometryEngine();
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->mesh(G::CloudMesh).indices.size(), 360000);
    EXPECT_EQ(engine->mesh(G::ImageHull).vertices.size(), 3375);
    EXPECT_TRUE(engine->mesh(G::MonitorHull).vertices.isEmpty());
    EXPECT_EQ(glErrorOf(view), GLenum(GL_NO_ERROR));
}

TEST_F(ProfileViewTest, ViewsShareOneContextAndKeepTheirEngineAcrossWindows)
{
    const int engines = GeometryEngine::liveCount();
    const int contexts = kVR_Tarvel_GamutRenderer::contextsMade();
    {
        QWidget first, second, hidden;
        ProfileViewWidget *views[3];
        QWidget *windows[3] = {&first, &second, &hidden};
        for (int i = 0; i < 3; ++i) {
            auto *layout = new QVBoxLayout(windows[i]);
            views[i] = new ProfileViewWidget;
            layout->addWidget(views[i]);
            windows[i]->resize(200, 150);
        }
        first.show();
        second.show();
        ASSERT_TRUE(exposed(first));
        ASSERT_TRUE(exposed(second));
        ASSERT_TRUE(tarvel_test::waitUntil([&] {
            return views[0]->geometryEngine() && views[1]->geometryEngine();
        }));
        // One context for every view; a view not shown draws nothing.
        EXPECT_EQ(kVR_Tarvel_GamutRenderer::contextsMade(), contexts + 1);
        EXPECT_EQ(views[0]->context(), views[1]->context());
        EXPECT_FALSE(views[2]->geometryEngine());
        EXPECT_EQ(GeometryEngine::liveCount(), engines + 2);

        // Moving into another window keeps the engine and its scale.
        GeometryEngine *engine = views[0]->geometryEngine();
        views[0]->setScaleFactor(1.5f);
        second.layout()->addWidget(views[0]);
        views[0]->grabFramebuffer();
        EXPECT_EQ(views[0]->geometryEngine(), engine);
        EXPECT_EQ(views[0]->scaleFactor(), 1.5f);
        EXPECT_EQ(kVR_Tarvel_GamutRenderer::contextsMade(), contexts + 1);
    }
    EXPECT_EQ(GeometryEngine::liveCount(), engines);
    // The context went with the last view; the next view makes its own.
    ProfileViewWidget later;
    later.resize(40, 30);
    later.grabFramebuffer();
    EXPECT_EQ(kVR_Tarvel_GamutRenderer::contextsMade(), contexts + 2);
}

TEST_F(ProfileViewTest, OneViewsDrawingLeavesNothingInTheNext)
{
    // Both draw in the shared context, one after the other.
    ProfileViewWidget shown, empty;
    for (ProfileViewWidget *view : {&shown, &empty}) {
        view->resize(200, 150);
        view->setCloudRenderType(G::Hidden);
        view->setProfileWRenderType(G::Hidden);
        view->setProfile2RenderType(G::Hidden);
        view->setProfileRenderType(G::Flat);
    }
    shown.setICCProfile(srgb.get(), 1);
    empty.resize(90, 70);
    const int framebuffers = kVR_Tarvel_GamutRenderer::framebuffersMade();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_FALSE(isBlack(centrePixel(shown)));
        EXPECT_TRUE(isBlack(centrePixel(empty)));
    }
    // Views of two sizes drawn in turn keep a framebuffer each.
    EXPECT_LE(kVR_Tarvel_GamutRenderer::framebuffersMade() - framebuffers, 2);
    const QImage picture = shown.grabFramebuffer();
    EXPECT_EQ(picture.size(), QSize(200, 150));
    EXPECT_EQ(qAlpha(picture.pixel(100, 75)), 255);
    EXPECT_EQ(glErrorOf(shown), GLenum(GL_NO_ERROR));
}

TEST_F(ProfileViewTest, FramesReuseTheReadbackPictureAndShowTheSame)
{
    // A shown view turning by itself, drawn on the drawing thread: the two
    // pictures it keeps (the one shown, the one drawn) are made once for
    // each size and reused at every frame.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *view = new ProfileViewWidget;
    layout->addWidget(view);
    view->setCloudRenderType(G::Hidden);
    view->setProfileWRenderType(G::Hidden);
    view->setProfile2RenderType(G::Hidden);
    view->setProfileRenderType(G::Flat);
    view->setICCProfile(srgb.get(), 1);
    window.resize(220, 160);
    window.show();
    ASSERT_TRUE(exposed(window));
    ASSERT_TRUE(tarvel_test::waitUntil([&] { return view->framesShown() >= 3; }));
    const int made = kVR_Tarvel_GamutRenderer::readbackBuffersMade();
    const int frames = view->framesShown();
    ASSERT_TRUE(tarvel_test::waitUntil([&] { return view->framesShown() >= frames + 20; }));
    EXPECT_EQ(kVR_Tarvel_GamutRenderer::readbackBuffersMade(), made);

    // Stopped by a drag that does not move: what the widget shows on the
    // screen is then what a fresh readback shows, upright and opaque.
    const QPoint at(view->width() / 2, view->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent still(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &press);
    QCoreApplication::sendEvent(view, &still);
    ASSERT_TRUE(tarvel_test::waitUntil([&] { return view->pictureCurrent(); }));
    const QImage later = view->grabFramebuffer();
    EXPECT_FALSE(isBlack(later.pixel(later.width() / 2, later.height() / 2)));
    EXPECT_EQ(qAlpha(later.pixel(later.width() / 2, later.height() / 2)), 255);
    const QImage onScreen = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(onScreen.size(), later.size());
    EXPECT_EQ(onScreen, later.convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(kVR_Tarvel_GamutRenderer::readbackBuffersMade(), made);
}

TEST_F(ProfileViewTest, TurningDrawsOffTheGuiThread)
{
    // The drawing of a turning view costs the GUI thread only the painting
    // of pictures: the scene (a cloud of 20 000 cubes) is drawn elsewhere.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *view = new ProfileViewWidget;
    layout->addWidget(view);
    QList<kVR_ColorimetryIF::LabColor> cloud;
    for (int i = 0; i < 20000; ++i) {
        kVR_ColorimetryIF::LabColor lab;
        lab.L = (i % 100);
        lab.a = ((i / 100) % 200) - 100.0;
        lab.b = (i % 7) * 10.0 - 30.0;
        cloud.append(lab);
    }
    view->setLabClouds(cloud, cloud);
    view->setICCProfileW(srgb.get(), 1);
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(exposed(window));
    ASSERT_TRUE(tarvel_test::waitUntil([&] { return view->framesShown() >= 2; }));
    const int frames = view->framesShown();
    const int contexts = kVR_Tarvel_GamutRenderer::contextsMade();
    const double gui0 = tarvel_test::threadCpuMs();
    double drawing0 = 0;
    view->withContext([&](QOpenGLContext *) { drawing0 = tarvel_test::threadCpuMs(); });
    // Waited for in the event loop, as the program runs, not in a loop of
    // polls that would count as the GUI thread's own work.
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (view->framesShown() >= frames + 10)
            loop.quit();
    });
    QTimer::singleShot(tarvel_test::watchdogMs, &loop, &QEventLoop::quit);
    look.start(20);
    loop.exec();
    ASSERT_GE(view->framesShown(), frames + 10);
    double drawing1 = 0;
    QOpenGLContext *context = nullptr;
    QThread *contextThread = nullptr;
    QThread *drawingThread = nullptr;
    view->withContext([&](QOpenGLContext *c) {
        drawing1 = tarvel_test::threadCpuMs();
        context = c;
        contextThread = c ? c->thread() : nullptr;
        drawingThread = QThread::currentThread();
    });
    const double gui = tarvel_test::threadCpuMs() - gui0;
    const double drawing = drawing1 - drawing0;
    // What was counted, not a ratio of the two threads' times (a fast
    // renderer spends little time drawing, so such a ratio can turn): the
    // frames were drawn with the one context, which lives in the drawing
    // thread and cannot be current in the GUI thread; the GUI thread made
    // no context of its own for them and has none current; the drawing
    // thread did work.
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(contextThread, drawingThread);
    EXPECT_NE(drawingThread, QThread::currentThread());
    EXPECT_EQ(kVR_Tarvel_GamutRenderer::contextsMade(), contexts);
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
    EXPECT_GT(drawing, 0.0);
    RecordProperty("gui_thread_cpu_ms", std::to_string(gui));
    RecordProperty("drawing_thread_cpu_ms", std::to_string(drawing));
}

TEST_F(ProfileViewTest, ManyViewsTurnOnOneClock)
{
    // Twelve turning views, as twelve windows hold: the GUI thread is woken
    // for their turning once per 50 ms tick, not once per view.
    std::vector<std::unique_ptr<ProfileViewWidget>> views;
    for (int i = 0; i < 12; ++i)
        views.push_back(std::make_unique<ProfileViewWidget>());
    struct TimerCount : QObject
    {
        int timers = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            timers += e->type() == QEvent::Timer;
            return false;
        }
    } count;
    QCoreApplication::instance()->installEventFilter(&count);
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
    const qint64 ms = elapsed.elapsed();
    QCoreApplication::instance()->removeEventFilter(&count);
    // One clock gives a tick per 50 ms (and the single shot its own); a
    // timer per view would give twelve.
    const int ticks = int(ms / 50) + 2;
    EXPECT_GE(count.timers, 2);
    EXPECT_LE(count.timers, 2 * ticks) << ms << " ms";
}

TEST_F(ProfileViewTest, AReadbackIsUprightAsTheFramebufferDrawsIt)
{
    // Only the bottom rows are lit (a scissored clear in the framebuffer):
    // the picture has them at its bottom.
    ProfileViewWidget view;
    view.resize(64, 48);
    view.grabFramebuffer();
    const std::shared_ptr<kVR_Tarvel_GamutRenderer> renderer = kVR_Tarvel_GamutRenderer::acquire();
    QImage picture;
    view.withContext([&](QOpenGLContext *context) {
        ASSERT_TRUE(context);
        ASSERT_TRUE(renderer->bindFramebuffer(QSize(64, 48)));
        QOpenGLFunctions *f = context->functions();
        f->glDisable(GL_SCISSOR_TEST);
        f->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        f->glClear(GL_COLOR_BUFFER_BIT);
        f->glEnable(GL_SCISSOR_TEST);
        f->glScissor(0, 0, 64, 8);
        f->glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        f->glClear(GL_COLOR_BUFFER_BIT);
        f->glDisable(GL_SCISSOR_TEST);
        ASSERT_TRUE(renderer->readFramebuffer(picture));
    });
    ASSERT_EQ(picture.size(), QSize(64, 48));
    EXPECT_EQ(QColor(picture.pixel(10, 47)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(picture.pixel(10, 0)), QColor(0, 0, 0));
}

namespace {

// Pixels of two pictures of one size whose colours differ by more than
// `by` in a channel.
int pixelsApart(const QImage &a, const QImage &b, int by)
{
    int apart = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            apart += std::abs(qRed(p) - qRed(q)) > by || std::abs(qGreen(p) - qGreen(q)) > by ||
                     std::abs(qBlue(p) - qBlue(q)) > by;
        }
    }
    return apart;
}

int litPixels(const QImage &picture)
{
    int lit = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            lit += !isBlack(picture.pixel(x, y));
    return lit;
}

// Holds the drawing thread from the job it hands it until release(), at the
// latest as it goes.
class DrawingHeld
{
public:
    explicit DrawingHeld(kVR_Tarvel_GamutRenderer &renderer)
    {
        renderer.post([go = m_go] { go->acquire(); });
    }
    ~DrawingHeld() { release(); }
    DrawingHeld(const DrawingHeld &) = delete;
    DrawingHeld &operator=(const DrawingHeld &) = delete;
    void release()
    {
        if (!m_released)
            m_go->release();
        m_released = true;
    }

private:
    std::shared_ptr<QSemaphore> m_go = std::make_shared<QSemaphore>();
    bool m_released = false;
};

// A view laid out in a window of its own, as a collection window holds it.
struct ViewInWindow
{
    QWidget window;
    ProfileViewWidget *view = new ProfileViewWidget;

    ViewInWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(view);
        window.resize(300, 220);
    }

    // Shows the window and waits for the view's first frames.
    bool showDrawn()
    {
        window.show();
        return exposed(window) && tarvel_test::waitUntil([this] { return view->framesShown() >= 2; });
    }
};

} // namespace

TEST_F(ProfileViewTest, AFrameOfTheShownCubesIsTheWholeScenesPicture)
{
    // A frame draws only the cubes that can light a pixel at the view's
    // size, and each edge of a wireframe once; the picture is the one of
    // every cube and every line.
    const QList<kVR_ColorimetryIF::LabColor> cloud = cloudOf(photoLike(300, 200), srgb.get());
    ASSERT_GT(cloud.size(), 9000);
    const Profile press = fromFile(pressProfilePath());
    struct Case
    {
        const char *name;
        QSize size;
        int cloudType;
        int hullType;
        float scale;
        QPoint turn;
    };
    const Case cases[] = {
        {"cloud, collection window's size", {348, 200}, G::Solid, G::Hidden, 1.0f, {40, 10}},
        {"cloud and wireframes", {348, 200}, G::Solid, G::Wireframe, 1.0f, {-30, 25}},
        {"red cloud and transparent hulls", {200, 150}, G::Transparent, G::Transparent, 1.0f, {20, 40}},
        {"cloud in a large view, zoomed in", {700, 520}, G::Solid, G::Wireframe, 2.0f, {50, -20}},
        {"small view, flat hulls", {90, 60}, G::Solid, G::Flat, 0.5f, {10, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProfileViewWidget view;
        view.resize(c.size);
        view.setLabClouds(cloud, cloud);
        view.setCloudRenderType(c.cloudType);
        view.setICCProfileW(srgb.get(), 1);
        view.setICCProfile2(press.get(), 1);
        view.setProfileWRenderType(c.hullType);
        view.setProfile2RenderType(c.hullType);
        turnAndStop(view, c.turn);
        // The first frame also asks the renderer whether it smooths
        // polygons, in the framebuffer, and leaves nothing of that.
        const QImage first = view.grabFramebuffer();
        GeometryEngine *engine = view.geometryEngine();
        ASSERT_TRUE(engine);
        view.setScaleFactor(c.scale);
        const QImage trimmed = view.grabFramebuffer();
        if (c.scale == 1.0f)
            EXPECT_EQ(first, trimmed);
        const int cubes = engine->cubesDrawn();
        const bool shownAlone = engine->drewShownCubes();
        view.withContext([engine](QOpenGLContext *) { engine->setDrawsInFull(true); });
        const QImage full = view.grabFramebuffer();
        EXPECT_EQ(engine->cubesDrawn(), cloud.size());
        ASSERT_EQ(trimmed.size(), full.size());
        ASSERT_GT(litPixels(full), 0);
        // Cubes of about a pixel: many cover no pixel centre. A renderer
        // that smooths polygons gets every cube.
        if (shownAlone)
            EXPECT_LT(cubes, cloud.size());
        else
            EXPECT_EQ(cubes, cloud.size());
        // The cubes: the same pixels. A wireframe's inner edge drawn once
        // where it was drawn twice, once each way, blends its smoothed rim
        // once: some rim pixels are a little darker.
        const int lit = litPixels(full);
        if (c.hullType != G::Wireframe) {
            EXPECT_EQ(pixelsApart(trimmed, full, 0), 0) << lit << " lit";
        } else {
            EXPECT_EQ(pixelsApart(trimmed, full, 128), 0);
            EXPECT_LT(pixelsApart(trimmed, full, 32), lit / 10) << lit << " lit";
        }
        RecordProperty(std::string(c.name) + " cubes drawn", cubes);
        EXPECT_EQ(glErrorOf(view), GLenum(GL_NO_ERROR));
    }
}

TEST_F(ProfileViewTest, EveryCloudRenderTypeDrawsTheWholeScenesPictureAndCountsItsCubes)
{
    // Whatever render type the view is given for the cloud, a frame shows
    // the picture of every cube and counts the cubes it drew: lines are
    // neither culled nor confined to pixel centres, so a cloud drawn as
    // lines draws every cube; a hidden cloud, or one of a type the view
    // does not know, draws none.
    const QList<kVR_ColorimetryIF::LabColor> cloud = cloudOf(photoLike(300, 200), srgb.get());
    ASSERT_GT(cloud.size(), 9000);
    struct Case
    {
        const char *name;
        int cloudType;
        bool drawn, triangles;
    };
    const Case cases[] = {
        {"flat", G::Flat, true, true},
        {"wireframe", G::Wireframe, true, false},
        {"solid", G::Solid, true, true},
        {"transparent", G::Transparent, true, true},
        {"hidden", G::Hidden, false, false},
        {"unknown", 7, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProfileViewWidget view;
        view.resize(348, 200);
        view.setLabClouds(cloud, cloud);
        view.setCloudRenderType(c.cloudType);
        view.setProfileWRenderType(G::Hidden);
        view.setProfile2RenderType(G::Hidden);
        turnAndStop(view, {30, 20});
        view.grabFramebuffer();
        const QImage shown = view.grabFramebuffer();
        GeometryEngine *engine = view.geometryEngine();
        ASSERT_TRUE(engine);
        const int cubes = engine->cubesDrawn();
        const bool shownAlone = engine->drewShownCubes();
        view.withContext([engine](QOpenGLContext *) { engine->setDrawsInFull(true); });
        const QImage full = view.grabFramebuffer();
        EXPECT_EQ(engine->cubesDrawn(), c.drawn ? cloud.size() : 0);
        ASSERT_EQ(shown.size(), full.size());
        EXPECT_EQ(pixelsApart(shown, full, 0), 0);
        EXPECT_EQ(litPixels(full) > 0, c.drawn);
        if (!c.drawn)
            EXPECT_EQ(cubes, 0);
        else if (!c.triangles || !shownAlone)
            EXPECT_EQ(cubes, cloud.size());
        else
            EXPECT_LT(cubes, cloud.size());
        EXPECT_TRUE(!shownAlone || c.triangles);
        EXPECT_EQ(glErrorOf(view), GLenum(GL_NO_ERROR));
    }

    // Cubes in one place, at the middle of a view whose middle is a pixel
    // centre, all cover it: each is counted once, whichever of its
    // triangles are drawn.
    kVR_ColorimetryIF::LabColor grey;
    grey.L = 50.0;
    QList<kVR_ColorimetryIF::LabColor> stack;
    for (int i = 0; i < 24; ++i)
        stack.append(grey);
    ProfileViewWidget view;
    view.resize(301, 201);
    view.setLabClouds(stack, stack);
    view.setProfileWRenderType(G::Hidden);
    view.setProfile2RenderType(G::Hidden);
    view.grabFramebuffer();
    GeometryEngine *engine = view.geometryEngine();
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->cubesDrawn(), stack.size());
}

TEST_F(ProfileViewTest, AViewNotSeenDrawsNoFrameWhileItTurns)
{
    ViewInWindow shown;
    QWidget &window = shown.window;
    ProfileViewWidget *view = shown.view;
    view->setICCProfileW(srgb.get(), 1);
    // A widget of the same window laid over the view.
    auto *cover = new QWidget(&window);
    cover->setAutoFillBackground(true);
    cover->hide();
    ASSERT_TRUE(shown.showDrawn());

    struct Case
    {
        const char *name;
        std::function<void()> away, back;
    };
    const Case cases[] = {
        {"hidden", [&] { view->hide(); }, [&] { view->show(); }},
        {"minimised", [&] { window.showMinimized(); }, [&] { window.showNormal(); }},
        {"covered within its window",
         [&] {
             cover->setGeometry(view->geometry());
             cover->show();
             cover->raise();
         },
         [&] { cover->hide(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage before = view->grabFramebuffer();
        c.away();
        // A frame asked for before is drawn and handed over.
        settle(*view);
        QCoreApplication::processEvents();
        const int frames = view->framesShown();
        const int asked = view->framesAsked();
        const int turns = view->turnsTaken();
        // The clock turns the scene on, eight times, and no frame is asked
        // for.
        ASSERT_TRUE(tarvel_test::waitUntil([&] { return view->turnsTaken() >= turns + 8; }));
        EXPECT_EQ(view->framesAsked(), asked);
        EXPECT_EQ(view->framesShown(), frames);
        EXPECT_NE(view->grabFramebuffer(), before);
        c.back();
        EXPECT_TRUE(tarvel_test::waitUntil([&] { return view->framesShown() >= frames + 2; }));
    }
}

TEST_F(ProfileViewTest, AFrameOfAViewThatWentBeforeItWasDrawnIsNotDrawn)
{
    auto shown = std::make_unique<ViewInWindow>();
    ProfileViewWidget *view = shown->view;
    view->setICCProfileW(srgb.get(), 1);
    ASSERT_TRUE(shown->showDrawn());
    turnAndStop(*view, QPoint(30, 20));
    ASSERT_TRUE(tarvel_test::waitUntil([&] { return view->pictureCurrent(); }));
    const int engines = GeometryEngine::liveCount();

    // The drawing thread is held while the view asks for a frame of a size
    // not drawn before and goes.
    const std::shared_ptr<kVR_Tarvel_GamutRenderer> renderer = kVR_Tarvel_GamutRenderer::acquire();
    DrawingHeld held(*renderer);
    const int asked = view->framesAsked();
    shown->window.resize(287, 163);
    ASSERT_TRUE(tarvel_test::waitUntil([&] { return view->framesAsked() > asked; }));
    const int framebuffers = kVR_Tarvel_GamutRenderer::framebuffersMade();
    const int readbacks = kVR_Tarvel_GamutRenderer::readbackBuffersMade();
    shown.reset();
    held.release();
    renderer->call([] {});
    QCoreApplication::processEvents();

    EXPECT_EQ(kVR_Tarvel_GamutRenderer::framebuffersMade(), framebuffers);
    EXPECT_EQ(kVR_Tarvel_GamutRenderer::readbackBuffersMade(), readbacks);
    EXPECT_EQ(GeometryEngine::liveCount(), engines - 1);
}

TEST_F(ProfileViewTest, AViewThatWentBeforeItsEngineWasBuiltBuildsNone)
{
    // The drawing thread is held while a view asks for its first frame
    // (and so for its engine) and goes.
    const std::shared_ptr<kVR_Tarvel_GamutRenderer> renderer = kVR_Tarvel_GamutRenderer::acquire();
    renderer->call([] {});
    const int engines = GeometryEngine::liveCount();
    DrawingHeld held(*renderer);
    auto shown = std::make_unique<ViewInWindow>();
    ProfileViewWidget *view = shown->view;
    view->setICCProfileW(srgb.get(), 1);
    shown->window.show();
    ASSERT_TRUE(exposed(shown->window));
    ASSERT_TRUE(tarvel_test::waitUntil([&] { return view->framesAsked() > 0; }));
    // Runs after the view's jobs, before its destructor's.
    int enginesAfterItsJobs = -1;
    renderer->post([&enginesAfterItsJobs] { enginesAfterItsJobs = GeometryEngine::liveCount(); });
    shown.reset();
    held.release();
    renderer->call([] {});
    QCoreApplication::processEvents();

    EXPECT_EQ(enginesAfterItsJobs, engines);
    EXPECT_EQ(GeometryEngine::liveCount(), engines);
}

TEST_F(ProfileViewTest, BuffersAreUploadedOncePerChangeNotPerFrame)
{
    ViewInWindow shown;
    ProfileViewWidget *view = shown.view;
    const QList<kVR_ColorimetryIF::LabColor> cloud = cloudOf(photoLike(120, 80), srgb.get());
    view->setLabClouds(cloud, cloud);
    view->setICCProfileW(srgb.get(), 1);
    ASSERT_TRUE(shown.showDrawn());
    const int uploads = GeometryEngine::uploads();
    const int frames = view->framesShown();
    ASSERT_TRUE(tarvel_test::waitUntil([&] { return view->framesShown() >= frames + 10; }));
    EXPECT_EQ(GeometryEngine::uploads(), uploads);

    // A change uploads the meshes it touches, once, whatever the frames
    // after it.
    struct Case
    {
        const char *name;
        std::function<void()> change;
        int meshes;
    };
    const Profile press = fromFile(pressProfilePath());
    const QList<kVR_ColorimetryIF::LabColor> other = cloudOf(photoLike(90, 60), srgb.get());
    const Case cases[] = {
        {"new cloud", [&] { view->setLabClouds(other, other); }, 1},
        {"new output profile", [&] { view->setICCProfile2(press.get(), 1); }, 1},
        {"render type", [&] { view->setProfileWRenderType(G::Transparent); }, 1},
        {"scale", [&] { view->setScaleFactor(1.5f); }, G::meshCount},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = GeometryEngine::uploads();
        c.change();
        const int shown = view->framesShown();
        ASSERT_TRUE(tarvel_test::waitUntil([&] { return view->framesShown() >= shown + 10; }));
        EXPECT_EQ(GeometryEngine::uploads() - before, c.meshes);
    }
}

// A profile handed to a view is digested once: the view's stamp goes with
// its copy to the drawing thread and keys the hull there, whether the
// engine is built before or after the profile comes.
TEST_F(ProfileViewTest, AProfileHandedInIsDigestedOnce)
{
    // The display profile from a settled file: its digest is kept with the
    // cached bytes, so an engine built later computes none.
    kVR_Tarvel_Settings::destroyInstance();
    {
        QSettings store;
        store.setValue(QStringLiteral("/defaultRGBProfilePath"), srgbFilePath());
        store.sync();
    }
    kVR_Tarvel_Settings::destroyInstance();
    kVR_Tarvel_GamutHullCache::contentKey(srgb.get());
    // Bytes of no file: nothing keeps their digest.
    const Profile adobe = fromData(kVR_Color_builtinProfileData(2));
    ASSERT_TRUE(adobe);

    typedef void (ProfileViewWidget::*Setter)(const kVR_ColorProfileIF *, int);
    struct Case
    {
        const char *name;
        Setter set;
        int mesh;
        bool engineFirst;
    };
    const Case cases[] = {
        {"image hull, engine built first", &ProfileViewWidget::setICCProfile, G::ImageHull, true},
        {"image hull, engine built later", &ProfileViewWidget::setICCProfile, G::ImageHull, false},
        {"working space, engine built first", &ProfileViewWidget::setICCProfileW, G::WorkHull,
         true},
        {"output hull, engine built later", &ProfileViewWidget::setICCProfile2, G::OutputHull,
         false},
        {"monitor hull, engine built first", &ProfileViewWidget::setICCMonitor, G::MonitorHull,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProfileViewWidget view;
        view.resize(120, 90);
        if (c.engineFirst)
            view.grabFramebuffer();
        const std::size_t before = kVR_Color_profileDigestsComputed();
        (view.*c.set)(adobe.get(), 1);
        view.grabFramebuffer();
        EXPECT_EQ(kVR_Color_profileDigestsComputed() - before, 1u);
        GeometryEngine *engine = view.geometryEngine();
        ASSERT_TRUE(engine);
        EXPECT_FALSE(engine->mesh(c.mesh).vertices.isEmpty());
        // Handed in again: one digest tells it is the one shown.
        (view.*c.set)(adobe.get(), 1);
        view.grabFramebuffer();
        EXPECT_EQ(kVR_Color_profileDigestsComputed() - before, 2u);
    }
    useBuiltinSrgbAsDefault();
}

TEST_F(ProfileViewTest, AContextMadeAnewBuildsItsBuffersAnew)
{
    // The last view goes with the context; the next view's context is a new
    // one, and its engine uploads every mesh into it and shows the same.
    const QList<kVR_ColorimetryIF::LabColor> cloud = cloudOf(photoLike(120, 80), srgb.get());
    QImage first;
    int contexts = 0;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const int uploads = GeometryEngine::uploads();
        ProfileViewWidget view;
        view.resize(200, 150);
        view.setLabClouds(cloud, cloud);
        view.setICCProfileW(srgb.get(), 1);
        turnAndStop(view, QPoint(30, 20));
        const QImage picture = view.grabFramebuffer();
        ASSERT_TRUE(view.geometryEngine());
        EXPECT_EQ(GeometryEngine::uploads() - uploads, G::meshCount);
        EXPECT_GT(litPixels(picture), 0);
        if (round == 0) {
            first = picture;
            contexts = kVR_Tarvel_GamutRenderer::contextsMade();
        } else {
            EXPECT_EQ(kVR_Tarvel_GamutRenderer::contextsMade(), contexts + 1);
            EXPECT_EQ(picture, first);
        }
        EXPECT_EQ(glErrorOf(view), GLenum(GL_NO_ERROR));
    }
}

namespace {

class ProfileViewWindowTest : public ProfileViewTest
{
protected:
    QString percent(kVR_Tarvel_ProfileViewWindow &w)
    {
        return w.findChild<QLabel *>("lblZoomPercent")->text();
    }
    QPushButton *button(kVR_Tarvel_ProfileViewWindow &w, const char *name)
    {
        return w.findChild<QPushButton *>(name);
    }
    QRadioButton *radio(kVR_Tarvel_ProfileViewWindow &w, const char *name)
    {
        return w.findChild<QRadioButton *>(name);
    }
    void showAndWait(kVR_Tarvel_ProfileViewWindow &w)
    {
        w.show();
        ASSERT_TRUE(exposed(w));
        ASSERT_TRUE(tarvel_test::waitUntil([&] { return w.profileView()->geometryEngine() != nullptr; }));
    }
};

} // namespace

TEST_F(ProfileViewWindowTest, ZoomSteps)
{
    kVR_Tarvel_ProfileViewWindow w;
    // Before the first show there is no engine to zoom.
    EXPECT_EQ(percent(w), "100 %");
    button(w, "pbnZoomIn")->click();
    EXPECT_EQ(percent(w), "100 %");
    showAndWait(w);

    const char *in[] = {"126 %", "159 %", "200 %"};
    for (const char *text : in) {
        ASSERT_TRUE(button(w, "pbnZoomIn")->isEnabled());
        button(w, "pbnZoomIn")->click();
        EXPECT_EQ(percent(w), text);
    }
    EXPECT_FALSE(button(w, "pbnZoomIn")->isEnabled());
    w.setZoomFactor(1.0f);
    EXPECT_EQ(percent(w), "100 %");
    const char *out[] = {"79 %", "63 %", "50 %"};
    for (const char *text : out) {
        ASSERT_TRUE(button(w, "pbnZoomOut")->isEnabled());
        button(w, "pbnZoomOut")->click();
        EXPECT_EQ(percent(w), text);
    }
    EXPECT_FALSE(button(w, "pbnZoomOut")->isEnabled());
    EXPECT_TRUE(button(w, "pbnZoomIn")->isEnabled());

    struct Case { float factor; const char *text; };
    const Case cases[] = {{3.0f, "200 %"}, {0.1f, "50 %"}, {1.0f, "100 %"}};
    for (const Case &c : cases) {
        w.setZoomFactor(c.factor);
        EXPECT_EQ(percent(w), c.text) << c.factor;
    }
}

TEST_F(ProfileViewWindowTest, NewWindowAndRadioGroups)
{
    kVR_Tarvel_ProfileViewWindow w;
    const char *checked[] = {"rdbImageMapped", "rdbImageProfHidden", "rdbWorkProfWireframe",
                             "rdbOutputProfWireframe", "rdbMonitorProfHidden"};
    for (const char *name : checked)
        EXPECT_TRUE(radio(w, name)->isChecked()) << name;
    showAndWait(w);
    ProfileViewWidget *view = w.profileView();

    // "Original" while the cloud is hidden: solid cubes of the original cloud.
    radio(w, "rdbImageHidden")->click();
    EXPECT_EQ(view->cloudRenderType(), G::Hidden);
    radio(w, "rdbImageOriginal")->click();
    EXPECT_EQ(view->cloudMappedType(), 0);
    EXPECT_EQ(view->cloudRenderType(), G::Solid);
    radio(w, "rdbImageMapped")->click();
    EXPECT_EQ(view->cloudMappedType(), 1);

    struct Case { const char *button; int (ProfileViewWidget::*getter)(); int type; };
    const Case cases[] = {
        {"rdbImageProfFlat", &ProfileViewWidget::imageRenderType, G::Flat},
        {"rdbImageProfTransparent", &ProfileViewWidget::imageRenderType, G::Transparent},
        {"rdbWorkProfHidden", &ProfileViewWidget::workRenderType, G::Hidden},
        {"rdbWorkProfFlat", &ProfileViewWidget::workRenderType, G::Flat},
        {"rdbOutputProfTransparent", &ProfileViewWidget::outputRenderType, G::Transparent},
        {"rdbMonitorProfWireframe", &ProfileViewWidget::monitorRenderType, G::Wireframe},
    };
    for (const Case &c : cases) {
        radio(w, c.button)->click();
        EXPECT_EQ((view->*c.getter)(), c.type) << c.button;
    }
    // A profile update syncs its group with the view.
    view->setProfileWRenderType(G::Transparent);
    w.setICCProfileW(srgb.get(), 1);
    EXPECT_TRUE(radio(w, "rdbWorkProfTransparent")->isChecked());
    view->setCloudRenderType(G::Hidden);
    w.setLabClouds({}, {});
    EXPECT_TRUE(radio(w, "rdbImageHidden")->isChecked());
}

TEST_F(ProfileViewWindowTest, CloseEmitsIsClosingAndHides)
{
    kVR_Tarvel_ProfileViewWindow w;
    w.show();
    ASSERT_TRUE(exposed(w));
    int closing = 0;
    QObject::connect(&w, &kVR_Tarvel_ProfileViewWindow::isClosing, [&closing]() { ++closing; });
    w.close();
    EXPECT_EQ(closing, 1);
    EXPECT_TRUE(w.isHidden());
}

// The Profiles window with a photograph's cloud, in English and German, into
// TARVEL_SCREENSHOT_DIR when it is set (the photograph is
// TARVEL_SCREENSHOT_PHOTO, else a picture made here; TARVEL_QM_DIR names the
// folder of tarvel_de.qm), turned to the same place for both.
TEST_F(ProfileViewWindowTest, Screenshots)
{
    const QString folder = qEnvironmentVariable("TARVEL_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "TARVEL_SCREENSHOT_DIR is not set";
    const QString photo = qEnvironmentVariable("TARVEL_SCREENSHOT_PHOTO");
    const QImage picture = photo.isEmpty() ? photoLike(600, 400) : QImage(photo);
    ASSERT_FALSE(picture.isNull());
    const QList<kVR_ColorimetryIF::LabColor> cloud = cloudOf(picture, srgb.get());
    ASSERT_FALSE(cloud.isEmpty());
    const Profile adobe(kVR_Color_builtinProfile(2));
    const Profile press = fromFile(pressProfilePath());
    for (const char *language : {"en", "de"}) {
        QTranslator german;
        if (QString(language) == "de") {
            ASSERT_TRUE(german.load("tarvel_de", qEnvironmentVariable("TARVEL_QM_DIR")));
            QCoreApplication::installTranslator(&german);
        }
        {
            kVR_Tarvel_ProfileViewWindow w;
            w.resize(700, 500);
            w.setLabClouds(cloud, cloud);
            w.setICCProfile(srgb.get(), 1);
            w.setICCProfileW(adobe.get(), 1);
            w.setICCProfile2(press.get(), 1);
            w.setICCMonitor(srgb.get(), 1);
            ProfileViewWidget *view = w.profileView();
            turnAndStop(*view, QPoint(60, -30));
            showAndWait(w);
            ASSERT_TRUE(tarvel_test::waitUntil([&] { return view->pictureCurrent(); }));
            EXPECT_TRUE(w.grab().save(folder + "/profiles_window_" + language + ".png"));
            // The cloud alone.
            radio(w, "rdbWorkProfHidden")->click();
            radio(w, "rdbOutputProfHidden")->click();
            ASSERT_TRUE(tarvel_test::waitUntil([&] { return view->pictureCurrent(); }));
            EXPECT_TRUE(w.grab().save(folder + "/profiles_window_cloud_" + language + ".png"));
            // Beside it, every cube drawn.
            GeometryEngine *engine = view->geometryEngine();
            view->withContext([engine](QOpenGLContext *) { engine->setDrawsInFull(true); });
            EXPECT_TRUE(view->grabFramebuffer().save(folder + "/cloud_in_full_" + language + ".png"));
            EXPECT_TRUE(view->grab().save(folder + "/cloud_shown_" + language + ".png"));
        }
        QCoreApplication::removeTranslator(&german);
    }
}

#include "kVR_Tarvel_ProfileViewWidget.h"

#include "kVR_Tarvel_GamutHullCache.h"
#include "kVR_Tarvel_GamutRenderer.h"
#include "kVR_Tarvel_GamutTurning.h"
#include "kVR_Tarvel_GamutViewResources.h"
#include "kVR_Tarvel_GeometryEngine.h"

#include "app/core/kVR_Tarvel_Application.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorSignatures.h"

#include <QCoreApplication>
#include <QMatrix4x4>
#include <QMouseEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <vector>

namespace G = kVR_Tarvel_GamutGeometry;

// The drawing side of a view, used on the drawing thread with the context
// current; the GUI thread takes the picture shown under the lock.
struct ProfileViewWidget::Drawing : protected QOpenGLFunctions
{
    explicit Drawing(kVR_Tarvel_GamutRenderer *r, ProfileViewWidget *view)
        : renderer(r), owner(view)
    {
    }

    void initializeGL();
    void resizeGL(int w, int h);
    void paintGL(const QQuaternion &turn, const QSize &pixels);
    // Draws the scene into picture; false where nothing can be drawn.
    bool drawInto(QImage &picture, const QSize &pixels, const QQuaternion &turn);
    // Hands the view its new frame, unless it is gone.
    void tellOwner();
    // Whether the view is still there.
    bool hasOwner();

    // The renderer outlives every job of its views.
    kVR_Tarvel_GamutRenderer *const renderer;
    std::atomic<GeometryEngine *> engine{nullptr};
    bool functionsReady = false;
    QMatrix4x4 projection;
    QImage back;
    // Under the lock: the picture shown and the view, null once it went.
    QMutex lock;
    QImage front;
    ProfileViewWidget *owner;
};

namespace {

// A profile copy handed to the drawing thread, deleted there once used.
using ProfileCopy = std::shared_ptr<kVR_ColorProfileIF>;

ProfileCopy copyOf(const kVR_ColorProfileIF *profile)
{
    return ProfileCopy(kVR_Color_copyProfile(profile));
}

} // namespace

// The 50 ms clock of every view's turning, one timer for all: twenty
// windows turning their scenes wake the GUI thread twenty times a second,
// not four hundred. It lives with the application and runs while a view
// exists.
class ProfileViewWidget::TurningClock : public QObject
{
public:
    static void join(ProfileViewWidget *view)
    {
        if (!clock())
            clock() = new TurningClock(QCoreApplication::instance());
        clock()->views.push_back(view);
        if (!clock()->timer.isActive())
            clock()->timer.start();
    }

    static void leave(ProfileViewWidget *view)
    {
        // The clock goes with the application; a view that outlives it has
        // nothing to leave.
        TurningClock *c = clock();
        if (!c)
            return;
        c->views.erase(std::remove(c->views.begin(), c->views.end(), view), c->views.end());
        if (c->views.empty())
            c->timer.stop();
    }

private:
    explicit TurningClock(QObject *parent) : QObject(parent)
    {
        timer.setInterval(50);
        connect(&timer, &QTimer::timeout, this, [this]() {
            // A tick only turns the scenes and asks for frames; no view
            // comes or goes meanwhile.
            for (ProfileViewWidget *view : views)
                view->turn();
        });
    }

    static QPointer<TurningClock> &clock()
    {
        static QPointer<TurningClock> current;
        return current;
    }

    QTimer timer;
    std::vector<ProfileViewWidget *> views;
};

ProfileViewWidget::ProfileViewWidget(QWidget *parent, Qt::WindowFlags f)
    : QWidget(parent, f),
      rotationAxis(0.0f, 1.0f, 0.0f),
      angularSpeed(2.0),
      rotation(QQuaternion::fromAxisAndAngle(QVector3D(0.0f, 1.0f, 0.0f), 2.0f))
{
    // The clouds may also arrive through queued connections.
    qRegisterMetaType<QList<kVR_ColorimetryIF::LabColor>>("QList<kVR_ColorimetryIF::LabColor>");
    // The shaders are read on the drawing thread; their resources are
    // registered here.
    kVR_Tarvel_registerGamutViewResources();
    // The picture covers the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    TurningClock::join(this);
}

ProfileViewWidget::~ProfileViewWidget()
{
    TurningClock::leave(this);
    // The engine's buffers go with the shared context current, after every
    // drawing handed over before (an engine exists only once asked for);
    // the view does not wait for them.
    if (drawing) {
        {
            QMutexLocker lock(&drawing->lock);
            drawing->owner = nullptr;
        }
        renderer->post([d = drawing]() {
            if (GeometryEngine *e = d->engine.exchange(nullptr)) {
                d->renderer->makeCurrent();
                delete e;
            }
        });
    }
    delete imageProfile;
    delete workProfile;
    delete outputProfile;
    delete monitorProfile;
}

GeometryEngine *ProfileViewWidget::geometryEngine() const
{
    return drawing ? drawing->engine.load() : nullptr;
}

int ProfileViewWidget::cloudMappedType() const
{
    return m_cloudMappedType;
}

// The engine's render types and scale are the ones last handed to it, kept
// here as well.
int ProfileViewWidget::cloudRenderType()
{
    return m_cloudRenderType;
}

int ProfileViewWidget::imageRenderType()
{
    return m_imageRenderType;
}

int ProfileViewWidget::workRenderType()
{
    return m_workRenderType;
}

int ProfileViewWidget::outputRenderType()
{
    return m_outputRenderType;
}

int ProfileViewWidget::monitorRenderType()
{
    return m_monitorRenderType;
}

float ProfileViewWidget::scaleFactor() const
{
    return m_engineAsked ? m_scale : 1.0f;
}

void ProfileViewWidget::toDrawing(std::function<void(Drawing &)> job)
{
    renderer->post([d = drawing, job = std::move(job)]() {
        if (d->hasOwner())
            job(*d);
    });
}

void ProfileViewWidget::toEngine(std::function<void(GeometryEngine *)> work)
{
    if (!m_engineAsked)
        return;
    toDrawing([work = std::move(work)](Drawing &d) {
        if (GeometryEngine *e = d.engine.load())
            work(e);
    });
}

void ProfileViewWidget::setScaleFactor(float scale)
{
    // Without an engine the value is dropped.
    if (!m_engineAsked)
        return;
    m_scale = scale;
    toEngine([scale](GeometryEngine *e) { e->setScale(scale); });
    sceneChanged();
}

void ProfileViewWidget::passCloud()
{
    const QList<kVR_ColorimetryIF::LabColor> cloud =
        m_cloudMappedType != 0 ? mappedLabColors : originalLabColors;
    toEngine([cloud](GeometryEngine *e) { e->setLabColors(cloud); });
    sceneChanged();
}

void ProfileViewWidget::setLabClouds(QList<kVR_ColorimetryIF::LabColor> original,
                                     QList<kVR_ColorimetryIF::LabColor> mapped)
{
    originalLabColors = original;
    mappedLabColors = mapped;
    passCloud();
}

void ProfileViewWidget::setProfile(kVR_ColorProfileIF *&copy, int &intent, int mesh,
                                   const kVR_ColorProfileIF *prof, int ri)
{
    // The profile shown already, handed in again (as every activation of a
    // window does), changes nothing.
    QByteArray &stamp = stamps[mesh - G::ImageHull];
    const QByteArray newStamp = kVR_Tarvel_GamutHullCache::profileStamp(prof);
    if (newStamp == stamp && ri == intent && (copy != nullptr) == (prof != nullptr))
        return;
    delete copy;
    copy = kVR_Color_copyProfile(prof);
    stamp = copy ? newStamp : QByteArray();
    intent = ri;
    // The drawing thread gets a copy of its own, with the stamp taken here.
    const ProfileCopy handed = copyOf(copy);
    toEngine([handed, mesh, ri, stamp](GeometryEngine *e) {
        e->setHullProfile(mesh, handed.get(), ri, stamp);
    });
    sceneChanged();
}

void ProfileViewWidget::setICCProfile(const kVR_ColorProfileIF *prof, int ri)
{
    setProfile(imageProfile, imageIntent, G::ImageHull, prof, ri);
}

void ProfileViewWidget::setICCProfileW(const kVR_ColorProfileIF *prof, int ri)
{
    setProfile(workProfile, workIntent, G::WorkHull, prof, ri);
}

void ProfileViewWidget::setICCProfile2(const kVR_ColorProfileIF *prof, int ri)
{
    setProfile(outputProfile, outputIntent, G::OutputHull, prof, ri);
}

void ProfileViewWidget::setICCMonitor(const kVR_ColorProfileIF *prof, int ri)
{
    setProfile(monitorProfile, monitorIntent, G::MonitorHull, prof, ri);
}

void ProfileViewWidget::setCloudMappedType(int mappedType)
{
    m_cloudMappedType = mappedType;
    passCloud();
}

void ProfileViewWidget::setRenderType(int &stored, int mesh, int renderType)
{
    stored = renderType;
    toEngine([mesh, renderType](GeometryEngine *e) { e->setRenderType(mesh, renderType); });
    sceneChanged();
}

void ProfileViewWidget::setCloudRenderType(int renderType)
{
    setRenderType(m_cloudRenderType, G::CloudMesh, renderType);
}

void ProfileViewWidget::setProfileRenderType(int renderType)
{
    setRenderType(m_imageRenderType, G::ImageHull, renderType);
}

void ProfileViewWidget::setProfileWRenderType(int renderType)
{
    setRenderType(m_workRenderType, G::WorkHull, renderType);
}

void ProfileViewWidget::setProfile2RenderType(int renderType)
{
    setRenderType(m_outputRenderType, G::OutputHull, renderType);
}

void ProfileViewWidget::setMonitorRenderType(int renderType)
{
    setRenderType(m_monitorRenderType, G::MonitorHull, renderType);
}

void ProfileViewWidget::turn()
{
    if (kVR_Tarvel_GamutTurning::tick(angularSpeed, rotationAxis, rotation)) {
        ++m_turnsTaken;
        sceneChanged();
    }
}

void ProfileViewWidget::mousePressEvent(QMouseEvent *e)
{
    if (e->buttons() != Qt::LeftButton)
        return;
    mousePressPosition = QVector2D(e->localPos());
}

void ProfileViewWidget::mouseReleaseEvent(QMouseEvent *)
{
}

void ProfileViewWidget::mouseMoveEvent(QMouseEvent *e)
{
    if (e->buttons() != Qt::LeftButton)
        return;
    const QVector2D position(e->localPos());
    kVR_Tarvel_GamutTurning::drag(position - mousePressPosition, angularSpeed, rotationAxis,
                                  rotation);
    mousePressPosition = position;
    sceneChanged();
}

QOpenGLContext *ProfileViewWidget::context() const
{
    return renderer ? renderer->context() : nullptr;
}

void ProfileViewWidget::withContext(const std::function<void(QOpenGLContext *)> &work)
{
    if (!renderer)
        renderer = kVR_Tarvel_GamutRenderer::acquire();
    kVR_Tarvel_GamutRenderer *r = renderer.get();
    r->call([r, &work]() { work(r->makeCurrent() ? r->context() : nullptr); });
}

int ProfileViewWidget::framesShown() const
{
    return m_framesShown;
}

int ProfileViewWidget::framesAsked() const
{
    return m_framesAsked;
}

int ProfileViewWidget::turnsTaken() const
{
    return m_turnsTaken;
}

bool ProfileViewWidget::pictureCurrent() const
{
    return !m_frameInFlight && m_askedGeneration == m_generation && m_askedPixels == framePixels();
}

void ProfileViewWidget::ensureEngine()
{
    if (!renderer)
        renderer = kVR_Tarvel_GamutRenderer::acquire();
    if (m_engineAsked)
        return;
    m_engineAsked = true;
    drawing = std::make_shared<Drawing>(renderer.get(), this);
    m_scale = 1.0f;
    // Everything stored so far goes with the request; the settings are read
    // here, in the GUI thread.
    struct Start
    {
        QString displayPath;
        int types[G::meshCount];
        QList<kVR_ColorimetryIF::LabColor> cloud;
        ProfileCopy profiles[4];
        int intents[4];
        QByteArray stamps[4];
    };
    auto start = std::make_shared<Start>();
    start->displayPath = kVR_Tarvel_Application::defaultProfilePath(kVR_Color_sigRgb, false);
    start->types[G::CloudMesh] = m_cloudRenderType;
    start->types[G::ImageHull] = m_imageRenderType;
    start->types[G::WorkHull] = m_workRenderType;
    start->types[G::OutputHull] = m_outputRenderType;
    start->types[G::MonitorHull] = m_monitorRenderType;
    start->cloud = m_cloudMappedType != 0 ? mappedLabColors : originalLabColors;
    const kVR_ColorProfileIF *profiles[4] = {imageProfile, workProfile, outputProfile,
                                             monitorProfile};
    const int intents[4] = {imageIntent, workIntent, outputIntent, monitorIntent};
    for (int i = 0; i < 4; ++i) {
        start->profiles[i] = copyOf(profiles[i]);
        start->intents[i] = intents[i];
        start->stamps[i] = stamps[i];
    }
    toDrawing([start](Drawing &d) {
        if (!d.renderer->makeCurrent())
            return;
        d.initializeGL();
        auto *e = new GeometryEngine(start->displayPath);
        for (int mesh = 0; mesh < G::meshCount; ++mesh)
            e->setRenderType(mesh, start->types[mesh]);
        e->setLabColors(start->cloud);
        for (int mesh = G::ImageHull; mesh <= G::MonitorHull; ++mesh) {
            const int i = mesh - G::ImageHull;
            e->setHullProfile(mesh, start->profiles[i].get(), start->intents[i], start->stamps[i]);
        }
        d.engine.store(e);
    });
}

void ProfileViewWidget::sceneChanged()
{
    ++m_generation;
    requestFrame();
}

QSize ProfileViewWidget::framePixels() const
{
    return (QSizeF(size()) * devicePixelRatioF()).toSize().expandedTo(QSize(1, 1));
}

bool ProfileViewWidget::onScreen() const
{
    if (!isVisible())
        return false;
    const QWidget *top = window();
    const QWindow *shownIn = top->windowHandle();
    // A minimised window, one the window system does not show (covered
    // where it tells so), and a view covered within its window or scrolled
    // out of sight show nothing of a frame.
    return shownIn && shownIn->isExposed() && !top->isMinimized() && !visibleRegion().isEmpty();
}

void ProfileViewWidget::requestFrame()
{
    // One frame at a time; the next is asked for when it has arrived.
    if (m_frameInFlight || !onScreen())
        return;
    const QSize pixels = framePixels();
    if (m_askedGeneration == m_generation && m_askedPixels == pixels)
        return;
    ensureEngine();
    m_askedGeneration = m_generation;
    m_askedPixels = pixels;
    m_frameInFlight = true;
    ++m_framesAsked;
    const QQuaternion turn = rotation;
    toDrawing([pixels, turn](Drawing &d) {
        if (d.drawInto(d.back, pixels, turn)) {
            QMutexLocker lock(&d.lock);
            std::swap(d.front, d.back);
        }
        d.tellOwner();
    });
}

void ProfileViewWidget::frameArrived()
{
    m_frameInFlight = false;
    ++m_framesShown;
    // The painting asks for the next frame when the scene changed since.
    update();
}

void ProfileViewWidget::Drawing::tellOwner()
{
    // Posted under the lock: the view cannot go in between, and a frame
    // posted before it went is dropped with it.
    QMutexLocker hold(&lock);
    if (owner)
        QMetaObject::invokeMethod(owner, [view = owner]() { view->frameArrived(); },
                                  Qt::QueuedConnection);
}

bool ProfileViewWidget::Drawing::hasOwner()
{
    QMutexLocker hold(&lock);
    return owner != nullptr;
}

bool ProfileViewWidget::Drawing::drawInto(QImage &picture, const QSize &pixels,
                                          const QQuaternion &turn)
{
    if (!renderer->makeCurrent())
        return false;
    initializeGL();
    if (!renderer->bindFramebuffer(pixels))
        return false;
    resizeGL(pixels.width(), pixels.height());
    paintGL(turn, pixels);
    return renderer->readFramebuffer(picture) && !picture.isNull();
}

QImage ProfileViewWidget::grabFramebuffer()
{
    // A copy of its own, drawn now after everything handed over before.
    ensureEngine();
    const QSize pixels = framePixels();
    const QQuaternion turn = rotation;
    QImage copy;
    Drawing *d = drawing.get();
    renderer->call([&]() {
        if (d->drawInto(d->back, pixels, turn))
            copy = d->back.copy();
    });
    if (!copy.isNull())
        copy.setDevicePixelRatio(devicePixelRatioF());
    return copy;
}

void ProfileViewWidget::paintEvent(QPaintEvent *)
{
    {
        QPainter painter(this);
        if (!drawing) {
            painter.fillRect(rect(), Qt::black);
        } else {
            QMutexLocker lock(&drawing->lock);
            if (drawing->front.isNull())
                painter.fillRect(rect(), Qt::black);
            else
                // The last picture, drawn in place without a copy, scaled
                // from device pixels (stretched for a moment while the size
                // changes).
                painter.drawImage(QRectF(rect()), drawing->front);
        }
    }
    requestFrame();
}

void ProfileViewWidget::Drawing::initializeGL()
{
    if (functionsReady)
        return;
    initializeOpenGLFunctions();
    functionsReady = true;
}

void ProfileViewWidget::Drawing::resizeGL(int w, int h)
{
    glViewport(0, 0, w, h);
    const float aspect = float(w) / float(h == 0 ? 1 : h);
    projection.setToIdentity();
    projection.perspective(70.0f, aspect, 2.0f, 55.0f);
}

void ProfileViewWidget::Drawing::paintGL(const QQuaternion &turn, const QSize &pixels)
{
    // The context is shared with the other views: its state is set for
    // every drawing.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_POLYGON_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    GeometryEngine *e = engine.load();
    if (!e)
        return;
    QMatrix4x4 view;
    view.translate(0.0f, 0.0f, -15.0f);
    view.rotate(turn);
    e->draw(projection * view, pixels);
}

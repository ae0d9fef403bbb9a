#include "kVR_Tarvel_ProfileViewWidget.h"

#include "kVR_Tarvel_GamutHullCache.h"
#include "kVR_Tarvel_GamutRenderer.h"
#include "kVR_Tarvel_GamutTurning.h"
#include "kVR_Tarvel_GeometryEngine.h"

#include "engine/kVR_ColorProfileFactory.h"

#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPainter>

namespace G = kVR_Tarvel_GamutGeometry;

ProfileViewWidget::ProfileViewWidget(QWidget *parent, Qt::WindowFlags f)
    : QWidget(parent, f),
      rotationAxis(0.0f, 1.0f, 0.0f),
      angularSpeed(2.0),
      rotation(QQuaternion::fromAxisAndAngle(QVector3D(0.0f, 1.0f, 0.0f), 2.0f))
{
    // The clouds may also arrive through queued connections.
    qRegisterMetaType<QList<kVR_ColorimetryIF::LabColor>>("QList<kVR_ColorimetryIF::LabColor>");
    // The picture covers the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    startTimer(50);
}

ProfileViewWidget::~ProfileViewWidget()
{
    // The engine's buffers go with the shared context current (an engine
    // exists only once the context was made current).
    if (engine) {
        renderer->makeCurrent();
        delete engine;
        engine = nullptr;
        renderer->doneCurrent();
    }
    delete imageProfile;
    delete workProfile;
    delete outputProfile;
    delete monitorProfile;
}

GeometryEngine *ProfileViewWidget::geometryEngine() const
{
    return engine;
}

int ProfileViewWidget::cloudMappedType() const
{
    return m_cloudMappedType;
}

int ProfileViewWidget::renderTypeOf(int &stored, int mesh)
{
    if (engine)
        stored = engine->renderType(mesh);
    return stored;
}

int ProfileViewWidget::cloudRenderType()
{
    return renderTypeOf(m_cloudRenderType, G::CloudMesh);
}

int ProfileViewWidget::imageRenderType()
{
    return renderTypeOf(m_imageRenderType, G::ImageHull);
}

int ProfileViewWidget::workRenderType()
{
    return renderTypeOf(m_workRenderType, G::WorkHull);
}

int ProfileViewWidget::outputRenderType()
{
    return renderTypeOf(m_outputRenderType, G::OutputHull);
}

int ProfileViewWidget::monitorRenderType()
{
    return renderTypeOf(m_monitorRenderType, G::MonitorHull);
}

float ProfileViewWidget::scaleFactor() const
{
    return engine ? engine->scale() : 1.0f;
}

void ProfileViewWidget::setScaleFactor(float scale)
{
    if (!engine)
        return;
    engine->setScale(scale);
    update();
}

void ProfileViewWidget::passCloud()
{
    if (!engine)
        return;
    engine->setLabColors(m_cloudMappedType != 0 ? mappedLabColors : originalLabColors);
    update();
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
    if (!engine)
        return;
    switch (mesh) {
    case G::ImageHull:
        engine->setImageProfile(copy, ri);
        break;
    case G::WorkHull:
        engine->setWorkProfile(copy, ri);
        break;
    case G::OutputHull:
        engine->setOutputProfile(copy, ri);
        break;
    default:
        engine->setMonitorProfile(copy, ri);
        break;
    }
    update();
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
    if (!engine)
        return;
    engine->setRenderType(mesh, renderType);
    update();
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

void ProfileViewWidget::timerEvent(QTimerEvent *)
{
    if (kVR_Tarvel_GamutTurning::tick(angularSpeed, rotationAxis, rotation))
        update();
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
    update();
}

QOpenGLContext *ProfileViewWidget::context() const
{
    return renderer ? renderer->context() : nullptr;
}

bool ProfileViewWidget::makeCurrent()
{
    if (!renderer)
        renderer = kVR_Tarvel_GamutRenderer::acquire();
    return renderer->makeCurrent();
}

void ProfileViewWidget::doneCurrent()
{
    if (renderer)
        renderer->doneCurrent();
}

const QImage *ProfileViewWidget::render()
{
    if (!makeCurrent())
        return nullptr;
    if (!engine)
        initializeGL();
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize().expandedTo(QSize(1, 1));
    const QImage *image = nullptr;
    if (renderer->bindFramebuffer(pixels)) {
        resizeGL(pixels.width(), pixels.height());
        paintGL();
        image = &renderer->framebufferImage();
    }
    renderer->doneCurrent();
    return image && !image->isNull() ? image : nullptr;
}

QImage ProfileViewWidget::grabFramebuffer()
{
    // A copy of its own: the renderer's picture is reused at the next
    // drawing.
    const QImage *image = render();
    if (!image)
        return QImage();
    QImage copy = image->copy();
    copy.setDevicePixelRatio(devicePixelRatioF());
    return copy;
}

void ProfileViewWidget::paintEvent(QPaintEvent *)
{
    const QImage *image = render();
    QPainter painter(this);
    if (!image) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // The renderer's picture, drawn in place without a copy, scaled from
    // device pixels.
    const qreal ratio = devicePixelRatioF();
    painter.drawImage(QRectF(QPointF(0.0, 0.0), QSizeF(image->size()) / ratio), *image);
}

void ProfileViewWidget::initializeGL()
{
    initializeOpenGLFunctions();
    engine = new GeometryEngine;
    engine->setRenderType(G::CloudMesh, m_cloudRenderType);
    engine->setRenderType(G::ImageHull, m_imageRenderType);
    engine->setRenderType(G::WorkHull, m_workRenderType);
    engine->setRenderType(G::OutputHull, m_outputRenderType);
    engine->setRenderType(G::MonitorHull, m_monitorRenderType);
    engine->setLabColors(m_cloudMappedType != 0 ? mappedLabColors : originalLabColors);
    engine->setImageProfile(imageProfile, imageIntent);
    engine->setWorkProfile(workProfile, workIntent);
    engine->setOutputProfile(outputProfile, outputIntent);
    engine->setMonitorProfile(monitorProfile, monitorIntent);
}

void ProfileViewWidget::resizeGL(int w, int h)
{
    glViewport(0, 0, w, h);
    const float aspect = float(w) / float(h == 0 ? 1 : h);
    projection.setToIdentity();
    projection.perspective(70.0f, aspect, 2.0f, 55.0f);
}

void ProfileViewWidget::paintGL()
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
    if (!engine)
        return;
    QMatrix4x4 view;
    view.translate(0.0f, 0.0f, -15.0f);
    view.rotate(rotation);
    engine->draw(projection * view);
}

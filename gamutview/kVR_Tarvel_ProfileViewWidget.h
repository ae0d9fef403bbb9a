#ifndef KVR_TARVEL_PROFILEVIEWWIDGET_H
#define KVR_TARVEL_PROFILEVIEWWIDGET_H

#include "kVR_Tarvel_GamutViewFeed.h"

#include <QImage>
#include <QMatrix4x4>
#include <QOpenGLFunctions>
#include <QQuaternion>
#include <QVector2D>
#include <QVector3D>
#include <QWidget>

#include <memory>

class GeometryEngine;
class QOpenGLContext;
class kVR_Tarvel_GamutRenderer;

// The OpenGL view of the gamut scene: the Lab clouds of the current image
// and the hulls of its image, working-space, output and monitor profiles. It
// keeps copies of everything it is given, so values set before its first
// drawing are applied then (a scale excepted: that needs the engine). The
// left button turns the scene; it keeps turning with a decaying speed driven
// by a 50 ms timer.
//
// Every view draws in the program's one gamut context (kVR_Tarvel_GamutRenderer)
// off screen and paints the picture; a view that is not shown draws nothing.
// The geometry engine is made in that context at the first drawing and lives
// as long as the widget.
class ProfileViewWidget : public QWidget, protected QOpenGLFunctions,
                          public kVR_Tarvel_GamutViewFeed
{
    Q_OBJECT

public:
    explicit ProfileViewWidget(QWidget *parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());
    ~ProfileViewWidget() override;

    int cloudMappedType() const;
    int cloudRenderType();
    int imageRenderType();
    int workRenderType();
    int outputRenderType();
    int monitorRenderType();
    float scaleFactor() const;

    // For inspection: the engine, or null before the first drawing.
    GeometryEngine *geometryEngine() const;

    // The scene drawn now at the widget's size, in device pixels.
    QImage grabFramebuffer();
    // The shared gamut context (null where OpenGL is not available), and
    // making it current or not, as for any OpenGL work on the view.
    QOpenGLContext *context() const;
    bool makeCurrent();
    void doneCurrent();

public slots:
    void setScaleFactor(float scale);
    void setLabClouds(QList<kVR_ColorimetryIF::LabColor> original,
                      QList<kVR_ColorimetryIF::LabColor> mapped) override;
    void setICCProfile(const kVR_ColorProfileIF *prof, int ri) override;
    void setICCProfileW(const kVR_ColorProfileIF *prof, int ri) override;
    void setICCProfile2(const kVR_ColorProfileIF *prof, int ri) override;
    void setICCMonitor(const kVR_ColorProfileIF *prof, int ri) override;
    void setCloudMappedType(int mappedType);
    void setCloudRenderType(int renderType);
    void setProfileRenderType(int renderType);
    void setProfileWRenderType(int renderType);
    void setProfile2RenderType(int renderType);
    void setMonitorRenderType(int renderType);

protected:
    void paintEvent(QPaintEvent *e) override;
    void timerEvent(QTimerEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    // With the context current: the engine and the context's state, the
    // projection for a size, the scene.
    void initializeGL();
    void resizeGL(int w, int h);
    void paintGL();
    // Draws the scene and gives the renderer's picture (null where nothing
    // can be drawn); valid until the next drawing of any view.
    const QImage *render();
    void setProfile(kVR_ColorProfileIF *&copy, int &intent, int mesh,
                    const kVR_ColorProfileIF *prof, int ri);
    void setRenderType(int &stored, int mesh, int renderType);
    int renderTypeOf(int &stored, int mesh);
    void passCloud();

    GeometryEngine *engine = nullptr;
    QMatrix4x4 projection;
    QVector2D mousePressPosition;
    QVector3D rotationAxis;
    double angularSpeed;
    QQuaternion rotation;
    QList<kVR_ColorimetryIF::LabColor> originalLabColors;
    QList<kVR_ColorimetryIF::LabColor> mappedLabColors;
    kVR_ColorProfileIF *imageProfile = nullptr;
    kVR_ColorProfileIF *workProfile = nullptr;
    kVR_ColorProfileIF *outputProfile = nullptr;
    kVR_ColorProfileIF *monitorProfile = nullptr;
    // Stamps of the four copies (kVR_Tarvel_GamutHullCache::profileStamp).
    QByteArray stamps[4];
    int imageIntent = 1;
    int workIntent = 1;
    int outputIntent = 1;
    int monitorIntent = 1;
    int m_cloudMappedType = 1;
    int m_cloudRenderType = 2;
    int m_imageRenderType = 4;
    int m_workRenderType = 1;
    int m_outputRenderType = 1;
    int m_monitorRenderType = 4;

    std::shared_ptr<kVR_Tarvel_GamutRenderer> renderer;
};

#endif

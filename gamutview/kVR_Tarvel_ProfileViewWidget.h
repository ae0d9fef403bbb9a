#ifndef KVR_TARVEL_PROFILEVIEWWIDGET_H
#define KVR_TARVEL_PROFILEVIEWWIDGET_H

#include "kVR_Tarvel_GamutViewFeed.h"

#include <QMatrix4x4>
#include <QMetaObject>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QQuaternion>
#include <QVector2D>
#include <QVector3D>

class GeometryEngine;

// The OpenGL widget of the gamut scene: the Lab clouds of the current image
// and the hulls of its image, working-space, output and monitor profiles. It
// keeps copies of everything it is given, so values set before its context
// exists are applied when the context is initialised (a scale excepted: that
// needs the engine). The left button turns the scene; it keeps turning with a
// decaying speed driven by a 50 ms timer.
//
// The geometry engine lives exactly as long as the widget's context: it is
// deleted with the context current when Qt destroys the context (for example
// when the widget moves into another top-level window) and when the widget
// goes; a new context gets a new engine with the old engine's scale.
class ProfileViewWidget : public QOpenGLWidget, protected QOpenGLFunctions,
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

    // For inspection: the engine of the current context, or null.
    GeometryEngine *geometryEngine() const;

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
    void timerEvent(QTimerEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    // Deletes the engine with the context current, remembering its scale.
    void releaseEngine();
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

    // The scale of an engine whose context went away, for the next one.
    bool hasKeptScale = false;
    float keptScale = 1.0f;
    QMetaObject::Connection contextConnection;
};

#endif

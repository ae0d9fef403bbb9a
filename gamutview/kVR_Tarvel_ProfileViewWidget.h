#ifndef KVR_TARVEL_PROFILEVIEWWIDGET_H
#define KVR_TARVEL_PROFILEVIEWWIDGET_H

#include "kVR_Tarvel_GamutViewFeed.h"

#include <QImage>
#include <QMatrix4x4>
#include <QQuaternion>
#include <QVector2D>
#include <QVector3D>
#include <QWidget>

#include <functional>
#include <memory>

class GeometryEngine;
class QOpenGLContext;
class kVR_Tarvel_GamutRenderer;

// The OpenGL view of the gamut scene: the Lab clouds of the current image
// and the hulls of its image, working-space, output and monitor profiles. It
// keeps copies of everything it is given, so values set before its first
// drawing are applied then (a scale excepted: that needs the engine). The
// left button turns the scene; it keeps turning with a decaying speed driven
// by a 50 ms clock that every view shares, so the views of many windows wake
// the GUI thread once per tick, not once each.
//
// Every view draws in the program's one gamut context (kVR_Tarvel_GamutRenderer)
// off screen, on the renderer's drawing thread, and paints the last picture
// drawn; a view that is not seen (hidden, minimised, covered) draws nothing,
// while its turning goes on. The GUI thread keeps the
// view's state and the turning, and hands the drawing thread what changed
// and a frame to draw; one frame of a view is drawn at a time, so a slow
// renderer shows fewer frames, never a queue of old ones. The geometry
// engine is made in that context when the view first draws and lives as
// long as the widget; it is used on the drawing thread only.
class ProfileViewWidget : public QWidget, public kVR_Tarvel_GamutViewFeed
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

    // For inspection: the engine, or null before the first drawing. Its
    // state is settled once grabFramebuffer() or withContext() returned.
    GeometryEngine *geometryEngine() const;

    // The scene drawn now at the widget's size, in device pixels, with
    // everything handed to the view before.
    QImage grabFramebuffer();
    // The shared gamut context (null where OpenGL is not available).
    QOpenGLContext *context() const;
    // Runs work on the drawing thread with the shared context current (null
    // where OpenGL is not available) and returns when it is done.
    void withContext(const std::function<void(QOpenGLContext *)> &work);
    // Frames drawn for this view and shown so far; whether the picture shown
    // is of the scene as it is now (no frame on its way, none due).
    int framesShown() const;
    bool pictureCurrent() const;
    // Frames asked of the drawing thread so far, and ticks of the clock
    // that turned the scene, seen or not.
    int framesAsked() const;
    int turnsTaken() const;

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
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    // GUI thread: the engine is asked for (with everything stored so far)
    // the first time the view draws; a frame is asked for when the view is
    // shown and its scene changed.
    void ensureEngine();
    // One tick of the shared 50 ms clock.
    void turn();
    void sceneChanged();
    void requestFrame();
    // Whether a frame drawn now would be seen.
    bool onScreen() const;
    void frameArrived();
    QSize framePixels() const;
    // Hands work on the engine to the drawing thread, after everything
    // handed before (nothing before the engine was asked for).
    void toEngine(std::function<void(GeometryEngine *)> work);

    void setProfile(kVR_ColorProfileIF *&copy, int &intent, int mesh,
                    const kVR_ColorProfileIF *prof, int ri);
    void setRenderType(int &stored, int mesh, int renderType);
    void passCloud();

    // What the drawing thread works on: the engine, the pictures. Its jobs
    // hold it, so a view that goes does not wait for them.
    struct Drawing;
    std::shared_ptr<Drawing> drawing;
    // Hands a job to the drawing thread, after everything handed before; it
    // is left undone when the view went before its turn came (the engine is
    // let go by the view's destructor, not through this).
    void toDrawing(std::function<void(Drawing &)> job);
    class TurningClock;

    // GUI thread.
    bool m_engineAsked = false;
    float m_scale = 1.0f;
    bool m_frameInFlight = false;
    quint64 m_generation = 1;
    quint64 m_askedGeneration = 0;
    QSize m_askedPixels;
    int m_framesShown = 0;
    int m_framesAsked = 0;
    int m_turnsTaken = 0;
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

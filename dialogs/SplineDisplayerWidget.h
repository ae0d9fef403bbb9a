#ifndef SPLINEDISPLAYERWIDGET_H
#define SPLINEDISPLAYERWIDGET_H

#include "SplineCanvasModel.h"

#include <QGLWidget>

// The drawing area of the tone-curve editor: a grid and the current curve
// with its control points, drawn with the fixed-function OpenGL pipeline.
// The left button selects and drags a point, the right button deletes the
// point under the mouse or adds one where there is none, the middle button
// pans, and moving without a selection shows the curve value at the mouse.
class SplineDisplayerWidget : public QGLWidget
{
    Q_OBJECT

public:
    SplineDisplayerWidget(double step, QWidget *parent = nullptr);

    void setCurve(aaAaa::aaCurveRecord *record);
    QPair<float, float> toCurveCoordinates(int px, int py);
    int pointAt(const QPair<float, float> &position);

    // The mouse rules and view state.
    SplineCanvasModel &model() { return state; }

public slots:
    void slotSplineChanged();

signals:
    void signalDisplayCurrentValue(float t, float v);
    void signalSplineChanged();

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void drawGrid();
    void drawSpline();

    SplineCanvasModel state;
    double step;
    int viewportWidth = 0;
    int viewportHeight = 0;
};

#endif

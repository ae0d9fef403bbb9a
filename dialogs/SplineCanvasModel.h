#ifndef SPLINECANVASMODEL_H
#define SPLINECANVASMODEL_H

#include "aaAaaCurves.h"

#include <QObject>
#include <QPair>
#include <QPoint>
#include <QSize>

// The state and mouse rules of the spline canvas, without any drawing: the
// view's camera, the hover readout, the selected control point and the edits
// of the current curve record. SplineDisplayerWidget draws this state with
// OpenGL and hands its mouse events here.
class SplineCanvasModel : public QObject
{
    Q_OBJECT

public:
    explicit SplineCanvasModel(QObject *parent = nullptr);

    // The record edited in place (not owned); resets hover and selection,
    // asks for a repaint and reports the change and the value (0, 0).
    void setCurve(aaAaa::aaCurveRecord *record);
    aaAaa::aaCurveRecord *curve() const { return record; }

    // The widget's size in pixels, for the coordinate mapping.
    void setWidgetSize(const QSize &size) { widgetSize = size; }
    QSize size() const { return widgetSize; }

    // Curve units at widget pixel (px, py).
    QPair<float, float> toCurveCoordinates(int px, int py) const;
    // The first control point within the hit radius (strictly) of a curve
    // position, or -1; reports the position (or 0, 0 when none) unless there
    // is no curve.
    int pointAt(const QPair<float, float> &position);
    // Half the side of the hit square in curve units.
    float hitRadius() const { return float((cameraZ + 10.0) * 0.1 * 0.5); }

    // Mouse events: the button that changed (press, release) and the buttons
    // held (move), at widget position pos.
    void press(const QPoint &pos, Qt::MouseButton button);
    void move(const QPoint &pos, Qt::MouseButtons buttons);
    void release(const QPoint &pos, Qt::MouseButton button);

    float cameraX = 122;
    float cameraY = 122;
    float cameraZ = 127;
    float hoverX = -1;
    float hoverY = -1;
    int selected = -1;

signals:
    void signalDisplayCurrentValue(float t, float v);
    void signalSplineChanged();
    // The picture is out of date.
    void repaintRequested();

private:
    aaAaa::aaCurveRecord *record = nullptr;
    QPoint lastPos;
    QSize widgetSize;
};

#endif

#ifndef KVR_TARVEL_GAMUTTURNING_H
#define KVR_TARVEL_GAMUTTURNING_H

#include <QQuaternion>
#include <QVector2D>
#include <QVector3D>

// How the gamut scene turns: a drag sets the speed (degrees per 50 ms tick)
// and bends the axis; every tick turns the scene on, and a speed below one
// degree per tick decays by 0.9 until it stops below 0.01.
namespace kVR_Tarvel_GamutTurning {

// One timer tick; true when the scene turned (and needs a repaint).
bool tick(double &angularSpeed, const QVector3D &rotationAxis, QQuaternion &rotation);

// A mouse move by diff (pixels) with the left button held.
void drag(const QVector2D &diff, double &angularSpeed, QVector3D &rotationAxis,
          QQuaternion &rotation);

} // namespace kVR_Tarvel_GamutTurning

#endif

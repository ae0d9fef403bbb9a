/*
 * Applies the header's turning rules to speed, axis and rotation; each step's axis-angle
 * quaternion is multiplied on the left, so it is applied after the rotation already held.
 */
#include "kVR_Tarvel_GamutTurning.h"

namespace kVR_Tarvel_GamutTurning {

bool tick(double &angularSpeed, const QVector3D &rotationAxis, QQuaternion &rotation)
{
    if (angularSpeed < 1.0)
        angularSpeed *= 0.9;
    if (angularSpeed < 0.01) {
        angularSpeed = 0.0;
        return false;
    }
    rotation = QQuaternion::fromAxisAndAngle(rotationAxis, float(angularSpeed)) * rotation;
    return true;
}

void drag(const QVector2D &diff, double &angularSpeed, QVector3D &rotationAxis,
          QQuaternion &rotation)
{
    const QVector3D n = QVector3D(diff.y(), diff.x(), 0.0f).normalized();
    const double acc = double(diff.length()) * 0.25;
    angularSpeed = acc;
    // The axis becomes the direction of axis plus drag direction, the bisector of two unit
    // vectors, so each drag bends it halfway toward the new direction.
    rotationAxis = (rotationAxis * float(acc) + n * float(acc)).normalized();
    rotation = QQuaternion::fromAxisAndAngle(rotationAxis, float(angularSpeed)) * rotation;
}

} // namespace kVR_Tarvel_GamutTurning

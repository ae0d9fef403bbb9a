/*
 * Turns mouse presses, moves and releases on the spline canvas into edits of the current curve
 * record and into view state (camera, hover marker, selection). It reports every change through
 * signals and draws nothing itself. Pixel positions reach curve units through toCurveCoordinates,
 * which relies on the widget size being set beforehand, and pointAt then finds the control point
 * under the mouse. press selects a point; move drags it, pans, or samples the curve; release
 * inserts or deletes a point and always clears the selection.
 */
#include "SplineCanvasModel.h"

#include <cmath>

SplineCanvasModel::SplineCanvasModel(QObject *parent) : QObject(parent) {}

void SplineCanvasModel::setCurve(aaAaa::aaCurveRecord *curveRecord)
{
    // Only the pointer is stored, so later drags edit the caller's record directly. Clearing hover
    // and selection keeps an index left over from a previous record from being applied to this
    // one.
    record = curveRecord;
    hoverX = -1;
    hoverY = -1;
    selected = -1;
    emit repaintRequested();
    emit signalSplineChanged();
    emit signalDisplayCurrentValue(0, 0);
}

QPair<float, float> SplineCanvasModel::toCurveCoordinates(int px, int py) const
{
    // Each half of the widget spans d = cameraZ + 10 curve units. Example: a 200 x 100 widget with
    // the default camera (122, 122, 127) gives d = 137, so pixel (150, 25) maps to x = 50 / 100 *
    // 137 + 122 = 190.5 and y = 25 / 50 * 137 + 122 = 190.5.
    const int hw = int(widgetSize.width() * 0.5);
    const int hh = int(widgetSize.height() * 0.5);
    const double d = cameraZ + 10.0;
    // A widget of one pixel or less has no extent to map from.
    const double x = hw > 0 ? double(px - hw) / hw * d + cameraX : double(cameraX);
    // Pixel rows grow downward while curve y grows upward, hence the minus sign.
    const double y = hh > 0 ? -double(py - hh) / hh * d + cameraY : double(cameraY);
    return qMakePair(float(x), float(y));
}

int SplineCanvasModel::pointAt(const QPair<float, float> &position)
{
    if (!record)
        return -1;
    // The hit area is a square, not a circle: both coordinates must differ by less than r. At the
    // default cameraZ of 127, r is 6.85 units, and it grows as the camera moves back.
    const float r = hitRadius();
    for (int i = 0; i < record->points.size(); ++i) {
        const QPair<float, float> &p = record->points[i];
        if (std::fabs(p.first - position.first) < r && std::fabs(p.second - position.second) < r) {
            // The loop returns at the first match, so overlapping points resolve to the lowest
            // index.
            emit signalDisplayCurrentValue(p.first, p.second);
            return i;
        }
    }
    emit signalDisplayCurrentValue(0, 0);
    return -1;
}

void SplineCanvasModel::press(const QPoint &pos, Qt::MouseButton button)
{
    // lastPos is the base for the pan deltas in move, so it is updated on every press, whatever
    // the button.
    lastPos = pos;
    if (button == Qt::LeftButton || button == Qt::RightButton) {
        const QPair<float, float> c = toCurveCoordinates(pos.x(), pos.y());
        selected = pointAt(c);
        // This reports the cursor position itself, replacing the value that pointAt just reported.
        emit signalDisplayCurrentValue(c.first, c.second);
    }
    emit repaintRequested();
    emit signalSplineChanged();
}

void SplineCanvasModel::move(const QPoint &pos, Qt::MouseButtons buttons)
{
    const int dx = pos.x() - lastPos.x();
    const int dy = pos.y() - lastPos.y();
    // Hover is cleared first, and only the curve-sampling branch sets it again, so dragging or
    // panning hides the marker.
    hoverX = -1;
    hoverY = -1;

    // selected is checked against the current size because the record may have changed since the
    // press.
    if (selected >= 0 && (buttons & Qt::LeftButton) && record
        && selected < record->points.size()) {
        QPair<float, float> c = toCurveCoordinates(pos.x(), pos.y());
        float x = c.first;
        float y = c.second;
        const int count = record->points.size();
        // With clamping, the dragged point stays inside the record's bounds. Unless the drag
        // already put it on an edge of that box, the first point is pulled to yMin and the last
        // point to yMax.
        if (record->clamp) {
            if (x < record->xMin)
                x = record->xMin;
            if (x > record->xMax)
                x = record->xMax;
            if (y < record->yMin)
                y = record->yMin;
            if (y > record->yMax)
                y = record->yMax;
            const bool onEdge = y == record->yMin || y == record->yMax || x == record->xMin
                                || x == record->xMax;
            if (!onEdge) {
                if (selected == 0)
                    y = record->yMin;
                else if (selected == count - 1)
                    y = record->yMax;
            }
        }
        QPair<float, float> &point = record->points[selected];
        point = qMakePair(x, y);
        // Neighbours keep x strictly increasing, at least 1 unit apart: with the next point at
        // 100, a drag to 120 stores 99. The previous-point check runs second, so it wins when the
        // gap is under 2 units.
        if (selected < count - 1 && point.first >= record->points[selected + 1].first)
            point.first = record->points[selected + 1].first - 1;
        if (selected > 0 && record->points[selected - 1].first >= point.first)
            point.first = record->points[selected - 1].first + 1;
        emit signalDisplayCurrentValue(point.first, point.second);
        emit repaintRequested();
        emit signalSplineChanged();
    } else if (buttons & Qt::MiddleButton) {
        // Panning moves the camera 0.3 curve units per pixel so that the drawing follows the
        // mouse; for example, a 10-pixel drag to the right lowers cameraX by 3.
        cameraX -= dx * 0.3f;
        cameraY += dy * 0.3f;
    } else if (selected < 0 && record && record->points.size() >= 2) {
        // A new curve object is built on every move because a built curve does not see later edits
        // of the record. evaluate with clamping writes the limited x back, so the marker stays
        // within the bounds.
        std::unique_ptr<aaAaa::aaCurve> curve = aaAaa::createCurve(*record);
        if (curve) {
            double x = toCurveCoordinates(pos.x(), pos.y()).first;
            double value = 0;
            if (curve->evaluate(x, value, true)) {
                emit signalDisplayCurrentValue(float(x), float(value));
                hoverX = float(x);
                hoverY = float(value);
                emit repaintRequested();
            }
        }
    }
    lastPos = pos;
}

void SplineCanvasModel::release(const QPoint &pos, Qt::MouseButton button)
{
    if (!record)
        return;
    // A record of fewer than two points has no inner span to insert into
    // and no inner point to delete.
    if (button == Qt::RightButton && record->points.size() >= 2) {
        auto &points = record->points;
        bool edited = false;
        if (selected < 0) {
            const QPair<float, float> c = toCurveCoordinates(pos.x(), pos.y());
            // Insertion happens only strictly between the first and last x, so the end points stay
            // the ends. The new point goes before the first point with a larger x, which keeps x
            // ascending.
            if (points.first().first < c.first && c.first < points.last().first) {
                for (int i = 1; i < points.size(); ++i) {
                    if (points[i].first > c.first) {
                        points.insert(i, c);
                        break;
                    }
                }
                edited = true;
            }
        } else {
            // Only inner points are removed; the ends stay, but edited is still set so the readout
            // refreshes.
            if (selected > 0 && selected < points.size() - 1)
                points.removeAt(selected);
            edited = true;
        }
        if (edited) {
            // The result is ignored: this call only refreshes the readout for whatever now lies
            // under the mouse, and the selection is cleared below.
            pointAt(toCurveCoordinates(pos.x(), pos.y()));
            hoverX = -1;
            hoverY = -1;
        }
    }
    // Every release ends the drag, for any button and whether or not anything changed.
    selected = -1;
    emit repaintRequested();
    emit signalSplineChanged();
}

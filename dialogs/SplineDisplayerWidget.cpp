/*
 * Draws the canvas model's state with fixed-function OpenGL and passes Qt mouse events to the
 * model, which holds the editing rules. The model's signals are relayed: a repaint request becomes
 * updateGL, and the change and value signals are re-emitted by the widget. The model maps pixels
 * with the last size it was given, so every method here that maps or hands over a position first
 * gives it the current widget size. paintGL places the camera from the model, then draws the grid
 * and the curve on the plane z = -10.
 */
#include "SplineDisplayerWidget.h"

#include <QMouseEvent>

#include <GL/glu.h>

SplineDisplayerWidget::SplineDisplayerWidget(double stepX, QWidget *parent)
    : QGLWidget(QGLFormat(QGL::SampleBuffers), parent), step(stepX > 0 ? stepX : 1.0)
{
    setFocusPolicy(Qt::ClickFocus);
    // Mouse tracking delivers moves with no button held, which the model needs for the hover
    // readout.
    setAttribute(Qt::WA_MouseTracking);
    setMouseTracking(true);
    connect(&state, &SplineCanvasModel::repaintRequested, this, [this] { updateGL(); });
    connect(&state, &SplineCanvasModel::signalSplineChanged, this,
            &SplineDisplayerWidget::signalSplineChanged);
    connect(&state, &SplineCanvasModel::signalDisplayCurrentValue, this,
            &SplineDisplayerWidget::signalDisplayCurrentValue);
}

void SplineDisplayerWidget::setCurve(aaAaa::aaCurveRecord *record)
{
    state.setWidgetSize(size());
    state.setCurve(record);
}

QPair<float, float> SplineDisplayerWidget::toCurveCoordinates(int px, int py)
{
    state.setWidgetSize(size());
    return state.toCurveCoordinates(px, py);
}

int SplineDisplayerWidget::pointAt(const QPair<float, float> &position)
{
    return state.pointAt(position);
}

void SplineDisplayerWidget::slotSplineChanged()
{
    updateGL();
    emit signalSplineChanged();
}

void SplineDisplayerWidget::initializeGL()
{
    glClearColor(0.7f, 0.7f, 0.7f, 1.0f);
    glShadeModel(GL_FLAT);
}

void SplineDisplayerWidget::resizeGL(int w, int h)
{
    viewportWidth = w;
    viewportHeight = h;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A 90-degree field of view with aspect 1 makes the visible half-height and half-width both
    // equal to the distance to the plane, cameraZ + 10. That is the d used by the model's
    // toCurveCoordinates. A non-square widget therefore stretches one axis, and the mapping
    // follows it through its separate pixel half-sizes.
    gluPerspective(90.0, 1.0, 1.0, 5000.0);
    glMatrixMode(GL_MODELVIEW);
}

void SplineDisplayerWidget::paintGL()
{
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The camera looks straight down -z from (cameraX, cameraY, cameraZ), so the widget centre
    // shows (cameraX, cameraY) on the plane z = -10.
    gluLookAt(state.cameraX, state.cameraY, state.cameraZ, state.cameraX, state.cameraY,
              state.cameraZ - 10.0, 0.0, 1.0, 0.0);
    // The viewport comes from the size stored by resizeGL, set again on every paint.
    glViewport(0, 0, viewportWidth, viewportHeight);
    drawGrid();
    drawSpline();
}

void SplineDisplayerWidget::drawGrid()
{
    const float z = -10.0f;
    glColor3f(0, 0, 0);
    glLineWidth(1.5f);
    glBegin(GL_LINES);
    glVertex3f(-1000, 0, z);
    glVertex3f(1000, 0, z);
    glVertex3f(0, -1000, z);
    glVertex3f(0, 1000, z);
    glEnd();

    // c1 is the top-left corner and c2 the bottom-right corner in curve units, so only the visible
    // multiples of 25.5 get lines, each still spanning -1000 to 1000. Example: with the top edge
    // at y = 60, the upward lines go at 25.5 and 51.
    state.setWidgetSize(size());
    const QPair<float, float> c1 = state.toCurveCoordinates(1, 0);
    const QPair<float, float> c2 = state.toCurveCoordinates(viewportWidth, viewportHeight - 1);
    const double gridStep = 25.5;
    glColor3f(0.5f, 0.5f, 0.5f);
    glLineWidth(0.01f);
    glBegin(GL_LINES);
    for (double y = gridStep; y <= c1.second; y += gridStep) {
        glVertex3f(-1000, float(y), z);
        glVertex3f(1000, float(y), z);
    }
    for (double y = -gridStep; y >= c2.second; y -= gridStep) {
        glVertex3f(-1000, float(y), z);
        glVertex3f(1000, float(y), z);
    }
    for (double x = gridStep; x <= c2.first; x += gridStep) {
        glVertex3f(float(x), -1000, z);
        glVertex3f(float(x), 1000, z);
    }
    for (double x = -gridStep; x >= c1.first; x -= gridStep) {
        glVertex3f(float(x), -1000, z);
        glVertex3f(float(x), 1000, z);
    }
    glEnd();
}

namespace {
// Two triangles sharing the diagonal from (x0, y0) to (x1, y1) cover the rectangle.
void filledRect(float x0, float y0, float x1, float y1, float z)
{
    glBegin(GL_TRIANGLES);
    glVertex3f(x0, y0, z);
    glVertex3f(x1, y0, z);
    glVertex3f(x1, y1, z);
    glVertex3f(x0, y0, z);
    glVertex3f(x1, y1, z);
    glVertex3f(x0, y1, z);
    glEnd();
}
} // namespace

void SplineDisplayerWidget::drawSpline()
{
    const aaAaa::aaCurveRecord *record = state.curve();
    // Without a record of at least two points, or when createCurve builds nothing, only the grid
    // is shown.
    if (!record || record->points.size() < 2)
        return;
    std::unique_ptr<aaAaa::aaCurve> curve = aaAaa::createCurve(*record);
    if (!curve)
        return;
    const float z = -10.0f;
    const auto &points = record->points;

    glColor3f(record->red, record->green, record->blue);
    glLineWidth(2.0f);
    glBegin(GL_LINE_STRIP);
    glVertex3f(points.first().first, points.first().second, z);
    double value = points.first().second;
    const double firstX = points.first().first;
    const double lastX = points.last().first;
    // Points read from a curve file may lie far apart: the strip never has
    // more than maxVertices inner vertices, each computed from the first x so
    // that a step too small for the magnitude cannot stall the loop.
    const double maxVertices = 65536;
    // Example: with firstX 0, lastX 255 and step 1, span is 254 and stride stays 1, giving inner
    // vertices at x = 1 to 253. With lastX 10000001, span / step exceeds 65536, so stride becomes
    // 10000000 / 65536, about 152.6.
    const double span = lastX - step - firstX;
    const double stride = span / step > maxVertices ? span / maxVertices : step;
    for (double i = 1; firstX + i * stride < lastX - step && i <= maxVertices; ++i) {
        double x = firstX + i * stride;
        // The result is not checked. When evaluation fails, value keeps the previous vertex's
        // height, starting from the first point's y.
        curve->evaluate(x, value, true);
        glVertex3f(float(x), float(value), z);
    }
    glVertex3f(points.last().first, points.last().second, z);
    glEnd();

    // A value of -1 in either hover coordinate means no marker is drawn.
    if (state.hoverX >= 0 && state.hoverY >= 0) {
        glColor3f(1, 1, 1);
        filledRect(state.hoverX - 1, state.hoverY - 2, state.hoverX + 1, state.hoverY + 2, z);
    }
    glColor3f(0, 0, 0);
    // Each control point is drawn as a black 4 x 8 unit block. The selected index is checked
    // against the current size before its white 15-pixel point is drawn on top.
    for (const auto &p : points)
        filledRect(p.first - 2, p.second - 4, p.first + 2, p.second + 4, z);
    if (state.selected >= 0 && state.selected < points.size()) {
        glColor3f(1, 1, 1);
        glPointSize(15.0f);
        glBegin(GL_POINTS);
        glVertex3f(points[state.selected].first, points[state.selected].second, z);
        glEnd();
    }
}

void SplineDisplayerWidget::mousePressEvent(QMouseEvent *event)
{
    state.setWidgetSize(size());
    // Each event first passes the current size, because the model maps pixels with it.
    state.press(event->pos(), event->button());
}

void SplineDisplayerWidget::mouseMoveEvent(QMouseEvent *event)
{
    state.setWidgetSize(size());
    state.move(event->pos(), event->buttons());
}

void SplineDisplayerWidget::mouseReleaseEvent(QMouseEvent *event)
{
    state.setWidgetSize(size());
    state.release(event->pos(), event->button());
}

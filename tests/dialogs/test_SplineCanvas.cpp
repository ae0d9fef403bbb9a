/*
 * Tests the curve canvas: SplineCanvasModel maps widget pixels to curve units through a camera and
 * turns mouse presses, moves and releases into edits of the aaCurveRecord it was given. It reports
 * changes by signalSplineChanged and the hovered value by signalDisplayCurrentValue. Right click
 * inserts or deletes a point, left drag moves one under clamping rules, and middle drag pans the
 * camera. The Canvas helper fixes a 274 x 274 size so that pixel() turns curve units into exact
 * pixels. SplineDisplayerWidget draws through OpenGL and is read back from its frame buffer.
 */
#include "CurveRecords.h"
#include "common/Watchdog.h"
#include "dialogs/SplineDisplayerWidget.h"

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using aaAaa::aaCurveRecord;

namespace {

// Each test's points become an RGB record through the shared curve_test helper.
aaCurveRecord makeRecord(const std::vector<std::pair<float, float>> &points)
{
    return curve_test::curveRecord("RGB", points);
}

// With a 274 x 274 widget and the initial camera, one pixel is one curve
// unit: x = px - 15, y = 259 - py.
QPoint pixel(float x, float y)
{
    // int() cuts the fraction toward zero, so curve units land on whole pixels: pixel(60, 200) is
    // (75, 59) and pixel(128, 128) is (143, 131).
    return QPoint(int(x) + 15, 259 - int(y));
}

// Binds a model to its own record. The size is set before setCurve so the mapping is the initial
// view, and the model edits record's points in place, where the tests read them back.
struct Canvas
{
    SplineCanvasModel model;
    aaCurveRecord record;
    explicit Canvas(const std::vector<std::pair<float, float>> &points) : record(makeRecord(points))
    {
        model.setWidgetSize(QSize(274, 274));
        model.setCurve(&record);
    }
    void rightClick(float x, float y)
    {
        model.press(pixel(x, y), Qt::RightButton);
        model.release(pixel(x, y), Qt::RightButton);
    }
    void drag(float fromX, float fromY, float toX, float toY)
    {
        // One move between press and release is a single drag step, so DragRules sees one change
        // signal for each of the three calls.
        model.press(pixel(fromX, fromY), Qt::LeftButton);
        model.move(pixel(toX, toY), Qt::LeftButton);
        model.release(pixel(toX, toY), Qt::LeftButton);
    }
};

// The identity: both ends on the diagonal and one inner point at 128.
const std::vector<std::pair<float, float>> defaultPoints = {{0, 0}, {128, 128}, {255, 255}};

} // namespace

TEST(SplineCanvasModel, CoordinateMappingOfTheInitialView)
{
    SplineCanvasModel model;
    model.setWidgetSize(QSize(274, 274));
    // Pixel (0, 0) is curve (-15, 259), and the centre pixel 137 maps to 122 on both axes, so 15
    // pixels of margin lie left of and below 0.
    EXPECT_EQ(model.toCurveCoordinates(0, 0), qMakePair(-15.0f, 259.0f));
    EXPECT_EQ(model.toCurveCoordinates(137, 137), qMakePair(122.0f, 122.0f));
    EXPECT_EQ(model.toCurveCoordinates(274, 274), qMakePair(259.0f, -15.0f));
    // The radius is in curve units and, as RightClickEdits shows, is tested per axis. (134, 134)
    // is 6 from (128, 128) on each axis and hits, though it is 8.49 away in a straight line, while
    // (135, 128) is 7 off in x and misses.
    EXPECT_FLOAT_EQ(model.hitRadius(), 6.85f);
}

TEST(SplineCanvasModel, RightClickEdits)
{
    struct Case
    {
        const char *what;
        std::vector<std::pair<float, float>> points;
        float x, y;
        std::vector<std::pair<float, float>> expected;
    };
    // Right click never removes the first or last point and never adds one left of the first or
    // right of the last. A click within the hit radius of an inner point deletes it; otherwise a
    // point is inserted in x order, after any point with the same x.
    const Case cases[] = {
        {"insert between", defaultPoints, 60, 20, {{0, 0}, {60, 20}, {128, 128}, {255, 255}}},
        {"insert at an inner point's x, far from it", defaultPoints, 128, 20,
         {{0, 0}, {128, 128}, {128, 20}, {255, 255}}},
        {"left of the first", {{10, 0}, {128, 128}, {255, 255}}, 5, 100,
         {{10, 0}, {128, 128}, {255, 255}}},
        {"right of the last", {{0, 0}, {128, 128}, {240, 255}}, 250, 100,
         {{0, 0}, {128, 128}, {240, 255}}},
        {"on the first", defaultPoints, 1, 1, defaultPoints},
        {"on the last", defaultPoints, 254, 254, defaultPoints},
        {"on an inner point", defaultPoints, 130, 126, {{0, 0}, {255, 255}}},
        {"just inside the hit radius", defaultPoints, 134, 134, {{0, 0}, {255, 255}}},
        {"just outside the hit radius", defaultPoints, 135, 128,
         {{0, 0}, {128, 128}, {135, 128}, {255, 255}}},
        {"no point", {}, 100, 100, {}},
        {"one point", {{100, 100}}, 100, 100, {{100, 100}}},
        {"one point, clicked beside it", {{100, 100}}, 50, 50, {{100, 100}}},
    };
    for (const Case &c : cases) {
        Canvas canvas(c.points);
        canvas.rightClick(c.x, c.y);
        const aaCurveRecord expected = makeRecord(c.expected);
        EXPECT_EQ(canvas.record.points, expected.points) << c.what;
        EXPECT_EQ(canvas.model.selected, -1) << c.what;
    }
}

TEST(SplineCanvasModel, DragRules)
{
    struct Case
    {
        const char *what;
        std::vector<std::pair<float, float>> points;
        float fromX, fromY, toX, toY;
        int index;
        float x, y;
    };
    // The first point moved right of x = 0 keeps its x but drops to y 0; moved onto or past the
    // left edge, it gets x 0 and keeps its height. The last point mirrors this at 255. Inner
    // points stop one unit short of a neighbour (130 becomes 119, 40 becomes 61), and y is clamped
    // to 255.
    const Case cases[] = {
        {"first point inside the box drops to the bottom", defaultPoints, 0, 0, 50, 100, 0, 50, 0},
        {"first point on the left edge keeps its height", defaultPoints, 0, 0, 0, 100, 0, 0, 100},
        {"first point beyond the left edge", defaultPoints, 0, 0, -10, 100, 0, 0, 100},
        {"last point inside the box goes to the top", defaultPoints, 255, 255, 200, 100, 2, 200,
         255},
        {"last point on the right edge", defaultPoints, 255, 255, 255, 100, 2, 255, 100},
        {"inner point past its right neighbour", {{0, 0}, {60, 60}, {120, 120}, {255, 255}}, 60, 60,
         130, 80, 1, 119, 80},
        {"inner point past its left neighbour", {{0, 0}, {60, 60}, {120, 120}, {255, 255}}, 120,
         120, 40, 80, 2, 61, 80},
        {"inner point above the box", defaultPoints, 128, 128, 100, 300, 1, 100, 255},
    };
    for (const Case &c : cases) {
        Canvas canvas(c.points);
        QSignalSpy changed(&canvas.model, &SplineCanvasModel::signalSplineChanged);
        canvas.drag(c.fromX, c.fromY, c.toX, c.toY);
        ASSERT_LT(c.index, canvas.record.points.size()) << c.what;
        EXPECT_EQ(canvas.record.points[c.index], qMakePair(c.x, c.y)) << c.what;
        EXPECT_EQ(changed.count(), 3) << c.what; // press, drag step, release
        EXPECT_EQ(canvas.model.selected, -1) << c.what;
    }
}

TEST(SplineCanvasModel, MiddleDragPansWithoutEditing)
{
    Canvas canvas(defaultPoints);
    // A 10-pixel move right lowers cameraX to 119 and leaves cameraY at 122; a 10-pixel move up
    // then lowers cameraY to 119. Panning moves the camera 3 units per 10 pixels.
    canvas.model.press(QPoint(100, 100), Qt::MiddleButton);
    canvas.model.move(QPoint(110, 100), Qt::MiddleButton);
    EXPECT_FLOAT_EQ(canvas.model.cameraX, 119);
    EXPECT_FLOAT_EQ(canvas.model.cameraY, 122);
    canvas.model.move(QPoint(110, 90), Qt::MiddleButton);
    EXPECT_FLOAT_EQ(canvas.model.cameraY, 119);
    canvas.model.release(QPoint(110, 90), Qt::MiddleButton);
    // Panning leaves the points as they were.
    EXPECT_EQ(canvas.record.points, makeRecord(defaultPoints).points);
    // The picture moved by +3 units: the pixel at 100 now maps to 3 units less.
    EXPECT_FLOAT_EQ(canvas.model.toCurveCoordinates(100, 0).first, 100 - 15 - 3);
}

TEST(SplineCanvasModel, HoverShowsTheClampedCurveValue)
{
    Canvas canvas(defaultPoints);
    QSignalSpy shown(&canvas.model, &SplineCanvasModel::signalDisplayCurrentValue);
    // A move with no button only hovers: pixel(60, 200) reports x 60 and the curve's value 60
    // there, whatever the pointer's height.
    canvas.model.move(pixel(60, 200), Qt::NoButton);
    ASSERT_EQ(shown.count(), 1);
    EXPECT_FLOAT_EQ(shown.last().at(0).toFloat(), 60);
    EXPECT_FLOAT_EQ(shown.last().at(1).toFloat(), 60);
    EXPECT_FLOAT_EQ(canvas.model.hoverX, 60);
    canvas.model.move(QPoint(273, 10), Qt::NoButton); // x = 258 is clamped to 255
    EXPECT_FLOAT_EQ(shown.last().at(0).toFloat(), 255);
    EXPECT_FLOAT_EQ(canvas.model.hoverY, 255);

    // An unevaluable curve (two equal x) shows nothing and hovers nowhere.
    Canvas flat({{0, 0}, {128, 10}, {128, 20}, {255, 255}});
    QSignalSpy none(&flat.model, &SplineCanvasModel::signalDisplayCurrentValue);
    flat.model.move(pixel(60, 60), Qt::NoButton);
    EXPECT_EQ(none.count(), 0);
    EXPECT_EQ(flat.model.hoverX, -1);
}

TEST(SplineCanvasModel, WithoutACurveNothingIsEdited)
{
    SplineCanvasModel model;
    model.setWidgetSize(QSize(274, 274));
    QSignalSpy changed(&model, &SplineCanvasModel::signalSplineChanged);
    EXPECT_EQ(model.pointAt(qMakePair(0.0f, 0.0f)), -1);
    // The press still emits one change signal; the left move and the release, with no record to
    // edit, emit none.
    model.press(QPoint(10, 10), Qt::RightButton);
    model.move(QPoint(20, 20), Qt::LeftButton);
    model.release(QPoint(20, 20), Qt::RightButton);
    EXPECT_EQ(changed.count(), 1); // the press only
}

TEST(SplineCanvasModel, SetCurveResetsSelectionAndReportsZero)
{
    Canvas canvas(defaultPoints);
    // A left press on the inner point selects index 1 before the curve is swapped.
    canvas.model.press(pixel(128, 128), Qt::LeftButton);
    EXPECT_EQ(canvas.model.selected, 1);
    QSignalSpy shown(&canvas.model, &SplineCanvasModel::signalDisplayCurrentValue);
    QSignalSpy changed(&canvas.model, &SplineCanvasModel::signalSplineChanged);
    aaCurveRecord other = makeRecord(defaultPoints);
    // Swapping records drops the selection and emits one change and one value display of 0.
    canvas.model.setCurve(&other);
    EXPECT_EQ(canvas.model.selected, -1);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.last().at(0).toFloat(), 0.0f);
}

TEST(SplineDisplayerWidget, DrawsBackgroundCurveAndPointBoxes)
{
    SplineDisplayerWidget widget(1.0);
    widget.resize(274, 274);
    aaCurveRecord record = makeRecord({{0, 0}, {64, 32}, {192, 224}, {255, 255}});
    // red = 1 on the record; the column check below expects the curve drawn in red.
    record.red = 1;
    widget.setCurve(&record);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget, tarvel_test::watchdogMs));
    ASSERT_TRUE(widget.isValid());
    // Exposed is not yet painted: paint now, then read the picture back.
    widget.updateGL();
    const QImage image = widget.grabFrameBuffer();
    ASSERT_EQ(image.size(), QSize(274, 274));
    const QRgb background = image.pixel(pixel(20, 240));
    EXPECT_NEAR(qRed(background), 179, 2);
    EXPECT_NEAR(qGreen(background), 179, 2);
    EXPECT_NEAR(qBlue(background), 179, 2);
    // The point box at (64, 32): 4 x 8 units of black.
    const QRgb box = image.pixel(pixel(64, 33));
    EXPECT_LT(qRed(box) + qGreen(box) + qBlue(box), 30);
    // The red curve between the points: find red near x = 128 in its column.
    double x = 128, y = 0;
    // The y the curve reaches at x = 128 comes from the same curve code. Five rows around it are
    // searched, so the rounding of the drawn line does not matter.
    std::unique_ptr<aaAaa::aaCurve> curve = aaAaa::createCurve(record);
    ASSERT_TRUE(curve->evaluate(x, y, true));
    bool red = false;
    for (int dy = -2; dy <= 2 && !red; ++dy) {
        const QRgb c = image.pixel(pixel(128, float(y)) + QPoint(0, dy));
        red = qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
    }
    EXPECT_TRUE(red);
    // The picture is also kept for a look by eye when the screenshot folder is set.
    if (qEnvironmentVariableIsSet("TARVEL_SCREENSHOT_DIR"))
        image.save(qEnvironmentVariable("TARVEL_SCREENSHOT_DIR") + "/spline_canvas.png");
}

TEST(SplineDisplayerWidget, FarApartPointsStillDraw)
{
    // Points as a curve file may give them: the strip is drawn in bounded
    // time, and the grid and boxes as usual.
    SplineDisplayerWidget widget(1.0);
    widget.resize(274, 274);
    // The knots are 2e30 apart; the test asks only that the widget paints and a frame of the right
    // size comes back.
    aaCurveRecord record = makeRecord({{-1e30f, 0}, {1e30f, 255}});
    widget.setCurve(&record);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget, tarvel_test::watchdogMs));
    ASSERT_TRUE(widget.isValid());
    const QImage image = widget.grabFrameBuffer();
    EXPECT_EQ(image.size(), QSize(274, 274));
}

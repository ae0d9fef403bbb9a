// Turning the gamut scene: drag and timer as pure functions.
#include "gamutview/kVR_Tarvel_GamutTurning.h"
#include "gamutview/kVR_Tarvel_ProfileViewWindow.h"

#include <gtest/gtest.h>

#include <cmath>

namespace T = kVR_Tarvel_GamutTurning;

namespace {

// True only when the scalar and all three vector components are finite, so any NaN or infinity
// left in a turned rotation fails the checks that use it.
bool finite(const QQuaternion &q)
{
    return std::isfinite(q.scalar()) && std::isfinite(q.x()) && std::isfinite(q.y()) &&
           std::isfinite(q.z());
}

} // namespace

TEST(GamutTurning, TicksOfTheTimer)
{
    // Each case runs tick `ticks` times from `speed` and checks the speed left and how many ticks
    // reported a turn. For example, 0.5 gives 0.45 after one tick and 0.405 after two, both above
    // 0.01, so there are two turns.
    struct Case { double speed; int ticks; double after; int turns; };
    const Case cases[] = {
        {2.0, 100, 2.0, 100},         // at one degree or more the speed stays
        {1.0, 10, 1.0, 10},
        {0.5, 1, 0.45, 1},            // below one it decays by 0.9 per tick
        {0.5, 2, 0.405, 2},
        {0.0105, 1, 0.0, 0},          // 0.00945 is below 0.01: stop, no turn
        {0.5, 37, 0.5 * std::pow(0.9, 37), 37},
        {0.5, 38, 0.0, 37},           // 0.5 x 0.9^38 < 0.01
        {0.0, 5, 0.0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " x " << c.ticks);
        double speed = c.speed;
        const QVector3D axis(0, 1, 0);
        QQuaternion rotation;
        int turns = 0;
        for (int i = 0; i < c.ticks; ++i)
            turns += T::tick(speed, axis, rotation) ? 1 : 0;
        EXPECT_NEAR(speed, c.after, 1e-12);
        EXPECT_EQ(turns, c.turns);
        // Only a constant speed of at least one that turned on every tick adds up to speed × ticks
        // degrees, e.g. 2.0 × 100 = 200 about y. The dot product is taken as an absolute value
        // because q and −q are the same rotation.
        if (c.turns == c.ticks && c.speed >= 1.0) {
            const QQuaternion expected =
                QQuaternion::fromAxisAndAngle(axis, float(c.speed * c.ticks));
            EXPECT_NEAR(std::fabs(QQuaternion::dotProduct(rotation, expected)), 1.0, 1e-4);
        }
    }
}

// Each drag starts from speed 2 about y and sets the speed to 0.25 per pixel of drag, so (40, 0)
// gives 10 and (2, 2) gives √8 × 0.25 ≈ 0.71. Below one the speed decays and stops within 60 ticks
// (0.75 × 0.9^42 < 0.01).
TEST(GamutTurning, Drags)
{
    struct Case { float dx, dy; double speed; bool keepsTurning; };
    const Case cases[] = {
        {3, 0, 0.75, false},   // slow: below one degree per tick, decays
        {0, -3, 0.75, false},
        {2, 2, std::sqrt(8.0) * 0.25, false},
        {40, 0, 10.0, true},   // fast: turns on
        {0, 8, 2.0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        double speed = 2.0;
        QVector3D axis(0, 1, 0);
        QQuaternion rotation;
        T::drag(QVector2D(c.dx, c.dy), speed, axis, rotation);
        EXPECT_NEAR(speed, c.speed, 1e-6);
        EXPECT_NEAR(axis.length(), 1.0f, 1e-5);
        // The new axis lies between the old one and (dy, dx, 0).
        const QVector3D n = QVector3D(c.dy, c.dx, 0).normalized();
        // For (0, −3), n is (−1, 0, 0), so the axis must be the normalised (−1, 1, 0).
        EXPECT_NEAR(QVector3D::dotProduct(axis, (QVector3D(0, 1, 0) + n).normalized()), 1.0f, 1e-5);
        int ticks = 0;
        // The cap of 1000 ends a turning that never decays.
        while (T::tick(speed, axis, rotation) && ticks < 1000)
            ++ticks;
        if (c.keepsTurning)
            EXPECT_EQ(ticks, 1000);
        else
            EXPECT_LT(ticks, 60);
        EXPECT_TRUE(finite(rotation));
    }
}

// A move of zero length must stop the turning without leaving NaN in the rotation or the axis.
TEST(GamutTurning, ZeroLengthMoveKeepsTheRotationFinite)
{
    double speed = 2.0;
    QVector3D axis(0, 1, 0);
    QQuaternion rotation = QQuaternion::fromAxisAndAngle(axis, 30.0f);
    T::drag(QVector2D(0, 0), speed, axis, rotation);
    EXPECT_EQ(speed, 0.0);
    EXPECT_TRUE(finite(rotation));
    EXPECT_FALSE(T::tick(speed, axis, rotation));
    // A real drag afterwards turns again.
    T::drag(QVector2D(0, 20), speed, axis, rotation);
    EXPECT_NEAR(axis.length(), 1.0f, 1e-5);
    EXPECT_TRUE(T::tick(speed, axis, rotation));
    EXPECT_TRUE(finite(rotation));
}

// Three steps double or halve the scale. A scale between steps goes to the next step in that
// direction (1.1 goes to ∛2 or to 1), and ∛2 rounded to float still counts as that step.
TEST(GamutZoom, StepsOfTheCubeRootOfTwo)
{
    struct Case { double scale; bool in; double next; };
    const Case cases[] = {
        {1.0, true, std::cbrt(2.0)},   {std::cbrt(2.0), true, std::cbrt(4.0)},
        {std::cbrt(4.0), true, 2.0},   {1.0, false, 1.0 / std::cbrt(2.0)},
        {1.0 / std::cbrt(4.0), false, 0.5},            {1.1, true, std::cbrt(2.0)},
        {1.1, false, 1.0},             {double(float(std::cbrt(2.0))), true, std::cbrt(4.0)},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(kVR_Tarvel_zoomStep(c.scale, c.in), c.next, 1e-9) << c.scale << " " << c.in;
}

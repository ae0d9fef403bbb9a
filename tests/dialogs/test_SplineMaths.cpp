/*
 * Tests the curve maths of aaAaa: splineCubicSet gives the natural cubic spline's second
 * derivatives, checked against an independent dense solve. splineCubicValue, splineLinearValue and
 * splineQuadraticValue evaluate from knots. createCurve and aaCubicSpline turn an aaCurveRecord
 * into a curve whose evaluate clamps x and y when both the record and the call ask for it. On bad
 * input the functions give null or false, leave y unchanged and may print diagnostics to
 * std::cout, which CoutCapture collects for comparison.
 */
#include "CurveRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

using namespace aaAaa;

namespace {

// clamp sets the record's own clamp flag; ClampingWritesXBackAndLimitsY shows that with it off, no
// clamping happens whatever evaluate is asked.
aaCurveRecord record(const std::vector<std::pair<float, float>> &points, bool clamp = true)
{
    return curve_test::curveRecord("RGB", points, clamp);
}

// The natural spline's second derivatives by a dense solve with partial
// pivoting, independent of the tridiagonal storage.
std::vector<double> denseSecondDerivatives(const std::vector<double> &t,
                                           const std::vector<double> &y)
{
    // Rows 0 and n - 1 force both end second derivatives to 0. Each inner row is the continuity
    // condition over the two neighbouring gaps, with the slope difference in column n. For t = {0,
    // 64, 192, 255}, row 1 reads 64/6, 192/3 = 64, 128/6. Needs n >= 2.
    const int n = int(t.size());
    std::vector<std::vector<double>> m(n, std::vector<double>(n + 1, 0.0));
    m[0][0] = 1;
    m[n - 1][n - 1] = 1;
    for (int i = 1; i < n - 1; ++i) {
        m[i][i - 1] = (t[i] - t[i - 1]) / 6;
        m[i][i] = (t[i + 1] - t[i - 1]) / 3;
        m[i][i + 1] = (t[i + 1] - t[i]) / 6;
        m[i][n] = (y[i + 1] - y[i]) / (t[i + 1] - t[i]) - (y[i] - y[i - 1]) / (t[i] - t[i - 1]);
    }
    // Gauss-Jordan elimination: the row with the largest entry in the column becomes the pivot,
    // then the column is cleared from every other row, leaving a diagonal system solved by one
    // division per row.
    for (int c = 0; c < n; ++c) {
        int p = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(m[r][c]) > std::fabs(m[p][c]))
                p = r;
        std::swap(m[c], m[p]);
        for (int r = 0; r < n; ++r) {
            if (r == c)
                continue;
            const double f = m[r][c] / m[c][c];
            for (int k = c; k <= n; ++k)
                m[r][k] -= f * m[c][k];
        }
    }
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = m[i][n] / m[i][i];
    return x;
}

struct CoutCapture
{
    std::stringstream buffer;
    std::streambuf *old;
    // Swaps std::cout's buffer for buffer until destruction, so everything printed in between can
    // be compared as a string.
    CoutCapture() : old(std::cout.rdbuf(buffer.rdbuf())) {}
    ~CoutCapture() { std::cout.rdbuf(old); }
};

} // namespace

struct KnotCase
{
    std::vector<double> t, y;
};

class SplineAgainstDenseSolve : public ::testing::TestWithParam<KnotCase>
{
};

TEST_P(SplineAgainstDenseSolve, SecondDerivativesAndKnotsMatch)
{
    const KnotCase &c = GetParam();
    const int n = int(c.t.size());
    std::unique_ptr<double[]> ypp = splineCubicSet(n, c.t.data(), c.y.data());
    ASSERT_TRUE(ypp);
    const std::vector<double> expected = denseSecondDerivatives(c.t, c.y);
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(ypp[i], expected[i], 1e-12) << "i=" << i;
    EXPECT_EQ(ypp[0], 0.0);
    EXPECT_EQ(ypp[n - 1], 0.0);
    // The spline must pass through each knot within 1e-9.
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(splineCubicValue(n, c.t.data(), c.y.data(), ypp.get(), c.t[i]), c.y[i], 1e-9);
    // Continuity of the first derivative at the inner knots.
    for (int i = 1; i < n - 1; ++i) {
        // One-sided differences with step 1e-6 on each side of an inner knot must agree within
        // 1e-3; a kink at the knot would separate them.
        const double h = 1e-6;
        const double left = (splineCubicValue(n, c.t.data(), c.y.data(), ypp.get(), c.t[i])
                             - splineCubicValue(n, c.t.data(), c.y.data(), ypp.get(), c.t[i] - h))
                            / h;
        const double right = (splineCubicValue(n, c.t.data(), c.y.data(), ypp.get(), c.t[i] + h)
                              - splineCubicValue(n, c.t.data(), c.y.data(), ypp.get(), c.t[i]))
                             / h;
        EXPECT_NEAR(left, right, 1e-3) << "i=" << i;
    }
}

// Covers evenly and unevenly spaced knots, negative t with values that rise and fall, and two
// knots, where only the natural end rows remain.
INSTANTIATE_TEST_SUITE_P(
    Knots, SplineAgainstDenseSolve,
    ::testing::Values(KnotCase{{0, 64, 192, 255}, {0, 32, 224, 255}},
                      KnotCase{{0, 10, 20, 200, 255}, {0, 40, 30, 250, 255}},
                      KnotCase{{-3, 0.5, 1, 7, 8, 100}, {1, -2, 5, 5, 0, 3}},
                      KnotCase{{0, 255}, {10, 20}}));

TEST(SplineMaths, FourPointCurveHitsEveryPointWithNaturalEnds)
{
    // With natural ends, entries 0 and 3 of the second derivatives are exactly 0.
    aaCubicSpline curve(record({{0, 0}, {64, 32}, {192, 224}, {255, 255}}));
    ASSERT_NE(curve.secondDerivatives(), nullptr);
    EXPECT_EQ(curve.secondDerivatives()[0], 0.0);
    EXPECT_EQ(curve.secondDerivatives()[3], 0.0);
    for (auto p : std::vector<std::pair<double, double>>{{0, 0}, {64, 32}, {192, 224}, {255, 255}}) {
        double x = p.first, y = -1;
        ASSERT_TRUE(curve.evaluate(x, y, true));
        EXPECT_NEAR(y, p.second, 1e-9);
    }
}

TEST(SplineMaths, ThreeDefaultPointsAreTheIdentity)
{
    // Three collinear points: the result must equal x within 1e-12 both at the knots and between
    // them.
    std::unique_ptr<aaCurve> curve = createCurve(record({{0, 0}, {128, 128}, {255, 255}}));
    ASSERT_TRUE(curve);
    for (double v : {0.0, 0.5, 1.0, 25.5, 127.0, 200.25, 255.0}) {
        double x = v, y = -1;
        ASSERT_TRUE(curve->evaluate(x, y, true));
        EXPECT_NEAR(y, v, 1e-12);
    }
}

TEST(SplineMaths, ClampingWritesXBackAndLimitsY)
{
    struct Case
    {
        std::vector<std::pair<float, float>> points;
        double x, clampedX;
        bool clamp;
        double maxY, minY;
    };
    // Each case gives an input x, the x expected after evaluate, the clamp argument and bounds for
    // y. Clamping writes x back into 0..255. The curve through (10, 250) rises above 255 near x =
    // 100 and is cut to 255 there. With the argument false, x = 300 stays and the identity gives
    // 300.
    const Case cases[] = {
        {{{0, 0}, {128, 128}, {255, 255}}, 300, 255, true, 255, 255},
        {{{0, 0}, {128, 128}, {255, 255}}, -5, 0, true, 0, 0},
        {{{0, 0}, {64, 32}, {192, 224}, {255, 255}}, 300, 255, true, 255, 0},
        {{{0, 0}, {64, 32}, {192, 224}, {255, 255}}, -5, 0, true, 255, 0},
        // A curve that overshoots above 255 is cut there.
        {{{0, 0}, {10, 250}, {255, 255}}, 100, 100, true, 255, 255},
        {{{0, 0}, {128, 128}, {255, 255}}, 300, 300, false, 300, 300},
    };
    for (const Case &c : cases) {
        std::unique_ptr<aaCurve> curve = createCurve(record(c.points));
        double x = c.x, y = -1;
        ASSERT_TRUE(curve->evaluate(x, y, c.clamp));
        EXPECT_EQ(x, c.clampedX);
        EXPECT_LE(y, c.maxY);
        EXPECT_GE(y, c.minY);
    }
    // The record's own flag off: no clamping whatever the argument.
    std::unique_ptr<aaCurve> free = createCurve(record({{0, 0}, {255, 255}}, false));
    double x = 300, y = 0;
    ASSERT_TRUE(free->evaluate(x, y, true));
    EXPECT_EQ(x, 300);
    EXPECT_DOUBLE_EQ(y, 300);
}

TEST(SplineMaths, CurvesThatCannotBeEvaluatedLeaveYUntouched)
{
    struct Case
    {
        const char *what;
        std::vector<std::pair<float, float>> points;
        const char *printed; // text expected on standard output, "" for none
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each case must return false and leave y at 42 for x = 0, 100 and 254, printing the listed
    // text or nothing. Three unordered points fail in the quadratic evaluator, four with equal
    // knots name that pair, and a NaN reports an unsolvable linear system; too few points, equal x
    // and an infinite value print nothing.
    const Case cases[] = {
        {"no point", {}, ""},
        {"one point", {{3, 3}}, ""},
        {"two equal x", {{5, 0}, {5, 255}}, ""},
        {"three unordered", {{0, 0}, {128, 0}, {128, 255}}, "SPLINE_QUADRATIC_VAL - Fatal error!"},
        {"four with equal knots", {{0, 0}, {64, 32}, {64, 224}, {255, 255}},
         "  T(1) = 64\n  T(2) = 64\n"},
        {"NaN value", {{0, 0}, {64, nan}, {192, 224}, {255, 255}},
         "  The linear system could not be solved.\n"},
        {"infinite value", {{0, 0}, {128, inf}, {255, 255}}, ""},
    };
    for (const Case &c : cases) {
        CoutCapture capture;
        std::unique_ptr<aaCurve> curve = createCurve(record(c.points, false));
        ASSERT_TRUE(curve) << c.what;
        for (double v : {0.0, 100.0, 254.0}) {
            double x = v, y = 42;
            EXPECT_FALSE(curve->evaluate(x, y, true)) << c.what;
            EXPECT_EQ(y, 42) << c.what;
        }
        const std::string out = capture.buffer.str();
        if (*c.printed)
            EXPECT_NE(out.find(c.printed), std::string::npos) << c.what << ": " << out;
        else
            EXPECT_TRUE(out.empty()) << c.what << ": " << out;
    }
}

TEST(SplineMaths, ThreePointDiagnosticOncePerCurveObject)
{
    const aaCurveRecord bad = record({{0, 0}, {200, 0}, {100, 255}});
    CoutCapture capture;
    // The first object's 1000 failing calls print the diagnostic once, and a second object from
    // the same record prints it once more: two in all.
    std::unique_ptr<aaCurve> curve = createCurve(bad);
    for (int i = 0; i < 1000; ++i) {
        double x = i % 256, y = 0;
        EXPECT_FALSE(curve->evaluate(x, y, true));
    }
    std::unique_ptr<aaCurve> second = createCurve(bad);
    double x = 1, y = 0;
    EXPECT_FALSE(second->evaluate(x, y, true));
    const std::string out = capture.buffer.str();
    const std::string line = "SPLINE_QUADRATIC_VAL - Fatal error!";
    std::size_t n = 0;
    for (std::size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1))
        ++n;
    EXPECT_EQ(n, 2u);
}

TEST(SplineMaths, KnotDiagnosticWording)
{
    const double t[] = {0, 10, 5, 20};
    const double y[] = {0, 1, 2, 3};
    CoutCapture capture;
    // Knots must rise strictly; T(1) and T(2) name the zero-based positions of the first pair that
    // does not, 10 then 5.
    EXPECT_FALSE(splineCubicSet(4, t, y));
    EXPECT_EQ(capture.buffer.str(), "\nSPLINE_CUBIC_SET - Fatal error!\n"
                                    "  The knots must be strictly increasing, but\n"
                                    "  T(1) = 10\n  T(2) = 5\n");
}

TEST(SplineMaths, TypeOtherThanZeroGivesNoCurve)
{
    // Only type 0 yields a curve.
    for (int type : {1, -1, 7}) {
        aaCurveRecord r = record({{0, 0}, {255, 255}});
        r.type = type;
        EXPECT_FALSE(createCurve(r)) << type;
    }
}

TEST(SplineMaths, SolverRefusesZeroDiagonalAndSolvesAKnownSystem)
{
    // 2x + y = 3, x + 2y + z = 4 (y = 1), y + 2z = 3 -> x = y = z = 1.
    const double a[] = {0, 2, 1, 1, 2, 1, 1, 2, 0};
    const double b[] = {3, 4, 3};
    std::unique_ptr<double[]> x = solveTridiagonal(3, a, b);
    ASSERT_TRUE(x);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(x[i], 1.0, 1e-15);
    // A zero at the middle diagonal position is refused with null, although the changed system 2x
    // + y = 3, x + z = 4, y + 2z = 3 still has one solution (its determinant is -4).
    double zero[] = {0, 2, 1, 1, 0, 1, 1, 2, 0};
    EXPECT_FALSE(solveTridiagonal(3, zero, b));
}

TEST(SplineMaths, LinearAndQuadraticExtrapolate)
{
    // Two knots give a line of slope 10, extended past both ends: 0 gives -100 and 30 gives 200.
    const double t2[] = {10, 20}, y2[] = {0, 100};
    EXPECT_DOUBLE_EQ(splineLinearValue(t2, y2, 0), -100);
    EXPECT_DOUBLE_EQ(splineLinearValue(t2, y2, 30), 200);
    // Three knots on t squared: the parabola continues outside them, giving 9 at 3 and 4 at -2.
    const double t3[] = {0, 1, 2}, y3[] = {0, 1, 4};
    double v = 0;
    ASSERT_TRUE(splineQuadraticValue(t3, y3, 3, v));
    EXPECT_DOUBLE_EQ(v, 9);
    ASSERT_TRUE(splineQuadraticValue(t3, y3, -2, v));
    EXPECT_DOUBLE_EQ(v, 4);
}

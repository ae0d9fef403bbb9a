/*
 * Builds evaluable curves from editable records and holds the numerical spline routines behind
 * them. createCurve makes an aaCubicSpline. Its base constructor copies the points and clamp
 * bounds into doubles, and the derived constructor solves for second derivatives once when there
 * are four or more points. evaluate picks a cubic, quadratic or linear formula by point count and
 * applies clamping on both axes when asked. splineCubicSet assembles the natural-spline
 * tridiagonal system, and solveTridiagonal solves it.
 */
#include "aaAaaCurves.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace aaAaa {

aaCurve::aaCurve(const aaCurveRecord &record)
    : name(record.name), count(record.points.size())
{
    // With no points, xs stays null, which evaluate treats as not evaluable; clamp and the bounds
    // then keep their defaults.
    if (count <= 0)
        return;
    xs.reset(new double[count]);
    ys.reset(new double[count]);
    clamp = record.clamp;
    xMin = record.xMin;
    yMax = record.yMax;
    xMax = record.xMax;
    yMin = record.yMin;
    for (int i = 0; i < count; ++i) {
        xs[i] = record.points[i].first;
        ys[i] = record.points[i].second;
    }
}

aaCurve::~aaCurve() = default;

aaCubicSpline::aaCubicSpline(const aaCurveRecord &record) : aaCurve(record)
{
    // Fewer than four points use closed formulas in evaluate. A failed setup leaves ypp null, and
    // evaluate then returns false.
    if (count > 3)
        ypp = splineCubicSet(count, xs.get(), ys.get());
}

aaCubicSpline::~aaCubicSpline() = default;

bool aaCubicSpline::evaluate(double &x, double &y, bool clampArgument)
{
    if (!xs)
        return false;
    const bool clamping = clamp && clampArgument;
    // Example: with bounds 0 to 255, x = 300 becomes 255 and is written back to the caller.
    if (clamping)
        x = xMin > x ? xMin : std::min(xMax, x);

    double value = 0;
    if (count >= 4) {
        if (!ypp)
            return false;
        value = splineCubicValue(count, xs.get(), ys.get(), ypp.get(), x);
    } else if (count == 3) {
        if (!splineQuadraticValue(xs.get(), ys.get(), x, value, &quadraticReported))
            return false;
    } else if (count == 2) {
        // Two comparisons make equal or NaN abscissas fail, so the line formula never divides by
        // zero.
        if (!(xs[0] < xs[1] || xs[0] > xs[1]))
            return false;
        value = splineLinearValue(xs.get(), ys.get(), x);
    } else {
        return false;
    }
    if (!std::isfinite(value))
        return false;

    if (clamping)
        value = yMin > value ? yMin : std::min(yMax, value);
    y = value;
    return true;
}

std::unique_ptr<aaCurve> createCurve(const aaCurveRecord &record)
{
    // Only type 0 is built; any other type yields null.
    if (record.type != 0)
        return nullptr;
    return std::unique_ptr<aaCurve>(new aaCubicSpline(record));
}

std::unique_ptr<double[]> splineCubicSet(int n, const double *t, const double *y)
{
    if (n < 2 || !t || !y)
        return nullptr;
    for (int i = 0; i < n - 1; ++i) {
        // The negated comparison makes NaN knots fail as well.
        if (!(t[i] < t[i + 1])) {
            std::cout << "\n"
                      << "SPLINE_CUBIC_SET - Fatal error!\n"
                      << "  The knots must be strictly increasing, but\n"
                      << "  T(" << i << ") = " << t[i] << "\n"
                      << "  T(" << i + 1 << ") = " << t[i + 1] << "\n";
            return nullptr;
        }
    }

    std::unique_ptr<double[]> a(new double[3 * std::size_t(n)]());
    std::unique_ptr<double[]> b(new double[n]());
    // First row: M[0] = 0.
    a[1] = 1.0;
    a[3] = 0.0; // super-diagonal of row 0, stored in column 1
    // Row i is h(i-1)/6 M(i-1) + (h(i-1) + h(i))/3 M(i) + h(i)/6 M(i+1) = change of slope at t[i],
    // with h(i) = t[i+1] - t[i]. Example: t = 0, 1, 2, 3 and y = 0, 1, 0, 1 give b[1] = -2, b[2] =
    // 2 and inner diagonals 2/3.
    for (int i = 1; i < n - 1; ++i) {
        b[i] = (y[i + 1] - y[i]) / (t[i + 1] - t[i]) - (y[i] - y[i - 1]) / (t[i] - t[i - 1]);
        // A(i, i-1) is stored in column i-1's sub-diagonal slot and A(i, i+1) in column i+1's
        // super-diagonal slot, matching the layout solveTridiagonal reads.
        a[2 + (i - 1) * 3] = (t[i] - t[i - 1]) / 6.0;
        a[1 + i * 3] = (t[i + 1] - t[i - 1]) / 3.0;
        a[0 + (i + 1) * 3] = (t[i + 1] - t[i]) / 6.0;
    }
    // Last row: M[n-1] = 0.
    a[2 + (n - 2) * 3] = 0.0;
    a[1 + (n - 1) * 3] = 1.0;
    b[n - 1] = 0.0;

    std::unique_ptr<double[]> ypp = solveTridiagonal(n, a.get(), b.get());
    if (!ypp) {
        std::cout << "\n"
                  << "SPLINE_CUBIC_SET - Fatal error!\n"
                  << "  The linear system could not be solved.\n";
        return nullptr;
    }
    return ypp;
}

std::unique_ptr<double[]> solveTridiagonal(int n, const double *a, const double *b)
{
    if (n < 1 || !a || !b)
        return nullptr;
    // Only the original diagonal is checked here; a zero produced during elimination shows up as a
    // non-finite result and is caught at the end.
    for (int i = 0; i < n; ++i)
        if (a[1 + i * 3] == 0.0)
            return nullptr;

    std::unique_ptr<double[]> diag(new double[n]);
    std::unique_ptr<double[]> x(new double[n]);
    for (int i = 0; i < n; ++i) {
        diag[i] = a[1 + i * 3];
        x[i] = b[i];
    }
    for (int i = 1; i < n; ++i) {
        // m = A(i, i-1) / diag[i-1] removes row i's sub-diagonal entry; the right-hand side is
        // reduced the same way.
        const double m = a[2 + (i - 1) * 3] / diag[i - 1];
        diag[i] -= m * a[0 + i * 3];
        x[i] -= m * x[i - 1];
    }
    x[n - 1] /= diag[n - 1];
    for (int i = n - 2; i >= 0; --i)
        x[i] = (x[i] - a[0 + (i + 1) * 3] * x[i + 1]) / diag[i];
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(x[i]))
            return nullptr;
    return x;
}

double splineCubicValue(int n, const double *t, const double *y, const double *ypp, double x)
{
    // The default is the last interval, so x at or beyond t[n-1] extrapolates the last piece, and
    // x below t[1] uses interval 0. Example: knots 0, 10, 20, 30 with x = 25 give i = 2.
    int i = n - 2;
    for (int k = 0; k <= n - 2; ++k) {
        if (x < t[k + 1]) {
            i = k;
            break;
        }
    }
    const double h = t[i + 1] - t[i];
    const double d = x - t[i];
    return y[i]
           + d * ((y[i + 1] - y[i]) / h - (ypp[i + 1] / 6.0 + ypp[i] / 3.0) * h
                  + d * (ypp[i] / 2.0 + d * (ypp[i + 1] - ypp[i]) / (6.0 * h)));
}

double splineLinearValue(const double *t, const double *y, double x)
{
    // There is no guard against equal abscissas here; evaluate checks for them before calling.
    return y[0] + (x - t[0]) * (y[1] - y[0]) / (t[1] - t[0]);
}

bool splineQuadraticValue(const double *t, const double *y, double x, double &value,
                          bool *reported)
{
    if (!(t[0] < t[1]) || !(t[1] < t[2])) {
        // The flag limits the diagnostic to once per curve, even though the canvas samples the
        // curve at every vertex.
        if (!reported || !*reported) {
            std::cout << "\n"
                      << "SPLINE_QUADRATIC_VAL - Fatal error!\n"
                      << "  T2 <= T1 or T3 <= T2.\n";
            if (reported)
                *reported = true;
        }
        return false;
    }
    // Newton divided differences. Example: t = 0, 1, 2 and y = 0, 1, 4 give d1 = 1 and d2 = 1, so
    // at x = 3 the value is 0 + 3 * (1 + 2 * 1) = 9.
    const double d1 = (y[1] - y[0]) / (t[1] - t[0]);
    const double d2 = ((y[2] - y[0]) / (t[2] - t[0]) - d1) / (t[2] - t[1]);
    value = y[0] + (x - t[0]) * (d1 + (x - t[1]) * d2);
    return true;
}

} // namespace aaAaa

#ifndef AAAAA_CURVES_H
#define AAAAA_CURVES_H

#include <QByteArray>
#include <QPair>
#include <QVector>

#include <cstdint>
#include <memory>

// Editable tone curves and the spline code that turns their control points
// into a function y = f(x).
namespace aaAaa {

// One editable curve: the tone-curve editor owns a list of them, its curve
// files store them and the spline canvas edits the current one in place.
struct aaCurveRecord
{
    std::int32_t type = 0; // 0 = cubic spline, the only kind createCurve builds
    QByteArray name;       // "RGB", "R", "G" or "B"
    QVector<QPair<float, float>> points; // control points (x, y), ascending x
    bool clamp = false;    // evaluation limits x and y to the bounds
    float xMin = 0;
    float yMax = 0;
    float xMax = 0;
    float yMin = 0;
    float red = 0;         // drawing colour, 0..1
    float green = 0;
    float blue = 0;
};

// A curve built from a record for one use; later edits of the record need a
// new object.
class aaCurve
{
public:
    explicit aaCurve(const aaCurveRecord &record);
    virtual ~aaCurve();
    aaCurve(const aaCurve &) = delete;
    aaCurve &operator=(const aaCurve &) = delete;

    // The value y at x. With clamping (the curve's flag and the argument
    // both set) x is limited to xMin..xMax first and written back, and y to
    // yMin..yMax. False, y untouched, when the curve cannot be evaluated or
    // the value would not be a finite number.
    virtual bool evaluate(double &x, double &y, bool clamp) = 0;

    int pointCount() const { return count; }

protected:
    QByteArray name;
    int count = 0;
    std::unique_ptr<double[]> xs; // null without points
    std::unique_ptr<double[]> ys;
    bool clamp = false;
    double xMin = 0;
    double yMax = 0;
    double xMax = 0;
    double yMin = 0;
};

// Natural cubic spline for four or more points, a parabola for three and a
// line for two.
class aaCubicSpline : public aaCurve
{
public:
    explicit aaCubicSpline(const aaCurveRecord &record);
    ~aaCubicSpline() override;

    bool evaluate(double &x, double &y, bool clamp) override;

    // The second derivatives, null unless four or more points set up.
    const double *secondDerivatives() const { return ypp.get(); }

private:
    std::unique_ptr<double[]> ypp;
    // A three-point curve whose abscissas are out of order says so once.
    bool quadraticReported = false;
};

// A new curve object for a record of type 0, else null.
std::unique_ptr<aaCurve> createCurve(const aaCurveRecord &record);

// The second derivatives of the natural cubic spline through (t[i], y[i]),
// i < n (zero at both ends); null, with a diagnostic on standard output, when
// the knots are not strictly increasing or the system cannot be solved.
std::unique_ptr<double[]> splineCubicSet(int n, const double *t, const double *y);

// Solves the tridiagonal n x n system A x = b by elimination without
// pivoting. a is 3 x n, column by column: a[3i] = A(i-1, i), a[3i+1] =
// A(i, i), a[3i+2] = A(i+1, i). Null when a diagonal entry is 0 or the
// solution is not finite.
std::unique_ptr<double[]> solveTridiagonal(int n, const double *a, const double *b);

// The cubic spline's value at x; outside the knots the end pieces continue.
double splineCubicValue(int n, const double *t, const double *y, const double *ypp, double x);

// The line through two points at x.
double splineLinearValue(const double *t, const double *y, double x);

// The parabola through three points at x. False, with a diagnostic on
// standard output unless *reported is already true (it is then set), when
// the abscissas are not strictly increasing.
bool splineQuadraticValue(const double *t, const double *y, double x, double &value,
                          bool *reported = nullptr);

} // namespace aaAaa

#endif

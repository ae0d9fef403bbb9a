#ifndef TARVEL_TESTS_SRGBREFERENCE_H
#define TARVEL_TESTS_SRGBREFERENCE_H

// sRGB colorimetry computed here from the standard's definition (primaries,
// D65 white, Bradford adaptation to the connection-space white, the encoding
// curve and CIE L*a*b*), independent of the colour-management module, to
// check the engine's conversions against.

#include <array>
#include <cmath>

namespace srgbreference {

using Vec = std::array<double, 3>;
using Mat = std::array<double, 9>;

inline Vec mul(const Mat &m, const Vec &v)
{
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

inline Mat mul(const Mat &a, const Mat &b)
{
    Mat r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[std::size_t(3 * i + j)] += a[std::size_t(3 * i + k)] * b[std::size_t(3 * k + j)];
    return r;
}

inline Mat inverse(const Mat &m)
{
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
    return {(m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det,
            (m[1] * m[5] - m[2] * m[4]) / det, (m[5] * m[6] - m[3] * m[8]) / det,
            (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
            (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det,
            (m[0] * m[4] - m[1] * m[3]) / det};
}

inline Vec xyOf(double x, double y)
{
    return {x / y, 1.0, (1.0 - x - y) / y};
}

inline const Vec pcsD50 = {0.9642, 1.0, 0.8249};

// Linear sRGB to XYZ relative to the ICC connection-space white: the matrix
// of the sRGB primaries and D65, adapted to D50 with the Bradford transform.
inline Mat srgbToPcs()
{
    const Vec r = xyOf(0.64, 0.33), g = xyOf(0.30, 0.60), b = xyOf(0.15, 0.06);
    const Vec d65 = xyOf(0.3127, 0.3290);
    const Mat primaries = {r[0], g[0], b[0], r[1], g[1], b[1], r[2], g[2], b[2]};
    const Vec s = mul(inverse(primaries), d65);
    const Mat toXyz = {r[0] * s[0], g[0] * s[1], b[0] * s[2], r[1] * s[0], g[1] * s[1],
                       b[1] * s[2], r[2] * s[0], g[2] * s[1], b[2] * s[2]};
    const Mat bradford = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
    const Vec from = mul(bradford, d65), to = mul(bradford, pcsD50);
    const Mat scale = {to[0] / from[0], 0, 0, 0, to[1] / from[1], 0, 0, 0, to[2] / from[2]};
    return mul(mul(inverse(bradford), mul(scale, bradford)), toXyz);
}

inline double srgbDecode(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

inline Vec labOf(const Vec &xyz)
{
    auto f = [](double t) {
        return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
    };
    const double fx = f(xyz[0] / pcsD50[0]), fy = f(xyz[1] / pcsD50[1]), fz = f(xyz[2] / pcsD50[2]);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

inline Vec srgbToLab(const Vec &rgb)
{
    return labOf(mul(srgbToPcs(), Vec{srgbDecode(rgb[0]), srgbDecode(rgb[1]), srgbDecode(rgb[2])}));
}

inline double deltaE76(const Vec &a, const Vec &b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

} // namespace srgbreference

#endif

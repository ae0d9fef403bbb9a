/*
 * The 20-to-10 nm reference builds a 65,536-entry table from the spectrum's knots, spread evenly
 * over the table and scaled to 16-bit heights. Each segment between knots is swept as a cubic
 * Bézier curve whose inner control points follow neighbouring slopes, and each table entry it
 * passes gets the mean of the curve heights sampled since the last entry. The output keeps the
 * original values at even places and puts the table entry midway between two knots, rounded to 16
 * bits, at odd places. The spectrum is left untouched unless it has at least two values, a 20 nm
 * interval and room for 2n - 1 values.
 */
#ifndef TARVEL_TESTS_SPLINEREFERENCE_H
#define TARVEL_TESTS_SPLINEREFERENCE_H

// The 20 nm to 10 nm spline computed the long way, as the program once did
// for every spectrum: the whole 65,536-entry curve table is swept at t steps
// of 0.00001 and the entries halfway between the knots are read from it. The
// program's own spline must give the same values.

#include "imagefiles/SpectralColorimetry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tarvel_test {

inline void sweptSpline20To10(SpectrumData *spectrum)
{
    const int n = spectrumValueCount(spectrum);
    if (n < 2 || spectrum->interval != 20 || 2 * n - 1 > spectrumCapacity)
        return;
    const int N = 65536;
    std::vector<float> w(N, -999999.0f);
    std::vector<float> knotX(n), knotY(n), X(n), Y(n);
    for (int i = 0; i < n; ++i) {
        knotX[i] = 100.0f * float(i) / float(n - 1);
        // Values are halved onto a 0..100 scale and doubled again on output. A value of 50 gives
        // height 25 * 65535 / 100 = 16383.75.
        knotY[i] = float(spectrum->values[i] / 2.0);
        // Knots spread evenly over the table: with 16 knots, knot i sits near entry 4369 * i.
        X[i] = float(N - 1) * knotX[i] / 100.0f;
        Y[i] = knotY[i] * 65535.0f / 100.0f;
    }
    auto slope = [&](int lo, int hi) {
        const float dx = X[hi] - X[lo];
        return dx != 0.0f ? (Y[hi] - Y[lo]) / dx : 0.0f;
    };
    // Entries up to the first knot take the first knot's height with its fraction cut off.
    const float firstHeight = std::trunc(knotY[0]) * 65535.0f / 100.0f;
    const int firstEntry = std::clamp(int(std::floor(X[0])), 0, N - 1);
    for (int i = 0; i <= firstEntry; ++i)
        w[i] = firstHeight;
    const float dt = 0.00001f;
    long long index = firstEntry;
    for (int k = 0; k + 1 < n; ++k) {
        const float x0 = X[k], y0 = Y[k], x3 = X[k + 1], y3 = Y[k + 1];
        // Slopes are central differences, one-sided at the first and last knots.
        const float sk = slope(std::max(k - 1, 0), k + 1);
        const float sk1 = slope(k, std::min(k + 2, n - 1));
        // Inner control points lie at a quarter and three quarters of the segment, on the knots'
        // slope lines.
        const float x1 = x0 + (x3 - x0) / 4.0f;
        const float x2 = x0 + 3.0f * (x3 - x0) / 4.0f;
        const float y1 = x1 != x0 ? y0 + (x1 - x0) * sk : y0;
        const float y2 = x3 != x2 ? y3 - (x3 - x2) * sk1 : y3;
        double sum = 0.0;
        int collected = 0;
        // t runs slightly past 1 so the sweep reaches the next knot despite float steps.
        for (float t = 0.0f; t <= 1.01f; t += dt) {
            const float u = 1.0f - t;
            const float b0 = u * u * u, b1 = 3.0f * t * u * u, b2 = 3.0f * t * t * u, b3 = t * t * t;
            const float x = b0 * x0 + b1 * x1 + b2 * x2 + b3 * x3;
            const float y = b0 * y0 + b1 * y1 + b2 * y2 + b3 * y3;
            // Once the curve passes an entry's midpoint, every entry passed gets the mean of the
            // samples since the last flush, and that mean starts the next sum as one sample. Entry
            // 0 is never written here.
            if (x > float(index) + 0.5f) {
                const float mean = collected > 0 ? float(sum / collected) : y;
                while (x > float(index) + 0.5f && index < N) {
                    if (index > 0)
                        w[index] = mean;
                    ++index;
                }
                sum = mean;
                collected = 1;
            } else {
                sum += y;
                ++collected;
            }
        }
    }
    // Entries from the last knot's position to the end take the last knot's height.
    for (int i = std::clamp(int(std::floor(X[n - 1])), 0, N - 1); i < N; ++i)
        w[i] = Y[n - 1];

    double out[spectrumCapacity];
    for (int i = 0; i < n; ++i) {
        out[2 * i] = spectrum->values[i];
        if (i + 1 < n) {
            // a and b are the knots' table positions; with 16 knots and i = 0 they are 0 and 4369,
            // and entry 2184 is read.
            const long long a = (long long)i * 65535 / (n - 1);
            const long long b = (long long)(i + 1) * 65535 / (n - 1);
            const float v = std::clamp(w[size_t((a + b) / 2)], 0.0f, 65535.0f);
            // The height is clamped, rounded to 16 bits, taken back to 0..100 by 655.35 and
            // doubled.
            out[2 * i + 1] = double(std::uint16_t(std::lround(v))) / 655.35 * 2.0;
        }
    }
    // Only 2n - 1 values are copied back, and the interval is halved to 10.
    std::memcpy(spectrum->values, out, sizeof(double) * size_t(2 * n - 1));
    spectrum->interval = 10;
}

} // namespace tarvel_test

#endif

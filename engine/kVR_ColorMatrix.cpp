/*
 * Helpers for 3x3 row-major matrices and 3-vectors used by the colour code. Each function reads
 * all of its inputs before it writes its output, either through temporaries or entry by entry, so
 * an output may be the same array as an input.
 */
#include "kVR_ColorMatrix.h"

// Example: diag(2, 4, 5) gives c00 = 20 and c01 = c02 = 0, so det = 40, and the inverse is
// diag(0.5, 0.25, 0.2).
bool kVR_Color_invertMatrix(const double *m, double *out)
{
    // Cofactors of the first row, then expansion along it.
    const double c00 = m[4] * m[8] - m[5] * m[7];
    const double c01 = m[5] * m[6] - m[3] * m[8];
    const double c02 = m[3] * m[7] - m[4] * m[6];
    const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
    if (det == 0.0)
        return false;

    // The adjugate is the transposed cofactor matrix.
    double inv[9];
    inv[0] = c00;
    inv[1] = m[2] * m[7] - m[1] * m[8];
    inv[2] = m[1] * m[5] - m[2] * m[4];
    inv[3] = c01;
    inv[4] = m[0] * m[8] - m[2] * m[6];
    inv[5] = m[2] * m[3] - m[0] * m[5];
    inv[6] = c02;
    inv[7] = m[1] * m[6] - m[0] * m[7];
    inv[8] = m[0] * m[4] - m[1] * m[3];
    // The result is copied out only after the determinant check and through the temporary inv, so
    // out may be m itself and is left untouched on failure.
    for (int i = 0; i < 9; ++i)
        out[i] = inv[i] / det;
    return true;
}

bool kVR_Color_isZeroMatrix(const double *m)
{
    for (int i = 0; i < 9; ++i)
        if (m[i] != 0.0)
            return false;
    return true;
}

void kVR_Color_applyMatrix(const double *m, const double *v, double *out)
{
    const double r0 = m[0] * v[0] + m[1] * v[1] + m[2] * v[2];
    const double r1 = m[3] * v[0] + m[4] * v[1] + m[5] * v[2];
    const double r2 = m[6] * v[0] + m[7] * v[1] + m[8] * v[2];
    out[0] = r0;
    out[1] = r1;
    out[2] = r2;
}

void kVR_Color_scaleVector(double scalar, const double *v, double *out)
{
    for (int i = 0; i < 3; ++i)
        out[i] = v[i] * scalar;
}

void kVR_Color_scaleBy100(const double *v, double *out)
{
    kVR_Color_scaleVector(100.0, v, out);
}

void kVR_Color_zeroMatrix(double *m)
{
    for (int i = 0; i < 9; ++i)
        m[i] = 0.0;
}

void kVR_Color_identityMatrix(double *m)
{
    // i % 4 == 0 picks entries 0, 4 and 8, which are the diagonal in row-major order.
    for (int i = 0; i < 9; ++i)
        m[i] = (i % 4 == 0) ? 1.0 : 0.0;
}

void kVR_Color_blendMatrices(double w1, const double *a, double w2, const double *b, double *out)
{
    for (int i = 0; i < 9; ++i)
        out[i] = w1 * a[i] + w2 * b[i];
}

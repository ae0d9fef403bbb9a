#ifndef KVR_COLORMATRIX_H
#define KVR_COLORMATRIX_H

// 3x3 matrices and 3-vectors of doubles. A matrix is nine doubles in row
// order; applied to a vector it gives out[r] = m[r][0]v[0] + m[r][1]v[1] +
// m[r][2]v[2]. Outputs may be the same arrays as inputs.

// Inverse by the adjugate; false (out untouched) when the determinant is
// exactly 0.
bool kVR_Color_invertMatrix(const double *matrix, double *out);
// True when all nine entries equal 0.
bool kVR_Color_isZeroMatrix(const double *matrix);
void kVR_Color_applyMatrix(const double *matrix, const double *vector, double *out);
void kVR_Color_scaleVector(double scalar, const double *vector, double *out);
void kVR_Color_scaleBy100(const double *vector, double *out);
void kVR_Color_zeroMatrix(double *matrix);
void kVR_Color_identityMatrix(double *matrix);
// out = w1 * a + w2 * b, entry by entry.
void kVR_Color_blendMatrices(double w1, const double *a, double w2, const double *b, double *out);

#endif

/*
 * Exercises the 3x3 matrix helpers on nine-double arrays in row order (`m[3*r + c]`): inversion,
 * including singular input and in-place use, matrix-vector application, identity, zero, the zero
 * test, vector scaling and weighted blending. Results are checked against worked numbers or exact
 * products.
 */
#include "engine/kVR_ColorMatrix.h"

#include <gtest/gtest.h>

namespace {

// Compares all nine entries and reports the index of each one that is out of tolerance.
void expectMatrixNear(const double *m, const double *ref, double tol)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(m[i], ref[i], tol) << "entry " << i;
}

TEST(ColorMatrix, InverseTimesMatrixIsIdentity)
{
    const double matrices[][9] = {
        {2, 0, 0, 0, 4, 0, 0, 0, 0.5},
        {1, 2, 3, 0, 1, 4, 5, 6, 0},
        // linear ProPhoto from XYZ (D50)
        {1.3457530096, -0.25560312, -0.0510246682, -0.5444259963, 1.5080962194, 0.0204718467, 0,
         0, 1.2119675456},
        // a typical camera colour matrix
        {0.6722, -0.0635, -0.0963, -0.4287, 1.246, 0.2028, -0.0908, 0.2162, 0.5668},
    };
    double identity[9];
    kVR_Color_identityMatrix(identity);
    for (const auto &m : matrices) {
        double inv[9];
        // Column c of `inv` is applied to `m`, giving column c of `m*inv`; the product must be the
        // identity.
        ASSERT_TRUE(kVR_Color_invertMatrix(m, inv));
        // m * inv column by column
        double product[9];
        for (int c = 0; c < 3; ++c) {
            const double col[3] = {inv[c], inv[3 + c], inv[6 + c]};
            double out[3];
            kVR_Color_applyMatrix(m, col, out);
            for (int r = 0; r < 3; ++r)
                product[3 * r + c] = out[r];
        }
        expectMatrixNear(product, identity, 1e-12);
    }

    // A worked example: the inverse of {1,2,3; 0,1,4; 5,6,0}.
    const double ref[9] = {-24, 18, 5, 20, -15, -4, -5, 4, 1};
    double inv[9];
    ASSERT_TRUE(kVR_Color_invertMatrix(matrices[1], inv));
    expectMatrixNear(inv, ref, 1e-12);
}

TEST(ColorMatrix, SingularMatricesAreRefused)
{
    // A zero matrix, a row twice another, and a zero last row: each has determinant 0.
    const double singular[][9] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
        {1, 2, 3, 2, 4, 6, 7, 8, 9}, // row 1 = 2 x row 0
        {1, 0, 0, 0, 1, 0, 0, 0, 0},
    };
    for (const auto &m : singular) {
        // Prefilled with 5 so the test can show that a refused inversion writes nothing to `out`.
        double out[9] = {5, 5, 5, 5, 5, 5, 5, 5, 5};
        EXPECT_FALSE(kVR_Color_invertMatrix(m, out));
        for (double v : out)
            EXPECT_EQ(v, 5.0); // untouched
    }
}

TEST(ColorMatrix, InPlaceOperations)
{
    double m[9] = {1, 2, 3, 0, 1, 4, 5, 6, 0};
    // Input and output are the same array, and the result must equal the out-of-place inverse.
    ASSERT_TRUE(kVR_Color_invertMatrix(m, m));
    const double ref[9] = {-24, 18, 5, 20, -15, -4, -5, 4, 1};
    expectMatrixNear(m, ref, 1e-12);

    const double a[9] = {1, 0, 0, 0, 2, 0, 0, 0, 3};
    double v[3] = {1, 1, 1};
    kVR_Color_applyMatrix(a, v, v);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(v[2], 3);
}

TEST(ColorMatrix, RowOrderApplication)
{
    const double m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Row order: `out[r]` = `m[r][0]`*1 + `m[r][2]`*(-1), so 1-3, 4-6 and 7-9 all give -2.
    const double v[3] = {1, 0, -1};
    double out[3];
    kVR_Color_applyMatrix(m, v, out);
    EXPECT_EQ(out[0], -2);
    EXPECT_EQ(out[1], -2);
    EXPECT_EQ(out[2], -2);
    const double e1[3] = {0, 1, 0};
    kVR_Color_applyMatrix(m, e1, out);
    EXPECT_EQ(out[0], 2); // column 1
    EXPECT_EQ(out[1], 5);
    EXPECT_EQ(out[2], 8);
}

TEST(ColorMatrix, FillScaleAndBlend)
{
    double m[9];
    kVR_Color_identityMatrix(m);
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    expectMatrixNear(m, identity, 0);
    EXPECT_FALSE(kVR_Color_isZeroMatrix(m));
    kVR_Color_zeroMatrix(m);
    EXPECT_TRUE(kVR_Color_isZeroMatrix(m));
    // A negative zero still counts as zero, but the tiny 1e-300 does not, so the test is exact
    // rather than tolerance-based.
    m[8] = -0.0;
    EXPECT_TRUE(kVR_Color_isZeroMatrix(m));
    m[8] = 1e-300;
    EXPECT_FALSE(kVR_Color_isZeroMatrix(m));

    const double v[3] = {0.25, -1, 2};
    double out[3];
    kVR_Color_scaleVector(4, v, out);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], -4);
    EXPECT_EQ(out[2], 8);
    kVR_Color_scaleBy100(v, out);
    EXPECT_EQ(out[0], 25);
    EXPECT_EQ(out[1], -100);
    EXPECT_EQ(out[2], 200);

    const double a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const double b[9] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    double blend[9];
    // Entry by entry 0.25*a + 0.75*b; e.g. entry 0 gives 0.25 + 6.75 = 7.
    kVR_Color_blendMatrices(0.25, a, 0.75, b, blend);
    for (int i = 0; i < 9; ++i)
        EXPECT_DOUBLE_EQ(blend[i], 0.25 * a[i] + 0.75 * b[i]);
}

} // namespace

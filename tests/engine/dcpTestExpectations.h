/*
 * Compares two read camera profiles member by member with non-fatal checks; only the tone curves'
 * lengths must match before the comparison goes on.
 */
#ifndef TARVEL_TESTS_DCPTESTEXPECTATIONS_H
#define TARVEL_TESTS_DCPTESTEXPECTATIONS_H

#include "engine/kVR_ColorProfileDCP.h"

#include <gtest/gtest.h>

// Everything two read camera profiles store but the profile name and the
// second hue/saturation map, compared member by member.
inline void expectSameDcpValues(const kVR_ColorProfileDCP &a, const kVR_ColorProfileDCP &b)
{
    EXPECT_EQ(a.cameraModel(), b.cameraModel());
    EXPECT_EQ(a.privateData(), b.privateData());
    EXPECT_EQ(a.calibrationIlluminant1(), b.calibrationIlluminant1());
    EXPECT_EQ(a.calibrationIlluminant2(), b.calibrationIlluminant2());
    // Each colour matrix is compared as nine entries, so both accessors must give at least nine
    // values.
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(a.colorMatrix1()[i], b.colorMatrix1()[i]);
        EXPECT_EQ(a.colorMatrix2()[i], b.colorMatrix2()[i]);
    }
    EXPECT_EQ(a.hueSatMapDimensions(), b.hueSatMapDimensions());
    EXPECT_EQ(a.hueSatMapData1(), b.hueSatMapData1());
    EXPECT_EQ(a.hueSatMapEncoding(), b.hueSatMapEncoding());
    // A fatal check here keeps the loop below from indexing past the shorter curve.
    ASSERT_EQ(a.toneCurve().size(), b.toneCurve().size());
    for (int i = 0; i < a.toneCurve().size(); ++i) {
        EXPECT_EQ(a.toneCurve()[i].x, b.toneCurve()[i].x);
        EXPECT_EQ(a.toneCurve()[i].y, b.toneCurve()[i].y);
    }
}

#endif

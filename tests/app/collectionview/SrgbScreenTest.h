#ifndef TARVEL_TESTS_SRGBSCREENTEST_H
#define TARVEL_TESTS_SRGBSCREENTEST_H

#include "imageview/ImageMatcherTestSupport.h"

#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorMonitorProfile.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A collection window test with the view settings set up, a temporary
// folder for its images and a screen whose profile is the built-in sRGB
// (the proof of an sRGB image is the image itself); the screen's own
// profile is back after each test.
class SrgbScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        view_test::setUpSettings();
        kVR_Color_registerBuiltinProfiles();
        kVR_Color_setMonitorProfileOverride(kVR_Color_builtinProfilePath(3));
    }
    void TearDown() override { kVR_Color_setMonitorProfileOverride(QString()); }

    QTemporaryDir dir;
};

#endif

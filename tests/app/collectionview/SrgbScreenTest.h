#ifndef TARVEL_TESTS_SRGBSCREENTEST_H
#define TARVEL_TESTS_SRGBSCREENTEST_H

#include "imageview/ImageMatcherTestSupport.h"

#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorMonitorProfile.h"

#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <initializer_list>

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

    // The 8-bit sample of channel c at (x, y) of a small gradient.
    static std::uint32_t gradient(std::uint32_t x, std::uint32_t y, int c)
    {
        return std::uint32_t((x * 40 + y * 20 + c * 60) & 0xFF);
    }
    // Writes an 8 x 6 RGB 8-bit TIFF of the gradient under each name in the
    // temporary folder.
    void writeGradientTiffs(std::initializer_list<const char *> names)
    {
        for (const char *name : names)
            ASSERT_TRUE(view_test::writeImage(dir.filePath(name), 8, 6, 3, 8, gradient));
    }

    QTemporaryDir dir;
};

#endif

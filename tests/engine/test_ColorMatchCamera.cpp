#include "engine/kVR_ColorConversion.h"
#include "engine/kVR_ColorImage.h"
#include "engine/kVR_ColorMatch.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorSignatures.h"

#include "colorImageTestSamples.h"
#include "dcpTestBuilder.h"
#include "srgbReference.h"
#include "syntheticProfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace srgbreference;

using Profile = std::unique_ptr<kVR_ColorProfileIF>;
using Match = std::unique_ptr<kVR_ColorMatch>;
using Image = std::unique_ptr<kVR_ColorImage>;

enum Builtin { XyzHub = 1, Srgb = 3 };

// XYZ to camera RGB under the two calibration illuminants (standard A and
// D65).
const Mat cameraMatrixA = {0.7, -0.1, -0.05, -0.4, 1.2, 0.2, -0.1, 0.2, 0.6};
const Mat cameraMatrixD65 = {0.9, -0.2, 0.0, -0.3, 1.1, 0.25, 0.0, 0.1, 0.8};

Profile camera(bool twoIlluminants)
{
    DcpTestBuilder b;
    b.matrix(50721, cameraMatrixA.data());
    if (twoIlluminants) {
        b.matrix(50722, cameraMatrixD65.data());
        b.inlineShort(50778, 17);
        b.inlineShort(50779, 21);
    }
    return Profile(kVR_Color_profileFromData(b.build()));
}

const std::vector<Vec> cameraColours = {
    {0.2, 0.3, 0.25}, {0.5, 0.45, 0.4}, {0.05, 0.1, 0.08}, {0.3, 0.2, 0.6}, {0.0, 0.0, 0.0}};

Image cameraImage()
{
    const int n = int(cameraColours.size());
    Image image(kVR_Color_createImage(n, 1, kVR_Color_sigRgb, 16, 3, 0, false));
    for (int x = 0; x < n; ++x)
        for (int c = 0; c < 3; ++c)
            setSample(*image, 0, x, c,
                      unsigned(std::lround(cameraColours[std::size_t(x)][std::size_t(c)] * 65535)));
    return image;
}

// The XYZ (unit scale) of each camera colour: the inverse of the colour
// matrix applied to the camera RGB as stored in 16 bits.
std::vector<Vec> expectedXyz(const Mat &matrix)
{
    std::vector<Vec> xyz;
    for (const Vec &rgb : cameraColours) {
        const Vec stored = {std::lround(rgb[0] * 65535) / 65535.0,
                            std::lround(rgb[1] * 65535) / 65535.0,
                            std::lround(rgb[2] * 65535) / 65535.0};
        Vec v = mul(inverse(matrix), stored);
        for (double &component : v)
            component = std::max(0.0, component); // the XYZ encoding starts at 0
        xyz.push_back(v);
    }
    return xyz;
}

Image xyzImage(const std::vector<Vec> &xyz)
{
    Image image(kVR_Color_createImage(int(xyz.size()), 1, kVR_Color_sigXyz, 16, 3, 0, false));
    for (int x = 0; x < int(xyz.size()); ++x) {
        std::uint16_t w[3];
        kVR_Color_encodeXyz(xyz[std::size_t(x)].data(), &w[0], &w[1], &w[2]);
        for (int c = 0; c < 3; ++c)
            setSample(*image, 0, x, c, w[c]);
    }
    return image;
}

} // namespace

// A camera source goes through the camera profile's own conversion into XYZ
// and from the hub to the destination.
TEST(ColorMatchCamera, CameraSourceThroughItsOwnConversion)
{
    Profile source = camera(false), hub(kVR_Color_builtinProfile(XyzHub)),
            srgb(kVR_Color_builtinProfile(Srgb));
    ASSERT_TRUE(source && hub && srgb);
    ASSERT_TRUE(source->isDcp());
    const Image in = cameraImage();
    const int n = in->width();
    const std::vector<Vec> xyz = expectedXyz(cameraMatrixA);

    // Into the hub: the camera's XYZ itself.
    Match toHub(kVR_Color_createMatch(source.get(), hub.get(), 1, -2, -2));
    Image hubOut(kVR_Color_createImage(n, 1, kVR_Color_sigXyz, 16, 3, 0, false));
    ASSERT_TRUE(toHub->convertImage(in.get(), hubOut.get(), nullptr));
    for (int x = 0; x < n; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(sampleAt(*hubOut, 0, x, c) / 32768.0, xyz[std::size_t(x)][std::size_t(c)], 1e-4)
                << x << " " << c;

    // Into sRGB: the same as that XYZ through a match from the hub.
    Match toSrgb(kVR_Color_createMatch(source.get(), srgb.get(), 1, -2, -2));
    Match fromHub(kVR_Color_createMatch(hub.get(), srgb.get(), 1, -2, -2));
    Image rgb(kVR_Color_createImage(n, 1, kVR_Color_sigRgb, 8, 3, 0, false));
    Image expected(kVR_Color_createImage(n, 1, kVR_Color_sigRgb, 8, 3, 0, false));
    const double balance[3] = {2.0, 1.0, 1.5};
    ASSERT_TRUE(toSrgb->convertImage(in.get(), rgb.get(), balance));
    ASSERT_TRUE(fromHub->convertImage(xyzImage(xyz).get(), expected.get(), nullptr));
    for (int x = 0; x < n; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(double(sampleAt(*rgb, 0, x, c)), double(sampleAt(*expected, 0, x, c)), 1.0)
                << x << " " << c;

    // An image of another colour space than the camera profile's is refused.
    Image grey(kVR_Color_createImage(n, 1, kVR_Color_sigGray, 16, 1, 0, false));
    EXPECT_FALSE(toSrgb->convertImage(grey.get(), rgb.get(), nullptr));
}

// Intent 4 from a camera: camera RGB to XYZ first, then the black point is
// scaled (the camera's black is that of XYZ, 0), then the destination.
TEST(ColorMatchCamera, IntentFourConvertsToXyzThenScales)
{
    const double destinationBlack = 0.08;
    Profile source = camera(false), hub(kVR_Color_builtinProfile(XyzHub)),
            destination(kVR_Color_profileFromData(
                syntheticprofiles::raisedBlackRgbProfile(destinationBlack)));
    ASSERT_TRUE(source && hub && destination);
    Match m(kVR_Color_createMatch(source.get(), destination.get(), 4, -2, -2));
    ASSERT_TRUE(m);
    const Image in = cameraImage();
    const int n = in->width();
    Image out(kVR_Color_createImage(n, 1, kVR_Color_sigRgb, 16, 3, 0, false));
    ASSERT_TRUE(m->convertImage(in.get(), out.get(), nullptr));
    EXPECT_EQ(m->sourceBlackPoint(), 0.0);
    EXPECT_NEAR(m->destinationBlackPoint(), 100.0 * destinationBlack, 0.05);

    // The expectation: XYZ scaled by hand, then relative colorimetric from
    // the hub.
    const double k = 1.0 - destinationBlack;
    const double white[3] = {0.96422, 1.0, 0.82521};
    std::vector<Vec> scaled = expectedXyz(cameraMatrixA);
    for (Vec &v : scaled)
        for (int c = 0; c < 3; ++c)
            v[std::size_t(c)] = k * v[std::size_t(c)] + (1.0 - k) * white[c];
    Match fromHub(kVR_Color_createMatch(hub.get(), destination.get(), 1, -2, -2));
    Image expected(kVR_Color_createImage(n, 1, kVR_Color_sigRgb, 16, 3, 0, false));
    ASSERT_TRUE(fromHub->convertImage(xyzImage(scaled).get(), expected.get(), nullptr));
    // Compared in XYZ: the destination's curves are flat at its black, where
    // the least difference in XYZ moves the device values a lot.
    Match back(kVR_Color_createMatch(destination.get(), hub.get(), 1, -2, -2));
    Image outXyz(kVR_Color_createImage(n, 1, kVR_Color_sigXyz, 16, 3, 0, false));
    Image expectedXyzImage(kVR_Color_createImage(n, 1, kVR_Color_sigXyz, 16, 3, 0, false));
    ASSERT_TRUE(back->convertImage(out.get(), outXyz.get(), nullptr));
    ASSERT_TRUE(back->convertImage(expected.get(), expectedXyzImage.get(), nullptr));
    for (int x = 0; x < n; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(sampleAt(*outXyz, 0, x, c) / 327.68,
                        sampleAt(*expectedXyzImage, 0, x, c) / 327.68, 0.05)
                << x << " " << c;
    // The camera's black lands on the destination's black.
    EXPECT_NEAR(sampleAt(*outXyz, 0, n - 1, 1) / 327.68, 100.0 * destinationBlack, 0.05);
}

// The colour temperature selects the calibration; a change drops the worlds
// and the next conversion uses the other matrix.
TEST(ColorMatchCamera, TemperatureChoosesTheCalibration)
{
    Profile source = camera(true), hub(kVR_Color_builtinProfile(XyzHub));
    ASSERT_TRUE(source && hub);
    Match m(kVR_Color_createMatch(source.get(), hub.get(), 1, -2, -2));
    ASSERT_TRUE(m);
    const Image in = cameraImage();
    const int n = in->width();
    struct Case
    {
        double kelvin;
        const Mat &matrix;
    };
    const Case cases[] = {{2856.0, cameraMatrixA}, {6504.0, cameraMatrixD65}, {2000.0, cameraMatrixA}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kelvin);
        m->setSourceTemperature(c.kelvin);
        EXPECT_EQ(m->sourceTemperature(), c.kelvin);
        EXPECT_FALSE(m->hasWorlds());
        Image out(kVR_Color_createImage(n, 1, kVR_Color_sigXyz, 16, 3, 0, false));
        ASSERT_TRUE(m->convertImage(in.get(), out.get(), nullptr));
        const std::vector<Vec> xyz = expectedXyz(c.matrix);
        for (int x = 0; x < n; ++x)
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(sampleAt(*out, 0, x, ch) / 32768.0, xyz[std::size_t(x)][std::size_t(ch)], 1e-4)
                    << x << " " << ch;
    }
    // The caller's profile keeps its own temperature.
    EXPECT_EQ(source->temperature(), 0.0);
}

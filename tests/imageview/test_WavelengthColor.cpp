#include "imageview/kVR_Tarvel_WavelengthColor.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct WavelengthCase
{
    double lambda;
    int red, green, blue;
};

// Expected components worked out by hand from the band table and the
// intensity factor (255 x (c x f)^0.8, rounded).
const WavelengthCase wavelengthCases[] = {
    {300.0, 0, 0, 0},       // below the visible range
    {379.99, 0, 0, 0},
    {380.0, 97, 0, 97},     // factor 0.3
    {390.0, 121, 0, 141},
    {400.0, 131, 0, 181},   // factor 0.65
    {420.0, 106, 0, 255},   // factor back to 1
    {440.0, 0, 0, 255},
    {465.0, 0, 146, 255},
    {490.0, 0, 255, 255},
    {500.0, 0, 255, 146},
    {510.0, 0, 255, 0},
    {550.0, 163, 255, 0},
    {580.0, 255, 255, 0},
    {600.0, 255, 190, 0},
    {645.0, 255, 0, 0},
    {700.0, 255, 0, 0},     // factor 1.0
    {740.0, 181, 0, 0},     // factor 0.65
    {779.9, 98, 0, 0},
    {780.0, 0, 0, 0},       // above the visible range
    {1e300, 0, 0, 0},
    {-550.0, 0, 0, 0},
    {std::numeric_limits<double>::quiet_NaN(), 0, 0, 0},
    {std::numeric_limits<double>::infinity(), 0, 0, 0},
    {-std::numeric_limits<double>::infinity(), 0, 0, 0},
};

TEST(WavelengthColor, ColourTable)
{
    for (const WavelengthCase &c : wavelengthCases) {
        const QColor color = kVR_Tarvel_wavelengthColor(c.lambda);
        SCOPED_TRACE(c.lambda);
        EXPECT_EQ(color.red(), c.red);
        EXPECT_EQ(color.green(), c.green);
        EXPECT_EQ(color.blue(), c.blue);
        EXPECT_EQ(color.alpha(), 255);
    }
}

} // namespace

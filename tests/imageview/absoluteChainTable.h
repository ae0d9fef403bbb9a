#ifndef ABSOLUTECHAINTABLE_H
#define ABSOLUTECHAINTABLE_H

// One table of soft-proof chains (source, optional working space, press,
// monitor) with absolute colorimetric at the output step, the monitor step
// or both, as the result worker builds them (the press's white read as D50
// towards the monitor unless the monitor step is absolute), that both
// programs' tests run through the conversion chain against the
// colour-management module's unoptimised transforms of every step, on
// images of the depths the rendering gives them. Differences are
// CIEDE2000 in the monitor profile's L*a*b*; device values within one 8-bit
// step count as equal.

#include "imageview/kVR_Tarvel_ConversionChain.h"

#include "engine/absoluteIntentTable.h"

#include <QVector>

#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace absolutechain {

using absoluteintent::Space;
using Bytes = std::function<QByteArray()>;

struct Chain
{
    const char *name;
    Bytes source;
    Bytes working; // null: none
    int workingIntent;
    int outputIntent;
    int monitorIntent;
    Bytes monitor;
};

inline QByteArray v2DisplayMissingWhite()
{
    return absoluteintent::rgbVariant(0x02100000u, cmsSigDisplayClass,
                                      absoluteintent::WhiteTag::Missing);
}

inline QByteArray v2PrinterRgb()
{
    return absoluteintent::rgbVariant(0x02100000u, cmsSigOutputClass,
                                      absoluteintent::WhiteTag::D65);
}

inline std::vector<Chain> chains()
{
    using namespace absoluteintent;
    const Bytes none;
    return {
        {"V2SrgbAbsoluteThenRelative", v2Display, none, 0, 3, 1, v2Display},
        {"V2SrgbAbsoluteThenAbsolute", v2Display, none, 0, 3, 3, v2Display},
        {"V2SrgbRelativeThenAbsolute", v2Display, none, 0, 1, 3, v2Iec61966},
        {"V2SrgbAbsoluteOnV4Display", v2Display, none, 0, 3, 3, v4Display},
        {"V4DisplayOnV2DisplayMissingWhite", v4Display, none, 0, 3, 3, v2DisplayMissingWhite},
        {"RgbPrinterAbsoluteThenAbsolute", v2PrinterRgb, none, 0, 3, 3, v2Display},
        {"BlackScalingThenAbsolute", v2Iec61966, none, 0, 4, 3, v2Display},
        {"AbsoluteThroughV4WorkingSpace", v2Display, v4Adobe, 3, 3, 3, v2Display},
        {"RelativeIntoWorkingSpaceThenAbsolute", proPhoto, builtinAdobe, 1, 3, 3, v4Display},
    };
}

inline std::string chainName(const testing::TestParamInfo<Chain> &info)
{
    return info.param.name;
}

inline void PrintTo(const Chain &c, std::ostream *os)
{
    *os << c.name;
}

using Profile = std::unique_ptr<kVR_ColorProfileIF>;
using ImagePtr = std::unique_ptr<kVR_ColorImage>;

inline ImagePtr newImage(int width, Space space, int bits = 8)
{
    return ImagePtr(kVR_Color_createImage(width, 1, absoluteintent::signatureOf(space), bits,
                                          absoluteintent::channelsOf(space), 0, false));
}

inline std::vector<double> valuesOf(const kVR_ColorImageIF &image)
{
    std::vector<double> v;
    for (int x = 0; x < image.width(); ++x)
        for (int c = 0; c < image.channelCount(); ++c)
            v.push_back(*image.samplePointer(0, x, c) / 255.0);
    return v;
}

// The module's unoptimised transform of one step on values of the given
// depths; intent 4 is relative colorimetric with black-point compensation.
inline std::vector<double> moduleStep(const QByteArray &from, Space fromSpace,
                                      const QByteArray &to, Space toSpace, int intent,
                                      const std::vector<double> &values,
                                      absoluteintent::Depth bits)
{
    const absoluteintent::Case c{"step", [from] { return from; }, fromSpace,
                                 [to] { return to; }, toSpace, absoluteintent::List::None};
    return absoluteintent::reference(c, intent, values, bits);
}

// Runs the chain through the conversion chain with the given number of
// bands and through the module, and compares the monitor images.
inline void runChain(const Chain &c, int bands)
{
    const QByteArray sourceBytes = c.source(), pressBytes = absoluteintent::coatedPress(),
                     monitorBytes = c.monitor();
    const QByteArray workingBytes = c.working ? c.working() : QByteArray();
    ASSERT_FALSE(sourceBytes.isEmpty() || pressBytes.isEmpty() || monitorBytes.isEmpty());
    const Profile source(kVR_Color_profileFromData(sourceBytes));
    const Profile press(kVR_Color_profileFromData(pressBytes));
    const Profile monitor(kVR_Color_profileFromData(monitorBytes));
    const Profile working(c.working ? kVR_Color_profileFromData(workingBytes) : nullptr);
    ASSERT_TRUE(source && press && monitor && (working || !c.working));

    // 8-bit colours; with a working space the source and the working image
    // have 16 bits (as the rendering's working image has), the press and
    // the monitor images 8.
    std::vector<double> values = absoluteintent::samples(Space::Rgb);
    for (double &v : values)
        v = std::round(v * 255.0) / 255.0;
    const int width = int(values.size() / 3);
    const int sourceBits = working ? 16 : 8;
    ImagePtr first = newImage(width, Space::Rgb, sourceBits);
    ASSERT_TRUE(first);
    const std::vector<unsigned char> encoded =
        absoluteintent::encode(values, Space::Rgb, absoluteintent::Depth{sourceBits, 8});
    std::copy(encoded.begin(), encoded.end(), first->samplePointer(0, 0, 0));

    // As the result worker builds its soft proof.
    const bool whiteAsD50 = c.monitorIntent != 3;
    QVector<kVR_Tarvel_ConversionChain::Step> steps;
    if (working)
        steps.push_back({source.get(), working.get(), c.workingIntent, false});
    const kVR_ColorProfileIF *beforePress = working ? working.get() : source.get();
    steps.push_back({beforePress, press.get(), c.outputIntent, false});
    steps.push_back({press.get(), monitor.get(), c.monitorIntent, whiteAsD50});
    std::vector<ImagePtr> images;
    images.push_back(std::move(first));
    if (working)
        images.push_back(newImage(width, Space::Rgb, 16));
    images.push_back(newImage(width, Space::Cmyk));
    images.push_back(newImage(width, Space::Rgb));
    QVector<kVR_ColorImageIF *> pointers;
    for (const ImagePtr &image : images) {
        ASSERT_TRUE(image);
        pointers.push_back(image.get());
    }
    kVR_Tarvel_ConversionChain chain(steps, 0.0, bands);
    ASSERT_TRUE(chain.isComplete());
    ASSERT_TRUE(chain.run(pointers, nullptr));
    const std::vector<double> got = valuesOf(*images.back());

    // The module, step by step on images of the same depths.
    std::vector<double> want = values;
    QByteArray before = sourceBytes;
    if (working) {
        want = moduleStep(before, Space::Rgb, workingBytes, Space::Rgb, c.workingIntent, want,
                          {16, 16});
        before = workingBytes;
    }
    want = moduleStep(before, Space::Rgb, pressBytes, Space::Cmyk, c.outputIntent, want,
                      {sourceBits, 8});
    want = moduleStep(pressBytes, Space::Cmyk, monitorBytes, Space::Rgb, c.monitorIntent, want,
                      {8, 8});
    ASSERT_EQ(want.size(), got.size());

    const absoluteintent::Case onMonitor{"monitor", c.monitor, Space::Rgb, c.monitor, Space::Rgb,
                                         absoluteintent::List::None};
    const absoluteintent::Difference d = absoluteintent::difference(onMonitor, got, want, 8);
    std::printf("[ chain ] %-38s %d band(s): largest CIEDE2000 %.3f, white %.3f\n", c.name, bands,
                d.worst, d.white);
    EXPECT_GE(d.worst, 0.0) << "no result";
    // Two or three optimised steps, each within the engine's table tolerance.
    EXPECT_LE(d.worst, 2.0 * absoluteintent::tolerance);
    EXPECT_LE(d.white, absoluteintent::tolerance) << "the paper white";
}

} // namespace absolutechain

#endif

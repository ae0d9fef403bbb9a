// A rendering's conversion chain builds its matches once: its bands share
// them, and the next rendering with the same profiles and settings reuses
// them.
#include "imageview/kVR_Tarvel_ConversionChain.h"

#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorImage.h"
#include "engine/kVR_ColorMatchCache.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorSignatures.h"

#include <QDir>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using ImagePtr = std::unique_ptr<kVR_ColorImage>;
using Profile = std::unique_ptr<kVR_ColorProfileIF>;

ImagePtr gradient(int width, int height)
{
    ImagePtr image(kVR_Color_createImage(width, height, kVR_Color_sigRgb, 8, 3, 0, false));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                *image->samplePointer(y, x, c) =
                    static_cast<unsigned char>((x * (c + 1) + y * (3 - c)) % 256);
    return image;
}

} // namespace

TEST(ConversionChainSharing, ASecondRenderingBuildsNoMatch)
{
    Profile srgb(kVR_Color_builtinProfile(3)), adobe(kVR_Color_builtinProfile(2)),
        lab(kVR_Color_builtinProfile(0));
    Profile press(kVR_Color_profileFromFile(
        QStringLiteral(TARVEL_SOURCE_DIR "/Resources/profiles/coated-offset-FOGRA39.icc")));
    ASSERT_TRUE(srgb && adobe && lab && press);
    const int width = 96, height = 200;
    ImagePtr source = gradient(width, height);

    QImage results[2];
    QImage maps[2];
    std::size_t built[2];
    for (int round = 0; round < 2; ++round) {
        // Profiles of the second rendering are new objects of the same content.
        Profile work(kVR_Color_builtinProfile(2)), output(kVR_Color_profileFromFile(
                                                       QStringLiteral(TARVEL_SOURCE_DIR
                                                                      "/Resources/profiles/"
                                                                      "coated-offset-FOGRA39.icc")));
        const std::size_t before = kVR_Color_sharedMatchesBuilt();
        kVR_Tarvel_ConversionChain chain({{srgb.get(), work.get(), 1, false},
                                          {work.get(), output.get(), 1, false},
                                          {output.get(), srgb.get(), 1, true}},
                                         0.0, 4);
        chain.addGamutWarning(lab.get(), srgb.get(), 2, output.get());
        ASSERT_TRUE(chain.isComplete());
        ImagePtr working(kVR_Color_createImage(width, height, kVR_Color_sigRgb, 16, 3, 0, false));
        ImagePtr device(kVR_Color_createImage(width, height, kVR_Color_sigCmyk, 8, 4, 0, false));
        results[round] = QImage(width, height, QImage::Format_RGB32);
        results[round].fill(Qt::black);
        ImagePtr view(kVR_Color_createImageFromQImage(results[round], kVR_Color_sigRgb));
        ASSERT_TRUE(chain.run({source.get(), working.get(), device.get(), view.get()}, nullptr));
        maps[round] = chain.gamutWarningMap();
        ASSERT_FALSE(maps[round].isNull());
        built[round] = kVR_Color_sharedMatchesBuilt() - before;
    }
    EXPECT_EQ(built[1], 0u);
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(maps[0], maps[1]);
}

namespace {

// The ids of this process's threads now.
QSet<QString> threadIds()
{
    const QStringList ids = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return QSet<QString>(ids.begin(), ids.end());
}

} // namespace

// A file converted strip by strip runs its chain once per strip: the bands'
// threads start with the first strip and serve the others (a band thread
// alive after the first strip is still there after the last), and none
// outlives the chain.
TEST(ConversionChainSharing, StripsOfOneChainShareItsThreadsWhichEndWithIt)
{
    Profile srgb(kVR_Color_builtinProfile(3)), adobe(kVR_Color_builtinProfile(2));
    ASSERT_TRUE(srgb && adobe);
    const int width = 64, strips = 12, rows = 40, bands = 4;
    ImagePtr source = gradient(width, rows);
    const QSet<QString> before = threadIds();
    {
        kVR_Tarvel_ConversionChain chain({{srgb.get(), adobe.get(), 1, false}}, 0.0, bands);
        ASSERT_TRUE(chain.isComplete());
        ImagePtr first;
        QSet<QString> afterFirst;
        for (int strip = 0; strip < strips; ++strip) {
            ImagePtr out(kVR_Color_createImage(width, rows, kVR_Color_sigRgb, 8, 3, 0, false));
            ASSERT_TRUE(chain.run({source.get(), out.get()}, nullptr));
            if (strip == 0) {
                afterFirst = threadIds() - before;
                first = std::move(out);
                continue;
            }
            // Every strip gets the same pixels.
            for (int y = 0; y < rows; ++y)
                ASSERT_EQ(std::memcmp(first->samplePointer(y, 0, 0), out->samplePointer(y, 0, 0),
                                      std::size_t(width) * 3),
                          0);
        }
        EXPECT_FALSE((afterFirst & threadIds()).isEmpty());
    }
    // A thread the pool has waited for leaves the system's list a moment
    // later.
    for (int i = 0; i < 10000 && !(threadIds() - before).isEmpty(); ++i)
        QThread::msleep(1);
    EXPECT_TRUE((threadIds() - before).isEmpty());
}

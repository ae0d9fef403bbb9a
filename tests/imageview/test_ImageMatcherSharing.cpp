#include "ImageMatcherTestSupport.h"

#include "imageview/kVR_Tarvel_ImageMatcher.h"

#include "common/Watchdog.h"
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorMatchCache.h"
#include "engine/kVR_ColorSharedProfiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using tarvel_test::waitUntil;
using View = kVR_Tarvel_ImageMatcher;

const QString pressProfile =
    QStringLiteral(TARVEL_SOURCE_DIR "/Resources/profiles/coated-offset-FOGRA39.icc");

class ImageMatcherSharing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        view_test::setUpSettings();
        kVR_Color_clearSharedMatches();
        kVR_Color_clearSharedProfiles();
    }
    void TearDown() override
    {
        kVR_Color_clearSharedMatches();
        kVR_Color_clearSharedProfiles();
    }

    // A 16-bit RGB image with an embedded Adobe-RGB-compatible profile; the
    // images differ in their pixels only.
    QString image(int i)
    {
        const QString path = dir.filePath(QStringLiteral("image%1.tif").arg(i));
        EXPECT_TRUE(view_test::writeImage(
            path, 24, 16, 3, 16,
            [i](std::uint32_t x, std::uint32_t y, int c) {
                return (x * 2400u + y * 3100u + std::uint32_t(c) * 9000u + std::uint32_t(i) * 700u)
                       & 0xFFFFu;
            },
            kVR_Color_builtinProfileData(2)));
        return path;
    }

    // Proofs on the press profile through the embedded profile, with or
    // without a working space.
    static kVR_Tarvel_ImageParameter pressRecipe(bool work)
    {
        kVR_Tarvel_ImageParameter r;
        r.setImageType(0);
        r.setUseOutputProfile(true);
        r.setOutputProfilePath(pressProfile);
        r.setOutputType(1);
        r.setOutputRenderIntent(1);
        if (work) {
            r.setUseWorkProfile(true);
            r.setWorkProfilePath(kVR_Color_builtinProfilePath(4));
        }
        return r;
    }

    static bool arrived(const View &v) { return !v.imageSize().isEmpty() && !v.isLoading(); }
    // Arrived and rendered (the rendering builds the matches of the proof in
    // its own thread).
    static bool settled(const View &v)
    {
        return arrived(v) && !v.resultImage().isNull() && !v.isRendering();
    }

    // A view restored with the recipe and two fixed points, its image loaded.
    std::unique_ptr<View> restoredView(view_test::Host &host, const kVR_Tarvel_ImageParameter &r,
                                       const QString &path)
    {
        std::unique_ptr<View> v(new View(&host));
        v->setImageParameter(r, true);
        v->setFixedDensiPts({QPointF(0.25, 0.25), QPointF(0.75, 0.5)});
        v->setImagePath(path, false);
        return v;
    }

    QTemporaryDir dir;
    view_test::Dialogs dialogs;
};

} // namespace

// A restored session of many views of one recipe, each with fixed points:
// the profiles are parsed and the chains built once for all views, and no
// match is built on the GUI thread when an image arrives (the load prepares
// them in its thread).
TEST_F(ImageMatcherSharing, ArrivalsShareChainsAndBuildNothingOnTheGuiThread)
{
    for (const bool work : {false, true}) {
        SCOPED_TRACE(work ? "with working space" : "without working space");
        kVR_Color_clearSharedMatches();
        kVR_Color_clearSharedProfiles();
        const kVR_Tarvel_ImageParameter r = pressRecipe(work);
        view_test::Host host;
        host.recipe = r;
        const std::size_t guiBefore = kVR_Color_sharedMatchesBuiltInThisThread();
        const std::size_t builtBefore = kVR_Color_sharedMatchesBuilt();
        const std::size_t parsedBefore = kVR_Color_sharedProfilesParsed();

        std::vector<std::unique_ptr<View>> views;
        views.push_back(restoredView(host, r, image(0)));
        ASSERT_TRUE(waitUntil([&] { return settled(*views.front()); }));
        ASSERT_FALSE(views.front()->mappedLabList().isEmpty());
        const std::size_t built = kVR_Color_sharedMatchesBuilt() - builtBefore;
        const std::size_t parsed = kVR_Color_sharedProfilesParsed() - parsedBefore;
        EXPECT_GT(built, 0u);

        // One after the other, so that no two loads build the same chain at
        // the same time.
        for (int i = 1; i < 8; ++i) {
            views.push_back(restoredView(host, r, image(i)));
            ASSERT_TRUE(waitUntil([&] { return settled(*views.back()); })) << i;
            EXPECT_EQ(views.back()->mappedLabList().size(), 24 * 16);
            EXPECT_EQ(views.back()->originalLabList().size(), 24 * 16);
        }
        EXPECT_EQ(kVR_Color_sharedMatchesBuilt() - builtBefore, built);
        EXPECT_EQ(kVR_Color_sharedProfilesParsed() - parsedBefore, parsed);
        EXPECT_EQ(kVR_Color_sharedMatchesBuiltInThisThread(), guiBefore);

        // What the lists hold is what the view computes with matches of its
        // own: a recipe set anew on the GUI thread, the caches empty.
        const QList<kVR_ColorimetryIF::LabColor> mapped = views.back()->mappedLabList();
        const QList<kVR_ColorimetryIF::LabColor> original = views.back()->originalLabList();
        kVR_Color_clearSharedMatches();
        kVR_Tarvel_ImageParameter other = r;
        other.setMonitorRenderIntent(0);
        views.back()->setImageParameter(other, true);
        views.back()->setImageParameter(r, true);
        EXPECT_GT(kVR_Color_sharedMatchesBuiltInThisThread(), guiBefore);
        ASSERT_EQ(views.back()->mappedLabList().size(), mapped.size());
        for (int i = 0; i < mapped.size(); ++i) {
            EXPECT_EQ(views.back()->mappedLabList().at(i).L, mapped.at(i).L);
            EXPECT_EQ(views.back()->mappedLabList().at(i).a, mapped.at(i).a);
            EXPECT_EQ(views.back()->originalLabList().at(i).b, original.at(i).b);
        }
    }
}

// Loads that run at the same time still build nothing on the GUI thread, and
// every view arrives with its lists.
TEST_F(ImageMatcherSharing, ConcurrentArrivalsBuildNothingOnTheGuiThread)
{
    const kVR_Tarvel_ImageParameter r = pressRecipe(true);
    view_test::Host host;
    host.recipe = r;
    const std::size_t guiBefore = kVR_Color_sharedMatchesBuiltInThisThread();
    std::vector<std::unique_ptr<View>> views;
    for (int i = 0; i < 12; ++i)
        views.push_back(restoredView(host, r, image(i)));
    ASSERT_TRUE(waitUntil([&] {
        for (const std::unique_ptr<View> &v : views)
            if (!arrived(*v))
                return false;
        return true;
    }));
    EXPECT_EQ(kVR_Color_sharedMatchesBuiltInThisThread(), guiBefore);
    for (const std::unique_ptr<View> &v : views) {
        EXPECT_EQ(v->mappedLabList().size(), 24 * 16);
        EXPECT_NE(v->embeddedProfile(), nullptr);
    }
}

// A collection stored (in the settings store or in a collection file) and
// restored into a new window comes back as it was: the first image that
// arrives fixes the collection's format but no recipe, every tab reads its
// image as before, and what is stored again is what was stored.
#include "app/kVR_Tarvel_CollectionWindow.h"

#include "SrgbScreenTest.h"

#include "app/core/kVR_Tarvel_Settings.h"
#include "app/kVR_Tarvel_CollectionFiles.h"
#include "app/ViewSettled.h"
#include "common/Watchdog.h"
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "imagefiles/ImageFixtures.h"
#include "imageview/kVR_Tarvel_ImageMatcher.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

namespace {

using tarvel_test::runEventsFor;
using tarvel_test::settled;
using tarvel_test::waitUntil;
typedef kVR_Tarvel_ImageParameter R;

constexpr std::uint32_t rgb = 0x52474220u;
constexpr std::uint32_t cmyk = 0x434D594Bu;
constexpr std::uint32_t lab = 0x4C616220u;

// The fields that decide how an image is read and proofed, for messages.
std::string describe(const R &r)
{
    return QStringLiteral("type %1 '%2', output %3 %4 '%5'")
        .arg(r.imageType())
        .arg(r.imageProfilePath())
        .arg(r.useOutputProfile())
        .arg(r.outputType())
        .arg(r.outputProfilePath())
        .toStdString();
}

bool allSettled(const kVR_Tarvel_CollectionWindow &w)
{
    for (kVR_Tarvel_ImageMatcher *view : w.imageViews()) {
        if (!settled(view))
            return false;
    }
    return true;
}

struct RestoreCase
{
    const char *what;
    std::uint32_t space;
    const char *images; // per tab: 'u' untagged, 't' tagged with sRGB
    int imageType;      // the type the user chooses for the first tab
};

void PrintTo(const RestoreCase &c, std::ostream *os)
{
    *os << c.what;
}

// A case, and whether the collection is synchronised.
typedef std::tuple<RestoreCase, bool> RestoreParam;

class CollectionWindowRestore : public SrgbScreenTest,
                                public ::testing::WithParamInterface<RestoreParam>
{
protected:
    void SetUp() override
    {
        SrgbScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        press = QString::fromUtf8(TARVEL_RESOURCES_DIR) + QStringLiteral("/ISOcoated_v2_cor.ICC");
        ASSERT_TRUE(QFileInfo(press).isFile());
    }

    // An image of the case's colour space: pure green in RGB, a saturated
    // colour in CMYK and Lab.
    QString image(int index, std::uint32_t space, char tag)
    {
        fixtures::TiffLayout layout;
        layout.width = 8;
        layout.height = 6;
        if (space == cmyk) {
            layout.samplesPerPixel = 4;
            layout.photometric = PHOTOMETRIC_SEPARATED;
            layout.value = [](std::uint32_t, std::uint32_t, int k) { return k == 0 ? 255u : 0u; };
        } else if (space == lab) {
            layout.photometric = PHOTOMETRIC_CIELAB;
            // L* 60, a* -80 (signed 8-bit), b* 60.
            layout.value = [](std::uint32_t, std::uint32_t, int k) {
                return k == 0 ? 153u : k == 1 ? std::uint32_t(256 - 80) : 60u;
            };
        } else {
            layout.value = [](std::uint32_t, std::uint32_t, int k) { return k == 1 ? 255u : 0u; };
            if (tag == 't')
                layout.icc = kVR_Color_builtinProfileData(3);
        }
        const QString path = dir.filePath(QStringLiteral("image%1.tif").arg(index));
        EXPECT_TRUE(fixtures::writeTiff(path, layout));
        return path;
    }

    // Stores the window through the settings store or a collection file and
    // restores it into restored, as the program does.
    void storeAndRestore(const kVR_Tarvel_CollectionWindow &w, bool inFile,
                         kVR_Tarvel_CollectionWindow &restored)
    {
        if (inFile) {
            const QString path = dir.filePath("collection.xml");
            QString error;
            ASSERT_TRUE(kVR_Tarvel_CollectionFiles::instance()->write(w, path, &error))
                << error.toStdString();
            ASSERT_TRUE(kVR_Tarvel_CollectionFiles::instance()->read(path, &restored, &error))
                << error.toStdString();
            return;
        }
        kVR_Tarvel_Settings *settings = kVR_Tarvel_Settings::instance();
        const kVR_Tarvel_CollectionWindow::StoredTabs tabs = w.storedTabs();
        settings->setCollectionCount(1);
        settings->setCollection(0, QRect(), QString(), tabs.currentIndex, tabs.paths, tabs.recipes,
                                w.imageParameter(), tabs.fixedPoints, w.wantSyncParameter());
        settings->sync();
        kVR_Tarvel_Settings::destroyInstance();
        settings = kVR_Tarvel_Settings::instance();
        restored.restoreCollection(settings->collectionWantSyncParameter(0),
                                   settings->collectionImageParameter(0),
                                   settings->collectionImageList(0),
                                   settings->collectionImageParameterList(0),
                                   settings->collectionFixedDensiPtsList(0),
                                   settings->collectionCurrentImageIndex(0), true);
    }

    QString press;
};

TEST_P(CollectionWindowRestore, RecipesAndProofsComeBackAsStored)
{
    const RestoreCase &c = std::get<0>(GetParam());
    const bool sync = std::get<1>(GetParam());
    QStringList paths;
    for (int i = 0; c.images[i]; ++i)
        paths << image(i, c.space, c.images[i]);

    for (bool inFile : {false, true}) {
        SCOPED_TRACE(inFile ? "file" : "settings");
        // A new collection: the images are added, the first of them
        // fixes the format and the recipe's defaults.
        kVR_Tarvel_CollectionWindow w;
        w.setWantSyncParameter(sync);
        for (const QString &path : paths)
            ASSERT_TRUE(QMetaObject::invokeMethod(&w, "catchAddTab", Q_ARG(QString, path),
                                                  Q_ARG(bool, true)));
        ASSERT_TRUE(allSettled(w));
        ASSERT_EQ(w.colorSpace(), c.space);
        // On the first tab the user chooses the image type and a press
        // proof, and turns on the gamut warning.
        w.setCurrentImageIndex(0);
        R chosen = w.imageParameter();
        chosen.setImageType(c.imageType);
        if (c.imageType == 0)
            chosen.setImageProfilePath(QString());
        else if (c.imageType == 3)
            chosen.setImageProfilePath(kVR_Color_builtinProfilePath(2));
        else if (c.imageType == 4)
            chosen.setImageProfilePath(press);
        chosen.setOutputType(1);
        chosen.setOutputProfilePath(press);
        chosen.setUseOutputProfile(true);
        w.setImageParameter(chosen);
        w.setShowGamutWarning(true);
        ASSERT_TRUE(allSettled(w));
        const kVR_Tarvel_CollectionWindow::StoredTabs stored = w.storedTabs();
        ASSERT_EQ(stored.paths, paths);

        kVR_Tarvel_CollectionWindow back;
        storeAndRestore(w, inFile, back);
        ASSERT_EQ(back.imageViews().size(), paths.size());
        ASSERT_TRUE(allSettled(back));
        EXPECT_EQ(back.channels(), w.channels());
        EXPECT_EQ(back.colorSpace(), c.space);

        // Every recipe as stored, field by field.
        EXPECT_TRUE(back.imageParameter() == w.imageParameter())
            << describe(back.imageParameter()) << " / " << describe(w.imageParameter());
        const kVR_Tarvel_CollectionWindow::StoredTabs again = back.storedTabs();
        EXPECT_EQ(again.currentIndex, stored.currentIndex);
        EXPECT_EQ(again.paths, stored.paths);
        ASSERT_EQ(again.recipes.size(), stored.recipes.size());
        for (int i = 0; i < stored.recipes.size(); ++i) {
            EXPECT_TRUE(again.recipes.at(i) == stored.recipes.at(i))
                << i << ": " << describe(again.recipes.at(i)) << " / "
                << describe(stored.recipes.at(i));
        }

        // Every tab reads and proofs its image as before; the press
        // proof is on (pure sRGB green is out of the press's gamut).
        for (int i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE(i);
            const QImage before = w.imageViews().at(i)->resultImage();
            const QImage after = back.imageViews().at(i)->resultImage();
            ASSERT_EQ(after.size(), before.size());
            const QRgb pixel = after.pixel(after.width() / 2, after.height() / 2);
            EXPECT_EQ(pixel, before.pixel(before.width() / 2, before.height() / 2));
            if (c.space == rgb && stored.recipes.at(i).useOutputProfile()) {
                EXPECT_NE(pixel & 0xFFFFFFu, 0x00FF00u);
            }
            EXPECT_EQ(back.imageViews().at(i)->embeddedProfile() != nullptr,
                      c.images[i] == 't');
        }
    }
}

// Test names: the case and whether it is synchronised.
std::string restoreCaseName(const ::testing::TestParamInfo<RestoreParam> &info)
{
    static const char *const names[] = {"UntaggedRgbFirstEmbeddedOrDefault", "TaggedRgbFirst",
                                        "UntaggedRgbFirstRgbProfile", "Cmyk", "Lab"};
    return std::string(names[info.index / 2]) + (std::get<1>(info.param) ? "Synced" : "Unsynced");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CollectionWindowRestore,
    ::testing::Combine(
        ::testing::Values(RestoreCase{"untagged RGB first, read embedded or default", rgb, "utt", 0},
                          RestoreCase{"tagged RGB first", rgb, "tut", 0},
                          RestoreCase{"untagged RGB first, RGB profile", rgb, "utt", 3},
                          RestoreCase{"CMYK", cmyk, "uu", 4},
                          RestoreCase{"Lab", lab, "uu", 6}),
        ::testing::Bool()),
    restoreCaseName);

// A collection stored with an image type that needs a profile but without
// one comes back with the type's default profile, as a new collection's
// first image gets it, and is stored so.
TEST_F(CollectionWindowRestore, ARecipeStoredWithoutItsProfileTakesTheTypesDefault)
{
    const QString rgbDefault = dir.filePath("default-rgb.icc");
    {
        QFile file(rgbDefault);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kVR_Color_builtinProfileData(2));
    }
    kVR_Tarvel_Settings::instance()->setDefaultImgRGBProfilePath(rgbDefault);
    kVR_Tarvel_Settings::instance()->setDefaultImgCMYKProfilePath(press);
    const struct
    {
        int type;
        std::uint32_t space;
        QString expected;
    } cases[] = {{3, rgb, rgbDefault}, {4, cmyk, press}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        R broken;
        broken.setImageType(c.type);
        broken.setOutputProfilePath(press);
        broken.setUseOutputProfile(true);
        ASSERT_TRUE(broken.imageProfilePath().isEmpty());
        const QString path = image(0, c.space, 'u');
        for (bool sync : {true, false}) {
            SCOPED_TRACE(sync);
            kVR_Tarvel_CollectionWindow w;
            w.restoreCollection(sync, broken, {path}, {broken}, {{}}, 0, false);
            ASSERT_TRUE(allSettled(w));
            EXPECT_EQ(w.imageParameter().imageType(), c.type);
            EXPECT_EQ(w.imageParameter().imageProfilePath(), c.expected);
            const kVR_Tarvel_CollectionWindow::StoredTabs tabs = w.storedTabs();
            ASSERT_EQ(tabs.recipes.size(), 1);
            EXPECT_EQ(tabs.recipes.first().imageType(), c.type);
            EXPECT_EQ(tabs.recipes.first().imageProfilePath(), c.expected);
        }
    }
    kVR_Tarvel_Settings::instance()->setDefaultImgRGBProfilePath(QString());
    kVR_Tarvel_Settings::instance()->setDefaultImgCMYKProfilePath(QString());
}

} // namespace

// Restoring a collection shows the column's state (profiles, clouds, recipe)
// of the tab that ends up current, and does that work once, however many
// tabs come back: the tabs added on the way are not shown one by one.
TEST_F(CollectionWindowRestore, TheTabThatEndsUpCurrentIsShownOnce)
{
    QStringList paths;
    for (int i = 0; i < 12; ++i) {
        paths << dir.filePath(QStringLiteral("tab%1.tif").arg(i));
        ASSERT_TRUE(view_test::writeImage(paths.last(), 8, 6, 3, 8, gradient));
    }
    const struct
    {
        int images;
        int storedCurrent;
        int current; // the tab current after the restore
    } cases[] = {
        {1, 0, 0}, {12, 0, 0}, {12, 5, 5}, {12, 11, 11},
        // An index that names no tab leaves the last tab added current.
        {12, -1, 11}, {12, 40, 11},
    };
    int shownOnce = -1;
    for (bool sync : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << c.images << " images, stored current "
                                            << c.storedCurrent << (sync ? ", synced" : ""));
            kVR_Tarvel_CollectionWindow w;
            // Every tab's recipe has its own output intent.
            const R base = w.imageParameter();
            QList<R> recipes;
            for (int i = 0; i < c.images; ++i) {
                recipes << base;
                recipes.last().setOutputRenderIntent(i % 5);
            }
            int shown = 0;
            QObject::connect(&w, &kVR_Tarvel_CollectionWindow::viewProfiles, &w,
                             [&shown] { ++shown; });
            w.restoreCollection(sync, base, paths.mid(0, c.images), recipes, {},
                                c.storedCurrent, false);
            ASSERT_EQ(w.imageViews().size(), c.images);
            EXPECT_EQ(w.currentImageIndex(), c.current);
            if (c.storedCurrent == c.current) {
                // The column shows the recipe of the tab named.
                EXPECT_EQ(w.imageParameter().outputRenderIntent(), c.current % 5);
                EXPECT_TRUE(w.imageParameter() == w.imageViews().at(c.current)->imageParameter());
            }
            if (shownOnce < 0)
                shownOnce = shown;
            EXPECT_EQ(shown, shownOnce);
        }
    }
}

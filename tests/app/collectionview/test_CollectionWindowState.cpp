// What the collection window's colour-management column shows of the
// collection recipe (status texts, intents, gamut views, transfer curves),
// and how a stored collection is restored into a window.
#include "app/kVR_Tarvel_CollectionWindow.h"

#include "SrgbScreenTest.h"

#include "app/core/kVR_Tarvel_Application.h"
#include "common/Watchdog.h"
#include "dialogs/kVR_Tarvel_CurveEditor.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "gamutview/kVR_Tarvel_GamutViewFeed.h"
#include "imagefiles/ImageFixtures.h"
#include "imagefiles/TransferFunctionIF.h"
#include "imageview/kVR_Tarvel_ElidedLabel.h"
#include "imageview/kVR_Tarvel_ImageMatcher.h"
#include "imageview/kVR_Tarvel_ImageMemory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QTranslator>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using tarvel_test::waitUntil;
typedef kVR_Tarvel_ImageParameter R;

// The description of a profile, or "" when it does not open.
QString description(const kVR_ColorProfileIF *profile)
{
    return profile ? profile->description() : QString();
}
// Opens the profile at path and owns it through the unique_ptr, so it is freed when this returns;
// only its description string comes back. A path that is empty, missing or not a profile (such as
// junk) gives "".
QString descriptionAt(const QString &path)
{
    std::unique_ptr<kVR_ColorProfileIF> p(kVR_Color_profileFromFile(path));
    return description(p.get());
}

// Records what a gamut view is fed: descriptions and intents, read during
// the call (the profiles are gone afterwards).
class RecordingFeed : public kVR_Tarvel_GamutViewFeed
{
public:
    // Only counts calls and keeps the two sizes. The tests compare originalSize with the window's
    // own originalLabCloud() and expect 0 for both sizes when a tab's file could not be read.
    void setLabClouds(QList<kVR_ColorimetryIF::LabColor> original,
                      QList<kVR_ColorimetryIF::LabColor> mapped) override
    {
        ++clouds;
        originalSize = original.size();
        mappedSize = mapped.size();
    }
    // Each setter writes its own slot, so slot k lines up with expected[k] in the tests: 0 image,
    // 1 work, 2 output, 3 monitor.
    void setICCProfile(const kVR_ColorProfileIF *p, int ri) override { record(0, p, ri); }
    void setICCProfileW(const kVR_ColorProfileIF *p, int ri) override { record(1, p, ri); }
    void setICCProfile2(const kVR_ColorProfileIF *p, int ri) override { record(2, p, ri); }
    void setICCMonitor(const kVR_ColorProfileIF *p, int ri) override { record(3, p, ri); }

    // Per slot (image, work, output, monitor): last description and intent.
    QString names[4];
    // -1 marks a slot that was never fed, which no intent the tests pass (0 to 4) can be mistaken
    // for.
    int intents[4] = {-1, -1, -1, -1};
    // Counts every profile call over all four slots; the tests use it to show that nothing reaches
    // a feed after it is removed.
    int calls = 0;
    int clouds = 0;
    int originalSize = -1;
    int mappedSize = -1;

private:
    // Each call overwrites the slot, so only the latest profile and intent are seen. A null
    // profile records "".
    void record(int slot, const kVR_ColorProfileIF *p, int ri)
    {
        ++calls;
        names[slot] = description(p);
        intents[slot] = ri;
    }
};

// Transfer curves of n channels, curve i holding the value 1000 * (i + 1).
class Curves : public TransferFunctionIF
{
public:
    // All three tables are filled whatever count is. Table i has entries values, all equal to 1000
    // * (i + 1); for example, table 1 holds 2000 in every entry. The tests read that value back
    // both as the first LUT entry and as the LUT range.
    Curves(int count, int entries) : count(count), entries(entries)
    {
        for (int i = 0; i < 3; ++i)
            tables[i].assign(std::size_t(entries), std::uint16_t(1000 * (i + 1)));
    }
    // With count at 0, curve() returns null for every index afterwards.
    void clear() override { count = 0; }
    int curveCount() const override { return count; }
    int entryCount() const override { return entries; }
    const std::uint16_t *curve(int index) const override
    {
        // An index outside 0..count-1 gives null, which is how a source with fewer curves reports
        // the missing ones.
        return index >= 0 && index < count ? tables[index].data() : nullptr;
    }

private:
    int count;
    int entries;
    std::vector<std::uint16_t> tables[3];
};

// Each test gets profile files p0, p2, p3 and p4, each holding the built-in profile of the same
// index (profiles[1] stays empty), a junk file, and a monitor override pointing at p3.
class CollectionWindowState : public SrgbScreenTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp only returns from that call, so this check stops the
        // fixture from writing files on top of a failed setup.
        SrgbScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        // Profiles as files of their own, and a file that is no profile.
        for (int i : {0, 2, 3, 4}) {
            // The file name carries the built-in index, so profiles[i] is always the file of
            // kVR_Color_builtinProfileData(i).
            const QString path = dir.filePath(QStringLiteral("p%1.icc").arg(i));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(kVR_Color_builtinProfileData(i));
            profiles[i] = path;
        }
        // The screen's profile from a file of its own (the override opens
        // regular files only).
        kVR_Color_setMonitorProfileOverride(profiles[3]);
        // A file that exists but holds no profile: the status texts must treat it the same way as
        // an empty path ("... is empty").
        junk = dir.filePath("junk.icc");
        QFile file(junk);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("no profile");
    }

    // completeText() is the full text, not the part an elided label may show. "<no label>" turns a
    // missing widget into a readable mismatch instead of a crash.
    static QString label(const kVR_Tarvel_CollectionWindow &w, const char *name)
    {
        auto *l = w.findChild<kVR_Tarvel_ElidedLabel *>(QLatin1String(name));
        return l ? l->completeText() : QStringLiteral("<no label>");
    }
    static QGroupBox *group(const kVR_Tarvel_CollectionWindow &w, const char *name)
    {
        return w.findChild<QGroupBox *>(QLatin1String(name));
    }
    static QComboBox *combo(const kVR_Tarvel_CollectionWindow &w, const char *name)
    {
        return w.findChild<QComboBox *>(QLatin1String(name));
    }
    // A TIFF of 4 x 3 RGB pixels, with an embedded profile or transfer curves.
    QString tiff(const char *name, const QByteArray &icc = QByteArray(), int curves = 0)
    {
        // With an empty icc nothing is embedded, and with curves at 0 no transfer curves are
        // written, so tiff("plain.tif") has neither.
        fixtures::TiffLayout layout;
        layout.icc = icc;
        layout.transferCurves = curves;
        const QString path = dir.filePath(QLatin1String(name));
        EXPECT_TRUE(fixtures::writeTiff(path, layout));
        return path;
    }
    // True once the view has produced a result image. Callers assert on it, so a load that never
    // ends fails the test instead of letting it check an empty image.
    static bool loaded(kVR_Tarvel_ImageMatcher *view)
    {
        return waitUntil([view] { return !view->resultImage().isNull(); });
    }

    view_test::Dialogs dialogs;
    QString profiles[5];
    QString junk;
};

} // namespace

// The same window takes every case in turn, so each setImageParameter must rewrite the label left
// by the previous case.
TEST_F(CollectionWindowState, ImageStatusTextFollowsTheImageType)
{
    kVR_Tarvel_CollectionWindow w;
    const QString rgb = descriptionAt(profiles[2]);
    ASSERT_FALSE(rgb.isEmpty());
    // Types 1 to 5 and 8 with a readable profile show its description. Type 3 without a path and
    // type 4 with junk both show "Image Profile is empty". Type 6 ignores its path, shows "Lab
    // color space" and is the only type that disables the group. Type 7 shows "Spectral data".
    const struct
    {
        int type;
        QString path;
        QString text;
        bool groupEnabled;
    } cases[] = {
        {0, QString(), "Embedded / Default", true},
        {1, profiles[2], rgb, true},
        {2, profiles[2], rgb, true},
        {3, profiles[2], rgb, true},
        {4, profiles[2], rgb, true},
        {5, profiles[2], rgb, true},
        {8, profiles[2], rgb, true},
        {3, QString(), "Image Profile is empty", true},
        {4, junk, "Image Profile is empty", true},
        {6, profiles[0], "Lab color space", false},
        {7, profiles[0], "Spectral data", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        // A fresh recipe per case, so no field of the previous case carries over.
        R r;
        r.setImageType(c.type);
        r.setImageProfilePath(c.path);
        w.setImageParameter(r);
        EXPECT_EQ(label(w, "lblImageProfile"), c.text);
        EXPECT_EQ(group(w, "grpImageProfile")->isEnabled(), c.groupEnabled);
    }
    // The labels show descriptions as plain text.
    for (const char *name : {"lblImageProfile", "lblWorkProfile", "lblOutputProfile",
                             "lblMonitorProfile"})
        EXPECT_EQ(w.findChild<QLabel *>(QLatin1String(name))->textFormat(), Qt::PlainText) << name;
}

// Output types 0, 1, 2 and 5 show the output profile's description, or "Output Profile is empty"
// for junk or no path. Type 3 prefixes the image profile's description to a spot list, and type 4
// shows the spot list alone. The list name loses its file suffix ("Press Spots.v2.txt" becomes
// "Press Spots", "mine.txt" becomes "mine"), and no name reads "Default".
TEST_F(CollectionWindowState, OutputWorkAndMonitorStatusTexts)
{
    kVR_Tarvel_CollectionWindow w;
    const QString cmyk = descriptionAt(profiles[4]);
    const QString image = descriptionAt(profiles[2]);
    const struct
    {
        int type;
        QString outputPath;
        QString spotList;
        QString text;
    } cases[] = {
        {0, profiles[4], QString(), cmyk},
        {1, profiles[4], QString(), cmyk},
        {2, profiles[4], QString(), cmyk},
        {5, profiles[4], QString(), cmyk},
        {1, junk, QString(), "Output Profile is empty"},
        {1, QString(), QString(), "Output Profile is empty"},
        {3, profiles[4], "Press Spots.v2.txt", image + " + Spot List: Press Spots"},
        {3, profiles[4], QString(), image + " + Spot List: Default"},
        {4, profiles[4], "mine.txt", "Spot List: mine"},
        {4, profiles[4], QString(), "Spot List: Default"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        R r;
        // The image profile is fixed here so that output type 3 has an image description to put
        // before the spot list.
        r.setImageType(3);
        r.setImageProfilePath(profiles[2]);
        r.setOutputType(c.type);
        r.setOutputProfilePath(c.outputPath);
        r.setSpotListName(c.spotList);
        w.setImageParameter(r);
        EXPECT_EQ(label(w, "lblOutputProfile"), c.text);
    }
    // A new default recipe: only the work profile path changes between the two checks.
    R r;
    r.setWorkProfilePath(profiles[3]);
    w.setImageParameter(r);
    EXPECT_EQ(label(w, "lblWorkProfile"), descriptionAt(profiles[3]));
    r.setWorkProfilePath(junk);
    w.setImageParameter(r);
    EXPECT_EQ(label(w, "lblWorkProfile"), QStringLiteral("Work Profile is empty"));
    // The screen's profile is the sRGB one.
    EXPECT_EQ(label(w, "lblMonitorProfile"), descriptionAt(profiles[3]));
    // Without a screen profile the text says so.
    kVR_Color_setMonitorProfileOverride(junk);
    // The override changed after w was built, so only a window built afterwards is checked for the
    // empty text.
    kVR_Tarvel_CollectionWindow other;
    EXPECT_EQ(label(other, "lblMonitorProfile"), QStringLiteral("Monitor Profile is empty"));
}

// Each intent combo holds the intent as item data, so currentData() is compared, not the index of
// the row.
TEST_F(CollectionWindowState, SwitchesAndIntentsFollowTheRecipe)
{
    kVR_Tarvel_CollectionWindow w;
    R r;
    r.setUseWorkProfile(true);
    r.setUseOutputProfile(true);
    r.setWorkRenderIntent(4);
    r.setOutputRenderIntent(2);
    r.setMonitorRenderIntent(0);
    r.setWorkProfilePath(profiles[3]);
    w.setImageParameter(r);
    EXPECT_TRUE(w.findChild<QCheckBox *>("chbUseWorkProfile")->isChecked());
    EXPECT_TRUE(w.findChild<QCheckBox *>("chbUseOutputProfile")->isChecked());
    EXPECT_EQ(combo(w, "cbbWorkRendering")->currentData().toInt(), 4);
    EXPECT_EQ(combo(w, "cbbOutputRendering")->currentData().toInt(), 2);
    EXPECT_EQ(combo(w, "cbbMonitorRendering")->currentData().toInt(), 0);
    // This engine reads no 'A2B0' tag: the work intent stays disabled.
    EXPECT_FALSE(combo(w, "cbbWorkRendering")->isEnabled());
    // Clearing the switch and setting the recipe again must uncheck the box: the box follows the
    // recipe, not only its first value.
    r.setUseWorkProfile(false);
    w.setImageParameter(r);
    EXPECT_FALSE(w.findChild<QCheckBox *>("chbUseWorkProfile")->isChecked());
}

// The feed and the viewProfiles signal are checked side by side and must get the same four
// profiles and intents for every case.
TEST_F(CollectionWindowState, TheGamutViewsGetTheFourProfiles)
{
    kVR_Tarvel_CollectionWindow w;
    RecordingFeed feed;
    w.setGamutViewFeed(&feed);
    EXPECT_EQ(w.gamutViewFeed(), &feed);
    QString emitted[4];
    int emittedIntents[4] = {};
    int emissions = 0;
    QObject::connect(&w, &kVR_Tarvel_CollectionWindow::viewProfiles,
                     [&](const kVR_ColorProfileIF *i, int ii, const kVR_ColorProfileIF *wk, int wi,
                         const kVR_ColorProfileIF *o, int oi, const kVR_ColorProfileIF *m, int mi) {
                         ++emissions;
                         emitted[0] = description(i);
                         emitted[1] = description(wk);
                         emitted[2] = description(o);
                         emitted[3] = description(m);
                         const int intents[] = {ii, wi, oi, mi};
                         std::copy(intents, intents + 4, emittedIntents);
                     });
    const QString srgb = descriptionAt(profiles[3]);

    // The image slot gets a profile only for type 3; types 0, 6 and 7 give "". Work gets one only
    // when used. Output gets one only when used with type 5, since spot type 4 gives "". The group
    // is shown exactly when one of these three is present. The monitor slot always gets the screen
    // profile.
    const struct
    {
        const char *what;
        int imageType;
        bool useWork;
        bool useOutput;
        int outputType;
        QString expected[3]; // image, work, output
        bool groupShown;
    } cases[] = {
        {"nothing but the monitor", 6, false, false, 1, {"", "", ""}, false},
        {"image profile", 3, false, false, 1, {descriptionAt(profiles[2]), "", ""}, true},
        {"work profile", 7, true, false, 1, {"", descriptionAt(profiles[3]), ""}, true},
        {"output profile", 6, false, true, 5, {"", "", descriptionAt(profiles[4])}, true},
        {"spot output has no profile", 6, false, true, 4, {"", "", ""}, false},
        {"embedded or default without path", 0, false, false, 1, {"", "", ""}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        R r;
        r.setImageType(c.imageType);
        r.setImageProfilePath(c.imageType == 0 ? QString() : profiles[2]);
        r.setUseWorkProfile(c.useWork);
        r.setWorkProfilePath(profiles[3]);
        r.setWorkRenderIntent(4);
        r.setUseOutputProfile(c.useOutput);
        r.setOutputType(c.outputType);
        r.setOutputProfilePath(profiles[4]);
        r.setOutputRenderIntent(2);
        r.setMonitorRenderIntent(0);
        // At least one emission per setImageParameter; more than one is allowed.
        const int before = emissions;
        w.setImageParameter(r);
        EXPECT_GT(emissions, before);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(feed.names[k], c.expected[k]) << k;
            EXPECT_EQ(emitted[k], c.expected[k]) << k;
        }
        EXPECT_EQ(feed.names[3], srgb);
        EXPECT_EQ(emitted[3], srgb);
        // The image slot's intent is 1 in every case, although the recipe never sets it; the other
        // three come from the recipe (4, 2, 0).
        const int intents[] = {1, 4, 2, 0};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(feed.intents[k], intents[k]) << k;
            EXPECT_EQ(emittedIntents[k], intents[k]) << k;
        }
        EXPECT_EQ(!group(w, "grpProfileView")->isHidden(), c.groupShown);
    }
    // The placeholder of the gamut view stays in its group.
    EXPECT_NE(w.findChild<QWidget *>("profileView"), nullptr);

    // Without a feed nothing is fed, and the window still emits.
    w.setGamutViewFeed(nullptr);
    // After the feed is removed, a new recipe must not raise the old feed's call count.
    const int calls = feed.calls;
    w.setImageParameter(R());
    EXPECT_EQ(feed.calls, calls);
}

// The first image embeds p2 and has three transfer curves; the second has neither.
TEST_F(CollectionWindowState, EmbeddedProfileCloudsAndTransferCurvesFollowTheTab)
{
    const QString withProfile = tiff("embedded.tif", kVR_Color_builtinProfileData(2), 3);
    const QString plain = tiff("plain.tif");
    kVR_Tarvel_CollectionWindow w;
    RecordingFeed feed;
    w.setGamutViewFeed(&feed);
    w.resize(1000, 800);
    w.show();
    auto *viewer = w.findChild<kVR_Tarvel_CurveEditor *>("wgtCurveViewer");
    ASSERT_NE(viewer, nullptr);
    QGroupBox *curves = group(w, "grpTransferCurve");

    // A file with an embedded profile sets the collection's image type to 0 and names the embedded
    // profile in the label.
    w.setImageList({withProfile});
    ASSERT_TRUE(loaded(w.currentImageView()));
    EXPECT_EQ(w.imageParameter().imageType(), 0);
    EXPECT_EQ(label(w, "lblImageProfile"),
              "Embedded: " + descriptionAt(profiles[2]));
    EXPECT_EQ(feed.names[0], descriptionAt(profiles[2]));
    EXPECT_FALSE(curves->isHidden());
    for (int i = 0; i < 3; ++i) {
        // 256 entries, as the fixture writes them, compared value by value with the fixture's own
        // curve.
        ASSERT_EQ(viewer->lutSize(i), 256u) << i;
        const std::vector<std::uint16_t> expected = fixtures::transferCurve(i, 256);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), viewer->lut(i))) << i;
    }
    EXPECT_GT(feed.clouds, 0);
    EXPECT_EQ(feed.originalSize, w.originalLabCloud().size());
    EXPECT_FALSE(group(w, "grpProfileView")->isHidden());

    // Adding a second file leaves the first tab in place: index 0 later shows the embedded image
    // again.
    w.setImageList({plain});
    ASSERT_TRUE(loaded(w.currentImageView()));
    EXPECT_EQ(label(w, "lblImageProfile"), QStringLiteral("Embedded / Default"));
    EXPECT_TRUE(curves->isHidden());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(viewer->lut(i), nullptr) << i;

    // Back on the first tab: its profile and curves again.
    w.setCurrentImageIndex(0);
    EXPECT_EQ(label(w, "lblImageProfile"), "Embedded: " + descriptionAt(profiles[2]));
    EXPECT_EQ(viewer->lutSize(2), 256u);
}

// A tab that gave its image back and finds its file gone or damaged when it
// is shown again shows nothing the old file gave: the image profile's label
// says the file was not read (in German too), and there are no Lab clouds
// and no transfer curves. Read again, the file brings them back. (Pictures
// of the window when TARVEL_SCREENSHOT_DIR is set.)
TEST_F(CollectionWindowState, ATabWhoseFileIsLostShowsNothingOfTheOldFile)
{
    const QString photo = tiff("embedded.tif", kVR_Color_builtinProfileData(2), 3);
    const QString plain = tiff("plain.tif");
    // The whole file is kept so the damaged case can write back the same bytes.
    const QByteArray whole = fixtures::readFile(photo);
    // The destructor puts the budget back even when an ASSERT leaves the test early, so later
    // tests are not held to this small budget.
    struct BudgetBack
    {
        ~BudgetBack() { kVR_Tarvel_ImageMemory::setBudget(-1); }
    } budgetBack;
    // Room for the tab shown only.
    kVR_Tarvel_ImageMemory::setBudget(4 * 3 * 3);
    kVR_Tarvel_CollectionWindow w;
    RecordingFeed feed;
    w.setGamutViewFeed(&feed);
    w.resize(1000, 800);
    w.show();
    QGroupBox *curves = group(w, "grpTransferCurve");
    w.setImageList({photo});
    kVR_Tarvel_ImageMatcher *view = w.currentImageView();
    ASSERT_TRUE(loaded(view));
    const QString embedded = "Embedded: " + descriptionAt(profiles[2]);
    EXPECT_EQ(label(w, "lblImageProfile"), embedded);
    w.setImageList({plain});
    ASSERT_TRUE(loaded(w.currentImageView()));
    // Once released, showing tab 0 again must read the file from disk, which is what lets the loss
    // below take effect.
    ASSERT_TRUE(waitUntil([&] { return view->isImageReleased(); }));

    const struct
    {
        const char *what;
        std::function<void()> lose;
        std::function<void()> restore;
    } losses[] = {
        {"removed", [&] { ASSERT_TRUE(QFile::rename(photo, photo + ".away")); },
         [&] { ASSERT_TRUE(QFile::rename(photo + ".away", photo)); }},
        {"damaged", [&] { ASSERT_TRUE(fixtures::writeFile(photo, whole.left(100))); },
         [&] { ASSERT_TRUE(fixtures::writeFile(photo, whole)); }},
    };
    for (const auto &loss : losses) {
        SCOPED_TRACE(loss.what);
        // The file is lost while tab 0 is released; showing tab 0 makes the view try to read it.
        loss.lose();
        w.setCurrentImageIndex(0);
        ASSERT_TRUE(waitUntil([&] { return view->isFileLost() && !view->isLoading(); }));
        // The tab keeps type 0, so the label keeps its "Embedded:" prefix but names no description
        // from the old file.
        EXPECT_EQ(label(w, "lblImageProfile"),
                  QStringLiteral("Embedded: <not read>"));
        EXPECT_TRUE(w.originalLabCloud().isEmpty());
        // The feed is sent empty clouds; it is not left holding the sizes from the old file.
        EXPECT_EQ(feed.originalSize, 0);
        EXPECT_EQ(feed.mappedSize, 0);
        EXPECT_TRUE(curves->isHidden());
        const QString shots = qEnvironmentVariable("TARVEL_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            EXPECT_TRUE(w.grab().save(shots + "/collection-file-lost-en.png"));
        // Only for the removed file: with the German translation installed, switching away and
        // back starts a new reload, and the label built from it is checked in German. The
        // translator is removed again so the damaged case reads English.
        if (QLatin1String(loss.what) == QLatin1String("removed")) {
            QTranslator translator;
            ASSERT_TRUE(translator.load(QStringLiteral(TARVEL_RESOURCES_DIR "/tarvel_de")));
            QCoreApplication::installTranslator(&translator);
            const int reloads = view->reloadsStarted();
            w.setCurrentImageIndex(1);
            w.setCurrentImageIndex(0);
            EXPECT_TRUE(waitUntil([&] { return view->reloadsStarted() > reloads && !view->isLoading(); }));
            EXPECT_EQ(label(w, "lblImageProfile"),
                      QStringLiteral("Eingebettet: <nicht gelesen>"));
            if (!shots.isEmpty())
                EXPECT_TRUE(w.grab().save(shots + "/collection-file-lost-de.png"));
            QCoreApplication::removeTranslator(&translator);
        }

        // The file is put back, tab 0 is released again by showing tab 1, and showing tab 0 once
        // more must read the restored file afresh.
        loss.restore();
        w.setCurrentImageIndex(1);
        ASSERT_TRUE(waitUntil([&] { return view->isImageReleased(); }));
        w.setCurrentImageIndex(0);
        ASSERT_TRUE(waitUntil([&] { return !view->isImageReleased() && !view->isLoading(); }));
        ASSERT_TRUE(loaded(view));
        EXPECT_FALSE(view->isFileLost());
        EXPECT_EQ(label(w, "lblImageProfile"), embedded);
        EXPECT_FALSE(w.originalLabCloud().isEmpty());
        EXPECT_GT(feed.originalSize, 0);
        EXPECT_FALSE(curves->isHidden());
        // Each loss ends with tab 1 shown and tab 0 released, the same state the first loss
        // started from.
        w.setCurrentImageIndex(1);
        ASSERT_TRUE(waitUntil([&] { return view->isImageReleased(); }));
    }
}

// The lost file's label goes with its tab: once the last tab, which could
// not read its file again, is closed, the label no longer says so.
TEST_F(CollectionWindowState, ClosingTheLastTabWhoseFileIsLostClearsItsLabel)
{
    const QString photo = tiff("embedded.tif", kVR_Color_builtinProfileData(2), 3);
    const QString plain = tiff("plain.tif");
    struct BudgetBack
    {
        ~BudgetBack() { kVR_Tarvel_ImageMemory::setBudget(-1); }
    } budgetBack;
    // Room for the tab shown only.
    kVR_Tarvel_ImageMemory::setBudget(4 * 3 * 3);
    kVR_Tarvel_CollectionWindow w;
    w.resize(1000, 800);
    w.show();
    w.setImageList({photo});
    kVR_Tarvel_ImageMatcher *view = w.currentImageView();
    ASSERT_TRUE(loaded(view));
    w.setImageList({plain});
    ASSERT_TRUE(loaded(w.currentImageView()));
    ASSERT_TRUE(waitUntil([&] { return view->isImageReleased(); }));
    // The file goes while its tab is released, so the tab finds it gone only when it is shown
    // again.
    ASSERT_TRUE(QFile::remove(photo));

    // The other tab goes first: the lost one is left, and then goes too.
    QMetaObject::invokeMethod(&w, "catchDeleteTab");
    ASSERT_EQ(w.currentImageView(), view);
    ASSERT_TRUE(waitUntil([&] { return view->isFileLost() && !view->isLoading(); }));
    EXPECT_EQ(label(w, "lblImageProfile"), QStringLiteral("Embedded: <not read>"));
    // Closing the last tab leaves no view, and the label falls back to the text shown for no
    // image.
    QMetaObject::invokeMethod(&w, "catchDeleteTab");
    EXPECT_EQ(w.currentImageView(), nullptr);
    EXPECT_EQ(label(w, "lblImageProfile"), QStringLiteral("Embedded / Default"));
    // In German too (pictures of the window when TARVEL_SCREENSHOT_DIR is set).
    const QString shots = qEnvironmentVariable("TARVEL_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        EXPECT_TRUE(w.grab().save(shots + "/collection-last-lost-tab-closed-en.png"));
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(TARVEL_RESOURCES_DIR "/tarvel_de")));
    QCoreApplication::installTranslator(&translator);
    // Setting the same recipe again rebuilds the texts under the installed translator.
    w.setImageParameter(w.imageParameter());
    EXPECT_EQ(label(w, "lblImageProfile"), QStringLiteral("Eingebettet / Standard"));
    if (!shots.isEmpty())
        EXPECT_TRUE(w.grab().save(shots + "/collection-last-lost-tab-closed-de.png"));
    QCoreApplication::removeTranslator(&translator);
}

TEST_F(CollectionWindowState, TransferCurvesOfOneImageReplaceThoseOfTheLast)
{
    kVR_Tarvel_CollectionWindow w;
    auto *viewer = w.findChild<kVR_Tarvel_CurveEditor *>("wgtCurveViewer");
    ASSERT_NE(viewer, nullptr);
    QGroupBox *curves = group(w, "grpTransferCurve");
    const struct
    {
        int count;
        int entries;
        int shown;
    } cases[] = {{3, 256, 3}, {1, 16, 1}, {0, 16, 0}, {5, 4, 3}, {3, 2, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        // The same window takes every case, so the checks show that each source replaces every
        // curve of the one before, including clearing the ones it lacks.
        const Curves tf(c.count, c.entries);
        w.setTransferFunction(&tf);
        EXPECT_EQ(curves->isHidden(), c.shown == 0);
        for (int i = 0; i < 3; ++i) {
            if (i < c.shown) {
                ASSERT_EQ(viewer->lutSize(i), std::size_t(c.entries)) << i;
                EXPECT_EQ(viewer->lut(i)[0], 1000 * (i + 1)) << i;
                EXPECT_EQ(viewer->lutRange(i), std::size_t(1000 * (i + 1))) << i;
            } else {
                EXPECT_EQ(viewer->lut(i), nullptr) << i;
            }
        }
    }
    // No transfer function hides the group and clears all three curves.
    w.setTransferFunction(nullptr);
    EXPECT_TRUE(curves->isHidden());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(viewer->lut(i), nullptr) << i;
}

TEST_F(CollectionWindowState, RestoringGivesEachTabItsRecipeAndTheCurrentOneRules)
{
    // Images that do not load: the recipes stay as restored.
    const QStringList paths = {"/nowhere/a.tif", "/nowhere/b.tif", "/nowhere/c.tif"};
    QList<R> recipes;
    for (int i = 0; i < 3; ++i) {
        R r;
        r.setImageColorTemp(4000 + 1000 * i);
        r.setMonitorRenderIntent(i);
        recipes.append(r);
    }
    // The collection's own stored recipe (9000) is not what the window ends with: the current
    // tab's recipe, 6000 from index 2, takes its place.
    R own;
    own.setImageColorTemp(9000);
    const QList<QList<QPointF>> points = {{QPointF(1, 1)}, {}, {QPointF(3, 3), QPointF(4, 4)}};
    for (bool sync : {true, false}) {
        SCOPED_TRACE(sync);
        kVR_Tarvel_CollectionWindow w;
        w.restoreCollection(sync, own, paths, recipes, points, 2, true);
        EXPECT_EQ(w.wantSyncParameter(), sync);
        EXPECT_EQ(w.imageList(), paths);
        EXPECT_EQ(w.currentImageIndex(), 2);
        EXPECT_EQ(w.fixedDensiPtsList(), points);
        EXPECT_TRUE(w.showGamutWarning());
        // The current tab's recipe is the collection's.
        EXPECT_EQ(w.imageParameter().imageColorTemp(), 6000.0);
        EXPECT_EQ(combo(w, "cbbMonitorRendering")->currentData().toInt(), 2);
        const QList<R> got = w.imageParameterList();
        ASSERT_EQ(got.size(), 3);
        // Synchronised, every tab takes the current tab's 6000. Otherwise each tab keeps its own,
        // 4000 + 1000 * i.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(got.at(i).imageColorTemp(), sync ? 6000.0 : 4000.0 + 1000 * i) << i;
    }
}

// An empty path is dropped together with the recipe and points at the same index, and the current
// index moves with the tabs that are left.
TEST_F(CollectionWindowState, AnEmptyStoredPathGoesWithItsRecipeAndPoints)
{
    QList<R> recipes;
    for (int i = 0; i < 4; ++i) {
        R r;
        r.setImageColorTemp(4000 + 1000 * i);
        recipes.append(r);
    }
    const struct
    {
        QStringList paths;
        int current;
        QStringList kept;
        QList<double> temps;
        int keptCurrent;
    } cases[] = {
        {{"/n/a.tif", "", "/n/c.tif", "/n/d.tif"}, 2, {"/n/a.tif", "/n/c.tif", "/n/d.tif"},
         {4000, 6000, 7000}, 1},
        {{"", "/n/b.tif"}, 1, {"/n/b.tif"}, {5000}, 0},
        {{"/n/a.tif", "", "/n/c.tif"}, 1, {"/n/a.tif", "/n/c.tif"}, {4000, 6000}, 1},
        {{"", ""}, 0, {}, {}, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.paths.join(',').toStdString());
        QList<QList<QPointF>> points;
        // A distinct point per stored index shows which points stayed with which tab.
        for (int i = 0; i < c.paths.size(); ++i)
            points.append({QPointF(i, i)});
        kVR_Tarvel_CollectionWindow w;
        w.restoreCollection(false, R(), c.paths, recipes, points, c.current, false);
        EXPECT_EQ(w.imageList(), c.kept);
        EXPECT_EQ(w.currentImageIndex(), c.keptCurrent);
        const QList<R> got = w.imageParameterList();
        ASSERT_EQ(got.size(), c.temps.size());
        const QList<QList<QPointF>> gotPoints = w.fixedDensiPtsList();
        for (int i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got.at(i).imageColorTemp(), c.temps.at(i)) << i;
            // Works back from the temperature to the stored index; 6000 gives 2, so that tab must
            // hold QPointF(2, 2).
            const int from = int(c.temps.at(i) - 4000) / 1000;
            EXPECT_EQ(gotPoints.at(i), QList<QPointF>({QPointF(from, from)})) << i;
        }
    }
}

// A restored recipe of type 3 with p4 keeps both its type and its path when a plain 3-channel
// image arrives, and the label names p4's description.
TEST_F(CollectionWindowState, ARestoredRgbRecipeKeepsItsTypeWhenTheImageArrives)
{
    const QString image = tiff("plain.tif");
    R stored;
    stored.setImageType(3);
    stored.setImageProfilePath(profiles[4]);
    kVR_Tarvel_CollectionWindow w;
    w.restoreCollection(true, stored, {image}, {stored}, {{}}, 0, false);
    ASSERT_TRUE(loaded(w.currentImageView()));
    EXPECT_EQ(w.channels(), 3);
    EXPECT_EQ(w.imageParameter().imageType(), 3);
    EXPECT_EQ(w.imageParameter().imageProfilePath(), profiles[4]);
    EXPECT_EQ(w.currentImageView()->imageParameter().imageProfilePath(), profiles[4]);
    EXPECT_EQ(label(w, "lblImageProfile"), descriptionAt(profiles[4]));
}

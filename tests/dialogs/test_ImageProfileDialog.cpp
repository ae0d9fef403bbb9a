// The image profile dialog: type buttons and groups, profile lists with the
// maker-only switch, the camera-profile menu, the colour temperature, the
// illuminant group and the buttons for the curve editor and private data.
#include "dialogs/kVR_Tarvel_ImageProfileDialog.h"

#include "ProfileFixtures.h"
#include "ScriptedDialogs.h"

#include "common/Watchdog.h"

#include "app/core/kVR_Tarvel_Application.h"
#include "app/core/kVR_Tarvel_Settings.h"
#include "dialogs/kVR_Tarvel_ProfilePrivateDataDialog.h"
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorSignatures.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace profile_fixtures;

// Short names for the colour-space signatures the cases pass to the dialog; the last two are built
// from four characters because they have no named constant here.
constexpr std::uint32_t rgb = kVR_Color_sigRgb;
constexpr std::uint32_t cmyk = kVR_Color_sigCmyk;
constexpr std::uint32_t lab = kVR_Color_sigLab;
constexpr std::uint32_t named = kVR_Color_sigNamed;
constexpr std::uint32_t gray = kVR_Color_sigGray;
constexpr std::uint32_t oneClr = kVR_Color_sig1Clr;
constexpr std::uint32_t sixClr = kVR_Color_sig('6', 'C', 'L', 'R');
constexpr std::uint32_t twoClr = kVR_Color_sig('2', 'C', 'L', 'R');

// Every type radio button by object name; the first test checks the enabled and checked state of
// each one in every case.
const char *const typeButtons[] = {"rdbDefault",  "rdbDCP",  "rdbDCPMono",
                                   "rdbICCInput", "rdbRGBSpace", "rdbCMYK",
                                   "rdbMultiCh",  "rdbSpectral", "rdbLabSpace"};

// The profile folders of the private home, filled afresh for each test, and
// settings that name the built-in profiles and a CMYK press profile.
class ImageProfileDialogTest : public ::testing::Test
{
protected:
    // Each test starts from the same folders and settings, so a profile written by an earlier test
    // never reaches a later list.
    void SetUp() override
    {
        // Registered before anything asks for a built-in path, since the settings below store
        // built-in paths 3 and 0.
        kVR_Color_registerBuiltinProfiles();
        // Removing the folders first leaves only the files this set-up writes, plus whatever the
        // test itself writes.
        for (const QString &folder :
             {iccFolder(), cameraFolder(), kVR_Tarvel_Application::illuminantsPath()})
            QDir(folder).removeRecursively();
        ASSERT_TRUE(writeFile(iccFolder() + "/press.icc", makeProfile(kVR_Color_sigOutputClass, cmyk, "Press")));
        // One profile sits in the maker folder. The lower-case copy of that name one level down is
        // kept by the maker-only filter, and the name with a trailing 2 is not.
        ASSERT_TRUE(writeFile(iccFolder() + "/Corvane Profiles/maker.icc",
                              makeProfile(kVR_Color_sigOutputClass, cmyk, "Maker Press")));
        ASSERT_TRUE(writeFile(iccFolder() + "/x/corvane profiles/lower.icc",
                              makeProfile(kVR_Color_sigOutputClass, cmyk, "Lower Press")));
        ASSERT_TRUE(writeFile(iccFolder() + "/Corvane Profiles2/other.icc",
                              makeProfile(kVR_Color_sigOutputClass, cmyk, "Other Press")));
        // Six-colour output profile: the multichannel list shows it and the CMYK list never does.
        ASSERT_TRUE(writeFile(iccFolder() + "/six.icc",
                              makeProfile(kVR_Color_sigOutputClass, sixClr, "Six Inks")));
        // One RGB profile each of the input, colour-space and display classes, for the per-type
        // lists.
        ASSERT_TRUE(writeFile(iccFolder() + "/scanner.icc",
                              makeProfile(kVR_Color_sigInputClass, rgb, "Scanner")));
        ASSERT_TRUE(writeFile(iccFolder() + "/space.icc",
                              makeProfile(kVR_Color_sigColorSpaceClass, rgb, "Space")));
        ASSERT_TRUE(writeFile(iccFolder() + "/display.icc",
                              makeProfile(kVR_Color_sigDisplayClass, rgb, "Display")));

        // The settings object is dropped before the store is cleared and again after it is
        // written, so the next instance() call reads these values and not cached ones.
        kVR_Tarvel_Settings::destroyInstance();
        {
            QSettings store;
            store.clear();
            // The RGB default is built-in path 3. The CMYK default is press.icc, which the CMYK
            // combo shows as its first, unfiltered entry.
            store.setValue("/defaultRGBProfilePath", kVR_Color_builtinProfilePath(3));
            store.setValue("/defaultLabProfilePath", kVR_Color_builtinProfilePath(0));
            store.setValue("/defaultCMYKProfilePath", iccFolder() + "/press.icc");
            store.sync();
        }
        kVR_Tarvel_Settings::destroyInstance();
    }
    // Dropping the settings object again keeps one test's changes from carrying into the next.
    void TearDown() override { kVR_Tarvel_Settings::destroyInstance(); }

    // Passes observer 0, illuminant 1 and intent 3 without names, and hands over the addresses of
    // makerOnly and bytes, so the dialog can write both back into the fixture.
    std::unique_ptr<kVR_Tarvel_ImageProfileDialog> dialog(std::uint32_t space, int type,
                                                          const QString &path = QString(),
                                                          double temp = 5000.0)
    {
        return std::make_unique<kVR_Tarvel_ImageProfileDialog>(
            &makerOnly, space, type, temp, 0, QString(), 1, QString(), 3, &bytes, path);
    }
    template <class T>
    static T *child(QWidget *w, const char *name)
    {
        // Null when no child has that name.
        return w->findChild<T *>(QString::fromLatin1(name));
    }
    // The paths of the profile combo below the private home (system
    // profiles of the machine are left out), in order.
    static QStringList ourPaths(QWidget *w)
    {
        QStringList paths;
        QComboBox *combo = child<QComboBox>(w, "cbbProfile");
        for (int i = 0; i < combo->count(); ++i) {
            // Item data holds the path. The separator has no data, gives an empty string and fails
            // the prefix test. A path of the home plus "/data/color/icc/press.icc" comes out as
            // "/data/color/icc/press.icc".
            const QString path = combo->itemData(i).toString();
            if (path.startsWith(QDir::homePath()))
                paths.append(path.mid(QDir::homePath().size()));
        }
        return paths;
    }
    QString writeDcp(const QString &file, const Dcp &d)
    {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function
        // that returns a value.
        const QString path = cameraFolder() + "/" + file;
        EXPECT_TRUE(writeFile(path, dcpBytes(d)));
        return path;
    }

    // The dialog's maker-only flag, passed by address: tests set it before building a dialog and
    // read it after the switch is clicked.
    bool makerOnly = false;
    // The dialog's byte buffer, passed by address: the edit test fills it with a marker and
    // expects it empty afterwards.
    QByteArray bytes;
};

TEST_F(ImageProfileDialogTest, TypeButtonsFollowTheColorSpace)
{
    // Each case names the one button that must be checked and the exact set that must be enabled;
    // every other button must be disabled and unchecked.
    struct Case
    {
        std::uint32_t space;
        int type;
        const char *checked;
        QStringList enabled;
    };
    const QStringList defaultIccRgb = {"rdbDefault", "rdbICCInput", "rdbRGBSpace"};
    const QStringList press = {"rdbDefault", "rdbCMYK", "rdbMultiCh"};
    // The checked button follows the type, and the enabled set follows the colour space. Types
    // outside the known range, such as 42 and -1, check rdbDefault.
    const Case cases[] = {
        {rgb, 2, "rdbDCP", {"rdbDCP"}},
        {rgb, 0, "rdbDefault", defaultIccRgb},
        {rgb, 3, "rdbRGBSpace", defaultIccRgb},
        {rgb, 8, "rdbDCPMono", defaultIccRgb},
        {oneClr, 8, "rdbDCPMono", {"rdbDCPMono"}},
        {oneClr, 0, "rdbDefault", {"rdbDefault"}},
        {gray, 8, "rdbDCPMono", {"rdbDefault"}},
        {cmyk, 4, "rdbCMYK", press},
        {sixClr, 5, "rdbMultiCh", press},
        {lab, 6, "rdbLabSpace", {"rdbLabSpace"}},
        {named, 7, "rdbSpectral", {"rdbSpectral"}},
        {twoClr, 0, "rdbDefault", {"rdbDefault"}},
        {rgb, 42, "rdbDefault", defaultIccRgb},
        {rgb, -1, "rdbDefault", defaultIccRgb},
    };
    for (const Case &c : cases) {
        // The space is printed in hex, so a failing case shows its signature as four bytes.
        SCOPED_TRACE(testing::Message() << std::hex << c.space << std::dec << " type " << c.type);
        auto d = dialog(c.space, c.type);
        for (const char *name : typeButtons) {
            QRadioButton *button = child<QRadioButton>(d.get(), name);
            ASSERT_TRUE(button) << name;
            EXPECT_EQ(button->isEnabled(), c.enabled.contains(QString::fromLatin1(name))) << name;
            EXPECT_EQ(button->isChecked(), QByteArray(name) == c.checked) << name;
        }
    }
}

TEST_F(ImageProfileDialogTest, TypeShowsAndEnablesTheGroups)
{
    // The fifth field is false for single and true for dual; per the table below, only the dual
    // profile enables the temperature group.
    const QString single = writeDcp("single.dcp", {"Single", "", "", false, false, false});
    const QString dual = writeDcp("dual.dcp", {"Dual", "", "", false, true, false});
    struct Case
    {
        std::uint32_t space;
        int type;
        QString path;
        bool profileShown, profileEnabled, tempShown, tempEnabled, illuShown;
    };
    // Lab shows the profile group disabled, and the spectral type hides it and shows the
    // illuminant group. The temperature group shows only for type 2.
    const Case cases[] = {
        {rgb, 0, QString(), true, true, false, false, false},
        {rgb, 3, QString(), true, true, false, false, false},
        {lab, 6, QString(), true, false, false, false, false},
        {named, 7, QString(), false, false, false, false, true},
        {rgb, 2, single, true, true, true, false, false},
        {rgb, 2, dual, true, true, true, true, false},
        {oneClr, 8, QString(), true, true, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " " << c.path.toStdString());
        auto d = dialog(c.space, c.type, c.path);
        QGroupBox *profile = child<QGroupBox>(d.get(), "grpProfile");
        QGroupBox *temp = child<QGroupBox>(d.get(), "grpColorTemp");
        QGroupBox *illu = child<QGroupBox>(d.get(), "grpIlluminant");
        EXPECT_EQ(!profile->isHidden(), c.profileShown);
        EXPECT_EQ(profile->isEnabled(), c.profileEnabled);
        EXPECT_EQ(!temp->isHidden(), c.tempShown);
        EXPECT_EQ(temp->isEnabled(), c.tempEnabled);
        EXPECT_EQ(!illu->isHidden(), c.illuShown);
        EXPECT_EQ(illu->isEnabled(), c.illuShown);
        // The illuminant intent choice never shows.
        EXPECT_TRUE(child<QComboBox>(d.get(), "cbbIlluRendering")->isHidden());
    }
}

TEST_F(ImageProfileDialogTest, TemperaturePlacesTheSliderAndLabel)
{
    const QString dcp = writeDcp("single.dcp", {"Single", "", "", false, false, false});
    // The slider runs from 0 to 1000 over 2000 K to 8000 K, at 6 K a step. 5000 K gives (5000 −
    // 2000) / 6 = 500, and 6999.6 K gives about 833.3, so 833. 1500 K and 9000 K clamp to 0 and
    // 1000, while the label shows the kelvin passed in, rounded and unclamped.
    const struct
    {
        double kelvin;
        int slider;
        const char *label;
    } cases[] = {{0.0, 0, "0 K"},         {1500.0, 0, "1500 K"},   {5000.0, 500, "5000 K"},
                 {5000.4, 500, "5000 K"}, {6999.6, 833, "7000 K"}, {9000.0, 1000, "9000 K"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kelvin);
        auto d = dialog(rgb, 2, dcp, c.kelvin);
        EXPECT_EQ(child<QSlider>(d.get(), "hslColorTemp")->value(), c.slider);
        EXPECT_EQ(child<QLabel>(d.get(), "stxColorTemp")->text(), QString::fromLatin1(c.label));
    }
    // The getter maps the slider onto 2000 K to 8000 K, only for a camera
    // profile of type 2.
    auto d = dialog(rgb, 2, dcp, 0.0);
    // 2000 + 250 × 6 = 3500.
    child<QSlider>(d.get(), "hslColorTemp")->setValue(250);
    EXPECT_DOUBLE_EQ(d->imageColorTemp(), 3500.0);
    // Type 3 reports 0 even though 5000 K was passed in.
    auto icc = dialog(rgb, 3, kVR_Color_builtinProfilePath(3), 5000.0);
    EXPECT_EQ(icc->imageColorTemp(), 0.0);
}

TEST_F(ImageProfileDialogTest, SliderReportsAfterTheMoveSettles)
{
    const QString dcp = writeDcp("single.dcp", {"Single", "", "", false, false, false});
    auto d = dialog(rgb, 2, dcp, 5000.0);
    // Counts every signalChanged the dialog emits.
    Counter changed(d.get(), &kVR_Tarvel_ImageProfileDialog::signalChanged);
    QSlider *slider = child<QSlider>(d.get(), "hslColorTemp");
    // While the slider is held down only the label follows: 750 steps give 2000 + 750 × 6 = 6500
    // K, and no change is reported yet.
    slider->setSliderDown(true);
    slider->setSliderPosition(750);
    EXPECT_EQ(child<QLabel>(d.get(), "stxColorTemp")->text(), QStringLiteral("6500 K"));
    // Lets events and short timers run, so a report made too early would already be counted.
    pump(30);
    EXPECT_EQ(changed.count, 0);
    // The report comes only after release, after a delay that waitUntil waits out, and it comes
    // once.
    slider->setSliderDown(false);
    EXPECT_TRUE(tarvel_test::waitUntil([&] { return changed.count > 0; }));
    EXPECT_EQ(changed.count, 1);
    EXPECT_DOUBLE_EQ(d->imageColorTemp(), 6500.0);
}

TEST_F(ImageProfileDialogTest, MakerOnlyFiltersIccListsButNotTheDefault)
{
    // Without the filter the combo lists the default press.icc, a separator, then every CMYK
    // output profile, in the order Lower Press, Maker Press, Other Press, Press. With the filter
    // only the lower-case and exact maker folders remain, and the default entry stays.
    const struct
    {
        bool makerOnly;
        QStringList paths;
    } cases[] = {
        {false, {"/data/color/icc/press.icc", "/data/color/icc/x/corvane profiles/lower.icc",
                 "/data/color/icc/Corvane Profiles/maker.icc",
                 "/data/color/icc/Corvane Profiles2/other.icc", "/data/color/icc/press.icc"}},
        {true, {"/data/color/icc/press.icc", "/data/color/icc/x/corvane profiles/lower.icc",
                "/data/color/icc/Corvane Profiles/maker.icc"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.makerOnly);
        // Set before the dialog is built, because the dialog reads the flag through its pointer;
        // the check box must mirror it.
        makerOnly = c.makerOnly;
        auto d = dialog(cmyk, 4);
        EXPECT_EQ(ourPaths(d.get()), c.paths);
        EXPECT_EQ(child<QCheckBox>(d.get(), "cbxUseKVRProfilesOnly")->isChecked(), c.makerOnly);
        // The default entry first, then a separator.
        QComboBox *combo = child<QComboBox>(d.get(), "cbbProfile");
        // The default entry shows the profile's description, and item 1 is the separator, whose
        // data is invalid.
        EXPECT_EQ(combo->itemText(0), QStringLiteral("Press"));
        EXPECT_FALSE(combo->itemData(1).isValid());
    }
}

TEST_F(ImageProfileDialogTest, MakerOnlySwitchWritesTheWindowFlag)
{
    // Stores a false preference, so the final check shows the switch leaves it alone.
    QSettings().setValue("/useKVRProfilesOnly", false);
    auto d = dialog(cmyk, 4);
    Counter changed(d.get(), &kVR_Tarvel_ImageProfileDialog::signalChanged);
    QCheckBox *box = child<QCheckBox>(d.get(), "cbxUseKVRProfilesOnly");
    // Each click writes the flag through the pointer and refills the list: 3 of our paths, then 5.
    // The first click emits one change.
    box->click();
    EXPECT_TRUE(makerOnly);
    EXPECT_EQ(ourPaths(d.get()).size(), 3);
    EXPECT_EQ(changed.count, 1);
    box->click();
    EXPECT_FALSE(makerOnly);
    EXPECT_EQ(ourPaths(d.get()).size(), 5);
    // The preference is the preferences dialog's.
    EXPECT_FALSE(kVR_Tarvel_Settings::instance()->useKVRProfilesOnly());
}

TEST_F(ImageProfileDialogTest, ListsByType)
{
    // Each type lists only profiles whose class and space fit. Type 1 gets the input-class RGB
    // profile, type 3 the display and colour-space ones, and type 5 the six-colour one. The Lab
    // type lists none of ours.
    const struct
    {
        std::uint32_t space;
        int type;
        QStringList paths;
    } cases[] = {
        {rgb, 1, {"/data/color/icc/scanner.icc"}},
        {rgb, 3, {"/data/color/icc/display.icc", "/data/color/icc/space.icc"}},
        {sixClr, 5, {"/data/color/icc/six.icc"}},
        {lab, 6, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        auto d = dialog(c.space, c.type);
        EXPECT_EQ(ourPaths(d.get()), c.paths);
    }
}

TEST_F(ImageProfileDialogTest, CameraProfileMenuHasASubmenuPerModel)
{
    // Standard.dcp becomes the default camera profile at the settings call below. Mono.dcp is
    // monochrome and shows in none of the type-2 lists checked here.
    const QString defaultDcp = writeDcp("Standard.dcp", {"Default", "Cam A", "", false, false, false});
    writeDcp("A1.dcp", {"A1", "Cam A", QByteArray("Corvane\0x", 9), true, false, false});
    writeDcp("A2.dcp", {"A2", "Cam A", "", false, false, false});
    writeDcp("B1.dcp", {"B1", "Cam B", "Corvane", false, false, false});
    writeDcp("None.dcp", {"None", "", "Corvane", false, false, false});
    writeDcp("Mono.dcp", {"Mono", "", "", false, false, true});
    // Set through the settings object, so the dialog built afterwards takes Standard.dcp as its
    // default entry.
    kVR_Tarvel_Settings::instance()->setDefaultDCPProfilePath(defaultDcp);

    // In both passes the top level holds the default entry, a separator, one submenu per model and
    // the model-less None. The filter only narrows the Cam A submenu to A1.
    for (bool filter : {false, true}) {
        SCOPED_TRACE(filter);
        makerOnly = filter;
        auto d = dialog(rgb, 2, cameraFolder() + "/A2.dcp");
        QPushButton *button = child<QPushButton>(d.get(), "pbnProfile");
        QMenu *menu = button->menu();
        ASSERT_TRUE(menu);
        QStringList top;
        // Flattens the top level to text: "-" for a separator, brackets around a submenu's title.
        for (QAction *a : menu->actions())
            top.append(a->isSeparator() ? QStringLiteral("-")
                       : a->menu()  ? QStringLiteral("[") + a->text() + "]"
                                    : a->text());
        QStringList camA;
        // The first submenu child is taken as Cam A. Checked entries get a star, so the current A2
        // shows as A2*.
        for (QAction *a : menu->findChildren<QMenu *>().value(0)->actions())
            camA.append(a->text() + (a->isChecked() ? "*" : ""));
        if (!filter) {
            EXPECT_EQ(top, QStringList({"Default", "-", "[Cam A]", "[Cam B]", "None"}));
            EXPECT_EQ(camA, QStringList({"A1", "A2*", "Standard"}));
        } else {
            EXPECT_EQ(top, QStringList({"Default", "-", "[Cam A]", "[Cam B]", "None"}));
            EXPECT_EQ(camA, QStringList({"A1"}));
        }
        // The hidden combo keeps every entry; the separator comes before the
        // first entry the menu took.
        QComboBox *combo = child<QComboBox>(d.get(), "cbbProfile");
        // The hidden combo keeps all six profiles whatever the filter, with the separator after
        // the default entry.
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts.append(combo->itemData(i).isValid() ? combo->itemText(i) : QStringLiteral("-"));
        EXPECT_EQ(texts, QStringList({"Default", "-", "A1", "A2", "B1", "None", "Standard"}));
        // In both passes the button text and the path follow the A2.dcp passed in.
        EXPECT_EQ(button->text(), QStringLiteral("A2"));
        EXPECT_EQ(d->imageProfilePath(), cameraFolder() + "/A2.dcp");
    }
}

TEST_F(ImageProfileDialogTest, NamesShowAsPlainTextInTheMenu)
{
    // A file, profile name and model holding an ampersand.
    writeDcp("B&W.dcp", {"BW", "R&D", "", false, false, false});
    auto d = dialog(rgb, 2, cameraFolder() + "/B&W.dcp");
    QPushButton *button = child<QPushButton>(d.get(), "pbnProfile");
    QMenu *sub = button->menu()->findChildren<QMenu *>().value(0);
    ASSERT_TRUE(sub);
    // Each & shows doubled in titles and texts, so Qt draws it as a plain character and not as a
    // shortcut marker. The path keeps the single &.
    EXPECT_EQ(sub->title(), QStringLiteral("R&&D"));
    EXPECT_EQ(sub->actions().value(0)->text(), QStringLiteral("B&&W"));
    EXPECT_EQ(button->text(), QStringLiteral("B&&W"));
    EXPECT_EQ(d->imageProfilePath(), cameraFolder() + "/B&W.dcp");
}

TEST_F(ImageProfileDialogTest, MenuChoiceSurvivesTheRefillThatDeletesItsAction)
{
    writeDcp("A1.dcp", {"A1", "Cam A", "", false, false, false});
    writeDcp("A2.dcp", {"A2", "Cam A", "", false, false, false});
    auto d = dialog(rgb, 2, cameraFolder() + "/A1.dcp");
    Counter changed(d.get(), &kVR_Tarvel_ImageProfileDialog::signalChanged);
    QMenu *sub = child<QPushButton>(d.get(), "pbnProfile")->menu()->findChildren<QMenu *>().value(0);
    ASSERT_TRUE(sub);
    // The second Cam A entry, A2; the QPointer turns null once Qt deletes the action.
    QPointer<QAction> action = sub->actions().value(1);
    ASSERT_TRUE(action);
    ASSERT_EQ(action->text(), QStringLiteral("A2"));
    // Two triggers queue two choices before either runs.
    action->trigger();
    action->trigger();
    // The first queued call chooses A2 and refills the menu, which deletes
    // the action; the second still knows its path.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The refill after the first choice deleted the old action.
    EXPECT_TRUE(action.isNull());
    EXPECT_EQ(d->imageProfilePath(), cameraFolder() + "/A2.dcp");
    // The second choice names the path already current, so only one change is reported.
    EXPECT_EQ(changed.count, 1);
    // The refilled menu is fetched anew, and its A2 entry is checked.
    QMenu *fresh = child<QPushButton>(d.get(), "pbnProfile")->menu()->findChildren<QMenu *>().value(0);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->actions().value(1)->isChecked());
}

TEST_F(ImageProfileDialogTest, EmptyPathTakesTheFirstChoiceAfterAMoment)
{
    // With no path, type 3 starts empty. After a delay it takes its first entry, the RGB default
    // from SetUp, and reports one change.
    auto d = dialog(rgb, 3);
    Counter changed(d.get(), &kVR_Tarvel_ImageProfileDialog::signalChanged);
    EXPECT_TRUE(d->imageProfilePath().isEmpty());
    EXPECT_TRUE(tarvel_test::waitUntil([&] { return changed.count > 0; }));
    // The extra wait makes sure no second report follows.
    pump(150);
    EXPECT_EQ(changed.count, 1);
    EXPECT_EQ(d->imageProfilePath(), kVR_Color_builtinProfilePath(3));
}

TEST_F(ImageProfileDialogTest, TypeClickTakesTheChoiceOfTheNewType)
{
    auto d = dialog(rgb, 0);
    Counter changed(d.get(), &kVR_Tarvel_ImageProfileDialog::signalChanged);
    EXPECT_TRUE(d->imageProfilePath().isEmpty()); // type 0 has no path
    // Switching to type 1 takes that type's default entry at once, built-in path 3 from the RGB
    // setting, with one change.
    child<QRadioButton>(d.get(), "rdbICCInput")->click();
    EXPECT_EQ(d->imageType(), 1);
    EXPECT_EQ(changed.count, 1);
    EXPECT_EQ(d->imageProfilePath(), kVR_Color_builtinProfilePath(3)); // the default entry
    QComboBox *combo = child<QComboBox>(d.get(), "cbbProfile");
    const int scanner = combo->findData(iccFolder() + "/scanner.icc");
    ASSERT_GE(scanner, 0);
    // Picking another entry reports a second change and sets the path.
    combo->setCurrentIndex(scanner);
    EXPECT_EQ(changed.count, 2);
    EXPECT_EQ(d->imageProfilePath(), iccFolder() + "/scanner.icc");
}

TEST_F(ImageProfileDialogTest, EditAndPrivateDataButtons)
{
    // A profile with a curve enables the edit button. One with private data enables the
    // private-data button. A plain profile enables neither.
    const struct
    {
        Dcp dcp;
        bool edit;
        bool privateData;
    } cases[] = {
        {{"Curve", "", "", true, false, false}, true, false},
        {{"Plain", "", "", false, false, false}, false, false},
        {{"Private", "", "Corvane", false, false, false}, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dcp.name.constData());
        const QString path = writeDcp(QString::fromLatin1(c.dcp.name) + ".dcp", c.dcp);
        auto d = dialog(rgb, 2, path);
        EXPECT_EQ(child<QPushButton>(d.get(), "pbnEditProfile")->isEnabled(), c.edit);
        EXPECT_EQ(child<QPushButton>(d.get(), "pbnPrivateData")->isEnabled(), c.privateData);
    }
    // A path that is no regular file enables nothing.
    auto d = dialog(rgb, 3, QDir::homePath());
    EXPECT_FALSE(child<QPushButton>(d.get(), "pbnEditProfile")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(d.get(), "pbnPrivateData")->isEnabled());
}

TEST_F(ImageProfileDialogTest, PrivateDataOpensTheViewerWithTheProfilesData)
{
    // The 17 bytes hold NUL-separated parts. The viewer shows one block and proposes a desktop
    // file named after the profile and that block, with .xml.
    const QByteArray data("Corvane\0Exif\0<x/>", 17);
    const QString path = writeDcp("Private.std.dcp", {"Private", "", data, false, false, false});
    // Within the scope, exec calls go to onExec, so the viewer runs without a user; the script
    // records what it shows and accepts.
    ScriptedDialogs scripted;
    ScopedDialogs scope(&scripted);
    int blocks = -1;
    QString proposed;
    scripted.onExec = [&](QDialog *dialog) {
        auto *viewer = qobject_cast<kVR_Tarvel_ProfilePrivateDataDialog *>(dialog);
        if (viewer) {
            blocks = viewer->shownBlockCount();
            proposed = viewer->proposedFilePath(0);
            // The viewer is opened without a parent.
            EXPECT_EQ(viewer->parent(), nullptr);
        }
        return int(QDialog::Accepted);
    };
    auto d = dialog(rgb, 2, path);
    child<QPushButton>(d.get(), "pbnPrivateData")->click();
    EXPECT_EQ(blocks, 1);
    EXPECT_EQ(proposed, kVR_Tarvel_Application::desktopPath() + "/Private - Exif.xml");
}

TEST_F(ImageProfileDialogTest, EditRunsTheEditorLiveAndClearsTheBytes)
{
    const QString curve = writeDcp("Curve.dcp", {"Curve", "", "", true, false, false});
    const QString plain = writeDcp("Plain.dcp", {"Plain", "", "", false, false, false});
    // Cancelling still yields two changes, because the editor's own live change is forwarded
    // either way.
    const struct
    {
        const char *what;
        QString path;
        int answer;
        int execs;
        int changes; // of the image dialog: the editor's own, then one at the end
    } cases[] = {
        {"editor accepted", curve, QDialog::Accepted, 1, 2},
        {"editor cancelled", curve, QDialog::Rejected, 1, 2},
        {"no editor for a profile without curve", plain, QDialog::Accepted, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDialogs scripted;
        ScopedDialogs scope(&scripted);
        auto d = dialog(rgb, 2, c.path);
        Counter changed(d.get(), &kVR_Tarvel_ImageProfileDialog::signalChanged);
        QByteArray seen;
        // The buffer must already hold the profile file's bytes when the editor runs. The editor's
        // signalChanged is emitted inside exec, as a live edit would be.
        scripted.onExec = [&](QDialog *editor) {
            seen = bytes;
            QMetaObject::invokeMethod(editor, "signalChanged");
            return c.answer;
        };
        // A marker that must be gone afterwards, whether the editor was accepted, cancelled or
        // never opened.
        bytes = "left over";
        // The slot is invoked by name, not through the button, so it also runs for a profile whose
        // edit button is disabled.
        QMetaObject::invokeMethod(d.get(), "catchClickedEditProfile");
        EXPECT_EQ(scripted.count("exec"), c.execs);
        if (c.execs) {
            QFile file(c.path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(seen, file.readAll());
        }
        EXPECT_TRUE(bytes.isEmpty());
        EXPECT_EQ(changed.count, c.changes);
        // The path stays the same in every case.
        EXPECT_EQ(d->imageProfilePath(), c.path);
    }
}

} // namespace

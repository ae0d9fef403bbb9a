/*
 * Tests the output profile dialog's type buttons, profile list, maker-only filter and intent
 * choice against the profiles that InstalledProfilesTest provides. The fixture's installed() gives
 * the full path the dialog reports for a profile below the colour folder. Each test builds its
 * dialog through dialog() with the fixture's makerOnly flag, so a test can see the checkbox write
 * that flag straight away. The tests follow how picking a type refills cbbProfile, which path
 * outputProfilePath then returns, how a chosen profile comes back when its type is picked again,
 * and how many signalChanged emissions each action causes.
 */
#include "InstalledProfilesFixture.h"

#include "dialogs/kVR_Tarvel_OutputProfileDialog.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorProfileFolders.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <ostream>

namespace {

const std::uint32_t kRgb = kVR_Color_sigRgb;
const std::uint32_t kCmyk = kVR_Color_sigCmyk;

class OutputProfileDialogTest : public InstalledProfilesTest
{
protected:
    // A dialog over a 4-channel CMYK collection with the recipe's 16 flags.
    std::unique_ptr<kVR_Tarvel_OutputProfileDialog> dialog(int type, const QString &path,
                                                           int intent = 0,
                                                           int imageChannels = 4,
                                                           std::uint32_t space = kCmyk,
                                                           int profileChannels = 4)
    {
        // The dialog gets the address of the fixture's makerOnly, and the fixture outlives the
        // returned dialog. No spot names or opacities are given, the spot list name is "Spots.CIE"
        // and there is no parent.
        return std::make_unique<kVR_Tarvel_OutputProfileDialog>(
            &makerOnly, imageChannels, space, profileChannels, std::vector<bool>(16, false), type,
            path, intent, QStringLiteral("Spots.CIE"), QList<QString>(),
            std::vector<double>(), nullptr);
    }

    // Finds a child by object name and records a failure naming it if none exists.
    template <class Widget>
    static Widget *child(QObject *dialog, const char *name)
    {
        Widget *w = dialog->findChild<Widget *>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // Item texts in combo order, so a whole list can be compared in one check.
    static QStringList items(const QComboBox *combo)
    {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        return texts;
    }

    // Read by the dialog at construction to set the maker-only box, and written by it as soon as
    // that box is clicked.
    bool makerOnly = false;
};

struct TypeCase
{
    int argument;
    const char *checked;    // object name of the checked button
    int type;               // outputType()
    bool profileGroup;      // grpProfile enabled
    const char *profiles;   // the combo's texts, joined by "|"
    const char *current;    // below the colour folder; "" = empty path
};

// Names the case in test listings.
void PrintTo(const TypeCase &c, std::ostream *os)
{
    *os << "type " << c.argument;
}

class OutputTypes : public OutputProfileDialogTest, public ::testing::WithParamInterface<TypeCase>
{
};

// Opens with no stored path. For a printer or monitor type, the first listed profile becomes
// current, and the combo enables only when it has items. The rendering group stays enabled for
// every type.
TEST_P(OutputTypes, ArgumentChecksItsButtonAndListsItsProfiles)
{
    const TypeCase &c = GetParam();
    auto d = dialog(c.argument, QString());
    EXPECT_TRUE(child<QRadioButton>(d.get(), c.checked)->isChecked());
    EXPECT_EQ(d->outputType(), c.type);
    EXPECT_EQ(child<QGroupBox>(d.get(), "grpProfile")->isEnabled(), c.profileGroup);
    EXPECT_TRUE(child<QGroupBox>(d.get(), "grpRendering")->isEnabled());
    auto *combo = child<QComboBox>(d.get(), "cbbProfile");
    EXPECT_EQ(items(combo).join('|'), QString::fromLatin1(c.profiles));
    EXPECT_EQ(combo->isEnabled(), combo->count() > 0);
    EXPECT_EQ(d->outputProfilePath(), *c.current ? installed(c.current) : QString());
}

// Arguments outside 0 to 5, such as 9 or -1, fall back to the monitor button and outputType 5. The
// spot types 3 and 4 disable the profile group, list nothing and report an empty path.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputTypes,
    ::testing::Values(
        TypeCase{0, "rdbRGBPrinter", 0, true, "Printer RGB A|Printer RGB B", "printers/rgb-a.icc"},
        TypeCase{1, "rdbCMYKPrinter", 1, true, "Press A|Press B", "printers/press-a.icc"},
        TypeCase{2, "rdbMultiChPrinter", 2, true, "Six Colour", "printers/six.icc"},
        TypeCase{3, "rdbCMYKandSpots", 3, false, "", ""},
        TypeCase{4, "rdbSpotsOnly", 4, false, "", ""},
        TypeCase{5, "rdbMonitor", 5, true, "Display RGB", "display.icc"},
        TypeCase{9, "rdbMonitor", 5, true, "Display RGB", "display.icc"},
        TypeCase{-1, "rdbMonitor", 5, true, "Display RGB", "display.icc"}));

TEST_F(OutputProfileDialogTest, NoCheckedTypeReadsAsMonitor)
{
    auto d = dialog(0, QString());
    auto *rgb = child<QRadioButton>(d.get(), "rdbRGBPrinter");
    // An auto-exclusive button cannot be unchecked on its own. Turning exclusivity off first
    // leaves no type button checked, and outputType then reports 5.
    rgb->setAutoExclusive(false);
    rgb->setChecked(false);
    EXPECT_EQ(d->outputType(), 5);
}

TEST_F(OutputProfileDialogTest, SpotTypesAndTheirSectionStayHidden)
{
    auto d = dialog(3, QString());
    // The dialog must be shown, because isVisible is false for every child of a window that has
    // not been shown. The spot buttons and sections stay hidden even when the dialog is opened on
    // type 3.
    d->show();
    for (const char *name : {"rdbCMYKandSpots", "rdbSpotsOnly", "grpSpotList", "grpSpots",
                             "grpOpacities"})
        EXPECT_FALSE(child<QWidget>(d.get(), name)->isVisible()) << name;
    for (const char *name : {"rdbMonitor", "rdbRGBPrinter", "grpProfile", "grpRendering"})
        EXPECT_TRUE(child<QWidget>(d.get(), name)->isVisible()) << name;
}

TEST_F(OutputProfileDialogTest, ClickingAVisibleTypeReplacesASpotType)
{
    auto d = dialog(4, QString());
    QSignalSpy changed(d.get(), &kVR_Tarvel_OutputProfileDialog::signalChanged);
    // Leaving a spot type enables the profile group and fills the press profiles with the first
    // one current. The click emits once.
    child<QRadioButton>(d.get(), "rdbCMYKPrinter")->click();
    EXPECT_EQ(d->outputType(), 1);
    EXPECT_TRUE(child<QGroupBox>(d.get(), "grpProfile")->isEnabled());
    EXPECT_EQ(d->outputProfilePath(), installed("printers/press-a.icc"));
    EXPECT_EQ(changed.count(), 1);
}

struct SpotTypeCase
{
    int imageChannels;
    std::uint32_t imageSpace;
    int profileChannels;
    // Expected enabled state of rdbCMYKandSpots. spotsOnly is the expected enabled state of
    // rdbSpotsOnly.
    bool withSpots;
    bool spotsOnly;
};

// Names the case in test listings.
void PrintTo(const SpotTypeCase &c, std::ostream *os)
{
    *os << c.imageChannels << " channels, profile " << c.profileChannels;
}

class SpotTypeEnabling : public OutputProfileDialogTest,
                         public ::testing::WithParamInterface<SpotTypeCase>
{
};

TEST_P(SpotTypeEnabling, FollowsTheImageAndProfileChannels)
{
    const SpotTypeCase &c = GetParam();
    // Opened as a monitor (type 5), so only the two spot buttons depend on the case. The four
    // printer and monitor buttons enable in every case.
    auto d = dialog(5, QString(), 0, c.imageChannels, c.imageSpace, c.profileChannels);
    EXPECT_EQ(child<QRadioButton>(d.get(), "rdbCMYKandSpots")->isEnabled(), c.withSpots);
    EXPECT_EQ(child<QRadioButton>(d.get(), "rdbSpotsOnly")->isEnabled(), c.spotsOnly);
    for (const char *name : {"rdbMonitor", "rdbRGBPrinter", "rdbCMYKPrinter", "rdbMultiChPrinter"})
        EXPECT_TRUE(child<QRadioButton>(d.get(), name)->isEnabled()) << name;
}

// In these cases, spots-only enables when the image space is not the named-colour one and the
// image has at least as many channels as the profile: 4 against 4 and 5 against 0 enable it, 3
// against 4 does not. CMYK-with-spots enables only for the 8-channel image with a 4-channel
// profile.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpotTypeEnabling,
    ::testing::Values(SpotTypeCase{8, kVR_Color_sigNamed, 4, false, false},
                      SpotTypeCase{8, kVR_Color_sig('8', 'C', 'L', 'R'), 4, true, true},
                      SpotTypeCase{4, kCmyk, 4, false, true},
                      SpotTypeCase{3, kRgb, 3, false, true},
                      SpotTypeCase{5, kVR_Color_sig('5', 'C', 'L', 'R'), 0, false, true},
                      SpotTypeCase{3, kRgb, 4, false, false}));

TEST_F(OutputProfileDialogTest, StoredPathSurvivesAnotherTypesRefill)
{
    auto d = dialog(0, installed("printers/rgb-b.icc"));
    EXPECT_EQ(d->outputProfilePath(), installed("printers/rgb-b.icc"));
    QSignalSpy changed(d.get(), &kVR_Tarvel_OutputProfileDialog::signalChanged);
    // The CMYK list does not contain rgb-b, so its first press profile becomes current. Going back
    // to RGB restores rgb-b rather than the first RGB item. Each of the two clicks emits once.
    child<QRadioButton>(d.get(), "rdbCMYKPrinter")->click();
    EXPECT_EQ(d->outputProfilePath(), installed("printers/press-a.icc"));
    child<QRadioButton>(d.get(), "rdbRGBPrinter")->click();
    EXPECT_EQ(d->outputProfilePath(), installed("printers/rgb-b.icc"));
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(OutputProfileDialogTest, ChoosingAProfileStoresItAndEmitsOnce)
{
    auto d = dialog(0, QString());
    QSignalSpy changed(d.get(), &kVR_Tarvel_OutputProfileDialog::signalChanged);
    child<QComboBox>(d.get(), "cbbProfile")->setCurrentIndex(1);
    EXPECT_EQ(changed.count(), 1);
    // Back and forth through CMYK: the chosen profile comes back.
    child<QRadioButton>(d.get(), "rdbCMYKPrinter")->click();
    child<QRadioButton>(d.get(), "rdbRGBPrinter")->click();
    EXPECT_EQ(d->outputProfilePath(), installed("printers/rgb-b.icc"));
}

TEST_F(OutputProfileDialogTest, MakerBoxWritesTheWindowsFlagAtOnceAndFilters)
{
    auto d = dialog(1, installed("corvane profiles/press/press-b.icc"));
    QSignalSpy changed(d.get(), &kVR_Tarvel_OutputProfileDialog::signalChanged);
    auto *box = child<QCheckBox>(d.get(), "cbxUseKVRProfilesOnly");
    EXPECT_FALSE(box->isChecked());
    // The click writes makerOnly straight away and narrows the list to maker profiles. press-b
    // lies in the maker folder, so it stays current.
    box->click();
    EXPECT_TRUE(makerOnly);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(items(child<QComboBox>(d.get(), "cbbProfile")), QStringList{"Press B"});
    EXPECT_EQ(d->outputProfilePath(), installed("corvane profiles/press/press-b.icc"));

    // No maker profile of this type: the list is empty and disabled.
    child<QRadioButton>(d.get(), "rdbRGBPrinter")->click();
    EXPECT_EQ(child<QComboBox>(d.get(), "cbbProfile")->count(), 0);
    EXPECT_FALSE(child<QComboBox>(d.get(), "cbbProfile")->isEnabled());
    EXPECT_EQ(d->outputProfilePath(), QString());

    box->click();
    EXPECT_FALSE(makerOnly);
    // The count is three: the box click, the RGB click and the second box click each emit once.
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(OutputProfileDialogTest, MakerFlagOfTheWindowChecksTheBox)
{
    // Set before construction, so the box starts checked and press-a, which lies outside the maker
    // folder, is not offered.
    makerOnly = true;
    auto d = dialog(1, installed("printers/press-a.icc"));
    EXPECT_TRUE(child<QCheckBox>(d.get(), "cbxUseKVRProfilesOnly")->isChecked());
    // The stored path is not offered: the first maker profile is current.
    EXPECT_EQ(d->outputProfilePath(), installed("corvane profiles/press/press-b.icc"));
}

// The program's own profiles lie below the maker's folder of its Resources.
struct ShippedProfiles
{
    // The folder member is initialised before the constructor body runs, so a valid path is set.
    // The destructor clears the setting for later tests.
    ShippedProfiles() { kVR_Color_setProgramProfileFolder(folder); }
    ~ShippedProfiles() { kVR_Color_setProgramProfileFolder(QString()); }
    const QString folder =
        QString::fromUtf8(TARVEL_RESOURCES_DIR) + QStringLiteral("/Corvane Profiles");
};

TEST_F(OutputProfileDialogTest, TheShippedPressProfileIsOfferedAndTheDefaultPathSelectsIt)
{
    const ShippedProfiles shipped;
    const QString builtIn =
        QString::fromUtf8(TARVEL_RESOURCES_DIR) + QStringLiteral("/ISOcoated_v2_cor.ICC");
    const QString listed = shipped.folder + "/ISOcoated_v2_cor.ICC";
    const std::unique_ptr<kVR_ColorProfileIF> profile(kVR_Color_profileFromFile(builtIn));
    ASSERT_NE(profile, nullptr);
    const QString name = profile->description();

    // The window's default filter and its default output profile, a path
    // outside the maker's folder.
    makerOnly = true;
    // builtIn lies outside the maker folder, yet the dialog selects the entry under the maker
    // folder and reports that entry's path, not builtIn. The item text is the profile's
    // description, sorted with "Press B".
    auto d = dialog(1, builtIn);
    auto *combo = child<QComboBox>(d.get(), "cbbProfile");
    EXPECT_TRUE(combo->isEnabled());
    QStringList expected{name, "Press B"};
    expected.sort();
    EXPECT_EQ(items(combo), expected);
    EXPECT_EQ(combo->currentText(), name);
    EXPECT_EQ(d->outputProfilePath(), listed);

    // Another profile, then the shipped one again.
    QSignalSpy changed(d.get(), &kVR_Tarvel_OutputProfileDialog::signalChanged);
    combo->setCurrentIndex(combo->findText("Press B"));
    EXPECT_EQ(d->outputProfilePath(), installed("corvane profiles/press/press-b.icc"));
    combo->setCurrentIndex(combo->findText(name));
    EXPECT_EQ(d->outputProfilePath(), listed);
    // One emission for each of the two picks.
    EXPECT_EQ(changed.count(), 2);

    // Without the filter it stays the current one among all.
    child<QCheckBox>(d.get(), "cbxUseKVRProfilesOnly")->click();
    EXPECT_FALSE(makerOnly);
    // Unfiltered, the list holds the shipped profile plus two press profiles, and the shipped one
    // stays current.
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentText(), name);
    EXPECT_EQ(d->outputProfilePath(), listed);

    // Opened on the listed path itself, and without the filter on the
    // default path: the same entry.
    for (const QString &path : {listed, builtIn}) {
        // makerOnly is false after the click above, so these dialogs open without the filter. Both
        // paths resolve to the listed entry.
        auto e = dialog(1, path);
        EXPECT_EQ(e->outputProfilePath(), listed) << path.toStdString();
    }
}

TEST_F(OutputProfileDialogTest, IntentChoiceEmitsOnlyForANewCode)
{
    auto d = dialog(5, QString(), 4);
    auto *combo = child<QComboBox>(d.get(), "cbbRendering");
    // Code 4 is shown by its item, which is index 2 in the fill order.
    EXPECT_EQ(combo->currentData().toInt(), 4);
    QSignalSpy changed(d.get(), &kVR_Tarvel_OutputProfileDialog::signalChanged);
    // Index 3 is Saturation, code 2.
    combo->setCurrentIndex(3);
    EXPECT_EQ(d->outputRenderIntent(), 2);
    EXPECT_EQ(changed.count(), 1);
    // An unknown stored code: the first item shows, the code is kept until a choice.
    auto e = dialog(5, QString(), 7);
    EXPECT_EQ(child<QComboBox>(e.get(), "cbbRendering")->currentIndex(), 0);
    // An unknown code of 7 is reported unchanged, while the combo shows Perceptual.
    EXPECT_EQ(e->outputRenderIntent(), 7);
}

TEST_F(OutputProfileDialogTest, ValuesPassThroughUnchanged)
{
    const std::vector<bool> flags = {true, false, true};
    const QList<QString> names = {"Red", "Green"};
    const std::vector<double> opacities = {0.25, 0.5};
    // Flags, names and opacities shorter than the sixteen rows come back exactly as given,
    // together with the list name and intent 1.
    kVR_Tarvel_OutputProfileDialog d(&makerOnly, 4, kCmyk, 4, flags, 1, QString(), 1,
                                     QStringLiteral("My Spots"), names, opacities);
    EXPECT_EQ(d.channelList(), flags);
    EXPECT_EQ(d.spotNameList(), names);
    EXPECT_EQ(d.spotOpacityList(), opacities);
    EXPECT_EQ(d.spotListName(), QStringLiteral("My Spots"));
    EXPECT_EQ(d.outputRenderIntent(), 1);
}

} // namespace

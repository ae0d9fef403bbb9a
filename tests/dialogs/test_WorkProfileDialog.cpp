/*
 * Tests the work-profile dialog by finding its child widgets by object name and checking what they
 * show and what the dialog returns. The fixture builds each dialog over its own makerOnly flag and
 * bytes buffer, passed by address, so a test can read what the dialog wrote into them. Shorthand
 * fixture paths are turned into installed, default or temporary-folder profiles. Parameterised
 * cases cover how a stored path picks the space type, the profile list and the current entry, and
 * the bit-depth buttons and Edit button state. The last group runs the Edit button through
 * scripted dialogs, so the editor's modal run is answered by a lambda instead of a user.
 */
#include "InstalledProfilesFixture.h"

#include "ScriptedDialogs.h"

#include "dialogs/kVR_Tarvel_EditProfileDialog.h"
#include "dialogs/kVR_Tarvel_WorkProfileDialog.h"
#include "engine/kVR_ColorProfileFolders.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// The three-point curve lifts the midpoint from 0.5 to 0.6, so the camera profile carries a curve
// and the Edit button has something to enable.
QByteArray toneCurveProfile()
{
    return editor_test::dcpWithToneCurve({{0, 0}, {0.5f, 0.6f}, {1, 1}}, "Dialog Camera");
}

class WorkProfileDialogTest : public InstalledProfilesTest
{
protected:
    // makerOnly and bytes are handed over by address, so both fields must outlive the dialog. With
    // no parent, the returned unique_ptr is the dialog's only owner. intent and depth default to
    // 0.
    std::unique_ptr<kVR_Tarvel_WorkProfileDialog> dialog(const QString &path, int intent = 0,
                                                         int depth = 0)
    {
        return std::make_unique<kVR_Tarvel_WorkProfileDialog>(&makerOnly, &bytes, path, intent,
                                                              depth, nullptr);
    }

    template <class Widget>
    static Widget *child(QObject *dialog, const char *name)
    {
        // Widgets are looked up by objectName. A miss is reported with the name, and the test
        // carries on.
        Widget *w = dialog->findChild<Widget *>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // The combo's texts, a separator as "---".
    static QString items(QObject *dialog)
    {
        // A separator item is recognised by its AccessibleDescriptionRole of "separator", which
        // QComboBox::insertSeparator sets. A list with the default, a separator and one space
        // reads "Default RGB|---|Alpha RGB".
        const QComboBox *combo = child<QComboBox>(dialog, "cbbProfile");
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << (combo->itemData(i, Qt::AccessibleDescriptionRole).toString() == "separator"
                          ? QStringLiteral("---")
                          : combo->itemText(i));
        return texts.join('|');
    }

    // A fixture path: "@name" is installed, "=rgb" and "=lab" the defaults,
    // anything else below the temporary folder.
    QString resolve(const char *where) const
    {
        // Examples: "@display.icc" gives installed("display.icc"), "=lab" gives defaultLabPath(),
        // "missing.icc" gives a file below the temporary folder, and "" gives an empty QString,
        // meaning no stored path.
        if (*where == '@')
            return installed(where + 1);
        if (QByteArray(where) == "=rgb")
            return defaultRgbPath();
        if (QByteArray(where) == "=lab")
            return defaultLabPath();
        return *where ? path(QString::fromUtf8(where)) : QString();
    }

    // The dialog writes this flag as soon as its maker checkbox is clicked, without waiting for
    // the dialog to be accepted.
    bool makerOnly = false;
    // This buffer holds the profile's bytes only while the editor runs. The tests expect it empty
    // before and after the run.
    QByteArray bytes;
};

// One stored-path case: the path shorthand, the radio button expected checked, whether grpProfile
// is enabled, the combo texts joined by '|', and the shorthand of the expected returned path.
struct StoredCase
{
    const char *stored;
    const char *checked;
    bool profileGroup;
    const char *items;
    const char *returned;
};

// Names the case in test listings.
void PrintTo(const StoredCase &c, std::ostream *os)
{
    *os << "\"" << c.stored << "\"";
}

class StoredWorkProfile : public WorkProfileDialogTest,
                          public ::testing::WithParamInterface<StoredCase>
{
};

TEST_P(StoredWorkProfile, ChoosesTypeListAndCurrentEntry)
{
    const StoredCase &c = GetParam();
    auto d = dialog(resolve(c.stored));
    EXPECT_TRUE(child<QRadioButton>(d.get(), c.checked)->isChecked());
    EXPECT_EQ(child<QGroupBox>(d.get(), "grpProfile")->isEnabled(), c.profileGroup);
    EXPECT_EQ(items(d.get()), QString::fromLatin1(c.items));
    EXPECT_EQ(d->workProfilePath(), resolve(c.returned));
    // Building the dialog never fills the bytes buffer.
    EXPECT_TRUE(bytes.isEmpty());
}

// Lab spaces disable the profile group. A display profile checks the monitor button. Any path that
// is not offered falls back to the default RGB path, with the RGB button checked.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredWorkProfile,
    ::testing::Values(
        StoredCase{"@lab-space.icc", "rdbLabSpace", false, "Default Lab|---|Lab Space",
                   "@lab-space.icc"},
        StoredCase{"=lab", "rdbLabSpace", false, "Default Lab|---|Lab Space", "=lab"},
        StoredCase{"@display.icc", "rdbMonitor", true, "Default RGB|---|Display RGB",
                   "@display.icc"},
        StoredCase{"@Corvane Profiles/maker-rgb.icc", "rdbRGBSpace", true,
                   "Default RGB|---|Alpha RGB|Maker RGB", "@Corvane Profiles/maker-rgb.icc"},
        StoredCase{"=rgb", "rdbRGBSpace", true, "Default RGB|---|Alpha RGB|Maker RGB", "=rgb"},
        // Not offered: a printer profile, a missing file, no path at all.
        StoredCase{"@printers/rgb-a.icc", "rdbRGBSpace", true,
                   "Default RGB|---|Alpha RGB|Maker RGB", "=rgb"},
        StoredCase{"missing.icc", "rdbRGBSpace", true, "Default RGB|---|Alpha RGB|Maker RGB",
                   "=rgb"},
        StoredCase{"", "rdbRGBSpace", true, "Default RGB|---|Alpha RGB|Maker RGB", "=rgb"}));

// The program's shipped RGB profile, the default of the settings, heads the
// list and passes the maker filter from the program's folder; a stored path
// selects the entry of exactly that path.
TEST_F(WorkProfileDialogTest, TheShippedDefaultPassesTheMakerFilter)
{
    // The shipped file sits directly in the resources folder, while the listed copy sits in its
    // maker subfolder. Both carry the same description, so the name appears once as the default
    // and once as a list entry.
    const QString shipped =
        QString::fromUtf8(TARVEL_RESOURCES_DIR) + QStringLiteral("/AdobeRGB1998.icc");
    const QString listed =
        QString::fromUtf8(TARVEL_RESOURCES_DIR) + QStringLiteral("/Corvane Profiles/AdobeRGB1998.icc");
    // Making the maker subfolder the program folder is what lets the shipped default pass the
    // maker filter.
    kVR_Color_setProgramProfileFolder(QString::fromUtf8(TARVEL_RESOURCES_DIR)
                                      + QStringLiteral("/Corvane Profiles"));
    rawStore().setValue(QStringLiteral("defaultRGBProfilePath"), shipped);
    rawStore().sync();
    // Dropping the settings instance makes the next dialog read the default path just written to
    // the store.
    kVR_Tarvel_Settings::destroyInstance();
    const QString name = QStringLiteral("Adobe RGB (1998) compatible");
    for (bool filter : {false, true}) {
        SCOPED_TRACE(filter);
        makerOnly = filter;
        for (const QString &stored : {shipped, listed}) {
            auto d = dialog(stored);
            EXPECT_TRUE(child<QRadioButton>(d.get(), "rdbMonitor")->isChecked());
            // With the filter on, Display RGB is dropped, leaving the default and its maker copy.
            EXPECT_EQ(items(d.get()), filter ? name + "|---|" + name
                                             : name + "|---|" + name + "|Display RGB");
            EXPECT_EQ(d->workProfilePath(), stored);
        }
    }
    // The program folder is reset so later tests see none.
    kVR_Color_setProgramProfileFolder(QString());
}

TEST_F(WorkProfileDialogTest, MakerFilterWithoutMakerProfilesLeavesTheDefaultAlone)
{
    makerOnly = true;
    // The display profile checks the monitor button. Under the filter no maker profile is a
    // monitor space, so only the default is listed, with no separator, and the default is
    // returned.
    auto d = dialog(installed("display.icc"));
    EXPECT_TRUE(child<QCheckBox>(d.get(), "cbxUseKVRProfilesOnly")->isChecked());
    EXPECT_EQ(items(d.get()), QStringLiteral("Default RGB"));
    EXPECT_EQ(d->workProfilePath(), defaultRgbPath());

    QSignalSpy changed(d.get(), &kVR_Tarvel_WorkProfileDialog::signalChanged);
    // Switching to RGB spaces brings back the separator and the maker space under the same filter.
    child<QRadioButton>(d.get(), "rdbRGBSpace")->click();
    EXPECT_EQ(items(d.get()), QStringLiteral("Default RGB|---|Maker RGB"));
    child<QCheckBox>(d.get(), "cbxUseKVRProfilesOnly")->click();
    // Unchecking the box writes false at once.
    EXPECT_FALSE(makerOnly);
    EXPECT_EQ(items(d.get()), QStringLiteral("Default RGB|---|Alpha RGB|Maker RGB"));
    // One signal per click: the type button and the checkbox.
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(WorkProfileDialogTest, MakerBoxKeepsAMakerProfileAndWritesTheFlagAtOnce)
{
    auto d = dialog(installed("Corvane Profiles/maker-rgb.icc"));
    child<QCheckBox>(d.get(), "cbxUseKVRProfilesOnly")->click();
    EXPECT_TRUE(makerOnly);
    EXPECT_EQ(items(d.get()), QStringLiteral("Default RGB|---|Maker RGB"));
    EXPECT_EQ(d->workProfilePath(), installed("Corvane Profiles/maker-rgb.icc"));
}

// The default path names a file that does not open, so it and its separator are left out, and the
// first list entry becomes current.
TEST_F(WorkProfileDialogTest, DefaultThatDoesNotOpenIsLeftOutWithItsSeparator)
{
    rawStore().setValue(QStringLiteral("defaultRGBProfilePath"), path("gone.icc"));
    rawStore().sync();
    auto d = dialog(QString());
    EXPECT_EQ(items(d.get()), QStringLiteral("Alpha RGB|Maker RGB"));
    EXPECT_EQ(d->workProfilePath(), installed("alpha-rgb.icc"));
}

TEST_F(WorkProfileDialogTest, ChoosingAProfileRefillsAndKeepsItCurrent)
{
    auto d = dialog(defaultRgbPath());
    QSignalSpy changed(d.get(), &kVR_Tarvel_WorkProfileDialog::signalChanged);
    // A profile installed after the dialog opened shows up on the next query.
    ASSERT_TRUE(dialogfixtures::writeFile(
        installed("beta-rgb.icc"),
        dialogfixtures::makeProfile(kVR_Color_sigColorSpaceClass, kVR_Color_sigRgb, "Beta RGB")));
    // Index 3 of the list before the refill (Default, separator, Alpha, Maker) is Maker RGB. The
    // refill inserts Beta RGB before it, yet Maker stays current because the selection is kept by
    // path.
    child<QComboBox>(d.get(), "cbbProfile")->setCurrentIndex(3);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(items(d.get()), QStringLiteral("Default RGB|---|Alpha RGB|Beta RGB|Maker RGB"));
    EXPECT_EQ(d->workProfilePath(), installed("Corvane Profiles/maker-rgb.icc"));
}

TEST_F(WorkProfileDialogTest, TypeClickRequeriesAndEmits)
{
    auto d = dialog(installed("alpha-rgb.icc"));
    QSignalSpy changed(d.get(), &kVR_Tarvel_WorkProfileDialog::signalChanged);
    // Lab disables the profile group and returns the default Lab path. Clicking RGB again returns
    // alpha-rgb.icc, and each click emits once.
    child<QRadioButton>(d.get(), "rdbLabSpace")->click();
    EXPECT_FALSE(child<QGroupBox>(d.get(), "grpProfile")->isEnabled());
    EXPECT_EQ(d->workProfilePath(), defaultLabPath());
    child<QRadioButton>(d.get(), "rdbRGBSpace")->click();
    EXPECT_EQ(d->workProfilePath(), installed("alpha-rgb.icc"));
    EXPECT_EQ(changed.count(), 2);
}

// One bit-depth case: the stored depth, the button expected checked, the button clicked, the depth
// afterwards, and the number of signals expected.
struct DepthCase
{
    int stored;
    const char *checked; // "" = none
    const char *click;
    int after;
    int emitted;
};

// Names the case in test listings.
void PrintTo(const DepthCase &c, std::ostream *os)
{
    *os << c.stored << " click " << c.click;
}

class BitDepth : public WorkProfileDialogTest, public ::testing::WithParamInterface<DepthCase>
{
};

TEST_P(BitDepth, ButtonsFollowTheStoredDepthAndEmitOnlyForANewOne)
{
    const DepthCase &c = GetParam();
    auto d = dialog(QString(), 0, c.stored);
    // A stored 12 matches none of the three buttons, so none is checked.
    for (const char *name : {"rdbAutoBit", "rdb8Bit", "rdb16Bit"})
        EXPECT_EQ(child<QRadioButton>(d.get(), name)->isChecked(), QByteArray(name) == c.checked)
            << name;
    EXPECT_EQ(d->wantBitDepth(), c.stored);
    QSignalSpy changed(d.get(), &kVR_Tarvel_WorkProfileDialog::signalChanged);
    child<QRadioButton>(d.get(), c.click)->click();
    EXPECT_EQ(d->wantBitDepth(), c.after);
    EXPECT_EQ(changed.count(), c.emitted);
}

// Clicking the button already checked leaves the depth unchanged and emits nothing.
INSTANTIATE_TEST_SUITE_P(Cases, BitDepth,
                         ::testing::Values(DepthCase{0, "rdbAutoBit", "rdbAutoBit", 0, 0},
                                           DepthCase{8, "rdb8Bit", "rdb8Bit", 8, 0},
                                           DepthCase{16, "rdb16Bit", "rdb16Bit", 16, 0},
                                           DepthCase{16, "rdb16Bit", "rdb8Bit", 8, 1},
                                           DepthCase{12, "", "rdbAutoBit", 0, 1},
                                           DepthCase{12, "", "rdb16Bit", 16, 1}));

TEST_F(WorkProfileDialogTest, DepthSlotOutsideTheButtonsTakesAnyValue)
{
    auto d = dialog(QString(), 0, 8);
    QSignalSpy changed(d.get(), &kVR_Tarvel_WorkProfileDialog::signalChanged);
    // Calling the slot directly reaches values no button offers. Passing the current 8 emits
    // nothing, while 12 is taken and emits once.
    ASSERT_TRUE(QMetaObject::invokeMethod(d.get(), "catchClickedWantBitDepth", Q_ARG(int, 8)));
    EXPECT_EQ(changed.count(), 0);
    ASSERT_TRUE(QMetaObject::invokeMethod(d.get(), "catchClickedWantBitDepth", Q_ARG(int, 12)));
    EXPECT_EQ(d->wantBitDepth(), 12);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(WorkProfileDialogTest, IntentChoiceEmitsOnlyForANewCode)
{
    auto d = dialog(QString(), 3);
    auto *combo = child<QComboBox>(d.get(), "cbbRendering");
    // Intent code 3 shows as combo index 4, so index and code differ.
    EXPECT_EQ(combo->currentIndex(), 4);
    QSignalSpy changed(d.get(), &kVR_Tarvel_WorkProfileDialog::signalChanged);
    // Setting the index already current emits nothing.
    combo->setCurrentIndex(4);
    EXPECT_EQ(changed.count(), 0);
    combo->setCurrentIndex(2);
    // Index 2 maps to code 4.
    EXPECT_EQ(d->workRenderIntent(), 4);
    EXPECT_EQ(changed.count(), 1);
}

// One Edit-button case: the stored path shorthand and whether Edit should be enabled.
struct EditCase
{
    const char *stored;
    bool enabled;
};

// Names the case in test listings.
void PrintTo(const EditCase &c, std::ostream *os)
{
    *os << "\"" << c.stored << "\"";
}

class EditButton : public WorkProfileDialogTest, public ::testing::WithParamInterface<EditCase>
{
protected:
    void SetUp() override
    {
        WorkProfileDialogTest::SetUp();
        // Three files in a camera folder: a DCP with a tone curve, a DCP with a matrix and
        // illuminant but no curve, and 300 bytes that open no profile.
        ASSERT_TRUE(dialogfixtures::writeFile(path("camera/tone.dcp"),
                                              toneCurveProfile()));
        DcpTestBuilder flat;
        flat.ascii(DcpTag::UniqueCameraModel, "Flat Camera")
            .matrix(DcpTag::ColorMatrix1, DcpSample::matrix1)
            .inlineShort(DcpTag::CalibrationIlluminant1, 21);
        ASSERT_TRUE(dialogfixtures::writeFile(path("camera/flat.dcp"), flat.build()));
        ASSERT_TRUE(dialogfixtures::writeFile(path("camera/junk.icc"), QByteArray(300, 'x')));
    }
};

TEST_P(EditButton, OnlyACameraToneCurveIsEditable)
{
    auto d = dialog(resolve(GetParam().stored));
    // Only the tone-curve DCP enables Edit.
    EXPECT_EQ(child<QPushButton>(d.get(), "pbnEditProfile")->isEnabled(), GetParam().enabled);
}

INSTANTIATE_TEST_SUITE_P(Cases, EditButton,
                         ::testing::Values(EditCase{"camera/tone.dcp", true},
                                           EditCase{"camera/flat.dcp", false},
                                           EditCase{"@alpha-rgb.icc", false},
                                           EditCase{"=rgb", false},
                                           // Bytes that open no profile give nothing to edit.
                                           EditCase{"missing.icc", false},
                                           EditCase{"camera/junk.icc", false}));

TEST_F(WorkProfileDialogTest, EditButtonFollowsTheChosenProfile)
{
    ASSERT_TRUE(dialogfixtures::writeFile(path("camera/tone.dcp"),
                                          toneCurveProfile()));
    auto d = dialog(path("camera/tone.dcp"));
    auto *edit = child<QPushButton>(d.get(), "pbnEditProfile");
    EXPECT_TRUE(edit->isEnabled());
    // The stored camera profile is not among the working spaces: the default shows.
    EXPECT_EQ(d->workProfilePath(), defaultRgbPath());
    // Index 2 is the first entry after the default and the separator. Choosing it disables Edit.
    child<QComboBox>(d.get(), "cbbProfile")->setCurrentIndex(2);
    EXPECT_FALSE(edit->isEnabled());
}

} // namespace

namespace {

// Edit runs the tone-curve editor through the dialogs layer.
class WorkProfileEdit : public WorkProfileDialogTest
{
protected:
    void SetUp() override
    {
        WorkProfileDialogTest::SetUp();
        ASSERT_TRUE(dialogfixtures::writeFile(path("camera/tone.dcp"), toneCurveProfile()));
        // The folder must exist because the scripted file answers point into it.
        ASSERT_TRUE(QDir().mkpath(path("saved")));
    }

    // Answers the editor's run: records what it was given, lets it report
    // one change, then presses its OK, which asks for a file name.
    void pressOkInEditor()
    {
        // Stands in for the modal exec. A dialog that is not the editor is rejected. Otherwise it
        // records the editor's path and the fixture's bytes mid-run, reports one spline change,
        // accepts, and returns the accepted result.
        scripted.onExec = [this](QDialog *dialog) {
            auto *editor = qobject_cast<kVR_Tarvel_EditProfileDialog *>(dialog);
            EXPECT_NE(editor, nullptr);
            if (!editor)
                return int(QDialog::Rejected);
            editorPaths << editor->savedProfilePath();
            bytesWhileRunning << bytes;
            editor->slotSplineChanged();
            editor->accept();
            return editor->result();
        };
    }

    // scope takes the address of scripted. Being declared after it, scope is built after scripted
    // and destroyed before it.
    ScriptedDialogs scripted;
    ScopedDialogs scope{&scripted};
    QStringList editorPaths;
    QList<QByteArray> bytesWhileRunning;
};

TEST_F(WorkProfileEdit, AcceptedEditTakesTheSavedProfile)
{
    auto d = dialog(path("camera/tone.dcp"));
    QSignalSpy changed(d.get(), &kVR_Tarvel_WorkProfileDialog::signalChanged);
    pressOkInEditor();
    // The answer has no extension, and the saved file appears as edited.dcp.
    scripted.fileAnswers.enqueue(path("saved/edited"));
    child<QPushButton>(d.get(), "pbnEditProfile")->click();

    ASSERT_EQ(scripted.count("exec"), 1);
    EXPECT_EQ(editorPaths, QStringList{path("camera/tone.dcp")});
    ASSERT_EQ(bytesWhileRunning.size(), 1);
    // While the editor runs, the buffer holds the camera file's bytes, checked by their first four
    // bytes. Afterwards it is empty again.
    EXPECT_EQ(bytesWhileRunning[0].left(4), QByteArray("IIRC"));
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(path("saved/edited.dcp")));
    EXPECT_EQ(scripted.count("showWarning"), 0);
    // One change reported by the editor, one for the edit as a whole.
    EXPECT_EQ(changed.count(), 2);
    // The saved camera profile is no working space: the first entry is current.
    EXPECT_EQ(d->workProfilePath(), defaultRgbPath());
    // The dialog now edits the saved file.
    child<QPushButton>(d.get(), "pbnEditProfile")->click();
    // The second run opens the saved file, not the original.
    EXPECT_EQ(editorPaths.value(1), path("saved/edited.dcp"));
}

TEST_F(WorkProfileEdit, CancelledEditKeepsThePathAndEmitsOnce)
{
    auto d = dialog(path("camera/tone.dcp"));
    QSignalSpy changed(d.get(), &kVR_Tarvel_WorkProfileDialog::signalChanged);
    // A rejected run still emits once. Since the lambda records nothing there, editorPaths lists
    // only the later accepted run.
    scripted.onExec = [](QDialog *) { return int(QDialog::Rejected); };
    child<QPushButton>(d.get(), "pbnEditProfile")->click();
    EXPECT_EQ(scripted.count("exec"), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(bytes.isEmpty());
    pressOkInEditor();
    child<QPushButton>(d.get(), "pbnEditProfile")->click();
    EXPECT_EQ(editorPaths, QStringList{path("camera/tone.dcp")});
}

// A stored path that does not open disables Edit. Should the file vanish
// after the choice, the editor opens on no profile and refuses to save it, so
// nothing is written and the dialog keeps its path.
TEST_F(WorkProfileEdit, MissingProfileIsNeverSavedAndThePathStays)
{
    auto d = dialog(path("camera/missing.dcp"));
    auto *edit = child<QPushButton>(d.get(), "pbnEditProfile");
    EXPECT_FALSE(edit->isEnabled());
    QSignalSpy changed(d.get(), &kVR_Tarvel_WorkProfileDialog::signalChanged);
    pressOkInEditor();
    scripted.fileAnswers.enqueue(path("saved/empty"));
    // The slot is invoked directly because the disabled button cannot be clicked.
    ASSERT_TRUE(QMetaObject::invokeMethod(d.get(), "catchClickedEditProfile"));

    ASSERT_EQ(scripted.count("exec"), 1);
    ASSERT_EQ(bytesWhileRunning.size(), 1);
    // The editor receives no bytes, warns once, and writes nothing into the saved folder.
    EXPECT_TRUE(bytesWhileRunning[0].isEmpty());
    EXPECT_EQ(scripted.count("showWarning"), 1);
    EXPECT_FALSE(QFileInfo::exists(path("saved/empty.dcp")));
    EXPECT_TRUE(QDir(path("saved")).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_FALSE(edit->isEnabled());
    // The next run opens the same path again.
    ASSERT_TRUE(QMetaObject::invokeMethod(d.get(), "catchClickedEditProfile"));
    EXPECT_EQ(editorPaths, (QStringList{path("camera/missing.dcp"), path("camera/missing.dcp")}));
}

TEST_F(WorkProfileEdit, EditorThatIsNotReadyIsNotShown)
{
    // An ICC working space has no curves this program edits.
    auto d = dialog(installed("alpha-rgb.icc"));
    QSignalSpy changed(d.get(), &kVR_Tarvel_WorkProfileDialog::signalChanged);
    // For an ICC working space the editor is never shown, yet the slot still emits once and the
    // path is unchanged.
    ASSERT_TRUE(QMetaObject::invokeMethod(d.get(), "catchClickedEditProfile"));
    EXPECT_EQ(scripted.count("exec"), 0);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_EQ(d->workProfilePath(), installed("alpha-rgb.icc"));
}

TEST_F(WorkProfileEdit, ChangesFromElsewhereAreNotPassedOn)
{
    auto d = dialog(path("camera/tone.dcp"));
    QSignalSpy changed(d.get(), &kVR_Tarvel_WorkProfileDialog::signalChanged);
    // Without an editor run of its own, an edited-profile notice is not passed on as a change.
    ASSERT_TRUE(QMetaObject::invokeMethod(d.get(), "catchEditedProfile"));
    EXPECT_EQ(changed.count(), 0);
}

} // namespace

/*
 * Tests of the preferences dialog. Each test builds a kVR_Tarvel_PreferencesDialog over reset
 * settings and an empty raw-conversion cache, finds its widgets by object name, drives them as a
 * user would, and checks both the widgets and the stored settings. Message boxes, questions,
 * colour pickers and file pickers that the dialog opens go to ScriptedDialogs. It records each
 * request and returns the answers queued on it; when none is queued, the request counts as
 * cancelled or No. Gamut-warning refreshes are counted by the CountingApplication that main
 * builds.
 */
#include "CountingApplication.h"

#include "dialogs/ScriptedDialogs.h"
#include "engine/syntheticProfiles.h"

#include "app/core/kVR_Tarvel_Settings.h"
#include "dialogs/kVR_Tarvel_PreferencesDialog.h"
#include "engine/kVR_ColorProfileFolders.h"
#include "imagefiles/kVR_Tarvel_RawConvCache.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class PreferencesTest : public ::testing::Test
{
protected:
    // Destroying the settings singleton and emptying the store means each test's first settings()
    // call builds a new instance over no stored values. The cache is emptied too, because the
    // cleanup button's label and state come from its size.
    void SetUp() override
    {
        kVR_Tarvel_Settings::destroyInstance();
        QSettings store;
        store.clear();
        store.sync();
        kVR_Tarvel_RawConvCache::instance()->clear();
    }
    // The same reset runs afterwards, so no setting or cache file outlives the test that made it.
    void TearDown() override
    {
        kVR_Tarvel_Settings::destroyInstance();
        QSettings store;
        store.clear();
        store.sync();
        kVR_Tarvel_RawConvCache::instance()->clear();
    }
    // Tests and the dialog share this one instance, so a value set here before the dialog is built
    // is the value the dialog shows.
    kVR_Tarvel_Settings *settings() { return kVR_Tarvel_Settings::instance(); }
    ScriptedDialogs scripted;
    // Declared after scripted, so it is built after it and, since members are destroyed in reverse
    // order, destroyed before it.
    ScopedDialogs scope{&scripted};
};

// A missing widget is reported as a failure carrying its name, and the null pointer is still
// returned to the caller.
template <typename T> T *child(QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// The user picks item index of combo.
void activate(QComboBox *combo, int index)
{
    // setCurrentIndex alone does not emit activated, which Qt sends only for user choices, so the
    // signal is emitted by hand; the dialog's slots react to activated.
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

void touch(const QString &path, qint64 size = 0)
{
    // Creates or truncates the file, then resize sets its length to size without writing any data;
    // a failed assertion ends only this helper, not the calling test.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_TRUE(f.resize(size));
}

} // namespace

TEST_F(PreferencesTest, FormRowsAndFills)
{
    kVR_Tarvel_PreferencesDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Preferences Dialog");
    EXPECT_FALSE(child<QLabel>(dialog, "lblSpotListName")->isVisibleTo(&dialog));
    EXPECT_FALSE(child<QPushButton>(dialog, "pbnSpotListName")->isVisibleTo(&dialog));
    EXPECT_EQ(child<QLabel>(dialog, "stxSpotListName")->text(), "Default");
    EXPECT_EQ(child<QLabel>(dialog, "stxAppPathKVRInput")->text(), "<unspecified>");
    QComboBox *picker = child<QComboBox>(dialog, "cbbPickerRadius");
    // Item i shows a (2r+1) x (2r+1) square for its data radius r; for example, radius 8 gives 17
    // x 17.
    const QStringList texts = {"1 x 1", "3 x 3", "5 x 5", "9 x 9", "17 x 17", "33 x 33", "65 x 65"};
    const int radii[] = {0, 1, 2, 4, 8, 16, 32};
    ASSERT_EQ(picker->count(), texts.size());
    for (int i = 0; i < picker->count(); ++i) {
        EXPECT_EQ(picker->itemText(i), texts[i]);
        EXPECT_EQ(picker->itemData(i).toInt(), radii[i]);
    }
}

TEST_F(PreferencesTest, PickerRadiusNotInTheTable)
{
    // Radius 3 has no item, so the combo falls back to the first item, yet the stored 3 stays
    // until the user picks an item.
    settings()->setPickerRadius(3);
    kVR_Tarvel_PreferencesDialog dialog;
    QComboBox *picker = child<QComboBox>(dialog, "cbbPickerRadius");
    EXPECT_EQ(picker->currentText(), "1 x 1");
    EXPECT_EQ(settings()->pickerRadius(), 3);
    // Item 3 carries radius 4, which replaces the stored 3.
    activate(picker, 3);
    EXPECT_EQ(settings()->pickerRadius(), 4);
    activate(picker, 0);
    EXPECT_EQ(settings()->pickerRadius(), 0);
    emit picker->activated(99); // outside the items
    EXPECT_EQ(settings()->pickerRadius(), 0);

    // Radius 16 is item 5, so a new dialog opens showing 33 x 33.
    settings()->setPickerRadius(16);
    kVR_Tarvel_PreferencesDialog again;
    EXPECT_EQ(child<QComboBox>(again, "cbbPickerRadius")->currentText(), "33 x 33");
}

TEST_F(PreferencesTest, LanguageCodesOfAFolder)
{
    QTemporaryDir dir;
    struct Case
    {
        QStringList files;
        QStringList codes; // sorted
    };
    // In the third case only ja passes: xx, the other_ prefix, the .ts suffix and the upper-case
    // EN are all left out.
    const Case cases[] = {
        {{}, {}},
        {{"tarvel_en.qm", "tarvel_de.qm"}, {"de", "en"}},
        {{"tarvel_xx.qm", "tarvel_ja.qm", "other_fr.qm", "tarvel_it.ts", "tarvel_EN.qm"}, {"ja"}},
        {{"tarvel_zh.qm", "tarvel_ru.qm", "tarvel_es.qm", "tarvel_fr.qm"}, {"es", "fr", "ru", "zh"}},
    };
    for (const Case &c : cases) {
        // removeRecursively deletes the folder itself, so mkpath makes it again and each case
        // starts from an empty folder.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        for (const QString &f : c.files)
            touch(dir.path() + "/" + f);
        QStringList codes = kVR_Tarvel_PreferencesDialog::languageCodes(dir.path());
        // Sorted because the order that languageCodes returns is not part of what is checked.
        codes.sort();
        EXPECT_EQ(codes, c.codes) << c.files.join(' ').toStdString();
    }
    // A folder named like a translation is no translation.
    QDir(dir.path()).mkdir("tarvel_de.qm");
    EXPECT_FALSE(kVR_Tarvel_PreferencesDialog::languageCodes(dir.path()).contains("de"));
}

TEST_F(PreferencesTest, ChoosingALanguage)
{
    QTemporaryDir dir;
    // Four files are written, but xx is not offered, so the combo holds three items.
    for (const char *f : {"tarvel_en.qm", "tarvel_ja.qm", "tarvel_de.qm", "tarvel_xx.qm"})
        touch(dir.path() + "/" + f);
    settings()->setLanguage("en");
    kVR_Tarvel_PreferencesDialog dialog;
    dialog.fillLanguages(dir.path());
    QComboBox *combo = child<QComboBox>(dialog, "language_CBB");
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentData().toString(), "en");

    activate(combo, combo->findData("en")); // the stored one: no notice
    EXPECT_EQ(scripted.count("information"), 0);

    // A different language is stored at once and announced by a notice written in the newly chosen
    // language, with the dialog as its parent.
    activate(combo, combo->findData("ja"));
    EXPECT_EQ(settings()->language(), "ja");
    ASSERT_EQ(scripted.count("information"), 1);
    EXPECT_EQ(scripted.last("information")->caption, QStringLiteral("Language Changed"));
    EXPECT_EQ(scripted.last("information")->parent, &dialog);
    EXPECT_EQ(scripted.last("information")->where,
              QString::fromUtf8("変更された言語は、次回のプログラム開始後に適用されます。"));

    activate(combo, combo->findData("de"));
    EXPECT_EQ(scripted.last("information")->where,
              QString::fromUtf8("Die Spracheinstellungen werden beim nächsten "
                                "Programmstart übernommen."));
    EXPECT_EQ(scripted.last("information")->caption, QStringLiteral("Language Changed"));
    // Items show language names and carry the code as item data.
    EXPECT_EQ(combo->itemText(combo->findData("de")), "German");

    // A stored language without a file: "en" is chosen; without "en" the first.
    settings()->setLanguage("fr");
    // fillLanguages can run again on the same dialog; it refills the combo and selects from the
    // stored language again.
    dialog.fillLanguages(dir.path());
    EXPECT_EQ(combo->currentData().toString(), "en");
    QFile::remove(dir.path() + "/tarvel_en.qm");
    dialog.fillLanguages(dir.path());
    // With tarvel_en.qm removed and fr still without a file, the first item is chosen.
    EXPECT_EQ(combo->currentIndex(), 0);

    // No translations at all: nothing to choose.
    QTemporaryDir empty;
    dialog.fillLanguages(empty.path());
    EXPECT_EQ(combo->count(), 0);
    EXPECT_EQ(combo->currentIndex(), -1);
}

TEST_F(PreferencesTest, RestartNoticesVerbatim)
{
    EXPECT_EQ(kVR_Tarvel_PreferencesDialog::restartNotice("fr"),
              QString::fromUtf8("Le changement de langue prendra effet après le "
                                "prochain démarrage du programme."));
    EXPECT_EQ(kVR_Tarvel_PreferencesDialog::restartNotice("zh"),
              QString::fromUtf8("更改后的语言将在程序下次启动后生效。"));
    // A code that has no notice gives an empty string.
    EXPECT_EQ(kVR_Tarvel_PreferencesDialog::restartNotice("xx"), QString());
}

TEST_F(PreferencesTest, CacheButtonBySparseFiles)
{
    const QString folder = kVR_Tarvel_RawConvCache::instance()->folderPath();
    QDir().mkpath(folder);
    struct Case
    {
        qint64 size;
        QString text;
        bool enabled;
    };
    // The label shows bytes divided by 1,000,000 to one decimal, so 512345678 reads 512.3. The
    // button is enabled only above 500,000,000 bytes: exactly 500000000 stays disabled and one
    // byte more enables it.
    const Case cases[] = {
        {0, "Cleanup Oldest (now 0.0 MByte used)", false},
        {500000000, "Cleanup Oldest (now 500.0 MByte used)", false},
        {500000001, "Cleanup Oldest (now 500.0 MByte used)", true},
        {512345678, "Cleanup Oldest (now 512.3 MByte used)", true},
    };
    for (const Case &c : cases) {
        // Each case starts from an emptied cache, and the folder is made again before the file
        // goes in.
        kVR_Tarvel_RawConvCache::instance()->clear();
        QDir().mkpath(folder);
        if (c.size > 0)
            touch(folder + "/" + QString(40, 'a'), c.size);
        // The dialog is built after the file exists, so it sees this case's size.
        kVR_Tarvel_PreferencesDialog dialog;
        QPushButton *cleanup = child<QPushButton>(dialog, "pbnCleanupRawConvCache");
        EXPECT_EQ(cleanup->text(), c.text) << c.size;
        EXPECT_EQ(cleanup->isEnabled(), c.enabled) << c.size;
    }
}

TEST_F(PreferencesTest, CleanupAndClearTheCache)
{
    const QString folder = kVR_Tarvel_RawConvCache::instance()->folderPath();
    QDir().mkpath(folder);
    // Two 300 MB files make 600 MB, which is above the 500 MB mark, so cleanup starts enabled.
    touch(folder + "/" + QString(40, 'a'), 300000000);
    touch(folder + "/" + QString(40, 'b'), 300000000);
    kVR_Tarvel_PreferencesDialog dialog;
    QPushButton *cleanup = child<QPushButton>(dialog, "pbnCleanupRawConvCache");
    EXPECT_TRUE(cleanup->isEnabled());
    // Cleanup removes files until at most 500 MB remain, here leaving one 300 MB file, and then
    // the button is disabled.
    cleanup->click();
    EXPECT_LE(kVR_Tarvel_RawConvCache::instance()->usedBytes(), 500000000);
    EXPECT_FALSE(cleanup->isEnabled());

    const std::int64_t before = kVR_Tarvel_RawConvCache::instance()->usedBytes();
    ASSERT_GT(before, 0);
    child<QPushButton>(dialog, "pbnClearRawConvCache")->click(); // answered No
    ASSERT_EQ(scripted.count("question"), 1);
    EXPECT_EQ(scripted.last("question")->caption, "Clear Raw Conversion Cache");
    EXPECT_EQ(scripted.last("question")->where,
              "Do you want to remove ALL cached raw conversions?");
    EXPECT_EQ(kVR_Tarvel_RawConvCache::instance()->usedBytes(), before);

    // A queued Yes lets the clear go ahead: every cached byte is removed and the cleanup label is
    // refreshed to 0.0.
    scripted.questionAnswers << true;
    child<QPushButton>(dialog, "pbnClearRawConvCache")->click();
    EXPECT_EQ(kVR_Tarvel_RawConvCache::instance()->usedBytes(), 0);
    EXPECT_EQ(cleanup->text(), "Cleanup Oldest (now 0.0 MByte used)");
}

TEST_F(PreferencesTest, GamutWarningColour)
{
    // The dialog shows the colour as the button's background style and leaves the button's text
    // empty.
    settings()->setGamutWarningColor(qRgb(10, 20, 30));
    kVR_Tarvel_PreferencesDialog dialog;
    QPushButton *button = child<QPushButton>(dialog, "pbnGamutWarnColor");
    EXPECT_EQ(button->styleSheet(), "background-color: rgb(10,20,30);");
    EXPECT_TRUE(button->text().isEmpty());
    CountingApplication *app = CountingApplication::instance();
    // Counts are compared with this start value, because the application object lives for the
    // whole test run.
    const int updates = app->gamutWarningUpdates;

    button->click(); // cancelled
    ASSERT_EQ(scripted.count("color"), 1);
    EXPECT_EQ(scripted.last("color")->caption, "Choose Gamut Warning Color");
    // The picker opens on the current colour, given as its #rrggbb name.
    EXPECT_EQ(scripted.last("color")->where, QColor(10, 20, 30).name());
    scripted.colorAnswers << QColor(10, 20, 30); // the same colour
    // Picking the colour already stored is no change, so no refresh is asked for.
    button->click();
    EXPECT_EQ(app->gamutWarningUpdates, updates);

    scripted.colorAnswers << QColor(200, 0, 100);
    button->click();
    // The mask keeps red, green and blue and drops the alpha byte that qRgb sets: 200, 0 and 100
    // are 0xC8, 0x00 and 0x64.
    EXPECT_EQ(settings()->gamutWarningColor() & 0xFFFFFFu, 0xC80064u);
    EXPECT_EQ(button->styleSheet(), "background-color: rgb(200,0,100);");
    EXPECT_EQ(app->gamutWarningUpdates, updates + 1);
}

TEST_F(PreferencesTest, InputApplicationPath)
{
    kVR_Tarvel_PreferencesDialog dialog;
    QPushButton *choose = child<QPushButton>(dialog, "pbnAppPathKVRInput");
    choose->click(); // cancelled
    ASSERT_EQ(scripted.count("open"), 1);
    EXPECT_EQ(scripted.last("open")->filter, "Applications (*)");
    EXPECT_EQ(scripted.last("open")->caption, "Choose application Corvane input");
    EXPECT_EQ(settings()->appPathKVRInput(), QString());

    scripted.fileAnswers << "/opt/tools/profiler";
    choose->click();
    // The full path is stored, but the label shows only the file name.
    EXPECT_EQ(settings()->appPathKVRInput(), "/opt/tools/profiler");
    EXPECT_EQ(child<QLabel>(dialog, "stxAppPathKVRInput")->text(), "profiler");
    choose->click(); // starts at the stored path, cancelled
    EXPECT_EQ(scripted.last("open")->where, "/opt/tools/profiler");
    EXPECT_EQ(settings()->appPathKVRInput(), "/opt/tools/profiler");
}

TEST_F(PreferencesTest, MakerProfilesOnly)
{
    settings()->setUseKVRProfilesOnly(true);
    kVR_Tarvel_PreferencesDialog dialog;
    QCheckBox *box = child<QCheckBox>(dialog, "cbxUseKVRProfilesOnly");
    EXPECT_TRUE(box->isChecked());
    // Each click toggles both the box and the stored setting.
    box->click();
    EXPECT_FALSE(settings()->useKVRProfilesOnly());
    box->click();
    EXPECT_TRUE(settings()->useKVRProfilesOnly());
}

TEST_F(PreferencesTest, DefaultProfileCombos)
{
    // Camera profiles come from kVR_Color_cameraProfileFolder and ICC profiles from color/icc
    // under XDG_DATA_HOME; both folders lie outside any temporary folder, so the test removes what
    // it wrote at the end.
    const QString cameraFolder = kVR_Color_cameraProfileFolder();
    const QString iccFolder = qEnvironmentVariable("XDG_DATA_HOME") + "/color/icc";
    ASSERT_FALSE(cameraFolder.isEmpty());
    QDir().mkpath(cameraFolder);
    QDir().mkpath(iccFolder);
    const QByteArray dcp = QByteArray("IIRC") + QByteArray::fromHex("08000000") + QByteArray(2, '\0');
    for (const char *name : {"Alpha.dcp", "Beta.dcp"}) {
        QFile f(cameraFolder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dcp);
    }
    {
        QFile f(iccFolder + "/press.icc");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The profile written here is expected to appear in the CMYK combo.
        f.write(syntheticprofiles::pressProfile(0.02));
    }
    // Stored as an absolute path, so the dialog can select Beta from it.
    settings()->setDefaultDCPProfilePath(QDir(cameraFolder).absoluteFilePath("Beta.dcp"));
    // A stored path to a file that no combo lists.
    settings()->setDefaultImgMultiChProfilePath("/not/listed.icc");
    kVR_Tarvel_PreferencesDialog dialog;

    QComboBox *dcpCombo = child<QComboBox>(dialog, "cbbDefaultDCP");
    ASSERT_EQ(dcpCombo->count(), 2);
    // Items show the file names without the .dcp suffix.
    EXPECT_EQ(dcpCombo->itemText(0), "Alpha");
    EXPECT_EQ(dcpCombo->currentText(), "Beta");
    activate(dcpCombo, 0);
    EXPECT_EQ(QFileInfo(settings()->defaultDCPProfilePath()).fileName(), "Alpha.dcp");

    QComboBox *cmyk = child<QComboBox>(dialog, "cbbDefaultImgCMYK");
    int found = -1;
    // The ICC folder may hold other profiles, so press.icc is found by the file name in each
    // item's data.
    for (int i = 0; i < cmyk->count(); ++i)
        if (QFileInfo(cmyk->itemData(i).toString()).fileName() == "press.icc")
            found = i;
    ASSERT_GE(found, 0);
    activate(cmyk, found);
    EXPECT_EQ(QFileInfo(settings()->defaultImgCMYKProfilePath()).fileName(), "press.icc");

    // Empty lists leave their combos empty; the slots see no valid index.
    QComboBox *multi = child<QComboBox>(dialog, "cbbDefaultImgMultiCh");
    EXPECT_EQ(multi->count(), 0);
    emit multi->activated(0);
    EXPECT_EQ(settings()->defaultImgMultiChProfilePath(), "/not/listed.icc");
    QDir(cameraFolder).removeRecursively();
    QFile::remove(iccFolder + "/press.icc");
}

/*
 * Builds the application preferences dialog and writes each setting to the settings singleton as
 * soon as its control is used. The constructor sets up the form, connects each control, fills the
 * combos (default profiles, picker areas, languages from the Resources folder), then selects the
 * stored values and shows the read-only texts. Filling must come before selecting, because
 * selection looks items up by their data. Default-profile combos carry file paths as item data,
 * the picker combo a radius and the language combo a code. The anonymous namespace holds the
 * language and picker tables and the combo logic shared by the four default-profile combos.
 */
#include "kVR_Tarvel_PreferencesDialog.h"

#include "kVR_Tarvel_Dialogs.h"
#include "ui_kVR_Tarvel_PreferencesDialog.h"

#include "app/core/kVR_Tarvel_Application.h"
#include "app/core/kVR_Tarvel_Settings.h"
#include "engine/kVR_ColorInstalledProfiles.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorProfileIF.h"
#include "engine/kVR_ColorSignatures.h"
#include "imagefiles/kVR_Tarvel_RawConvCache.h"

#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <memory>

namespace {

// One offered translation: the code found in its file name, its name marked for translation, and a
// restart notice written in that language.
struct Language
{
    const char *code;
    const char *name;
    const char *notice;
};

// The names are translated where they are shown; the notices are shown as
// they stand, each in its own language, below a title in the program's.
const Language languages[] = {
    {"en", QT_TRANSLATE_NOOP("kVR_Tarvel_PreferencesDialog", "English"),
     "The changed language will take effect after the next start of the program."},
    {"de", QT_TRANSLATE_NOOP("kVR_Tarvel_PreferencesDialog", "German"),
     "Die Spracheinstellungen werden beim nächsten Programmstart übernommen."},
    {"fr", QT_TRANSLATE_NOOP("kVR_Tarvel_PreferencesDialog", "French"),
     "Le changement de langue prendra effet après le prochain démarrage du programme."},
    {"it", QT_TRANSLATE_NOOP("kVR_Tarvel_PreferencesDialog", "Italian"),
     "Il cambio di lingua avrà effetto dopo il prossimo avvio del programma."},
    {"es", QT_TRANSLATE_NOOP("kVR_Tarvel_PreferencesDialog", "Spanish"),
     "El cambio de idioma tendrá efecto después del próximo inicio del programa."},
    {"ja", QT_TRANSLATE_NOOP("kVR_Tarvel_PreferencesDialog", "Japanese"),
     "変更された言語は、次回のプログラム開始後に適用されます。"},
    {"ru", QT_TRANSLATE_NOOP("kVR_Tarvel_PreferencesDialog", "Russian"),
     "Измененный язык вступит в силу после следующего запуска программы."},
    {"zh", QT_TRANSLATE_NOOP("kVR_Tarvel_PreferencesDialog", "Chinese"),
     "更改后的语言将在程序下次启动后生效。"},
};

// Linear search by exact code. It returns null for a code not in the table, which is how
// languageCodes drops .qm files of unlisted languages and why the name and notice come back empty.
const Language *findLanguage(const QString &code)
{
    for (const Language &l : languages)
        if (code == QLatin1String(l.code))
            return &l;
    return nullptr;
}

// A picker size label and its radius; the side is 2 * radius + 1, e.g. radius 4 gives 9 x 9.
struct PickerArea
{
    const char *text;
    int radius;
};

// The radius is stored as item data and saved as the setting; the text is shown untranslated.
const PickerArea pickerAreas[] = {{"1 x 1", 0},   {"3 x 3", 1},   {"5 x 5", 2},  {"9 x 9", 4},
                                  {"17 x 17", 8}, {"33 x 33", 16}, {"65 x 65", 32}};

// Appends the entries of a list; a separator first when the combo already
// has items and the list has some.
void addGroup(QComboBox *combo, const kVR_ColorProfileList &list)
{
    // An empty list adds nothing, not even a separator, so a group with no profiles leaves no
    // doubled separator.
    if (list.isEmpty())
        return;
    // The separator goes at the end, between the previous group and this one; the first group gets
    // none before it.
    if (combo->count() > 0)
        combo->insertSeparator(combo->count());
    // Each item shows the entry's name and carries its path as data, which selectPath and
    // storeActivatedPath look up.
    for (const kVR_ColorProfileListEntry &e : list)
        combo->addItem(e.name, e.path);
}

// The built-in default profile of a colour space as a one-entry list, when
// its file opens as a valid profile.
kVR_ColorProfileList builtInDefault(std::uint32_t colorSpace)
{
    kVR_ColorProfileList list;
    // An empty path gives an empty list and so no built-in group in the combo.
    const QString path = kVR_Tarvel_Application::defaultProfilePath(colorSpace, true);
    if (path.isEmpty())
        return list;
    // The unique_ptr deletes the opened profile on return; a null or invalid profile leaves the
    // list empty.
    std::unique_ptr<kVR_ColorProfileIF> profile(kVR_Color_profileFromFile(path));
    if (profile && profile->isValid())
        list.insertSorted(profile->description(), profile->filePath());
    return list;
}

void selectPath(QComboBox *combo, const QString &stored)
{
    // An empty or unmatched path leaves the combo at its current item, which after filling is the
    // first one.
    if (stored.isEmpty())
        return;
    const int i = combo->findData(stored);
    if (i >= 0)
        combo->setCurrentIndex(i);
}

// Stores the path of item index of a default-profile combo when it is not
// empty and differs from the stored one; nothing for an index outside the
// items.
void storeActivatedPath(const QComboBox *combo, int index, QString (kVR_Tarvel_Xml::*stored)() const,
                        void (kVR_Tarvel_Xml::*store)(const QString &))
{
    // A -1 or out-of-range index stores nothing.
    if (index < 0 || index >= combo->count())
        return;
    const QString path = combo->itemData(index).toString();
    // stored and store are a getter and setter pair of kVR_Tarvel_Xml, called through member
    // pointers on the settings singleton.
    kVR_Tarvel_Settings *settings = kVR_Tarvel_Settings::instance();
    // Comparing first avoids rewriting an unchanged value; an item without data, such as a
    // separator, gives an empty path and is skipped.
    if (!path.isEmpty() && path != (settings->*stored)())
        (settings->*store)(path);
}

} // namespace

// ui is created here and deleted in the destructor.
kVR_Tarvel_PreferencesDialog::kVR_Tarvel_PreferencesDialog(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), ui(new Ui::kVR_Tarvel_PreferencesDialog)
{
    ui->setupUi(this);
    ui->lblSpotListName->hide();
    ui->stxSpotListName->hide();
    ui->pbnSpotListName->hide();
    // Keeps the form's button text as a template. refreshCacheButton fills its %1 with the cache
    // size on every call, which would no longer work if the text were read back from the button
    // after the first fill.
    cleanupButtonText = ui->pbnCleanupRawConvCache->text();

    using Self = kVR_Tarvel_PreferencesDialog;
    // activated is emitted only on a user's choice, not on the setCurrentIndex calls below, so
    // selecting the stored values writes nothing back.
    const auto activated = QOverload<int>::of(&QComboBox::activated);
    connect(ui->language_CBB, activated, this, &Self::catchActivatedLanguage);
    connect(ui->cbbDefaultDCP, activated, this, &Self::catchActivatedDefaultDCP);
    connect(ui->cbbDefaultImgRGB, activated, this, &Self::catchActivatedDefaultImgRGB);
    connect(ui->cbbDefaultImgCMYK, activated, this, &Self::catchActivatedDefaultImgCMYK);
    connect(ui->cbbDefaultImgMultiCh, activated, this, &Self::catchActivatedDefaultImgMultiCh);
    connect(ui->cbbPickerRadius, activated, this, &Self::catchActivatedPickerRadius);
    connect(ui->pbnAppPathKVRInput, &QPushButton::clicked, this, &Self::catchChooseAppPathKVRInput);
    connect(ui->pbnGamutWarnColor, &QPushButton::clicked, this, &Self::catchChooseGamutWarnColor);
    connect(ui->pbnSpotListName, &QPushButton::clicked, this, &Self::catchChooseSpotList);
    connect(ui->pbnCleanupRawConvCache, &QPushButton::clicked, this,
            &Self::catchClickedCleanupRawConvCache);
    connect(ui->pbnClearRawConvCache, &QPushButton::clicked, this,
            &Self::catchClickedClearRawConvCache);
    connect(ui->cbxUseKVRProfilesOnly, &QCheckBox::clicked, this,
            &Self::catchClickedUseKVRProfilesOnly);

    // The combos are filled before the stored values are selected, since selection needs the
    // items.
    fillDefaultProfiles();
    fillPickerRadius();
    fillLanguages(kVR_Tarvel_Application::resourcesPath());

    kVR_Tarvel_Settings *settings = kVR_Tarvel_Settings::instance();
    selectPath(ui->cbbDefaultDCP, settings->defaultDCPProfilePath());
    selectPath(ui->cbbDefaultImgRGB, settings->defaultImgRGBProfilePath());
    selectPath(ui->cbbDefaultImgCMYK, settings->defaultImgCMYKProfilePath());
    selectPath(ui->cbbDefaultImgMultiCh, settings->defaultImgMultiChProfilePath());
    paintGamutButton();
    // A stored radius with no matching item falls back to the 1 x 1 item, which has radius 0.
    const int radius = ui->cbbPickerRadius->findData(settings->pickerRadius());
    ui->cbbPickerRadius->setCurrentIndex(radius >= 0 ? radius : ui->cbbPickerRadius->findData(0));
    showAppPath();
    refreshCacheButton();
    showSpotListName();
    // setChecked does not emit clicked, so showing the stored flag does not write it back.
    ui->cbxUseKVRProfilesOnly->setChecked(settings->useKVRProfilesOnly());
}

kVR_Tarvel_PreferencesDialog::~kVR_Tarvel_PreferencesDialog()
{
    delete ui;
}

QStringList kVR_Tarvel_PreferencesDialog::languageCodes(const QString &folder)
{
    QStringList codes;
    // An empty folder yields no codes; QDir of an empty path would otherwise list the current
    // directory.
    if (folder.isEmpty())
        return codes;
    // Unsorted keeps the file system's order, which becomes the order of the language combo.
    const QStringList files = QDir(folder).entryList(QStringList() << "tarvel_*.qm", QDir::Files,
                                                     QDir::Unsorted);
    // The capture is the part after tarvel_. For example, tarvel_de.qm gives de, which is kept
    // because de is in the table.
    static const QRegularExpression pattern("tarvel_(\\w+).qm");
    for (const QString &file : files) {
        const QRegularExpressionMatch match = pattern.match(file);
        if (match.hasMatch() && findLanguage(match.captured(1)))
            codes << match.captured(1);
    }
    return codes;
}

QString kVR_Tarvel_PreferencesDialog::languageName(const QString &code)
{
    const Language *l = findLanguage(code);
    // tr translates the marked name in this class's context, the same context the
    // QT_TRANSLATE_NOOP marks use.
    return l ? tr(l->name) : QString();
}

QString kVR_Tarvel_PreferencesDialog::restartNotice(const QString &code)
{
    const Language *l = findLanguage(code);
    // fromUtf8 because several notices hold non-Latin text.
    return l ? QString::fromUtf8(l->notice) : QString();
}

void kVR_Tarvel_PreferencesDialog::fillLanguages(const QString &folder)
{
    // Clearing first lets this run again with another folder without duplicating items.
    ui->language_CBB->clear();
    const QString stored = kVR_Tarvel_Settings::instance()->language();
    for (const QString &code : languageCodes(folder))
        ui->language_CBB->addItem(languageName(code), code);
    // The fallback order is the stored code, then en, then the first item. With no items, current
    // stays -1 and the combo shows nothing.
    int current = ui->language_CBB->findData(stored);
    if (current < 0)
        current = ui->language_CBB->findData(QStringLiteral("en"));
    if (current < 0 && ui->language_CBB->count() > 0)
        current = 0;
    ui->language_CBB->setCurrentIndex(current);
}

void kVR_Tarvel_PreferencesDialog::fillDefaultProfiles()
{
    ui->cbbDefaultDCP->clear();
    // Camera profiles are requested with an empty signature set, with no built-in default before
    // them.
    addGroup(ui->cbbDefaultDCP, kVR_Color_installedCameraProfiles(kVR_ColorSignatureSet()));

    // The RGB combo lists the built-in default, then installed input profiles, then working
    // profiles, with a separator between non-empty groups.
    const kVR_ColorSignatureSet rgb{kVR_Color_sigRgb};
    ui->cbbDefaultImgRGB->clear();
    addGroup(ui->cbbDefaultImgRGB, builtInDefault(kVR_Color_sigRgb));
    addGroup(ui->cbbDefaultImgRGB, kVR_Color_installedInputProfiles(rgb));
    addGroup(ui->cbbDefaultImgRGB, kVR_Color_installedWorkProfiles(rgb));

    ui->cbbDefaultImgCMYK->clear();
    addGroup(ui->cbbDefaultImgCMYK, builtInDefault(kVR_Color_sigCmyk));
    addGroup(ui->cbbDefaultImgCMYK,
             kVR_Color_installedOutputProfiles(kVR_ColorSignatureSet{kVR_Color_sigCmyk}));

    ui->cbbDefaultImgMultiCh->clear();
    // The multichannel combo lists installed output profiles with the signatures '4CLR' through
    // '8CLR' and has no built-in default.
    const kVR_ColorSignatureSet multi{kVR_Color_sig('4', 'C', 'L', 'R'),
                                      kVR_Color_sig('5', 'C', 'L', 'R'),
                                      kVR_Color_sig('6', 'C', 'L', 'R'),
                                      kVR_Color_sig('7', 'C', 'L', 'R'),
                                      kVR_Color_sig('8', 'C', 'L', 'R')};
    addGroup(ui->cbbDefaultImgMultiCh, kVR_Color_installedOutputProfiles(multi));
}

void kVR_Tarvel_PreferencesDialog::fillPickerRadius()
{
    // Each item carries its radius as data, which the constructor and catchActivatedPickerRadius
    // look up.
    ui->cbbPickerRadius->clear();
    for (const PickerArea &area : pickerAreas)
        ui->cbbPickerRadius->addItem(QString::fromLatin1(area.text), area.radius);
}

void kVR_Tarvel_PreferencesDialog::paintGamutButton()
{
    // Only red, green and blue go into the style sheet, so the stored alpha has no effect on the
    // button.
    const QColor color = QColor::fromRgba(kVR_Tarvel_Settings::instance()->gamutWarningColor());
    ui->pbnGamutWarnColor->setStyleSheet(QStringLiteral("background-color: rgb(%1,%2,%3);")
                                             .arg(color.red())
                                             .arg(color.green())
                                             .arg(color.blue()));
}

void kVR_Tarvel_PreferencesDialog::showAppPath()
{
    const QString path = kVR_Tarvel_Settings::instance()->appPathKVRInput();
    // Only the file name of the stored path is shown; an empty setting shows a translated
    // placeholder.
    ui->stxAppPathKVRInput->setText(path.isEmpty()
                                        ? tr("<unspecified>", "Path to Corvane input application")
                                        : QFileInfo(path).fileName());
}

void kVR_Tarvel_PreferencesDialog::showSpotListName()
{
    const QString name = kVR_Tarvel_Settings::instance()->spotListName();
    // baseName drops the folder and every suffix; an empty name shows a translated Default.
    ui->stxSpotListName->setText(name.isEmpty() ? tr("Default") : QFileInfo(name).baseName());
}

void kVR_Tarvel_PreferencesDialog::refreshCacheButton()
{
    kVR_Tarvel_RawConvCache *cache = kVR_Tarvel_RawConvCache::instance();
    const std::int64_t used = cache->usedBytes();
    // Bytes are shown as decimal megabytes with one decimal place, e.g. 12345678 bytes shows 12.3.
    ui->pbnCleanupRawConvCache->setText(
        cleanupButtonText.arg(QString::number(double(used) / 1000000.0, 'f', 1)));
    // The cleanup button is enabled only while the cache uses more than its maximum.
    ui->pbnCleanupRawConvCache->setEnabled(used > std::int64_t(kVR_Tarvel_RawConvCache::maxBytes()));
}

void kVR_Tarvel_PreferencesDialog::catchActivatedLanguage(int)
{
    // The combo is taken from sender(); a call that did not come from a combo signal does nothing.
    QComboBox *combo = qobject_cast<QComboBox *>(sender());
    if (!combo)
        return;
    const QString code = combo->currentData().toString();
    kVR_Tarvel_Settings *settings = kVR_Tarvel_Settings::instance();
    // Choosing the current language again writes nothing and shows no notice.
    if (code == settings->language())
        return;
    settings->setLanguage(code);
    // The notice is shown in the newly chosen language, below a caption in the current one.
    kVR_Tarvel_Dialogs::instance()->information(this, tr("Language Changed", "Dialog caption"),
                                                restartNotice(code));
}

void kVR_Tarvel_PreferencesDialog::catchActivatedDefaultDCP(int index)
{
    storeActivatedPath(ui->cbbDefaultDCP, index, &kVR_Tarvel_Xml::defaultDCPProfilePath,
                       &kVR_Tarvel_Xml::setDefaultDCPProfilePath);
}

void kVR_Tarvel_PreferencesDialog::catchActivatedDefaultImgRGB(int index)
{
    storeActivatedPath(ui->cbbDefaultImgRGB, index, &kVR_Tarvel_Xml::defaultImgRGBProfilePath,
                       &kVR_Tarvel_Xml::setDefaultImgRGBProfilePath);
}

void kVR_Tarvel_PreferencesDialog::catchActivatedDefaultImgCMYK(int index)
{
    storeActivatedPath(ui->cbbDefaultImgCMYK, index, &kVR_Tarvel_Xml::defaultImgCMYKProfilePath,
                       &kVR_Tarvel_Xml::setDefaultImgCMYKProfilePath);
}

void kVR_Tarvel_PreferencesDialog::catchActivatedDefaultImgMultiCh(int index)
{
    storeActivatedPath(ui->cbbDefaultImgMultiCh, index,
                       &kVR_Tarvel_Xml::defaultImgMultiChProfilePath,
                       &kVR_Tarvel_Xml::setDefaultImgMultiChProfilePath);
}

void kVR_Tarvel_PreferencesDialog::catchActivatedPickerRadius(int index)
{
    if (index < 0 || index >= ui->cbbPickerRadius->count())
        return;
    bool ok = false;
    const int radius = ui->cbbPickerRadius->itemData(index).toInt(&ok);
    kVR_Tarvel_Settings *settings = kVR_Tarvel_Settings::instance();
    // Only a valid, non-negative radius that differs from the stored one is written.
    if (ok && radius >= 0 && radius != settings->pickerRadius())
        settings->setPickerRadius(radius);
}

void kVR_Tarvel_PreferencesDialog::catchChooseAppPathKVRInput()
{
    kVR_Tarvel_Settings *settings = kVR_Tarvel_Settings::instance();
    QString start = settings->appPathKVRInput();
    // The file dialog starts at the stored application, or at the first standard applications
    // folder when none is stored.
    if (start.isEmpty()) {
        const QStringList locations
            = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
        if (!locations.isEmpty())
            start = locations.first();
    }
    // Programs on this platform have no common suffix: any file may be
    // chosen, and whether it can run is checked where it is started.
    const QString path = kVR_Tarvel_Dialogs::instance()->openFileName(
        this, tr("Choose application Corvane input"), start, QStringLiteral("Applications (*)"));
    // A cancelled dialog returns an empty path and leaves the setting unchanged.
    if (path.isEmpty())
        return;
    settings->setAppPathKVRInput(path);
    showAppPath();
}

void kVR_Tarvel_PreferencesDialog::catchChooseGamutWarnColor()
{
    kVR_Tarvel_Settings *settings = kVR_Tarvel_Settings::instance();
    const QColor stored = QColor::fromRgba(settings->gamutWarningColor());
    const QColor chosen = kVR_Tarvel_Dialogs::instance()->color(
        this, stored, tr("Choose Gamut Warning Color"));
    // A cancelled (invalid) colour, or one equal to the stored colour when alpha is ignored,
    // stores nothing.
    if (!chosen.isValid() || chosen.rgb() == stored.rgb())
        return;
    settings->setGamutWarningColor(chosen.rgb());
    paintGamutButton();
    // The running application refreshes its gamut warnings only when it is a
    // kVR_Tarvel_Application.
    if (auto *application = qobject_cast<kVR_Tarvel_Application *>(QCoreApplication::instance()))
        application->updateGamutWarning();
}

void kVR_Tarvel_PreferencesDialog::catchChooseSpotList()
{
}

void kVR_Tarvel_PreferencesDialog::catchClickedCleanupRawConvCache()
{
    kVR_Tarvel_RawConvCache::instance()->cleanupOldestByFileSize();
    // Refreshing afterwards makes the size text and the enabled state match the cache.
    refreshCacheButton();
}

void kVR_Tarvel_PreferencesDialog::catchClickedClearRawConvCache()
{
    // Clearing removes everything and so asks first; cleanup does not ask.
    if (!kVR_Tarvel_Dialogs::instance()->question(
            this, tr("Clear Raw Conversion Cache"),
            tr("Do you want to remove ALL cached raw conversions?")))
        return;
    kVR_Tarvel_RawConvCache::instance()->clear();
    refreshCacheButton();
}

void kVR_Tarvel_PreferencesDialog::catchClickedUseKVRProfilesOnly(bool isChecked)
{
    // Written on every click, without comparing against the stored value.
    kVR_Tarvel_Settings::instance()->setUseKVRProfilesOnly(isChecked);
}

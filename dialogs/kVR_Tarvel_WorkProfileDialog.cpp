/*
 * Runs the work-profile dialog. The radio buttons set the work type, the type picks which
 * installed profiles fill the profile combo, and the profile combo, intent combo and depth buttons
 * update the dialog's own copies of path, intent and depth. Every user change ends in
 * signalChanged(). m_workProfilePath survives each rebuild of the list and is used to reselect its
 * item, while isFilling keeps the rebuilds themselves from counting as user choices.
 */
#include "kVR_Tarvel_WorkProfileDialog.h"

#include "kVR_Tarvel_EditProfileDialog.h"
#include "kVR_Tarvel_ProfileDialogCommon.h"
#include "kVR_Tarvel_WorkProfileDialogForm.h"

#include "app/core/kVR_Tarvel_Application.h"
#include "engine/kVR_ColorInstalledProfiles.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorProfileFile.h"
#include "engine/kVR_ColorSignatures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

kVR_Tarvel_WorkProfileDialog::kVR_Tarvel_WorkProfileDialog(bool *showKVRProfilesOnly,
                                                           QByteArray *profileBytes,
                                                           const QString &workProfilePath,
                                                           int workRenderIntent, int wantBitDepth,
                                                           QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , ui(new Ui::kVR_Tarvel_WorkProfileDialog)
    , showKVRProfilesOnly(showKVRProfilesOnly)
    , profileBytes(profileBytes)
    , m_workProfilePath(workProfilePath)
    , m_workRenderIntent(workRenderIntent)
    , m_wantBitDepth(wantBitDepth)
{
    ui->setupUi(this);
    // Must come before updateTypeControls, because workType() reads these radio buttons to choose
    // the list; an empty or unreadable path ends up as RGB.
    checkWorkType(m_workProfilePath);

    for (QRadioButton *button : {ui->rdbMonitor, ui->rdbRGBSpace, ui->rdbLabSpace})
        connect(button, &QRadioButton::clicked, this,
                &kVR_Tarvel_WorkProfileDialog::catchClickedWorkType);
    connect(ui->rdbAutoBit, &QRadioButton::clicked, this,
            &kVR_Tarvel_WorkProfileDialog::catchClickedWantAutoBit);
    connect(ui->rdb8Bit, &QRadioButton::clicked, this,
            &kVR_Tarvel_WorkProfileDialog::catchClickedWant8Bit);
    connect(ui->rdb16Bit, &QRadioButton::clicked, this,
            &kVR_Tarvel_WorkProfileDialog::catchClickedWant16Bit);

    // The intent combo is filled and set before its change signal is connected, so the start value
    // emits nothing.
    kVR_Tarvel_fillIntentCombo(ui->cbbRendering, staticMetaObject.className());
    kVR_Tarvel_selectIntent(ui->cbbRendering, m_workRenderIntent);

    connect(ui->cbxUseKVRProfilesOnly, &QCheckBox::clicked, this,
            &kVR_Tarvel_WorkProfileDialog::catchClickedKVRonly);
    connect(ui->pbnEditProfile, &QPushButton::clicked, this,
            &kVR_Tarvel_WorkProfileDialog::catchClickedEditProfile);
    connect(ui->cbbProfile, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &kVR_Tarvel_WorkProfileDialog::catchChangedProfile);
    connect(ui->cbbRendering, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &kVR_Tarvel_WorkProfileDialog::catchChangedRendering);
    // setChecked emits no clicked, so catchClickedKVRonly does not run here; the list filter reads
    // the flag itself.
    ui->cbxUseKVRProfilesOnly->setChecked(showKVRProfilesOnly && *showKVRProfilesOnly);

    updateTypeControls();
    updateEditButton();
    checkBitDepth();
}

kVR_Tarvel_WorkProfileDialog::~kVR_Tarvel_WorkProfileDialog()
{
    delete ui;
}

// Reads the combo rather than m_workProfilePath, so it follows whatever item is current.
QString kVR_Tarvel_WorkProfileDialog::workProfilePath() const
{
    return ui->cbbProfile->currentData(Qt::UserRole).toString();
}

int kVR_Tarvel_WorkProfileDialog::workRenderIntent() const
{
    return m_workRenderIntent;
}

int kVR_Tarvel_WorkProfileDialog::wantBitDepth() const
{
    return m_wantBitDepth;
}

kVR_Tarvel_WorkProfileDialog::WorkType kVR_Tarvel_WorkProfileDialog::workType() const
{
    if (ui->rdbMonitor->isChecked())
        return Monitor;
    if (ui->rdbLabSpace->isChecked())
        return LabSpace;
    return RgbSpace;
}

void kVR_Tarvel_WorkProfileDialog::checkWorkType(const QString &path)
{
    const std::unique_ptr<kVR_ColorProfileIF> profile(kVR_Color_profileFromFile(path));
    // An L*a*b* colour space wins over the device class, and a profile that fails to load falls
    // through to RGB.
    if (profile && profile->colorSpace() == kVR_Color_sigLab)
        ui->rdbLabSpace->setChecked(true);
    else if (profile && profile->deviceClass() == kVR_Color_sigDisplayClass)
        ui->rdbMonitor->setChecked(true);
    else
        ui->rdbRGBSpace->setChecked(true);
}

void kVR_Tarvel_WorkProfileDialog::checkBitDepth()
{
    // Values other than 0, 8 and 16 check no button, though m_wantBitDepth keeps the value.
    switch (m_wantBitDepth) {
    case 0:
        ui->rdbAutoBit->setChecked(true);
        break;
    case 8:
        ui->rdb8Bit->setChecked(true);
        break;
    case 16:
        ui->rdb16Bit->setChecked(true);
        break;
    default:
        break;
    }
}

void kVR_Tarvel_WorkProfileDialog::updateTypeControls()
{
    // For L*a*b* the whole profile group, Edit and the box included, is off.
    ui->grpProfile->setEnabled(workType() != LabSpace);
    updateProfileList();
}

void kVR_Tarvel_WorkProfileDialog::updateProfileList()
{
    // The monitor and RGB lists are filtered by device class and RGB colour space; L*a*b* uses the
    // separate work-profile query.
    switch (workType()) {
    case Monitor:
        profileList = kVR_Color_installedProfiles({kVR_Color_sigDisplayClass}, {kVR_Color_sigRgb});
        break;
    case RgbSpace:
        profileList = kVR_Color_installedProfiles({kVR_Color_sigColorSpaceClass}, {kVR_Color_sigRgb});
        break;
    case LabSpace:
        profileList = kVR_Color_installedWorkProfiles({kVR_Color_sigLab});
        break;
    }
    fillProfileCombo();
}

void kVR_Tarvel_WorkProfileDialog::fillProfileCombo()
{
    // Clearing and adding move the current index; isFilling keeps catchChangedProfile from taking
    // those moves as choices.
    isFilling = true;
    QComboBox *combo = ui->cbbProfile;
    combo->clear();

    // The default profile of the type's colour space heads every list.
    bool separatorDue = false;
    const QString defaultPath = kVR_Tarvel_Application::defaultProfilePath(
        workType() == LabSpace ? kVR_Color_sigLab : kVR_Color_sigRgb, false);
    // The default profile is added without the maker-only filter.
    if (!defaultPath.isEmpty()) {
        const std::unique_ptr<kVR_ColorProfileIF> profile(kVR_Color_profileFromFile(defaultPath));
        if (profile) {
            combo->addItem(profile->description(), profile->filePath());
            separatorDue = true;
        }
    }

    const bool makerOnly = showKVRProfilesOnly && *showKVRProfilesOnly;
    for (const kVR_ColorProfileListEntry &entry : profileList) {
        if (makerOnly && !kVR_Tarvel_isMakerProfilePath(entry.path))
            continue;
        // The separator goes in only before the first entry that passes the filter, so a default
        // with nothing after it stands alone. For example, a default plus two maker entries in
        // maker-only mode gives four items, with the separator counting as one.
        if (separatorDue) {
            combo->insertSeparator(combo->count());
            separatorDue = false;
        }
        combo->addItem(entry.name, entry.path);
    }

    combo->setEnabled(combo->count() > 0);
    // When the remembered path has no item, the item made current while adding stays current, and
    // m_workProfilePath is left unchanged.
    const int index = kVR_Tarvel_findProfileItem(combo, m_workProfilePath);
    if (index >= 0)
        combo->setCurrentIndex(index);
    isFilling = false;
}

void kVR_Tarvel_WorkProfileDialog::updateEditButton()
{
    // Follows m_workProfilePath, not the combo's current item.
    ui->pbnEditProfile->setEnabled(kVR_Tarvel_EditProfileDialog::canEdit(m_workProfilePath));
}

void kVR_Tarvel_WorkProfileDialog::catchClickedWorkType()
{
    updateTypeControls();
    emit signalChanged();
}

void kVR_Tarvel_WorkProfileDialog::catchClickedKVRonly(bool isChecked)
{
    // The current item is remembered first so that the refills can reselect it.
    m_workProfilePath = ui->cbbProfile->currentData(Qt::UserRole).toString();
    // This rebuild still filters with the old flag, and fillProfileCombo below refills with the
    // new one. With a null flag pointer, the filter never changes.
    updateTypeControls();
    updateEditButton();
    if (showKVRProfilesOnly)
        *showKVRProfilesOnly = isChecked;
    fillProfileCombo();
    emit signalChanged();
}

void kVR_Tarvel_WorkProfileDialog::catchChangedProfile(int index)
{
    if (isFilling)
        return;
    // updateTypeControls then rebuilds the list and reselects this path, with the rebuild guarded
    // by isFilling.
    m_workProfilePath = ui->cbbProfile->itemData(index, Qt::UserRole).toString();
    updateTypeControls();
    updateEditButton();
    emit signalChanged();
}

void kVR_Tarvel_WorkProfileDialog::catchChangedRendering(int index)
{
    bool ok = false;
    const int code = ui->cbbRendering->itemData(index, Qt::UserRole).toInt(&ok);
    // ok is false for index -1, whose data is invalid; an unchanged code emits nothing.
    if (!ok || code == m_workRenderIntent)
        return;
    m_workRenderIntent = code;
    emit signalChanged();
}

void kVR_Tarvel_WorkProfileDialog::catchClickedWantAutoBit()
{
    catchClickedWantBitDepth(0);
}

void kVR_Tarvel_WorkProfileDialog::catchClickedWant8Bit()
{
    catchClickedWantBitDepth(8);
}

void kVR_Tarvel_WorkProfileDialog::catchClickedWant16Bit()
{
    catchClickedWantBitDepth(16);
}

void kVR_Tarvel_WorkProfileDialog::catchClickedWantBitDepth(int bitDepth)
{
    // Clicking the depth that is already chosen emits nothing.
    if (m_wantBitDepth == bitDepth)
        return;
    m_wantBitDepth = bitDepth;
    emit signalChanged();
}

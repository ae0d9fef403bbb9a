/*
 * The constructor checks the type button for the incoming code, fills and selects the intent
 * combo, and wires the buttons and combos. It then builds the profile list for the checked type. A
 * type click goes through updateTypeControls, which enables the groups, rebuilds profileList from
 * the installed profiles that match the type's profile classes and colour spaces, and refills the
 * combo. Profile, intent and maker-only changes update the stored copies and emit signalChanged,
 * after which the owning window reads the getters.
 */
#include "kVR_Tarvel_OutputProfileDialog.h"

#include "kVR_Tarvel_OutputProfileDialogForm.h"
#include "kVR_Tarvel_ProfileDialogCommon.h"

#include "engine/kVR_ColorInstalledProfiles.h"
#include "engine/kVR_ColorSignatures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

kVR_Tarvel_OutputProfileDialog::kVR_Tarvel_OutputProfileDialog(
    bool *showKVRProfilesOnly, int imageChannels, std::uint32_t imageColorSpace,
    int profileChannels, const std::vector<bool> &channelList, int outputType,
    const QString &outputProfilePath, int outputRenderIntent, const QString &spotListName,
    const QList<QString> &spotNameList, const std::vector<double> &spotOpacityList,
    QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , ui(new Ui::kVR_Tarvel_OutputProfileDialog)
    , imageChannels(imageChannels)
    , imageColorSpace(imageColorSpace)
    , profileChannels(profileChannels)
    , showKVRProfilesOnly(showKVRProfilesOnly)
    , m_outputProfilePath(outputProfilePath)
    , m_outputRenderIntent(outputRenderIntent)
    , m_channelList(channelList)
    , m_spotListName(spotListName)
    , m_spotNameList(spotNameList)
    , m_spotOpacityList(spotOpacityList)
{
    ui->setupUi(this);

    // The spot types and their section stay wired but are never shown.
    ui->rdbCMYKandSpots->hide();
    ui->rdbSpotsOnly->hide();
    ui->grpSpotList->hide();
    ui->grpSpots->hide();
    ui->grpOpacities->hide();

    // The type is checked before the buttons are connected, and setChecked emits no clicked signal
    // anyway, so no handler runs during construction.
    checkOutputType(outputType);
    for (QRadioButton *button : {ui->rdbMonitor, ui->rdbRGBPrinter, ui->rdbCMYKPrinter,
                                 ui->rdbMultiChPrinter, ui->rdbCMYKandSpots, ui->rdbSpotsOnly})
        connect(button, &QRadioButton::clicked, this,
                &kVR_Tarvel_OutputProfileDialog::catchClickedOutputType);

    kVR_Tarvel_fillIntentCombo(ui->cbbRendering, staticMetaObject.className());
    kVR_Tarvel_selectIntent(ui->cbbRendering, m_outputRenderIntent);

    connect(ui->cbxUseKVRProfilesOnly, &QCheckBox::clicked, this,
            &kVR_Tarvel_OutputProfileDialog::catchClickedKVRonly);
    connect(ui->cbbProfile, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &kVR_Tarvel_OutputProfileDialog::catchChangedProfile);
    connect(ui->cbbRendering, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &kVR_Tarvel_OutputProfileDialog::catchChangedRendering);
    connect(ui->pbnSpotList, &QPushButton::clicked, this,
            &kVR_Tarvel_OutputProfileDialog::catchChooseSpotList);
    // setChecked emits no clicked signal, so catchClickedKVRonly does not run and the window's
    // flag is only read here; a null pointer leaves the box unchecked.
    ui->cbxUseKVRProfilesOnly->setChecked(showKVRProfilesOnly && *showKVRProfilesOnly);

    // profileList is still empty at this point, so this fill leaves the combo empty; the real list
    // comes from updateTypeControls through updateProfileList.
    fillProfileCombo();
    fillRowArrays();
    connectRows();
    enableSpotTypes();
    updateTypeControls();
}

kVR_Tarvel_OutputProfileDialog::~kVR_Tarvel_OutputProfileDialog()
{
    delete ui;
}

void kVR_Tarvel_OutputProfileDialog::checkOutputType(int type)
{
    // Any code outside 0..4, the monitor's 5 included, checks the monitor button.
    switch (type) {
    case 0:
        ui->rdbRGBPrinter->setChecked(true);
        break;
    case 1:
        ui->rdbCMYKPrinter->setChecked(true);
        break;
    case 2:
        ui->rdbMultiChPrinter->setChecked(true);
        break;
    case 3:
        ui->rdbCMYKandSpots->setChecked(true);
        break;
    case 4:
        ui->rdbSpotsOnly->setChecked(true);
        break;
    default:
        ui->rdbMonitor->setChecked(true);
        break;
    }
}

int kVR_Tarvel_OutputProfileDialog::outputType() const
{
    // Pairs each button with its code; the first checked button in this order decides the result.
    const std::pair<const QRadioButton *, int> order[] = {
        {ui->rdbMonitor, 5},      {ui->rdbRGBPrinter, 0},   {ui->rdbCMYKPrinter, 1},
        {ui->rdbMultiChPrinter, 2}, {ui->rdbCMYKandSpots, 3}, {ui->rdbSpotsOnly, 4}};
    for (const auto &entry : order)
        if (entry.first->isChecked())
            return entry.second;
    return 5;
}

QString kVR_Tarvel_OutputProfileDialog::outputProfilePath() const
{
    const int type = outputType();
    // The spot types 3 and 4 carry no output profile; for the other types an empty combo gives
    // invalid item data and so an empty path.
    if (type == 3 || type == 4)
        return QString();
    return ui->cbbProfile->currentData(Qt::UserRole).toString();
}

int kVR_Tarvel_OutputProfileDialog::outputRenderIntent() const
{
    return m_outputRenderIntent;
}

const QString &kVR_Tarvel_OutputProfileDialog::spotListName() const
{
    return m_spotListName;
}

const QList<QString> &kVR_Tarvel_OutputProfileDialog::spotNameList() const
{
    return m_spotNameList;
}

const std::vector<double> &kVR_Tarvel_OutputProfileDialog::spotOpacityList() const
{
    return m_spotOpacityList;
}

std::vector<bool> kVR_Tarvel_OutputProfileDialog::channelList() const
{
    return m_channelList;
}

void kVR_Tarvel_OutputProfileDialog::enableSpotTypes()
{
    // Named-colour images can use neither spot type. Otherwise, for example, 6 image channels with
    // a 4-channel profile enable both types, while 4 and 4 enable only spots only, because CMYK +
    // spots needs more image channels than profile channels and a profile with at least 4
    // channels.
    if (imageColorSpace == kVR_Color_sigNamed) {
        ui->rdbCMYKandSpots->setEnabled(false);
        ui->rdbSpotsOnly->setEnabled(false);
        return;
    }
    ui->rdbCMYKandSpots->setEnabled(imageChannels > profileChannels && profileChannels >= 4);
    ui->rdbSpotsOnly->setEnabled(imageChannels >= profileChannels);
}

void kVR_Tarvel_OutputProfileDialog::updateTypeControls()
{
    const int type = outputType();
    const bool spots = type == 3 || type == 4;
    ui->grpProfile->setEnabled(!spots);
    // Only the rendering group stays enabled for every type.
    ui->grpRendering->setEnabled(true);
    ui->grpSpotList->setEnabled(spots);
    ui->grpSpots->setEnabled(spots);
    ui->grpOpacities->setEnabled(spots);
    updateProfileList();
    updateChannelRows();
}

void kVR_Tarvel_OutputProfileDialog::updateProfileList()
{
    kVR_ColorSignatureSet classes;
    kVR_ColorSignatureSet spaces;
    switch (outputType()) {
    case 0:
        spaces = {kVR_Color_sigRgb};
        break;
    case 1:
        spaces = {kVR_Color_sigCmyk};
        break;
    case 2:
        // Multichannel printers accept the five colour space signatures '4CLR' to '8CLR'.
        spaces = {kVR_Color_sig('4', 'C', 'L', 'R'), kVR_Color_sig('5', 'C', 'L', 'R'),
                  kVR_Color_sig('6', 'C', 'L', 'R'), kVR_Color_sig('7', 'C', 'L', 'R'),
                  kVR_Color_sig('8', 'C', 'L', 'R')};
        break;
    // The monitor lists display-class RGB profiles; every other type searches the output class,
    // which is added below when classes is still empty.
    case 5:
        classes = {kVR_Color_sigDisplayClass};
        spaces = {kVR_Color_sigRgb};
        break;
    default:
        break;
    }
    if (classes.empty())
        classes.insert(kVR_Color_sigOutputClass);
    // An empty set would accept every profile: the spot types list none.
    if (spaces.empty())
        profileList.clear();
    else
        profileList = kVR_Color_installedProfiles(classes, spaces);
    fillProfileCombo();
}

void kVR_Tarvel_OutputProfileDialog::fillProfileCombo()
{
    // isFilling stops catchChangedProfile from taking the index changes of clear() and addItem();
    // clear() reports index -1, whose empty data would otherwise overwrite m_outputProfilePath
    // before it is looked up again.
    isFilling = true;
    ui->cbbProfile->clear();
    const bool makerOnly = showKVRProfilesOnly && *showKVRProfilesOnly;
    for (const kVR_ColorProfileListEntry &entry : profileList) {
        // With the maker-only flag set, entries whose path kVR_Tarvel_isMakerProfilePath rejects
        // are skipped; each item stores its path as its data.
        if (makerOnly && !kVR_Tarvel_isMakerProfilePath(entry.path))
            continue;
        ui->cbbProfile->addItem(entry.name, entry.path);
    }
    ui->cbbProfile->setEnabled(ui->cbbProfile->count() > 0);
    // When the stored path is not listed, the first item stays current while m_outputProfilePath
    // keeps the stored path; outputProfilePath() reads the combo, not the stored path.
    const int index = kVR_Tarvel_findProfileItem(ui->cbbProfile, m_outputProfilePath);
    if (index >= 0)
        ui->cbbProfile->setCurrentIndex(index);
    isFilling = false;
}

void kVR_Tarvel_OutputProfileDialog::catchClickedOutputType()
{
    // The enabled groups and the profile list are rebuilt before listeners read the new type.
    updateTypeControls();
    emit signalChanged();
}

void kVR_Tarvel_OutputProfileDialog::catchClickedKVRonly(bool isChecked)
{
    // The current path is saved before the refill, so fillProfileCombo reselects it if it is still
    // listed after the filter changes.
    m_outputProfilePath = ui->cbbProfile->currentData(Qt::UserRole).toString();
    // Writes the window's flag through the pointer, the only outside value this dialog changes; a
    // null pointer is skipped.
    if (showKVRProfilesOnly)
        *showKVRProfilesOnly = isChecked;
    fillProfileCombo();
    emit signalChanged();
}

void kVR_Tarvel_OutputProfileDialog::catchChangedProfile(int index)
{
    if (isFilling)
        return;
    m_outputProfilePath = ui->cbbProfile->itemData(index, Qt::UserRole).toString();
    emit signalChanged();
}

void kVR_Tarvel_OutputProfileDialog::catchChangedRendering(int index)
{
    bool ok = false;
    const int code = ui->cbbRendering->itemData(index, Qt::UserRole).toInt(&ok);
    // No signal is emitted for items without integer data or for the intent already stored.
    if (!ok || code == m_outputRenderIntent)
        return;
    m_outputRenderIntent = code;
    emit signalChanged();
}

void kVR_Tarvel_OutputProfileDialog::catchChooseSpotList()
{
    // How a spot list is chosen here is still open; the name handed in is
    // returned unchanged.
}

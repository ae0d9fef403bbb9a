/*
 * Lets the user choose how a collection's image pixels are read. The constructor checks the radio
 * button for the given type and wires every control. updateTypeButtons then enables only the types
 * the image's colour space allows, and updateTypeControls refills the observer, illuminant and
 * profile lists and shows the groups the checked type needs. m_imageProfilePath holds the chosen
 * profile and is read by every getter and button update. fillProfileCombo rebuilds the combo, and
 * for camera types the menu, under isFilling so that catchChangedProfile ignores the index moves
 * this causes. Each user change ends in signalChanged, with slider moves held back by a
 * single-shot timer.
 */
#include "kVR_Tarvel_ImageProfileDialog.h"

#include "ui_kVR_Tarvel_ImageProfileDialog.h"

#include "kVR_Tarvel_Dialogs.h"
#include "kVR_Tarvel_EditProfileDialog.h"
#include "kVR_Tarvel_ProfileDialogCommon.h"
#include "kVR_Tarvel_ProfilePrivateDataDialog.h"

#include "app/core/kVR_Tarvel_Application.h"
#include "app/core/kVR_Tarvel_ProfileChoiceCodes.h"
#include "app/core/kVR_Tarvel_Settings.h"
#include "engine/kVR_ColorInstalledProfiles.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorProfileFile.h"
#include "engine/kVR_ColorRound.h"
#include "engine/kVR_ColorSignatures.h"

#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QMenu>
#include <QRadioButton>

#include <memory>

namespace {

using ProfilePtr = std::unique_ptr<kVR_ColorProfileIF>;

// The returned pointer owns the profile and releases it when it goes out of scope; callers treat
// null as no profile, and each one checks for it.
ProfilePtr openProfile(const QString &path)
{
    return ProfilePtr(kVR_Color_profileFromFile(path));
}

// The path a choice stands for: the profile's file, or, for a built-in
// profile read from the program's resources, the path it was opened from.
QString choicePath(const kVR_ColorProfileIF &profile, const QString &openedPath)
{
    const QString path = profile.filePath();
    return path.isEmpty() ? openedPath : path;
}

// Both camera-profile types use the DCP page with its per-model menu instead of the ICC combo.
bool isCameraProfileType(int type)
{
    return type == kVR_Tarvel_ImageType::cameraDcp
           || type == kVR_Tarvel_ImageType::monochromeCameraDcp;
}

// Types whose profile the user chooses: 1 to 5 and 8.
bool hasProfileChoice(int type)
{
    // The range test relies on the codes' numeric order; with cameraDcp at 2, it counts the colour
    // DCP type as well as the ICC types.
    return (type >= kVR_Tarvel_ImageType::cameraScannerIcc && type <= kVR_Tarvel_ImageType::multiChannel)
           || type == kVR_Tarvel_ImageType::monochromeCameraDcp;
}

// Prefix of a camera profile's private data that admits the profile to the menu when only maker
// profiles are shown.
const char makerMarker[] = "Corvane";

// A profile or camera name as the text of a button, action or menu, where
// "&" would otherwise mark a shortcut.
QString plainMenuText(const QString &text)
{
    // replace works in place, so the argument is copied first; "R&D" becomes "R&&D" and is then
    // shown with one ampersand.
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

kVR_Tarvel_ImageProfileDialog::kVR_Tarvel_ImageProfileDialog(
    bool *showKVRProfilesOnly, std::uint32_t imageColorSpace, int imageType, double imageColorTemp,
    int imageObserver, const QString &imageObserverName, int imageIlluminant,
    const QString &imageIlluminantName, int imageIlluRenderIntent, QByteArray *profileBytes,
    const QString &imageProfilePath, QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), form(new Ui::kVR_Tarvel_ImageProfileDialog),
      imageColorSpace(imageColorSpace), showKVRProfilesOnly(showKVRProfilesOnly),
      m_imageColorTemp(imageColorTemp), m_imageObserver(imageObserver),
      m_imageObserverName(imageObserverName), m_imageIlluminant(imageIlluminant),
      m_imageIlluminantName(imageIlluminantName), m_imageIlluRenderIntent(imageIlluRenderIntent),
      profileBytes(profileBytes), m_imageProfilePath(imageProfilePath)
{
    form->setupUi(this);
    form->cbbIlluRendering->hide();
    updateIlluminantSpectrum();

    using D = kVR_Tarvel_ImageProfileDialog;
    // An unknown type code leaves the default button checked, which imageType reports as noChoice.
    QRadioButton *checked = form->rdbDefault;
    switch (imageType) {
    case kVR_Tarvel_ImageType::cameraDcp: checked = form->rdbDCP; break;
    case kVR_Tarvel_ImageType::monochromeCameraDcp: checked = form->rdbDCPMono; break;
    case kVR_Tarvel_ImageType::cameraScannerIcc: checked = form->rdbICCInput; break;
    case kVR_Tarvel_ImageType::rgbColorSpace: checked = form->rdbRGBSpace; break;
    case kVR_Tarvel_ImageType::cmyk: checked = form->rdbCMYK; break;
    case kVR_Tarvel_ImageType::multiChannel: checked = form->rdbMultiCh; break;
    case kVR_Tarvel_ImageType::spectral: checked = form->rdbSpectral; break;
    case kVR_Tarvel_ImageType::labColorSpace: checked = form->rdbLabSpace; break;
    default: break;
    }
    checked->setChecked(true);
    for (QRadioButton *button :
         {form->rdbDefault, form->rdbDCP, form->rdbDCPMono, form->rdbICCInput, form->rdbRGBSpace,
          form->rdbCMYK, form->rdbMultiCh, form->rdbSpectral, form->rdbLabSpace})
        connect(button, &QRadioButton::clicked, this, &D::catchClickedImageType);

    colorTempTimer.setSingleShot(true);
    // The range must be set before setSliderFromColorTemp, which maps the temperature onto minimum
    // to maximum: 5000 K gives a fraction of 0.5 and a slider value of 500.
    form->hslColorTemp->setRange(0, 1000);
    form->hslColorTemp->setTracking(true);
    setSliderFromColorTemp();

    connect(&colorTempTimer, &QTimer::timeout, this, &D::catchTimeoutColorTemp);
    connect(form->hslColorTemp, &QSlider::sliderPressed, this, &D::catchPressedColorTemp);
    connect(form->hslColorTemp, &QSlider::sliderMoved, this, &D::catchMovedColorTemp);
    connect(form->hslColorTemp, &QSlider::sliderReleased, this, &D::catchReleasedColorTemp);
    connect(form->cbbObserver, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &D::catchChangedObserver);
    connect(form->cbbIlluminant, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &D::catchChangedIlluminant);
    connect(form->cbbIlluRendering, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &D::catchChangedIlluRendering);
    connect(form->cbxUseKVRProfilesOnly, &QCheckBox::clicked, this, &D::catchClickedKVRonly);
    connect(form->pbnEditProfile, &QPushButton::clicked, this, &D::catchClickedEditProfile);
    connect(form->pbnPrivateData, &QPushButton::clicked, this, &D::catchClickedPrivateData);
    // This connection exists before the first fill below; that fill runs under isFilling, so the
    // index changes it causes only update the button text.
    connect(form->cbbProfile, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &D::catchChangedProfile);

    updateTypeButtons();
    // The check box only mirrors the shared flag; the filter itself reads the flag through
    // makerOnly.
    form->cbxUseKVRProfilesOnly->setChecked(makerOnly());
    updateTypeControls();
    updateEditButton();
    updatePrivateDataButton();

    // When no profile path was given, the entry the first fill left current becomes the choice a
    // moment later; emitted from the constructor, signalChanged would reach no slot connected
    // after construction.
    QTimer::singleShot(100, this, &D::catchInitEmptyProfile);
}

kVR_Tarvel_ImageProfileDialog::~kVR_Tarvel_ImageProfileDialog()
{
    // Stopping the timer keeps a pending timeout from emitting signalChanged while the dialog is
    // torn down.
    colorTempTimer.stop();
    // The model menus are children of profileMenu, so the map only drops its pointers; the menu is
    // detached from the button before it is deleted, so the button keeps no pointer to it.
    cameraModelMenus.clear();
    delete profileActionGroup;
    profileActionGroup = nullptr;
    if (profileMenu) {
        form->pbnProfile->setMenu(nullptr);
        delete profileMenu;
        profileMenu = nullptr;
    }
    delete form;
    form = nullptr;
}

// --- Getters ---

int kVR_Tarvel_ImageProfileDialog::imageType() const
{
    using namespace kVR_Tarvel_ImageType;
    // rdbDefault is never tested: a checked default button and no checked button both give
    // noChoice.
    if (form->rdbDCP->isChecked())
        return cameraDcp;
    if (form->rdbDCPMono->isChecked())
        return monochromeCameraDcp;
    if (form->rdbICCInput->isChecked())
        return cameraScannerIcc;
    if (form->rdbRGBSpace->isChecked())
        return rgbColorSpace;
    if (form->rdbCMYK->isChecked())
        return cmyk;
    if (form->rdbMultiCh->isChecked())
        return multiChannel;
    if (form->rdbSpectral->isChecked())
        return spectral;
    if (form->rdbLabSpace->isChecked())
        return labColorSpace;
    return noChoice;
}

QString kVR_Tarvel_ImageProfileDialog::imageProfilePath() const
{
    // A path remembered from an earlier type is withheld once a type without a profile choice is
    // checked, for example Lab or spectral.
    return hasProfileChoice(imageType()) ? m_imageProfilePath : QString();
}

double kVR_Tarvel_ImageProfileDialog::imageColorTemp() const
{
    return colorTempAt(form->hslColorTemp->value());
}

double kVR_Tarvel_ImageProfileDialog::colorTempAt(int sliderValue) const
{
    // Every call opens the chosen profile file again, including on each slider move.
    if (imageType() != kVR_Tarvel_ImageType::cameraDcp)
        return 0.0;
    const ProfilePtr profile = openProfile(m_imageProfilePath);
    if (!profile || !profile->isDcp())
        return 0.0;
    const QSlider *slider = form->hslColorTemp;
    // The mapping is linear from 2000 K at the slider's minimum to 8000 K at its maximum: with the
    // 0 to 1000 range, 250 gives 2000 + 6000 × 0.25 = 3500 K; an empty range pins the value at
    // 2000 K.
    const int span = slider->maximum() - slider->minimum();
    if (span <= 0)
        return 2000.0;
    return 2000.0 + 6000.0 * double(sliderValue - slider->minimum()) / double(span);
}

int kVR_Tarvel_ImageProfileDialog::imageIlluRenderIntent() const
{
    return m_imageIlluRenderIntent;
}

// --- Type buttons and groups ---

void kVR_Tarvel_ImageProfileDialog::updateTypeButtons()
{
    const int type = imageType();
    QList<QRadioButton *> enabled;
    // Only types that fit the image's colour space are enabled. A camera DCP type already checked
    // on an RGB or one-channel image leaves its own button as the only one enabled, so the user
    // cannot switch away from it here.
    switch (imageColorSpace) {
    case kVR_Color_sig1Clr:
        if (type == kVR_Tarvel_ImageType::monochromeCameraDcp)
            enabled = {form->rdbDCPMono};
        else
            enabled = {form->rdbDefault};
        break;
    case kVR_Color_sigGray:
        enabled = {form->rdbDefault};
        break;
    case kVR_Color_sigRgb:
        if (type == kVR_Tarvel_ImageType::cameraDcp)
            enabled = {form->rdbDCP};
        else
            enabled = {form->rdbDefault, form->rdbICCInput, form->rdbRGBSpace};
        break;
    case kVR_Color_sigLab:
        enabled = {form->rdbLabSpace};
        break;
    case kVR_Color_sigNamed:
        enabled = {form->rdbSpectral};
        break;
    // Any other space offers the CMYK and multi-channel types when it is CMYK or has at least four
    // channels, such as a six-channel space; otherwise only the default type is offered.
    default:
        if (imageColorSpace == kVR_Color_sigCmyk
            || kVR_Color_channelsOfColorSpace(imageColorSpace) >= 4)
            enabled = {form->rdbDefault, form->rdbCMYK, form->rdbMultiCh};
        else
            enabled = {form->rdbDefault};
        break;
    }
    for (QRadioButton *button :
         {form->rdbDefault, form->rdbDCP, form->rdbDCPMono, form->rdbICCInput, form->rdbRGBSpace,
          form->rdbCMYK, form->rdbMultiCh, form->rdbSpectral, form->rdbLabSpace})
        button->setEnabled(enabled.contains(button));
}

void kVR_Tarvel_ImageProfileDialog::updateTypeControls()
{
    // The lists are rebuilt before visibility is worked out, since isCamera and isDual come from
    // the combo entry that the refill leaves current.
    fillObservers();
    fillIlluminants();
    selectRenderIntent();
    updateIlluminantSpectrum();
    updateProfileList();

    const int type = imageType();
    bool isCamera = false;
    bool isDual = false;
    // For the temperature group to show, the chosen file must really be a DCP; for it to be
    // usable, the profile must also be dual-illuminant.
    if (isCameraProfileType(type)) {
        if (const ProfilePtr profile = openProfile(currentProfileItemPath())) {
            isCamera = profile->isDcp();
            isDual = profile->isDualIlluminant();
        }
    }
    const bool isSpectral = type == kVR_Tarvel_ImageType::spectral;
    // Lab keeps the profile group visible but disabled; spectral hides it and shows the illuminant
    // group instead.
    const bool profileGroup = type != kVR_Tarvel_ImageType::labColorSpace && !isSpectral;
    form->grpIlluminant->setEnabled(isSpectral);
    form->grpIlluminant->setVisible(isSpectral);
    form->grpProfile->setEnabled(profileGroup);
    form->grpProfile->setVisible(!isSpectral);
    form->grpColorTemp->setEnabled(isDual);
    form->grpColorTemp->setVisible(!isSpectral && isCamera);
}

// --- Profile lists ---

void kVR_Tarvel_ImageProfileDialog::updateProfileList()
{
    // Both lists are emptied so that only the one the checked type uses holds entries; spectral,
    // Lab and noChoice leave both empty.
    cameraProfiles.clear();
    iccProfiles.clear();
    switch (imageType()) {
    case kVR_Tarvel_ImageType::cameraScannerIcc:
        iccProfiles = kVR_Color_installedInputProfiles({kVR_Color_sigRgb});
        break;
    case kVR_Tarvel_ImageType::cameraDcp:
        cameraProfiles = kVR_Color_installedCameraProfiles({kVR_Color_sigRgb});
        break;
    case kVR_Tarvel_ImageType::rgbColorSpace:
        iccProfiles = kVR_Color_installedWorkProfiles({kVR_Color_sigRgb});
        break;
    case kVR_Tarvel_ImageType::cmyk:
        iccProfiles = kVR_Color_installedOutputProfiles({kVR_Color_sigCmyk});
        break;
    case kVR_Tarvel_ImageType::multiChannel:
        iccProfiles = kVR_Color_installedProfiles(
            {kVR_Color_sigInputClass, kVR_Color_sigColorSpaceClass, kVR_Color_sigOutputClass},
            {imageColorSpace});
        break;
    case kVR_Tarvel_ImageType::monochromeCameraDcp:
        cameraProfiles = kVR_Color_installedCameraProfiles({kVR_Color_sig1Clr});
        break;
    default:
        break;
    }
    fillProfileCombo();
}

void kVR_Tarvel_ImageProfileDialog::fillProfileCombo()
{
    // Clearing and adding items moves the combo's current index; isFilling makes
    // catchChangedProfile ignore those moves, so m_imageProfilePath survives the refill.
    isFilling = true;
    // The old menu is torn down in this order: the map of submenus first, then the action group,
    // then the menu after it is detached from the button.
    cameraModelMenus.clear();
    delete profileActionGroup;
    profileActionGroup = nullptr;
    if (profileMenu) {
        form->pbnProfile->setMenu(nullptr);
        profileMenu->clear();
        delete profileMenu;
        profileMenu = nullptr;
    }
    form->cbbProfile->clear();

    const int type = imageType();
    if (isCameraProfileType(type))
        fillCameraProfiles(type);
    else
        fillIccProfiles(type);

    form->cbbProfile->setEnabled(form->cbbProfile->count() > 0);
    // The remembered choice is reselected when the new list has it; otherwise the combo stays on
    // the entry that the first addItem made current.
    const int index = kVR_Tarvel_findProfileItem(form->cbbProfile, m_imageProfilePath);
    if (index >= 0)
        form->cbbProfile->setCurrentIndex(index);
    isFilling = false;
}

QAction *kVR_Tarvel_ImageProfileDialog::addProfileAction(QMenu *menu, const QString &text,
                                                         const QString &path)
{
    // The action is parented to its menu, so deleting the menu on the next refill deletes the
    // action too.
    QAction *action = new QAction(plainMenuText(text), menu);
    action->setData(path);
    // The path travels with the call: when the call arrives, a refill may
    // already have deleted the action.
    connect(
        action, &QAction::triggered, this, [this, path]() { catchProfileTriggered(path); },
        Qt::QueuedConnection);
    menu->addAction(action);
    return action;
}

void kVR_Tarvel_ImageProfileDialog::fillCameraProfiles(int type)
{
    // Page 1 holds the menu button; on this page the combo stays hidden and only mirrors the
    // entries.
    form->stwProfile->setCurrentIndex(1);
    profileMenu = new QMenu(form->pbnProfile);
    form->pbnProfile->setMenu(profileMenu);
    profileActionGroup = new QActionGroup(profileMenu);
    profileActionGroup->setExclusive(true);

    bool separatorPending = false;
    // The default camera profile from the settings heads the list when it opens; it is a plain
    // action, not checkable and not in the exclusive group.
    if (type == kVR_Tarvel_ImageType::cameraDcp) {
        const QString defaultPath = kVR_Tarvel_Settings::instance()->defaultDCPProfilePath();
        if (!defaultPath.isEmpty()) {
            if (const ProfilePtr profile = openProfile(defaultPath)) {
                addProfileAction(profileMenu, profile->description(), defaultPath);
                form->cbbProfile->addItem(profile->description(), choicePath(*profile, defaultPath));
                separatorPending = true;
            }
        }
    }

    const bool filter = makerOnly();
    for (const kVR_ColorProfileListEntry &entry : cameraProfiles) {
        bool accepted = false;
        QString model;
        if (const ProfilePtr profile = openProfile(entry.path)) {
            // Only files that open as DCPs enter the menu, and with maker-only on, only those
            // whose private data starts with the marker.
            accepted = profile->isDcp()
                       && (!filter || profile->privateData().startsWith(QByteArray(makerMarker)));
            model = profile->cameraModel();
        }
        if (accepted) {
            // The separator under the default entry is added only before the first accepted entry,
            // so no separator trails a default that has nothing beneath it.
            if (separatorPending) {
                profileMenu->addSeparator();
                form->cbbProfile->insertSeparator(form->cbbProfile->count());
                separatorPending = false;
            }
            QMenu *menu = profileMenu;
            // Entries with a camera model go into one submenu per model, created on first use and
            // found again by name; entries without a model sit at the top level.
            if (!model.isEmpty()) {
                menu = cameraModelMenus.value(model, nullptr);
                if (!menu) {
                    menu = profileMenu->addMenu(plainMenuText(model));
                    cameraModelMenus.insert(model, menu);
                }
            }
            QAction *action = addProfileAction(menu, entry.name, entry.path);
            action->setCheckable(true);
            // Because the group is exclusive, checking the entry of the current choice leaves at
            // most one checked action.
            action->setChecked(entry.path == m_imageProfilePath);
            profileActionGroup->addAction(action);
        }
        // The hidden combo keeps every entry of the list.
        form->cbbProfile->addItem(entry.name, entry.path);
    }
    form->pbnProfile->setEnabled(form->cbbProfile->count() > 0);
}

void kVR_Tarvel_ImageProfileDialog::fillIccProfiles(int type)
{
    form->stwProfile->setCurrentIndex(0);
    // A CMYK type on a multi-channel image looks for CMYK profiles instead of ones for the image's
    // own space.
    const bool multiChannelImage = kVR_Color_isMultiChannel(imageColorSpace);
    const std::uint32_t space =
        type == kVR_Tarvel_ImageType::cmyk && multiChannelImage ? kVR_Color_sigCmyk
                                                                : imageColorSpace;
    kVR_Tarvel_Settings *settings = kVR_Tarvel_Settings::instance();
    QString defaultPath;
    // Each kind has its own default in the settings, and a multi-channel image under the
    // multi-channel type uses the multi-channel one; when the settings hold none, the application
    // default for the space is used.
    if (type == kVR_Tarvel_ImageType::multiChannel && multiChannelImage)
        defaultPath = settings->defaultImgMultiChProfilePath();
    else if (space == kVR_Color_sigCmyk)
        defaultPath = settings->defaultImgCMYKProfilePath();
    else if (space == kVR_Color_sigRgb)
        defaultPath = settings->defaultImgRGBProfilePath();
    if (defaultPath.isEmpty())
        defaultPath = kVR_Tarvel_Application::defaultProfilePath(space, false);

    bool separatorPending = false;
    if (!defaultPath.isEmpty()) {
        const ProfilePtr profile = openProfile(defaultPath);
        // The default entry is offered only when its channel count matches the space, so a
        // three-channel default is not listed in a CMYK search.
        if (profile
            && kVR_Color_channelsOfColorSpace(profile->colorSpace())
                   == kVR_Color_channelsOfColorSpace(space)) {
            form->cbbProfile->addItem(profile->description(), choicePath(*profile, defaultPath));
            separatorPending = true;
        }
    }

    const bool filter = makerOnly();
    for (const kVR_ColorProfileListEntry &entry : iccProfiles) {
        // With maker-only on, ICC entries are filtered by their path instead of their private
        // data.
        if (filter && !kVR_Tarvel_isMakerProfilePath(entry.path))
            continue;
        if (separatorPending) {
            form->cbbProfile->insertSeparator(form->cbbProfile->count());
            separatorPending = false;
        }
        form->cbbProfile->addItem(entry.name, entry.path);
    }
}

QString kVR_Tarvel_ImageProfileDialog::currentProfileItemPath() const
{
    // The result is empty when the combo has no current entry.
    return form->cbbProfile->currentData(Qt::UserRole).toString();
}

bool kVR_Tarvel_ImageProfileDialog::makerOnly() const
{
    // A null flag pointer means the filter is off, and the check box writes nowhere.
    return showKVRProfilesOnly && *showKVRProfilesOnly;
}

// --- Colour temperature ---

void kVR_Tarvel_ImageProfileDialog::setSliderFromColorTemp()
{
    double fraction = (m_imageColorTemp - 2000.0) / 6000.0;
    if (fraction > 1.0)
        fraction = 1.0;
    // The test is written as !(fraction > 0) so that a NaN temperature also falls to the minimum;
    // 1500 K gives about -0.083 and lands at 0.
    if (!(fraction > 0.0))
        fraction = 0.0;
    QSlider *slider = form->hslColorTemp;
    const double span = double(slider->maximum() - slider->minimum());
    slider->setValue(slider->minimum() + int(kVR_Color_round(span * fraction)));
    // The label shows the stored temperature, not the slider's value, so a 0 K value from a
    // non-camera type reads "0 K" while the slider sits at its minimum.
    updateColorTempLabel();
}

void kVR_Tarvel_ImageProfileDialog::updateColorTempLabel()
{
    form->stxColorTemp->setText(
        QStringLiteral("%1 K").arg(qint64(kVR_Color_round(m_imageColorTemp))));
}

void kVR_Tarvel_ImageProfileDialog::catchPressedColorTemp()
{
    // Presses, moves and the release all restart one single-shot timer. Each move pushes the
    // timeout 100 ms ahead, so signalChanged fires only after a pause, and the release fires it on
    // the next turn of the event loop.
    colorTempTimer.start(100);
}

void kVR_Tarvel_ImageProfileDialog::catchMovedColorTemp(int value)
{
    // The slider reports the move before its value follows.
    m_imageColorTemp = colorTempAt(value);
    updateColorTempLabel();
    colorTempTimer.start(100);
}

void kVR_Tarvel_ImageProfileDialog::catchReleasedColorTemp()
{
    colorTempTimer.start(0);
}

void kVR_Tarvel_ImageProfileDialog::catchTimeoutColorTemp()
{
    // Reading back through imageColorTemp resets the stored value to 0 once the type or the
    // profile no longer allows a temperature.
    m_imageColorTemp = imageColorTemp();
    updateColorTempLabel();
    emit signalChanged();
}

// --- Buttons ---

void kVR_Tarvel_ImageProfileDialog::updateEditButton()
{
    // Edit follows the remembered choice, not the combo's current entry.
    form->pbnEditProfile->setEnabled(kVR_Tarvel_EditProfileDialog::canEdit(m_imageProfilePath));
}

void kVR_Tarvel_ImageProfileDialog::updatePrivateDataButton()
{
    const ProfilePtr profile = openProfile(m_imageProfilePath);
    // The button is enabled only when the profile opens and carries private data.
    form->pbnPrivateData->setEnabled(profile && !profile->privateData().isEmpty());
}

// --- Slots ---

void kVR_Tarvel_ImageProfileDialog::catchClickedImageType()
{
    // The controls are refilled for the new type first, so the choice taken from the combo comes
    // from the new type's list; the refill reselects the old path when that list has it.
    updateTypeControls();
    m_imageProfilePath = currentProfileItemPath();
    emit signalChanged();
}

void kVR_Tarvel_ImageProfileDialog::catchChangedIlluRendering(int index)
{
    bool isInt = false;
    const int intent = form->cbbIlluRendering->itemData(index, Qt::UserRole).toInt(&isInt);
    // Item data that is not a number leaves the intent as it was; signalChanged is emitted either
    // way.
    if (isInt)
        m_imageIlluRenderIntent = intent;
    emit signalChanged();
}

void kVR_Tarvel_ImageProfileDialog::catchClickedKVRonly(bool isChecked)
{
    // The choice is read before any refill. The flag is written only after updateTypeControls has
    // refilled with the old setting, so the fillProfileCombo call after it is the refill that
    // applies the new filter.
    m_imageProfilePath = currentProfileItemPath();
    updateTypeControls();
    updateEditButton();
    updatePrivateDataButton();
    if (showKVRProfilesOnly)
        *showKVRProfilesOnly = isChecked;
    fillProfileCombo();
    emit signalChanged();
}

void kVR_Tarvel_ImageProfileDialog::catchClickedPrivateData()
{
    const ProfilePtr profile = openProfile(m_imageProfilePath);
    if (!profile)
        return;
    // The dialog is run modally with no parent, given the file's base name and the profile's
    // private data.
    kVR_Tarvel_ProfilePrivateDataDialog dialog(QFileInfo(m_imageProfilePath).baseName(),
                                               profile->privateData(), nullptr);
    kVR_Tarvel_Dialogs::instance()->exec(&dialog);
}

void kVR_Tarvel_ImageProfileDialog::catchInitEmptyProfile()
{
    const QString path = currentProfileItemPath();
    // Runs once after construction and adopts the combo entry only when no path was given and the
    // refill left an entry current.
    if (!m_imageProfilePath.isEmpty() || path.isEmpty())
        return;
    m_imageProfilePath = path;
    updateEditButton();
    updatePrivateDataButton();
    emit signalChanged();
}

void kVR_Tarvel_ImageProfileDialog::catchChangedProfile(int index)
{
    // The button text is set even during a refill, so the DCP page's button always names the
    // combo's current entry.
    form->pbnProfile->setText(plainMenuText(form->cbbProfile->currentText()));
    if (isFilling)
        return;
    // The refill inside updateTypeControls reselects this path under isFilling, so it does not run
    // this slot's work a second time.
    m_imageProfilePath = form->cbbProfile->itemData(index, Qt::UserRole).toString();
    updateTypeControls();
    updateEditButton();
    updatePrivateDataButton();
    emit signalChanged();
}

void kVR_Tarvel_ImageProfileDialog::catchProfileTriggered(const QString &path)
{
    // Because the group is exclusive, checking the chosen action unchecks the others. The combo
    // then moves to the same path, and its index change calls catchChangedProfile to adopt it; a
    // path the refilled combo no longer holds changes nothing.
    if (profileActionGroup) {
        for (QAction *action : profileActionGroup->actions()) {
            if (action->data().toString() == path) {
                action->setChecked(true);
                break;
            }
        }
    }
    const int index = form->cbbProfile->findData(path, Qt::UserRole,
                                                 Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        form->cbbProfile->setCurrentIndex(index);
}

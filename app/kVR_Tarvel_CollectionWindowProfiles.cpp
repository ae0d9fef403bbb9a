// The collection window's profile choice: the four profile dialogs with live
// preview and Cancel, the use switches and intent combos, the distribution of
// the collection recipe to the densitometer and the tabs, and the format
// check by which the first image fixes the collection's format.
#include "kVR_Tarvel_CollectionWindow.h"

#include "ui_kVR_Tarvel_CollectionWindow.h"

#include "app/core/kVR_Tarvel_Settings.h"
#include "dialogs/kVR_Tarvel_ImageProfileDialog.h"
#include "dialogs/kVR_Tarvel_MonitorProfileDialog.h"
#include "dialogs/kVR_Tarvel_OutputProfileDialog.h"
#include "dialogs/kVR_Tarvel_WorkProfileDialog.h"
#include "engine/kVR_ColorMonitorProfile.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorSignatures.h"
#include "imageview/kVR_Tarvel_ImageMatcher.h"
#include "imageview/kVR_Tarvel_WorkerSource.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopWidget>

#include <memory>
#include <vector>

namespace {

// Copies the elements in order into a std::vector, the form the output profile dialog takes its
// channel and spot opacity lists in. An empty QVector gives an empty vector.
template <class T>
std::vector<T> toStdVector(const QVector<T> &values)
{
    return std::vector<T>(values.begin(), values.end());
}

// Turns the output dialog's std::vector lists back into QVectors for the recipe. The reserve uses
// an int cast of the size, the count QVector works with.
template <class T>
QVector<T> toQVector(const std::vector<T> &values)
{
    QVector<T> out;
    out.reserve(int(values.size()));
    for (const T &v : values)
        out.append(v);
    return out;
}

// Lists differ by length or by any element; a NaN never equals anything.
bool differs(const QVector<double> &a, const QVector<double> &b)
{
    // Example: {1.0, NaN} against {1.0, NaN} is reported as differing at index 1, so the output
    // Cancel path puts the saved list back and counts it as a change.
    if (a.size() != b.size())
        return true;
    for (int i = 0; i < a.size(); ++i) {
        if (!(a.at(i) == b.at(i)))
            return true;
    }
    return false;
}

// Sets field back to saved through setter when it differs; reports whether
// it did.
template <class T, class Getter, class Setter>
bool restoreField(kVR_Tarvel_ImageParameter &r, const T &saved, Getter get, Setter set)
{
    // Compares through a pointer to the recipe's getter and writes through a pointer to its
    // setter. Example: saved image type 3, current 5: the setter gets 3 and the result is true.
    // The caller ORs the results so one restored field is enough to redraw.
    if ((r.*get)() == saved)
        return false;
    (r.*set)(saved);
    return true;
}

} // namespace

// --- Distribution ---

void kVR_Tarvel_CollectionWindow::distributeImageParameter(bool keepResult)
{
    // The densitometer always gets the recipe. The tabs get it only in sync mode; otherwise only
    // the current tab does, and the others keep their own recipe. keepResult goes to each view
    // unchanged. A tab without a view is skipped.
    densitometer.setImageParameter(m_imageParameter);
    const int current = form->tabImages->currentIndex();
    for (int i = 0; i < form->tabImages->count(); ++i) {
        if (!m_wantSync && i != current)
            continue;
        if (kVR_Tarvel_ImageMatcher *view = viewAt(i))
            view->setImageParameter(m_imageParameter, keepResult);
    }
    emit storedStateChanged();
}

// One result image and one gamut warning map per tab, a null QImage where a tab has no view, so
// the lists line up with tab indexes for restoreTabResults.
kVR_Tarvel_CollectionWindow::TabResults kVR_Tarvel_CollectionWindow::tabResults() const
{
    TabResults saved;
    for (int i = 0; i < form->tabImages->count(); ++i) {
        kVR_Tarvel_ImageMatcher *view = viewAt(i);
        saved.results.append(view ? view->resultImage() : QImage());
        saved.maps.append(view ? view->gamutWarningMap() : QImage());
    }
    return saved;
}

void kVR_Tarvel_CollectionWindow::restoreTabResults(const TabResults &saved)
{
    // Uses the same tab filter as distributeImageParameter, so the same tabs that took the live
    // preview get their earlier images back.
    densitometer.setImageParameter(m_imageParameter);
    const int current = form->tabImages->currentIndex();
    for (int i = 0; i < form->tabImages->count(); ++i) {
        if (!m_wantSync && i != current)
            continue;
        kVR_Tarvel_ImageMatcher *view = viewAt(i);
        if (!view)
            continue;
        // The recipe without rendering, then what the tab showed before.
        view->setImageParameter(m_imageParameter, true);
        // value(i) gives a null QImage when the index is past the saved lists, for example when
        // the tab count grew after tabResults was taken.
        view->setResultImage(saved.results.value(i), saved.maps.value(i));
    }
    emit storedStateChanged();
}

QString kVR_Tarvel_CollectionWindow::monitorProfileDescription() const
{
    // The monitor profile of the screen under the window's centre. The unique_ptr frees it on
    // return. When no profile is found, the result is an empty string.
    const QPoint centre = QApplication::desktop()->screenGeometry(this).center();
    const std::unique_ptr<kVR_ColorProfile> monitor(kVR_Color_monitorProfile(centre));
    return monitor ? monitor->description() : QString();
}

// --- Image profile ---

void kVR_Tarvel_CollectionWindow::catchChooseImageProfile()
{
    // Before the dialog runs, this takes snapshots of the recipe, the maker-only flag and the tab
    // images. While the dialog is open, each signalChanged goes to catchChangedImageProfile, which
    // writes the recipe and re-renders the tabs as a live preview. Accept keeps what those updates
    // wrote. Any other result restores the fields one by one. The labels and views are redrawn,
    // and the saved tab images put back, only when something was actually restored.
    kVR_Tarvel_ImageParameter &r = m_imageParameter;
    const kVR_Tarvel_ImageParameter saved = r;
    const bool savedMakerOnly = makerProfilesOnly;
    const TabResults images = tabResults();

    int result = QDialog::Rejected;
    {
        // The dialog lives in this block, so it is gone before the restore below reads and writes
        // the recipe. makerProfilesOnly and the edited profile bytes are passed by address, so the
        // dialog can write them directly.
        kVR_Tarvel_ImageProfileDialog dialog(
            &makerProfilesOnly, m_colorSpace, r.imageType(), r.imageColorTemp(),
            r.imageObserver(), r.imageObserverName(), r.imageIlluminant(),
            r.imageIlluminantName(), r.imageIlluRenderIntent(), &r.editedImageProfile(),
            r.imageProfilePath(), this, Qt::WindowFlags());
        connect(&dialog, &kVR_Tarvel_ImageProfileDialog::signalChanged, this,
                &kVR_Tarvel_CollectionWindow::catchChangedImageProfile);
        result = dialog.exec();
        disconnect(&dialog, &kVR_Tarvel_ImageProfileDialog::signalChanged, this,
                   &kVR_Tarvel_CollectionWindow::catchChangedImageProfile);
    }
    if (result == QDialog::Accepted)
        return;

    // The dialog may have flipped the flag through its pointer, so Cancel sets it back too.
    makerProfilesOnly = savedMakerOnly;
    using P = kVR_Tarvel_ImageParameter;
    bool changed = false;
    changed |= restoreField(r, saved.imageType(), &P::imageType, &P::setImageType);
    changed |= restoreField(r, saved.imageColorTemp(), &P::imageColorTemp, &P::setImageColorTemp);
    changed |= restoreField(r, saved.imageObserver(), &P::imageObserver, &P::setImageObserver);
    changed |= restoreField(r, saved.imageObserverName(), &P::imageObserverName,
                            &P::setImageObserverName);
    changed |= restoreField(r, saved.imageIlluminant(), &P::imageIlluminant,
                            &P::setImageIlluminant);
    changed |= restoreField(r, saved.imageIlluminantName(), &P::imageIlluminantName,
                            &P::setImageIlluminantName);
    changed |= restoreField(r, saved.imageIlluRenderIntent(), &P::imageIlluRenderIntent,
                            &P::setImageIlluRenderIntent);
    // On Cancel the edited profile bytes are emptied, not set back to the snapshot. A non-empty
    // buffer counts as a change.
    if (!r.editedImageProfile().isEmpty()) {
        r.editedImageProfile().clear();
        changed = true;
    }
    changed |= restoreField(r, saved.imageProfilePath(), &P::imageProfilePath,
                            &P::setImageProfilePath);
    // Example: the user opens the dialog and cancels without touching anything. Every restoreField
    // returns false, so the tabs are neither redrawn nor reset.
    if (!changed)
        return;
    updateImageProfileLabel();
    updateProfileView();
    // The tabs get the images they showed before the dialog opened, not a fresh render of the
    // restored recipe.
    restoreTabResults(images);
}

void kVR_Tarvel_CollectionWindow::catchChangedImageProfile()
{
    // The cast fails when the slot is not called by an image profile dialog; then nothing changes.
    const kVR_Tarvel_ImageProfileDialog *dialog =
        qobject_cast<const kVR_Tarvel_ImageProfileDialog *>(sender());
    if (!dialog)
        return;
    kVR_Tarvel_ImageParameter &r = m_imageParameter;
    // The path is cleared first. Types outside 1–5 and 8, and an empty dialog path, therefore
    // leave the recipe without an image profile path.
    r.setImageProfilePath(QString());
    const int type = dialog->imageType();
    r.setImageType(type);
    // Type 2 takes only the colour temperature, and type 7 only the observer and illuminant
    // fields. Other types leave these fields as they were.
    if (type == 2) {
        r.setImageColorTemp(dialog->imageColorTemp());
    } else if (type == 7) {
        r.setImageObserver(dialog->imageObserver());
        r.setImageObserverName(dialog->imageObserverName());
        r.setImageIlluminant(dialog->imageIlluminant());
        r.setImageIlluminantName(dialog->imageIlluminantName());
        r.setImageIlluRenderIntent(dialog->imageIlluRenderIntent());
    }
    if ((type >= 1 && type <= 5) || type == 8) {
        const QString path = dialog->imageProfilePath();
        if (!path.isEmpty())
            r.setImageProfilePath(path);
    }
    updateImageProfileLabel();
    updateProfileView();
    // false asks the views for a fresh render, which is the live preview of the dialog's choice.
    distributeImageParameter(false);
}

// --- Work profile ---

void kVR_Tarvel_CollectionWindow::catchChooseWorkProfile()
{
    kVR_Tarvel_ImageParameter &r = m_imageParameter;
    const kVR_Tarvel_ImageParameter saved = r;
    const bool savedMakerOnly = makerProfilesOnly;
    const TabResults images = tabResults();

    // The dialog's editor writes here; the collection does not read it.
    QByteArray editedBytes;
    int result = QDialog::Rejected;
    {
        // The work dialog gets the path, intent and bit depth by value. Its changes reach the
        // recipe only through catchChangedWorkProfile.
        kVR_Tarvel_WorkProfileDialog dialog(&makerProfilesOnly, &editedBytes,
                                            r.workProfilePath(), r.workRenderIntent(),
                                            r.wantBitDepth(), this, Qt::WindowFlags());
        connect(&dialog, &kVR_Tarvel_WorkProfileDialog::signalChanged, this,
                &kVR_Tarvel_CollectionWindow::catchChangedWorkProfile);
        result = dialog.exec();
        disconnect(&dialog, &kVR_Tarvel_WorkProfileDialog::signalChanged, this,
                   &kVR_Tarvel_CollectionWindow::catchChangedWorkProfile);
    }
    if (result == QDialog::Accepted)
        return;

    // Cancel restores only the three fields the work dialog writes, plus the maker-only flag.
    makerProfilesOnly = savedMakerOnly;
    using P = kVR_Tarvel_ImageParameter;
    bool changed = false;
    changed |= restoreField(r, saved.workProfilePath(), &P::workProfilePath,
                            &P::setWorkProfilePath);
    changed |= restoreField(r, saved.workRenderIntent(), &P::workRenderIntent,
                            &P::setWorkRenderIntent);
    changed |= restoreField(r, saved.wantBitDepth(), &P::wantBitDepth, &P::setWantBitDepth);
    if (!changed)
        return;
    // The work intent combo is refreshed along with the label, because its enabled state depends
    // on the work profile (see updateWorkRendering).
    updateWorkProfileLabel();
    updateWorkRendering();
    updateProfileView();
    restoreTabResults(images);
}

void kVR_Tarvel_CollectionWindow::catchChangedWorkProfile()
{
    const kVR_Tarvel_WorkProfileDialog *dialog =
        qobject_cast<const kVR_Tarvel_WorkProfileDialog *>(sender());
    if (!dialog)
        return;
    kVR_Tarvel_ImageParameter &r = m_imageParameter;
    // Path, intent and bit depth are copied as the dialog holds them, with no type check. The
    // output dialog, by contrast, filters its path by type.
    r.setWorkProfilePath(dialog->workProfilePath());
    r.setWorkRenderIntent(dialog->workRenderIntent());
    r.setWantBitDepth(dialog->wantBitDepth());
    updateWorkProfileLabel();
    updateWorkRendering();
    updateProfileView();
    distributeImageParameter(false);
}

// --- Output profile ---

void kVR_Tarvel_CollectionWindow::catchChooseOutputProfile()
{
    kVR_Tarvel_ImageParameter &r = m_imageParameter;
    const kVR_Tarvel_ImageParameter saved = r;
    const bool savedMakerOnly = makerProfilesOnly;
    const TabResults images = tabResults();

    // Stays 0 when the recipe has no image profile path or the file does not open, for example for
    // an embedded profile of type 0.
    int profileChannels = 0;
    {
        // Only for its channel count; gone before the dialog runs.
        const std::unique_ptr<kVR_ColorProfileIF> imageProfile(
            r.imageProfilePath().isEmpty() ? nullptr
                                           : kVR_Color_profileFromFile(r.imageProfilePath()));
        if (imageProfile)
            profileChannels = kVR_Color_channelsOfColorSpace(imageProfile->colorSpace());
    }
    int result = QDialog::Rejected;
    {
        kVR_Tarvel_OutputProfileDialog dialog(
            &makerProfilesOnly, m_channels, m_colorSpace, profileChannels,
            toStdVector(r.channelList()), r.outputType(), r.outputProfilePath(),
            r.outputRenderIntent(), r.spotListName(), r.spotNameList(),
            toStdVector(r.spotOpacityList()), this, Qt::WindowFlags());
        connect(&dialog, &kVR_Tarvel_OutputProfileDialog::signalChanged, this,
                &kVR_Tarvel_CollectionWindow::catchChangedOutputProfile);
        result = dialog.exec();
        disconnect(&dialog, &kVR_Tarvel_OutputProfileDialog::signalChanged, this,
                   &kVR_Tarvel_CollectionWindow::catchChangedOutputProfile);
    }
    if (result == QDialog::Accepted)
        return;

    // Cancel restores the output type, path, intent, spot list name, spot names, spot opacities
    // and channel list, plus the maker-only flag.
    makerProfilesOnly = savedMakerOnly;
    using P = kVR_Tarvel_ImageParameter;
    bool changed = false;
    changed |= restoreField(r, saved.outputType(), &P::outputType, &P::setOutputType);
    changed |= restoreField(r, saved.outputProfilePath(), &P::outputProfilePath,
                            &P::setOutputProfilePath);
    changed |= restoreField(r, saved.outputRenderIntent(), &P::outputRenderIntent,
                            &P::setOutputRenderIntent);
    changed |= restoreField(r, saved.spotListName(), &P::spotListName, &P::setSpotListName);
    changed |= restoreField(r, saved.spotNameList(), &P::spotNameList, &P::setSpotNameList);
    // The opacity list is compared element by element with differs instead of restoreField.
    if (differs(r.spotOpacityList(), saved.spotOpacityList())) {
        r.setSpotOpacityList(saved.spotOpacityList());
        changed = true;
    }
    changed |= restoreField(r, saved.channelList(), &P::channelList, &P::setChannelList);
    if (!changed)
        return;
    updateOutputProfileLabel();
    updateOutputRendering();
    updateProfileView();
    restoreTabResults(images);
}

void kVR_Tarvel_CollectionWindow::catchChangedOutputProfile()
{
    const kVR_Tarvel_OutputProfileDialog *dialog =
        qobject_cast<const kVR_Tarvel_OutputProfileDialog *>(sender());
    if (!dialog)
        return;
    kVR_Tarvel_ImageParameter &r = m_imageParameter;
    // The path is cleared first, and only types 0, 1, 2 and 5 take the dialog's path. Types 3 and
    // 4 end with no output profile path.
    r.setOutputProfilePath(QString());
    const int type = dialog->outputType();
    r.setOutputType(type);
    if (type == 0 || type == 1 || type == 2 || type == 5) {
        const QString path = dialog->outputProfilePath();
        if (!path.isEmpty())
            r.setOutputProfilePath(path);
    }
    r.setOutputRenderIntent(dialog->outputRenderIntent());
    // The spot lists and the channel list are copied whatever the output type is.
    r.setSpotListName(dialog->spotListName());
    r.setSpotNameList(dialog->spotNameList());
    r.setSpotOpacityList(toQVector(dialog->spotOpacityList()));
    r.setChannelList(toQVector(dialog->channelList()));
    updateOutputProfileLabel();
    updateOutputRendering();
    updateProfileView();
    distributeImageParameter(false);
}

// --- Monitor ---

void kVR_Tarvel_CollectionWindow::catchChooseMonitorProfile()
{
    kVR_Tarvel_ImageParameter &r = m_imageParameter;
    // The monitor dialog only picks a rendering intent, so only the intent and the tab images are
    // saved. The dialog is shown the description of the current screen's profile.
    const int savedIntent = r.monitorRenderIntent();
    const TabResults images = tabResults();

    int result = QDialog::Rejected;
    {
        kVR_Tarvel_MonitorProfileDialog dialog(monitorProfileDescription(), savedIntent, this,
                                               Qt::WindowFlags());
        connect(&dialog, &kVR_Tarvel_MonitorProfileDialog::signalChanged, this,
                &kVR_Tarvel_CollectionWindow::catchChangedMonitorProfile);
        result = dialog.exec();
        disconnect(&dialog, &kVR_Tarvel_MonitorProfileDialog::signalChanged, this,
                   &kVR_Tarvel_CollectionWindow::catchChangedMonitorProfile);
    }
    // Cancel with the intent unchanged needs no work, just like Accept.
    if (result == QDialog::Accepted || r.monitorRenderIntent() == savedIntent)
        return;
    r.setMonitorRenderIntent(savedIntent);
    updateMonitorRendering();
    updateProfileView();
    restoreTabResults(images);
}

void kVR_Tarvel_CollectionWindow::catchChangedMonitorProfile()
{
    const kVR_Tarvel_MonitorProfileDialog *dialog =
        qobject_cast<const kVR_Tarvel_MonitorProfileDialog *>(sender());
    if (!dialog)
        return;
    // Only the intent changes. The monitor profile itself comes from the screen in
    // updateProfileView.
    m_imageParameter.setMonitorRenderIntent(dialog->monitorRenderIntent());
    updateMonitorRendering();
    updateProfileView();
    distributeImageParameter(false);
}

// --- Switches and intents ---

void kVR_Tarvel_CollectionWindow::catchClickedUseWorkProfile(bool useIt)
{
    applyUseSwitch(form->chbUseWorkProfile, useIt, &kVR_Tarvel_ImageParameter::useWorkProfile,
                   &kVR_Tarvel_ImageParameter::setUseWorkProfile);
}

void kVR_Tarvel_CollectionWindow::catchClickedUseOutputProfile(bool useIt)
{
    applyUseSwitch(form->chbUseOutputProfile, useIt,
                   &kVR_Tarvel_ImageParameter::useOutputProfile,
                   &kVR_Tarvel_ImageParameter::setUseOutputProfile);
}

void kVR_Tarvel_CollectionWindow::catchChangedWorkRendering(int index)
{
    applyIntentItem(form->cbbWorkRendering, index, &kVR_Tarvel_ImageParameter::workRenderIntent,
                    &kVR_Tarvel_ImageParameter::setWorkRenderIntent);
}

void kVR_Tarvel_CollectionWindow::catchChangedOutputRendering(int index)
{
    applyIntentItem(form->cbbOutputRendering, index,
                    &kVR_Tarvel_ImageParameter::outputRenderIntent,
                    &kVR_Tarvel_ImageParameter::setOutputRenderIntent);
}

void kVR_Tarvel_CollectionWindow::catchChangedMonitorRendering(int index)
{
    applyIntentItem(form->cbbMonitorRendering, index,
                    &kVR_Tarvel_ImageParameter::monitorRenderIntent,
                    &kVR_Tarvel_ImageParameter::setMonitorRenderIntent);
}

void kVR_Tarvel_CollectionWindow::applyUseSwitch(QCheckBox *box, bool useIt,
                                                 bool (kVR_Tarvel_ImageParameter::*get)() const,
                                                 void (kVR_Tarvel_ImageParameter::*set)(bool))
{
    // Nothing happens when the switch already matches the recipe. Otherwise the box is set from
    // the getter after the setter, so it shows what the recipe now holds.
    if (useIt == (m_imageParameter.*get)())
        return;
    (m_imageParameter.*set)(useIt);
    box->setChecked((m_imageParameter.*get)());
    updateProfileView();
    distributeImageParameter(false);
}

void kVR_Tarvel_CollectionWindow::applyIntentItem(QComboBox *combo, int index,
                                                  int (kVR_Tarvel_ImageParameter::*get)() const,
                                                  void (kVR_Tarvel_ImageParameter::*set)(int))
{
    // No item, or the intent already stored (an item selected from code):
    // nothing to do.
    bool isInt = false;
    // An index of -1 (an empty combo, or no item selected) or an item without integer data makes
    // isInt false.
    const int intent = combo->itemData(index, Qt::UserRole).toInt(&isInt);
    if (!isInt || intent == (m_imageParameter.*get)())
        return;
    (m_imageParameter.*set)(intent);
    updateProfileView();
    distributeImageParameter(false);
}

void kVR_Tarvel_CollectionWindow::catchClickedAllImages(bool isChecked)
{
    // The flag chosen here decides whether distributeImageParameter and restoreTabResults reach
    // all tabs or only the current one.
    setWantSyncParameter(isChecked);
}

// --- The collection's format ---

bool kVR_Tarvel_CollectionWindow::checkImageFormat(int channels, std::uint32_t colorSpace,
                                                   bool hasEmbeddedProfile, bool isRawFile,
                                                   bool isNewImage)
{
    // none marks a collection with no colour space fixed yet.
    constexpr std::uint32_t none = 0x20202020u;
    // Once a format is fixed, any image with another channel count or colour space is refused.
    // Example: a 3-channel collection gets a 4-channel image, so the result is false.
    if (m_channels != 0 && m_channels != channels)
        return false;
    if (m_colorSpace != none && m_colorSpace != colorSpace)
        return false;
    // A matching image of an already fixed collection is accepted without touching the recipe.
    if (m_channels != 0)
        return true;

    // The first image fixes the collection's format. It chooses the image
    // type and profile of a new collection, and of a restored one when it
    // is an image the user added: a restored collection keeps its recipe for
    // the restored images, and the rows below then only decide whether the
    // image is refused. The choice is made on a copy, taken when the image
    // is accepted.
    m_channels = channels;
    m_colorSpace = colorSpace;
    // Restored images keep the recipe they came with. Only an image the user adds (isNewImage)
    // lets the choice below reach the collection.
    const bool keepsRecipe = m_keepsRestoredRecipe && !isNewImage;
    kVR_Tarvel_ImageParameter r = m_imageParameter;
    // A recipe whose image type or profile is made for another colour space
    // is set as a new collection's before the rows choose.
    if (!keepsRecipe && !imageTypeFits(r, colorSpace, channels)) {
        // A default-constructed recipe gives the new collection's image type and path. The edited
        // bytes are dropped along with them.
        const kVR_Tarvel_ImageParameter fresh;
        r.setImageType(fresh.imageType());
        r.setImageProfilePath(fresh.imageProfilePath());
        r.editedImageProfile().clear();
    }
    kVR_Tarvel_Settings *settings = kVR_Tarvel_Settings::instance();
    // A path from the settings first, the window's default when that is
    // empty or names no file. A path already there stays unless it names a
    // profile of another colour space.
    auto setProfileUnlessFits = [&r, colorSpace, channels](const QString &first,
                                                          const QString &second) {
        // A path is kept when its profile fits, and also when its file does not open, since
        // profileAtPathMisfits counts that as no misfit. The second path is used only when the
        // first is empty; a first path that names no file is set as it is.
        if (!r.imageProfilePath().isEmpty()
            && !profileAtPathMisfits(r.imageProfilePath(), colorSpace, channels))
            return;
        r.setImageProfilePath(first);
        if (r.imageProfilePath().isEmpty() && !second.isEmpty())
            r.setImageProfilePath(second);
    };
    // Resets the fixed format, so a later image can fix it again, and reports the image as
    // refused.
    const auto refuse = [this]() {
        m_channels = 0;
        m_colorSpace = none;
        return false;
    };

    if (colorSpace == 0x4C616220u /* 'Lab ' */) {
        r.setImageType(6);
        r.setImageProfilePath(defaultLabPath);
    } else if (colorSpace == 0x4E414D45u /* 'NAME' */) {
        r.setImageType(7);
        r.setImageProfilePath(defaultLabPath);
    } else if (hasEmbeddedProfile) {
        // The image brings its own profile.
    } else if (colorSpace == 0x47524159u /* 'GRAY' */ || colorSpace == 0x31434C52u /* '1CLR' */) {
        // Gray and one-colour images get a type only when they are raw files and the type is still
        // 0. Type 8 receives no profile path here.
        if (r.imageType() == 0 && isRawFile)
            r.setImageType(8);
    } else if (colorSpace == 0x52474220u /* 'RGB ' */) {
        // Only type 0 is changed. Example: a non-raw RGB image gives type 3 with the RGB default,
        // and a raw one gives type 2 with the DCP setting, which has no fallback. Any other type
        // keeps its profile choice.
        if (r.imageType() == 0 && !isRawFile) {
            r.setImageType(3);
            setProfileUnlessFits(settings->defaultImgRGBProfilePath(), defaultRgbPath);
        } else if (r.imageType() == 0) {
            r.setImageType(2);
            setProfileUnlessFits(settings->defaultDCPProfilePath(), QString());
        }
    } else if (colorSpace == 0x434D594Bu /* 'CMYK' */) {
        // CMYK always becomes type 4, even over a type already set; only the profile path keeps to
        // the fit rule.
        r.setImageType(4);
        setProfileUnlessFits(settings->defaultImgCMYKProfilePath(), defaultCmykPath);
    } else if (channels < 4) {
        return refuse();
    } else if (kVR_Color_colorSpacesForChannels(channels).count(colorSpace) != 0) {
        if (r.imageType() == 0)
            r.setImageType(5);
        setProfileUnlessFits(settings->defaultImgMultiChProfilePath(), defaultCmykPath);
    } else {
        return refuse();
    }
    // With keepsRecipe the copy r is thrown away, and the collection only learns the active
    // channel count.
    if (!keepsRecipe)
        m_imageParameter = r;
    m_imageParameter.setActiveChannelCount(channels);
    // The densitometer gets the final recipe before updateControls redraws the column from it.
    densitometer.setImageParameter(m_imageParameter);
    updateControls();
    // The readout shows the collection's channels. Set last: the
    // densitometer's emission for the new recipe carries no pixel and would
    // set the rows back to its own.
    form->wgtDensitometer->setVisibleOriginalChannels(channels);
    form->wgtDensitometer->setOriginalColorSpace(int(colorSpace));
    emit storedStateChanged();
    return true;
}

// An empty path, or a file that does not open, counts as fitting. Only a profile that opens and is
// made for another colour space or channel count is a misfit.
bool kVR_Tarvel_CollectionWindow::profileAtPathMisfits(const QString &path,
                                                       std::uint32_t colorSpace, int channels)
{
    if (path.isEmpty())
        return false;
    const std::unique_ptr<kVR_ColorProfileIF> profile(kVR_Color_profileFromFile(path));
    return profile && !kVR_Tarvel_profileFitsImage(profile->colorSpace(), colorSpace, channels);
}

bool kVR_Tarvel_CollectionWindow::imageTypeFits(const kVR_Tarvel_ImageParameter &r,
                                                std::uint32_t colorSpace, int channels)
{
    // Type 0 always fits, and the Lab and spectral types are decided by colour space alone. Every
    // other type, including unknown ones, also needs its profile to fit. Example: a CMYK type on
    // an RGB image fails unless the engine counts RGB as multi-channel.
    const bool multi = kVR_Color_isMultiChannel(colorSpace);
    bool typeFits = true;
    switch (r.imageType()) {
    case kVR_Tarvel_ImageType::embeddedOrDefault:
        return true;
    case kVR_Tarvel_ImageType::cameraDcp:
    case kVR_Tarvel_ImageType::rgbColorSpace:
        typeFits = colorSpace == kVR_Color_sigRgb;
        break;
    case kVR_Tarvel_ImageType::cmyk:
    case kVR_Tarvel_ImageType::multiChannel:
        typeFits = colorSpace == kVR_Color_sigCmyk || multi;
        break;
    case kVR_Tarvel_ImageType::labColorSpace:
        return colorSpace == kVR_Color_sigLab;
    case kVR_Tarvel_ImageType::spectral:
        return colorSpace == kVR_Color_sigNamed;
    case kVR_Tarvel_ImageType::monochromeCameraDcp:
        typeFits = colorSpace == kVR_Color_sig1Clr || colorSpace == kVR_Color_sigGray;
        break;
    default:
        break;
    }
    if (!typeFits)
        return false;
    // Edited bytes take precedence over the path. Bytes that do not parse as a profile count as
    // fitting.
    if (!r.editedImageProfile().isEmpty()) {
        const std::unique_ptr<kVR_ColorProfileIF> edited(
            kVR_Color_profileFromData(r.editedImageProfile()));
        return !edited || kVR_Tarvel_profileFitsImage(edited->colorSpace(), colorSpace, channels);
    }
    return !profileAtPathMisfits(r.imageProfilePath(), colorSpace, channels);
}

void kVR_Tarvel_CollectionWindow::fillDefaultImageProfile(kVR_Tarvel_ImageParameter &r) const
{
    // Fills only an empty path, so a stored path, even one whose file has gone, stays. Only types
    // 2 to 5 have defaults; type 2 has no fallback after the DCP setting.
    if (!r.imageProfilePath().isEmpty())
        return;
    kVR_Tarvel_Settings *settings = kVR_Tarvel_Settings::instance();
    QString first;
    QString second;
    switch (r.imageType()) {
    case 2:
        first = settings->defaultDCPProfilePath();
        break;
    case 3:
        first = settings->defaultImgRGBProfilePath();
        second = defaultRgbPath;
        break;
    case 4:
        first = settings->defaultImgCMYKProfilePath();
        second = defaultCmykPath;
        break;
    case 5:
        first = settings->defaultImgMultiChProfilePath();
        second = defaultCmykPath;
        break;
    default:
        return;
    }
    r.setImageProfilePath(first);
    if (r.imageProfilePath().isEmpty() && !second.isEmpty())
        r.setImageProfilePath(second);
}

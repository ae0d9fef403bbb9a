// The collection window's restore methods and accessors, and the updates that
// keep the colour-management column in line with the collection recipe: the
// profile status texts, the switches and intents, the gamut views and the
// transfer curves.
#include "kVR_Tarvel_CollectionWindow.h"

#include "ui_kVR_Tarvel_CollectionWindow.h"

#include "app/core/kVR_Tarvel_Application.h"
#include "dialogs/kVR_Tarvel_CurveEditor.h"
#include "engine/kVR_ColorBackendEntryPoints.h"
#include "engine/kVR_ColorMonitorProfile.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorProfileCache.h"
#include "engine/kVR_ColorSharedProfiles.h"
#include "gamutview/kVR_Tarvel_GamutViewFeed.h"
#include "imagefiles/TransferFunctionIF.h"
#include "imageview/kVR_Tarvel_ImageMatcher.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace {

typedef std::shared_ptr<const kVR_ColorProfileIF> ProfilePtr;

// The shared profile at path, held for one update; null when it does not
// open.
ProfilePtr openProfile(const QString &path)
{
    return kVR_Color_sharedProfileFromFile(path);
}

// The description of the profile at path, or emptyText.
QString profileDescription(const QString &path, const QString &emptyText)
{
    const ProfilePtr profile = openProfile(path);
    return profile ? profile->description() : emptyText;
}

// Image types whose profile is the one at the recipe's image profile path.
bool profileAtPath(int imageType)
{
    return (imageType >= 1 && imageType <= 5) || imageType == 8;
}

// The centre of the screen that shows window.
QPoint windowCentre(const QWidget *window)
{
    return QApplication::desktop()->screenGeometry(window).center();
}

// The image, work and output profiles the gamut views show for recipe r,
// opened for one update. The image profile is the window's embedded one
// (never owned here) or one opened from its path.
struct ViewProfiles
{
    ViewProfiles(const kVR_Tarvel_ImageParameter &r, const kVR_ColorProfileIF *embedded)
    {
        if (r.useWorkProfile())
            work = openProfile(r.workProfilePath());
        if (r.imageType() == 0 && embedded)
            image = embedded;
        else if (profileAtPath(r.imageType()) || r.imageType() == 0)
            openedImage = openProfile(r.imageProfilePath());
        if (openedImage)
            image = openedImage.get();
        const int type = r.outputType();
        if (r.useOutputProfile() && type >= 0 && type <= 5 && type != 4)
            output = openProfile(r.outputProfilePath());
    }

    // Whether the "Profiles" group is shown beside clouds: a monitor profile
    // alone does not show it.
    bool showsGroup(const QList<kVR_ColorimetryIF::LabColor> &original,
                    const QList<kVR_ColorimetryIF::LabColor> &mapped) const
    {
        return !original.isEmpty() || !mapped.isEmpty() || image || work || output;
    }

    const kVR_ColorProfileIF *image = nullptr;
    ProfilePtr openedImage;
    ProfilePtr work;
    ProfilePtr output;
};

} // namespace

// --- Restore and read back ---

QList<kVR_Tarvel_ImageParameter> kVR_Tarvel_CollectionWindow::imageParameterList() const
{
    QList<kVR_Tarvel_ImageParameter> list;
    for (kVR_Tarvel_ImageMatcher *view : imageViews())
        list.append(view->imageParameter());
    return list;
}

kVR_Tarvel_CollectionWindow::StoredTabs kVR_Tarvel_CollectionWindow::storedTabs() const
{
    StoredTabs stored;
    const QList<kVR_Tarvel_ImageMatcher *> views = imageViews();
    const kVR_Tarvel_ImageMatcher *current = currentImageView();
    for (kVR_Tarvel_ImageMatcher *view : views) {
        if (!view->isRefusedForFormat()) {
            stored.paths.append(view->imagePath());
            stored.recipes.append(view->imageParameter());
            stored.fixedPoints.append(view->fixedDensiPts());
        }
        if (view == current)
            stored.currentIndex = stored.paths.size() - 1;
    }
    if (stored.currentIndex < 0 && !stored.paths.isEmpty())
        stored.currentIndex = 0;
    return stored;
}

void kVR_Tarvel_CollectionWindow::setImageParameterList(
    const QList<kVR_Tarvel_ImageParameter> &list)
{
    const QList<kVR_Tarvel_ImageMatcher *> views = imageViews();
    for (int i = 0; i < views.size() && i < list.size(); ++i)
        views.at(i)->setImageParameter(list.at(i), false);
    emit storedStateChanged();
}

void kVR_Tarvel_CollectionWindow::restoreCollection(
    bool wantSync, const kVR_Tarvel_ImageParameter &parameter, const QStringList &paths,
    const QList<kVR_Tarvel_ImageParameter> &parameterList,
    const QList<QList<QPointF>> &fixedDensiPts, int currentIndex, bool showGamutWarning)
{
    // An empty path has no image: it goes together with its recipe and
    // points, so every later image keeps its own, and the current index
    // counts the images that remain.
    QStringList keptPaths;
    QList<kVR_Tarvel_ImageParameter> keptParameters;
    QList<QList<QPointF>> keptPoints;
    int keptCurrent = currentIndex;
    for (int i = 0; i < paths.size(); ++i) {
        if (paths.at(i).isEmpty()) {
            if (i < currentIndex)
                --keptCurrent;
            continue;
        }
        keptPaths.append(paths.at(i));
        if (i < parameterList.size()) {
            keptParameters.append(parameterList.at(i));
            fillDefaultImageProfile(keptParameters.last());
        }
        if (i < fixedDensiPts.size())
            keptPoints.append(fixedDensiPts.at(i));
    }
    // A recipe stored with a type that needs a profile but without one (or
    // whose profile file has gone) takes the type's default profile, as the
    // first image of a new collection gives it.
    kVR_Tarvel_ImageParameter collectionRecipe = parameter;
    fillDefaultImageProfile(collectionRecipe);
    // The images come back with the recipes they were stored with: the first
    // of them fixes only the collection's format.
    m_keepsRestoredRecipe = !keptPaths.isEmpty();
    setWantSyncParameter(wantSync);
    setImageParameter(collectionRecipe);
    // The tab that ends up current is shown once: by setCurrentImageIndex
    // when the stored index names a tab, else here, as the last tab added.
    if (addImageTabs(keptPaths)
        && (keptCurrent < 0 || keptCurrent >= form->tabImages->count()))
        catchCurrentTabHasChanged(form->tabImages->currentIndex());
    setImageParameterList(keptParameters);
    setFixedDensiPtsList(keptPoints);
    setCurrentImageIndex(keptCurrent);
    setShowGamutWarning(showGamutWarning);
}

// --- The gamut views ---

void kVR_Tarvel_CollectionWindow::setGamutViewFeed(kVR_Tarvel_GamutViewFeed *feed)
{
    m_gamutViewFeed = feed;
}

kVR_Tarvel_GamutViewFeed *kVR_Tarvel_CollectionWindow::gamutViewFeed() const
{
    return m_gamutViewFeed;
}

// --- State shown in the colour-management column ---

void kVR_Tarvel_CollectionWindow::setEmbeddedProfile(const kVR_ColorProfileIF *profile)
{
    delete m_embeddedProfile;
    m_embeddedProfile = profile ? kVR_Color_copyProfile(profile) : nullptr;
    updateImageProfileLabel();
    updateProfileView();
    densitometer.setEmbeddedProfile(m_embeddedProfile);
}

void kVR_Tarvel_CollectionWindow::setTransferFunction(const TransferFunctionIF *transferFunction)
{
    kVR_Tarvel_CurveEditor *viewer = form->wgtCurveViewer;
    if (!transferFunction || transferFunction->curveCount() < 1) {
        viewer->clearLuts();
        form->grpTransferCurve->hide();
        return;
    }
    const int n = std::min(transferFunction->curveCount(), kVR_Tarvel_CurveEditor::channelCount);
    const int entries = std::max(transferFunction->entryCount(), 0);
    form->grpTransferCurve->show();
    for (int i = 0; i < n; ++i)
        viewer->setLut(i, transferFunction->curve(i), std::size_t(entries), 0);
    // No curve of an earlier image stays behind.
    for (int i = n; i < kVR_Tarvel_CurveEditor::channelCount; ++i)
        viewer->clearLut(i);
}

void kVR_Tarvel_CollectionWindow::updateControls()
{
    updateImageProfileLabel();
    form->chbUseWorkProfile->setChecked(m_imageParameter.useWorkProfile());
    updateWorkProfileLabel();
    updateWorkRendering();
    form->chbUseOutputProfile->setChecked(m_imageParameter.useOutputProfile());
    updateOutputProfileLabel();
    updateOutputRendering();
    updateMonitorRendering();
    updateProfileView();
}

void kVR_Tarvel_CollectionWindow::updateImageProfileLabel()
{
    if (m_holdsProfileView) {
        m_profileLabelHeld = true;
        return;
    }
    const int type = m_imageParameter.imageType();
    form->grpImageProfile->setEnabled(type != 6);
    QString text;
    switch (type) {
    case 0:
        text = m_shownFileLost     ? tr("Embedded: <not read>")
               : m_embeddedProfile ? tr("Embedded: ") + m_embeddedProfile->description()
                                   : tr("Embedded / Default");
        break;
    case 6:
        text = tr("Lab color space");
        break;
    case 7:
        text = tr("Spectral data");
        break;
    default:
        text = profileAtPath(type) ? profileDescription(m_imageParameter.imageProfilePath(),
                                                        tr("Image Profile is empty"))
                                   : tr("Image Type is unknown");
        break;
    }
    form->lblImageProfile->setFullText(text);
}

void kVR_Tarvel_CollectionWindow::updateWorkProfileLabel()
{
    form->lblWorkProfile->setFullText(
        profileDescription(m_imageParameter.workProfilePath(), tr("Work Profile is empty")));
}

void kVR_Tarvel_CollectionWindow::updateOutputProfileLabel()
{
    QString spotName =
        QFileInfo(kVR_Tarvel_Application::spotListPath(m_imageParameter.spotListName()))
            .baseName();
    if (spotName.isEmpty())
        spotName = tr("Default");
    const QString spotPart = tr("Spot List") + QStringLiteral(": ") + spotName;

    QString text;
    switch (m_imageParameter.outputType()) {
    case 0:
    case 1:
    case 2:
    case 5:
        text = profileDescription(m_imageParameter.outputProfilePath(),
                                  tr("Output Profile is empty"));
        break;
    case 3:
        text = profileDescription(m_imageParameter.imageProfilePath(),
                                  tr("Image Profile is empty"))
               + QStringLiteral(" + ") + spotPart;
        break;
    case 4:
        text = spotPart;
        break;
    default:
        text = tr("Output Type is unknown");
        break;
    }
    form->lblOutputProfile->setFullText(text);
}

void kVR_Tarvel_CollectionWindow::updateMonitorProfileLabel()
{
    const ProfilePtr monitor(kVR_Color_monitorProfile(windowCentre(this)));
    form->lblMonitorProfile->setFullText(monitor ? monitor->description()
                                                 : tr("Monitor Profile is empty"));
}

void kVR_Tarvel_CollectionWindow::updateWorkRendering()
{
    selectIntent(form->cbbWorkRendering, m_imageParameter.workRenderIntent());

    bool hasA2B0 = false;
    QByteArray bytes;
    if (kVR_Color_readCachedProfileFile(m_imageParameter.workProfilePath(), bytes)) {
        const ProfilePtr work(kVR_Color_profileFromData(bytes));
        if (work)
            hasA2B0 = kVR_Color_hasA2B0Tag(bytes);
    }
    const int type = m_imageParameter.imageType();
    bool cameraProfile = false;
    if (type == 2) {
        const ProfilePtr image = openProfile(m_imageParameter.imageProfilePath());
        cameraProfile = image && image->isDcp();
    }
    form->cbbWorkRendering->setEnabled(hasA2B0 && type != 7 && !cameraProfile);
}

void kVR_Tarvel_CollectionWindow::updateOutputRendering()
{
    selectIntent(form->cbbOutputRendering, m_imageParameter.outputRenderIntent());
}

void kVR_Tarvel_CollectionWindow::updateMonitorRendering()
{
    selectIntent(form->cbbMonitorRendering, m_imageParameter.monitorRenderIntent());
}

void kVR_Tarvel_CollectionWindow::updateProfileView()
{
    if (m_holdsProfileView) {
        m_profileViewHeld = true;
        return;
    }
    const kVR_Tarvel_ImageParameter &r = m_imageParameter;
    const ViewProfiles p(r, m_embeddedProfile);
    ProfilePtr monitor(kVR_Color_monitorProfile(windowCentre(this)));
    if (!monitor)
        monitor = openProfile(defaultRgbPath);

    form->grpProfileView->setVisible(p.showsGroup(m_originalLabCloud, m_mappedLabCloud));

    if (m_gamutViewFeed) {
        m_gamutViewFeed->setICCProfile(p.image, 1);
        m_gamutViewFeed->setICCProfileW(p.work.get(), r.workRenderIntent());
        m_gamutViewFeed->setICCProfile2(p.output.get(), r.outputRenderIntent());
        m_gamutViewFeed->setICCMonitor(monitor.get(), r.monitorRenderIntent());
    }
    // The profiles live until the end of this function: receivers copy.
    emit viewProfiles(p.image, 1, p.work.get(), r.workRenderIntent(), p.output.get(),
                      r.outputRenderIntent(), monitor.get(), r.monitorRenderIntent());
}

void kVR_Tarvel_CollectionWindow::updateLabClouds()
{
    const ViewProfiles p(m_imageParameter, m_embeddedProfile);
    if (m_gamutViewFeed)
        m_gamutViewFeed->setLabClouds(m_originalLabCloud, m_mappedLabCloud);
    form->grpProfileView->setVisible(p.showsGroup(m_originalLabCloud, m_mappedLabCloud));
    emit viewClouds(m_originalLabCloud, m_mappedLabCloud);
}

#include "kVR_Tarvel_CollectionWindow.h"
#include "kVR_Tarvel_ColumnFit.h"

#include "ui_kVR_Tarvel_CollectionWindow.h"

#include "kVR_Tarvel_AppDialogs.h"
#include "kVR_Tarvel_MainApplication.h"

#include "app/core/kVR_Tarvel_Application.h"
#include "app/core/kVR_Tarvel_Settings.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorProfileIF.h"
#include "engine/kVR_ColorSignatures.h"
#include "gamutview/kVR_Tarvel_ProfileViewWidget.h"
#include "imageview/kVR_Tarvel_ImageMatcher.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopWidget>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenuBar>
#include <QProgressBar>
#include <QTabBar>

#include <utility>

namespace {

// The progress bar is painted at most once in this time.
constexpr int progressPaintMs = 100;

// How long after the current tab showed its rendering the tabs beside it
// prepare their showing: a user looks at a tab a while before the next
// switch, and a switch that follows at once finds the GUI thread free.
constexpr int showingPreparationMs = 250;

} // namespace

kVR_Tarvel_CollectionWindow::kVR_Tarvel_CollectionWindow(QWidget *parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags), form(new Ui::kVR_Tarvel_CollectionWindow)
{
    defaultLabPath = kVR_Tarvel_Application::defaultProfilePath(0x4C616220u /* 'Lab ' */, false);
    defaultRgbPath = kVR_Tarvel_Application::defaultProfilePath(0x52474220u /* 'RGB ' */, false);
    defaultCmykPath = kVR_Tarvel_Application::defaultProfilePath(0x434D594Bu /* 'CMYK' */, false);
    makerProfilesOnly = kVR_Tarvel_Settings::instance()->useKVRProfilesOnly();

    if (kVR_Tarvel_MainApplication *app = kVR_Tarvel_MainApplication::instance())
        setMenuBar(app->createMenuBar(this));

    m_windowAction = new QAction(this);
    m_windowAction->setCheckable(true);
    connect(m_windowAction, &QAction::triggered, this, &kVR_Tarvel_CollectionWindow::bringToFront);

    m_imageParameter.setWorkProfilePath(defaultRgbPath);

    form->setupUi(this);
    fillIntentCombo(form->cbbWorkRendering);
    fillIntentCombo(form->cbbOutputRendering);
    fillIntentCombo(form->cbbMonitorRendering);

    using W = kVR_Tarvel_CollectionWindow;
    connect(form->pbnAdd, &QPushButton::clicked, this, &W::catchClickedAdd);
    connect(form->pbnDelete, &QPushButton::clicked, this, &W::catchClickedDelete);
    connect(form->pbnNext, &QPushButton::clicked, this, &W::catchNextTab);
    connect(form->pbnPrev, &QPushButton::clicked, this, &W::catchPrevTab);
    connect(form->pbnMoveRight, &QPushButton::clicked, this, &W::catchMoveTabRight);
    connect(form->pbnMoveLeft, &QPushButton::clicked, this, &W::catchMoveTabLeft);
    connect(form->chbWantSyncParam, &QCheckBox::clicked, this, &W::catchClickedAllImages);
    connect(form->pbnImageProfile, &QPushButton::clicked, this, &W::catchChooseImageProfile);
    connect(form->pbnWorkProfile, &QPushButton::clicked, this, &W::catchChooseWorkProfile);
    connect(form->chbUseWorkProfile, &QCheckBox::clicked, this, &W::catchClickedUseWorkProfile);
    connect(form->cbbWorkRendering, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &W::catchChangedWorkRendering);
    connect(form->pbnOutputProfile, &QPushButton::clicked, this, &W::catchChooseOutputProfile);
    connect(form->chbUseOutputProfile, &QCheckBox::clicked, this,
            &W::catchClickedUseOutputProfile);
    connect(form->cbbOutputRendering, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &W::catchChangedOutputRendering);
    connect(form->pbnMonitorProfile, &QPushButton::clicked, this, &W::catchChooseMonitorProfile);
    connect(form->cbbMonitorRendering, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &W::catchChangedMonitorRendering);
    connect(form->pbnAddHotfolder, &QPushButton::clicked, this, &W::catchClickedAddHotfolder);
    connect(form->pbnCancel, &QPushButton::clicked, this, &W::catchClickedCancel);
    // The form's two placeholder pages go before the tab signals are
    // connected.
    delete form->tab1;
    form->tab1 = nullptr;
    delete form->tab2;
    form->tab2 = nullptr;
    form->tabImages->clear();
    connect(form->tabImages, &QTabWidget::currentChanged, this, &W::catchCurrentTabHasChanged);
    connect(form->tabImages, &kVR_Tarvel_TabWidget::dropped, this, &W::catchImagesDropped);
    connect(form->tabImages, &kVR_Tarvel_TabWidget::dropped, this, &W::dropped);
    connect(form->tabImages->tabBar(), &QTabBar::tabMoved, this, &W::storedStateChanged);

    updateMonitorProfileLabel();
    updateControls();
    form->chbWantSyncParam->setChecked(m_wantSync);
    updateTabButtons();

    connect(&densitometer, &kVR_Tarvel_Densitometer::imagePixel, form->wgtDensitometer,
            &kVR_Tarvel_DensitometerWidget::setImagePixel);
    densitometer.reset();
    densitometer.setImageParameter(m_imageParameter);

    progressPaintTimer = new QTimer(this);
    progressPaintTimer->setSingleShot(true);
    progressPaintTimer->setInterval(progressPaintMs);
    connect(progressPaintTimer, &QTimer::timeout, this, [this]() {
        if (!m_progressPaintHeld)
            return;
        m_progressPaintHeld = false;
        QProgressBar *bar = form->prbProgress;
        if (m_progressPaintMissed || bar->value() != m_progressPaintedPercent) {
            // Painted with the window's next paint.
            bar->setUpdatesEnabled(true);
        } else {
            // The percents of the interval came back to the one the bar
            // shows, and nothing else of it changed: it takes its paints
            // again without painting the same picture anew, and follows its
            // parent's again as before (setUpdatesEnabled would paint it).
            bar->setAttribute(Qt::WA_ForceUpdatesDisabled, false);
            if (bar->parentWidget()->updatesEnabled())
                bar->setAttribute(Qt::WA_UpdatesDisabled, false);
        }
        m_progressPaintMissed = false;
        progressPaintTimer->start();
    });
    // The style animates a bar in progress (its stripes move): its frames
    // keep to the same pace.
    form->prbProgress->installEventFilter(this);
    form->prbProgress->parentWidget()->installEventFilter(this);
    showProgress(0);
    showingPreparationTimer = new QTimer(this);
    showingPreparationTimer->setSingleShot(true);
    showingPreparationTimer->setInterval(showingPreparationMs);
    connect(showingPreparationTimer, &QTimer::timeout, this,
            &kVR_Tarvel_CollectionWindow::prepareTabsBesideCurrent);
    // The column widens where a language's texts or the readings need it.
    kVR_Tarvel_ColumnFit::keep(form->scaColorManagement,
                               form->scaColorManagement->minimumWidth());

    profileView = new ProfileViewWidget(nullptr);
    profileView->setObjectName(QStringLiteral("profileView"));
    profileView->setMinimumHeight(200);
    QHBoxLayout *profileLayout = new QHBoxLayout;
    profileLayout->addWidget(profileView);
    form->grpProfileView->setLayout(profileLayout);
    setGamutViewFeed(profileView);
    form->grpProfileView->hide();
    form->grpTransferCurve->hide();

    setFocusPolicy(Qt::StrongFocus);
    installEventFilter(this);
}

kVR_Tarvel_CollectionWindow::~kVR_Tarvel_CollectionWindow()
{
    // The views go with their parent; they stop sending first.
    for (kVR_Tarvel_ImageMatcher *view : imageViews())
        view->setCollectionWindow(nullptr);
    delete m_embeddedProfile;
    m_embeddedProfile = nullptr;
    delete form;
    form = nullptr;
}

QAction *kVR_Tarvel_CollectionWindow::windowAction() const
{
    return m_windowAction;
}

bool kVR_Tarvel_CollectionWindow::wantSyncParameter() const
{
    return m_wantSync;
}

void kVR_Tarvel_CollectionWindow::setWantSyncParameter(bool wantSync)
{
    m_wantSync = wantSync;
    form->chbWantSyncParam->setChecked(wantSync);
    if (wantSync) {
        for (kVR_Tarvel_ImageMatcher *view : imageViews())
            view->setImageParameter(m_imageParameter, false);
    }
    emit storedStateChanged();
}

void kVR_Tarvel_CollectionWindow::setImageParameter(const kVR_Tarvel_ImageParameter &parameter)
{
    m_imageParameter = parameter;
    densitometer.setImageParameter(m_imageParameter);
    updateControls();
    if (m_wantSync) {
        for (kVR_Tarvel_ImageMatcher *view : imageViews())
            view->setImageParameter(m_imageParameter, false);
    } else if (kVR_Tarvel_ImageMatcher *view = currentImageView()) {
        view->setImageParameter(m_imageParameter, false);
    }
    emit storedStateChanged();
}

QStringList kVR_Tarvel_CollectionWindow::imageList() const
{
    QStringList paths;
    for (kVR_Tarvel_ImageMatcher *view : imageViews())
        paths.append(view->imagePath());
    return paths;
}

void kVR_Tarvel_CollectionWindow::setImageList(const QStringList &paths)
{
    if (addImageTabs(paths))
        catchCurrentTabHasChanged(form->tabImages->currentIndex());
}

bool kVR_Tarvel_CollectionWindow::addImageTabs(const QStringList &paths)
{
    // Every added tab becomes current on its way; only the last of them
    // stays so, and showing each one's state in the column (profiles, clouds,
    // recipe) would be undone by the next.
    const bool outer = m_holdsTabChange;
    m_holdsTabChange = true;
    m_tabChangeHeld = false;
    for (const QString &path : paths) {
        if (!path.isEmpty())
            catchAddTab(path, false);
    }
    m_holdsTabChange = outer;
    return m_tabChangeHeld;
}

QList<kVR_Tarvel_ImageMatcher *> kVR_Tarvel_CollectionWindow::imageViews() const
{
    QList<kVR_Tarvel_ImageMatcher *> views;
    for (int i = 0; i < form->tabImages->count(); ++i) {
        if (kVR_Tarvel_ImageMatcher *view = viewAt(i))
            views.append(view);
    }
    return views;
}

kVR_Tarvel_ImageMatcher *kVR_Tarvel_CollectionWindow::currentImageView() const
{
    return viewAt(form->tabImages->currentIndex());
}

kVR_Tarvel_ImageMatcher *kVR_Tarvel_CollectionWindow::viewAt(int index) const
{
    return qobject_cast<kVR_Tarvel_ImageMatcher *>(form->tabImages->widget(index));
}

kVR_Tarvel_ImageMatcher *kVR_Tarvel_CollectionWindow::currentSender() const
{
    kVR_Tarvel_ImageMatcher *view = currentImageView();
    // Compared by address only: a sender that is not the current view may
    // already be on its way out.
    return view && sender() == view ? view : nullptr;
}

QList<QList<QPointF>> kVR_Tarvel_CollectionWindow::fixedDensiPtsList() const
{
    QList<QList<QPointF>> list;
    for (kVR_Tarvel_ImageMatcher *view : imageViews())
        list.append(view->fixedDensiPts());
    return list;
}

void kVR_Tarvel_CollectionWindow::setFixedDensiPtsList(const QList<QList<QPointF>> &list)
{
    const QList<kVR_Tarvel_ImageMatcher *> views = imageViews();
    for (int i = 0; i < views.size() && i < list.size(); ++i)
        views.at(i)->setFixedDensiPts(list.at(i));
}

int kVR_Tarvel_CollectionWindow::currentImageIndex() const
{
    return form->tabImages->currentIndex();
}

void kVR_Tarvel_CollectionWindow::setCurrentImageIndex(int index)
{
    if (index < 0 || index >= form->tabImages->count())
        return;
    if (index == form->tabImages->currentIndex())
        catchCurrentTabHasChanged(index);
    else
        form->tabImages->setCurrentIndex(index);
}

void kVR_Tarvel_CollectionWindow::setShowGamutWarning(bool show)
{
    m_showGamutWarning = show;
    for (kVR_Tarvel_ImageMatcher *view : imageViews())
        view->setShowGamutWarning(show);
}

void kVR_Tarvel_CollectionWindow::updateGamutWarning()
{
    for (kVR_Tarvel_ImageMatcher *view : imageViews())
        view->updateGamutWarning();
}

void kVR_Tarvel_CollectionWindow::catchActiveFixedDensiParent(QWidget *parent)
{
    for (kVR_Tarvel_ImageMatcher *view : imageViews())
        view->catchActiveFixedDensiParent(parent);
}

QWidget *kVR_Tarvel_CollectionWindow::hostWidget()
{
    return this;
}

const kVR_Tarvel_ImageParameter &kVR_Tarvel_CollectionWindow::imageParameter() const
{
    return m_imageParameter;
}

// --- Image tabs ---

void kVR_Tarvel_CollectionWindow::catchAddTab(const QString &imagePath, bool isNewImage)
{
    kVR_Tarvel_ImageMatcher *view = new kVR_Tarvel_ImageMatcher(this, nullptr, Qt::WindowFlags());
    view->setShowGamutWarning(kVR_Tarvel_Settings::instance()->showGamutWarning());
    // Waits for the tabs added before it whose images have not arrived.
    if (!m_arrivalQueue.isEmpty())
        view->setHoldArrival(true);
    if (view->setImagePath(imagePath, isNewImage)) {
        m_arrivalQueue.append(view);
        connect(view, &QObject::destroyed, this, &kVR_Tarvel_CollectionWindow::releaseNextArrival,
                Qt::QueuedConnection);
        ++tabCounter;
        const int at = form->tabImages->currentIndex() + 1;
        form->tabImages->insertTab(at, view, QString::number(tabCounter));
        form->tabImages->setCurrentWidget(view);
        connect(view, &kVR_Tarvel_ImageMatcher::dropped, form->tabImages,
                &kVR_Tarvel_TabWidget::dropped);
        connect(view, &kVR_Tarvel_ImageMatcher::storedStateChanged, this,
                &kVR_Tarvel_CollectionWindow::storedStateChanged);
        emit storedStateChanged();
    } else {
        view->setCollectionWindow(nullptr);
        delete view;
    }
    updateTabButtons();
}

void kVR_Tarvel_CollectionWindow::catchAddTab(const QString &imagePath)
{
    catchAddTab(imagePath, false);
}

void kVR_Tarvel_CollectionWindow::catchAddTab()
{
    catchAddTab(QString(), false);
}

void kVR_Tarvel_CollectionWindow::catchClickedAdd()
{
    kVR_Tarvel_Settings *settings = kVR_Tarvel_Settings::instance();
    QString folder = settings->lastImageParent();
    if (folder.isEmpty())
        folder = kVR_Tarvel_Application::picturesPath();
    const QStringList files = kVR_Tarvel_AppDialogs::instance()->openFileNames(
        this, tr("Choose image file(s) to open", "Dialog caption"), folder,
        QStringLiteral("Image files (*.*)"));
    if (files.isEmpty())
        return;
    settings->setLastImageParent(QFileInfo(files.first()).absolutePath());
    for (const QString &file : files) {
        if (!file.isEmpty())
            catchAddTab(file, true);
    }
}

void kVR_Tarvel_CollectionWindow::catchImagesDropped(const QList<QUrl> &urlList)
{
    for (const QUrl &url : urlList) {
        // A URL that is no local file gives an empty path, which the new view
        // refuses; a folder is no image and is passed over.
        const QString path = url.toLocalFile();
        if (!path.isEmpty() && QFileInfo(path).isDir())
            continue;
        catchAddTab(path, true);
    }
}

void kVR_Tarvel_CollectionWindow::catchClickedDelete()
{
    catchDeleteTab();
}

void kVR_Tarvel_CollectionWindow::catchDeleteTab()
{
    const int index = form->tabImages->currentIndex();
    QWidget *page = form->tabImages->widget(index);
    if (page) {
        // The view stops sending at once; it goes once its queued signals
        // are delivered.
        if (kVR_Tarvel_ImageMatcher *view = qobject_cast<kVR_Tarvel_ImageMatcher *>(page)) {
            view->setCollectionWindow(nullptr);
            view->cancelWorker();
            // The tabs after it no longer wait for its image.
            m_arrivalQueue.removeAll(QPointer<kVR_Tarvel_ImageMatcher>(view));
            releaseNextArrival();
        }
        form->tabImages->removeTab(index);
        page->hide();
        page->deleteLater();
        emit storedStateChanged();
    }
    updateTabButtons();
}

void kVR_Tarvel_CollectionWindow::catchNextTab()
{
    const int count = form->tabImages->count();
    if (count >= 2)
        form->tabImages->setCurrentIndex((form->tabImages->currentIndex() + 1) % count);
    updateTabButtons();
}

void kVR_Tarvel_CollectionWindow::catchPrevTab()
{
    const int count = form->tabImages->count();
    if (count >= 2)
        form->tabImages->setCurrentIndex((form->tabImages->currentIndex() + count - 1) % count);
    updateTabButtons();
}

void kVR_Tarvel_CollectionWindow::catchMoveTabRight()
{
    const int count = form->tabImages->count();
    const int current = form->tabImages->currentIndex();
    if (count >= 2 && current >= 0 && current < count - 1)
        form->tabImages->tabBar()->moveTab(current, current + 1);
    updateTabButtons();
}

void kVR_Tarvel_CollectionWindow::catchMoveTabLeft()
{
    const int count = form->tabImages->count();
    const int current = form->tabImages->currentIndex();
    if (count >= 2 && current > 0)
        form->tabImages->tabBar()->moveTab(current, current - 1);
    updateTabButtons();
}

void kVR_Tarvel_CollectionWindow::updateTabButtons()
{
    const int count = form->tabImages->count();
    const int current = form->tabImages->currentIndex();
    form->pbnDelete->setEnabled(count >= 1);
    form->pbnNext->setEnabled(count >= 2);
    form->pbnPrev->setEnabled(count >= 2);
    form->pbnMoveRight->setEnabled(count >= 2 && current != count - 1);
    form->pbnMoveLeft->setEnabled(count >= 2 && current != 0);
}

void kVR_Tarvel_CollectionWindow::showViewState(kVR_Tarvel_ImageMatcher *view)
{
    m_shownFileLost = view->isFileLost();
    setEmbeddedProfile(view->embeddedProfile());
    m_originalLabCloud = view->originalLabList();
    m_mappedLabCloud = view->mappedLabList();
    updateLabClouds();
    setTransferFunction(view->transferFunction());
    densitometer.reset();
    showProgress(view->progressPercent());
}

void kVR_Tarvel_CollectionWindow::catchCurrentTabHasChanged(int tabIndex)
{
    if (m_holdsTabChange) {
        m_tabChangeHeld = true;
        return;
    }
    showingPreparationTimer->stop();
    if (kVR_Tarvel_ImageMatcher *view = viewAt(tabIndex)) {
        // Its profile and its recipe both change the profile view and the
        // label: shown once, with both taken.
        m_holdsProfileView = true;
        showViewState(view);
        setImageParameter(view->imageParameter());
        m_holdsProfileView = false;
        if (std::exchange(m_profileLabelHeld, false))
            updateImageProfileLabel();
        if (std::exchange(m_profileViewHeld, false))
            updateProfileView();
        // A tab that has read its file and neither reads nor renders as it
        // is shown sends nothing more: a kept tab shows its rendering at
        // once, one whose recipe does not fit its image or whose image was
        // refused has none, and one that found its file lost as it was
        // shown sends none at all. One whose image waits for those of the
        // tabs before it ends its reading later.
        const bool settled = view->loadsStarted() > 0 && !view->isLoading()
                             && !view->isArrivalHeld()
                             && (view->isFileLost()
                                 || (!view->isRendering() && !view->isImageReleased()));
        if (settled)
            showingPreparationTimer->start();
    } else if (std::exchange(m_shownFileLost, false)) {
        // The last tab went: nothing is left whose file was not read.
        updateImageProfileLabel();
    }
    updateTabButtons();
    emit storedStateChanged();
}

void kVR_Tarvel_CollectionWindow::catchImageLoaded()
{
    kVR_Tarvel_ImageMatcher *view = qobject_cast<kVR_Tarvel_ImageMatcher *>(sender());
    if (!view || form->tabImages->indexOf(view) < 0)
        return;
    // An image the user added takes the collection recipe once; restored
    // images keep the recipe they were given.
    if (view->isNewImage()) {
        view->setImageParameter(m_imageParameter, false);
        view->clearIsNewImage();
        emit storedStateChanged();
    }
    if (view == currentImageView())
        showViewState(view);
}

void kVR_Tarvel_CollectionWindow::catchResultChanged()
{
    if (kVR_Tarvel_ImageMatcher *view = currentSender()) {
        m_originalLabCloud = view->originalLabList();
        m_mappedLabCloud = view->mappedLabList();
        updateLabClouds();
        // A rendering that ended with no picture (a recipe that does not
        // fit the image) is the last the tab sends as well.
        showingPreparationTimer->start();
    }
}

void kVR_Tarvel_CollectionWindow::prepareTabsBesideCurrent()
{
    const int count = form->tabImages->count();
    const int current = form->tabImages->currentIndex();
    if (count < 2 || current < 0)
        return;
    if (kVR_Tarvel_ImageMatcher *view = viewAt(current);
        view && (view->isLoading() || view->isRendering())) {
        // A rendering came while the tab still reads or renders: the user
        // still waits for it, and the GUI thread is left to its showing. The
        // end of its reading or its next rendering sets the wait off again;
        // nothing asks meanwhile.
        return;
    }
    for (int index : {(current + 1) % count, (current + count - 1) % count}) {
        if (kVR_Tarvel_ImageMatcher *view = viewAt(index))
            view->prepareShowing();
    }
}

void kVR_Tarvel_CollectionWindow::catchImagePixel(const QPoint &imagePos, int colorSpace,
                                                  const QVector<double> &rawPixel,
                                                  const QVector<double> &rgbFactor)
{
    // Readings of other tabs are dropped.
    if (!currentSender())
        return;
    m_lastPickedPosition = imagePos;
    m_lastPickedPixel = rawPixel;
    densitometer.setImagePixel(imagePos, colorSpace, rawPixel, rgbFactor);
}

void kVR_Tarvel_CollectionWindow::catchProgress(int percent)
{
    if (!currentSender())
        return;
    showProgress(percent);
}

void kVR_Tarvel_CollectionWindow::showProgress(int percent)
{
    m_progressPercent = percent;
    form->pbnCancel->setEnabled(percent != 0);
    holdProgressPaint();
    form->prbProgress->setValue(percent);
}

bool kVR_Tarvel_CollectionWindow::holdProgressPaint()
{
    if (!progressPaintTimer->isActive()) {
        progressPaintTimer->start();
        return false;
    }
    if (!m_progressPaintHeld) {
        // The bar paints itself at once on each change; within the interval
        // it waits for its end.
        form->prbProgress->setUpdatesEnabled(false);
        m_progressPaintHeld = true;
    }
    return true;
}

void kVR_Tarvel_CollectionWindow::catchLoadEnded()
{
    auto *view = qobject_cast<kVR_Tarvel_ImageMatcher *>(sender());
    // A re-read of the current tab that lost its file, or found it again.
    if (view && view == currentImageView()) {
        if (view->isFileLost() != m_shownFileLost)
            showViewState(view);
        // A reading that failed sends no rendering: the tabs beside wait
        // for the end of the reading, whatever it brought.
        showingPreparationTimer->start();
    }
    m_arrivalQueue.removeAll(QPointer<kVR_Tarvel_ImageMatcher>(view));
    // Queued: the next arrival is taken in after this one's signals are done.
    QMetaObject::invokeMethod(this, &kVR_Tarvel_CollectionWindow::releaseNextArrival,
                              Qt::QueuedConnection);
}

void kVR_Tarvel_CollectionWindow::releaseNextArrival()
{
    m_arrivalQueue.removeAll(QPointer<kVR_Tarvel_ImageMatcher>());
    if (!m_arrivalQueue.isEmpty() && m_arrivalQueue.first()->isArrivalHeld())
        m_arrivalQueue.first()->setHoldArrival(false);
}

void kVR_Tarvel_CollectionWindow::catchClickedCancel()
{
    if (kVR_Tarvel_ImageMatcher *view = currentImageView())
        view->cancelWorker();
}

void kVR_Tarvel_CollectionWindow::selectIntent(QComboBox *combo, int intent)
{
    const int index = combo->findData(intent, Qt::UserRole, Qt::MatchExactly);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

void kVR_Tarvel_CollectionWindow::fillIntentCombo(QComboBox *combo)
{
    combo->addItem(tr("Perceptual", "Rendering Intent in dialog"), 0);
    combo->addItem(tr("Relative Colorimetric", "Rendering Intent in dialog"), 1);
    combo->addItem(tr("Rel. Colorimetric with Blackcomp.", "Rendering Intent in dialog"), 4);
    combo->addItem(tr("Saturation", "Rendering Intent in dialog"), 2);
    combo->addItem(tr("Absolute Colorimetric", "Rendering Intent in dialog"), 3);
}

void kVR_Tarvel_CollectionWindow::catchMonitorProfileChanged()
{
    updateMonitorProfileLabel();
    updateProfileView();
    for (kVR_Tarvel_ImageMatcher *view : imageViews())
        view->catchMonitorProfileChanged();
}

void kVR_Tarvel_CollectionWindow::catchClickedAddHotfolder()
{
    // The application lays out hot folders; without it nothing happens.
    kVR_Tarvel_MainApplication *app = kVR_Tarvel_MainApplication::instance();
    if (!app)
        return;
    kVR_Tarvel_AppDialogs *dialogs = kVR_Tarvel_AppDialogs::instance();
    QString start = kVR_Tarvel_Settings::instance()->lastHotFolderParent();
    if (start.isEmpty())
        start = kVR_Tarvel_Application::picturesPath();
    for (;;) {
        const QString folder =
            dialogs->existingDirectory(this, tr("Choose Hot Folder", "Dialog caption"), start);
        if (folder.isEmpty())
            return;
        if (app->hasHotfolder(folder)) {
            dialogs->warning(tr("Error", "Error message dialog title"),
                             tr("Hot Folder '%1' already exists!", "Error message dialog text")
                                 .arg(QFileInfo(folder).fileName()));
            continue;
        }
        // A chosen input folder that already holds files would have them
        // converted as soon as the hot folder runs.
        const QDir input(folder);
        if (!input.entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty()
            && !dialogs->question(
                tr("Choose Hot Folder", "Dialog caption"),
                tr("The folder '%1' already holds files. They will be converted when the hot "
                   "folder runs. Use it anyway?",
                   "Messagebox when choosing hot folder")
                    .arg(input.dirName())))
            continue;
        emit addHotfolder(folder, m_imageParameter);
        return;
    }
}

// --- Window ---

void kVR_Tarvel_CollectionWindow::bringToFront()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

void kVR_Tarvel_CollectionWindow::setWindowTitle(const QString &title)
{
    QMainWindow::setWindowTitle(title);
    m_windowAction->setText(windowTitle());
    emit storedStateChanged();
}

bool kVR_Tarvel_CollectionWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A frame of the bar's animation within the interval is painted at its
    // end, with the frame of that time.
    if (watched == form->prbProgress && event) {
        switch (event->type()) {
        case QEvent::StyleAnimationUpdate:
            if (!holdProgressPaint())
                return false;
            m_progressPaintMissed = true;
            return true;
        case QEvent::Paint:
            m_progressPaintedPercent = form->prbProgress->value();
            break;
        default:
            // Any other event within the interval may change how the bar
            // looks: it is painted at the interval's end.
            if (m_progressPaintHeld)
                m_progressPaintMissed = true;
            break;
        }
        return false;
    }
    // A paint held while the column scrolls, or the window takes a new
    // size, leaves the bar's place in the window's picture to the bar.
    if (m_progressPaintHeld && event
        && ((watched == form->prbProgress->parentWidget()
             && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            || (watched == this
                && (event->type() == QEvent::Resize || event->type() == QEvent::Show))))
        m_progressPaintMissed = true;
    if (watched == this && event) {
        if (event->type() == QEvent::KeyPress) {
            const QKeyEvent *key = static_cast<const QKeyEvent *>(event);
            if (key->key() == Qt::Key_Tab) {
                if (key->modifiers() & Qt::AltModifier)
                    catchPrevTab();
                else
                    catchNextTab();
                return true;
            }
            if (key->key() == Qt::Key_Left) {
                catchPrevTab();
                return true;
            }
            if (key->key() == Qt::Key_Right) {
                catchNextTab();
                return true;
            }
        } else if (event->type() == QEvent::ActivationChange) {
            m_windowAction->setChecked(isActiveWindow());
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

int kVR_Tarvel_CollectionWindow::currentScreenNumber() const
{
    return QApplication::desktop()->screenNumber(this);
}

void kVR_Tarvel_CollectionWindow::moveEvent(QMoveEvent *event)
{
    Q_UNUSED(event)
    const int number = currentScreenNumber();
    if (number >= 0 && number != m_screenNumber) {
        m_screenNumber = number;
        catchMonitorProfileChanged();
    }
}

void kVR_Tarvel_CollectionWindow::resizeEvent(QResizeEvent *event)
{
    Q_UNUSED(event)
    const int number = currentScreenNumber();
    if (number >= 0 && number != m_screenNumber) {
        m_screenNumber = number;
        catchMonitorProfileChanged();
    }
}

void kVR_Tarvel_CollectionWindow::closeEvent(QCloseEvent *event)
{
    m_closeRefused = false;
    emit isClosing(this);
    if (m_closeRefused) {
        m_closeRefused = false;
        event->ignore();
        return;
    }
    event->accept();
}

void kVR_Tarvel_CollectionWindow::refuseClose()
{
    m_closeRefused = true;
}

void kVR_Tarvel_CollectionWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        updateProfileView();
        updateLabClouds();
        emit activeFixedDensiParent(currentImageView());
    }
}

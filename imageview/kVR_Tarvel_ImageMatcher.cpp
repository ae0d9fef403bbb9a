#include "kVR_Tarvel_ImageMatcher.h"

#include "ui_kVR_Tarvel_ImageMatcher.h"

#include "kVR_Tarvel_FixedDensiListWidget.h"
#include "kVR_Tarvel_ImageMatcherHost.h"
#include "kVR_Tarvel_ImageMemory.h"
#include "kVR_Tarvel_ImageViewResources.h"
#include "kVR_Tarvel_ImageViewer.h"
#include "kVR_Tarvel_LabListUnpacking.h"
#include "kVR_Tarvel_LoadImageWorker.h"
#include "kVR_Tarvel_ProfilingApplication.h"
#include "kVR_Tarvel_ViewDialogs.h"
#include "kVR_Tarvel_ViewGeometry.h"
#include "kVR_Tarvel_WorkerSource.h"

#include "kVR_Tarvel_Densitometer.h"
#include "kVR_Tarvel_ExportWorker.h"
#include "kVR_Tarvel_ResultWorker.h"

#include "app/core/kVR_Tarvel_Application.h"
#include "app/core/kVR_Tarvel_RawGate.h"
#include "app/core/kVR_Tarvel_Settings.h"
#include "engine/kVR_ColorConversion.h"
#include "engine/kVR_ColorIlluminants.h"
#include "engine/kVR_ColorImage.h"
#include "engine/kVR_ColorLabEncoding.h"
#include "engine/kVR_ColorMatch.h"
#include "engine/kVR_ColorMatchCache.h"
#include "engine/kVR_ColorMonitorProfile.h"
#include "engine/kVR_ColorProfile.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorProfileIF.h"
#include "engine/kVR_ColorRound.h"
#include "engine/kVR_ColorSharedProfiles.h"
#include "engine/kVR_ColorSignatures.h"
#include "imagefiles/ChartConverters.h"
#include "imagefiles/SpectralColorimetry.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHideEvent>
#include <QMimeData>
#include <QPixmap>
#include <QScreen>
#include <QShowEvent>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace G = kVR_Tarvel_ViewGeometry;

namespace {

constexpr std::uint32_t spaceNone = 0x20202020u;
constexpr std::uint32_t spaceRgb = 0x52474220u;
constexpr std::uint32_t spaceCmyk = 0x434D594Bu;
constexpr std::uint32_t spaceLab = 0x4C616220u;
constexpr std::uint32_t spaceXyz = 0x58595A20u;
constexpr int spectralImageType = 7;
namespace A = kVR_Tarvel_ImageArrival;
using A::defaultLabProfile;
using A::engineBits;
using A::recipeProfileFits;

// Rendering and export threads that have not ended yet.
std::atomic<int> workersAlive{0};

// How long a released tab's re-read of its file runs before its progress is
// shown.
std::atomic<int> reloadProgressDelay{500};

// Moves a worker into a new thread that starts it through start; the thread
// quits when the worker has finished, and then deletes the worker and
// itself. The caller connects the worker's reports and starts the thread.
template <class Worker>
QThread *inThreadOfItsOwn(Worker *worker, void (Worker::*start)())
{
    QThread *thread = new QThread;
    // Counted from here until the thread's last signal, sent from the
    // thread itself as it ends.
    ++workersAlive;
    QObject::connect(thread, &QThread::finished, thread, []() { --workersAlive; },
                     Qt::DirectConnection);
    worker->moveToThread(thread);
    QObject::connect(thread, &QThread::started, worker, start);
    QObject::connect(worker, &Worker::finished, thread, &QThread::quit, Qt::DirectConnection);
    QObject::connect(thread, &QThread::finished, worker, &QObject::deleteLater,
                     Qt::DirectConnection);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    return thread;
}

// An image the view lets go of: one with pixels is freed off the GUI thread
// (when nobody else holds it), an empty one here.
void letGoOfImage(std::shared_ptr<Image> image)
{
    if (image && image->pixels.sampleType() != 0)
        kVR_Tarvel_ImageMemory::letGoLater(std::move(image));
}

// Renderings, exports and loads still running when the application object
// goes (a program that deleted its views without waiting for their
// workers) end first: they read the engine's process-wide caches, which go
// with the statics right after. Nothing else is run here: the events still
// posted belong to a program that is ending.
void endWorkersWithTheApplication()
{
    if (!kVR_Tarvel_ImageMatcher::waitForWorkers(30000))
        qWarning("A rendering or an export did not end within 30 s of the program's end.");
    if (!kVR_Tarvel_LoadImageWorker::cancelAllAndWait(30000))
        qWarning("A load did not end within 30 s of the program's end.");
}

// A display image or list the view lets go of: freed off the GUI thread
// when the view held the last reference.
template <typename T>
void letGoLater(T &value)
{
    if (value.isEmpty())
        value = T();
    else
        kVR_Tarvel_ImageMemory::letGoLater(std::make_shared<const T>(std::exchange(value, T())));
}

void letGoLater(QImage &image)
{
    if (!image.isNull())
        kVR_Tarvel_ImageMemory::letGoLater(std::make_shared<const QImage>(std::exchange(image, QImage())));
}

void registerViewMetaTypes()
{
    static const bool endRegistered = [] {
        qAddPostRoutine(endWorkersWithTheApplication);
        return true;
    }();
    Q_UNUSED(endRegistered)
    qRegisterMetaType<QVector<double>>("QVector<double>");
    qRegisterMetaType<kVR_ColorimetryIF::LabColor>("kVR_ColorimetryIF::LabColor");
    qRegisterMetaType<kVR_ColorimetryIF::rgbColor>("kVR_ColorimetryIF::rgbColor");
    qRegisterMetaType<kVR_Tarvel_LoadedImage>("kVR_Tarvel_LoadedImage");
}

int roundToInt(double v)
{
    const double r = kVR_Color_round(v);
    return r != r ? 0 : int(std::max(-2147483647.0, std::min(r, 2147483647.0)));
}

} // namespace

kVR_Tarvel_ImageMatcher::kVR_Tarvel_ImageMatcher(kVR_Tarvel_ImageMatcherHost *collectionWindow,
                                                 QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags),
      form(new Ui::kVR_Tarvel_ImageMatcher),
      collectionWindow(collectionWindow)
{
    defaultRgbProfile = kVR_Color_sharedProfileFromFile(
        kVR_Tarvel_Application::defaultProfilePath(spaceRgb, false));
    defaultCmykProfile = kVR_Color_sharedProfileFromFile(
        kVR_Tarvel_Application::defaultProfilePath(spaceCmyk, false));
    spectralProfile =
        kVR_Color_sharedProfileFromFile(kVR_Tarvel_Application::spectralProfilePath());
    if (collectionWindow)
        m_imageParameter = collectionWindow->imageParameter();

    registerViewMetaTypes();
    kVR_Tarvel_registerImageViewResources();

    setAcceptDrops(true);
    form->setupUi(this);

    connect(form->ledImagePath, &QLineEdit::editingFinished, this,
            &kVR_Tarvel_ImageMatcher::catchEditedImagePath);
    connect(form->pbnImagePath, &QPushButton::clicked, this,
            &kVR_Tarvel_ImageMatcher::catchChooseImagePath);
    connect(form->pbnCreateProfile, &QPushButton::clicked, this,
            &kVR_Tarvel_ImageMatcher::catchClickedCreateProfile);
    connect(form->lblImage, &kVR_Tarvel_ImageViewer::mousePos, this,
            &kVR_Tarvel_ImageMatcher::catchMousePosImageViewer);
    connect(form->lblImage, &kVR_Tarvel_ImageViewer::pressedPos, this,
            &kVR_Tarvel_ImageMatcher::catchPressedImageViewer);
    connect(form->lblImage, &kVR_Tarvel_ImageViewer::resized, this,
            &kVR_Tarvel_ImageMatcher::catchResizedImageViewer);
    connect(form->lblImage, &kVR_Tarvel_ImageViewer::tracked, this,
            &kVR_Tarvel_ImageMatcher::catchTrackedImageViewer);
    connect(form->ledZoomPercent, &QLineEdit::editingFinished, this,
            &kVR_Tarvel_ImageMatcher::catchEditedZoomPercent);
    connect(form->pbnZoomIn, &QPushButton::clicked, this,
            &kVR_Tarvel_ImageMatcher::catchClickedZoomIn);
    connect(form->pbnZoomOut, &QPushButton::clicked, this,
            &kVR_Tarvel_ImageMatcher::catchClickedZoomOut);
    connect(form->pbnZoomFull, &QPushButton::clicked, this,
            &kVR_Tarvel_ImageMatcher::catchClickedZoomFull);
    connect(form->pbnZoom100, &QPushButton::clicked, this,
            &kVR_Tarvel_ImageMatcher::catchClickedZoom100);
    connect(form->pbnExport, &QPushButton::clicked, this,
            &kVR_Tarvel_ImageMatcher::catchClickedExport);

    connectHost();

    form->pbnCreateProfile->setEnabled(!m_imagePath.isEmpty());
    updateProfileLabels();
    form->ledImagePath->setText(m_imagePath);
    updateZoomButtons();
    updateZoomPercent();

    loadTimer.setInterval(100);
    loadTimer.setSingleShot(true);
    resultTimer.setInterval(100);
    resultTimer.setSingleShot(true);
    connect(&loadTimer, &QTimer::timeout, this, &kVR_Tarvel_ImageMatcher::startImageLoading);
    connect(&resultTimer, &QTimer::timeout, this, &kVR_Tarvel_ImageMatcher::startResultWorker);
}

kVR_Tarvel_ImageMatcher::~kVR_Tarvel_ImageMatcher()
{
    // The form's widgets outlive this body: QWidget deletes them later, and a
    // field that has the focus then finishes its editing. Nothing of theirs
    // may reach this half-destroyed view.
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
    // The workers share only their cancel flags with the view and deliver
    // their results in signals, which Qt drops once the view is gone: they
    // are asked to stop and left to end and delete themselves.
    cancelWorker();
    kVR_Tarvel_ImageMemory::forget(this);
    disconnectHost();
    dropGivenLabLists();
    delete fixedDensiListWidget;
    fixedDensiListWidget = nullptr;
    loadTimer.stop();
    resultTimer.stop();
    qDeleteAll(densitometers);
    densitometers.clear();
    delete form;
    // The pixels are freed off the GUI thread.
    {
        QMutexLocker lock(&imageMutex);
        letGoOfImage(std::exchange(image, std::make_shared<Image>()));
    }
    letGoOfImage(std::move(m_heldImage));
}

void kVR_Tarvel_ImageMatcher::setReloadProgressDelay(int ms)
{
    reloadProgressDelay.store(std::max(0, ms));
}

int kVR_Tarvel_ImageMatcher::workersRunning()
{
    return workersAlive.load();
}

bool kVR_Tarvel_ImageMatcher::waitForWorkers(int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (workersAlive.load() > 0) {
        if (waited.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(5);
    }
    return true;
}

// --- Host ---

void kVR_Tarvel_ImageMatcher::connectHost()
{
    if (!collectionWindow || !collectionWindow->hostWidget())
        return;
    kVR_Tarvel_ImageMatcherHost *host = collectionWindow;
    QWidget *context = host->hostWidget();
    hostConnections << connect(this, &kVR_Tarvel_ImageMatcher::imageLoaded, context,
                               [host]() { host->catchImageLoaded(); });
    hostConnections << connect(this, &kVR_Tarvel_ImageMatcher::resultChanged, context,
                               [host]() { host->catchResultChanged(); });
    hostConnections << connect(this, &kVR_Tarvel_ImageMatcher::imagePixel, context,
                               [host](const QPoint &pos, int space, const QVector<double> &raw,
                                      const QVector<double> &factors) {
                                   host->catchImagePixel(pos, space, raw, factors);
                               });
    hostConnections << connect(this, &kVR_Tarvel_ImageMatcher::progress, context,
                               [host](int percent) { host->catchProgress(percent); });
    hostConnections << connect(this, &kVR_Tarvel_ImageMatcher::loadEnded, context,
                               [host]() { host->catchLoadEnded(); });
}

void kVR_Tarvel_ImageMatcher::disconnectHost()
{
    for (const QMetaObject::Connection &c : qAsConst(hostConnections))
        disconnect(c);
    hostConnections.clear();
}

void kVR_Tarvel_ImageMatcher::setCollectionWindow(kVR_Tarvel_ImageMatcherHost *window)
{
    disconnectHost();
    collectionWindow = window;
    connectHost();
}

void kVR_Tarvel_ImageMatcher::warning(const QString &text) const
{
    // A reload happens whenever the tab is shown: what went wrong is told
    // in the tab, not in a message box at every showing.
    if (m_reloadArriving) {
        setFileStatus(text);
        return;
    }
    kVR_Tarvel_ViewDialogs::instance()->warning(tr("Error", "Error message dialog title"), text);
}

QString kVR_Tarvel_ImageMatcher::fileStatus() const
{
    return form->stxFileStatus->text();
}

void kVR_Tarvel_ImageMatcher::setFileStatus(const QString &text) const
{
    form->stxFileStatus->setText(text);
    form->stxFileStatus->setVisible(!text.isEmpty());
}

QString kVR_Tarvel_ImageMatcher::imageFileName() const
{
    return QFileInfo(m_imagePath).fileName();
}

// --- Accessors and setters ---

const TransferFunctionIF *kVR_Tarvel_ImageMatcher::transferFunction()
{
    QMutexLocker lock(&imageMutex);
    return m_fileLost ? &m_noTransferFunction : &m_transferFunction;
}

QRectF kVR_Tarvel_ImageMatcher::visibleRect() const
{
    QMutexLocker lock(&displayMutex);
    return m_visibleRect;
}

QSize kVR_Tarvel_ImageMatcher::visibleCropSize() const
{
    QMutexLocker lock(&displayMutex);
    return m_cropSize;
}

bool kVR_Tarvel_ImageMatcher::isShownInWindow() const
{
    // A minimised (unmapped) window hides its widgets without marking them
    // hidden.
    if (m_hiddenWithWindow)
        return false;
    const QWidget *shownWindow = window();
    // Until its window is shown the first time, a view cannot tell whether
    // it will be on screen and renders as it always has; a window hidden
    // after it was shown shows nothing.
    if (!shownWindow->isVisible())
        return !(shownWindow->isHidden()
                 && shownWindow->testAttribute(Qt::WA_WState_ExplicitShowHide));
    // On screen unless it, or a widget between it and its window, is
    // hidden (a tab page that is not current).
    return isVisible();
}

qint64 kVR_Tarvel_ImageMatcher::displayBytes() const
{
    // The crop is cut by the rendering and held only while it runs.
    return m_resultImage.sizeInBytes() + m_gamutWarningMap.sizeInBytes()
           + form->lblImage->pictureBytes();
}

QSize kVR_Tarvel_ImageMatcher::imageSize() const
{
    QMutexLocker lock(&imageMutex);
    if (m_imageReleased)
        return m_releasedSize;
    if (image->pixels.sampleType() == 0)
        return QSize(0, 0);
    return QSize(int(std::min<std::uint32_t>(image->pixels.width(), 0x7fffffffu)),
                 int(std::min<std::uint32_t>(image->pixels.height(), 0x7fffffffu)));
}

namespace {

// The bytes of an image's pixels; 0 for none.
qint64 pixelBytes(const Image *image)
{
    if (!image || image->pixels.sampleType() == 0)
        return 0;
    return qint64(image->pixels.bytesPerRow()) * qint64(image->pixels.height());
}

} // namespace

qint64 kVR_Tarvel_ImageMatcher::imageBytes() const
{
    QMutexLocker lock(&imageMutex);
    return pixelBytes(image.get());
}

qint64 kVR_Tarvel_ImageMatcher::heldArrivalBytes() const
{
    return pixelBytes(m_heldImage.get());
}

bool kVR_Tarvel_ImageMatcher::releaseImage()
{
    if (m_imageReleased || isShownInWindow() || imageBytes() == 0)
        return false;
    const QSize size = imageSize();
    std::shared_ptr<Image> released;
    {
        QMutexLocker lock(&imageMutex);
        // An export under way keeps its share of the pixels until it ends.
        released = std::exchange(image, std::make_shared<Image>());
        m_releasedSize = size;
        m_imageReleased = true;
    }
    // The pixels are freed off the GUI thread.
    letGoOfImage(std::move(released));
    {
        QMutexLocker displayLock(&displayMutex);
        m_cropSize = QSize();
        ++renderGeneration;
    }
    m_resultImage = QImage();
    m_gamutWarningMap = QImage();
    form->lblImage->dropImage();
    m_renderOnShow = true;
    return true;
}

bool kVR_Tarvel_ImageMatcher::isLoading() const
{
    QMutexLocker lock(&loadMutex);
    return loadCancel != nullptr;
}

bool kVR_Tarvel_ImageMatcher::isRendering() const
{
    QMutexLocker lock(&resultMutex);
    return resultCancel != nullptr;
}

bool kVR_Tarvel_ImageMatcher::isExporting() const
{
    QMutexLocker lock(&exportMutex);
    return exportCancel != nullptr;
}

bool kVR_Tarvel_ImageMatcher::setImagePath(const QString &imagePath, bool isNewImage)
{
    m_isNewImage = isNewImage;
    if (imagePath == m_imagePath)
        return false;
    m_imagePath = imagePath;
    form->ledImagePath->setText(m_imagePath);
    // An arrival kept for the old path is no longer wanted.
    m_hasHeldArrival = false;
    m_heldImage.reset();
    kVR_Tarvel_ImageMemory::arrivalTaken(this);
    m_arrivalPreparation.reset();
    m_refusedForFormat = false;
    m_fileIdentity = A::FileIdentity();
    setFileStatus(QString());
    ++loadGeneration;
    loadTimer.start();
    form->pbnCreateProfile->setEnabled(!m_imagePath.isEmpty());
    emit storedStateChanged();
    return true;
}

void kVR_Tarvel_ImageMatcher::requestImageLoading()
{
    loadTimer.start();
}

void kVR_Tarvel_ImageMatcher::setImageParameter(const kVR_Tarvel_ImageParameter &parameter,
                                                bool keepResult)
{
    if (!(parameter != m_imageParameter))
        return;
    m_imageParameter = parameter;
    {
        QMutexLocker lock(&fixedDensiMutex);
        for (kVR_Tarvel_Densitometer *d : qAsConst(densitometers))
            d->setImageParameter(m_imageParameter);
    }
    updateProfileLabels();
    if (m_imageParameter.imageType() == spectralImageType)
        updateSampleImage();
    updateOriginalLabList();
    updateMappedLabList();
    // A rendering started for the old recipe is of no use any more.
    ++renderGeneration;
    if (keepResult)
        cancelWorker();
    else
        resultTimer.start();
}

void kVR_Tarvel_ImageMatcher::setShowGamutWarning(bool show)
{
    if (show == m_showGamutWarning)
        return;
    m_showGamutWarning = show;
    updateDisplay();
}

void kVR_Tarvel_ImageMatcher::updateGamutWarning()
{
    if (m_showGamutWarning)
        updateDisplay();
}

void kVR_Tarvel_ImageMatcher::setResultImage(const QImage &result, const QImage &gamutWarningMap)
{
    if (!isShownInWindow()) {
        // Rendered again when shown.
        m_renderOnShow = true;
        return;
    }
    m_resultImage = result;
    m_gamutWarningMap = gamutWarningMap;
    updateDisplay();
    emit resultChanged();
    if (result.isNull())
        resultTimer.start();
}

void kVR_Tarvel_ImageMatcher::catchResult(quint64 generation, const QImage &result,
                                          const QImage &gamutWarningMap)
{
    // A rendering of a crop or recipe that has changed since it started.
    if (generation != renderGeneration)
        return;
    m_resultImage = result;
    m_gamutWarningMap = gamutWarningMap;
    updateDisplay();
    emit resultChanged();
}

void kVR_Tarvel_ImageMatcher::catchMonitorProfileChanged()
{
    if (!setZoomToFullSize()) {
        ++renderGeneration;
        resultTimer.start();
    }
}

// --- Workers ---

void kVR_Tarvel_ImageMatcher::cancelWorker()
{
    QMutexLocker loadLock(&loadMutex);
    QMutexLocker exportLock(&exportMutex);
    QMutexLocker resultLock(&resultMutex);
    if (loadCancel) {
        loadCancel->store(true);
        wakeRawGateWaiters();
    }
    if (exportCancel)
        exportCancel->store(true);
    if (resultCancel)
        resultCancel->store(true);
}

void kVR_Tarvel_ImageMatcher::startImageLoading()
{
    QMutexLocker lock(&loadMutex);
    if (m_imagePath.isEmpty())
        return;
    if (!QFileInfo::exists(m_imagePath)) {
        lock.unlock();
        if (m_reloading) {
            // Still released; the next showing looks again.
            loseFile();
            setFileStatus(tr("Cannot find image %1: its file path does not exist.",
                             "Image view status")
                              .arg(imageFileName()));
        } else
            warning(tr("Cannot find image %1!\n(Its file path does not exist.)",
                       "Error message dialog text")
                        .arg(imageFileName()));
        // Nothing to load: this load has ended too.
        emit loadEnded();
        return;
    }
    if (loadCancel) {
        loadCancel->store(true);
        wakeRawGateWaiters();
        loadTimer.start();
        return;
    }
    loadingImage.reset();
    loadCancel = std::make_shared<std::atomic<bool>>(false);
    kVR_Tarvel_LoadImageWorker *worker = new kVR_Tarvel_LoadImageWorker(m_imagePath, loadCancel);
    const bool reload = m_reloading;
    // A reload of the file the view was read from takes only the pixels;
    // what the view derives from them it kept.
    worker->setPreparation(arrivalPreparation(reload));
    loadWorker = worker;
    const quint64 generation = loadGeneration;
    connect(worker, &kVR_Tarvel_LoadImageWorker::prepared, this,
            [this, generation](const kVR_Tarvel_LoadPreparation &preparation) {
                if (generation == loadGeneration)
                    m_arrivalPreparation = preparation;
            });
    connect(worker, &kVR_Tarvel_LoadImageWorker::finished, this,
            &kVR_Tarvel_ImageMatcher::catchLoadImageWorkerFinished);
    // A released tab reads its file again as it is shown. A re-read that
    // ends within a moment shows no progress (the bar and the Cancel button
    // would only flicker); a longer one shows it from then on. The load
    // keeps its reports until then, so that the GUI thread is not woken for
    // them.
    if (reload)
        worker->setQuietUntil(QDeadlineTimer(reloadProgressDelay.load()));
    connect(worker, &kVR_Tarvel_LoadImageWorker::progress, this,
            &kVR_Tarvel_ImageMatcher::catchLoadImageProgress);
    connect(worker, &kVR_Tarvel_LoadImageWorker::success, this,
            [this, generation, reload, from = QPointer<kVR_Tarvel_LoadImageWorker>(worker)](
                bool loaded, const kVR_Tarvel_LoadedImage &record) {
                // Taken in or dropped here: from now on the pixels count as
                // the view's, or not at all.
                if (from)
                    from->imageTakenIn();
                // A load of a path that has been replaced since is dropped.
                if (generation != loadGeneration)
                    return;
                if (reload && m_imageReleased)
                    takeReload(loaded, record);
                else if (!reload)
                    catchImageLoaded(loaded, record);
            });
    if (!reload)
        ++startedLoads;
    // Through the shared pool of load threads: a session of many images
    // loads a few at a time.
    worker->startInPool();
}

void kVR_Tarvel_ImageMatcher::catchLoadImageProgress(double progressFraction)
{
    storeProgress(roundToInt(progressFraction * 100.0));
}

void kVR_Tarvel_ImageMatcher::catchLoadImageWorkerFinished()
{
    QMutexLocker lock(&loadMutex);
    // The worker deletes itself with its thread.
    loadWorker.clear();
    loadCancel.reset();
    loadingImage.reset();
}

void kVR_Tarvel_ImageMatcher::storeProgress(int percent)
{
    if (percent == m_progressPercent)
        return;
    m_progressPercent = percent;
    emit progress(percent);
}

void kVR_Tarvel_ImageMatcher::openProfileSet(ProfileSet &set) const
{
    A::openProfileSet(set, m_imageParameter);
}

const kVR_ColorProfileIF *kVR_Tarvel_ImageMatcher::sourceProfile() const
{
    return sourceShare().get();
}

std::shared_ptr<const kVR_ColorProfileIF> kVR_Tarvel_ImageMatcher::sourceShare() const
{
    if (m_embeddedProfile)
        return m_embeddedProfile;
    if (m_imageColorSpace == spaceCmyk)
        return defaultCmykProfile;
    if (m_imageColorSpace == spaceRgb)
        return defaultRgbProfile;
    return nullptr;
}

QString kVR_Tarvel_ImageMatcher::profileMisfit(const ProfileSet &set) const
{
    if (recipeProfileFits(m_imageParameter.imageType(), set.imageProfile.get(), m_imageColorSpace,
                          m_imageChannels))
        return QString();
    return tr("The image profile '%1' is made for another color space than the image.",
              "Why an image cannot be converted")
        .arg(set.imageProfile->description());
}

void kVR_Tarvel_ImageMatcher::showProfileMisfit(const QString &reason)
{
    // No proof: a picture of samples read through a profile of another
    // colour space would show false colours.
    m_resultImage = QImage();
    m_gamutWarningMap = QImage();
    updateDisplay();
    emit resultChanged();
    const QString stated = m_imagePath + QLatin1Char('\n') + reason;
    if (stated == m_statedMisfit)
        return;
    m_statedMisfit = stated;
    warning(tr("Cannot convert image %1!\n(%2)", "Error message dialog text")
                .arg(imageFileName(), reason));
}

QString kVR_Tarvel_ImageMatcher::spotListPath() const
{
    const QString own = kVR_Tarvel_Application::spotListPath(m_imageParameter.spotListName());
    if (!own.isEmpty() && QFileInfo(own).isFile())
        return own;
    return kVR_Tarvel_Application::defaultSpotListPath();
}

void kVR_Tarvel_ImageMatcher::startResultWorker()
{
    if (!isShownInWindow()) {
        // Rendered when shown; whether the profile fits is said now, as for
        // a shown view.
        m_renderOnShow = true;
        if (imageSize().isEmpty())
            return;
        ProfileSet set;
        openProfileSet(set);
        const QString misfit = profileMisfit(set);
        if (misfit.isEmpty())
            m_statedMisfit.clear();
        else
            showProfileMisfit(misfit);
        return;
    }
    std::shared_ptr<const Image> shownImage;
    {
        QMutexLocker imageLock(&imageMutex);
        shownImage = image;
    }
    QMutexLocker displayLock(&displayMutex);
    if (m_cropSize.isEmpty() || shownImage->pixels.sampleType() == 0
        || shownImage->pixels.channels() < m_imageChannels)
        return;
    QMutexLocker resultLock(&resultMutex);
    if (resultCancel) {
        resultCancel->store(true);
        resultTimer.start();
        return;
    }
    ProfileSet set;
    openProfileSet(set);
    const QString misfit = profileMisfit(set);
    if (!misfit.isEmpty()) {
        resultLock.unlock();
        displayLock.unlock();
        showProfileMisfit(misfit);
        return;
    }
    m_statedMisfit.clear();
    QWidget *shown = collectionWindow && collectionWindow->hostWidget()
                         ? collectionWindow->hostWidget()
                         : static_cast<QWidget *>(this);
    const QPoint centre = shown->mapToGlobal(shown->rect().center());
    std::unique_ptr<kVR_ColorProfileIF> monitor(kVR_Color_monitorProfile(centre));
    // The worker cuts the crop from its share of the image, and copies the
    // profiles from their shares, in its own thread.
    kVR_Tarvel_ResultWorker::CropOf cropOf;
    cropOf.image = std::shared_ptr<const RawImage>(shownImage, &shownImage->pixels);
    cropOf.visible = m_cropSize;
    cropOf.offset = m_cropOffset;
    cropOf.zoom = m_zoomFactor;
    shownImage.reset();
    kVR_Tarvel_WorkerRecipe::ProfileShares profiles;
    profiles.source = sourceShare();
    profiles.spectral = spectralProfile;
    profiles.image = set.imageProfile;
    profiles.work = set.workProfile;
    profiles.output = set.outputProfile;
    kVR_Tarvel_ResultWorker *worker = new kVR_Tarvel_ResultWorker(
        cropOf, m_imageColorSpace, &m_imageParameter, profiles, std::move(monitor),
        defaultRgbProfile, m_rgbFactor);
    resultCancel = worker->cancelFlag();
    resultWorker = worker;
    const quint64 generation = renderGeneration;
    QThread *thread = inThreadOfItsOwn(worker, &kVR_Tarvel_ResultWorker::makeResult);
    connect(worker, &kVR_Tarvel_ResultWorker::finished, this,
            &kVR_Tarvel_ImageMatcher::catchResultWorkerFinished, Qt::QueuedConnection);
    connect(worker, &kVR_Tarvel_ResultWorker::progress, this,
            &kVR_Tarvel_ImageMatcher::catchResultWorkerProgress, Qt::QueuedConnection);
    connect(worker, &kVR_Tarvel_ResultWorker::result, this,
            [this, generation](const QImage &result, const QImage &map) {
                catchResult(generation, result, map);
            },
            Qt::QueuedConnection);
    thread->start(QThread::LowPriority);
}

void kVR_Tarvel_ImageMatcher::catchResultWorkerFinished()
{
    QMutexLocker lock(&resultMutex);
    resultWorker.clear();
    resultCancel.reset();
}

void kVR_Tarvel_ImageMatcher::catchResultWorkerProgress(int percent)
{
    storeProgress(percent);
}

void kVR_Tarvel_ImageMatcher::startExportWorker(const QString &exportImagePath)
{
    QMutexLocker exportLock(&exportMutex);
    if (exportCancel) {
        // One export at a time: this one is dropped, and the user is told.
        kVR_Tarvel_ViewDialogs::instance()->information(
            tr("Export", "Information message dialog title"),
            tr("The image is being exported to %1 already; the export to %2 was not started.",
               "Information message dialog text")
                .arg(QFileInfo(exportPath).fileName(), QFileInfo(exportImagePath).fileName()));
        return;
    }
    QMutexLocker imageLock(&imageMutex);
    const QString target = QFileInfo(exportImagePath).fileName();
    if (image->pixels.sampleType() == 0 || image->pixels.width() == 0
        || image->pixels.height() == 0 || image->pixels.channels() < m_imageChannels) {
        imageLock.unlock();
        warning(tr("Cannot export image to %1!\n(%2)", "Error message dialog text")
                    .arg(target, tr("The image has not been opened.",
                                    "Why an image cannot be exported")));
        return;
    }
    ProfileSet set;
    openProfileSet(set);
    const QString misfit = profileMisfit(set);
    if (!misfit.isEmpty()) {
        imageLock.unlock();
        warning(tr("Cannot export image to %1!\n(%2)", "Error message dialog text")
                    .arg(target, misfit));
        return;
    }
    kVR_Tarvel_ExportWorker *worker = new kVR_Tarvel_ExportWorker(
        exportImagePath, std::shared_ptr<const RawImage>(image, &image->pixels),
        m_imageColorSpace, &m_imageParameter, sourceProfile(),
        spectralProfile.get(), set.imageProfile.get(), set.workProfile.get(),
        set.outputProfile.get(),
        spotListPath());
    worker->setResolution(image->xResolution, image->yResolution);
    imageLock.unlock();
    exportCancel = worker->cancelFlag();
    exportWorker = worker;
    exportPath = exportImagePath;
    QThread *thread = inThreadOfItsOwn(worker, &kVR_Tarvel_ExportWorker::process);
    connect(worker, &kVR_Tarvel_ExportWorker::finished, this,
            &kVR_Tarvel_ImageMatcher::catchExportWorkerFinished, Qt::QueuedConnection);
    connect(worker, &kVR_Tarvel_ExportWorker::progress, this,
            &kVR_Tarvel_ImageMatcher::catchExportWorkerProgress, Qt::QueuedConnection);
    connect(worker, &kVR_Tarvel_ExportWorker::result, this,
            &kVR_Tarvel_ImageMatcher::catchExportResult, Qt::QueuedConnection);
    thread->start(QThread::LowPriority);
}

void kVR_Tarvel_ImageMatcher::catchExportResult(bool success, const QString &message)
{
    const QString name = QFileInfo(exportPath).fileName();
    if (success) {
        kVR_Tarvel_ViewDialogs::instance()->information(
            tr("Export", "Information message dialog title"),
            tr("The image was exported to %1.", "Information message dialog text").arg(name));
    } else {
        warning(tr("Cannot export image to %1!\n(%2)", "Error message dialog text")
                    .arg(name, message));
    }
}

void kVR_Tarvel_ImageMatcher::catchExportWorkerFinished()
{
    QMutexLocker lock(&exportMutex);
    exportWorker.clear();
    exportCancel.reset();
}

void kVR_Tarvel_ImageMatcher::catchExportWorkerProgress(int percent)
{
    storeProgress(percent);
}

// --- Arrival ---

void kVR_Tarvel_ImageMatcher::setHoldArrival(bool hold)
{
    m_holdArrival = hold;
    if (hold || !m_hasHeldArrival)
        return;
    m_hasHeldArrival = false;
    const bool success = m_heldSuccess;
    const std::shared_ptr<Image> image = std::move(m_heldImage);
    m_heldImage.reset();
    kVR_Tarvel_ImageMemory::arrivalTaken(this);
    catchImageLoaded(success, image);
}

void kVR_Tarvel_ImageMatcher::catchImageLoaded(bool success,
                                               const std::shared_ptr<Image> &loaded)
{
    if (m_holdArrival) {
        m_hasHeldArrival = true;
        m_heldSuccess = success;
        m_heldImage = loaded;
        // Its pixels count in the budget while they wait: other views give
        // theirs back to make room.
        kVR_Tarvel_ImageMemory::arrivalWaits(this);
        return;
    }
    takeArrival(success, loaded);
    emit loadEnded();
}

QString kVR_Tarvel_ImageMatcher::cannotOpenReason(int failure)
{
    switch (failure) {
    case Image::failureUnreadable:
        return tr("The file cannot be read.", "Why an image cannot be opened");
    case Image::failureNotRegularFile:
        return tr("It is not a regular file.", "Why an image cannot be opened");
    case Image::failureTooLarge:
        return tr("The image is larger than the program can hold.",
                  "Why an image cannot be opened");
    case Image::failureTiled:
        return tr("The image is stored in tiles; only TIFF images stored in strips can be "
                  "opened.",
                  "Why an image cannot be opened");
    case Image::failureDamaged:
        return tr("The file's data are damaged.", "Why an image cannot be opened");
    case Image::failureGrey:
        return tr("Grey images cannot be opened.", "Why an image cannot be opened");
    case Image::failurePlanar:
        return tr("The image stores its channels in separate planes; only TIFF images that "
                  "store them together can be opened.",
                  "Why an image cannot be opened");
    default:
        return QString();
    }
}

QString kVR_Tarvel_ImageMatcher::cannotOpenMessage(int failure) const
{
    QString reason = cannotOpenReason(failure);
    // A suffix of none of the kinds read by name (a GIF among them) makes a
    // camera raw file of the file, and the camera raw reader found none. (The
    // measurement files, which the load converts to a chart first, are not
    // given to it.)
    static const QStringList charts = QStringLiteral("qtx txt cie").split(QLatin1Char(' '));
    const QString suffix = QFileInfo(m_imagePath).suffix();
    if (reason.isEmpty() && failure == Image::failureUnknown &&
        Image::readsAsCameraRaw(m_imagePath) && !charts.contains(suffix.toLower()))
        reason = tr("Files named *.%1 are read as camera raw files, and this one is no camera raw "
                    "file the program can decode.",
                    "Why an image cannot be opened")
                     .arg(suffix);
    if (reason.isEmpty())
        return tr("Cannot open image %1!", "Error message dialog text").arg(imageFileName());
    return tr("Cannot open image %1!\n(%2)", "Error message dialog text")
        .arg(imageFileName(), reason);
}

void kVR_Tarvel_ImageMatcher::takeArrival(bool success, const std::shared_ptr<Image> &loaded)
{
    // Kept while the image is taken in, let go afterwards.
    const std::shared_ptr<const void> preparation = std::move(m_arrivalPreparation);
    QMutexLocker loadLock(&loadMutex);
    const bool rawFile = loaded && loaded->rawFile;
    if (!success || !loaded) {
        storeProgress(0);
        warning(cannotOpenMessage(loaded ? loaded->loadFailure : int(Image::failureUnknown)));
        return;
    }
    loadingImage = loaded;

    const int hostType = collectionWindow ? collectionWindow->imageParameter().imageType() : 0;
    const G::Classification k = G::classify(loadingImage->pixels.channels(),
                                            loadingImage->colorKind, rawFile,
                                            hostType == A::multiChannelImageType);
    // Spectra hold at most 120 values: a cube of more bands is refused.
    if (k.colorSpace == 0x4E414D45u && k.channels > spectrumCapacity) {
        storeProgress(0);
        warning(tr("Cannot open image %1!", "Error message dialog text").arg(imageFileName()));
        return;
    }

    // What the load prepared for this arrival, when it was prepared for
    // this record as it is classified now.
    auto prepared = std::static_pointer_cast<const A::Prepared>(preparation);
    // The file's identity, when the load took it for this record.
    const A::FileIdentity identity =
        prepared && prepared->image == loaded.get() ? prepared->identity : A::FileIdentity();
    if (prepared
        && !(prepared->image == loaded.get() && !prepared->unchanged
             && prepared->colorSpace == k.colorSpace && prepared->channels == k.channels))
        prepared.reset();
    const SharedProfile candidate =
        prepared ? prepared->embedded : A::embeddedProfileOf(*loadingImage, k.colorSpace, k.channels);

    if (collectionWindow
        && !collectionWindow->checkImageFormat(k.channels, k.colorSpace, bool(candidate),
                                               rawFile, m_isNewImage)) {
        warning(tr("Cannot use image %1 in the current collection!\n(It differs in its number "
                   "of color channels or its color space from the previous image(s).)",
                   "Error message dialog text")
                    .arg(imageFileName()));
        // The load is over: idle, not the load's last 100 %.
        m_refusedForFormat = true;
        storeProgress(0);
        return;
    }

    m_refusedForFormat = false;
    std::shared_ptr<Image> previous;
    {
        QMutexLocker imageLock(&imageMutex);
        // Shared, never written: an export of the earlier image keeps that
        // one alive until it is done.
        previous = std::exchange(image, loadingImage);
        // A copy of the view's own: its address stays valid for the view.
        m_transferFunction = image->transferFunction;
    }
    loadingImage.reset();
    letGoOfImage(std::move(previous));
    m_fileIdentity = identity;
    m_imageReleased = false;
    m_releasedSize = QSize();
    m_fileLost = false;
    m_pointsStale = false;
    m_samplesStale = false;
    m_imageChannels = k.channels;
    m_imageColorSpace = k.colorSpace;
    // A new image is read as the collection reads its images: its type with
    // the profile that goes with it (a type that needs a profile never comes
    // without one). An image restored with a recipe of its own keeps it.
    m_imageParameter = arrivingRecipe(m_isNewImage);
    // Nobody changes the candidate: the view and its points share it.
    m_embeddedProfile = candidate;

    updateProfileLabels();
    if (prepared && !(prepared->recipe != m_imageParameter)
        && prepared->lab == defaultLabProfile()) {
        // Everything per pixel was done by the load.
        m_rgbFactor = prepared->rgbFactor;
        sampleImage = prepared->samples;
        m_originalLabList = prepared->originalLabs;
        m_mappedLabList = prepared->mappedLabs;
        dropGivenLabLists();
    } else {
        updateRgbFactor();
        updateSampleImage();
        updateOriginalLabList();
        updateMappedLabList();
    }

    readFixedPoints();
    // The load is over: idle, not the load's last 100 % (a tab that loaded
    // behind others shows no full bar and no Cancel when it comes up).
    storeProgress(0);

    emit imageLoaded();

    m_zoomToFit = true;
    m_viewCenter = QPointF(0.5, 0.5);
    m_zoomFactor = 0.0;
    setZoomToFullSize();
    kVR_Tarvel_ImageMemory::held(this);
}

void kVR_Tarvel_ImageMatcher::readFixedPoints()
{
    QMutexLocker pointLock(&fixedDensiMutex);
    const QSize size = imageSize();
    for (int i = 0; i < m_fixedDensiPts.size() && i < densitometers.size(); ++i) {
        const QPoint pos = G::imagePosOf(m_fixedDensiPts.at(i), size);
        // The image's profile first: its pixel is never read through the
        // profile of the image before.
        densitometers.at(i)->shareEmbeddedProfile(m_embeddedProfile);
        densitometers.at(i)->setImagePixel(pos, int(m_imageColorSpace), pickedPixel(pos),
                                           m_rgbFactor);
    }
    m_pointsStale = false;
}

void kVR_Tarvel_ImageMatcher::loseFile()
{
    if (m_fileLost)
        return;
    m_fileLost = true;
    {
        // The readings of pixels that are gone: the points' rows are
        // emptied as the densitometers' readings are.
        QMutexLocker pointLock(&fixedDensiMutex);
        for (QVector<double> &reading : pointReadings)
            reading.clear();
        for (kVR_Tarvel_Densitometer *d : qAsConst(densitometers))
            d->reset();
    }
    // Read again when the file is back.
    m_pointsStale = true;
    updateProfileLabels();
}

void kVR_Tarvel_ImageMatcher::findFile()
{
    if (!m_fileLost)
        return;
    m_fileLost = false;
    updateProfileLabels();
    emit loadEnded();
}

void kVR_Tarvel_ImageMatcher::takeReload(bool success, const std::shared_ptr<Image> &loaded)
{
    auto prepared = std::static_pointer_cast<const A::Prepared>(std::move(m_arrivalPreparation));
    m_arrivalPreparation.reset();
    if (!success || !loaded) {
        // Still released; the next showing tries again.
        storeProgress(0);
        loseFile();
        setFileStatus(
            cannotOpenMessage(loaded ? loaded->loadFailure : int(Image::failureUnknown)));
        emit loadEnded();
        return;
    }
    const int hostType = collectionWindow ? collectionWindow->imageParameter().imageType() : 0;
    const G::Classification k =
        G::classify(loaded->pixels.channels(), loaded->colorKind, loaded->rawFile,
                    hostType == A::multiChannelImageType);
    const QSize size(int(std::min<std::uint32_t>(loaded->pixels.width(), 0x7fffffffu)),
                     int(std::min<std::uint32_t>(loaded->pixels.height(), 0x7fffffffu)));
    const bool sameFile = prepared && prepared->image == loaded.get() && prepared->unchanged;
    if (!sameFile || size != m_releasedSize || k.colorSpace != m_imageColorSpace
        || k.channels != m_imageChannels) {
        // The file changed while the view held no pixels (or the load could
        // not tell): taken in as the image it is now, with everything the
        // view derives from it.
        m_arrivalPreparation = std::move(prepared);
        const bool wasNew = m_isNewImage;
        m_isNewImage = false;
        setFileStatus(QString());
        m_reloadArriving = true;
        takeArrival(success, loaded);
        m_reloadArriving = false;
        m_isNewImage = wasNew;
        if (m_imageReleased) {
            // Refused (another colour space than the collection's): the
            // file the view was read from is gone all the same.
            loseFile();
            emit loadEnded();
        } else {
            // Beside what the arrival had to say of the new image.
            QString text = tr("The image file %1 has changed and was read again.",
                              "Image view status")
                               .arg(imageFileName());
            if (!fileStatus().isEmpty())
                text += QLatin1Char('\n') + fileStatus();
            setFileStatus(text);
        }
        return;
    }
    setFileStatus(QString());
    std::shared_ptr<Image> previous;
    {
        QMutexLocker imageLock(&imageMutex);
        previous = std::exchange(image, loaded);
    }
    letGoOfImage(std::move(previous));
    m_imageReleased = false;
    m_releasedSize = QSize();
    if (m_samplesStale) {
        m_samplesStale = false;
        updateSampleImage();
        updateOriginalLabList();
        updateMappedLabList();
    }
    if (m_pointsStale)
        readFixedPoints();
    findFile();
    storeProgress(0);
    kVR_Tarvel_ImageMemory::held(this);
    if (isShownInWindow())
        renderShown();
    else
        m_renderOnShow = true;
}

void kVR_Tarvel_ImageMatcher::updateProfileLabels()
{
    const int t = m_imageParameter.imageType();
    bool showTemperature = false;
    if (t == 2) {
        const SharedProfile camera =
            kVR_Color_sharedProfileFromFile(m_imageParameter.imageProfilePath());
        showTemperature = camera && camera->isDualIlluminant();
    }
    form->stxColorTemp->setVisible(showTemperature);
    form->stxIlluminant->setVisible(t == spectralImageType);
    if (t == spectralImageType) {
        form->lblProfileInfo->setText(tr("Illuminant:"));
        form->stxEmbeddedProfile->setVisible(false);
    } else {
        form->lblProfileInfo->setText(tr("Profile:"));
        form->stxEmbeddedProfile->setVisible(true);
        form->stxEmbeddedProfile->setText(
            m_fileLost ? tr("<not read>", "embedded profile of an image file that cannot be read "
                                          "again")
            : m_embeddedProfile ? m_embeddedProfile->description()
                                : tr("<none>", "missing embedded profile"));
    }
    form->stxColorTemp->setText(QString::number(roundToInt(m_imageParameter.imageColorTemp()))
                                + QStringLiteral(" K"));
    form->stxIlluminant->setText(!m_imageParameter.imageIlluminantName().isEmpty()
                                     ? m_imageParameter.imageIlluminantName()
                                     : kVR_Color_illuminantName(m_imageParameter.imageIlluminant()));
}

void kVR_Tarvel_ImageMatcher::updateRgbFactor()
{
    QMutexLocker lock(&imageMutex);
    m_rgbFactor = A::whiteBalance(image->pixels, m_imageColorSpace);
}

void kVR_Tarvel_ImageMatcher::updateSampleImage()
{
    if (m_imageReleased) {
        // Made again from the pixels when they are back.
        m_samplesStale = true;
        return;
    }
    QMutexLocker lock(&imageMutex);
    sampleImage = A::sampleRow(image->pixels, m_imageColorSpace, m_imageParameter,
                               kVR_Tarvel_Settings::instance()->defaultObserver());
}

A::LabListSource kVR_Tarvel_ImageMatcher::labListSource(const ProfileSet &set) const
{
    A::LabListSource in;
    in.samples = sampleImage.get();
    in.imageSpace = m_imageColorSpace;
    in.imageChannels = m_imageChannels;
    in.recipe = &m_imageParameter;
    in.source = sourceProfile();
    in.image = set.imageProfile.get();
    in.work = set.workProfile.get();
    in.output = set.outputProfile.get();
    in.rgbFactor = m_rgbFactor;
    in.lab = defaultLabProfile();
    return in;
}

QList<kVR_ColorimetryIF::LabColor> kVR_Tarvel_ImageMatcher::originalLabList() const
{
    if (m_fileLost)
        return {};
    if (!m_hasGivenOriginalLabs) {
        if (!m_unpacking && !(isVisible() && isShownInWindow()))
            return m_originalLabList.toList();
        unpackLabLists(m_givenOriginalLabs, m_givenMappedLabs);
    }
    return m_givenOriginalLabs;
}

QList<kVR_ColorimetryIF::LabColor> kVR_Tarvel_ImageMatcher::mappedLabList() const
{
    if (m_fileLost)
        return {};
    if (!m_hasGivenMappedLabs) {
        if (!m_unpacking && !(isVisible() && isShownInWindow()))
            return m_mappedLabList.toList();
        unpackLabLists(m_givenOriginalLabs, m_givenMappedLabs);
    }
    return m_givenMappedLabs;
}

void kVR_Tarvel_ImageMatcher::unpackLabLists(QList<kVR_ColorimetryIF::LabColor> &original,
                                             QList<kVR_ColorimetryIF::LabColor> &mapped) const
{
    if (m_unpacking) {
        m_unpacking->take(original, mapped);
        // Its copies of the lists go with the job's reference.
        m_unpacking.reset();
    } else {
        original = m_originalLabList.toList();
        mapped = m_mappedLabList.toList();
    }
    m_hasGivenOriginalLabs = true;
    m_hasGivenMappedLabs = true;
}

void kVR_Tarvel_ImageMatcher::unpackLabListsLater()
{
    // Only for a view on screen, which keeps what it gives until the lists
    // change or it is hidden.
    if (m_unpacking || m_hasGivenOriginalLabs || m_hasGivenMappedLabs || !isVisible()
        || !isShownInWindow() || (m_originalLabList.isEmpty() && m_mappedLabList.isEmpty()))
        return;
    m_unpacking = std::make_shared<kVR_Tarvel_LabListUnpacking>(m_originalLabList, m_mappedLabList);
    kVR_Tarvel_ImageMemory::runLater(
        [unpacking = m_unpacking]() { unpacking->unpack(); });
}

void kVR_Tarvel_ImageMatcher::dropGivenLabLists()
{
    // A list of many samples is as many blocks to free.
    if (m_unpacking) {
        m_unpacking->abandon();
        kVR_Tarvel_ImageMemory::letGoLater(std::exchange(m_unpacking, nullptr));
    }
    if (m_hasGivenOriginalLabs)
        letGoLater(m_givenOriginalLabs);
    if (m_hasGivenMappedLabs)
        letGoLater(m_givenMappedLabs);
    m_hasGivenOriginalLabs = false;
    m_hasGivenMappedLabs = false;
}

void kVR_Tarvel_ImageMatcher::updateOriginalLabList()
{
    // The sample row is made again when the image is back; the lists
    // stay as they are until then.
    if (m_samplesStale)
        return;
    m_originalLabList.clear();
    dropGivenLabLists();
    if (!sampleImage || sampleImage->width() <= 0)
        return;
    ProfileSet set;
    openProfileSet(set);
    m_originalLabList = A::originalLabs(labListSource(set), nullptr);
}

void kVR_Tarvel_ImageMatcher::updateMappedLabList()
{
    if (m_samplesStale)
        return;
    m_mappedLabList.clear();
    dropGivenLabLists();
    if (!sampleImage || sampleImage->width() <= 0)
        return;
    ProfileSet set;
    openProfileSet(set);
    m_mappedLabList = A::mappedLabs(labListSource(set), nullptr);
}

kVR_Tarvel_ImageParameter kVR_Tarvel_ImageMatcher::arrivingRecipe(bool newImage) const
{
    kVR_Tarvel_ImageParameter recipe = m_imageParameter;
    if (!collectionWindow) {
        recipe.setImageType(0);
    } else if (newImage) {
        const kVR_Tarvel_ImageParameter &host = collectionWindow->imageParameter();
        recipe.setImageType(host.imageType());
        recipe.setImageProfilePath(host.imageProfilePath());
    }
    return recipe;
}

std::function<std::shared_ptr<const void>(const Image &)>
kVR_Tarvel_ImageMatcher::arrivalPreparation(bool reload) const
{
    // Copies of what the arrival will read, taken now: the preparation runs
    // in the load's thread and touches nothing of the view. A reload that
    // turns out to be a new arrival is taken in as an image known to the
    // collection.
    auto input = std::make_shared<A::Input>();
    input->path = m_imagePath;
    if (reload)
        input->known = m_fileIdentity;
    input->recipe = arrivingRecipe(reload ? false : m_isNewImage);
    input->hostType = collectionWindow ? collectionWindow->imageParameter().imageType() : 0;
    input->observer = kVR_Tarvel_Settings::instance()->defaultObserver();
    input->rgbDefault = defaultRgbProfile;
    input->cmykDefault = defaultCmykProfile;
    input->lab = defaultLabProfile();
    input->points = !m_fixedDensiPts.isEmpty();
    A::openProfileSet(input->set, input->recipe);
    return [input](const Image &loaded) -> std::shared_ptr<const void> {
        return A::prepare(*input, loaded);
    };
}


// --- Zoom, crop and display ---

QSize kVR_Tarvel_ImageMatcher::frameSize() const
{
    const QSize contents = form->frmImage->contentsRect().size();
    const int ratio = std::max(1, int(form->frmImage->devicePixelRatio()));
    return contents * ratio;
}

double kVR_Tarvel_ImageMatcher::screenRatio() const
{
    int number = 0;
    if (const QDesktopWidget *desktop = QApplication::desktop())
        number = desktop->screenNumber(form->lblImage);
    if (number < 0)
        number = 0;
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (number >= screens.size() || !screens.at(number))
        return 1.0;
    const double ratio = screens.at(number)->devicePixelRatio();
    return ratio > 0.0 ? ratio : 1.0;
}

QPoint kVR_Tarvel_ImageMatcher::imagePosOfViewer(const QPoint &viewerPos) const
{
    return G::viewerToImage(viewerPos, screenRatio(), m_zoomFactor, visibleRect());
}

QPointF kVR_Tarvel_ImageMatcher::viewerPosOfImage(const QPoint &imagePos) const
{
    return G::viewerPosOf(imagePos, screenRatio(), m_zoomFactor, visibleRect());
}

QVector<double> kVR_Tarvel_ImageMatcher::pickedPixel(const QPoint &imagePos) const
{
    const int k = kVR_Tarvel_Settings::instance()->pickerRadius();
    QMutexLocker lock(&imageMutex);
    return G::pickedPixel(image->pixels, imagePos, k);
}

bool kVR_Tarvel_ImageMatcher::setZoomFactor(double zoomFactor)
{
    double z = 0.0;
    if (!G::limitZoom(zoomFactor, &z))
        return false;
    if (z == m_zoomFactor)
        return false;
    m_zoomFactor = z;
    m_resultImage = QImage();
    m_gamutWarningMap = QImage();
    updateZoomButtons();
    updateZoomPercent();
    clampViewCenter();
    updateVisibleCrop();
    return true;
}

bool kVR_Tarvel_ImageMatcher::setZoomToFullSize()
{
    const double z = G::fitZoom(imageSize(), frameSize());
    if (z > 0.0)
        return setZoomFactor(z);
    return false;
}

bool kVR_Tarvel_ImageMatcher::setZoomTo100Percent()
{
    return setZoomFactor(1.0);
}

void kVR_Tarvel_ImageMatcher::catchClickedZoomFull()
{
    m_zoomToFit = true;
    setZoomToFullSize();
}

void kVR_Tarvel_ImageMatcher::catchClickedZoom100()
{
    m_zoomToFit = false;
    setZoomFactor(1.0);
}

void kVR_Tarvel_ImageMatcher::catchClickedZoomIn()
{
    if (!(m_zoomFactor > 0.0))
        return;
    m_zoomToFit = false;
    setZoomFactor(G::zoomInStep(m_zoomFactor));
}

void kVR_Tarvel_ImageMatcher::catchClickedZoomOut()
{
    if (!(m_zoomFactor > 0.0))
        return;
    m_zoomToFit = false;
    setZoomFactor(G::zoomOutStep(m_zoomFactor));
}

void kVR_Tarvel_ImageMatcher::catchEditedZoomPercent()
{
    double zoom = 0.0;
    if (G::parseZoomPercent(form->ledZoomPercent->text(), &zoom))
        setZoomFactor(zoom);
}

void kVR_Tarvel_ImageMatcher::updateZoomButtons()
{
    const bool hasImage = !imageSize().isEmpty();
    form->ledZoomPercent->setEnabled(hasImage);
    form->pbnZoomFull->setEnabled(hasImage);
    form->pbnZoom100->setEnabled(hasImage);
    form->pbnZoomIn->setEnabled(hasImage && m_zoomFactor < G::maxZoom);
    form->pbnZoomOut->setEnabled(hasImage && m_zoomFactor > G::minZoom);
    // Export converts the image's pixels: a tab whose image did not open
    // has none.
    form->pbnExport->setEnabled(hasImage);
}

void kVR_Tarvel_ImageMatcher::updateZoomPercent()
{
    if (imageSize().isEmpty())
        form->ledZoomPercent->clear();
    else
        form->ledZoomPercent->setText(G::zoomPercentText(m_zoomFactor));
}

void kVR_Tarvel_ImageMatcher::clampViewCenter()
{
    const QSize d = G::displaySize(imageSize(), m_zoomFactor);
    if (d.isEmpty())
        return;
    m_viewCenter = G::clampViewCenter(m_viewCenter, d, G::visibleSize(d, frameSize()));
}

void kVR_Tarvel_ImageMatcher::updateVisibleCrop()
{
    const bool shown = isShownInWindow();
    {
        QMutexLocker imageLock(&imageMutex);
        QMutexLocker displayLock(&displayMutex);
        const RawImage &pixels = image->pixels;
        const QSize size = pixels.sampleType() == 0
                               ? QSize()
                               : QSize(int(std::min<std::uint32_t>(pixels.width(), 0x7fffffffu)),
                                       int(std::min<std::uint32_t>(pixels.height(), 0x7fffffffu)));
        const QSize d = G::displaySize(size, m_zoomFactor);
        const QSize p = G::visibleSize(d, frameSize());
        if (!d.isEmpty() && !p.isEmpty()) {
            const QPointF offset = G::cropOffset(m_viewCenter, d, p);
            // A view that is not shown has its crop made when it is shown;
            // the rendering cuts it (cutCrop) in its own thread.
            if (!shown || m_zoomFactor > 0.0) {
                m_cropSize = shown ? p : QSize();
                m_cropOffset = offset;
                m_visibleRect = G::visibleRect(offset, p, m_zoomFactor);
            } else {
                m_cropSize = QSize();
                m_visibleRect = QRectF();
            }
        } else {
            m_cropSize = QSize();
            m_visibleRect = QRectF();
        }
        // Whatever rendering runs now was made for another crop.
        ++renderGeneration;
    }
    resultTimer.start();
}

void kVR_Tarvel_ImageMatcher::catchTrackedImageViewer(QPoint mouseDiff)
{
    const QSize d = G::displaySize(imageSize(), m_zoomFactor);
    if (d.isEmpty())
        return;
    const double r = screenRatio();
    m_viewCenter.rx() -= mouseDiff.x() * r / d.width();
    m_viewCenter.ry() -= mouseDiff.y() * r / d.height();
    clampViewCenter();
    updateVisibleCrop();
}

void kVR_Tarvel_ImageMatcher::dropDisplay()
{
    {
        QMutexLocker displayLock(&displayMutex);
        m_cropSize = QSize();
        // A rendering under way is of no use to a view that is not shown.
        ++renderGeneration;
    }
    {
        QMutexLocker resultLock(&resultMutex);
        if (resultCancel)
            resultCancel->store(true);
    }
    resultTimer.stop();
    letGoLater(m_resultImage);
    letGoLater(m_gamutWarningMap);
    form->lblImage->dropImage();
    dropGivenLabLists();
    m_renderOnShow = true;
}

void kVR_Tarvel_ImageMatcher::renderShown()
{
    if (m_imageReleased) {
        // Rendered when the image is back.
        m_renderOnShow = true;
        if (!isLoading() && !loadTimer.isActive()) {
            m_reloading = true;
            ++startedReloads;
            startImageLoading();
            m_reloading = false;
        }
        return;
    }
    m_renderOnShow = false;
    if (imageSize().isEmpty()) {
        updateDisplay();
        return;
    }
    // The viewer stays empty in its place until the rendering arrives.
    updateVisibleCrop();
    resultTimer.stop();
    startResultWorker();
}

void kVR_Tarvel_ImageMatcher::refitOrRecrop()
{
    const QSize frame = frameSize();
    if (frame == lastFrameSize)
        return;
    lastFrameSize = frame;
    if (imageSize().isEmpty())
        return;
    if (m_zoomToFit && setZoomToFullSize())
        return;
    clampViewCenter();
    updateVisibleCrop();
}

void kVR_Tarvel_ImageMatcher::catchResizedImageViewer(QSize newSize)
{
    // The viewer reports its own size, which the view fixes itself; what
    // matters is the frame round it, watched in resizeEvent.
    Q_UNUSED(newSize)
    refitOrRecrop();
}

void kVR_Tarvel_ImageMatcher::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The frame's new size is known once the layout has run.
    QMetaObject::invokeMethod(this, [this]() { refitOrRecrop(); }, Qt::QueuedConnection);
}

void kVR_Tarvel_ImageMatcher::updateDisplay()
{
    // A view that is not shown composes its display when it is.
    if (!isShownInWindow())
        return;
    const double r = screenRatio();
    // The rendering as it is, shared; the gamut warning is painted into a
    // copy of it, the markers over it by the viewer.
    QImage shown = m_resultImage;
    shown.setDevicePixelRatio(r);
    if (m_showGamutWarning && !shown.isNull())
        G::paintGamutWarning(m_gamutWarningMap, shown,
                             kVR_Tarvel_Settings::instance()->gamutWarningColor());
    QVector<QPoint> markers;
    if (!shown.isNull()) {
        QMutexLocker lock(&fixedDensiMutex);
        const QSize size = imageSize();
        const QRect bounds(QPoint(0, 0), shown.size() / r);
        for (const QPointF &point : qAsConst(m_fixedDensiPts)) {
            const QPointF v = viewerPosOfImage(G::imagePosOf(point, size));
            const QPoint vi(roundToInt(v.x()), roundToInt(v.y()));
            if (bounds.contains(vi))
                markers << vi;
        }
    }
    const QRect full = imageSize().isEmpty()
                           ? QRect()
                           : G::fullRect(G::displaySize(imageSize(), m_zoomFactor), visibleRect(),
                                         m_zoomFactor);
    const QSize physical = shown.size();
    form->lblImage->setFixedSize(roundToInt(physical.width() / r), roundToInt(physical.height() / r));
    form->lblImage->setImage(shown, full, markers);
}

// --- Picking and fixed points ---

void kVR_Tarvel_ImageMatcher::catchMousePosImageViewer(QPoint mousePos)
{
    const QPoint pos = imagePosOfViewer(mousePos);
    emit imagePixel(pos, int(m_imageColorSpace), pickedPixel(pos), m_rgbFactor);
}

void kVR_Tarvel_ImageMatcher::catchPressedImageViewer(QPoint pressedPos,
                                                      Qt::KeyboardModifiers modifiers)
{
    const QPoint p = imagePosOfViewer(pressedPos);
    const QSize size = imageSize();
    const int w = size.width();
    const int h = size.height();
    if (p.x() < 0 || p.y() < 0 || p.x() >= w || p.y() >= h)
        return;
    const QPointF rel(double(p.x()) / w, double(p.y()) / h);
    int i;
    {
        QMutexLocker lock(&fixedDensiMutex);
        i = G::nearestPoint(m_fixedDensiPts, rel);
        if (i >= 0) {
            const QPointF pressed = viewerPosOfImage(G::imagePosOf(rel, size));
            const QPointF marker = viewerPosOfImage(G::imagePosOf(m_fixedDensiPts.at(i), size));
            const float dx = float(pressed.x() - marker.x());
            const float dy = float(pressed.y() - marker.y());
            if (std::sqrt(dx * dx + dy * dy) > float(G::markerHitDistance))
                i = -1;
        }
    }
    if (modifiers & Qt::ShiftModifier) {
        if (i < 0)
            addFixedDensiPt(rel);
        else
            removeFixedDensiPt(i);
    } else if (i >= 0) {
        showFixedDensiList();
        if (fixedDensiListWidget)
            fixedDensiListWidget->catchSelectItem(i);
    }
}

void kVR_Tarvel_ImageMatcher::addFixedDensiPt(const QPointF &relativePos)
{
    if (!appendFixedDensiPt(relativePos))
        return;
    updateDisplay();
    emit storedStateChanged();
}

bool kVR_Tarvel_ImageMatcher::appendFixedDensiPt(const QPointF &relativePos)
{
    if (!std::isfinite(relativePos.x()) || !std::isfinite(relativePos.y()))
        return false;
    kVR_Tarvel_Densitometer *densitometer = new kVR_Tarvel_Densitometer;
    {
        QMutexLocker lock(&fixedDensiMutex);
        m_fixedDensiPts.append(relativePos);
        pointReadings.append(QVector<double>());
        densitometer->shareEmbeddedProfile(m_embeddedProfile);
        densitometer->setImageParameter(m_imageParameter);
        densitometers.append(densitometer);
        connect(densitometer, &kVR_Tarvel_Densitometer::customDeltaE, this,
                &kVR_Tarvel_ImageMatcher::catchFixedDensiCustomDeltaE, Qt::QueuedConnection);
        connect(densitometer, &kVR_Tarvel_Densitometer::outputDeltaE, this,
                &kVR_Tarvel_ImageMatcher::catchFixedDensiOutputDeltaE, Qt::QueuedConnection);
        connect(densitometer, &kVR_Tarvel_Densitometer::workDeltaE, this,
                &kVR_Tarvel_ImageMatcher::catchFixedDensiWorkDeltaE, Qt::QueuedConnection);
        connect(densitometer, &kVR_Tarvel_Densitometer::imagePixel, this,
                &kVR_Tarvel_ImageMatcher::catchFixedDensiPixel, Qt::QueuedConnection);
        if (!fixedDensiListWidget) {
            fixedDensiListWidget = new kVR_Tarvel_FixedDensiListWidget(this, Qt::Tool);
            fixedDensiListWidget->setMinimumSize(500, 300);
            QString title = tr("Infos", "Window title");
            if (!m_imagePath.isEmpty())
                title += QStringLiteral(": %1").arg(imageFileName());
            fixedDensiListWidget->setWindowTitle(title);
            connect(fixedDensiListWidget, &kVR_Tarvel_FixedDensiListWidget::itemCustomLabEdited,
                    this, &kVR_Tarvel_ImageMatcher::catchFixedDensiCustomLabEdited);
        }
    }
    showFixedDensiList();
    if (fixedDensiListWidget) {
        fixedDensiListWidget->catchItemAdded(int(m_imageColorSpace), m_imageChannels);
        fixedDensiListWidget->catchSelectItem(m_fixedDensiPts.size() - 1);
    }
    if (m_imageReleased) {
        // Read when the image is back.
        m_pointsStale = true;
        return true;
    }
    const QPoint pos = G::imagePosOf(relativePos, imageSize());
    densitometer->setImagePixel(pos, int(m_imageColorSpace), pickedPixel(pos), m_rgbFactor);
    return true;
}

void kVR_Tarvel_ImageMatcher::removeFixedDensiPt(int index)
{
    if (!takeFixedDensiPt(index))
        return;
    updateDisplay();
    emit storedStateChanged();
}

bool kVR_Tarvel_ImageMatcher::takeFixedDensiPt(int index)
{
    bool removed = false;
    {
        QMutexLocker lock(&fixedDensiMutex);
        if (index >= 0 && index < m_fixedDensiPts.size()) {
            m_fixedDensiPts.removeAt(index);
            if (index < pointReadings.size())
                pointReadings.removeAt(index);
            if (index < densitometers.size()) {
                QObject *densitometer = static_cast<QObject *>(densitometers.takeAt(index));
                disconnect(densitometer, nullptr, this, nullptr);
                // Readings of it may still be queued: it goes later, and
                // the relays look it up by address, never through it.
                densitometer->deleteLater();
            }
            removed = true;
        }
    }
    if (removed && fixedDensiListWidget) {
        fixedDensiListWidget->catchItemRemoved(index);
        if (m_fixedDensiPts.isEmpty())
            fixedDensiListWidget->hide();
    }
    return removed;
}

void kVR_Tarvel_ImageMatcher::setFixedDensiPts(const QList<QPointF> &points)
{
    bool changed = false;
    for (int i = m_fixedDensiPts.size() - 1; i >= 0; --i)
        changed = takeFixedDensiPt(i) || changed;
    for (const QPointF &p : G::finitePoints(points))
        changed = appendFixedDensiPt(p) || changed;
    if (fixedDensiListWidget && !m_fixedDensiPts.isEmpty())
        fixedDensiListWidget->catchSelectItem(0);
    if (changed) {
        updateDisplay();
        emit storedStateChanged();
    }
}

void kVR_Tarvel_ImageMatcher::prepareShowing()
{
    if (!isVisible() && fixedDensiListWidget && !m_fixedDensiPts.isEmpty())
        fixedDensiListWidget->prepareShowing();
}

void kVR_Tarvel_ImageMatcher::showFixedDensiList()
{
    if (!isVisible() || !fixedDensiListWidget || m_fixedDensiPts.isEmpty())
        return;
    fixedDensiListWidget->show();
    if (collectionWindow && collectionWindow->hostWidget()) {
        QWidget *window = collectionWindow->hostWidget();
        window->setWindowState(window->windowState() | Qt::WindowActive);
    }
}

void kVR_Tarvel_ImageMatcher::catchActiveFixedDensiParent(QWidget *parent)
{
    if (parent == this)
        showFixedDensiList();
    else if (fixedDensiListWidget && !fixedDensiListWidget->isHidden())
        // Every view of every window hears of each activation: a list
        // window that is hidden already is left alone.
        fixedDensiListWidget->hide();
}

int kVR_Tarvel_ImageMatcher::densitometerIndex(const QObject *sender) const
{
    // Compared by address only: the sender may already be gone.
    if (!sender)
        return -1;
    QMutexLocker lock(&fixedDensiMutex);
    for (int i = 0; i < densitometers.size(); ++i)
        if (static_cast<const QObject *>(densitometers.at(i)) == sender)
            return i;
    return -1;
}

void kVR_Tarvel_ImageMatcher::catchFixedDensiCustomDeltaE(double deltaE)
{
    const int i = densitometerIndex(sender());
    if (i >= 0 && fixedDensiListWidget)
        fixedDensiListWidget->catchItemCustomDeltaE(i, deltaE);
}

void kVR_Tarvel_ImageMatcher::catchFixedDensiOutputDeltaE(double deltaE)
{
    const int i = densitometerIndex(sender());
    if (i >= 0 && fixedDensiListWidget)
        fixedDensiListWidget->catchItemOutputDeltaE(i, deltaE);
}

void kVR_Tarvel_ImageMatcher::catchFixedDensiWorkDeltaE(double deltaE)
{
    const int i = densitometerIndex(sender());
    if (i >= 0 && fixedDensiListWidget)
        fixedDensiListWidget->catchItemWorkDeltaE(i, deltaE);
}

void kVR_Tarvel_ImageMatcher::catchFixedDensiPixel(
    const QPoint &imagePos, int orgSpace, const QVector<double> &orgPixel,
    const kVR_ColorimetryIF::LabColor &orgLab, int workSpace,
    const kVR_ColorimetryIF::rgbColor &wrkRGB, const kVR_ColorimetryIF::LabColor &wrkLab,
    int outSpace, const QVector<double> &outPixel, const kVR_ColorimetryIF::LabColor &outLab)
{
    const int i = densitometerIndex(sender());
    if (i >= 0 && i < pointReadings.size()) {
        QVector<double> reading{double(imagePos.x()), double(imagePos.y())};
        reading += orgPixel;
        reading << orgLab.L << orgLab.a << orgLab.b << wrkLab.L << wrkLab.a << wrkLab.b
                << outLab.L << outLab.a << outLab.b;
        QMutexLocker lock(&fixedDensiMutex);
        pointReadings[i] = reading;
    }
    if (i >= 0 && fixedDensiListWidget)
        fixedDensiListWidget->catchItemPixel(i, imagePos, orgSpace, orgPixel, orgLab, workSpace,
                                             wrkRGB, wrkLab, outSpace, outPixel, outLab);
}

QVector<double> kVR_Tarvel_ImageMatcher::fixedPointReading(int index) const
{
    QMutexLocker lock(&fixedDensiMutex);
    return index >= 0 && index < pointReadings.size() && !m_fileLost ? pointReadings.at(index)
                                                                     : QVector<double>();
}

void kVR_Tarvel_ImageMatcher::catchFixedDensiCustomLabEdited(int index, double lab_L,
                                                             double lab_a, double lab_b)
{
    QMutexLocker lock(&fixedDensiMutex);
    if (index >= 0 && index < densitometers.size())
        densitometers.at(index)->setCustomLab(lab_L, lab_a, lab_b);
}

void kVR_Tarvel_ImageMatcher::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_hiddenWithWindow = false;
    if (isShownInWindow()) {
        // First: the rest of the showing runs meanwhile.
        unpackLabListsLater();
        if (m_renderOnShow || m_imageReleased)
            renderShown();
        if (!m_imageReleased)
            kVR_Tarvel_ImageMemory::held(this);
    }
    if (!m_fixedDensiPts.isEmpty())
        showFixedDensiList();
}

void kVR_Tarvel_ImageMatcher::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        m_hiddenWithWindow = true;
    // Decided once the hiding is done (a widget hiding itself is marked as
    // hidden on purpose only after its event), and not at all when the view
    // is back on screen by then.
    QMetaObject::invokeMethod(
        this,
        [this]() {
            if (!isShownInWindow()) {
                dropDisplay();
                // Hidden, its image may go to make room.
                kVR_Tarvel_ImageMemory::trim();
            }
        },
        Qt::QueuedConnection);
    if (fixedDensiListWidget)
        fixedDensiListWidget->hide();
}

// --- Path, export, Create Profile and drops ---

void kVR_Tarvel_ImageMatcher::catchEditedImagePath()
{
    setImagePath(form->ledImagePath->text(), true);
}

void kVR_Tarvel_ImageMatcher::catchChooseImagePath()
{
    kVR_Tarvel_Settings *settings = kVR_Tarvel_Settings::instance();
    QString folder = settings->lastImageParent();
    if (folder.isEmpty())
        folder = kVR_Tarvel_Application::picturesPath();
    const QString chosen = kVR_Tarvel_ViewDialogs::instance()->openFileName(
        this, tr("Choose image file to open"), folder, QStringLiteral("Image files (*.*)"));
    if (chosen.isEmpty())
        return;
    settings->setLastImageParent(QFileInfo(chosen).absolutePath());
    setImagePath(chosen, true);
}

void kVR_Tarvel_ImageMatcher::catchClickedExport()
{
    kVR_Tarvel_Settings *settings = kVR_Tarvel_Settings::instance();
    QString folder = settings->lastExportParent();
    if (folder.isEmpty())
        folder = kVR_Tarvel_Application::picturesPath();
    const QString chosen = kVR_Tarvel_ViewDialogs::instance()->saveFileName(
        this, tr("Choose image file to save"), folder,
        QStringLiteral("Image files (*.tif *.tiff)"));
    if (chosen.isEmpty())
        return;
    settings->setLastExportParent(QFileInfo(chosen).absolutePath());
    if (G::exportOverwritesSource(chosen, m_imagePath)) {
        warning(tr("Cannot overwrite source image file!", "Error message dialog text"));
        return;
    }
    startExportWorker(chosen);
}

void kVR_Tarvel_ImageMatcher::catchClickedCreateProfile()
{
    if (m_imagePath.isEmpty())
        return;
    const QString program = kVR_Tarvel_Settings::instance()->appPathKVRInput();
    if (program.isEmpty()) {
        warning(tr("No application Corvane input - specify it in Preferences dialog, please!",
                   "Error message dialog text"));
        return;
    }
    if (!kVR_Tarvel_ProfilingApplication::start(program, m_imagePath))
        warning(tr("Cannot start application - correct it in Preferences dialog, please!",
                   "Error message dialog text"));
}

void kVR_Tarvel_ImageMatcher::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void kVR_Tarvel_ImageMatcher::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void kVR_Tarvel_ImageMatcher::dropEvent(QDropEvent *event)
{
    if (!event->mimeData() || !event->mimeData()->hasUrls())
        return;
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() == 1)
        setImagePath(urls.first().toLocalFile(), true);
    else if (urls.size() > 1)
        emit dropped(urls);
    event->acceptProposedAction();
}

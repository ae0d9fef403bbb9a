#ifndef KVR_TARVEL_IMAGEMATCHER_H
#define KVR_TARVEL_IMAGEMATCHER_H

#include "kVR_Tarvel_ImageArrival.h"
#include "kVR_Tarvel_ImageParameter.h"

#include "engine/kVR_ColorimetryIF.h"
#include "imagefiles/Image.h"
#include "imagefiles/RawImage.h"

#include <QImage>
#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVector>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QHideEvent;
class QResizeEvent;
class QShowEvent;
class kVR_ColorImageIF;
class kVR_ColorMatch;
class kVR_ColorProfileIF;
class kVR_Tarvel_Densitometer;
class kVR_Tarvel_FixedDensiListWidget;
class kVR_Tarvel_ImageMatcherHost;
class kVR_Tarvel_LabListUnpacking;
class TransferFunctionIF;

namespace Ui {
class kVR_Tarvel_ImageMatcher;
}

// The image view: one per image tab of a collection window. It holds the
// tab's image path and image, its recipe, what it derives from the image
// (colour space, embedded profile, white balance, samples and Lab lists),
// the zoom with the visible crop, the rendered proof with its gamut-warning
// map, and the fixed measuring points.
//
// Rendering and exporting run in workers on threads of their own;
// two single-shot 100 ms timers debounce loading and rendering. A worker
// shares only its cancel flag with the view and hands its results over in
// its signals, so the view may be destroyed while workers run: it cancels
// them and leaves; they end and delete themselves. Every rendering carries
// the generation of the crop it was started for, and a result of an older
// generation is dropped.
//
// A view that is not shown may give its decoded image back to keep the
// views within their memory budget (kVR_Tarvel_ImageMemory); it keeps what
// it derived from the image and reads the image again when it is shown. A
// file that has changed meanwhile (its size, modification time, inode or
// content) is taken in as a new arrival, and the view's status line says so;
// a file that is gone is told there too, without a message box.
// Loads run in the shared pool of load threads, and what an arriving image
// needs per pixel is prepared by its load (kVR_Tarvel_ImageArrival).
//
// The host (the collection window) may be null: the view then uses a
// default recipe and its signals reach nobody.
class kVR_Tarvel_ImageMatcher : public QWidget
{
    Q_OBJECT

public:
    explicit kVR_Tarvel_ImageMatcher(kVR_Tarvel_ImageMatcherHost *collectionWindow = nullptr,
                                     QWidget *parent = nullptr,
                                     Qt::WindowFlags flags = Qt::WindowFlags());
    ~kVR_Tarvel_ImageMatcher() override;

    const QString &imagePath() const { return m_imagePath; }
    const kVR_Tarvel_ImageParameter &imageParameter() const { return m_imageParameter; }
    // Null while the file is lost (isFileLost()).
    const kVR_ColorProfileIF *embeddedProfile() const
    {
        return m_fileLost ? nullptr : m_embeddedProfile.get();
    }
    const QList<QPointF> &fixedDensiPts() const { return m_fixedDensiPts; }
    // The Lab lists, which the view keeps compactly in one block each. A
    // view that is shown keeps the lists it gave until they change, so that
    // asking again costs nothing; as it is shown, another thread unpacks
    // them for the first asking. Empty while the file is lost.
    QList<kVR_ColorimetryIF::LabColor> originalLabList() const;
    QList<kVR_ColorimetryIF::LabColor> mappedLabList() const;
    const QImage &resultImage() const { return m_resultImage; }
    const QImage &gamutWarningMap() const { return m_gamutWarningMap; }
    int progressPercent() const { return m_progressPercent; }
    // Whether the view is on screen: it is not a hidden page of a tab widget
    // and its window is neither minimised nor hidden; in a window not shown
    // yet, every view counts as shown. A view that is not shown holds no
    // display and renders when it is shown again.
    bool isShownInWindow() const;
    // The bytes of the display images the view holds (the visible crop, the
    // rendering with its gamut-warning map and the viewer's picture).
    qint64 displayBytes() const;
    // The bytes of the decoded image the view holds (0 once released).
    qint64 imageBytes() const;
    // The bytes of the decoded image that arrived and waits for the tabs
    // before it (setHoldArrival); 0 when none waits.
    qint64 heldArrivalBytes() const;
    // Gives the decoded image back when the view is not shown; the view
    // keeps what is small (path, colour space, profile, white balance, Lab
    // lists, fixed points with their last readings) and reads the image
    // again when it is shown. False when the view is shown or holds none.
    bool releaseImage();
    // Whether the image was given back and not read again yet.
    bool isImageReleased() const { return m_imageReleased; }
    // Whether the view, its image given back, could not read its file again
    // (gone, damaged, unreadable): until it reads it again, it gives nothing
    // it took from the old file - no embedded profile, Lab lists or transfer
    // curves, no fixed-point readings - its Infos window shows the points
    // without readings and its profile label says the file was not read.
    bool isFileLost() const { return m_fileLost; }
    // How many times the view has read its image again after a release.
    int reloadsStarted() const { return startedReloads; }
    // The view's status line: what happened to its file when it was read
    // again (changed, missing, unreadable); empty otherwise.
    QString fileStatus() const;
    // The last reading of fixed point index: its position, raw pixel, its
    // L*a*b*, the working and the output L*a*b*, in one row; empty before
    // the first and while the file is lost.
    QVector<double> fixedPointReading(int index) const;
    // The current image's transfer curves (none while the file is lost);
    // never null.
    const TransferFunctionIF *transferFunction();
    bool isNewImage() const { return m_isNewImage; }
    // While held, an image that arrives waits (loaded, not yet checked
    // against the collection's format); releasing takes it in. A window
    // holds the later tabs of a batch so that the format is decided in tab
    // order, not in the order the loads end.
    void setHoldArrival(bool hold);
    bool isArrivalHeld() const { return m_holdArrival; }
    // The image of the current path was refused for the collection's
    // format (the view keeps what it showed before).
    bool isRefusedForFormat() const { return m_refusedForFormat; }
    void clearIsNewImage() { m_isNewImage = false; }

    // Stores isNewImage, then: false for the path already set; otherwise
    // shows the path, arms the load timer and returns true.
    bool setImagePath(const QString &imagePath, bool isNewImage);
    // Nothing for an equal recipe; otherwise takes it, hands it to the
    // fixed points' densitometers, refreshes labels and Lab lists and either
    // cancels running workers (keepResult) or arms the render timer.
    void setImageParameter(const kVR_Tarvel_ImageParameter &parameter, bool keepResult);
    // Moves the four signals from the old host to the new one; null only
    // detaches.
    void setCollectionWindow(kVR_Tarvel_ImageMatcherHost *collectionWindow);
    void setShowGamutWarning(bool show);
    bool showGamutWarning() const { return m_showGamutWarning; }
    // Recomposes the display when the warning is shown (its colour changed).
    void updateGamutWarning();
    // Replaces every fixed point (points with a coordinate that is not a
    // finite number are dropped).
    void setFixedDensiPts(const QList<QPointF> &points);
    // For a view that is not shown: builds, polishes and lays out its
    // "Infos" window's rows ahead of its next showing, which then shows the
    // same without making them. Nothing for a shown view or one without
    // fixed points.
    void prepareShowing();

    // The current zoom state, for the host and for tests.
    double zoomFactor() const { return m_zoomFactor; }
    bool zoomToFit() const { return m_zoomToFit; }
    QPointF viewCenter() const { return m_viewCenter; }
    QRectF visibleRect() const;
    QSize visibleCropSize() const;
    std::uint32_t imageColorSpace() const { return m_imageColorSpace; }
    int imageChannels() const { return m_imageChannels; }
    QVector<double> rgbFactor() const { return m_rgbFactor; }
    QSize imageSize() const;
    // Whether a load, rendering or export worker runs.
    bool isLoading() const;
    bool isRendering() const;
    bool isExporting() const;
    // The image pixel under a viewer position; the viewer position of the
    // centre of an image pixel.
    QPoint imagePosOfViewer(const QPoint &viewerPos) const;
    QPointF viewerPosOfImage(const QPoint &imagePos) const;
    // How many load workers this view has started.
    int loadsStarted() const { return startedLoads; }
    // The picked value of an image pixel (the settings' picker radius).
    QVector<double> pickedPixel(const QPoint &imagePos) const;
    // Why an image cannot be opened, for an Image::LoadFailure, as the view
    // says it; empty when the reason is not known.
    static QString cannotOpenReason(int failure);
    // How long a released view's re-read of its file runs before its
    // progress is sent (500 ms unless set).
    static void setReloadProgressDelay(int ms);
    // Renderings and exports of all views run in threads of their own and
    // end by themselves once cancelled (a view that goes cancels its own):
    // how many run now, and a wait of at most timeoutMs for all to end
    // (false when some still run). The program waits for them before it
    // ends, so none converts while the process-wide engine state goes.
    static int workersRunning();
    static bool waitForWorkers(int timeoutMs);

signals:
    void dropped(const QList<QUrl> &urls);
    void imageLoaded();
    // A load has ended, whatever its outcome (not while held).
    void loadEnded();
    void resultChanged();
    void imagePixel(const QPoint &imagePos, int colorSpace, const QVector<double> &rawPixel,
                    const QVector<double> &rgbFactor);
    void progress(int percent);
    // The image path or the fixed points changed (what a collection stores
    // of the view beside its recipe).
    void storedStateChanged();

public slots:
    void cancelWorker();
    void catchActiveFixedDensiParent(QWidget *parent);
    void catchFixedDensiCustomLabEdited(int index, double lab_L, double lab_a, double lab_b);
    void catchMonitorProfileChanged();
    void setResultImage(const QImage &result, const QImage &gamutWarningMap);
    bool setZoomFactor(double zoomFactor);
    bool setZoomToFullSize();
    bool setZoomTo100Percent();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void catchEditedImagePath();
    void catchChooseImagePath();
    void catchClickedCreateProfile();
    void catchMousePosImageViewer(QPoint mousePos);
    void catchPressedImageViewer(QPoint pressedPos, Qt::KeyboardModifiers modifiers);
    void catchResizedImageViewer(QSize newSize);
    void catchTrackedImageViewer(QPoint mouseDiff);
    void catchEditedZoomPercent();
    void catchClickedZoomIn();
    void catchClickedZoomOut();
    void catchClickedZoomFull();
    void catchClickedZoom100();
    void catchClickedExport();
    void requestImageLoading();
    void startImageLoading();
    void catchLoadImageProgress(double progressFraction);
    void catchLoadImageWorkerFinished();
    void startExportWorker(const QString &exportImagePath);
    void catchExportWorkerFinished();
    void catchExportWorkerProgress(int percent);
    void catchExportResult(bool success, const QString &message);
    void startResultWorker();
    void catchResultWorkerFinished();
    void catchResultWorkerProgress(int percent);
    void catchFixedDensiCustomDeltaE(double deltaE);
    void catchFixedDensiOutputDeltaE(double deltaE);
    void catchFixedDensiWorkDeltaE(double deltaE);
    void catchFixedDensiPixel(const QPoint &imagePos, int orgSpace, const QVector<double> &orgPixel,
                              const kVR_ColorimetryIF::LabColor &orgLab, int workSpace,
                              const kVR_ColorimetryIF::rgbColor &wrkRGB,
                              const kVR_ColorimetryIF::LabColor &wrkLab, int outSpace,
                              const QVector<double> &outPixel,
                              const kVR_ColorimetryIF::LabColor &outLab);

private:
    // Arrival of a loaded image (success false: the load failed).
    void catchImageLoaded(bool success, const std::shared_ptr<Image> &loaded);
    // "Cannot open image ..." with the reason of an Image::LoadFailure, when
    // one is known.
    QString cannotOpenMessage(int failure) const;
    void takeArrival(bool success, const std::shared_ptr<Image> &loaded);
    // The recipe an image arriving now is read with (newImage: as a new
    // image of the collection).
    kVR_Tarvel_ImageParameter arrivingRecipe(bool newImage) const;
    // What a load prepares for its arrival in its own thread (see
    // kVR_Tarvel_ImageArrival), from copies of what the view holds now. The
    // arrival takes it when it fits; otherwise it makes its own. A reload
    // prepares only when the file is not the one the view was read from.
    std::function<std::shared_ptr<const void>(const Image &)> arrivalPreparation(bool reload) const;
    // The image of a released view read again: the pixels alone when the
    // file is the one it was read from, else a new arrival.
    void takeReload(bool success, const std::shared_ptr<Image> &loaded);
    // Shows text in the status line (hidden when empty).
    void setFileStatus(const QString &text) const;
    // The fixed points read the image's pixels again.
    void readFixedPoints();
    // The released view could not read its file again: what it took from
    // the old file goes (see isFileLost()), and the window is told.
    void loseFile();
    // The file is read again: the window is told when it was lost.
    void findFile();
    // A rendering of generation `generation` arrived.
    void catchResult(quint64 generation, const QImage &result, const QImage &gamutWarningMap);

    void connectHost();
    void disconnectHost();
    void warning(const QString &text) const;
    QString imageFileName() const;

    // Arrival refreshes.
    void updateProfileLabels();
    void updateRgbFactor();
    void updateSampleImage();
    void updateOriginalLabList();
    void updateMappedLabList();

    // Zoom and display.
    QSize frameSize() const;
    double screenRatio() const;
    void updateZoomButtons();
    void updateZoomPercent();
    void clampViewCenter();
    void updateVisibleCrop();
    void updateDisplay();
    void refitOrRecrop();
    // A view that is not shown gives its display images back; shown again,
    // it cuts its crop and renders.
    void dropDisplay();
    void renderShown();

    // Fixed points. add and remove redraw the markers and report the
    // change; append and take leave that to their caller, so a restore of
    // many points redraws and reports once.
    void addFixedDensiPt(const QPointF &relativePos);
    void removeFixedDensiPt(int index);
    bool appendFixedDensiPt(const QPointF &relativePos);
    bool takeFixedDensiPt(int index);
    void showFixedDensiList();
    int densitometerIndex(const QObject *sender) const;
    void storeProgress(int percent);

    // The profile set of the workers and the Lab lists.
    typedef kVR_Tarvel_ImageArrival::ProfileSet ProfileSet;
    void openProfileSet(ProfileSet &set) const;
    const kVR_ColorProfileIF *sourceProfile() const;
    std::shared_ptr<const kVR_ColorProfileIF> sourceShare() const;
    // Why the recipe's image profile cannot convert the image: it is made
    // for another colour space (types 0 and 7 read the image through
    // profiles of their own); empty when it can, or without an image.
    QString profileMisfit(const ProfileSet &set) const;
    // Clears the proof of an image whose profile does not fit and says why,
    // once for each path and profile.
    void showProfileMisfit(const QString &reason);
    QString spotListPath() const;

    // What the Lab lists are computed from.
    kVR_Tarvel_ImageArrival::LabListSource labListSource(const ProfileSet &set) const;

    Ui::kVR_Tarvel_ImageMatcher *form = nullptr;
    kVR_Tarvel_ImageMatcherHost *collectionWindow = nullptr;
    QList<QMetaObject::Connection> hostConnections;
    // Shared with every other view (kVR_ColorSharedProfiles.h); never changed.
    typedef std::shared_ptr<const kVR_ColorProfileIF> SharedProfile;
    SharedProfile defaultRgbProfile;
    SharedProfile defaultCmykProfile;
    SharedProfile spectralProfile;
    bool m_isNewImage = false;
    bool m_holdArrival = false;
    bool m_refusedForFormat = false;
    bool m_heldSuccess = false;
    bool m_hasHeldArrival = false;
    std::shared_ptr<Image> m_heldImage;
    QString m_imagePath;
    mutable QMutex imageMutex;
    // The shown image; replaced as a whole when another arrives, never
    // written into (workers may share it).
    std::shared_ptr<Image> image = std::make_shared<Image>();
    TransferFunction m_transferFunction;
    // The record of the last successful load until it is taken over.
    std::shared_ptr<Image> loadingImage;
    mutable QMutex loadMutex;
    QTimer loadTimer;
    QPointer<QObject> loadWorker;
    // Counts path changes; a load of an older path is not taken over.
    quint64 loadGeneration = 0;
    int startedLoads = 0;
    std::shared_ptr<std::atomic<bool>> loadCancel;
    // What the running load prepared, until its image is taken in.
    std::shared_ptr<const void> m_arrivalPreparation;
    int m_imageChannels = 0;
    std::uint32_t m_imageColorSpace = 0x20202020u;
    // Never changed once taken: the fixed points' densitometers share it.
    SharedProfile m_embeddedProfile;
    std::shared_ptr<kVR_ColorImageIF> sampleImage;
    // The image was given back (releaseImage); its size is kept.
    bool m_imageReleased = false;
    bool m_fileLost = false;
    // What transferFunction() gives while the file is lost.
    TransferFunction m_noTransferFunction;
    QSize m_releasedSize;
    // The running load reads a released image again.
    bool m_reloading = false;
    // A reload is taken in as a new arrival: its complaints go to the status
    // line instead of a message box.
    bool m_reloadArriving = false;
    // The file the image was read from (unknown before the first arrival).
    kVR_Tarvel_ImageArrival::FileIdentity m_fileIdentity;
    int startedReloads = 0;
    // What needs the pixels again once they are back: the fixed points'
    // readings, the sample row (and Lab lists) of another recipe.
    bool m_pointsStale = false;
    bool m_samplesStale = false;
    mutable QMutex fixedDensiMutex;
    QList<QPointF> m_fixedDensiPts;
    QList<kVR_Tarvel_Densitometer *> densitometers;
    // The last reading of each point, for fixedPointReading().
    QList<QVector<double>> pointReadings;
    kVR_Tarvel_FixedDensiListWidget *fixedDensiListWidget = nullptr;
    bool m_zoomToFit = false;
    QPointF m_viewCenter{0.5, 0.5};
    double m_zoomFactor = 0.0;
    mutable QMutex displayMutex;
    // The visible crop of the shown view: its size (empty for none) and its
    // offset in the image at the zoom. The rendering cuts it from the image
    // in its own thread (cutCrop).
    QSize m_cropSize;
    QPointF m_cropOffset;
    QRectF m_visibleRect;
    kVR_Tarvel_ImageParameter m_imageParameter;
    QVector<double> m_rgbFactor{1.0, 1.0, 1.0};
    mutable QMutex exportMutex;
    QPointer<QObject> exportWorker;
    std::shared_ptr<std::atomic<bool>> exportCancel;
    QString exportPath;
    bool m_showGamutWarning = false;
    // The image path and profile whose misfit was last stated; empty while
    // the profile fits.
    QString m_statedMisfit;
    QImage m_gamutWarningMap;
    QImage m_resultImage;
    kVR_Tarvel_ImageArrival::LabList m_mappedLabList;
    kVR_Tarvel_ImageArrival::LabList m_originalLabList;
    // The lists last given while shown (see originalLabList()); dropped when
    // the lists change or the view is no longer shown.
    mutable QList<kVR_ColorimetryIF::LabColor> m_givenOriginalLabs;
    mutable QList<kVR_ColorimetryIF::LabColor> m_givenMappedLabs;
    mutable bool m_hasGivenOriginalLabs = false;
    mutable bool m_hasGivenMappedLabs = false;
    // Both lists being unpacked on another thread for the next asking, or
    // null.
    mutable std::shared_ptr<kVR_Tarvel_LabListUnpacking> m_unpacking;
    void unpackLabListsLater();
    // The lists to give: from the unpacking under way, else unpacked here.
    void unpackLabLists(QList<kVR_ColorimetryIF::LabColor> &original,
                        QList<kVR_ColorimetryIF::LabColor> &mapped) const;
    void dropGivenLabLists();
    QTimer resultTimer;
    mutable QMutex resultMutex;
    QPointer<QObject> resultWorker;
    std::shared_ptr<std::atomic<bool>> resultCancel;
    // The generation of the visible crop and recipe; a rendering started
    // for an older one is dropped when it arrives.
    quint64 renderGeneration = 0;
    int m_progressPercent = 0;
    QSize lastFrameSize;
    // A rendering was asked for while the view was not shown.
    bool m_renderOnShow = false;
    // The window has hidden the view with itself (it was minimised).
    bool m_hiddenWithWindow = false;
};

#endif

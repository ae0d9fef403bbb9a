#ifndef KVR_TARVEL_RESULTWORKER_H
#define KVR_TARVEL_RESULTWORKER_H

#include "kVR_Tarvel_StripProgress.h"
#include "kVR_Tarvel_WorkerRecipe.h"

#include "imagefiles/RawImage.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QVector>

#include <atomic>
#include <cstdint>
#include <memory>

class kVR_ColorProfileIF;
class kVR_Tarvel_ImageParameter;

// Renders the image view's visible crop for the screen in a thread of its
// own: from its source profile, through the optional working space and the
// optional output profile, to the monitor profile, with a 1-bit
// gamut-warning map of the pixels whose colour the last device step had to
// clip. The spot-colour output types render in row strips.
//
// The worker is made in the GUI thread with copies of everything it needs
// (the crop, or a share of the image it cuts the crop from in its own
// thread, the profiles or shares of them it copies there, the recipe's
// values, the settings' observer) and writes into no memory of its owner:
// the rendering and the map travel in result(). Its owner may cancel through
// requestCancel() or through the shared flag of cancelFlag(), which stays
// valid after the worker is gone.
// A cancelled rendering emits progress(0) and finished() but no result.
//
// Wiring (the owner's): move the worker to a new QThread, connect the
// thread's started() to makeResult(), finished() to the thread's quit(),
// the thread's finished() to its deleteLater(), and delete the worker with
// deleteLater() once finished() has arrived.
class kVR_Tarvel_ResultWorker : public QObject, private kVR_Tarvel_WorkerRecipe
{
    Q_OBJECT

public:
    enum Rendering { directRendering = 0, softProofRendering = 1, spotRendering = 2 };

    // The rendering for the recipe's output settings: without an output
    // profile, or for an output type below 0 or above 5, the direct
    // rendering; 0, 1, 2 and 5 the soft proof; 3 and 4 the spot rendering.
    static Rendering renderingFor(bool useOutputProfile, int outputType);
    // Strips of the spot rendering: 1 for output type 3, else 24, at most
    // QThread::idealThreadCount().
    static int spotStripCount(int outputType);

    // The profiles may be null and are copied; the recipe is read here.
    // The spot-list path is not kept.
    kVR_Tarvel_ResultWorker(const RawImageIF *crop, std::uint32_t colorSpace,
                            const kVR_Tarvel_ImageParameter *recipe,
                            const kVR_ColorProfileIF *sourceProfile,
                            const kVR_ColorProfileIF *monitorProfile,
                            const kVR_ColorProfileIF *spectralProfile,
                            const kVR_ColorProfileIF *imageProfile,
                            const QVector<double> &rgbFactor,
                            const kVR_ColorProfileIF *workProfile,
                            const kVR_ColorProfileIF *outputProfile,
                            const QString &spotListPath);
    // The same for the crop of the view's image that cutCrop cuts (visible
    // size, offset, zoom): the worker keeps a share of the image and cuts
    // the crop in its own thread as it starts, so that its owner copies no
    // pixels. The image's share is let go of once the crop is cut. The
    // profiles come as shares and are copied in the worker's thread too;
    // the monitor profile is the worker's own, else (null) a copy of the
    // fallback's.
    struct CropOf
    {
        std::shared_ptr<const RawImage> image;
        QSize visible;
        QPointF offset;
        double zoom = 0.0;
    };
    kVR_Tarvel_ResultWorker(const CropOf &cropOf, std::uint32_t colorSpace,
                            const kVR_Tarvel_ImageParameter *recipe,
                            const ProfileShares &profiles,
                            std::unique_ptr<kVR_ColorProfileIF> monitorProfile,
                            std::shared_ptr<const kVR_ColorProfileIF> monitorFallback,
                            const QVector<double> &rgbFactor);
    ~kVR_Tarvel_ResultWorker() override;

    std::shared_ptr<std::atomic<bool>> cancelFlag() const { return cancelRequested; }

signals:
    void finished();
    void progress(int percent);
    void result(const QImage &resultImage, const QImage &gamutWarningMap);
    void requestCancelStrip();

public slots:
    void requestCancel();
    void makeResult();

private slots:
    void catchStripProgress(int startY, int countY, int permille, bool isCancelling);
    void emitProgress();

private:
    struct Prepared;
    bool prepare(Prepared &prepared, bool stretchCameraRaw);
    void renderDirect();
    void renderSoftProof();
    void renderSpots();
    void fallback(Prepared &prepared);
    bool isCancelled() const { return cancelRequested->load(); }
    const double *factorsFor(int channels) const;
    int conversionBands() const;

    RawImage crop;
    // What the crop is cut from while it is not cut yet, and the profiles
    // the worker copies as it starts.
    CropOf cropOf;
    ProfileShares profileShares;
    std::shared_ptr<const kVR_ColorProfileIF> monitorFallback;
    bool profilesToCopy = false;
    std::uint32_t colorSpace = 0;
    std::unique_ptr<kVR_ColorProfileIF> monitorProfile;
    QVector<double> rgbFactor;
    QImage resultImage;
    QImage gamutWarningMap;
    std::shared_ptr<std::atomic<bool>> cancelRequested;
    kVR_Tarvel_StripProgress strips;
};

#endif

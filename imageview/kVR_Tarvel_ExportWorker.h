#ifndef KVR_TARVEL_EXPORTWORKER_H
#define KVR_TARVEL_EXPORTWORKER_H

#include "kVR_Tarvel_ConversionChain.h"
#include "kVR_Tarvel_ExportLayout.h"
#include "kVR_Tarvel_StripProgress.h"
#include "kVR_Tarvel_WorkerRecipe.h"

#include "imagefiles/RawImage.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>
#include <cstdint>
#include <memory>

class kVR_ColorImageIF;
class kVR_ColorProfileIF;
class kVR_Tarvel_TiffExportFile;
class kVR_Tarvel_ImageParameter;

// Writes the whole image of an image view, converted through the recipe,
// into an uncompressed one-strip TIFF file with the profile of the space its
// pixels are in (none for Lab), in a thread of its own. The image is shared
// with the view (which never writes into it) or copied once; it is converted
// in bands of rows whose results are written row by row, so that neither a
// second copy of the image nor a buffer of the whole result exists (the spot
// export still fills one strip buffer). Depending on the
// recipe the pixels go to the working space (or to Lab without one), to the
// output profile, or, for the spot-colour output types, through row strips.
//
// Everything is checked before the file is touched: an image without pixels,
// an empty path, a missing profile, or an output profile whose colour space
// does not fit the output type (and so not the file's layout) are refused.
// The file is written under a temporary name beside the target and renamed
// onto it only when complete: a failed or cancelled export leaves no file
// and never replaces an existing one. The outcome arrives in result(), then
// finished(). The owner may cancel through requestCancel() or the shared
// flag of cancelFlag(); a cancel that arrives before process() starts is
// kept.
class kVR_Tarvel_ExportWorker : public QObject, private kVR_Tarvel_WorkerRecipe
{
    Q_OBJECT

public:
    enum Export { directExport = 0, outputExport = 1, spotExport = 2 };

    // Without an output profile, or for an output type below 0 or above 5,
    // the direct export; 0, 1, 2 and 5 the output export; 3 and 4 the spot
    // export.
    static Export exportFor(bool useOutputProfile, int outputType);
    // Strips of the spot export: 24, at most QThread::idealThreadCount().
    static int spotStripCount();

    // The profiles may be null and are copied; the recipe is read here. The
    // spot-list path is not kept.
    kVR_Tarvel_ExportWorker(const QString &exportImagePath, const RawImageIF *image,
                            std::uint32_t colorSpace, const kVR_Tarvel_ImageParameter *recipe,
                            const kVR_ColorProfileIF *sourceProfile,
                            const kVR_ColorProfileIF *spectralProfile,
                            const kVR_ColorProfileIF *imageProfile,
                            const kVR_ColorProfileIF *workProfile,
                            const kVR_ColorProfileIF *outputProfile,
                            const QString &spotListPath);
    // The same, sharing the view's image instead of copying it.
    kVR_Tarvel_ExportWorker(const QString &exportImagePath,
                            std::shared_ptr<const RawImage> image, std::uint32_t colorSpace,
                            const kVR_Tarvel_ImageParameter *recipe,
                            const kVR_ColorProfileIF *sourceProfile,
                            const kVR_ColorProfileIF *spectralProfile,
                            const kVR_ColorProfileIF *imageProfile,
                            const kVR_ColorProfileIF *workProfile,
                            const kVR_ColorProfileIF *outputProfile,
                            const QString &spotListPath);
    ~kVR_Tarvel_ExportWorker() override;

    // The image's resolution in dots per inch when its reader knows it; the
    // file says 72 dpi otherwise (also for values that are not positive).
    void setResolution(double xDpi, double yDpi);

    std::shared_ptr<std::atomic<bool>> cancelFlag() const { return cancelRequested; }

signals:
    void finished();
    void progress(int percent);
    void requestCancelStrip();
    // success: the file is in place; otherwise message says why not.
    void result(bool success, const QString &message);

public slots:
    void requestCancel();
    void process();

private slots:
    void catchStripProgress(int startY, int countY, int permille, bool isCancelling);
    void emitProgress();

private:
    void setUp(const kVR_Tarvel_ImageParameter *recipe, const kVR_ColorProfileIF *sourceProfile,
               const kVR_ColorProfileIF *spectralProfile, const kVR_ColorProfileIF *imageProfile,
               const kVR_ColorProfileIF *workProfile, const kVR_ColorProfileIF *outputProfile);
    // The image's pixels; the export only reads them (the source views the
    // engine makes of them are writable types).
    RawImage &pixels() const { return const_cast<RawImage &>(*image); }
    bool writeTiff(QString *error);
    // Converts the source through the steps band by band into rows of the
    // destination's space, depth and channels, and writes them to the file.
    bool writeInBands(kVR_Tarvel_TiffExportFile &file,
                      const QVector<kVR_Tarvel_ConversionChain::Step> &steps,
                      kVR_ColorImageIF *source, std::uint32_t space, int bits, int channels,
                      QString *error);
    bool runSpotStrips(unsigned char *buffer);
    bool isCancelled() const { return cancelRequested->load(); }

    QString exportImagePath;
    int wantBitDepth = 0;
    std::shared_ptr<const RawImage> image;
    std::uint32_t colorSpace = 0;
    double xResolution = 0.0;
    double yResolution = 0.0;
    std::shared_ptr<std::atomic<bool>> cancelRequested;
    kVR_Tarvel_StripProgress strips;
};

#endif

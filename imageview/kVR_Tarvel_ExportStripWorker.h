#ifndef KVR_TARVEL_EXPORTSTRIPWORKER_H
#define KVR_TARVEL_EXPORTSTRIPWORKER_H

#include <QMutex>
#include <QObject>
#include <QVector>

#include <atomic>
#include <memory>

class RawImageIF;

// One row strip of a spot-colour export: the export's counterpart of
// kVR_Tarvel_MixStripWorker, with the same progress protocol. Its rows of the
// strip buffer (16-bit TIFF CIELab, three samples per pixel) are left as the
// export worker prepared them: no rule for mixing spot percentages into Lab
// colours is defined yet.
class kVR_Tarvel_ExportStripWorker : public QObject
{
    Q_OBJECT

public:
    // source and destination belong to the export worker and outlive the
    // strip; the mask (channelCount bytes, may be null) is copied.
    kVR_Tarvel_ExportStripWorker(const RawImageIF *source, unsigned char *destination,
                                 int channelCount, int startY, int countY, int outputType,
                                 const unsigned char *channelMask,
                                 std::shared_ptr<std::atomic<bool>> ownerCancel = nullptr);
    ~kVR_Tarvel_ExportStripWorker() override;

signals:
    void finished();
    void progress(int startY, int countY, int permille, bool isCancelling);

public slots:
    void requestCancel();
    void process();

private:
    bool isCancelled();

    const RawImageIF *source;
    unsigned char *destination;
    int channelCount;
    int startY;
    int countY;
    int outputType;
    QVector<unsigned char> channelMask;
    int cancelRequested = 0;
    QMutex cancelMutex;
    int lastPermille = 0;
    std::shared_ptr<std::atomic<bool>> ownerCancel;
};

#endif

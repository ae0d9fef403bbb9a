#ifndef KVR_TARVEL_MIXSTRIPWORKER_H
#define KVR_TARVEL_MIXSTRIPWORKER_H

#include <QMutex>
#include <QObject>
#include <QVector>

#include <atomic>
#include <memory>

class QImage;
class RawImageIF;

// One row strip of a spot-colour rendering. The strip reads rows startY ..
// startY + countY - 1 of the crop, turns each pixel's active channels into
// percentages and reports its progress in permille through progress(startY,
// countY, permille, isCancelling), which its result worker receives through a
// direct connection in the strip's thread. A strip that ends before 1000
// permille (cancelled, or without rows) reports its last permille with
// isCancelling set, which also counts as completion.
//
// The strip writes only its own rows of the destination, which stay black:
// no rule for mixing spot percentages into screen colours is defined yet.
class kVR_Tarvel_MixStripWorker : public QObject
{
    Q_OBJECT

public:
    // source and destination belong to the result worker and outlive the
    // strip. The mask (channelCount bytes, may be null) is copied. The
    // owner's cancel flag, when given, is polled together with the strip's
    // own.
    kVR_Tarvel_MixStripWorker(const RawImageIF *source, QImage *destination, int channelCount,
                              int startY, int countY, int outputType,
                              const unsigned char *channelMask,
                              std::shared_ptr<std::atomic<bool>> ownerCancel = nullptr);
    ~kVR_Tarvel_MixStripWorker() override;

signals:
    void finished();
    void progress(int startY, int countY, int permille, bool isCancelling);

public slots:
    void requestCancel();
    void process();

private:
    bool isCancelled();

    const RawImageIF *source;
    QImage *destination;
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

#ifndef KVR_TARVEL_SPOTSTRIPWORKER_H
#define KVR_TARVEL_SPOTSTRIPWORKER_H

#include <QMutex>
#include <QObject>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

class RawImageIF;
class kVR_Tarvel_StripProgress;

// One row strip of a spot-colour rendering or export. The strip reads rows
// startY .. startY + countY - 1 of the source, turns each pixel's active
// channels into percentages and reports its progress in permille through
// progress(startY, countY, permille, isCancelling), which its owner receives
// through a direct connection in the strip's thread. A strip that ends
// before 1000 permille (cancelled, or without rows) reports its last
// permille with isCancelling set, which also counts as completion.
//
// What the strip writes into is its subclass's: the subclass says whether
// its destination fits the strip's rows.
class kVR_Tarvel_SpotStripWorker : public QObject
{
    Q_OBJECT

public:
    // source belongs to the owner and outlives the strip. The mask
    // (channelCount bytes, may be null) is copied. The owner's cancel flag,
    // when given, is polled together with the strip's own.
    kVR_Tarvel_SpotStripWorker(const RawImageIF *source, int channelCount, int startY,
                               int countY, int outputType, const unsigned char *channelMask,
                               std::shared_ptr<std::atomic<bool>> ownerCancel);
    ~kVR_Tarvel_SpotStripWorker() override;

signals:
    void finished();
    void progress(int startY, int countY, int permille, bool isCancelling);

public slots:
    void requestCancel();
    void process();

protected:
    // Whether the destination holds the strip's rows of the source.
    virtual bool destinationFits() const = 0;

    const RawImageIF *const source;
    const int channelCount;
    const int startY;
    const int countY;
    const int outputType;

private:
    bool isCancelled();

    QVector<unsigned char> channelMask;
    int cancelRequested = 0;
    QMutex cancelMutex;
    int lastPermille = 0;
    std::shared_ptr<std::atomic<bool>> ownerCancel;
};

// Runs count strips over height rows, strip j over rows stripStart(j) ..
// stripStart(j + 1) - 1, each made by makeStrip(startY, countY) and wired by
// connectStrip (its progress to the owner's report, directly). Every strip
// runs in its own thread of a pool of this run's own; the strips are made
// and started while strips' start mutex is held, and the call returns only
// when every strip has completed and its thread is joined.
void kVR_Tarvel_runSpotStrips(
    kVR_Tarvel_StripProgress &strips, int height, int count,
    const std::function<std::unique_ptr<kVR_Tarvel_SpotStripWorker>(int startY, int countY)>
        &makeStrip,
    const std::function<void(kVR_Tarvel_SpotStripWorker *strip)> &connectStrip);

#endif

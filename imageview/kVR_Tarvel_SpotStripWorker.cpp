/*
 * Runs row strips of a spot-colour rendering. Each strip copies or zero-fills its channel mask;
 * process() then converts its rows to percentages, polling cancellation before every row. It
 * reports progress in permille only when the value changes. kVR_Tarvel_runSpotStrips splits the
 * height into count strips and starts each one in its own pooled thread. It then waits for both
 * the strips' completion reports and the pool's threads before it deletes any worker.
 */
#include "kVR_Tarvel_SpotStripWorker.h"

#include "kVR_Tarvel_StripPercentages.h"
#include "kVR_Tarvel_StripProgress.h"

#include "imagefiles/RawImageIF.h"

#include <QThreadPool>

#include <vector>

kVR_Tarvel_SpotStripWorker::kVR_Tarvel_SpotStripWorker(
    const RawImageIF *source, int channelCount, int startY, int countY, int outputType,
    const unsigned char *channelMask, std::shared_ptr<std::atomic<bool>> ownerCancel)
    : source(source), channelCount(channelCount), startY(startY), countY(countY),
      outputType(outputType), ownerCancel(std::move(ownerCancel))
{
    // Without a mask, every byte is 0, so every channel is inactive and yields 0 %.
    if (channelMask && channelCount > 0)
        this->channelMask = QVector<unsigned char>(channelMask, channelMask + channelCount);
    else
        this->channelMask = QVector<unsigned char>(qMax(0, channelCount), 0);
}

kVR_Tarvel_SpotStripWorker::~kVR_Tarvel_SpotStripWorker() = default;

void kVR_Tarvel_SpotStripWorker::requestCancel()
{
    QMutexLocker lock(&cancelMutex);
    cancelRequested = 1;
}

bool kVR_Tarvel_SpotStripWorker::isCancelled()
{
    // The owner's atomic flag is read without the lock; only the strip's own flag needs the mutex.
    if (ownerCancel && ownerCancel->load())
        return true;
    QMutexLocker lock(&cancelMutex);
    return cancelRequested != 0;
}

void kVR_Tarvel_SpotStripWorker::process()
{
    lastPermille = 0;
    // This first report comes before the usability check, so even an unusable strip is seen
    // starting.
    emit progress(startY, countY, 0, false);

    // The row sum is formed in unsigned 32-bit after both parts are checked to be non-negative, so
    // large values cannot overflow int.
    const bool usable = source && source->sampleType() != 0 &&
                        int(source->channels()) >= channelCount && channelCount > 0 &&
                        startY >= 0 && countY > 0 &&
                        std::uint32_t(startY) + std::uint32_t(countY) <= source->height() &&
                        destinationFits();
    if (usable) {
        QVector<float> percentages;
        for (int i = 0; i < countY; ++i) {
            if (isCancelled())
                break;
            // A failed row ends the loop like a cancel: lastPermille stays below 1000, so the
            // closing report carries isCancelling.
            if (!kVR_Tarvel_rowPercentages(source, startY + i, channelCount, channelMask,
                                           percentages))
                break;
            // The percentages are where a mixing rule for the spot output
            // types would turn into the destination's colours.
            const int p = int(1000LL * (i + 1) / countY);
            if (p != lastPermille) {
                lastPermille = p;
                emit progress(startY, countY, p, false);
            }
        }
    }
    // A strip that reached 1000 sends nothing more; any other strip ends with isCancelling set,
    // which counts as its completion.
    if (lastPermille < 1000)
        emit progress(startY, countY, lastPermille, true);
    emit finished();
}

void kVR_Tarvel_runSpotStrips(
    kVR_Tarvel_StripProgress &strips, int height, int count,
    const std::function<std::unique_ptr<kVR_Tarvel_SpotStripWorker>(int startY, int countY)>
        &makeStrip,
    const std::function<void(kVR_Tarvel_SpotStripWorker *strip)> &connectStrip)
{
    std::vector<std::unique_ptr<kVR_Tarvel_SpotStripWorker>> workers;
    {
        // A pool of this run's own: every strip runs in its own thread, and
        // the pool is joined before the strips are deleted.
        QThreadPool pool;
        // As many threads as strips, so no strip waits for a free thread.
        pool.setMaxThreadCount(count);
        {
            QMutexLocker start(&strips.startMutex());
            // The progress counts are reset before any strip is made or started, so no report
            // lands on the previous run's counts.
            strips.reset(height, count);
            for (int j = 0; j < count; ++j) {
                const int startY = kVR_Tarvel_StripProgress::stripStart(j, height, count);
                // Each strip ends where the next one starts, so consecutive strips abut.
                const int countY =
                    kVR_Tarvel_StripProgress::stripStart(j + 1, height, count) - startY;
                std::unique_ptr<kVR_Tarvel_SpotStripWorker> worker = makeStrip(startY, countY);
                connectStrip(worker.get());
                kVR_Tarvel_SpotStripWorker *strip = worker.get();
                workers.push_back(std::move(worker));
                // The pool gets only a raw pointer; the worker stays owned by workers until after
                // the pool is joined.
                pool.start([strip] { strip->process(); });
            }
        }
        strips.waitForStrips();
        // A strip's thread can still be running after its last report (it emits finished()
        // afterwards), so the pool must be joined before the workers die.
        pool.waitForDone();
    }
    // By now the pool's scope has ended and every thread is joined, so deleting the workers cannot
    // race a running process().
    workers.clear();
}

#include "kVR_Tarvel_MixStripWorker.h"

#include "kVR_Tarvel_StripPercentages.h"

#include "imagefiles/RawImageIF.h"

#include <QImage>

kVR_Tarvel_MixStripWorker::kVR_Tarvel_MixStripWorker(
    const RawImageIF *source, QImage *destination, int channelCount, int startY, int countY,
    int outputType, const unsigned char *channelMask,
    std::shared_ptr<std::atomic<bool>> ownerCancel)
    : source(source), destination(destination), channelCount(channelCount), startY(startY),
      countY(countY), outputType(outputType), ownerCancel(std::move(ownerCancel))
{
    if (channelMask && channelCount > 0)
        this->channelMask = QVector<unsigned char>(channelMask, channelMask + channelCount);
    else
        this->channelMask = QVector<unsigned char>(qMax(0, channelCount), 0);
}

kVR_Tarvel_MixStripWorker::~kVR_Tarvel_MixStripWorker() = default;

void kVR_Tarvel_MixStripWorker::requestCancel()
{
    QMutexLocker lock(&cancelMutex);
    cancelRequested = 1;
}

bool kVR_Tarvel_MixStripWorker::isCancelled()
{
    if (ownerCancel && ownerCancel->load())
        return true;
    QMutexLocker lock(&cancelMutex);
    return cancelRequested != 0;
}

void kVR_Tarvel_MixStripWorker::process()
{
    lastPermille = 0;
    emit progress(startY, countY, 0, false);

    const bool usable = source && destination && !destination->isNull() &&
                        source->sampleType() != 0 && int(source->channels()) >= channelCount &&
                        channelCount > 0 && startY >= 0 && countY > 0 &&
                        std::uint32_t(startY) + std::uint32_t(countY) <= source->height() &&
                        destination->height() >= startY + countY &&
                        std::uint32_t(destination->width()) == source->width();
    if (usable) {
        QVector<float> percentages;
        for (int i = 0; i < countY; ++i) {
            if (isCancelled())
                break;
            if (!kVR_Tarvel_rowPercentages(source, startY + i, channelCount, channelMask,
                                           percentages))
                break;
            // The percentages are where a mixing rule for the spot output
            // types would turn into screen colours; the row stays black.
            const int p = int(1000LL * (i + 1) / countY);
            if (p != lastPermille) {
                lastPermille = p;
                emit progress(startY, countY, p, false);
            }
        }
    }
    if (lastPermille < 1000)
        emit progress(startY, countY, lastPermille, true);
    emit finished();
}

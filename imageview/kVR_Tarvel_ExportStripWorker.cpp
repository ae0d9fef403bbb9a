#include "kVR_Tarvel_ExportStripWorker.h"

#include "kVR_Tarvel_StripPercentages.h"

#include "imagefiles/RawImageIF.h"

kVR_Tarvel_ExportStripWorker::kVR_Tarvel_ExportStripWorker(
    const RawImageIF *source, unsigned char *destination, int channelCount, int startY,
    int countY, int outputType, const unsigned char *channelMask,
    std::shared_ptr<std::atomic<bool>> ownerCancel)
    : source(source), destination(destination), channelCount(channelCount), startY(startY),
      countY(countY), outputType(outputType), ownerCancel(std::move(ownerCancel))
{
    if (channelMask && channelCount > 0)
        this->channelMask = QVector<unsigned char>(channelMask, channelMask + channelCount);
    else
        this->channelMask = QVector<unsigned char>(qMax(0, channelCount), 0);
}

kVR_Tarvel_ExportStripWorker::~kVR_Tarvel_ExportStripWorker() = default;

void kVR_Tarvel_ExportStripWorker::requestCancel()
{
    QMutexLocker lock(&cancelMutex);
    cancelRequested = 1;
}

bool kVR_Tarvel_ExportStripWorker::isCancelled()
{
    if (ownerCancel && ownerCancel->load())
        return true;
    QMutexLocker lock(&cancelMutex);
    return cancelRequested != 0;
}

void kVR_Tarvel_ExportStripWorker::process()
{
    lastPermille = 0;
    emit progress(startY, countY, 0, false);

    const bool usable = destination && source && source->sampleType() != 0 &&
                        int(source->channels()) >= channelCount && channelCount > 0 &&
                        startY >= 0 && countY > 0 &&
                        std::uint32_t(startY) + std::uint32_t(countY) <= source->height();
    if (usable) {
        QVector<float> percentages;
        for (int i = 0; i < countY; ++i) {
            if (isCancelled())
                break;
            if (!kVR_Tarvel_rowPercentages(source, startY + i, channelCount, channelMask,
                                           percentages))
                break;
            // Where a mixing rule would write the row's Lab pixels.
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

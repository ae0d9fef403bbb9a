/*
 * Passes the strip's settings to kVR_Tarvel_SpotStripWorker and keeps only the pointer to the
 * export's strip buffer, which destinationFits accepts whenever it is not null.
 */
#include "kVR_Tarvel_ExportStripWorker.h"

kVR_Tarvel_ExportStripWorker::kVR_Tarvel_ExportStripWorker(
    const RawImageIF *source, unsigned char *destination, int channelCount, int startY,
    int countY, int outputType, const unsigned char *channelMask,
    std::shared_ptr<std::atomic<bool>> ownerCancel)
    : kVR_Tarvel_SpotStripWorker(source, channelCount, startY, countY, outputType, channelMask,
                                 std::move(ownerCancel)),
      destination(destination)
{
}

kVR_Tarvel_ExportStripWorker::~kVR_Tarvel_ExportStripWorker() = default;

bool kVR_Tarvel_ExportStripWorker::destinationFits() const
{
    return destination != nullptr;
}

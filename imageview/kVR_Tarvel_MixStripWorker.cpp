/*
 * Sets up one strip of a spot-colour rendering that writes into a destination image owned by the
 * result worker; destinationFits() lets the base class check that image before the strip writes
 * anything.
 */
#include "kVR_Tarvel_MixStripWorker.h"

#include "imagefiles/RawImageIF.h"

#include <QImage>

kVR_Tarvel_MixStripWorker::kVR_Tarvel_MixStripWorker(
    const RawImageIF *source, QImage *destination, int channelCount, int startY, int countY,
    int outputType, const unsigned char *channelMask,
    std::shared_ptr<std::atomic<bool>> ownerCancel)
    : kVR_Tarvel_SpotStripWorker(source, channelCount, startY, countY, outputType, channelMask,
                                 std::move(ownerCancel)),
      destination(destination)
{
}

kVR_Tarvel_MixStripWorker::~kVR_Tarvel_MixStripWorker() = default;

bool kVR_Tarvel_MixStripWorker::destinationFits() const
{
    // The destination must be a non-null image at least as tall as the strip's last row and
    // exactly as wide as the source; the width is cast because the source reports it unsigned.
    return destination && !destination->isNull() && destination->height() >= startY + countY &&
           std::uint32_t(destination->width()) == source->width();
}

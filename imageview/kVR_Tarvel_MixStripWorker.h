#ifndef KVR_TARVEL_MIXSTRIPWORKER_H
#define KVR_TARVEL_MIXSTRIPWORKER_H

#include "kVR_Tarvel_SpotStripWorker.h"

class QImage;

// One row strip of a spot-colour rendering, with the progress protocol of
// kVR_Tarvel_SpotStripWorker; its result worker receives the reports.
//
// The strip writes only its own rows of the destination, which stay black:
// no rule for mixing spot percentages into screen colours is defined yet.
class kVR_Tarvel_MixStripWorker : public kVR_Tarvel_SpotStripWorker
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

protected:
    // A destination of the source's width with the strip's rows.
    bool destinationFits() const override;

private:
    QImage *destination;
};

#endif

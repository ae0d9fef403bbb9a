#ifndef KVR_TARVEL_EXPORTSTRIPWORKER_H
#define KVR_TARVEL_EXPORTSTRIPWORKER_H

#include "kVR_Tarvel_SpotStripWorker.h"

// One row strip of a spot-colour export: the export's counterpart of
// kVR_Tarvel_MixStripWorker, with the same progress protocol. Its rows of the
// strip buffer (16-bit TIFF CIELab, three samples per pixel) are left as the
// export worker prepared them: no rule for mixing spot percentages into Lab
// colours is defined yet.
class kVR_Tarvel_ExportStripWorker : public kVR_Tarvel_SpotStripWorker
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

protected:
    bool destinationFits() const override;

private:
    unsigned char *destination;
};

#endif

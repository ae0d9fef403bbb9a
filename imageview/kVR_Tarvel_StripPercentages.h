#ifndef KVR_TARVEL_STRIPPERCENTAGES_H
#define KVR_TARVEL_STRIPPERCENTAGES_H

#include <QVector>

class RawImageIF;

// The channel percentages of one pixel row of a spot-colour image: for every
// pixel and each channel k below channelCount, 0 when mask[k] is 0, else the
// 8-bit sample / 2.55, for 16-bit samples the high byte / 2.55, for float
// samples the value x 100 limited to 0..100. percentages receives width x
// channelCount values. False when the row or the channels are out of range.
bool kVR_Tarvel_rowPercentages(const RawImageIF *source, int row, int channelCount,
                               const QVector<unsigned char> &mask, QVector<float> &percentages);

#endif

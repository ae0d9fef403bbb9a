#ifndef KVR_TARVEL_GAMUTWARNINGMAP_H
#define KVR_TARVEL_GAMUTWARNINGMAP_H

#include <QImage>

#include <cstdint>

class kVR_ColorImageIF;

// The gamut-warning map of a rendering: a 1-bit image (QImage::Format_MonoLSB,
// least significant bit first) of the device image's size. A bit is set where
// the CIEDE2000 difference between the source's Lab pixel and the device's
// Lab pixel is above the threshold and, for an RGB device image, a channel is
// clipped (an 8-bit sample of 0 or 255, a 16-bit sample of 0 or 65535). A
// CMYK device image has no such test: a colour without black has K = 0 and
// an ink-limited dark clips no channel, so there the difference alone
// decides (callers pass kVR_Tarvel_gamutWarningThreshold).
//
// sourceLab and deviceLab are 16-bit, three-channel 'Lab ' images in the
// engine's Lab encoding (kVR_ColorLabEncoding.h) with the same pixel and
// sample strides; all three images have the same width and height; the
// device image is 'RGB ' or 'CMYK' of 8 or 16 bits per sample. Anything else,
// a null image, or a map that cannot be allocated gives a null QImage (no
// map).
QImage buildGamutWarningMap(const kVR_ColorImageIF *sourceLab, const kVR_ColorImageIF *deviceLab,
                            const kVR_ColorImageIF *device, double threshold);

// The intent in which the source and the device's round trip are both taken
// into L*a*b*, for the intent of the conversion that made the device image:
// after absolute colorimetric, absolute colorimetric (the device was asked
// for the source's colours as measured, under the medium's own white, so
// the paper's white shift is no departure; a colour is marked when the
// device cannot hold it as measured); after any other intent relative
// colorimetric.
int kVR_Tarvel_gamutWarningIntent(int deviceStepIntent);

// The threshold for a device image of this colour space: 2.0 for CMYK (above
// the 8-bit round trip's own error, below what a viewer sees), 0.1 for RGB
// (where only clipped pixels are candidates).
double kVR_Tarvel_gamutWarningThreshold(std::uint32_t deviceSpace);

#endif

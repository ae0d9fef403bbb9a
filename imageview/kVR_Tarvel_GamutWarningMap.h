#ifndef KVR_TARVEL_GAMUTWARNINGMAP_H
#define KVR_TARVEL_GAMUTWARNINGMAP_H

#include <QImage>

class kVR_ColorImageIF;

// The gamut-warning map of a rendering: a 1-bit image (QImage::Format_MonoLSB,
// least significant bit first) of the device image's size. A bit is set where
// the device image has a clipped channel (an 8-bit sample of 0 or 255, a
// 16-bit sample of 0 or 65535) and the CIEDE2000 difference between the
// source's Lab pixel and the device's Lab pixel is above the threshold.
//
// sourceLab and deviceLab are 16-bit, three-channel 'Lab ' images in the
// engine's Lab encoding (kVR_ColorLabEncoding.h) with the same pixel and
// sample strides; all three images have the same width and height; the
// device image is 'RGB ' or 'CMYK' of 8 or 16 bits per sample. Anything else,
// a null image, or a map that cannot be allocated gives a null QImage (no
// map).
QImage buildGamutWarningMap(const kVR_ColorImageIF *sourceLab, const kVR_ColorImageIF *deviceLab,
                            const kVR_ColorImageIF *device, double threshold);

#endif

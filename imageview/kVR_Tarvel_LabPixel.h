#ifndef KVR_TARVEL_LABPIXEL_H
#define KVR_TARVEL_LABPIXEL_H

#include "engine/kVR_ColorimetryIF.h"

// The L*a*b* of a picked 'Lab ' pixel. The image view hands on the samples of
// an L*a*b* image as values 0..1 (16-bit sample / 65535); they are turned back
// into 16-bit samples (limited to 0..1, NaN as 0) and read with the engine's
// one L*a*b* encoding, so that the densitometer, its widget and the workers
// agree on every value (a* = b* = 0 is 32896 / 65535).
kVR_ColorimetryIF::LabColor kVR_Tarvel_labOfPixel(double v0, double v1, double v2);

#endif

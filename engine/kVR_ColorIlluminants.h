#ifndef KVR_COLORILLUMINANTS_H
#define KVR_COLORILLUMINANTS_H

#include <QString>

// Illuminant and observer codes as stored in conversion recipes, with their
// display names and the index of the matching table of the spectral
// colorimetry module; and the colour temperatures of the Exif light-source
// codes that DNG camera profiles name for their calibrations.
// The tables are built once, on first use, and may be read from any thread.

QString kVR_Color_illuminantName(int index);
QString kVR_Color_observerName(int index);
int kVR_Color_spectralIlluminant(int index);
int kVR_Color_spectralObserver(int index);
double kVR_Color_illuminantTemperature(int lightSource);

#endif

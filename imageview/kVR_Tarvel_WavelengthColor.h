#ifndef KVR_TARVEL_WAVELENGTHCOLOR_H
#define KVR_TARVEL_WAVELENGTHCOLOR_H

#include <QColor>

// An opaque display colour for light of the given wavelength in nanometres:
// violet through red across 380..780 nm, dimmed towards both ends of that
// range, black outside it (and for a wavelength that is not a finite number).
QColor kVR_Tarvel_wavelengthColor(double lambda);

#endif

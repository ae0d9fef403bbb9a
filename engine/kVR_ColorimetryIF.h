#ifndef KVR_COLORIMETRYIF_H
#define KVR_COLORIMETRYIF_H

#include <QMetaType>

// Value records that carry single colours through the application: in
// signals, in QList and QVector, and as consecutive triples of doubles in the
// engine's list conversions.
namespace kVR_ColorimetryIF {

// CIE L*a*b*. An L* below 0 means "no value"; producers write -1.0 for it.
struct LabColor
{
    double L = -1.0;
    double a = 0.0;
    double b = 0.0;
};

// Device RGB, each component in 0..1. (-1, -1, -1) marks an invalid reading.
struct rgbColor
{
    double r = -1.0;
    double g = -1.0;
    double b = -1.0;
};

} // namespace kVR_ColorimetryIF

static_assert(sizeof(kVR_ColorimetryIF::LabColor) == 3 * sizeof(double),
              "LabColor lists are handed to the engine as triples of doubles");
static_assert(sizeof(kVR_ColorimetryIF::rgbColor) == 3 * sizeof(double),
              "rgbColor lists are handed to the engine as triples of doubles");

Q_DECLARE_METATYPE(kVR_ColorimetryIF::LabColor)
Q_DECLARE_METATYPE(kVR_ColorimetryIF::rgbColor)

// Registers both records under their qualified names for queued connections.
// Safe to call more than once and from any thread.
void kVR_Color_registerMetaTypes();

#endif

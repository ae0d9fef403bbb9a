/*
 * Registers both colour records with Qt's meta-type system under their qualified names.
 */
#include "kVR_ColorimetryIF.h"

void kVR_Color_registerMetaTypes()
{
    qRegisterMetaType<kVR_ColorimetryIF::LabColor>("kVR_ColorimetryIF::LabColor");
    qRegisterMetaType<kVR_ColorimetryIF::rgbColor>("kVR_ColorimetryIF::rgbColor");
}

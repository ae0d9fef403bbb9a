#ifndef KVR_TARVEL_GAMUTVIEWFEED_H
#define KVR_TARVEL_GAMUTVIEWFEED_H

#include "engine/kVR_ColorimetryIF.h"

#include <QList>

class kVR_ColorProfileIF;

// What a collection window hands its embedded gamut view: the Lab clouds of
// the current image and its four profiles with their intents. The profile
// pointers are valid only during the call; a receiver keeps its own copies.
class kVR_Tarvel_GamutViewFeed
{
public:
    virtual ~kVR_Tarvel_GamutViewFeed() = default;

    virtual void setLabClouds(QList<kVR_ColorimetryIF::LabColor> original,
                              QList<kVR_ColorimetryIF::LabColor> mapped) = 0;
    virtual void setICCProfile(const kVR_ColorProfileIF *prof, int ri) = 0;   // image profile
    virtual void setICCProfileW(const kVR_ColorProfileIF *prof, int ri) = 0;  // working space
    virtual void setICCProfile2(const kVR_ColorProfileIF *prof, int ri) = 0;  // output profile
    virtual void setICCMonitor(const kVR_ColorProfileIF *prof, int ri) = 0;   // monitor profile
};

#endif

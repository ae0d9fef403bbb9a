#ifndef KVR_TARVEL_SETTINGS_H
#define KVR_TARVEL_SETTINGS_H

#include "kVR_Tarvel_Xml.h"

class kVR_Tarvel_AccessLimiter;

// The process-wide settings: the user's native store of the application
// (organisation Corvane, application tarvel) and the raw-decoding limiter.
//
// Created on the first call of instance(), which must come after the
// application has set its organisation and application names: the store is
// bound to the names present at creation. Every accessor may be called from
// any thread.
class kVR_Tarvel_Settings : public kVR_Tarvel_Xml
{
public:
    // The one settings object, created on first use; never null.
    static kVR_Tarvel_Settings *instance();
    // Deletes the singleton (the store writes pending changes). The next
    // instance() creates a new one.
    static void destroyInstance();

    // The limiter of limit 1 behind the raw-decoding gate; never null. It is
    // not owned: the gate keeps it for the whole process, so a worker that
    // holds it survives the settings object.
    kVR_Tarvel_AccessLimiter *accessLimiter() const;

    ~kVR_Tarvel_Settings() override;

private:
    kVR_Tarvel_Settings();

    kVR_Tarvel_AccessLimiter *m_accessLimiter = nullptr;
};

#endif

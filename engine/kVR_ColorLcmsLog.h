#ifndef KVR_COLORLCMSLOG_H
#define KVR_COLORLCMSLOG_H

// Routes the colour-management module's error messages to the Qt debug log.
// Installed once for the whole process; safe to call from any thread, and
// called by every engine object before it uses the module.
void kVR_Color_installLcmsLogHandler();

#endif

#ifndef KVR_COLORPROFILENAME_H
#define KVR_COLORPROFILENAME_H

#include <QByteArray>
#include <QString>

// Renames a profile in its bytes, in place. Camera-profile bytes ("IIRC" or
// "MMRC") get their ProfileName rewritten (kVR_Color_setDcpProfileName);
// ICC bytes go to the back end's kVR_Color_setIccProfileName. True when the
// name was rewritten.
bool kVR_Color_setProfileName(QByteArray *bytes, const QString &name);

#endif

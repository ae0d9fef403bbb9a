/*
 * Picks the renamer by the first four bytes: a camera-profile byte-order mark goes to the DNG
 * writer, anything else to ICC.
 */
#include "kVR_ColorProfileName.h"

#include "kVR_ColorBackendEntryPoints.h"
#include "kVR_ColorDcpBytes.h"

bool kVR_Color_setProfileName(QByteArray *bytes, const QString &name)
{
    if (!bytes)
        return false;
    if (bytes->startsWith("IIRC") || bytes->startsWith("MMRC"))
        return kVR_Color_setDcpProfileName(bytes, name);
    return kVR_Color_setIccProfileName(bytes, name);
}

/*
 * Routes each profile request to the camera-profile or the ICC constructors: a path by its
 * built-in prefix and then its suffix, bytes by their first four bytes, a copy by the source's
 * isDcp answer. The prefix is tested before the suffix, so a built-in path ending in ".dcp" still
 * opens as ICC.
 */
#include "kVR_ColorProfileFactory.h"

#include "kVR_ColorBuiltinProfiles.h"
#include "kVR_ColorProfileDCP.h"

namespace {

const QString dcpSuffix = QStringLiteral(".dcp");

bool isCameraProfileData(const QByteArray &bytes)
{
    // The two byte-order marks of a camera profile; shorter or empty bytes match neither and go to
    // the ICC factory.
    return bytes.startsWith("IIRC") || bytes.startsWith("MMRC");
}

} // namespace

kVR_ColorProfileIF *kVR_Color_profileFromFile(const QString &path)
{
    if (path.isEmpty())
        return nullptr;
    if (path.startsWith(QLatin1String(kVR_Color_builtinProfilePrefix), Qt::CaseSensitive))
        return kVR_Color_newProfileFromData(kVR_Color_readBuiltinResource(path));
    if (path.endsWith(dcpSuffix, Qt::CaseSensitive))
        return kVR_Color_newDcpFromFile(path);
    return kVR_Color_newProfileFromFile(path);
}

kVR_ColorProfileIF *kVR_Color_profileFromData(const QByteArray &bytes)
{
    if (isCameraProfileData(bytes))
        return kVR_Color_newDcpFromData(bytes);
    return kVR_Color_newProfileFromData(bytes);
}

kVR_ColorProfileIF *kVR_Color_copyProfile(const kVR_ColorProfileIF *profile)
{
    if (!profile)
        return nullptr;
    if (profile->isDcp())
        return kVR_Color_newDcpCopy(profile);
    return kVR_Color_newProfileCopy(profile);
}

kVR_ColorProfile *kVR_Color_validProfileOrNull(kVR_ColorProfile *profile)
{
    if (profile && !profile->isValid()) {
        delete profile;
        return nullptr;
    }
    return profile;
}

kVR_ColorProfile *kVR_Color_xyzProfile()
{
    return kVR_Color_builtinProfile(1);
}

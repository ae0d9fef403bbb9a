#ifndef KVR_COLORPROFILEFACTORY_H
#define KVR_COLORPROFILEFACTORY_H

#include "kVR_ColorProfile.h"

#include <QByteArray>
#include <QString>

// The engine's front door for profiles. Every function returns a new profile
// owned by the caller (delete it through the virtual destructor) or null; no
// function returns an invalid profile, and a null argument gives null.

// A path beginning with the built-in prefix (kVR_ColorBuiltinProfiles.h,
// letter case as written) is read as resource bytes and opened as ICC; a
// path ending in ".dcp" (lower case only) opens a DNG camera profile; any
// other path opens an ICC profile from the file. Null for an empty path, a
// missing file or one that does not open.
kVR_ColorProfileIF *kVR_Color_profileFromFile(const QString &path);

// Bytes beginning "IIRC" or "MMRC" open a DNG camera profile, all others an
// ICC profile. Null for empty or unreadable bytes.
kVR_ColorProfileIF *kVR_Color_profileFromData(const QByteArray &bytes);

// A deep copy: a camera profile gives a camera profile, every other profile
// an ICC profile. Copies parse again. An ICC profile's copy parses the bytes
// the profile was made from (sharing their buffer) and keeps its path, so it
// is the same version even when the file was rewritten or removed since. A
// camera profile opened from a file keeps no bytes: its copy reads the file
// again, so the copy of one whose file has gone is null.
kVR_ColorProfileIF *kVR_Color_copyProfile(const kVR_ColorProfileIF *profile);

// The ICC back-end's profile from a file, from bytes, or as a copy of
// another ICC profile of this back-end (null for any other profile). These
// and kVR_Color_builtinProfile are the back end's: each program links one.
kVR_ColorProfile *kVR_Color_newProfileFromFile(const QString &path);
kVR_ColorProfile *kVR_Color_newProfileFromData(const QByteArray &bytes);
kVR_ColorProfile *kVR_Color_newProfileCopy(const kVR_ColorProfileIF *profile);

// The built-in profile of that index (0 to 4, see kVR_ColorBuiltinProfiles.h),
// parsed anew for every call; null for any other index.
kVR_ColorProfile *kVR_Color_builtinProfile(int index);

// The profile when it is valid; otherwise it is deleted and the result is
// null. For the back ends' factories.
kVR_ColorProfile *kVR_Color_validProfileOrNull(kVR_ColorProfile *profile);

// The built-in XYZ profile (index 1), the XYZ hub of colour matches.
kVR_ColorProfile *kVR_Color_xyzProfile();

#endif

#ifndef KVR_COLORBUILTINPROFILES_H
#define KVR_COLORBUILTINPROFILES_H

#include <QByteArray>
#include <QString>

// The ICC profiles compiled into the program as Qt resources under
// kVR_Color_builtinProfilePrefix, by index:
//   0 "Generic Lab Profile.icc"  identity Lab colour-space profile
//   1 "Generic XYZ Profile.icc"  identity XYZ colour-space profile (the XYZ hub)
//   2 "AdobeRGB1998.icc"         Adobe RGB (1998) compatible display profile
//   3 "sRGB Profile.icc"         sRGB IEC 61966-2-1 compatible display profile
//   4 "VelmiraRGB.icc"           ROMM RGB compatible display profile
// Every function registers the resources on first use and may be called
// from any thread.

inline constexpr char kVR_Color_builtinProfilePrefix[] = ":/kVR_Color/Resources/ICC Profiles/";
inline constexpr int kVR_Color_builtinProfileCount = 5;

// Registers the built-in resources with Qt (once per process). Called by the
// functions below; code that opens a built-in path with QFile itself calls it
// first.
void kVR_Color_registerBuiltinProfiles();

// The prefix followed by the name of that index; the bare prefix for any
// other index.
QString kVR_Color_builtinProfilePath(int index);

// The whole resource when the path begins with the prefix (case-sensitive)
// and opens for reading; empty otherwise.
QByteArray kVR_Color_readBuiltinResource(const QString &path);

// The bytes of the built-in profile of that index; empty outside 0..4.
QByteArray kVR_Color_builtinProfileData(int index);

#endif

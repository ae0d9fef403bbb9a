#ifndef KVR_COLORINSTALLEDPROFILES_H
#define KVR_COLORINSTALLEDPROFILES_H

#include "kVR_ColorProfileList.h"
#include "kVR_ColorSignatures.h"

#include <QStringList>

// The profiles installed on this machine, listed for the profile dialogs.
//
// ICC profiles are the "*.icc" and "*.icm" files of every colour folder
// (kVR_ColorProfileFolders.h) and their subfolders; DNG camera profiles are
// the "*.dcp" files of the camera-profile folder. Every call lists the
// folders afresh; the profiles are opened through the profile cache
// (kVR_ColorProfileCache.h), so a file unchanged since it was last read is
// not read again. Any thread may call these. Files that do not open are left
// out silently.
//
// Signature sets filter; an empty set accepts every value. The header values
// of a profile are compared as stored, so a set should hold the signatures the
// files carry (the convenience functions below normalise their sets first, as
// kVR_Color_colorSpaceSet and kVR_Color_deviceClassSet do).

// Paths of the installed ICC profiles that open and whose header class and
// data colour space are in the sets, in ascending path order (QString
// ordering).
QStringList kVR_Color_findInstalledProfiles(const kVR_ColorSignatureSet &deviceClasses,
                                            const kVR_ColorSignatureSet &colorSpaces);

// The profiles of kVR_Color_findInstalledProfiles as (name, path) pairs: the
// name is the profile's description, or, when that is empty, the file name up
// to its first dot. Ascending name order; among equal names the greater path
// comes first.
kVR_ColorProfileList kVR_Color_installedProfileList(const kVR_ColorSignatureSet &deviceClasses,
                                                    const kVR_ColorSignatureSet &colorSpaces);

// kVR_Color_installedProfileList with the classes normalised by
// kVR_Color_deviceClassSet and the colour spaces by kVR_Color_colorSpaceSet.
kVR_ColorProfileList kVR_Color_installedProfiles(const kVR_ColorSignatureSet &deviceClasses,
                                                 const kVR_ColorSignatureSet &colorSpaces);

// Working-space candidates: colour-space and display profiles ('spac', 'mntr').
kVR_ColorProfileList kVR_Color_installedWorkProfiles(const kVR_ColorSignatureSet &colorSpaces);
// Input profiles ('scnr').
kVR_ColorProfileList kVR_Color_installedInputProfiles(const kVR_ColorSignatureSet &colorSpaces);
// Output profiles ('prtr').
kVR_ColorProfileList kVR_Color_installedOutputProfiles(const kVR_ColorSignatureSet &colorSpaces);

// The DNG camera profiles of the camera-profile folder (not its subfolders):
// readable files whose name matches "*.dcp" in any letter case, that open
// through kVR_Color_profileFromFile as camera profiles (which needs the
// lower-case suffix) and whose colour space is in the set ('RGB ' for colour,
// '1CLR' for monochrome profiles). Name = the file name without its last
// suffix, path = the absolute path; ascending name order, equal names with
// the file listed last first. Empty when the folder is missing or unknown.
kVR_ColorProfileList kVR_Color_installedCameraProfiles(const kVR_ColorSignatureSet &colorSpaces);

#endif

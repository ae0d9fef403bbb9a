#ifndef KVR_COLORPROFILEFOLDERS_H
#define KVR_COLORPROFILEFOLDERS_H

#include "kVR_ColorProfileFile.h"

#include <QString>
#include <QStringList>

// Where profiles live on disk.
//
// Installed ICC profiles are found in the XDG colour folders, in this order:
//   $XDG_DATA_HOME/color/icc        (default ~/.local/share/color/icc)
//   each $XDG_DATA_DIRS entry + /color/icc (default /usr/local/share:/usr/share)
//   /var/lib/colord/icc
// Relative entries in the XDG variables are ignored, as the XDG base
// directory rules ask. The environment is read afresh on every call.
// The installed-profile scans search, after these, the program's own profile
// folder (the profiles it ships), when the program has named one.
//
// Every function here reads the disk on each call and may be called from any
// thread; the program's profile folder is the only value kept.

// Files larger than kVR_Color_maxProfileFileSize (kVR_ColorProfileFile.h) are
// not listed by the folder scans: no ICC profile comes near it, and the lists
// open every file they find.

// Every existing colour folder in the order above, each ending in "/";
// a folder that resolves (through symbolic links) to one already listed is
// left out.
QStringList kVR_Color_systemColorFolders();

// The first of kVR_Color_systemColorFolders(); when none exists, the user's
// own folder ($XDG_DATA_HOME/color/icc/), the place where a user installs
// profiles. Ends in "/".
QString kVR_Color_systemColorFolder();

// Absolute paths of the "*.icc" and "*.icm" files (suffix in any letter case)
// in the folder and below it: first the scan of each subfolder, recursively,
// in the order the file system lists them, then the folder's own files,
// unsorted. Hidden files and folders are not visited; a folder reached again
// through a symbolic link is not scanned twice; files above
// kVR_Color_maxProfileFileSize are left out. A missing folder gives an empty
// list.
QStringList kVR_Color_scanProfileFolder(const QString &folder);

// The scans of every folder of kVR_Color_systemColorFolders(), in that order,
// then the scan of the program's profile folder, as one list. A folder
// reached again from another colour folder is not scanned twice.
QStringList kVR_Color_scanSystemColorFolders();

// The folder of the profiles the program ships, searched by the installed-
// profile scans after the colour folders; empty (the start value) names none.
// Not one of kVR_Color_systemColorFolders(): users install nothing there.
void kVR_Color_setProgramProfileFolder(const QString &folder);
QString kVR_Color_programProfileFolder();

// The folder of the user's DNG camera profiles: the user's generic data
// folder followed by "/Adobe/CameraRaw/CameraProfiles/". Empty when the
// system reports no data folder.
QString kVR_Color_cameraProfileFolder();

#endif

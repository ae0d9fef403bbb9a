/*
 * Builds the sorted (name, path) lists of installed profiles that the profile dialogs show. The
 * ICC lists start from the paths that kVR_Color_findInstalledProfiles returns. Each path is opened
 * again here to read the profile's description, and the file's base name is used when that is
 * empty. The four ICC wrappers only choose and normalise the class and colour-space sets before
 * calling kVR_Color_installedProfileList. Camera profiles come from their own folder listing
 * instead and are opened, checked and filtered by colour space here. Each profile object lives for
 * one loop pass only.
 */
#include "kVR_ColorInstalledProfiles.h"

#include "kVR_ColorProfileFactory.h"
#include "kVR_ColorProfileFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// An empty set accepts every value. Otherwise the value must be one of the set's members, compared
// exactly as stored.
bool accepts(const kVR_ColorSignatureSet &set, std::uint32_t value)
{
    return set.empty() || set.count(value) != 0;
}

} // namespace

kVR_ColorProfileList kVR_Color_installedProfileList(const kVR_ColorSignatureSet &deviceClasses,
                                                    const kVR_ColorSignatureSet &colorSpaces)
{
    kVR_ColorProfileList list;
    const QStringList paths = kVR_Color_findInstalledProfiles(deviceClasses, colorSpaces);
    for (const QString &path : paths) {
        // The profile is opened a second time, after the scan. A null result means the file no
        // longer opens, and that path is skipped.
        const std::unique_ptr<kVR_ColorProfile> profile(kVR_Color_newProfileFromFile(path));
        if (!profile)
            continue; // gone or changed since the scan
        QString name = profile->description();
        // baseName stops at the first dot, so "sRGB.v4.icc" is named "sRGB".
        if (name.isEmpty())
            name = QFileInfo(path).baseName();
        list.insertSorted(name, path);
    }
    return list;
}

kVR_ColorProfileList kVR_Color_installedProfiles(const kVR_ColorSignatureSet &deviceClasses,
                                                 const kVR_ColorSignatureSet &colorSpaces)
{
    // The raw sets are normalised first so that they hold the signatures stored in the profile
    // headers.
    return kVR_Color_installedProfileList(kVR_Color_deviceClassSet(deviceClasses),
                                          kVR_Color_colorSpaceSet(colorSpaces));
}

kVR_ColorProfileList kVR_Color_installedWorkProfiles(const kVR_ColorSignatureSet &colorSpaces)
{
    // The class set is given literally, not normalised; only the colour-space set passes through
    // kVR_Color_colorSpaceSet.
    return kVR_Color_installedProfileList({kVR_Color_sigColorSpaceClass, kVR_Color_sigDisplayClass},
                                          kVR_Color_colorSpaceSet(colorSpaces));
}

kVR_ColorProfileList kVR_Color_installedInputProfiles(const kVR_ColorSignatureSet &colorSpaces)
{
    return kVR_Color_installedProfileList({kVR_Color_sigInputClass},
                                          kVR_Color_colorSpaceSet(colorSpaces));
}

kVR_ColorProfileList kVR_Color_installedOutputProfiles(const kVR_ColorSignatureSet &colorSpaces)
{
    return kVR_Color_installedProfileList({kVR_Color_sigOutputClass},
                                          kVR_Color_colorSpaceSet(colorSpaces));
}

kVR_ColorProfileList kVR_Color_installedCameraProfiles(const kVR_ColorSignatureSet &colorSpaces)
{
    kVR_ColorProfileList list;
    // An empty folder path means the location is unknown, and the list stays empty.
    const QString folder = kVR_Color_cameraProfileFolder();
    if (folder.isEmpty())
        return list;

    // Name filters match without regard to case; hidden files are not listed.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        {QStringLiteral("*.dcp")}, QDir::Files | QDir::Readable, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        const QString path = entry.absoluteFilePath();
        const std::unique_ptr<kVR_ColorProfileIF> profile(kVR_Color_profileFromFile(path));
        // A file that does not open, a profile that is not a camera profile, and a colour space
        // the set rejects are all left out without a message.
        if (!profile || !profile->isDcp() || !accepts(colorSpaces, profile->colorSpace()))
            continue;
        // completeBaseName drops only the last suffix, so "Camera.v2.dcp" is listed as
        // "Camera.v2".
        list.insertSorted(entry.completeBaseName(), path);
    }
    return list;
}

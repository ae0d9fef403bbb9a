// The main program's back end: the engine functions whose work depends on the
// colour-management back end, answered with the _MAX classes.

#include "engine/kVR_ColorBackendEntryPoints.h"
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorInstalledProfiles.h"
#include "engine/kVR_ColorMonitorProfile.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorProfileFolders.h"
#include "engine/kVR_ColorProfile_MAX.h"
#include "engine/kVR_ColorSignatures.h"
#include "engine/kVR_ColorWorld_MAX.h"

#include <QFile>

#include <algorithm>

namespace {

// ICC profiles open with a fixed 128-byte header; the device class is the big-endian word at byte
// 12 and the data colour space the one at byte 16.
const int kIccHeaderSize = 128;
const int kDeviceClassOffset = 12;
const int kColorSpaceOffset = 16;

// An empty set filters nothing, so every value passes; otherwise the value must be one of the
// set's signatures.
bool accepts(const kVR_ColorSignatureSet &set, std::uint32_t value)
{
    return set.empty() || set.count(value) != 0;
}

// Reads four bytes at offset as one big-endian number, the byte order of ICC header fields; the
// caller must supply at least offset + 4 bytes, which the 128-byte check in headerMayPass gives
// for offsets 12 and 16.
std::uint32_t readBigEndian32(const QByteArray &bytes, int offset)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData()) + offset;
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) |
           (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

// False when the file's header already shows that it cannot pass the filters:
// too short to be a profile, or a class or colour space outside the sets.
// Saves parsing the whole profile for files the filters refuse anyway.
bool headerMayPass(const QString &path, const kVR_ColorSignatureSet &deviceClasses,
                   const kVR_ColorSignatureSet &colorSpaces)
{
    // A file that cannot be opened counts as refused, the same as one the filters reject.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Reading stops at 128 bytes, so only the header is loaded however large the file is.
    const QByteArray header = file.read(kIccHeaderSize);
    if (header.size() < kIccHeaderSize)
        return false;
    return accepts(deviceClasses, readBigEndian32(header, kDeviceClassOffset)) &&
           accepts(colorSpaces, readBigEndian32(header, kColorSpaceOffset));
}

} // namespace

kVR_ColorProfile *kVR_Color_newProfileFromFile(const QString &path)
{
    return kVR_Color_validProfileOrNull(new kVR_ColorProfile_MAX(path));
}

kVR_ColorProfile *kVR_Color_newProfileFromData(const QByteArray &bytes)
{
    return kVR_Color_validProfileOrNull(new kVR_ColorProfile_MAX(bytes));
}

kVR_ColorProfile *kVR_Color_newProfileCopy(const kVR_ColorProfileIF *profile)
{
    if (!profile)
        return nullptr;
    // A null source gives null without building anything; otherwise the copy goes through the same
    // validity filter as the file and data cases.
    return kVR_Color_validProfileOrNull(new kVR_ColorProfile_MAX(*profile));
}

// The built-in bytes for the index take the same path as any other memory profile.
kVR_ColorProfile *kVR_Color_builtinProfile(int index)
{
    return kVR_Color_newProfileFromData(kVR_Color_builtinProfileData(index));
}

// Both world factories delegate to kVR_ColorWorld_MAX, whose create functions return a valid world
// or null, never an invalid one.
kVR_ColorWorldIF *kVR_Color_createWorld(const kVR_ColorProfileIF *source,
                                        const kVR_ColorProfileIF *destination, int intent)
{
    return kVR_ColorWorld_MAX::create(source, destination, intent);
}

kVR_ColorWorldIF *kVR_Color_createBlackScalingWorld(const kVR_ColorProfileIF *source,
                                                    const kVR_ColorProfileIF *destination,
                                                    double k, const double *white)
{
    return kVR_ColorWorld_MAX::createBlackScaling(source, destination, k, white);
}

kVR_ColorProfile *kVR_Color_monitorProfileAt(const QPoint &point)
{
    // The screen under the point picks both sources: first a profile file set up for that screen,
    // then the profile bytes published on the display.
    const int screenIndex = kVR_Color_screenIndexAt(point);
    const QString path = kVR_Color_monitorProfilePath(screenIndex);
    if (!path.isEmpty())
        return new kVR_ColorProfile_MAX(path);
    // The published bytes are read only when no path is set for the screen.
    const QByteArray bytes = kVR_Color_monitorProfileProperty(screenIndex);
    if (bytes.isEmpty())
        return nullptr;
    return kVR_Color_newProfileFromData(bytes);
}

QStringList kVR_Color_findInstalledProfiles(const kVR_ColorSignatureSet &deviceClasses,
                                            const kVR_ColorSignatureSet &colorSpaces)
{
    QStringList found;
    const QStringList paths = kVR_Color_scanSystemColorFolders();
    for (const QString &path : paths) {
        // A file refused by its header alone is never parsed.
        if (!headerMayPass(path, deviceClasses, colorSpaces))
            continue;
        // Parsed on the stack and destroyed at the end of each pass; only the path is kept.
        const kVR_ColorProfile_MAX profile(path);
        // Checked again on what was parsed, should the file have changed.
        if (!profile.isValid() || !accepts(deviceClasses, profile.deviceClass()) ||
            !accepts(colorSpaces, profile.colorSpace()))
            continue;
        // Inserting at the lower bound keeps the list sorted by QString's ordering as it grows,
        // whatever order the folder scan gives; a path listed twice would be inserted twice.
        found.insert(std::lower_bound(found.begin(), found.end(), path), path);
    }
    return found;
}

kVR_ColorSignatureSet kVR_Color_colorSpaceSet(const kVR_ColorSignatureSet &colorSpaces)
{
    return kVR_Color_mapSignatureSet(colorSpaces, kVR_Color_normalizeColorSpace);
}

kVR_ColorSignatureSet kVR_Color_deviceClassSet(const kVR_ColorSignatureSet &deviceClasses)
{
    return kVR_Color_mapSignatureSet(deviceClasses, kVR_Color_normalizeDeviceClass);
}

// Not answered by this back end: always false, and nothing is written through the pointers.
bool kVR_Color_readLutCurves(QByteArray *, std::uint32_t, int *, int *, int *, bool *, char **,
                             char **, char **)
{
    return false;
}

// Always false here, whatever the bytes hold.
bool kVR_Color_hasA2B0Tag(const QByteArray &)
{
    return false;
}

// Always false; the bytes are left as they were.
bool kVR_Color_setIccProfileName(QByteArray *, const QString &)
{
    return false;
}

// Reports no module: returns 0 and leaves both lists as passed in.
int kVR_Color_installedCmms(QStringList *, QStringList *)
{
    return 0;
}

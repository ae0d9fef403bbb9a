#include "kVR_ColorInstalledProfiles.h"

#include "kVR_ColorProfileFactory.h"
#include "kVR_ColorProfileFolders.h"
#include "kVR_ColorProfile_MAX.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

const int kIccHeaderSize = 128;
const int kDeviceClassOffset = 12;
const int kColorSpaceOffset = 16;

bool accepts(const kVR_ColorSignatureSet &set, std::uint32_t value)
{
    return set.empty() || set.count(value) != 0;
}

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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(kIccHeaderSize);
    if (header.size() < kIccHeaderSize)
        return false;
    return accepts(deviceClasses, readBigEndian32(header, kDeviceClassOffset)) &&
           accepts(colorSpaces, readBigEndian32(header, kColorSpaceOffset));
}

struct InstalledProfile
{
    QString path;
    QString description;
};

// The installed profiles passing the filters, parsed once each, in ascending
// path order.
QVector<InstalledProfile> findProfiles(const kVR_ColorSignatureSet &deviceClasses,
                                       const kVR_ColorSignatureSet &colorSpaces)
{
    QVector<InstalledProfile> found;
    const QStringList paths = kVR_Color_scanSystemColorFolders();
    for (const QString &path : paths) {
        if (!headerMayPass(path, deviceClasses, colorSpaces))
            continue;
        const kVR_ColorProfile_MAX profile(path);
        // Checked again on what was parsed, should the file have changed.
        if (!profile.isValid() || !accepts(deviceClasses, profile.deviceClass()) ||
            !accepts(colorSpaces, profile.colorSpace()))
            continue;
        auto position = std::lower_bound(
            found.begin(), found.end(), path,
            [](const InstalledProfile &entry, const QString &p) { return entry.path < p; });
        found.insert(position, InstalledProfile{path, profile.description()});
    }
    return found;
}

} // namespace

QStringList kVR_Color_findInstalledProfiles(const kVR_ColorSignatureSet &deviceClasses,
                                            const kVR_ColorSignatureSet &colorSpaces)
{
    QStringList paths;
    const QVector<InstalledProfile> found = findProfiles(deviceClasses, colorSpaces);
    paths.reserve(found.size());
    for (const InstalledProfile &profile : found)
        paths.append(profile.path);
    return paths;
}

kVR_ColorProfileList kVR_Color_installedProfileList(const kVR_ColorSignatureSet &deviceClasses,
                                                    const kVR_ColorSignatureSet &colorSpaces)
{
    kVR_ColorProfileList list;
    const QVector<InstalledProfile> found = findProfiles(deviceClasses, colorSpaces);
    for (const InstalledProfile &profile : found) {
        QString name = profile.description;
        if (name.isEmpty())
            name = QFileInfo(profile.path).baseName();
        list.insertSorted(name, profile.path);
    }
    return list;
}

kVR_ColorProfileList kVR_Color_installedProfiles(const kVR_ColorSignatureSet &deviceClasses,
                                                 const kVR_ColorSignatureSet &colorSpaces)
{
    return kVR_Color_installedProfileList(kVR_Color_deviceClassSet(deviceClasses),
                                          kVR_Color_colorSpaceSet(colorSpaces));
}

kVR_ColorProfileList kVR_Color_installedWorkProfiles(const kVR_ColorSignatureSet &colorSpaces)
{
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
    const QString folder = kVR_Color_cameraProfileFolder();
    if (folder.isEmpty())
        return list;

    // Name filters match without regard to case; hidden files are not listed.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        {QStringLiteral("*.dcp")}, QDir::Files | QDir::Readable, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        const QString path = entry.absoluteFilePath();
        const std::unique_ptr<kVR_ColorProfileIF> profile(kVR_Color_profileFromFile(path));
        if (!profile || !profile->isDcp() || !accepts(colorSpaces, profile->colorSpace()))
            continue;
        list.insertSorted(entry.completeBaseName(), path);
    }
    return list;
}

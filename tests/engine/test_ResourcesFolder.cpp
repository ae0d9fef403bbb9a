/*
 * Checks that the Resources folder beside the program holds the default ICC profiles. Each file is
 * read from disk and, where a copy is given, compared byte for byte with a built-in or source-tree
 * copy. Its header fields are then read back through lcms2. A second test compares tag bodies of
 * the spectral profile with the built-in hub profile. A third test points the program profile
 * folder at "Corvane Profiles", collects the installed-profile lists and clears the folder again
 * before checking which paths the lists name.
 */
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorInstalledProfiles.h"
#include "engine/kVR_ColorProfileFolders.h"
#include "IccTestBytes.h"
#include "ScopedEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <string>

namespace {

using icctest::sig;

// Returns an empty array when the file cannot be opened, so a missing file and an empty one both
// fail the callers' isEmpty checks.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Joins the build-time TARVEL_RESOURCES_DIR with a bare file or folder name; nothing checks that
// the result exists.
QString resource(const char *name)
{
    return QString::fromUtf8(TARVEL_RESOURCES_DIR) + "/" + QLatin1String(name);
}

// A zero in the version or pcs of an expected Header means that field is not compared; deviceClass
// and colorSpace are always compared.
struct Header
{
    std::uint32_t version, deviceClass, colorSpace, pcs;
};

// Returns all zeros when lcms2 cannot parse the bytes, so the deviceClass and colorSpace checks
// then fail against their non-zero signatures.
Header lcmsHeader(const QByteArray &bytes)
{
    cmsHPROFILE p = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
    if (!p)
        return {0, 0, 0, 0};
    // The values are copied out before the handle is closed; the encoded version is the raw header
    // field, so 0x02200000 reads as 2.2 and 0x02100000 as 2.1.
    const Header h = {cmsGetEncodedICCversion(p), std::uint32_t(cmsGetDeviceClass(p)),
                      std::uint32_t(cmsGetColorSpace(p)), std::uint32_t(cmsGetPCS(p))};
    cmsCloseProfile(p);
    return h;
}

// The Resources folder beside the program holds the default profiles under
// the names the program looks for.
TEST(ResourcesFolder, ProfilesInPlace)
{
    // The CMYK resource must equal this source-tree copy byte for byte, and an unreadable copy
    // stops the test before the loop.
    const QByteArray cmykSource =
        readFile(QString::fromUtf8(TARVEL_SOURCE_DIR) + "/Resources/profiles/coated-offset-FOGRA39.icc");
    ASSERT_FALSE(cmykSource.isEmpty());

    // An empty sameAs skips the byte comparison, as for RDS.icc.
    const struct {
        const char *name;
        QByteArray sameAs;
        Header header;
        const char *description; // null: not checked
    } cases[] = {
        {"Generic_Lab_Profile.icc", kVR_Color_builtinProfileData(0),
         {0x02200000, sig("spac"), sig("Lab "), sig("Lab ")}, "Generic Lab"},
        {"AdobeRGB1998.icc", kVR_Color_builtinProfileData(2),
         {0x02100000, sig("mntr"), sig("RGB "), sig("XYZ ")}, "Adobe RGB (1998) compatible"},
        {"RDS.icc", QByteArray(), {0x02200000, sig("spac"), sig("XYZ "), sig("XYZ ")},
         "Spectral reference (XYZ)"},
        {"ISOcoated_v2_cor.ICC", cmykSource, {0, sig("prtr"), sig("CMYK"), 0}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = readFile(resource(c.name));
        ASSERT_FALSE(bytes.isEmpty());
        if (!c.sameAs.isEmpty()) {
            EXPECT_EQ(bytes, c.sameAs);
        }
        const Header h = lcmsHeader(bytes);
        if (c.header.version) {
            EXPECT_EQ(h.version, c.header.version);
        }
        EXPECT_EQ(h.deviceClass, c.header.deviceClass);
        EXPECT_EQ(h.colorSpace, c.header.colorSpace);
        if (c.header.pcs) {
            EXPECT_EQ(h.pcs, c.header.pcs);
        }
        // Only profiles with an expected description get the layout and description checks; the
        // CMYK one is checked by bytes and header alone.
        if (c.description) {
            EXPECT_EQ(icctest::layoutFault(bytes), "");
            EXPECT_EQ(icctest::descriptionText(bytes), c.description);
        }
    }
}

// The spectral profile is an XYZ identity like the XYZ hub, differing only in
// its description.
TEST(ResourcesFolder, SpectralProfileIsXyzIdentity)
{
    const QByteArray rds = readFile(resource("RDS.icc"));
    const QByteArray hub = kVR_Color_builtinProfileData(1);
    ASSERT_FALSE(rds.isEmpty());
    ASSERT_FALSE(hub.isEmpty());
    for (const char *tag : {"A2B0", "B2A0", "wtpt", "cprt"})
        EXPECT_EQ(icctest::rawTag(rds, sig(tag)),
                  icctest::rawTag(hub, sig(tag)))
            << tag;
    // Equal tag counts, together with the four matching tags, leave the description as the only
    // place the two can differ.
    EXPECT_EQ(icctest::tagTable(rds).size(), icctest::tagTable(hub).size());
}

// The profiles the program ships lie once more below "Corvane Profiles", as
// links to the files the default paths name; with that folder as the
// program's profile folder, the installed-profile lists offer them.
TEST(ResourcesFolder, ShippedProfilesAreListedBelowTheMakersFolder)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    // The empty directory is handed to ScopedEnvironment for both XDG data variables while the
    // lists below are built.
    ScopedEnvironment home("XDG_DATA_HOME", QFile::encodeName(empty.path()));
    ScopedEnvironment dataDirs("XDG_DATA_DIRS", QFile::encodeName(empty.path()));
    const QString folder = resource("Corvane Profiles");
    kVR_Color_setProgramProfileFolder(folder);

    // Each list is built in this initializer while the program folder is set, and is held here by
    // value for the checks after the folder is cleared.
    const struct
    {
        const char *name;
        kVR_ColorProfileList list;
    } cases[] = {
        {"ISOcoated_v2_cor.ICC", kVR_Color_installedOutputProfiles({sig("CMYK")})},
        {"AdobeRGB1998.icc", kVR_Color_installedWorkProfiles({sig("RGB ")})},
        {"Generic_Lab_Profile.icc", kVR_Color_installedWorkProfiles({sig("Lab ")})},
        {"RDS.icc", kVR_Color_installedWorkProfiles({sig("XYZ ")})},
    };
    // Clearing the folder before any check restores the global setting, whatever the checks then
    // find.
    kVR_Color_setProgramProfileFolder(QString());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList paths;
        for (const kVR_ColorProfileListEntry &entry : c.list)
            paths << entry.path;
        const QString listed = folder + "/" + QLatin1String(c.name);
        // Each list must hold exactly one path, spelled under the folder rather than resolved, so
        // a second match fails.
        EXPECT_EQ(paths, QStringList{listed});
        // Canonical paths resolve links, so this holds only if the listed entry leads to the same
        // file as the copy directly in Resources.
        EXPECT_EQ(QFileInfo(listed).canonicalFilePath(),
                  QFileInfo(resource(c.name)).canonicalFilePath());
    }
}

} // namespace

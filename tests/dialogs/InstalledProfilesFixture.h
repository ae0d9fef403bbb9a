#ifndef TARVEL_TESTS_INSTALLEDPROFILESFIXTURE_H
#define TARVEL_TESTS_INSTALLEDPROFILESFIXTURE_H

// Profile dialogs over a colour folder of profiles made here: the user's XDG
// colour folder holds a few working spaces and printer profiles, some below
// a maker's folder; no system folder is visible. The default RGB and Lab
// profiles of the settings are files of their own outside the colour folder.

#include "app/core/SettingsFixture.h"
#include "common/IsolatedHome.h"
#include "engine/ScopedEnvironment.h"
#include "EditorFixtures.h"

#include "engine/kVR_ColorSignatures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <lcms2.h>

#include <memory>

namespace dialogfixtures {

// A profile with the given header class and colour space and an en-US
// description, made from sRGB or, for Lab, from the Lab identity; the tags
// need only parse.
inline QByteArray makeProfile(std::uint32_t deviceClass, std::uint32_t colorSpace,
                              const char *description)
{
    cmsHPROFILE p = colorSpace == kVR_Color_sigLab ? cmsCreateLab4Profile(nullptr)
                                                   : cmsCreate_sRGBProfile();
    cmsSetDeviceClass(p, cmsProfileClassSignature(deviceClass));
    cmsSetColorSpace(p, cmsColorSpaceSignature(colorSpace));
    cmsMLU *mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", description);
    cmsWriteTag(p, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    cmsUInt32Number size = 0;
    QByteArray bytes;
    if (cmsSaveProfileToMem(p, nullptr, &size) && size > 0) {
        bytes.resize(int(size));
        if (!cmsSaveProfileToMem(p, bytes.data(), &size))
            bytes.clear();
    }
    cmsCloseProfile(p);
    return bytes;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

struct InstalledProfile
{
    const char *path; // below the colour folder
    std::uint32_t deviceClass;
    std::uint32_t colorSpace;
    const char *description;
};

constexpr std::uint32_t sig6Clr = kVR_Color_sig('6', 'C', 'L', 'R');

// Names sort as listed within each kind.
const InstalledProfile installedProfiles[] = {
    {"alpha-rgb.icc", kVR_Color_sigColorSpaceClass, kVR_Color_sigRgb, "Alpha RGB"},
    {"Corvane Profiles/maker-rgb.icc", kVR_Color_sigColorSpaceClass, kVR_Color_sigRgb, "Maker RGB"},
    {"display.icc", kVR_Color_sigDisplayClass, kVR_Color_sigRgb, "Display RGB"},
    {"lab-space.icc", kVR_Color_sigColorSpaceClass, kVR_Color_sigLab, "Lab Space"},
    {"printers/rgb-a.icc", kVR_Color_sigOutputClass, kVR_Color_sigRgb, "Printer RGB A"},
    {"printers/rgb-b.icc", kVR_Color_sigOutputClass, kVR_Color_sigRgb, "Printer RGB B"},
    {"printers/press-a.icc", kVR_Color_sigOutputClass, kVR_Color_sigCmyk, "Press A"},
    {"corvane profiles/press/press-b.icc", kVR_Color_sigOutputClass, kVR_Color_sigCmyk, "Press B"},
    {"printers/six.icc", kVR_Color_sigOutputClass, sig6Clr, "Six Colour"},
};

} // namespace dialogfixtures

// Settings over an empty store, the installed profiles above and the two
// default profiles.
class InstalledProfilesTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        dataHome.reset(new ScopedEnvironment("XDG_DATA_HOME", QFile::encodeName(dir.path() + "/data")));
        dataDirs.reset(new ScopedEnvironment("XDG_DATA_DIRS", QFile::encodeName(dir.path() + "/none")));
        for (const auto &p : dialogfixtures::installedProfiles)
            ASSERT_TRUE(dialogfixtures::writeFile(
                installed(p.path),
                dialogfixtures::makeProfile(p.deviceClass, p.colorSpace, p.description)));
        ASSERT_TRUE(dialogfixtures::writeFile(
            defaultRgbPath(), dialogfixtures::makeProfile(kVR_Color_sigColorSpaceClass,
                                                          kVR_Color_sigRgb, "Default RGB")));
        ASSERT_TRUE(dialogfixtures::writeFile(
            defaultLabPath(), dialogfixtures::makeProfile(kVR_Color_sigColorSpaceClass,
                                                          kVR_Color_sigLab, "Default Lab")));
        rawStore().setValue(QStringLiteral("defaultRGBProfilePath"), defaultRgbPath());
        rawStore().setValue(QStringLiteral("defaultLabProfilePath"), defaultLabPath());
        rawStore().sync();
    }

    void TearDown() override
    {
        dataDirs.reset();
        dataHome.reset();
        SettingsTest::TearDown();
    }

    // The absolute path of a profile below the colour folder.
    QString installed(const char *relative) const
    {
        return dir.path() + "/data/color/icc/" + QString::fromUtf8(relative);
    }
    QString defaultRgbPath() const { return dir.path() + "/defaults/default-rgb.icc"; }
    QString defaultLabPath() const { return dir.path() + "/defaults/default-lab.icc"; }
    QString path(const QString &relative) const { return dir.path() + "/" + relative; }

    QTemporaryDir dir;
    std::unique_ptr<ScopedEnvironment> dataHome;
    std::unique_ptr<ScopedEnvironment> dataDirs;
};

#endif

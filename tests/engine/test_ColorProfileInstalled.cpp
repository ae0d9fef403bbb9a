// Real-world profiles installed by Debian packages (icc-profiles-free,
// colord-data and others below the system colour folder), read where they
// are at test time.
#include "engine/kVR_ColorProfileFile.h"
#include "engine/kVR_ColorProfile_MAX.h"
#include "engine/kVR_ColorSignatures.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <lcms2.h>

namespace {

const char *const systemColorFolder = "/usr/share/color/icc";

QStringList installedProfiles()
{
    QStringList paths;
    QDirIterator it(QString::fromLatin1(systemColorFolder),
                    {QStringLiteral("*.icc"), QStringLiteral("*.icm"), QStringLiteral("*.ICC"),
                     QStringLiteral("*.ICM")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    paths.sort();
    return paths;
}

TEST(ColorProfileInstalled, SystemProfilesReadSanely)
{
    const QStringList paths = installedProfiles();
    if (paths.isEmpty())
        GTEST_SKIP() << "no profiles below " << systemColorFolder;

    int valid = 0;
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        kVR_ColorProfile_MAX profile(path);
        // A profile is refused only when it does not open at all as ICC data
        // (the back end's own reader agrees).
        QByteArray raw;
        ASSERT_TRUE(kVR_Color_readProfileFile(path, raw));
        cmsHPROFILE opened = cmsOpenProfileFromMem(raw.constData(), cmsUInt32Number(raw.size()));
        const bool opens = opened != nullptr;
        if (opened)
            cmsCloseProfile(opened);
        if (!profile.isValid()) {
            EXPECT_FALSE(opens) << "refused although it opens";
            EXPECT_EQ(profile.colorSpace(), kVR_Color_noSignature);
            continue;
        }
        ++valid;
        EXPECT_EQ(profile.filePath(), path);
        EXPECT_NE(kVR_Color_normalizeColorSpace(profile.colorSpace()), 0u);
        EXPECT_NE(kVR_Color_normalizeColorSpace(profile.pcs()), 0u);
        EXPECT_NE(kVR_Color_normalizeDeviceClass(profile.deviceClass()), 0u);
        EXPECT_EQ(profile.data().size(), QFileInfo(path).size());
        EXPECT_TRUE(profile.privateData().isEmpty());
        EXPECT_FALSE(profile.description().isEmpty());

        double white[3];
        if (profile.xyzTag(kVR_Color_tagMediaWhite, white, nullptr)) {
            EXPECT_GT(white[1], 0.0);
            EXPECT_LT(white[1], 2.0);
        }
        double m[9];
        if (profile.colorSpace() == kVR_Color_sigRgb && profile.rgbToXyzMatrix(m)) {
            // RGB white has the luminance 1.
            EXPECT_NEAR(m[3] + m[4] + m[5], 1.0, 0.02);
        }

        const kVR_ColorProfile_MAX copy(profile);
        EXPECT_TRUE(copy.isValid());
        EXPECT_EQ(copy.description(), profile.description());
        EXPECT_EQ(copy.colorSpace(), profile.colorSpace());

        QByteArray bytes;
        ASSERT_TRUE(kVR_Color_readProfileFile(path, bytes));
        const kVR_ColorProfile_MAX fromBytes(bytes);
        EXPECT_TRUE(fromBytes.isValid());
        EXPECT_EQ(fromBytes.deviceClass(), profile.deviceClass());
    }
    // Every installed profile that opens is read.
    EXPECT_GT(valid, 0);
}

TEST(ColorProfileInstalled, KnownDescriptions)
{
    // Two profiles whose names are fixed by their packages: a version-2 text
    // description and a version-4 multi-localised one.
    const struct
    {
        const char *file;
        const char *description;
    } cases[] = {
        {"sRGB.icc", "sRGB"},
        {"colord/sRGB.icc", "sRGB"},
        {"colord/AdobeRGB1998.icc", "Compatible with Adobe RGB (1998)"},
    };
    int checked = 0;
    for (const auto &c : cases) {
        const QString path = QDir(QString::fromLatin1(systemColorFolder)).filePath(c.file);
        if (!QFileInfo::exists(path))
            continue;
        SCOPED_TRACE(c.file);
        const kVR_ColorProfile_MAX profile(path);
        ASSERT_TRUE(profile.isValid());
        EXPECT_EQ(profile.description(), QString::fromLatin1(c.description));
        ++checked;
    }
    if (checked == 0)
        GTEST_SKIP() << "none of the known profiles is installed";
}

} // namespace

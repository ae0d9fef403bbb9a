/*
 * Tests the installed-profile search, the colour-module list and the monitor-profile override on
 * the Windows colour-system layer. The ColorFolder fixture points XDG_DATA_HOME and XDG_DATA_DIRS
 * into a temporary folder and writes six files under home/color/icc: four valid profile headers of
 * different classes and spaces, one of them in a subfolder, plus a file that is not a profile and
 * a text file. Each search therefore sees only these files, and the tests check which paths come
 * back, in what order, and how the class and space sets narrow them.
 */
#include "wcsTestProfiles.h"

#include "engine/ScopedEnvironment.h"
#include "engine/kVR_ColorBackendEntryPoints.h"
#include "engine/kVR_ColorInstalledProfiles.h"
#include "engine/kVR_ColorMonitorProfile.h"
#include "engine_wcs/kVR_ColorProfile_Win.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace wcstest;
using profilefixtures::textDescriptionTag;
using profilefixtures::xyzTagBody;

namespace {

// Creates any missing parent folders first so that paths such as a/rgb.icm can be written. Because
// this helper returns void, a failing ASSERT_TRUE only leaves the helper and the calling test
// keeps running; the QFile is closed when it goes out of scope.
void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray profileOf(std::uint32_t deviceClass, std::uint32_t colorSpace, const char *name)
{
    // Builds a v2 header with an L*a*b* connection space, a description tag holding the name, and
    // a fixed media white, so class and space are the only things that differ between the
    // fixture's files.
    return buildProfile(deviceClass, colorSpace, kVR_Color_sigLab, v2,
                        {{kVR_Color_tagDescription, textDescriptionTag(name)},
                         {kVR_Color_tagMediaWhite, xyzTagBody(63190, 65536, 54061)}});
}

// A private colour folder: XDG variables pointing into a temporary folder.
class ColorFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The environment guards are held in unique_ptrs so they can be created only after the
        // temporary folder is known to be valid, and they last for the whole fixture.
        ASSERT_TRUE(m_dir.isValid());
        m_home.reset(new ScopedEnvironment("XDG_DATA_HOME", m_dir.filePath("home").toUtf8()));
        m_dirs.reset(new ScopedEnvironment("XDG_DATA_DIRS", m_dir.filePath("system").toUtf8()));
        m_icc = m_dir.filePath(QStringLiteral("home/color/icc"));
        // Names are chosen so that sorting is visible: 'Z-mid' sits before 'a/' only under
        // case-sensitive ordering, and 'a/rgb.icm' is the one in a subfolder.
        write(m_icc + "/b-press.icc", profileOf(kVR_Color_sigOutputClass, kVR_Color_sigCmyk, "Press"));
        write(m_icc + "/a/rgb.icm", profileOf(kVR_Color_sigDisplayClass, kVR_Color_sigRgb, "Screen"));
        write(m_icc + "/c-six.icc",
              profileOf(kVR_Color_sigOutputClass, kVR_Color_sig('M', 'C', 'H', '6'), "Six"));
        write(m_icc + "/Z-mid.icc",
              profileOf(kVR_Color_sig('m', 'i', 'd', ' '), kVR_Color_sigRgb, "Mid"));
        // These two files must never appear in any list: one has a profile extension but no
        // header, and the other has a non-profile extension.
        write(m_icc + "/broken.icc", QByteArray("not a profile"));
        write(m_icc + "/notes.txt", QByteArray("text"));
    }

    // Declared before the two environment guards, so it is destroyed after them; members are
    // destroyed in reverse order, which restores the variables before the folder is removed.
    QTemporaryDir m_dir;
    std::unique_ptr<ScopedEnvironment> m_home, m_dirs;
    QString m_icc;
};

} // namespace

TEST_F(ColorFolder, EmptySetsListEveryReadableProfileSorted)
{
    // Empty sets match every class and space. The expected list includes a/rgb.icm, so subfolders
    // are searched, and excludes broken.icc and notes.txt; 'Z-mid' comes first, so ordering is
    // case-sensitive.
    const QStringList expected = {m_icc + "/Z-mid.icc", m_icc + "/a/rgb.icm",
                                  m_icc + "/b-press.icc", m_icc + "/c-six.icc"};
    EXPECT_EQ(kVR_Color_findInstalledProfiles({}, {}), expected);
}

TEST_F(ColorFolder, ClassAndSpaceSetsFilterAsStored)
{
    // A class set together with a space set keeps only profiles matching both. The class set on
    // its own also keeps c-six.icc, whose 'MCH6' space is reported blank by the header map.
    EXPECT_EQ(kVR_Color_findInstalledProfiles({kVR_Color_sigOutputClass}, {kVR_Color_sigCmyk}),
              QStringList{m_icc + "/b-press.icc"});
    EXPECT_EQ(kVR_Color_findInstalledProfiles({kVR_Color_sigOutputClass}, {}),
              (QStringList{m_icc + "/b-press.icc", m_icc + "/c-six.icc"}));
    // Sets built with this program's maps: 'MCH5' is no colour space here.
    EXPECT_TRUE(kVR_Color_findInstalledProfiles(
                    {}, kVR_Color_colorSpaceSet({kVR_Color_sig('M', 'C', 'H', '5')}))
                    .isEmpty());
    // The named output list takes its names from each profile's description tag, not from the file
    // name.
    const kVR_ColorProfileList outputs = kVR_Color_installedOutputProfiles({kVR_Color_sigCmyk});
    ASSERT_EQ(outputs.size(), 1);
    EXPECT_EQ(outputs.name(0), QStringLiteral("Press"));
}

TEST(ListsWin, ModulesAreTheOneBehindTheLayer)
{
    // The lists are pre-filled with stale entries to show that the call replaces them rather than
    // appending, so exactly one id and one name remain.
    QStringList ids = {QStringLiteral("old")}, names = {QStringLiteral("old"), QStringLiteral("x")};
    EXPECT_EQ(kVR_Color_installedCmms(&ids, &names), 1);
    EXPECT_EQ(ids, QStringList{QStringLiteral("lcms")});
    ASSERT_EQ(names.size(), 1);
    EXPECT_TRUE(names.first().startsWith(QStringLiteral("Little CMS 2."))) << names.first().toStdString();
    // Null out-pointers are accepted, and the count is still returned.
    EXPECT_EQ(kVR_Color_installedCmms(nullptr, nullptr), 1);
}

TEST(ListsWin, MonitorProfileFromTheOverrideOpensInTheLayer)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("monitor.icc"));
    write(path, profileOf(kVR_Color_sigDisplayClass, kVR_Color_sigRgb, "Monitor"));
    {
        // Each override lives in its own block so that the variable is restored before the next
        // case sets it again.
        const ScopedEnvironment override("TARVEL_MONITOR_PROFILE", path.toUtf8());
        const std::unique_ptr<kVR_ColorProfile> profile(kVR_Color_monitorProfile(QPoint(0, 0)));
        ASSERT_TRUE(profile);
        EXPECT_NE(dynamic_cast<kVR_ColorProfile_Win *>(profile.get()), nullptr);
        EXPECT_EQ(profile->filePath(), path);
        EXPECT_EQ(profile->description(), QStringLiteral("Monitor"));
    }
    {
        const ScopedEnvironment missing("TARVEL_MONITOR_PROFILE",
                                        dir.filePath(QStringLiteral("gone.icc")).toUtf8());
        // When the override names a missing file, kVR_Color_monitorProfile gives null, while
        // kVR_Color_monitorProfileAt still returns an object that reports itself invalid.
        EXPECT_EQ(kVR_Color_monitorProfile(QPoint(0, 0)), nullptr);
        std::unique_ptr<kVR_ColorProfile> unopened(kVR_Color_monitorProfileAt(QPoint(0, 0)));
        ASSERT_TRUE(unopened) << "returned whether it opened or not";
        EXPECT_FALSE(unopened->isValid());
    }
}

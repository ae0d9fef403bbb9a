// Installed ICC and camera profile lists, with the XDG folders pointed at
// temporary folders filled with profiles made here.
#include "engine/kVR_ColorInstalledProfiles.h"

#include "ScopedEnvironment.h"
#include "dcpTestBuilder.h"
#include "test_ColorProfileFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <lcms2.h>

namespace {

using profilefixtures::save;

// Short names for the header class and colour-space signatures the tables and filters below use;
// the last two spell a five-colour space in two ways, so the tests can tell a set that is
// normalised apart from one taken as given.
const std::uint32_t kSpac = kVR_Color_sigColorSpaceClass;
const std::uint32_t kMntr = kVR_Color_sigDisplayClass;
const std::uint32_t kScnr = kVR_Color_sigInputClass;
const std::uint32_t kPrtr = kVR_Color_sigOutputClass;
const std::uint32_t kRgb = kVR_Color_sigRgb;
const std::uint32_t kLab = kVR_Color_sigLab;
const std::uint32_t kGray = kVR_Color_sigGray;
const std::uint32_t kCmyk = kVR_Color_sigCmyk;
const std::uint32_t kMch5 = kVR_Color_sig('M', 'C', 'H', '5');
const std::uint32_t k5Clr = kVR_Color_sig('5', 'C', 'L', 'R');

// A profile with the given header class and colour space and an en-US
// description; an empty description leaves the profile without one. Made
// from sRGB, or from the Lab identity for a Lab colour space: the tags do not
// have to suit the header, only to parse.
QByteArray makeProfile(std::uint32_t deviceClass, std::uint32_t colorSpace, const char *description)
{
    cmsHPROFILE p = colorSpace == kLab ? cmsCreateLab4Profile(nullptr) : cmsCreate_sRGBProfile();
    // Class and space are set after the profile is made, so the saved header carries exactly the
    // requested codes, even unusual ones such as 'MCH5', whatever the tags describe.
    cmsSetDeviceClass(p, cmsProfileClassSignature(deviceClass));
    cmsSetColorSpace(p, cmsColorSpaceSignature(colorSpace));
    // Only the first character is tested, so an empty string takes the else branch.
    if (*description) {
        // One en-US entry; cmsWriteTag copies the text into the profile, which is why the MLU is
        // freed straight after.
        cmsMLU *mlu = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(mlu, "en", "US", description);
        cmsWriteTag(p, cmsSigProfileDescriptionTag, mlu);
        cmsMLUfree(mlu);
    } else {
        // A null pointer removes the tag, so the profile ends up with no description at all and
        // the list has to name it by its file name ("monitor.old.icc" is listed as "monitor").
        cmsWriteTag(p, cmsSigProfileDescriptionTag, nullptr);
    }
    return save(p);
}

// Creates the parent folders first, so deep paths such as vendor/press/coated.ICM can be written;
// false if the folder, the open or a short write fails.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// One fixture file: where it goes below the temporary folder and what its header and description
// say.
struct ProfileFile
{
    const char *path; // below the temporary folder
    std::uint32_t deviceClass;
    std::uint32_t colorSpace;
    const char *description;
};

// The user's folder (home) and one system folder (share); names chosen so
// that name order and path order differ.
const ProfileFile kProfiles[] = {
    {"home/color/icc/display.icc", kMntr, kRgb, "Display RGB"},
    {"home/color/icc/b.icc", kSpac, kRgb, "Same Name"},
    {"home/color/icc/a.icc", kSpac, kRgb, "Same Name"},
    {"home/color/icc/monitor.old.icc", kMntr, kRgb, ""},
    {"home/color/icc/scanner.icc", kScnr, kRgb, "Scanner"},
    {"home/color/icc/gray.icc", kMntr, kGray, "gray display"},
    {"home/color/icc/vendor/press/coated.ICM", kPrtr, kCmyk, "Coated Press"},
    {"home/color/icc/vendor/five.icc", kPrtr, kMch5, "Five Inks"},
    {"home/color/icc/Nested/same.icc", kMntr, kRgb, "Same Name"},
    {"share/color/icc/lab.icm", kSpac, kLab, "Lab Space"},
    {"share/color/icc/Wide.Icc", kSpac, kRgb, "Wide RGB"},
    // Never listed: hidden, in a hidden folder, or not named as a profile.
    {"home/color/icc/.hidden.icc", kMntr, kRgb, "Hidden"},
    {"home/color/icc/.cache/inside.icc", kMntr, kRgb, "Hidden Folder"},
    {"home/color/icc/notes.txt", kMntr, kRgb, "Not A Profile Name"},
};

// SetUp writes every kProfiles entry plus three files that must not parse; the two environment
// members point the XDG data variables at the home and share folders inside the temporary folder.
class InstalledProfiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body.
        ASSERT_TRUE(m_dir.isValid());
        for (const ProfileFile &f : kProfiles) {
            const QByteArray bytes = makeProfile(f.deviceClass, f.colorSpace, f.description);
            ASSERT_TRUE(writeFile(at(f.path), bytes)) << f.path;
        }
        // Files that do not parse: text, a cut profile, an empty file.
        const QByteArray whole = makeProfile(kMntr, kRgb, "Cut");
        ASSERT_TRUE(writeFile(at("home/color/icc/readme.icc"), "not a profile"));
        // Half of a valid profile keeps the header but loses part of the tag data, so the file has
        // to be rejected rather than listed.
        ASSERT_TRUE(writeFile(at("home/color/icc/cut.icc"), whole.left(whole.size() / 2)));
        // An empty file with a profile suffix in the system folder, which must not be listed
        // either.
        ASSERT_TRUE(writeFile(at("share/color/icc/empty.icm"), QByteArray()));
    }

    // Called from the default member initialisers of m_home and m_dirs, so it relies on m_dir
    // being constructed first.
    QString at(const QString &relative) const { return m_dir.path() + '/' + relative; }

    // The entries below the temporary folder (a machine's colord folder may
    // add its own), in list order.
    QVector<kVR_ColorProfileListEntry> ours(const kVR_ColorProfileList &list) const
    {
        QVector<kVR_ColorProfileListEntry> result;
        for (const kVR_ColorProfileListEntry &entry : list) {
            // The trailing '/' keeps out a sibling folder whose name merely begins with the
            // temporary path.
            if (entry.path.startsWith(m_dir.path() + '/'))
                result.append(entry);
        }
        return result;
    }
    // The same filter for the plain path lists that kVR_Color_findInstalledProfiles returns.
    QStringList ours(const QStringList &paths) const
    {
        QStringList result;
        for (const QString &path : paths) {
            if (path.startsWith(m_dir.path() + '/'))
                result << path;
        }
        return result;
    }
    // Names of the fixture entries, kept in list order, which is what every name comparison below
    // checks.
    QStringList ourNames(const kVR_ColorProfileList &list) const
    {
        QStringList names;
        for (const kVR_ColorProfileListEntry &entry : ours(list))
            names << entry.name;
        return names;
    }

    // Must stay declared before m_home and m_dirs: members are built in declaration order, and
    // their initialisers call at().
    QTemporaryDir m_dir;
    // Home gets the user folder and the data dirs variable the single share folder, so profiles
    // are looked for in color/icc below both, as the expected paths show.
    ScopedEnvironment m_home{"XDG_DATA_HOME", at("home").toLocal8Bit()};
    ScopedEnvironment m_dirs{"XDG_DATA_DIRS", at("share").toLocal8Bit()};
};

TEST_F(InstalledProfiles, AllProfilesByNameWithPaths)
{
    // Empty sets mean no filter on class or colour space.
    const QVector<kVR_ColorProfileListEntry> list = ours(kVR_Color_installedProfileList({}, {}));

    // Upper case before lower case; equal names with the greater path first
    // (the nested file is scanned first but its path is the least); a profile
    // without description under its file name up to the first dot.
    const QVector<QPair<QString, QString>> expected = {
        {"Coated Press", "home/color/icc/vendor/press/coated.ICM"},
        {"Display RGB", "home/color/icc/display.icc"},
        {"Five Inks", "home/color/icc/vendor/five.icc"},
        {"Lab Space", "share/color/icc/lab.icm"},
        {"Same Name", "home/color/icc/b.icc"},
        {"Same Name", "home/color/icc/a.icc"},
        {"Same Name", "home/color/icc/Nested/same.icc"},
        {"Scanner", "home/color/icc/scanner.icc"},
        {"Wide RGB", "share/color/icc/Wide.Icc"},
        {"gray display", "home/color/icc/gray.icc"},
        {"monitor", "home/color/icc/monitor.old.icc"},
    };
    // On a size mismatch, the names actually found are printed to show which entry is missing or
    // extra.
    ASSERT_EQ(list.size(), expected.size())
        << ourNames(kVR_Color_installedProfileList({}, {})).join(", ").toStdString();
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(list.at(i).name, expected[i].first) << i;
        EXPECT_EQ(list.at(i).path, at(expected[i].second)) << i;
    }
}

TEST_F(InstalledProfiles, FoundPathsAscend)
{
    // Paths ascend by plain character code: "Nested" (N, 0x4E) comes before "a" (0x61), and
    // "Wide.Icc" (W, 0x57) before "lab.icm" (l, 0x6C).
    const QStringList paths = ours(kVR_Color_findInstalledProfiles({}, {}));
    QStringList expected;
    for (const char *path :
         {"home/color/icc/Nested/same.icc", "home/color/icc/a.icc", "home/color/icc/b.icc",
          "home/color/icc/display.icc", "home/color/icc/gray.icc", "home/color/icc/monitor.old.icc", "home/color/icc/scanner.icc",
          "home/color/icc/vendor/five.icc", "home/color/icc/vendor/press/coated.ICM",
          "share/color/icc/Wide.Icc", "share/color/icc/lab.icm"})
        expected << at(path);
    // Eleven paths, the first eleven kProfiles entries; the hidden, the non-profile and the three
    // unparseable files are left out here as in the list.
    EXPECT_EQ(paths, expected);

    // The same paths as the list's, which is ordered by name instead.
    QStringList listed;
    for (const kVR_ColorProfileListEntry &entry : ours(kVR_Color_installedProfileList({}, {})))
        listed << entry.path;
    // Once sorted, the list's paths must equal the found ones, so both functions see the same set
    // of files.
    listed.sort();
    EXPECT_EQ(listed, expected);
}

TEST_F(InstalledProfiles, ClassAndColorSpaceFilters)
{
    // The class-bound queries take only a colour-space set; the cases show work means display plus
    // colour-space class, input means scanner, and output means printer.
    typedef kVR_ColorProfileList (*Query)(const kVR_ColorSignatureSet &);
    const struct
    {
        const char *what;
        Query query;
        kVR_ColorSignatureSet spaces;
        QStringList names;
    } cases[] = {
        {"work, any space", kVR_Color_installedWorkProfiles, {},
         {"Display RGB", "Lab Space", "Same Name", "Same Name", "Same Name", "Wide RGB",
          "gray display", "monitor"}},
        {"work, RGB", kVR_Color_installedWorkProfiles, {kRgb},
         {"Display RGB", "Same Name", "Same Name", "Same Name", "Wide RGB", "monitor"}},
        {"work, Lab", kVR_Color_installedWorkProfiles, {kLab}, {"Lab Space"}},
        {"work, RGB and gray", kVR_Color_installedWorkProfiles, {kRgb, kGray},
         {"Display RGB", "Same Name", "Same Name", "Same Name", "Wide RGB", "gray display",
          "monitor"}},
        {"work, CMYK", kVR_Color_installedWorkProfiles, {kCmyk}, {}},
        {"input, any space", kVR_Color_installedInputProfiles, {}, {"Scanner"}},
        {"input, gray", kVR_Color_installedInputProfiles, {kGray}, {}},
        {"output, any space", kVR_Color_installedOutputProfiles, {}, {"Coated Press", "Five Inks"}},
        {"output, CMYK", kVR_Color_installedOutputProfiles, {kCmyk}, {"Coated Press"}},
        // The set is normalised to '5CLR', the header is compared as stored.
        {"output, MCH5", kVR_Color_installedOutputProfiles, {kMch5}, {}},
        {"output, 5CLR", kVR_Color_installedOutputProfiles, {k5Clr}, {}},
    };
    // Each case compares names in list order, where upper case sorts before lower case and equal
    // names repeat.
    for (const auto &c : cases)
        EXPECT_EQ(ourNames(c.query(c.spaces)), c.names) << c.what;
}

TEST_F(InstalledProfiles, SetsGivenAsIsOrNormalised)
{
    // "display and input RGB" shows Same Name once, since only Nested/same.icc is a display
    // profile; gray display drops out on its space, and no fixture has the link class.
    const struct
    {
        const char *what;
        kVR_ColorSignatureSet classes;
        kVR_ColorSignatureSet spaces;
        QStringList normalised; // kVR_Color_installedProfiles
        QStringList asGiven;    // kVR_Color_installedProfileList
    } cases[] = {
        {"MCH5 printers", {kPrtr}, {kMch5}, {}, {"Five Inks"}},
        {"5CLR printers", {kPrtr}, {k5Clr}, {}, {}},
        {"display and input RGB", {kMntr, kScnr}, {kRgb},
         {"Display RGB", "Same Name", "Scanner", "monitor"},
         {"Display RGB", "Same Name", "Scanner", "monitor"}},
        {"any class, Lab", {}, {kLab}, {"Lab Space"}, {"Lab Space"}},
        {"link class", {kVR_Color_sigLinkClass}, {}, {}, {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ourNames(kVR_Color_installedProfiles(c.classes, c.spaces)), c.normalised)
            << c.what;
        EXPECT_EQ(ourNames(kVR_Color_installedProfileList(c.classes, c.spaces)), c.asGiven)
            << c.what;
    }
    // The find function also matches the stored 'MCH5' header, so it takes the sets as given, like
    // the list.
    EXPECT_EQ(ours(kVR_Color_findInstalledProfiles({kPrtr}, {kMch5})),
              QStringList{at("home/color/icc/vendor/five.icc")});
}

// Removing one profile and adding another leaves the count the same while the names change, which
// shows that nothing is cached between calls.
TEST_F(InstalledProfiles, ReadAfreshOnEveryCall)
{
    const QStringList before = ourNames(kVR_Color_installedProfileList({}, {}));
    ASSERT_TRUE(before.contains("Display RGB"));
    ASSERT_TRUE(QFile::remove(at("home/color/icc/display.icc")));
    ASSERT_TRUE(writeFile(at("share/color/icc/new.icc"), makeProfile(kMntr, kRgb, "Added")));
    const QStringList after = ourNames(kVR_Color_installedProfileList({}, {}));
    EXPECT_EQ(after.size(), before.size());
    EXPECT_TRUE(after.contains("Added"));
    EXPECT_FALSE(after.contains("Display RGB"));
}

TEST_F(InstalledProfiles, NoFoldersGiveEmptyLists)
{
    // Both variables point at folders that do not exist, for the length of this test.
    ScopedEnvironment home("XDG_DATA_HOME", at("nowhere").toLocal8Bit());
    ScopedEnvironment dirs("XDG_DATA_DIRS", at("nowhere-either").toLocal8Bit());
    EXPECT_TRUE(ours(kVR_Color_installedProfileList({}, {})).isEmpty());
    EXPECT_TRUE(ours(kVR_Color_installedWorkProfiles({})).isEmpty());
    EXPECT_TRUE(ours(kVR_Color_findInstalledProfiles({}, {})).isEmpty());
}

// Camera profiles in the camera-profile folder below the generic data folder.
class CameraProfiles : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Below XDG_DATA_HOME, which m_home points at the temporary folder itself.
    QString folder() const { return m_dir.path() + "/Adobe/CameraRaw/CameraProfiles/"; }
    QString at(const QString &name) const { return folder() + name; }

    static QByteArray colorDcp(const QByteArray &profileName)
    {
        // A profile with a matrix, which the filters below count as RGB; the name it stores is not
        // used for the listing.
        const double matrix[9] = {0.7, -0.1, -0.05, -0.3, 1.2, 0.1, -0.05, 0.2, 0.6};
        return DcpTestBuilder().matrix(50721, matrix).ascii(50936, profileName).build();
    }
    static QByteArray monochromeDcp()
    {
        // No matrix, so it is listed under the one-colour space rather than RGB.
        return DcpTestBuilder(true).ascii(50936, "Mono").inlineShort(50778, 21).build();
    }

    QTemporaryDir m_dir;
    // Uses m_dir, which is declared, and so constructed, first.
    ScopedEnvironment m_home{"XDG_DATA_HOME", m_dir.path().toLocal8Bit()};
};

TEST_F(CameraProfiles, ListedByCompleteBaseName)
{
    // Each file stores its own file name as the profile name, yet it is listed as "Old.std" for
    // "Old.std.dcp": the name is the complete base name, and upper case sorts before lower case
    // ("A" before "b").
    for (const char *name : {"b.dcp", "A.dcp", "c.dcp", "Old.std.dcp"})
        ASSERT_TRUE(writeFile(at(name), colorDcp(name))) << name;
    ASSERT_TRUE(writeFile(at("mono.dcp"), monochromeDcp()));
    // Left out: the factory needs the lower-case suffix; hidden files, other
    // suffixes, subfolders and their files are not visited.
    ASSERT_TRUE(writeFile(at("a.DCP"), colorDcp("upper")));
    ASSERT_TRUE(writeFile(at(".hidden.dcp"), colorDcp("hidden")));
    ASSERT_TRUE(writeFile(at("d.dcp.bak"), colorDcp("backup")));
    ASSERT_TRUE(writeFile(at("sub/e.dcp"), colorDcp("nested")));
    // A folder whose name looks like a profile is not listed.
    ASSERT_TRUE(QDir().mkpath(at("folder.dcp")));

    const struct
    {
        kVR_ColorSignatureSet spaces;
        QStringList names;
    } cases[] = {
        {{}, {"A", "Old.std", "b", "c", "mono"}},
        {{kRgb}, {"A", "Old.std", "b", "c"}},
        {{kVR_Color_sig1Clr}, {"mono"}},
        {{kRgb, kVR_Color_sig1Clr}, {"A", "Old.std", "b", "c", "mono"}},
        {{kCmyk}, {}},
    };
    for (const auto &c : cases) {
        const kVR_ColorProfileList list = kVR_Color_installedCameraProfiles(c.spaces);
        EXPECT_EQ(list.names(), c.names) << c.names.join(", ").toStdString();
        for (const kVR_ColorProfileListEntry &entry : list)
            EXPECT_EQ(entry.path, at(entry.name + ".dcp"));
    }
}

TEST_F(CameraProfiles, IccBytesUnderTheCameraSuffixAreMonochrome)
{
    // Not camera-profile data: read as a camera profile without matrices.
    ASSERT_TRUE(writeFile(at("icc.dcp"), makeProfile(kMntr, kRgb, "Display")));
    // Plain text under the suffix is listed too, and is also treated as having no matrices.
    ASSERT_TRUE(writeFile(at("text.dcp"), "plain text"));
    // The same bytes under an upper-case suffix open as an ICC profile, which
    // is no camera profile.
    ASSERT_TRUE(writeFile(at("upper.DCP"), makeProfile(kMntr, kRgb, "Display")));
    const QStringList both{"icc", "text"};
    EXPECT_EQ(kVR_Color_installedCameraProfiles({}).names(), both);
    EXPECT_EQ(kVR_Color_installedCameraProfiles({kVR_Color_sig1Clr}).names(), both);
    // Neither file has matrices, so an RGB filter finds nothing.
    EXPECT_TRUE(kVR_Color_installedCameraProfiles({kRgb}).isEmpty());
}

TEST_F(CameraProfiles, UnreadableEmptyOrMissingFolder)
{
    // Empty both before the folder exists and once it exists but holds nothing.
    EXPECT_TRUE(kVR_Color_installedCameraProfiles({}).isEmpty());
    ASSERT_TRUE(QDir().mkpath(folder()));
    EXPECT_TRUE(kVR_Color_installedCameraProfiles({}).isEmpty());

    ASSERT_TRUE(writeFile(at("locked.dcp"), colorDcp("locked")));
    ASSERT_TRUE(writeFile(at("open.dcp"), colorDcp("open")));
    // Only owner-write is left, which takes away read permission from the file.
    ASSERT_TRUE(QFile::setPermissions(at("locked.dcp"), QFileDevice::WriteOwner));
    const bool canStillRead = QFileInfo(at("locked.dcp")).isReadable(); // running as root
    // Which names are expected depends on whether the process can still read the file.
    const QStringList expected = canStillRead ? QStringList{"locked", "open"} : QStringList{"open"};
    EXPECT_EQ(kVR_Color_installedCameraProfiles({}).names(), expected);
    // An empty file opens as a camera profile too (its file exists).
    ASSERT_TRUE(writeFile(at("zero.dcp"), QByteArray()));
    // Only presence is checked; its spaces are not.
    EXPECT_TRUE(kVR_Color_installedCameraProfiles({}).names().contains("zero"));
}

} // namespace

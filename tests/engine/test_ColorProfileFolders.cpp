/*
 * Tests how colour-profile folders are found and scanned. The code under test reads XDG_DATA_HOME,
 * XDG_DATA_DIRS and HOME, so each test sets them with ScopedEnvironment for one scope. Each
 * fixture test builds folders, files and symbolic links inside its own temporary directory. The
 * folder tests check list order, that only existing folders are kept, and that duplicates are
 * found through canonical paths. Expected lists end with colordTail, because the machine's colord
 * folder may be appended and the test cannot control it. The scan tests check the extension
 * filter, hidden entries, the size limit, link loops and the order in which subfolders are
 * visited. The program profile folder is a setting that persists between calls; one test sets it
 * and then clears it again.
 */
#include "engine/kVR_ColorProfileFolders.h"

#include "ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Written with a trailing slash, like every folder the functions under test return, so it can be
// compared directly with their results.
const char kColordFolder[] = "/var/lib/colord/icc/";

// Creates or truncates the file and then sets its length. The default of 4 bytes gives a file that
// is not empty. Returns false if either opening or resizing fails, so callers can wrap it in
// ASSERT_TRUE.
bool makeFile(const QString &path, qint64 size = 4)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Large sizes make sparse files: no data is written.
    return file.resize(size);
}

bool makeFolder(const QString &path)
{
    // mkpath creates any missing parent folders, and it also succeeds when the folder already
    // exists.
    return QDir().mkpath(path);
}

bool makeLink(const QString &target, const QString &link)
{
    // Creates a symbolic link on Unix. This fails if something already exists at the link's path.
    return QFile::link(target, link);
}

// What the colord folder adds at the end of the folder list on this machine.
QStringList colordTail(const QStringList &alreadyListed)
{
    // If this machine has no colord folder, nothing is expected after the listed folders.
    const QFileInfo info(QString::fromLatin1(kColordFolder));
    if (!info.isDir())
        return {};
    // Comparing canonical paths catches a listed folder that is colord's folder under another
    // name, such as a link. In that case colord's folder must not appear a second time.
    for (const QString &folder : alreadyListed) {
        if (QFileInfo(folder).canonicalFilePath() == info.canonicalFilePath())
            return {};
    }
    return {QString::fromLatin1(kColordFolder)};
}

// Each test gets a fresh temporary directory, which is removed when the fixture is destroyed.
// Because SetUp asserts that the directory is valid, a failed creation stops the test before any
// path built by at() is used.
class ColorFolders : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // Joins the path without normalising it, so a trailing slash in the argument survives, as in
    // at("home/color/icc/").
    QString at(const QString &relative) const { return m_dir.path() + '/' + relative; }

    QTemporaryDir m_dir;
};

// Checks that the user folder comes first and the data dirs follow in order. Empty entries,
// relative entries, folders without color/icc, a link to a folder already listed, and a repeated
// entry are all dropped.
TEST_F(ColorFolders, FoldersInXdgOrderWithoutMissingOrDuplicateFolders)
{
    ASSERT_TRUE(makeFolder(at("home/color/icc")));
    ASSERT_TRUE(makeFolder(at("d1/color/icc")));
    ASSERT_TRUE(makeFolder(at("d3/color/icc")));
    // d2 has no colour folder; alias resolves to d1's; d1 is named twice.
    ASSERT_TRUE(makeFolder(at("d2")));
    ASSERT_TRUE(makeLink(at("d1"), at("alias")));

    // Expands to "d1:d2::relative/share:alias:d3:d1", because %1 is used twice, so d1 is both the
    // first and the last entry.
    const QByteArray dirs =
        QString("%1:%2::relative/share:%3:%4:%1").arg(at("d1"), at("d2"), at("alias"), at("d3")).toLocal8Bit();
    ScopedEnvironment home("XDG_DATA_HOME", at("home").toLocal8Bit());
    ScopedEnvironment dataDirs("XDG_DATA_DIRS", dirs);

    const QStringList expected{at("home/color/icc/"), at("d1/color/icc/"), at("d3/color/icc/")};
    EXPECT_EQ(kVR_Color_systemColorFolders(), expected + colordTail(expected));
    // The single folder is the first entry of the list, here the user's folder.
    EXPECT_EQ(kVR_Color_systemColorFolder(), at("home/color/icc/"));
}

// Covers three values for XDG_DATA_HOME: a null array, an empty one and a relative path. None of
// them is used, and the user folder falls back to HOME/.local/share.
TEST_F(ColorFolders, UserFolderDefaultsToHomeAndIsTheFallback)
{
    ASSERT_TRUE(makeFolder(at("d1/color/icc")));
    ScopedEnvironment homeVariable("HOME", at("home").toLocal8Bit());
    ScopedEnvironment dataDirs("XDG_DATA_DIRS", at("d1").toLocal8Bit());

    for (const QByteArray &dataHome : {QByteArray(), QByteArray(""), QByteArray("relative")}) {
        ScopedEnvironment home("XDG_DATA_HOME", dataHome);
        // No user folder yet: the first existing folder comes first.
        const QStringList before{at("d1/color/icc/")};
        EXPECT_EQ(kVR_Color_systemColorFolders(), before + colordTail(before)) << dataHome.constData();

        ASSERT_TRUE(makeFolder(at("home/.local/share/color/icc")));
        const QStringList after{at("home/.local/share/color/icc/"), at("d1/color/icc/")};
        EXPECT_EQ(kVR_Color_systemColorFolders(), after + colordTail(after)) << dataHome.constData();
        EXPECT_EQ(kVR_Color_systemColorFolder(), at("home/.local/share/color/icc/"));
        // Removes the user folder so that the next value of XDG_DATA_HOME again starts with no
        // user folder.
        ASSERT_TRUE(QDir(at("home")).removeRecursively());
    }

    // With no colour folder at all, the user's folder (a place to install
    // profiles); on a machine with colord's folder, that one.
    ScopedEnvironment noDirs("XDG_DATA_DIRS", at("none").toLocal8Bit());
    // Points XDG_DATA_HOME at an absolute folder that has no color/icc inside. The expected result
    // is still data/color/icc/, so this fallback folder does not have to exist.
    ScopedEnvironment home("XDG_DATA_HOME", at("data").toLocal8Bit());
    const QStringList tail = colordTail({});
    EXPECT_EQ(kVR_Color_systemColorFolder(), tail.isEmpty() ? at("data/color/icc/") : tail.first());
}

// With XDG_DATA_DIRS empty, the defaults /usr/local/share and /usr/share are used in that order.
// Each one counts only if its color/icc folder exists on this machine. The user folder,
// home/color/icc, is absent here.
TEST_F(ColorFolders, DefaultDataDirsAreLocalShareThenShare)
{
    ScopedEnvironment home("XDG_DATA_HOME", at("home").toLocal8Bit());
    ScopedEnvironment dataDirs("XDG_DATA_DIRS", QByteArray());
    QStringList expected;
    for (const char *folder : {"/usr/local/share/color/icc", "/usr/share/color/icc"}) {
        if (QFileInfo(folder).isDir())
            expected << QString::fromLatin1(folder) + '/';
    }
    EXPECT_EQ(kVR_Color_systemColorFolders(), expected + colordTail(expected));
}

// Builds a tree where each entry tests one rule. Entries ending in .icc or .icm in any letter case
// are listed. The files notes.txt and icc are left out. A hidden file, and everything inside a
// hidden folder, is skipped. A folder named folder.icc is entered but not listed itself. Links
// must not cause endless recursion, repeated entries or dangling paths.
TEST_F(ColorFolders, ScanOrderFiltersAndLimits)
{
    const QString root = at("root");
    for (const char *folder : {"root/sub/deeper", "root/.hidden", "root/folder.icc"})
        ASSERT_TRUE(makeFolder(at(folder)));
    for (const char *file : {"root/a.icc", "root/B.ICM", "root/c.Icc", "root/notes.txt",
                             "root/icc", "root/.hidden.icc", "root/.hidden/z.icc",
                             "root/sub/x.icm", "root/sub/deeper/y.icc",
                             "root/folder.icc/inside.icc"})
        ASSERT_TRUE(makeFile(at(file))) << file;
    // The size limit: exactly 64 MiB is listed, one byte more is not.
    ASSERT_TRUE(makeFile(at("root/limit.icc"), kVR_Color_maxProfileFileSize));
    ASSERT_TRUE(makeFile(at("root/sub/huge.icm"), kVR_Color_maxProfileFileSize + 1));
    // Loops back to the root and to a parent, and a dangling link.
    ASSERT_TRUE(makeLink(root, at("root/loop")));
    ASSERT_TRUE(makeLink(at("root/sub"), at("root/sub/deeper/up")));
    ASSERT_TRUE(makeLink(at("root/missing.icc"), at("root/dangling.icc")));

    const QStringList scanned = kVR_Color_scanProfileFolder(root);

    const QStringList own{at("root/a.icc"), at("root/B.ICM"), at("root/c.Icc"), at("root/limit.icc")};
    const QStringList inSubfolders{at("root/sub/x.icm"), at("root/sub/deeper/y.icc"),
                                   at("root/folder.icc/inside.icc")};
    // Sorting both lists compares their contents without regard to order. The ASSERT on size then
    // stops the test before the order checks if any entry is missing or extra.
    QStringList sortedScan = scanned;
    sortedScan.sort();
    QStringList expected = own + inSubfolders;
    expected.sort();
    EXPECT_EQ(sortedScan, expected);
    ASSERT_EQ(scanned.size(), expected.size());

    // Subfolders, recursively, come before the folder's own files.
    int lastSubfolderEntry = -1;
    // Finds the highest position of any file that lies in a subfolder. Each of the folder's own
    // files must come after that position.
    for (const QString &path : inSubfolders)
        lastSubfolderEntry = qMax(lastSubfolderEntry, int(scanned.indexOf(path)));
    for (const QString &path : own)
        EXPECT_GT(scanned.indexOf(path), lastSubfolderEntry) << path.toStdString();
    // Files in sub/deeper come before the files in sub itself, so the rule that subfolders come
    // first holds at every level.
    EXPECT_LT(scanned.indexOf(at("root/sub/deeper/y.icc")), scanned.indexOf(at("root/sub/x.icm")));
}

TEST_F(ColorFolders, ScanOfMissingOrEmptyFolder)
{
    // An empty path and a path that does not exist both give an empty list rather than an error.
    EXPECT_TRUE(kVR_Color_scanProfileFolder(QString()).isEmpty());
    EXPECT_TRUE(kVR_Color_scanProfileFolder(at("missing")).isEmpty());
    ASSERT_TRUE(makeFile(at("plain.icc")));
    // A file is not a folder.
    EXPECT_TRUE(kVR_Color_scanProfileFolder(at("plain.icc")).isEmpty());
}

// Home is scanned first and reaches the vendor folder through vendor-link, so press.icc is
// reported under the link's path. The later scan of d1 must not report press.icc again. Entries
// from outside the temporary directory, such as those from colord's folder, are filtered out.
TEST_F(ColorFolders, ScanOfAllColorFoldersVisitsEachFolderOnce)
{
    ASSERT_TRUE(makeFolder(at("home/color/icc")));
    ASSERT_TRUE(makeFolder(at("d1/color/icc/vendor")));
    ASSERT_TRUE(makeFile(at("home/color/icc/mine.icc")));
    ASSERT_TRUE(makeFile(at("d1/color/icc/vendor/press.icc")));
    ASSERT_TRUE(makeFile(at("d1/color/icc/display.icm")));
    // The user's folder links to the vendor folder scanned again later.
    ASSERT_TRUE(makeLink(at("d1/color/icc/vendor"), at("home/color/icc/vendor-link")));

    ScopedEnvironment home("XDG_DATA_HOME", at("home").toLocal8Bit());
    ScopedEnvironment dataDirs("XDG_DATA_DIRS", at("d1").toLocal8Bit());

    QStringList ours;
    for (const QString &path : kVR_Color_scanSystemColorFolders()) {
        if (path.startsWith(m_dir.path() + '/'))
            ours << path;
    }
    // Within the user folder, the linked subfolder's file comes before mine.icc, and then d1's own
    // file follows.
    EXPECT_EQ(ours, QStringList({at("home/color/icc/vendor-link/press.icc"),
                                 at("home/color/icc/mine.icc"), at("d1/color/icc/display.icm")}));
}

TEST_F(ColorFolders, TheProgramsProfileFolderIsScannedAfterTheColorFolders)
{
    ASSERT_TRUE(makeFolder(at("home/color/icc")));
    // The folder name contains a space, so the path must be passed through without being split.
    ASSERT_TRUE(makeFolder(at("program/Corvane Profiles/sub")));
    ASSERT_TRUE(makeFile(at("home/color/icc/mine.icc")));
    ASSERT_TRUE(makeFile(at("program/Corvane Profiles/press.icc")));
    ASSERT_TRUE(makeFile(at("program/Corvane Profiles/sub/lab.icc")));
    // The user's colour folder links to the program's folder: scanned once.
    ASSERT_TRUE(makeLink(at("program/Corvane Profiles/sub"), at("home/color/icc/linked")));

    ScopedEnvironment home("XDG_DATA_HOME", at("home").toLocal8Bit());
    ScopedEnvironment dataDirs("XDG_DATA_DIRS", at("none").toLocal8Bit());
    // Keeps only paths inside the temporary directory, so that the system's folders do not affect
    // the comparison.
    const auto ours = [this]() {
        QStringList paths;
        for (const QString &path : kVR_Color_scanSystemColorFolders()) {
            if (path.startsWith(m_dir.path() + '/'))
                paths << path;
        }
        return paths;
    };
    // The program folder starts empty, and an empty setting adds nothing to the scan.
    EXPECT_EQ(kVR_Color_programProfileFolder(), QString());
    EXPECT_EQ(ours(), QStringList({at("home/color/icc/linked/lab.icc"), at("home/color/icc/mine.icc")}));

    kVR_Color_setProgramProfileFolder(at("program/Corvane Profiles"));
    // The program folder's sub folder was already visited through home's linked folder, so only
    // press.icc is added, at the end of the list.
    EXPECT_EQ(ours(), QStringList({at("home/color/icc/linked/lab.icc"), at("home/color/icc/mine.icc"),
                                   at("program/Corvane Profiles/press.icc")}));
    // Not a folder where users install profiles.
    const QStringList folders = kVR_Color_systemColorFolders();
    EXPECT_EQ(folders.first(), at("home/color/icc/"));
    for (const QString &folder : folders)
        EXPECT_FALSE(folder.startsWith(at("program"))) << folder.toStdString();

    // Clearing the setting removes the program folder from scans again, and it keeps the setting
    // from carrying over into later tests.
    kVR_Color_setProgramProfileFolder(QString());
    EXPECT_EQ(ours(), QStringList({at("home/color/icc/linked/lab.icc"), at("home/color/icc/mine.icc")}));
}

// Inside the scope, the folder is XDG_DATA_HOME with the fixed tail appended. Outside it, the
// environment is restored, and whatever folder results must still end with that tail and contain
// no backslashes.
TEST(CameraProfileFolder, GenericDataFolderWithTheFixedTail)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        ScopedEnvironment home("XDG_DATA_HOME", dir.path().toLocal8Bit());
        EXPECT_EQ(kVR_Color_cameraProfileFolder(), dir.path() + "/Adobe/CameraRaw/CameraProfiles/");
    }
    const QString folder = kVR_Color_cameraProfileFolder();
    EXPECT_TRUE(folder.endsWith("/Adobe/CameraRaw/CameraProfiles/")) << folder.toStdString();
    EXPECT_FALSE(folder.contains('\\'));
}

} // namespace

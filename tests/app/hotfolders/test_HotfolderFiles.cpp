// The hot folders' file handling: result names, stable files, moves that
// never replace, and the metadata tool's arguments.
#include "HotfolderTestSupport.h"

#include "app/kVR_Tarvel_HotfolderFiles.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

namespace Files = kVR_Tarvel_HotfolderFiles;
using hot_test::Folders;

// Each case traces tiffTargetPath: only the text after the last dot is replaced with "tif", so
// "scan.raw.CR2" keeps ".raw" and a name with no dot simply gains ".tif". The uppercase ".TIFF"
// case shows that an existing TIFF suffix is still rewritten as lowercase ".tif".
TEST(HotfolderFiles, TiffTargetPathDropsOnlyTheLastSuffix)
{
    struct Case
    {
        const char *source;
        const char *target;
    } cases[] = {{"/p/photo.jpg", "/p/photo.tif"},
                 {"/p/scan", "/p/scan.tif"},
                 {"/p/scan.raw.CR2", "/p/scan.raw.tif"},
                 {"/p/a b.TIFF", "/p/a b.tif"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(Files::tiffTargetPath(QString::fromUtf8(c.source)), QString::fromUtf8(c.target));
    }
}

// uniquePath returns the wanted path when it is free. Otherwise it puts "_N" before the suffix,
// with N counting up from 1 past each taken name. A name without a suffix gets "_N" at its end and
// no trailing dot, so "scan" becomes "scan_1".
TEST(HotfolderFiles, UniquePathCountsUpAndWritesNoDotWithoutSuffix)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    struct Case
    {
        const char *wanted;
        QStringList existing;
        const char *expected;
    } cases[] = {{"photo.tif", {}, "photo.tif"},
                 {"photo.tif", {"photo.tif"}, "photo_1.tif"},
                 {"photo.tif", {"photo.tif", "photo_1.tif"}, "photo_2.tif"},
                 {"photo.jpg", {"photo.jpg"}, "photo_1.jpg"},
                 {"scan", {}, "scan"},
                 {"scan", {"scan"}, "scan_1"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wanted);
        // Each case gets a fresh subfolder, so names written for one case can't push the counter
        // of a later case further.
        QTemporaryDir case_(d + QStringLiteral("/caseXXXXXX"));
        for (const QString &name : c.existing)
            fixtures::writeFile(case_.path() + QLatin1Char('/') + name, "x");
        EXPECT_EQ(Files::uniquePath(case_.path() + QLatin1Char('/') + QString::fromUtf8(c.wanted)),
                  case_.path() + QLatin1Char('/') + QString::fromUtf8(c.expected));
    }
}

// The link's target doesn't exist, yet the link still holds the name. A check that followed links
// would find nothing there and hand back the link's own path. uniquePath must count the name as
// taken and give "photo_1.tif".
TEST(HotfolderFiles, UniquePathTakenByADanglingLinkCountsAsTaken)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/nowhere"),
                            dir.path() + QStringLiteral("/photo.tif")));
    EXPECT_EQ(Files::uniquePath(dir.path() + QStringLiteral("/photo.tif")),
              dir.path() + QStringLiteral("/photo_1.tif"));
}

// With x.tif and x_1.tif through x_9999.tif present, all 10000 names uniquePath may try are taken.
// The counter stops at 9999, so the result is an empty string rather than x_10000.tif, and callers
// must handle that empty result.
TEST(HotfolderFiles, UniquePathIsEmptyWhenEveryNameIsTaken)
{
    QTemporaryDir dir;
    fixtures::writeFile(dir.path() + QStringLiteral("/x.tif"), "x");
    for (int n = 1; n <= 9999; ++n)
        fixtures::writeFile(dir.path() + QStringLiteral("/x_%1.tif").arg(n), "x");
    EXPECT_TRUE(Files::uniquePath(dir.path() + QStringLiteral("/x.tif")).isEmpty());
}

// NumberedNames::at(n) gives the name unchanged for 0 and "base_n.suffix" for 1 through 9999.
// Negative numbers and numbers from 10000 upward give an empty string.
TEST(HotfolderFiles, NumberedNamesGoFromTheNameItselfTo9999AndNoFurther)
{
    // A long name has its base cut for each length of number; numbers
    // outside those the filing gives have no name.
    const QString longBase(251, QLatin1Char('l'));
    // Worked numbers for the long name: 251 'l's plus ".tif" make 255 characters. With n = 9999
    // the tail "_9999.tif" takes 9 characters, so the base is cut to 246 and the total stays at
    // 246 + 9 = 255.
    struct Case
    {
        QString name;
        int n;
        QString expected;
    } cases[] = {{QStringLiteral("photo.tif"), 0, QStringLiteral("photo.tif")},
                 {QStringLiteral("photo.tif"), 9999, QStringLiteral("photo_9999.tif")},
                 {QStringLiteral("photo.tif"), 10000, QString()},
                 {QStringLiteral("photo.tif"), 123456, QString()},
                 {QStringLiteral("photo.tif"), -1, QString()},
                 {longBase + QStringLiteral(".tif"), 9999,
                  longBase.left(246) + QStringLiteral("_9999.tif")},
                 {longBase + QStringLiteral(".tif"), 10000, QString()},
                 {longBase + QStringLiteral(".tif"), 1234567, QString()},
                 {longBase + QStringLiteral(".tif"), -12, QString()}};
    for (const Case &c : cases) {
        // The size of the name is traced instead of the name, which is enough to tell the short
        // case from the 255-character one.
        SCOPED_TRACE(c.name.size());
        SCOPED_TRACE(c.n);
        Files::NumberedNames names(c.name);
        EXPECT_EQ(names.at(c.n), c.expected);
    }
}

// A ListedFile is built here as {name, size, time}: "grown" changes both numbers and "rewritten"
// changes only the last. stableFiles keeps a name only if it appears in both listings with an
// equal size and time and a size above zero. It returns the names in the order of the second
// listing.
TEST(HotfolderFiles, StableFilesNeedTheSameSizeAndTimeAndSomeBytes)
{
    using F = Files::ListedFile;
    struct Case
    {
        const char *what;
        QList<F> first, second;
        QStringList stable;
    } cases[] = {
        {"unchanged", {{"a", 10, 5}}, {{"a", 10, 5}}, {"a"}},
        {"grown", {{"a", 10, 5}}, {{"a", 12, 6}}, {}},
        {"rewritten at the same size", {{"a", 10, 5}}, {{"a", 10, 9}}, {}},
        {"empty", {{"a", 0, 5}}, {{"a", 0, 5}}, {}},
        {"new", {}, {{"a", 10, 5}}, {}},
        {"order of the second listing", {{"b", 1, 1}, {"a", 1, 2}}, {{"b", 1, 1}, {"a", 1, 2}},
         {"b", "a"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Files::stableFiles(c.first, c.second), c.stable);
    }
}

TEST(HotfolderFiles, ListingLeavesOutHiddenFilesAndFoldersOldestFirst)
{
    Folders f;
    fixtures::writeFile(f.in + QStringLiteral("/new.jpg"), "1");
    fixtures::writeFile(f.in + QStringLiteral("/old.jpg"), "2");
    fixtures::writeFile(f.in + QStringLiteral("/.hidden.jpg"), "3");
    QFile old(f.in + QStringLiteral("/old.jpg"));
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    // old.jpg is written after new.jpg, but its time is set an hour back. Its first place
    // therefore comes from the time and not from the order of writing, however coarse the clock
    // is.
    old.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
    old.close();
    QStringList names;
    for (const Files::ListedFile &file : Files::listFolder(f.in))
        names << file.name;
    EXPECT_EQ(names, QStringList({QStringLiteral("old.jpg"), QStringLiteral("new.jpg")}));
}

TEST(HotfolderFiles, TemporariesAreKnownByTheirHotFoldersTag)
{
    const QString tag = Files::temporaryTag(QStringLiteral("/scans/in"));
    EXPECT_TRUE(tag.startsWith(QLatin1String("hot")));
    EXPECT_EQ(tag.size(), 13);
    EXPECT_NE(tag, Files::temporaryTag(QStringLiteral("/scans/in2")));
    struct Case
    {
        QString name;
        bool own;
    } cases[] = {
        {QStringLiteral(".k3j2.") + tag + QStringLiteral(".part"), true},
        {QStringLiteral(".photo.tif.k3j2.") + tag + QStringLiteral(".part"), true},
        {QStringLiteral(".a\nb.tif.k3j2.") + tag + QStringLiteral(".part"), true},
        {QStringLiteral(".k3j2.") + tag + QStringLiteral(".part_exiftool_tmp"), true},
        {QStringLiteral("k3j2.") + tag + QStringLiteral(".part"), false},
        {QStringLiteral(".k3j2.") + tag + QStringLiteral(".part\n"), false},
        {QStringLiteral(".k3j2.") + tag + QStringLiteral(".part.tif"), false},
        {QStringLiteral(".K3J2.") + tag + QStringLiteral(".part"), false},
        {QStringLiteral(".") + tag + QStringLiteral(".part"), false},
        {QStringLiteral(".k3j2.hot0123456789.part"), false},
        {QStringLiteral(".photo.tif.k3j2.part"), false},
        {QStringLiteral(".abc.part.tif"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(Files::isTemporaryOf(c.name, tag), c.own);
    }
    // With an empty tag, ".k3j2..part" would have the shape of a temporary, so it is tested alone.
    // An empty tag must never match.
    EXPECT_FALSE(Files::isTemporaryOf(QStringLiteral(".k3j2..part"), QString()));
}

TEST(HotfolderFiles, MovesNeverReplace)
{
    Folders f;
    const QString a = f.in + QStringLiteral("/a.jpg");
    const QString b = f.done + QStringLiteral("/a.jpg");
    fixtures::writeFile(a, "source");
    fixtures::writeFile(b, "earlier");
    EXPECT_FALSE(Files::moveNoReplace(a, b));
    EXPECT_EQ(fixtures::readFile(a), QByteArray("source"));
    EXPECT_EQ(fixtures::readFile(b), QByteArray("earlier"));
    const QString c = f.done + QStringLiteral("/a_1.jpg");
    EXPECT_TRUE(Files::moveNoReplace(a, c));
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_EQ(fixtures::readFile(c), QByteArray("source"));
}

TEST(HotfolderFiles, MovesAcrossFileSystemsCopyThenRemoveOnlyTheSource)
{
    // /dev/shm is a file system of its own on Linux.
    QTemporaryDir shm(QStringLiteral("/dev/shm/tarvel-hot-XXXXXX"));
    Folders f;
    struct stat a, b;
    if (!shm.isValid() || ::stat(QFile::encodeName(shm.path()).constData(), &a) != 0 ||
        ::stat(QFile::encodeName(f.done).constData(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system: /dev/shm is missing or on the same one";
    // The source has the hidden taken form for "a.jpg" with the tag that is passed to
    // moveNoReplace. `visible` is the plain name that form points back to.
    const QString source = shm.path() + QStringLiteral("/.a.jpg.k3j2.hot0123456789.taken");
    const QString visible = shm.path() + QStringLiteral("/a.jpg");
    fixtures::writeFile(source, "source bytes");
    // Owner read-write plus group read is not a default mode, so seeing it on the target proves
    // the permissions were carried across.
    QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ReadGroup);
    const QDateTime time = QDateTime::currentDateTime().addDays(-3);
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    }
    const QFileDevice::Permissions permissions = QFileInfo(source).permissions();
    const QString target = f.done + QStringLiteral("/a.jpg");
    int calls = 0;
    // A file put at the visible name while the copy is made stays.
    EXPECT_TRUE(Files::moveNoReplace(source, target, QStringLiteral("hot0123456789"), [&] {
        ++calls;
        EXPECT_EQ(fixtures::readFile(target), QByteArray("source bytes"));
        fixtures::writeFile(visible, "new file");
    }));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(fixtures::readFile(visible), QByteArray("new file"));
    EXPECT_EQ(fixtures::readFile(target), QByteArray("source bytes"));
    // The copy must keep the source's modification time from three days back and its mode, and it
    // must leave no hidden leftovers in done.
    EXPECT_EQ(QFileInfo(target).lastModified(), time);
    EXPECT_EQ(QFileInfo(target).permissions(), permissions);
    EXPECT_TRUE(Folders::hidden(f.done).isEmpty());

    // Onto a name that is taken: nothing moves, no copy stays.
    fixtures::writeFile(source, "second");
    EXPECT_FALSE(Files::moveNoReplace(source, target, QStringLiteral("hot0123456789")));
    // errno EEXIST lets a caller tell a taken name from an I/O failure.
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(fixtures::readFile(source), QByteArray("second"));
    EXPECT_EQ(fixtures::readFile(target), QByteArray("source bytes"));
    EXPECT_TRUE(Folders::hidden(f.done).isEmpty());
}

TEST(HotfolderFiles, TakingAFileChecksTheFileTakenAndPutsAnyOtherBack)
{
    const QString tag = Files::temporaryTag(QStringLiteral("/scans/in"));
    enum Change { none, rewrittenInPlace, renamedOver, renamedOverWhenChecked, removed };
    struct Case
    {
        const char *what;
        Change change;
        Files::TakeResult result;
    } cases[] = {
        {"unchanged", none, Files::TakeResult::taken},
        {"rewritten at the same size, its time restored", rewrittenInPlace,
         Files::TakeResult::changed},
        {"another file renamed over it", renamedOver, Files::TakeResult::changed},
        {"another file renamed over it right before the take", renamedOverWhenChecked,
         Files::TakeResult::changed},
        {"removed", removed, Files::TakeResult::changed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Folders f;
        const QString path = f.in + QStringLiteral("/s.tif");
        const QString other = f.root + QStringLiteral("/other.tif");
        fixtures::writeFile(path, "converted");
        fixtures::writeFile(other, "new file!");
        Files::ListedFile recorded;
        ASSERT_TRUE(Files::statFile(path, &recorded));
        const auto renameOver = [&] {
            std::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData());
        };
        QByteArray expectedThere = "converted";
        // The change time has a resolution of the clock's tick.
        QThread::msleep(20);
        if (c.change == rewrittenInPlace) {
            fixtures::writeFile(path, "CONVERTED");
            // UTIME_OMIT leaves the access time alone. `modified` is in nanoseconds and is split
            // into seconds and a remainder: for example 5000000007 becomes 5 s and 7 ns.
            struct timespec times[2];
            times[0].tv_sec = 0;
            times[0].tv_nsec = UTIME_OMIT;
            times[1].tv_sec = time_t(recorded.modified / 1000000000);
            times[1].tv_nsec = long(recorded.modified % 1000000000);
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
            Files::ListedFile now;
            ASSERT_TRUE(Files::statFile(path, &now));
            // Size and modification time now equal the recorded ones, so takeFile has to find the
            // rewrite by some other means.
            ASSERT_EQ(now.modified, recorded.modified);
            ASSERT_EQ(now.size, recorded.size);
            expectedThere = "CONVERTED";
        } else if (c.change == renamedOver) {
            renameOver();
            expectedThere = "new file!";
        } else if (c.change == removed) {
            QFile::remove(path);
        }
        int checks = 0;
        QString taken;
        // The callback marks the moment just before the take. In the renamedOverWhenChecked case,
        // another file replaces the recorded one at that moment, after the checks have already
        // passed.
        const Files::TakeResult result = Files::takeFile(path, recorded, tag, &taken, [&] {
            ++checks;
            if (c.change == renamedOverWhenChecked)
                renameOver();
        });
        EXPECT_EQ(result, c.result);
        if (c.change == renamedOverWhenChecked)
            expectedThere = "new file!";
        // On success the original name is gone, and the hidden taken file sits in the same folder
        // with the original bytes. isTakenOf gets "s.tif" back from its name, and it is the only
        // hidden file there.
        if (result == Files::TakeResult::taken) {
            EXPECT_FALSE(QFileInfo::exists(path));
            QString name;
            EXPECT_TRUE(Files::isTakenOf(QFileInfo(taken).fileName(), tag, &name));
            EXPECT_EQ(name, QStringLiteral("s.tif"));
            EXPECT_EQ(QFileInfo(taken).path(), f.in);
            EXPECT_EQ(fixtures::readFile(taken), QByteArray("converted"));
            EXPECT_EQ(Folders::hidden(f.in), QStringList({QFileInfo(taken).fileName()}));
        } else {
            EXPECT_TRUE(taken.isEmpty());
            EXPECT_TRUE(Folders::hidden(f.in).isEmpty());
            if (c.change == removed) {
                EXPECT_TRUE(Folders::files(f.in).isEmpty());
            } else {
                EXPECT_EQ(fixtures::readFile(path), expectedThere);
            }
        }
        // The callback runs only when the checks before the take pass. The rewrite, the rename
        // over the file and the removal are caught first, so the count is 0 for them.
        EXPECT_EQ(checks, c.change == none || c.change == renamedOverWhenChecked ? 1 : 0);
    }
}

TEST(HotfolderFiles, TakenFilesGoBackWithoutReplacingAnything)
{
    Folders f;
    const QString tag = Files::temporaryTag(f.in);
    const QString taken = f.in + QStringLiteral("/.s.tif.ab12.") + tag + QStringLiteral(".taken");
    fixtures::writeFile(taken, "taken");
    fixtures::writeFile(f.in + QStringLiteral("/s.tif"), "newer");
    // s.tif is taken again, so putBack goes through the numbered names and returns the path it
    // used, s_1.tif, leaving the newer file where it is.
    EXPECT_EQ(Files::putBack(taken, f.in + QStringLiteral("/s.tif")), f.in + QStringLiteral("/s_1.tif"));
    EXPECT_EQ(fixtures::readFile(f.in + QStringLiteral("/s.tif")), QByteArray("newer"));
    EXPECT_EQ(fixtures::readFile(f.in + QStringLiteral("/s_1.tif")), QByteArray("taken"));

    // What a killed run had taken goes back; other hot folders' and users'
    // files stay.
    const struct
    {
        QString name;
        QString restoredAs;
    } cases[] = {
        {QStringLiteral(".a.tif.k3j2.") + tag + QStringLiteral(".taken"), QStringLiteral("a.tif")},
        {QStringLiteral(".a\nb.jpg.0.") + tag + QStringLiteral(".taken"), QStringLiteral("a\nb.jpg")},
        {QStringLiteral(".s.tif.zz.") + tag + QStringLiteral(".taken"), QStringLiteral("s_2.tif")},
        {QStringLiteral(".b.tif.k3j2.hot0123456789.taken"), QString()},
        {QStringLiteral(".c.tif.k3j2.") + tag + QStringLiteral(".part"), QString()},
        {QStringLiteral(".") + tag + QStringLiteral(".taken"), QString()},
        {QStringLiteral(".d.tif.K3J2.") + tag + QStringLiteral(".taken"), QString()},
        {QStringLiteral("e.tif.k3j2.") + tag + QStringLiteral(".taken"), QString()},
    };
    // Each file holds its own name as its content, so a later read shows which file ended up under
    // which name.
    for (const auto &c : cases)
        fixtures::writeFile(f.in + QLatin1Char('/') + c.name, c.name.toUtf8());
    // restoreTaken returns how many files it put back. Three names match this folder's taken form;
    // the rest have another tag, the ".part" ending, no piece before the tag, an uppercase piece
    // or no leading dot.
    EXPECT_EQ(Files::restoreTaken(f.in, tag), 3);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        if (c.restoredAs.isEmpty()) {
            EXPECT_EQ(fixtures::readFile(f.in + QLatin1Char('/') + c.name), c.name.toUtf8());
        } else {
            EXPECT_FALSE(QFileInfo::exists(f.in + QLatin1Char('/') + c.name));
            EXPECT_EQ(fixtures::readFile(f.in + QLatin1Char('/') + c.restoredAs), c.name.toUtf8());
        }
    }
}

// A file's content is known by a 128-bit digest; the SHA-1 digests of the
// records of earlier runs still tell the same content.
TEST(HotfolderFiles, ContentDigestsOfBothKindsTellTheContent)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.tif"));
    // 3 * 2^20 + 17 = 3145745 bytes, a size that isn't a whole number of mebibytes.
    const QByteArray content(3 * (1 << 20) + 17, 'x');
    fixtures::writeFile(path, content);
    // By default contentDigest gives a 16-byte digest of the current kind. With DigestKind::sha1
    // it gives exactly the 20-byte SHA-1 of the whole file. digestKindOf tells the two kinds apart
    // from the digest alone, hasContentDigest accepts either kind, and an empty digest never
    // matches.
    const QByteArray current = Files::contentDigest(path);
    const QByteArray sha1 =
        Files::contentDigest(path, nullptr, -1, nullptr, Files::DigestKind::sha1);
    EXPECT_EQ(current.size(), 16);
    EXPECT_EQ(Files::digestKindOf(current), Files::DigestKind::current);
    EXPECT_EQ(sha1, QCryptographicHash::hash(content, QCryptographicHash::Sha1));
    EXPECT_EQ(Files::digestKindOf(sha1), Files::DigestKind::sha1);
    EXPECT_TRUE(Files::hasContentDigest(path, current));
    EXPECT_TRUE(Files::hasContentDigest(path, sha1));
    EXPECT_FALSE(Files::hasContentDigest(path, QByteArray()));

    // One byte in the middle changed: neither kind tells it as the same.
    QByteArray changed = content;
    // Integer division puts the changed byte at index 1572872 of 3145745, so both the start and
    // the end of the file stay the same.
    changed[content.size() / 2] = 'y';
    fixtures::writeFile(path, changed);
    EXPECT_NE(Files::contentDigest(path), current);
    EXPECT_FALSE(Files::hasContentDigest(path, current));
    EXPECT_FALSE(Files::hasContentDigest(path, sha1));
}

// A source taken by an earlier run that was killed after its result was
// committed, on a disk that gave the result a new identity: its record holds
// SHA-1 digests, which still tell the result, and the source is filed into
// done, not converted again. A result whose content is not the one recorded
// sends the source back under its name.
TEST(HotfolderFiles, RecordsOfEarlierRunsWithSha1DigestsStillFileTheirSource)
{
    // The loop runs once with a result whose content matches the record and once with one whose
    // content does not. The expected counts are 0 and 1, because restoreTaken counts only the
    // sources it put back and not the one it filed into done.
    for (const bool resultStands : {true, false}) {
        SCOPED_TRACE(resultStands);
        Folders f;
        const QString tag = Files::temporaryTag(f.in);
        const QByteArray source("the source's bytes");
        const QByteArray result("the result's bytes");
        const QString taken = f.in + QStringLiteral("/.s.tif.ab12.") + tag + QStringLiteral(".taken");
        fixtures::writeFile(taken, source);
        const QString resultPath = f.processed + QStringLiteral("/s.tif");
        fixtures::writeFile(resultPath, resultStands ? result : QByteArray("another result"));
        Files::TakenRecord r;
        r.name = QStringLiteral("s.tif");
        r.sourceDigest = QCryptographicHash::hash(source, QCryptographicHash::Sha1);
        r.sourceSize = source.size();
        r.result = resultPath;
        r.resultSize = result.size();
        // The identity doesn't match the file, so only the SHA-1 result digest can show that the
        // result is the recorded one.
        r.resultIdentity = "1:2:3"; // not the file's own any more
        r.resultDigest = QCryptographicHash::hash(result, QCryptographicHash::Sha1);
        // The record goes beside the taken file at the path that recordPathOf derives, which is
        // where restoreTaken looks for it.
        ASSERT_TRUE(Files::writeRecord(Files::recordPathOf(taken), r));

        EXPECT_EQ(Files::restoreTaken(f.in, tag, f.done, false, nullptr, QString(), f.processed),
                  resultStands ? 0 : 1);
        EXPECT_FALSE(QFileInfo::exists(taken));
        EXPECT_TRUE(Folders::hidden(f.in).isEmpty()) << qPrintable(Folders::hidden(f.in).join(' '));
        if (resultStands) {
            EXPECT_TRUE(Folders::files(f.in).isEmpty());
            EXPECT_EQ(fixtures::readFile(f.done + QStringLiteral("/s.tif")), source);
        } else {
            EXPECT_EQ(fixtures::readFile(f.in + QStringLiteral("/s.tif")), source);
            EXPECT_TRUE(Folders::files(f.done).isEmpty());
        }
    }
}

// The record of a source filed into a done folder on another disk names two
// paths, its result's and its copy's: with folders deep down, the record
// the worker wrote must still be read, else the source is converted again.
TEST(HotfolderFiles, ARecordOfLongPathsIsReadWhole)
{
    Folders f;
    QString deep = f.root;
    // Each step adds a 201-character component until the path reaches 2400 characters. With a
    // 40-character root, for example, 12 steps give 40 + 2412 = 2452.
    while (deep.size() < 2400)
        deep += QLatin1Char('/') + QString(200, QLatin1Char('d'));
    f.processed = deep + QStringLiteral("/processed");
    f.done = deep + QStringLiteral("/done");
    ASSERT_TRUE(QDir().mkpath(f.processed));
    ASSERT_TRUE(QDir().mkpath(f.done));
    const QString tag = Files::temporaryTag(f.in);
    const QByteArray source("the source's bytes");
    const QString taken = f.in + QStringLiteral("/.s.tif.ab12.") + tag + QStringLiteral(".taken");
    fixtures::writeFile(taken, source);
    const QString resultPath = f.processed + QStringLiteral("/s.tif");
    fixtures::writeFile(resultPath, "the result's bytes");
    Files::TakenRecord r;
    r.name = QStringLiteral("s.tif");
    r.sourceDigest = Files::contentDigest(taken);
    r.sourceSize = source.size();
    ASSERT_TRUE(hot_test::recordResult(&r, resultPath));
    // Named before the copy had it: the run was killed before the copy.
    r.copy = f.done + QStringLiteral("/s.tif");
    const QString record = Files::recordPathOf(taken);
    ASSERT_TRUE(Files::writeRecord(record, r));
    // The test only counts if the record is larger than 8192 bytes, so this assertion guards its
    // premise.
    ASSERT_GT(QFileInfo(record).size(), 8192);
    Files::TakenRecord read;
    ASSERT_TRUE(Files::readRecord(record, &read));
    EXPECT_EQ(read.result, r.result);
    EXPECT_EQ(read.copy, r.copy);
    QStringList ignored;
    // If the record were cut short, the copy or result path would be lost. A return of 0 with
    // nothing ignored and the source in done shows the record was read whole.
    EXPECT_EQ(Files::restoreTaken(f.in, tag, f.done, false, &ignored, QString(), f.processed), 0);
    EXPECT_TRUE(ignored.isEmpty());
    EXPECT_TRUE(Folders::files(f.in).isEmpty());
    EXPECT_TRUE(Folders::hidden(f.in).isEmpty()) << qPrintable(Folders::hidden(f.in).join(' '));
    EXPECT_EQ(fixtures::readFile(f.done + QStringLiteral("/s.tif")), source);
}

TEST(HotfolderFiles, HostileNamesReachTheMetadataToolAsPlainArguments)
{
    // An empty program path means no metadata tool was found, and the test skips.
    const QString tool = Files::exiftoolProgram();
    if (tool.isEmpty())
        GTEST_SKIP() << "no exiftool";
    Folders f;
    const QString target = f.processed + QStringLiteral("/.result.part.tif");
    ASSERT_TRUE(hot_test::writeRgb(target, 4, 4, 8));
    // The names contain shell separators, command substitution, a leading dash and percent
    // sequences. Each must reach the tool as one plain file argument, so the copy succeeds and no
    // command runs.
    const QStringList names = {QStringLiteral("x; touch PWNED |.tif"),
                               QStringLiteral("$(touch PWNED2).tif"), QStringLiteral("-x.tif"),
                               QStringLiteral("100%d %f.tif")};
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString source = f.in + QLatin1Char('/') + name;
        ASSERT_TRUE(hot_test::writeRgb(source, 4, 4, 8));
        const Files::ToolResult r = Files::copyMetadata(tool, source, target, 60000, nullptr);
        EXPECT_EQ(r, Files::ToolResult::done);
    }
    // Any command that ran could have created its file in any of these folders, including the
    // working directory, so all of them are checked.
    for (const QString &folder : {f.in, f.processed, QDir::currentPath(), f.root}) {
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/PWNED")));
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/PWNED2")));
    }
    // No backup copy beside the result.
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("_original")));
}

TEST(HotfolderFiles, ASleepingToolIsKilledAtItsLimit)
{
    QTemporaryDir dir;
    const QString stub = dir.path() + QStringLiteral("/exiftool");
    // The stub writes its own PID beside itself and then execs sleep. Because exec keeps the
    // process, that PID belongs to the sleeping process that copyMetadata must stop.
    fixtures::writeFile(stub, "#!/bin/sh\necho $$ > \"$0.pid\"\nexec sleep 30\n");
    QFile::setPermissions(stub, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ExeOwner);
    // With a 1000 ms limit against a 30 s sleep, copyMetadata must report timedOut.
    EXPECT_EQ(Files::copyMetadata(stub, stub, stub, 1000, nullptr), Files::ToolResult::timedOut);
    // Stopped at its limit, not awaited: the tool that would sleep on is gone.
    bool started = false;
    const int tool = fixtures::readFile(stub + QStringLiteral(".pid")).trimmed().toInt(&started);
    // If the PID file was never written, the check is skipped. Otherwise kill with signal 0 must
    // fail with ESRCH, meaning the process no longer exists and was not left running.
    if (started) {
        errno = 0;
        EXPECT_NE(::kill(pid_t(tool), 0), 0);
        EXPECT_EQ(errno, ESRCH);
    }

    // The cancel flag is set before the call, so copyMetadata must report cancelled without
    // waiting out its 60000 ms limit. An empty program path must give missing.
    std::atomic<bool> cancel(true);
    EXPECT_EQ(Files::copyMetadata(stub, stub, stub, 60000, &cancel), Files::ToolResult::cancelled);
    EXPECT_EQ(Files::copyMetadata(QString(), stub, stub, 1000, nullptr),
              Files::ToolResult::missing);
}

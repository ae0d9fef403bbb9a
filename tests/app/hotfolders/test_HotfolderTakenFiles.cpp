// A hot folder's files whatever happens to the program: a source taken for
// filing comes back under its exact name after a kill (whatever its
// length), at the next start and when its hot folder is removed, and after
// a stop in the middle of a copy; long names are converted and filed; a
// done folder that refuses modes still gets the file; a change of metadata
// alone gives no second result; one worker serves an input folder, and a
// folder on a share that stopped answering holds up no other.
#include "HotfolderTestSupport.h"

#include "app/kVR_Tarvel_HotfolderFiles.h"
#include "app/kVR_Tarvel_HotfolderList.h"
#include "imageview/kVR_Tarvel_TiffExportFile.h"

#include <QLockFile>
#include <QSet>
#include <QProcess>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using hot_test::Folders;
using hot_test::OtherFileSystem;
using hot_test::WorkerRun;
using hot_test::waitFor;
namespace Files = kVR_Tarvel_HotfolderFiles;
typedef kVR_Tarvel_ImageParameter R;
typedef kVR_Tarvel_HotfolderWorker::FilingStage Stage;

namespace {

// While set, fchmod fails as on a vfat or exFAT stick whose mount gives
// no such mode.
std::atomic<bool> refuseModes(false);
std::atomic<int> refusedModes(0);

} // namespace

// The program's own fchmod calls reach this one first.
extern "C" int fchmod(int fd, mode_t mode) noexcept
{
    if (refuseModes.load()) {
        ++refusedModes;
        errno = EPERM;
        return -1;
    }
    using Real = int (*)(int, mode_t);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "fchmod"));
    return real(fd, mode);
}

namespace {

// The opens of paths in the folder named here, counted while it is
// watched (hot_test::openWatcher).
char openedFolder[4096];
std::atomic<int> opensInFolder(0);

void noteOpen(const char *path)
{
    const size_t length = std::strlen(openedFolder);
    if (path && std::strncmp(path, openedFolder, length) == 0 && path[length] == '/')
        ++opensInFolder;
}

// A file name of exactly bytes bytes (UTF-8) ending in suffix, made of
// piece (one character) and filled up with "a"; first starts it.
QString nameOf(int bytes, const QString &piece, const QString &suffix = QStringLiteral(".tif"),
               const QString &first = QString())
{
    QString name = first;
    const int pieceBytes = piece.toUtf8().size();
    while (name.toUtf8().size() + pieceBytes + suffix.toUtf8().size() <= bytes)
        name += piece;
    while (name.toUtf8().size() + suffix.toUtf8().size() < bytes)
        name += QLatin1Char('a');
    return name + suffix;
}

struct NameCase
{
    int bytes;
    const char *piece; // UTF-8
};

// 200 to 255 bytes, ASCII and one to four bytes a character.
const NameCase nameCases[] = {{200, "a"},      {226, "a"},      {227, "a"},    {240, "a"},
                              {255, "a"},      {200, "\xc3\xa4"}, {227, "\xc3\xa4"},
                              {240, "\xe6\x97\xa5"}, {255, "\xe6\x97\xa5"},
                              {227, "\xf0\x9f\x98\x80"}, {255, "\xf0\x9f\x98\x80"}};

QStringList caseNames()
{
    QStringList names;
    for (const NameCase &c : nameCases)
        names << nameOf(c.bytes, QString::fromUtf8(c.piece));
    return names;
}

// Writes bytes as source and takes it with tag, its record telling its
// size and digest; the taken file gets second as a second name (a move cut
// between link and unlink on a disk whose listing tells no inodes leaves
// one the tidy cannot see as the same inode).
void takeWithASecondName(const QString &source, const QByteArray &bytes, const QString &tag,
                         const QString &second)
{
    fixtures::writeFile(source, bytes);
    Files::ListedFile listed;
    ASSERT_TRUE(Files::statFile(source, &listed));
    Files::TakenRecord record;
    record.sourceDigest = Files::contentDigest(source);
    record.sourceSize = bytes.size();
    QString taken;
    ASSERT_EQ(Files::takeFile(source, listed, tag, &taken, nullptr, &record),
              Files::TakeResult::taken);
    ASSERT_EQ(::link(QFile::encodeName(taken).constData(), QFile::encodeName(second).constData()),
              0);
}

// A folder on a network share that stopped answering: a FUSE file system
// whose server never answers, so that every call on a path in it waits in
// the kernel until the share is let go of (its connection ends, and the
// calls fail with ENOTCONN). path() is empty, and why() says why, where no
// such file system can be mounted.
class HungShare
{
public:
    HungShare()
    {
        m_device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (m_device < 0) {
            m_why = QStringLiteral("/dev/fuse: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        const QByteArray options = "fd=" + QByteArray::number(m_device) +
                                   ",rootmode=40000,user_id=" + QByteArray::number(::geteuid()) +
                                   ",group_id=" + QByteArray::number(::getegid());
        if (::mount("tarvel-hung", QFile::encodeName(m_point.path()).constData(), "fuse",
                    MS_NOSUID | MS_NODEV, options.constData()) != 0) {
            m_why = QStringLiteral("mounting FUSE failed: ") +
                    QString::fromLocal8Bit(std::strerror(errno));
            release();
            return;
        }
        m_mounted = true;
    }
    ~HungShare()
    {
        release();
        if (m_mounted)
            ::umount2(QFile::encodeName(m_point.path()).constData(), MNT_DETACH);
    }
    // The calls waiting on the share end, failed, and so do those to come.
    void release()
    {
        if (m_device >= 0)
            ::close(m_device);
        m_device = -1;
    }
    QString path() const { return m_mounted ? m_point.path() : QString(); }
    QString why() const { return m_why; }

private:
    QTemporaryDir m_point;
    int m_device = -1;
    bool m_mounted = false;
    QString m_why;
};

// The threads of this process, by id.
QSet<QString> threadIds()
{
    const QStringList ids =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return QSet<QString>(ids.begin(), ids.end());
}

// Whether one of the threads ids waits in the kernel, not to be woken by a
// signal (state D: a disk or a share that is waited for).
bool waitsOnADisk(const QSet<QString> &ids)
{
    for (const QString &id : ids) {
        const QByteArray stat = fixtures::readFile(QStringLiteral("/proc/self/task/") + id +
                                                   QStringLiteral("/stat"));
        const int close = stat.lastIndexOf(')');
        if (close >= 0 && close + 2 < stat.size() && stat.at(close + 2) == 'D')
            return true;
    }
    return false;
}

class HotfolderTakenFilesTest : public ::testing::Test
{
protected:
    void SetUp() override { hot_test::setUpProfiles(f.root); }
    void TearDown() override
    {
        refuseModes = false;
        kVR_Tarvel_Settings::destroyInstance();
    }

    // Takes the file at path as the worker does; the taken path.
    static QString take(const QString &path, const QString &tag)
    {
        Files::ListedFile listed;
        EXPECT_TRUE(Files::statFile(path, &listed));
        QString taken;
        EXPECT_EQ(Files::takeFile(path, listed, tag, &taken), Files::TakeResult::taken);
        return taken;
    }

    // The done folder on other's file system; false when there is none.
    bool doneElsewhere(const OtherFileSystem &other)
    {
        if (other.path().isEmpty())
            return false;
        f.done = other.path() + QStringLiteral("/done");
        return QDir().mkpath(f.done);
    }

    Folders f;
};

} // namespace

TEST_F(HotfolderTakenFilesTest, ATakenFileComesBackUnderItsExactNameWhateverItsLength)
{
    const QString tag = Files::temporaryTag(f.in);
    QStringList names = caseNames();
    // Two long names that differ only after their first 240 bytes.
    names << nameOf(255, QStringLiteral("x"), QStringLiteral("1.tif"))
          << nameOf(255, QStringLiteral("x"), QStringLiteral("2.tif"));
    for (const QString &name : qAsConst(names)) {
        ASSERT_LE(QFile::encodeName(name).size(), Files::maxNameBytes);
        fixtures::writeFile(f.in + QLatin1Char('/') + name, name.toUtf8());
    }
    // Taken, one after another, then the run is killed: what stays is what
    // the take left.
    for (const QString &name : qAsConst(names)) {
        const QString taken = take(f.in + QLatin1Char('/') + name, tag);
        EXPECT_LE(QFile::encodeName(QFileInfo(taken).fileName()).size(), Files::maxNameBytes);
    }
    EXPECT_TRUE(Folders::files(f.in).isEmpty());
    // A record of a take killed before its rename, and one of a file filed
    // before its record went.
    fixtures::writeFile(f.in + QStringLiteral("/.zz1.") + tag + QStringLiteral(".name"),
                        "never taken.tif");
    // A user's hidden file of a similar name stays.
    fixtures::writeFile(f.in + QStringLiteral("/.zz2.name"), "user's");

    EXPECT_EQ(Files::restoreTaken(f.in, tag), names.size());
    QStringList expected = names;
    expected.sort();
    EXPECT_EQ(Folders::files(f.in), expected);
    for (const QString &name : qAsConst(names))
        EXPECT_EQ(fixtures::readFile(f.in + QLatin1Char('/') + name), name.toUtf8())
            << name.toStdString();
    EXPECT_EQ(Folders::hidden(f.in), QStringList({QStringLiteral(".zz2.name")}));
}

TEST_F(HotfolderTakenFilesTest, TemporariesAndNumberedNamesOfLongNamesKeepWithinTheLimit)
{
    const QString tag = Files::temporaryTag(f.in);
    for (const QString &name : caseNames()) {
        SCOPED_TRACE(name.toStdString());
        const QString target = f.done + QLatin1Char('/') + name;
        QString temporary;
        const int fd = kVR_Tarvel_createTemporaryBeside(target, tag, &temporary);
        ASSERT_GE(fd, 0);
        ::close(fd);
        // Room for the metadata tool's own suffix after it.
        EXPECT_LE(QFile::encodeName(QFileInfo(temporary).fileName() +
                                    QStringLiteral("_exiftool_tmp"))
                      .size(),
                  Files::maxNameBytes);
        EXPECT_TRUE(Files::isTemporaryOf(QFileInfo(temporary).fileName(), tag));
        EXPECT_EQ(Files::removeTemporaries(f.done, tag), 1);

        // The exact name while it is free, then numbered names within the
        // limit, cut at a character, the suffix kept.
        EXPECT_EQ(Files::uniquePath(target), target);
        fixtures::writeFile(target, "first");
        const QString second = Files::uniquePath(target);
        ASSERT_FALSE(second.isEmpty());
        const QByteArray secondName = QFile::encodeName(QFileInfo(second).fileName());
        EXPECT_LE(secondName.size(), Files::maxNameBytes);
        EXPECT_EQ(QFile::encodeName(QFile::decodeName(secondName)), secondName);
        EXPECT_TRUE(second.endsWith(QLatin1String("_1.tif")));
        QFile::remove(target);
    }
    // A name without suffix whose result name would pass the limit.
    const QString bare = f.processed + QLatin1Char('/') + nameOf(255, QStringLiteral("b"), QString());
    const QString result = Files::uniquePath(Files::tiffTargetPath(bare + QStringLiteral(".x")));
    EXPECT_EQ(QFile::encodeName(QFileInfo(result).fileName()).size(), Files::maxNameBytes);
    EXPECT_TRUE(result.endsWith(QLatin1String("bbb.tif")));
}

TEST_F(HotfolderTakenFilesTest, ATakenFileWithASecondNameFindsItsNumberedLongNameByContent)
{
    // Taken sources of long names, each with a second name (a move cut
    // between link and unlink on a disk whose listing tells no inodes
    // leaves one the tidy cannot see as the same inode), filed in the done
    // folder under the numbered name the filing gave, beside an earlier
    // file of the name itself. The tidy finds the filed name by its size
    // and content, cut as the filing cut it, and drops the taken name: the
    // source is not put back to be converted a second time.
    const QString tag = Files::temporaryTag(f.in);
    const QString seconds = f.root + QStringLiteral("/seconds");
    ASSERT_TRUE(QDir().mkpath(seconds));
    // Names padded at the front, so that a number cuts a character of up
    // to four bytes off their end: the filed names of one of them are
    // numbered up to _10, a second length of number cut.
    const QString smile = QString::fromUtf8("\xf0\x9f\x98\x80");
    QStringList names = caseNames();
    names << nameOf(255, smile, QStringLiteral(".tif"), QStringLiteral("aaa"))
          << nameOf(255, smile, QStringLiteral(".tif"), QStringLiteral("bbb"))
          << nameOf(255, QString::fromUtf8("\xe6\x97\xa5"), QStringLiteral(".tif"),
                    QStringLiteral("cc"));
    const int tenthAt = names.size() - 2;
    QStringList filed;
    for (int i = 0; i < names.size(); ++i) {
        const QString &name = names.at(i);
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = "the source " + QByteArray::number(i);
        ASSERT_NO_FATAL_FAILURE(takeWithASecondName(f.in + QLatin1Char('/') + name, bytes, tag,
                                                    seconds + QLatin1Char('/') +
                                                        QString::number(i)));
        const QString earlier = f.done + QLatin1Char('/') + name;
        fixtures::writeFile(earlier, "an earlier file " + QByteArray::number(i));
        filed << QFileInfo(earlier).fileName();
        for (int n = 1; i == tenthAt && n < 10; ++n) {
            const QString other = Files::uniquePath(earlier);
            fixtures::writeFile(other, "an earlier file " + QByteArray::number(i) + "/" +
                                           QByteArray::number(n));
            filed << QFileInfo(other).fileName();
        }
        const QString numbered = Files::uniquePath(earlier);
        ASSERT_FALSE(numbered.isEmpty());
        EXPECT_TRUE(numbered.endsWith(i == tenthAt ? QLatin1String("_10.tif")
                                                   : QLatin1String("_1.tif")));
        fixtures::writeFile(numbered, bytes);
        filed << QFileInfo(numbered).fileName();
    }
    Files::restoreTaken(f.in, tag, f.done, false, nullptr, f.error, f.processed);
    EXPECT_TRUE(Folders::files(f.in).isEmpty());
    EXPECT_TRUE(Folders::hidden(f.in).isEmpty());
    filed.sort();
    EXPECT_EQ(Folders::files(f.done), filed);
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(fixtures::readFile(seconds + QLatin1Char('/') + QString::number(i)),
                  "the source " + QByteArray::number(i));
}

TEST_F(HotfolderTakenFilesTest, ATakenFileWithASecondNameOpensOnlyTheFiledNamesThatFit)
{
    // A taken source with a second name, its name filed many times in the
    // done folder: the tidy looks at the numbered names by what their
    // names show and opens only those of the source's size and owner.
    struct Case
    {
        const char *what;
        bool filed; // the last numbered name has the source's content
        int opens;
    };
    const Case cases[] = {{"none of its size", false, 0}, {"the last of its size", true, 1}};
    const int others = 40;
    const QString name = QStringLiteral("scan.tif");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Folders g;
        const QByteArray bytes = "the source";
        const QString second = g.root + QStringLiteral("/second");
        ASSERT_NO_FATAL_FAILURE(takeWithASecondName(g.in + QLatin1Char('/') + name, bytes,
                                                    Files::temporaryTag(g.in), second));
        const QString earlier = g.done + QLatin1Char('/') + name;
        fixtures::writeFile(earlier, "an earlier file of another size");
        for (int n = 1; n <= others; ++n)
            fixtures::writeFile(Files::uniquePath(earlier),
                                "an earlier file " + QByteArray::number(n));
        if (c.filed)
            fixtures::writeFile(Files::uniquePath(earlier), bytes);
        const QByteArray done = QFile::encodeName(g.done);
        ASSERT_LT(done.size(), int(sizeof openedFolder));
        std::strcpy(openedFolder, done.constData());
        opensInFolder = 0;
        hot_test::openWatcher = noteOpen;
        Files::restoreTaken(g.in, Files::temporaryTag(g.in), g.done, false, nullptr, g.error,
                            g.processed);
        hot_test::openWatcher = nullptr;
        EXPECT_EQ(opensInFolder.load(), c.opens);
        EXPECT_EQ(Folders::files(g.in), c.filed ? QStringList() : QStringList({name}));
        EXPECT_TRUE(Folders::hidden(g.in).isEmpty());
        EXPECT_EQ(Folders::files(g.done).size(), others + 1 + (c.filed ? 1 : 0));
        EXPECT_EQ(fixtures::readFile(second), bytes);
    }
}

TEST_F(HotfolderTakenFilesTest, LongNamesAreConvertedAndFiledUnderTheirExactNames)
{
    const QStringList names = caseNames();
    int seed = 0;
    for (const QString &name : qAsConst(names))
        ASSERT_TRUE(hot_test::writeRgb(f.in + QLatin1Char('/') + name, 8 + seed++, 6, 8));
    // A file that is no image, of the longest name.
    const QString bad = nameOf(255, QStringLiteral("z"));
    fixtures::writeFile(f.in + QLatin1Char('/') + bad, "not an image at all");

    WorkerRun worker(R(), f);
    ASSERT_TRUE(waitFor([&] { return worker.succeeded.size() >= names.size() &&
                                     !worker.errors.isEmpty(); },
                        300000));
    worker.stop();

    QStringList expected = names;
    expected.sort();
    EXPECT_EQ(worker.errors, QStringList({bad}));
    EXPECT_EQ(Folders::files(f.done), expected);
    EXPECT_EQ(Folders::files(f.error), QStringList({bad}));
    EXPECT_TRUE(Folders::files(f.in).isEmpty());
    EXPECT_TRUE(Folders::hidden(f.in).isEmpty());
    // Each a TIFF result under the source's name.
    EXPECT_EQ(Folders::files(f.processed), expected);
    for (const QString &name : qAsConst(names))
        EXPECT_TRUE(hot_test::readTiff(f.processed + QLatin1Char('/') + name).stripsRead);
    EXPECT_TRUE(Folders::hidden(f.processed).isEmpty());
}

TEST_F(HotfolderTakenFilesTest, ADoneFolderThatRefusesModesGetsTheFileWhole)
{
    const OtherFileSystem other(f.in);
    if (!doneElsewhere(other))
        GTEST_SKIP() << "no second file system: " << other.why().toStdString();
    ASSERT_TRUE(hot_test::writeRgb(f.in + QStringLiteral("/p.tif"), 30, 20, 8));
    const QByteArray bytes = fixtures::readFile(f.in + QStringLiteral("/p.tif"));
    refusedModes = 0;
    refuseModes = true;
    WorkerRun worker(R(), f);
    ASSERT_TRUE(waitFor([&] { return !worker.succeeded.isEmpty() || !worker.errors.isEmpty(); },
                        60000));
    worker.stop();
    refuseModes = false;
    EXPECT_GT(refusedModes.load(), 0);
    EXPECT_EQ(worker.succeeded, QStringList({"p.tif"}));
    EXPECT_TRUE(worker.errors.isEmpty());
    EXPECT_EQ(fixtures::readFile(f.done + QStringLiteral("/p.tif")), bytes);
    EXPECT_TRUE(Folders::hidden(f.done).isEmpty());
    EXPECT_TRUE(Folders::files(f.in).isEmpty());
}

TEST_F(HotfolderTakenFilesTest, AChangeOfMetadataAloneGivesOneResult)
{
    enum Change { sameMode, rewrittenTimeKept, attribute };
    struct Case
    {
        const char *what;
        Change change;
        bool changed;
    } cases[] = {{"chmod to the same mode", sameMode, false},
                 {"rewritten, its size and time kept", rewrittenTimeKept, true},
                 {"an extended attribute", attribute, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Folders g;
        const QString source = g.in + QStringLiteral("/m.tif");
        ASSERT_TRUE(hot_test::writeRgb(source, 40, 30, 8));
        QByteArray rewritten = fixtures::readFile(source);
        // A pixel of the middle of the image.
        rewritten[rewritten.size() / 2] = char(rewritten.at(rewritten.size() / 2) ^ 0x55);
        std::atomic<int> conversions(0);
        std::atomic<bool> applied(false);
        QStringList changed;
        WorkerRun worker(R(), g, [&](kVR_Tarvel_HotfolderWorker *w) {
            w->setConversionHook([&](const QString &path) {
                if (conversions++ != 0)
                    return;
                const QByteArray file = QFile::encodeName(path);
                struct stat st;
                ::stat(file.constData(), &st);
                if (c.change == sameMode) {
                    applied = ::chmod(file.constData(), st.st_mode & 07777) == 0;
                } else if (c.change == attribute) {
                    applied = ::setxattr(file.constData(), "user.sync-state", "1", 1, 0) == 0;
                } else {
                    fixtures::writeFile(path, rewritten);
                    const struct timespec times[2] = {st.st_atim, st.st_mtim};
                    applied = ::utimensat(AT_FDCWD, file.constData(), times, 0) == 0;
                }
            });
        });
        QObject::connect(worker.worker, &kVR_Tarvel_HotfolderWorker::changedMeanwhile, &worker,
                         [&](const QString &n) { changed << n; });
        ASSERT_TRUE(waitFor([&] { return !worker.succeeded.isEmpty(); }, 60000));
        worker.stop();
        if (!applied && c.change == attribute)
            GTEST_SKIP() << "the file system takes no user attributes";
        ASSERT_TRUE(applied);
        EXPECT_EQ(worker.succeeded, QStringList({"m.tif"}));
        EXPECT_EQ(Folders::files(g.processed), QStringList({"m.tif"}));
        EXPECT_EQ(Folders::files(g.done), QStringList({"m.tif"}));
        EXPECT_EQ(changed.size(), c.changed ? 1 : 0);
        EXPECT_EQ(conversions.load(), c.changed ? 2 : 1);
        if (c.changed)
            EXPECT_EQ(fixtures::readFile(g.done + QStringLiteral("/m.tif")), rewritten);
    }
}

TEST_F(HotfolderTakenFilesTest, AStopDuringASlowCopyAcrossFileSystemsLeavesTheSourceInPlace)
{
    const OtherFileSystem other(f.in);
    if (!doneElsewhere(other))
        GTEST_SKIP() << "no second file system: " << other.why().toStdString();
    const QString name = nameOf(250, QStringLiteral("s"));
    const QString source = f.in + QLatin1Char('/') + name;
    ASSERT_TRUE(hot_test::writeRgb(source, 900, 700, 16)); // several parts of a copy
    const QByteArray bytes = fixtures::readFile(source);
    std::atomic<bool> copying(false);
    std::atomic<int> parts(0);
    WorkerRun worker(R(), f, [&](kVR_Tarvel_HotfolderWorker *w) {
        // The copy stalls after its first part until the stop.
        w->setFilingHook([&, w](Stage stage, const QString &) {
            if (stage != Stage::copying || parts++ == 0)
                return;
            copying = true;
            while (!w->isCancelled())
                QThread::msleep(2);
        });
    });
    ASSERT_TRUE(waitFor([&] { return copying.load(); }, 60000));
    // The hidden copy is in the done folder, the source taken.
    EXPECT_TRUE(Folders::files(f.in).isEmpty());
    EXPECT_FALSE(Folders::hidden(f.done).isEmpty());
    worker.stop();
    EXPECT_TRUE(worker.succeeded.isEmpty());
    EXPECT_TRUE(worker.errors.isEmpty());
    EXPECT_EQ(Folders::files(f.in), QStringList({name}));
    EXPECT_EQ(fixtures::readFile(source), bytes);
    EXPECT_TRUE(Folders::hidden(f.in).isEmpty());
    EXPECT_TRUE(Folders::files(f.done).isEmpty());
    EXPECT_TRUE(Folders::hidden(f.done).isEmpty());
    // Converted once when it is taken again: no result of the stopped run.
    EXPECT_TRUE(Folders::files(f.processed).isEmpty());
}

TEST_F(HotfolderTakenFilesTest, TakenSourcesGoBackAtStartAndOnRemovalWhileTheHotFolderIsOff)
{
    const QString tag = Files::temporaryTag(f.in);
    const QString name = nameOf(250, QStringLiteral("\xc3\xb6"));
    const QString source = f.in + QLatin1Char('/') + name;
    fixtures::writeFile(source, "a photo");
    for (const char *when : {"at start", "on removal"}) {
        SCOPED_TRACE(when);
        // What a killed run left: the source taken, a temporary.
        take(source, tag);
        QString temporary;
        ::close(kVR_Tarvel_createTemporaryBeside(f.processed + QStringLiteral("/x.tif"), tag,
                                                 &temporary));
        ASSERT_TRUE(Folders::files(f.in).isEmpty());
        kVR_Tarvel_HotfolderList list(nullptr);
        if (std::string(when) == "on removal") {
            // Added while the folder was served elsewhere: left alone then.
            QLockFile lock(Files::folderLockPath(f.in));
            ASSERT_TRUE(lock.tryLock(0));
            list.append(R(), f.in, f.processed, f.done, f.error, QStringLiteral("n"));
            ASSERT_TRUE(list.waitForTidying(60000));
            ASSERT_TRUE(Folders::files(f.in).isEmpty());
            lock.unlock();
            list.removeItem(list.lastId());
        } else {
            list.append(R(), f.in, f.processed, f.done, f.error, QStringLiteral("n"));
        }
        ASSERT_TRUE(list.waitForTidying(60000));
        EXPECT_FALSE(list.isItemActive(1));
        EXPECT_EQ(Folders::files(f.in), QStringList({name}));
        EXPECT_EQ(fixtures::readFile(source), QByteArray("a photo"));
        EXPECT_TRUE(Folders::hidden(f.in).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(temporary));
    }
}

TEST_F(HotfolderTakenFilesTest, OneWorkerServesAnInputFolderAtATime)
{
    ASSERT_TRUE(hot_test::writeRgb(f.in + QStringLiteral("/a.tif"), 30, 20, 8));
    std::atomic<bool> inConversion(false);
    std::atomic<bool> release(false);
    auto first = std::make_unique<WorkerRun>(R(), f, [&](kVR_Tarvel_HotfolderWorker *w) {
        w->setConversionHook([&, w](const QString &) {
            inConversion = true;
            while (!release.load() && !w->isCancelled())
                QThread::msleep(2);
        });
    });
    ASSERT_TRUE(waitFor([&] { return inConversion.load(); }, 60000));
    // The hot folder removed and added again, or a second program: a second
    // worker on the folder while the first converts.
    QList<bool> busy;
    WorkerRun second(R(), f, [&](kVR_Tarvel_HotfolderWorker *w) {
        QObject::connect(w, &kVR_Tarvel_HotfolderWorker::inputFolderBusy, &second,
                         [&](bool b) { busy << b; });
    });
    ASSERT_TRUE(waitFor([&] { return !busy.isEmpty(); }, 60000));
    EXPECT_EQ(busy, QList<bool>({true}));
    // The first one's hidden result and taken source are its own.
    release = true;
    ASSERT_TRUE(waitFor([&] { return !first->succeeded.isEmpty(); }, 60000));
    EXPECT_TRUE(second.processing.isEmpty());
    first->stop();
    ASSERT_TRUE(waitFor([&] { return busy.size() == 2; }, 60000));
    EXPECT_EQ(busy, QList<bool>({true, false}));
    ASSERT_TRUE(hot_test::writeRgb(f.in + QStringLiteral("/b.tif"), 30, 20, 8));
    ASSERT_TRUE(waitFor([&] { return !second.succeeded.isEmpty(); }, 60000));
    second.stop();
    EXPECT_EQ(first->processing, QStringList({"a.tif"}));
    EXPECT_EQ(second.processing, QStringList({"b.tif"}));
    EXPECT_EQ(Folders::files(f.processed), QStringList({"a.tif", "b.tif"}));
    EXPECT_EQ(Folders::files(f.done), QStringList({"a.tif", "b.tif"}));
    EXPECT_TRUE(Folders::hidden(f.in).isEmpty());
}

TEST_F(HotfolderTakenFilesTest, AFolderOnAShareThatStoppedAnsweringHoldsUpNoOtherHotFolder)
{
    // One hot folder's input is on a share that stopped answering: its
    // worker waits in the kernel while it makes the folder's lock. Another
    // hot folder of the program, on a local disk, serves its files
    // meanwhile; once the share is let go of, both stop.
    HungShare share;
    if (share.path().isEmpty())
        GTEST_SKIP() << "no hung share can be had: " << share.why().toStdString();
    Folders hungFolders;
    hungFolders.in = share.path();
    const QSet<QString> before = threadIds();
    auto hung = std::make_unique<WorkerRun>(R(), hungFolders);
    const QSet<QString> hungThreads = threadIds() - before;
    const bool waiting =
        waitFor([&] { return waitsOnADisk(hungThreads); }, tarvel_test::watchdogMs);
    ASSERT_TRUE(hot_test::writeRgb(f.in + QStringLiteral("/a.tif"), 30, 20, 8));
    auto other = std::make_unique<WorkerRun>(R(), f);
    const bool served =
        waiting && waitFor([&] { return !other->succeeded.isEmpty(); }, tarvel_test::watchdogMs);
    share.release();
    other->stop();
    hung->stop();
    ASSERT_TRUE(waiting);
    EXPECT_TRUE(served);
    EXPECT_EQ(other->succeeded, QStringList({"a.tif"}));
    EXPECT_TRUE(hung->processing.isEmpty());
    EXPECT_EQ(Folders::files(f.done), QStringList({"a.tif"}));
    EXPECT_FALSE(QFileInfo::exists(Files::folderLockPath(f.in)));
}

TEST_F(HotfolderTakenFilesTest, AnInputFolderRemovedOrRenamedWhileServedIsServedWithItsLockOnceBack)
{
    // The folder goes while its hot folder is on, removed or renamed, and a
    // folder of its name comes back: the row says the lock cannot be made
    // meanwhile, and once the folder is back the worker serves it under its
    // own lock again, so that no second server takes it; a renamed folder
    // keeps no lock of it. A folder that comes back as a copy of the folder
    // served, its lock file and all, is served too: that lock names this
    // program but is none of its locks.
    using W = kVR_Tarvel_HotfolderWorker;
    enum Gone { removed, renamed, copiedBack };
    for (const Gone gone : {removed, renamed, copiedBack}) {
        SCOPED_TRACE(gone == removed ? "removed" : gone == renamed ? "renamed" : "copied back");
        const bool renamed = gone != removed;
        Folders g;
        g.processed = g.root + QStringLiteral("/processed");
        g.done = g.root + QStringLiteral("/done");
        g.error = g.root + QStringLiteral("/error");
        for (const QString &folder : {g.processed, g.done, g.error})
            QDir().mkpath(folder);
        const QString lockPath = Files::folderLockPath(g.in);
        const QString aside = g.root + QStringLiteral("/Hot-renamed");
        QList<int> blocked;
        QList<bool> busy;
        WorkerRun run(R(), g, [&](W *w) {
            QObject::connect(w, &W::inputFolderLockBlocked, &run,
                             [&](int why, const QString &, const QString &, int code) {
                                 if (why == W::lockCannotBeMade)
                                     blocked << code;
                             });
            QObject::connect(w, &W::inputFolderBusy, &run, [&](bool b) { busy << b; });
        });
        ASSERT_TRUE(hot_test::waitForPasses(run, 1));
        ASSERT_TRUE(QFileInfo::exists(lockPath));
        const QByteArray lockContent = fixtures::readFile(lockPath);
        if (renamed) {
            ASSERT_TRUE(QDir().rename(g.in, aside));
        } else {
            ASSERT_TRUE(QDir(g.in).removeRecursively());
        }
        EXPECT_TRUE(waitFor([&] { return !blocked.isEmpty(); }, 20000));
        EXPECT_EQ(blocked.value(0), ENOENT);
        EXPECT_FALSE(QFileInfo::exists(aside + QStringLiteral("/.tarvel-hotfolder.lock")));
        if (gone == copiedBack) {
            // The copy made beside, then renamed into place.
            const QString copy = g.root + QStringLiteral("/Hot-copy");
            ASSERT_TRUE(QDir().mkpath(copy));
            fixtures::writeFile(Files::folderLockPath(copy), lockContent);
            ASSERT_TRUE(QDir().rename(copy, g.in));
        } else {
            ASSERT_TRUE(QDir().mkpath(g.in));
        }
        // Served again under a lock of its own.
        EXPECT_TRUE(waitFor([&] { return !busy.isEmpty(); }, 20000));
        EXPECT_TRUE(QFileInfo::exists(lockPath));
        Files::FolderLock other(g.in);
        EXPECT_EQ(other.tryLock(), Files::FolderLock::State::heldHere);
        ASSERT_TRUE(hot_test::writeRgb(g.in + QStringLiteral("/a.tif"), 30, 20, 8));
        ASSERT_TRUE(waitFor([&] { return run.succeeded.contains(QStringLiteral("a.tif")); },
                            60000));
        run.stop();
        EXPECT_EQ(busy, QList<bool>({false}));
        EXPECT_EQ(Folders::files(g.done), QStringList({"a.tif"}));
        EXPECT_TRUE(Folders::hidden(g.in).isEmpty()) << qPrintable(Folders::hidden(g.in).join(' '));
        if (renamed) {
            EXPECT_TRUE(Folders::hidden(aside).isEmpty());
        }
    }
}

// Not run by itself: a second program that serves the folder the next test
// names, until it is killed.
TEST(HotfolderSecondProgram, DISABLED_Child)
{
    const QString in = qEnvironmentVariable("TARVEL_HOT_CHILD_IN");
    ASSERT_FALSE(in.isEmpty());
    QLockFile lock(Files::folderLockPath(in));
    lock.setStaleLockTime(0);
    ASSERT_TRUE(lock.tryLock(0));
    std::fputs("serving\n", stdout);
    std::fflush(stdout);
    for (;;)
        ::pause();
}

TEST_F(HotfolderTakenFilesTest, ASecondProgramKeepsOffAServedFolderUntilTheFirstIsKilled)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TARVEL_HOT_CHILD_IN"), f.in);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=HotfolderSecondProgram.DISABLED_Child"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted(tarvel_test::watchdogMs));
    ASSERT_TRUE(waitFor([&] { return child.readAllStandardOutput().contains("serving") ||
                                     child.state() == QProcess::NotRunning; },
                        60000) &&
                child.state() == QProcess::Running);
    ASSERT_TRUE(hot_test::writeRgb(f.in + QStringLiteral("/c.tif"), 30, 20, 8));
    QList<bool> busy;
    WorkerRun worker(R(), f, [&](kVR_Tarvel_HotfolderWorker *w) {
        QObject::connect(w, &kVR_Tarvel_HotfolderWorker::inputFolderBusy, &worker,
                         [&](bool b) { busy << b; });
    });
    ASSERT_TRUE(waitFor([&] { return !busy.isEmpty(); }, 60000));
    EXPECT_TRUE(worker.processing.isEmpty());
    EXPECT_EQ(Folders::files(f.in), QStringList({"c.tif"}));
    child.kill();
    child.waitForFinished(tarvel_test::watchdogMs);
    // The lock of a program that was killed is taken over.
    ASSERT_TRUE(waitFor([&] { return !worker.succeeded.isEmpty(); }, 60000));
    worker.stop();
    EXPECT_EQ(busy, QList<bool>({true, false}));
    EXPECT_EQ(worker.succeeded, QStringList({"c.tif"}));
    EXPECT_TRUE(Folders::hidden(f.in).isEmpty());
}

TEST_F(HotfolderTakenFilesTest, AFileWhoseNameIsNotUtf8IsToldOnceAndLeftAlone)
{
    const QByteArray raw = QFile::encodeName(f.in) + "/\xff\xfe photo.tif";
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "bytes", 5), 5);
    ::close(fd);
    ASSERT_TRUE(hot_test::writeRgb(f.in + QStringLiteral("/d.tif"), 30, 20, 8));
    QStringList told;
    WorkerRun worker(R(), f, [&](kVR_Tarvel_HotfolderWorker *w) {
        QObject::connect(w, &kVR_Tarvel_HotfolderWorker::nameNotUsable, &worker,
                         [&](const QString &n) { told << n; });
    });
    // Told before the other file is converted, and once.
    ASSERT_TRUE(waitFor([&] { return !worker.succeeded.isEmpty(); }, 60000));
    worker.stop();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().endsWith(QLatin1String(" photo.tif")));
    struct stat st;
    EXPECT_EQ(::stat(raw.constData(), &st), 0);
    ::unlink(raw.constData());
}

// The hot folder on the disks and copies of a real drop folder: a disk that
// dates a renamed file (FAT through FUSE) and numbers its files anew when
// mounted again, a network share whose rename cannot refuse to replace
// (NFS) killed right after a hard link, a lock left empty, a copy that
// pauses with done and error on another disk, a name ending in a dot, and
// the reason of every file filed as failed. The disks are the local one
// seen through a preloaded library, in a child process of this test.
#include "HotfolderTestSupport.h"

#include "app/kVR_Tarvel_HotfolderFiles.h"
#include "imagefiles/Image.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QSysInfo>
#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <iostream>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using hot_test::Folders;
using hot_test::OtherFileSystem;
using hot_test::WorkerRun;
using hot_test::waitFor;
namespace Files = kVR_Tarvel_HotfolderFiles;
typedef kVR_Tarvel_ImageParameter R;
typedef kVR_Tarvel_HotfolderWorker W;
typedef Files::FolderLock::State LockState;

namespace {

class HotfolderDisksTest : public ::testing::Test
{
protected:
    void SetUp() override { hot_test::setUpProfiles(f.root); }
    void TearDown() override { kVR_Tarvel_Settings::destroyInstance(); }

    // Runs this test program's child test with env (and the file system
    // library preloaded); its exit status. A child killed by itself is a
    // crash.
    static QProcess::ExitStatus runChild(const QMap<QString, QString> &env, int *exitCode)
    {
        QProcess child;
        child.setProcessEnvironment(hot_test::shimmedEnvironment(env));
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=HotfolderOnDisks.DISABLED_Child"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        if (!child.waitForStarted(60000) || !child.waitForFinished(200000)) {
            child.kill();
            child.waitForFinished();
            *exitCode = -1;
            return QProcess::CrashExit;
        }
        *exitCode = child.exitCode();
        return child.exitStatus();
    }

    QMap<QString, QString> childEnv() const
    {
        return {{QStringLiteral("TARVEL_HOT_CHILD_ROOT"), f.root},
                {QStringLiteral("TARVEL_HOT_CHILD_DONE"), f.done},
                {QStringLiteral("TARVEL_HOT_CHILD_ERROR"), f.error},
                {QStringLiteral("TARVEL_HOT_CHILD_LOG"), f.root + QStringLiteral("/child.log")},
                {QStringLiteral("TARVEL_SHIM_LOG"), f.root + QStringLiteral("/shim.log")}};
    }

    // The four folders empty again, and no child's log nor the library's.
    void emptyFolders()
    {
        for (const QString &folder : {f.in, f.processed, f.done, f.error}) {
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
        }
        QFile::remove(f.root + QStringLiteral("/child.log"));
        QFile::remove(f.root + QStringLiteral("/shim.log"));
    }

    // The lines the children logged.
    QStringList childLog() const
    {
        return QString::fromUtf8(fixtures::readFile(f.root + QStringLiteral("/child.log")))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Whether the file system library did what (its log's word) to a path
    // below folder: the children met the disk the test meant.
    bool shimDid(const char *what, const QString &folder) const
    {
        const QStringList lines =
            QString::fromUtf8(fixtures::readFile(f.root + QStringLiteral("/shim.log")))
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QString prefix = QLatin1String(what) + QLatin1Char(' ') + folder;
        return std::any_of(lines.begin(), lines.end(), [&](const QString &line) {
            return line == prefix || line.startsWith(prefix + QLatin1Char('/'));
        });
    }

    static void setModified(const QString &path, qint64 secondsFromNow)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(secondsFromNow),
                                     QFileDevice::FileModificationTime));
    }

    // What a remount of a disk that numbers its files anew does to path: the
    // same bytes, another inode and another time.
    static void renumber(const QString &path)
    {
        const QString copy = path + QStringLiteral(".renumbered");
        const QByteArray bytes = fixtures::readFile(path);
        fixtures::writeFile(copy, bytes);
        setModified(copy, -3600);
        ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()),
                  0);
    }

    Folders f;
};

// A JPEG of w x h pixels of noise.
QByteArray jpegBytes(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 11) & 255, (x * y) & 255, (x ^ y) & 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

} // namespace

// Not run by itself: a worker run by the tests below in a child process,
// with the file system library preloaded. It serves TARVEL_HOT_CHILD_ROOT's
// hot folder until the names of TARVEL_HOT_CHILD_UNTIL are filed (or have
// failed) and the input folder holds no visible file (with
// TARVEL_HOT_CHILD_ANY_INPUT set, whatever it holds), or kills itself
// (SIGKILL) at the filing step TARVEL_HOT_CHILD_STAGE. It logs the rows'
// signals.
TEST(HotfolderOnDisks, DISABLED_Child)
{
    const QString root = qEnvironmentVariable("TARVEL_HOT_CHILD_ROOT");
    ASSERT_FALSE(root.isEmpty());
    const int stage =
        qEnvironmentVariableIsSet("TARVEL_HOT_CHILD_STAGE")
            ? qEnvironmentVariableIntValue("TARVEL_HOT_CHILD_STAGE")
            : -1;
    const QStringList until = qEnvironmentVariable("TARVEL_HOT_CHILD_UNTIL")
                                  .split(QLatin1Char(','), Qt::SkipEmptyParts);
    QTemporaryDir profiles;
    hot_test::setUpProfiles(profiles.path());
    Folders f;
    f.in = root + QStringLiteral("/Hot");
    f.processed = f.in + QStringLiteral("/processed");
    f.done = qEnvironmentVariable("TARVEL_HOT_CHILD_DONE");
    f.error = qEnvironmentVariable("TARVEL_HOT_CHILD_ERROR");
    QFile log(qEnvironmentVariable("TARVEL_HOT_CHILD_LOG"));
    ASSERT_TRUE(log.open(QIODevice::Append));
    const auto note = [&log](const QString &line) {
        log.write(line.toUtf8() + '\n');
        log.flush();
    };
    QStringList filed;
    WorkerRun run(R(), f, [&](W *w) {
        w->setQuietTimes(0, 0);
        w->setFilingHook([stage](W::FilingStage s, const QString &) {
            if (int(s) == stage)
                ::raise(SIGKILL);
        });
        QObject::connect(w, &W::succeeded, w, [&](const QString &n) { note("succeeded " + n); },
                         Qt::DirectConnection);
        QObject::connect(w, &W::failedBecause, w,
                         [&](const QString &n, int code) {
                             note("failedBecause " + n + ' ' + QString::number(code));
                         },
                         Qt::DirectConnection);
        QObject::connect(w, &W::notConverted, w,
                         [&](const QString &n, int reason) {
                             note("notConverted " + n + ' ' + QString::number(reason));
                         },
                         Qt::DirectConnection);
    });
    QObject::connect(run.worker, &W::succeeded, &run, [&](const QString &n) { filed << n; });
    QObject::connect(run.worker, &W::error, &run, [&](const QString &n) { filed << n; });
    // A child that is to kill itself runs until it does.
    const bool killed =
        stage >= 0 || !qEnvironmentVariableIsEmpty("TARVEL_SHIM_KILL_AFTER_LINK");
    ASSERT_TRUE(waitFor(
        [&] {
            if (killed)
                return false;
            for (const QString &name : until)
                if (!filed.contains(name))
                    return false;
            return qEnvironmentVariableIsSet("TARVEL_HOT_CHILD_ANY_INPUT") ||
                   Folders::files(f.in).isEmpty();
        },
        120000));
    run.stop();
}

TEST_F(HotfolderDisksTest, ADiskThatDatesRenamedFilesGetsOneResultPerSource)
{
    const QStringList names = {"a.tif", "b.tif", "c.tif"};
    for (const QString &name : names)
        ASSERT_TRUE(hot_test::writeRgb(f.in + QLatin1Char('/') + name, 40, 30, 8));
    QMap<QString, QString> env = childEnv();
    env.insert(QStringLiteral("TARVEL_SHIM_DATE_RENAMES"), QStringLiteral("1"));
    env.insert(QStringLiteral("TARVEL_HOT_CHILD_UNTIL"), names.join(QLatin1Char(',')));
    int code = 0;
    ASSERT_EQ(runChild(env, &code), QProcess::NormalExit);
    ASSERT_EQ(code, 0);
    EXPECT_TRUE(shimDid("dated", f.in));
    EXPECT_EQ(Folders::files(f.processed), names);
    EXPECT_EQ(Folders::files(f.done), names);
    EXPECT_TRUE(Folders::files(f.error).isEmpty());
    EXPECT_TRUE(Folders::hidden(f.in).isEmpty());
    EXPECT_TRUE(Folders::hidden(f.processed).isEmpty());
}

TEST_F(HotfolderDisksTest, AKillAfterTheCommitAndARemountThatRenumbersConvertNothingAgain)
{
    ASSERT_TRUE(hot_test::writeRgb(f.in + QStringLiteral("/s.tif"), 300, 200, 16));
    QMap<QString, QString> env = childEnv();
    env.insert(QStringLiteral("TARVEL_SHIM_DATE_RENAMES"), QStringLiteral("1"));
    env.insert(QStringLiteral("TARVEL_HOT_CHILD_STAGE"),
               QString::number(int(W::FilingStage::committed)));
    int code = 0;
    ASSERT_EQ(runChild(env, &code), QProcess::CrashExit);
    EXPECT_TRUE(shimDid("dated", f.in));
    ASSERT_EQ(Folders::files(f.processed), QStringList({"s.tif"}));
    ASSERT_TRUE(Folders::files(f.in).isEmpty());
    // Mounted again: the result and the taken source have other numbers and
    // times, their bytes are the same.
    renumber(f.processed + QStringLiteral("/s.tif"));
    for (const QString &hidden : Folders::hidden(f.in)) {
        if (hidden.endsWith(QLatin1String(".taken")))
            renumber(f.in + QLatin1Char('/') + hidden);
    }
    ASSERT_TRUE(hot_test::writeRgb(f.in + QStringLiteral("/m.tif"), 10, 10, 8));
    env.remove(QStringLiteral("TARVEL_HOT_CHILD_STAGE"));
    env.insert(QStringLiteral("TARVEL_HOT_CHILD_UNTIL"), QStringLiteral("m.tif"));
    ASSERT_EQ(runChild(env, &code), QProcess::NormalExit);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(Folders::files(f.processed), QStringList({"m.tif", "s.tif"}));
    EXPECT_EQ(Folders::files(f.done), QStringList({"m.tif", "s.tif"}));
    EXPECT_TRUE(Folders::hidden(f.in).isEmpty());
    EXPECT_FALSE(childLog().contains(QStringLiteral("succeeded s.tif")));
}

TEST_F(HotfolderDisksTest, AResultWhoseSourceCouldNotBeFiledIsFiledAtTheNextStartNotMadeAgain)
{
    // The done folder refuses the source (read-only) while it converts, and
    // still at the next start: the source waits, converted once, and its
    // row says why; once done takes files again, the next start files it.
    // On the same disk as the input folder (a rename), and on another (a
    // copy).
    OtherFileSystem other(f.root);
    QStringList doneFolders = {f.done};
    if (!other.path().isEmpty())
        doneFolders << other.path() + QStringLiteral("/done");
    else
        std::cout << "no second file system: " << other.why().toStdString() << "\n";
    const QString readOnly = QString::number(EROFS);
    for (const QString &done : doneFolders) {
        SCOPED_TRACE(done.toStdString());
        f.done = done;
        emptyFolders();
        const QString source = f.in + QStringLiteral("/photo.tif");
        ASSERT_TRUE(hot_test::writeRgb(source, 60, 40, 16));
        const QByteArray content = fixtures::readFile(source);
        QMap<QString, QString> env = childEnv();
        env.insert(QStringLiteral("TARVEL_SHIM_READ_ONLY_UNDER"), f.done);
        env.insert(QStringLiteral("TARVEL_HOT_CHILD_UNTIL"), QStringLiteral("photo.tif"));
        env.insert(QStringLiteral("TARVEL_HOT_CHILD_ANY_INPUT"), QStringLiteral("1"));
        int code = 0;
        ASSERT_EQ(runChild(env, &code), QProcess::NormalExit);
        ASSERT_EQ(code, 0);
        EXPECT_EQ(childLog(), QStringList({"failedBecause photo.tif " + readOnly}));
        EXPECT_TRUE(shimDid("read-only", f.done));
        EXPECT_EQ(Folders::files(f.processed), QStringList({"photo.tif"}));
        EXPECT_EQ(Folders::files(f.in), QStringList({"photo.tif"}));
        EXPECT_TRUE(Folders::files(f.done).isEmpty());
        // Still read-only at the next start: a file dropped later is
        // converted in a pass that would take the waiting source too.
        QFile::remove(f.root + QStringLiteral("/child.log"));
        ASSERT_TRUE(hot_test::writeRgb(f.in + QStringLiteral("/m.tif"), 10, 10, 8));
        env.insert(QStringLiteral("TARVEL_HOT_CHILD_UNTIL"), QStringLiteral("photo.tif,m.tif"));
        ASSERT_EQ(runChild(env, &code), QProcess::NormalExit);
        ASSERT_EQ(code, 0);
        EXPECT_EQ(childLog(), QStringList({"failedBecause photo.tif " + readOnly,
                                           "failedBecause m.tif " + readOnly}));
        EXPECT_EQ(Folders::files(f.processed), QStringList({"m.tif", "photo.tif"}));
        EXPECT_EQ(Folders::files(f.in), QStringList({"m.tif", "photo.tif"}));
        // Writable again.
        env.remove(QStringLiteral("TARVEL_SHIM_READ_ONLY_UNDER"));
        env.remove(QStringLiteral("TARVEL_HOT_CHILD_ANY_INPUT"));
        ASSERT_TRUE(hot_test::writeRgb(f.in + QStringLiteral("/n.tif"), 10, 10, 8));
        env.insert(QStringLiteral("TARVEL_HOT_CHILD_UNTIL"), QStringLiteral("n.tif"));
        ASSERT_EQ(runChild(env, &code), QProcess::NormalExit);
        ASSERT_EQ(code, 0);
        EXPECT_EQ(Folders::files(f.processed), QStringList({"m.tif", "n.tif", "photo.tif"}));
        EXPECT_EQ(Folders::files(f.done), QStringList({"m.tif", "n.tif", "photo.tif"}));
        EXPECT_EQ(fixtures::readFile(f.done + QStringLiteral("/photo.tif")), content);
        EXPECT_FALSE(childLog().contains(QStringLiteral("succeeded photo.tif")));
        EXPECT_FALSE(childLog().contains(QStringLiteral("succeeded m.tif")));
        EXPECT_TRUE(Folders::files(f.in).isEmpty());
        EXPECT_TRUE(Folders::hidden(f.in).isEmpty()) << qPrintable(Folders::hidden(f.in).join(' '));
        EXPECT_TRUE(Folders::hidden(f.done).isEmpty());
    }
}

TEST_F(HotfolderDisksTest, AnInputOnADiskThatRefusesTruncationFilesOnceIntoAnotherDisk)
{
    // FAT through FUSE: renamed files dated anew, no truncation of a file,
    // not even to its own size; done on another disk, so the source is
    // copied there and its record names the copy first.
    OtherFileSystem other(f.root);
    if (other.path().isEmpty())
        GTEST_SKIP() << "no second file system: " << other.why().toStdString();
    f.done = other.path() + QStringLiteral("/done");
    QDir().mkpath(f.done);
    const QStringList names = {"a.tif", "b.tif"};
    for (const QString &name : names)
        ASSERT_TRUE(hot_test::writeRgb(f.in + QLatin1Char('/') + name, 40, 30, 8));
    QMap<QString, QString> env = childEnv();
    env.insert(QStringLiteral("TARVEL_SHIM_DATE_RENAMES"), QStringLiteral("1"));
    env.insert(QStringLiteral("TARVEL_SHIM_NO_TRUNCATE_UNDER"), f.in);
    env.insert(QStringLiteral("TARVEL_HOT_CHILD_UNTIL"), names.join(QLatin1Char(',')));
    int code = 0;
    ASSERT_EQ(runChild(env, &code), QProcess::NormalExit);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(childLog(), QStringList({"succeeded a.tif", "succeeded b.tif"}));
    // Records were written in place there, and nothing was truncated.
    EXPECT_TRUE(shimDid("dated", f.in));
    EXPECT_TRUE(shimDid("written-in-place", f.in));
    EXPECT_FALSE(shimDid("truncation-refused", f.in));
    EXPECT_EQ(Folders::files(f.processed), names);
    EXPECT_EQ(Folders::files(f.done), names);
    EXPECT_TRUE(Folders::hidden(f.in).isEmpty());
    EXPECT_TRUE(Folders::hidden(f.done).isEmpty());
}

TEST_F(HotfolderDisksTest, ANetworkShareKilledRightAfterAHardLinkKeepsOneName)
{
    struct LinkCase
    {
        const char *what;
        const char *linkTo; // the kill follows the link whose new name holds this
        const char *source;
        bool damaged;
        const char *filedIn; // where the source ends
    };
    const LinkCase cases[] = {
        {"the take", ".taken", "s.tif", false, "done"},
        {"the result's commit", "/processed/", "s.tif", false, "done"},
        {"the filing into done", "/done/", "s.tif", false, "done"},
        {"the filing into error", "/error/", "bad.tif", true, "error"},
        {"the lock", ".tarvel-hotfolder.lock", "s.tif", false, "done"},
    };
    for (const LinkCase &c : cases) {
        SCOPED_TRACE(c.what);
        emptyFolders();
        const QString source = f.in + QLatin1Char('/') + QLatin1String(c.source);
        if (c.damaged) {
            // A TIFF header and nothing readable behind it, written long ago.
            fixtures::writeFile(source, QByteArray("II*\0", 4) + QByteArray(4000, '\x5a'));
            setModified(source, -7200);
        } else {
            ASSERT_TRUE(hot_test::writeRgb(source, 60, 40, 16));
        }
        const QByteArray content = fixtures::readFile(source);
        QMap<QString, QString> env = childEnv();
        env.insert(QStringLiteral("TARVEL_SHIM_NO_RENAME_FLAG"), QStringLiteral("1"));
        env.insert(QStringLiteral("TARVEL_SHIM_KILL_AFTER_LINK"), QLatin1String(c.linkTo));
        int code = 0;
        ASSERT_EQ(runChild(env, &code), QProcess::CrashExit);
        EXPECT_TRUE(shimDid("no-rename-flag", QString()));
        EXPECT_TRUE(shimDid("killed", QString()));
        // Time passes: what the killed run left is old.
        for (const QString &hidden : Folders::hidden(f.in))
            setModified(f.in + QLatin1Char('/') + hidden, -60);
        ASSERT_TRUE(hot_test::writeRgb(f.in + QStringLiteral("/m.tif"), 10, 10, 8));
        env.remove(QStringLiteral("TARVEL_SHIM_KILL_AFTER_LINK"));
        env.insert(QStringLiteral("TARVEL_HOT_CHILD_UNTIL"), QStringLiteral("m.tif"));
        ASSERT_EQ(runChild(env, &code), QProcess::NormalExit);
        ASSERT_EQ(code, 0);
        // One name of the source, in the folder it belongs to.
        const QString filedIn =
            QLatin1String(c.filedIn) == QLatin1String("done") ? f.done : f.error;
        QStringList named;
        for (const QString &folder : {f.in, f.done, f.error})
            for (const QString &name : Folders::files(folder))
                if (fixtures::readFile(folder + QLatin1Char('/') + name) == content)
                    named << folder + QLatin1Char('/') + name;
        EXPECT_EQ(named, QStringList({filedIn + QLatin1Char('/') + QLatin1String(c.source)}));
        const QStringList results = c.damaged ? QStringList({"m.tif"})
                                              : QStringList({"m.tif", "s.tif"});
        EXPECT_EQ(Folders::files(f.processed), results);
        EXPECT_TRUE(Folders::hidden(f.in).isEmpty()) << Folders::hidden(f.in).join(' ').toStdString();
        EXPECT_TRUE(Folders::hidden(f.processed).isEmpty());
        EXPECT_TRUE(Folders::hidden(f.done).isEmpty());
        EXPECT_TRUE(Folders::hidden(f.error).isEmpty());
    }
}

TEST_F(HotfolderDisksTest, ALockLeftEmptyOrCutShortIsWaitedForWhileYoungAndThenTakenOver)
{
    const QString lockPath = Files::folderLockPath(f.in);
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    const QByteArray live = QByteArray::number(qint64(::getpid()));
    struct LockCase
    {
        const char *what;
        QByteArray content;
    };
    const LockCase cases[] = {
        {"empty", QByteArray()},
        {"the id alone", live + '\n'},
        {"a live process without its program", live + "\n\n" + host + '\n'},
        {"neither host nor machine", live + "\ntarvel\n\n\n"},
    };
    for (const LockCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Young (as one being written): waited for, and left in place.
        fixtures::writeFile(lockPath, c.content);
        setModified(lockPath, 3600);
        {
            Files::FolderLock lock(f.in);
            EXPECT_EQ(lock.tryLock(), LockState::heldHere);
        }
        EXPECT_EQ(fixtures::readFile(lockPath), c.content);
        // A few seconds old: taken over.
        setModified(lockPath, -60);
        {
            Files::FolderLock lock(f.in);
            EXPECT_EQ(lock.tryLock(), LockState::held);
            // Written whole, and nothing else left beside it.
            EXPECT_TRUE(fixtures::readFile(lockPath).startsWith(
                QByteArray::number(qint64(::getpid())) + '\n'));
            EXPECT_EQ(Folders::hidden(f.in), QStringList({".tarvel-hotfolder.lock"}));
        }
        EXPECT_FALSE(QFileInfo::exists(lockPath));
    }
    // The worker: a lock left empty stops the folder while it is young, and
    // the folder is served once it is old; the row never names a computer.
    fixtures::writeFile(lockPath, QByteArray());
    setModified(lockPath, 3600);
    ASSERT_TRUE(hot_test::writeRgb(f.in + QStringLiteral("/a.tif"), 10, 10, 8));
    int busy = 0;
    int blocked = 0;
    WorkerRun run(R(), f, [&](W *w) {
        QObject::connect(w, &W::inputFolderBusy, w, [&](bool b) { busy += b ? 1 : 0; },
                         Qt::DirectConnection);
        QObject::connect(w, &W::inputFolderLockBlocked, w, [&](int, QString, QString, int) {
            ++blocked;
        }, Qt::DirectConnection);
    });
    ASSERT_TRUE(waitFor([&] { return busy > 0; }, 60000));
    EXPECT_TRUE(run.processing.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(lockPath));
    setModified(lockPath, -60);
    ASSERT_TRUE(waitFor([&] { return run.succeeded.contains(QStringLiteral("a.tif")); }, 60000));
    run.stop();
    EXPECT_EQ(blocked, 0);
}

TEST_F(HotfolderDisksTest, ALockTemporaryOfAKilledRunGoesOnceOldWhileTheFolderIsServed)
{
    // A run killed while it made the folder's lock leaves the lock's
    // temporary. One the next start finds young (it might be another
    // program's lock being made; here its time is ahead of this clock, as
    // another computer's may be) stays while it is young, and goes while
    // the folder is served once it is old; a file of another name stays.
    const QString temporary = Files::folderLockPath(f.in) + QStringLiteral(".k1ll3d.new");
    fixtures::writeFile(temporary, QByteArray::number(qint64(::getpid())) + '\n');
    setModified(temporary, 3600);
    const QString other = Files::folderLockPath(f.in) + QStringLiteral(".k1ll3d.old");
    fixtures::writeFile(other, "a user's");
    setModified(other, -3600);
    WorkerRun run(R(), f);
    ASSERT_TRUE(hot_test::waitForPasses(run, 1));
    EXPECT_TRUE(Files::pathExists(temporary));
    ASSERT_TRUE(hot_test::waitForPasses(run, 1));
    EXPECT_TRUE(Files::pathExists(temporary));
    setModified(temporary, -60);
    EXPECT_TRUE(waitFor([&] { return !Files::pathExists(temporary); }, 60000));
    EXPECT_TRUE(hot_test::waitForPasses(run, 1));
    EXPECT_EQ(fixtures::readFile(other), QByteArray("a user's"));
    EXPECT_TRUE(QFileInfo::exists(Files::folderLockPath(f.in)));
    run.stop();
    EXPECT_EQ(Folders::hidden(f.in), QStringList({".tarvel-hotfolder.lock.k1ll3d.old"}));
}

TEST_F(HotfolderDisksTest, ALockTemporaryUnderItsNativeLockStaysHoweverOld)
{
    // A lock temporary is judged by its time only when no one holds its
    // native lock: another program making its lock holds it from the
    // temporary's start, and its clock (or a slow disk) may make the
    // temporary look old.
    struct Case
    {
        const char *what;
        bool held;
        bool stays;
    };
    const Case cases[] = {
        {"held by the program making it", true, true},
        {"held by no one", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString temporary = Files::folderLockPath(f.in) + QStringLiteral(".m4k1ng.new");
        fixtures::writeFile(temporary, QByteArray::number(qint64(::getpid())) + '\n');
        setModified(temporary, -3600);
        const int fd = ::open(QFile::encodeName(temporary).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        if (c.held)
            ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        {
            Files::FolderLock lock(f.in);
            EXPECT_EQ(lock.tryLock(), LockState::held);
        }
        EXPECT_EQ(Files::pathExists(temporary), c.stays);
        ::close(fd);
        QFile::remove(temporary);
    }
}

TEST_F(HotfolderDisksTest, ACopyThatPausesIsFiledWholeWithDoneAndErrorOnAnotherDisk)
{
    OtherFileSystem other(f.root);
    if (other.path().isEmpty())
        GTEST_SKIP() << "no second file system: " << other.why().toStdString();
    f.done = other.path() + QStringLiteral("/done");
    f.error = other.path() + QStringLiteral("/error");
    QDir().mkpath(f.done);
    QDir().mkpath(f.error);
    const QByteArray jpeg = jpegBytes(400, 300);
    const QString source = f.in + QStringLiteral("/copy.jpg");
    // The copy writes half the file, then pauses with the file open. A file
    // that failed is filed at once, unless it may still grow: that one
    // waits an hour (the pause, whatever the machine's speed, is shorter).
    QFile writer(source);
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
    ASSERT_EQ(writer.write(jpeg.left(jpeg.size() / 2)), jpeg.size() / 2);
    ASSERT_TRUE(writer.flush());
    std::atomic<int> waiting{0};
    WorkerRun run(R(), f, [&](W *w) {
        w->setQuietTimes(0, 3600000);
        w->setFilingHook([&](W::FilingStage s, const QString &path) {
            if (s == W::FilingStage::waitingAsFailed && path == source)
                ++waiting;
        });
    });
    ASSERT_TRUE(waitFor([&] { return waiting.load() > 0; }, 60000));
    // Passes of the worker go by: a file dropped after the pause began is
    // filed, the paused one stays.
    ASSERT_TRUE(hot_test::writeRgb(f.in + QStringLiteral("/later.tif"), 10, 10, 8));
    ASSERT_TRUE(waitFor([&] { return run.succeeded.contains(QStringLiteral("later.tif")); },
                        60000));
    EXPECT_TRUE(QFileInfo::exists(source));
    EXPECT_TRUE(Folders::files(f.error).isEmpty());
    // The copy goes on and ends: the file is taken again, whole.
    ASSERT_EQ(writer.write(jpeg.mid(jpeg.size() / 2)), jpeg.size() - jpeg.size() / 2);
    writer.close();
    ASSERT_TRUE(waitFor([&] { return run.succeeded.contains(QStringLiteral("copy.jpg")); },
                        60000));
    run.stop();
    EXPECT_EQ(fixtures::readFile(f.done + QStringLiteral("/copy.jpg")), jpeg);
    EXPECT_TRUE(Folders::files(f.error).isEmpty());
    EXPECT_EQ(Folders::files(f.processed), QStringList({"copy.tif", "later.tif"}));
}

TEST_F(HotfolderDisksTest, ASourceWrittenToWhileItIsCopiedToAnotherDiskStaysWhole)
{
    OtherFileSystem other(f.root);
    if (other.path().isEmpty())
        GTEST_SKIP() << "no second file system: " << other.why().toStdString();
    f.error = other.path() + QStringLiteral("/error");
    QDir().mkpath(f.error);
    const QByteArray jpeg = jpegBytes(300, 200);
    const QString source = f.in + QStringLiteral("/late.jpg");
    // Half a JPEG, last written long ago: it fails and is filed at once...
    QFile writer(source);
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
    ASSERT_EQ(writer.write(jpeg.left(jpeg.size() / 2)), jpeg.size() / 2);
    ASSERT_TRUE(writer.flush());
    setModified(source, -7200);
    std::atomic<bool> resumed{false};
    WorkerRun run(R(), f, [&](W *w) {
        w->setQuietTimes(0, 3600000);
        // ...but its writer goes on once its copy is whole on the other disk.
        w->setFilingHook([&](W::FilingStage s, const QString &path) {
            if (s == W::FilingStage::copied && path == source && !resumed.exchange(true)) {
                writer.write(jpeg.mid(jpeg.size() / 2));
                writer.close();
            }
        });
    });
    ASSERT_TRUE(waitFor([&] { return run.succeeded.contains(QStringLiteral("late.jpg")); },
                        60000));
    run.stop();
    EXPECT_TRUE(resumed.load());
    EXPECT_TRUE(Folders::files(f.error).isEmpty());
    EXPECT_EQ(fixtures::readFile(f.done + QStringLiteral("/late.jpg")), jpeg);
    EXPECT_EQ(Folders::files(f.processed), QStringList({"late.tif"}));
}

TEST_F(HotfolderDisksTest, AConvertedSourceWrittenToWhileItIsCopiedLeavesNoRecord)
{
    // Converted, then written to while its copy is made on the done disk: it
    // stays as a new file, converted again once stable, and no record of
    // its first result is left behind, then or after the run.
    OtherFileSystem other(f.root);
    if (other.path().isEmpty())
        GTEST_SKIP() << "no second file system: " << other.why().toStdString();
    f.done = other.path() + QStringLiteral("/done");
    QDir().mkpath(f.done);
    const QByteArray jpeg = jpegBytes(120, 80);
    const QByteArray more = "appended by a writer that went on";
    const QString source = f.in + QStringLiteral("/photo.jpg");
    QFile writer(source);
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
    ASSERT_EQ(writer.write(jpeg), jpeg.size());
    ASSERT_TRUE(writer.flush());
    const auto records = [this] {
        QStringList names;
        for (const QString &name : Folders::hidden(f.in))
            if (name.endsWith(QLatin1String(".name")))
                names << name;
        return names;
    };
    std::atomic<bool> resumed{false};
    QStringList changed;
    QStringList recordsAfterChange;
    WorkerRun run(R(), f, [&](W *w) {
        w->setFilingHook([&](W::FilingStage s, const QString &path) {
            if (s == W::FilingStage::copied && path == source && !resumed.exchange(true)) {
                writer.write(more);
                writer.close();
            }
        });
        QObject::connect(w, &W::changedMeanwhile, w,
                         [&](const QString &n) {
                             changed << n;
                             recordsAfterChange << records();
                         },
                         Qt::DirectConnection);
    });
    ASSERT_TRUE(waitFor([&] { return run.succeeded.contains(QStringLiteral("photo.jpg")); },
                        60000));
    run.stop();
    EXPECT_TRUE(resumed.load());
    EXPECT_EQ(changed, QStringList({"photo.jpg"}));
    EXPECT_TRUE(recordsAfterChange.isEmpty()) << qPrintable(recordsAfterChange.join(' '));
    EXPECT_TRUE(records().isEmpty()) << qPrintable(records().join(' '));
    EXPECT_EQ(fixtures::readFile(f.done + QStringLiteral("/photo.jpg")), jpeg + more);
    EXPECT_EQ(Folders::files(f.processed), QStringList({"photo.tif", "photo_1.tif"}));
}

TEST_F(HotfolderDisksTest, ARecordLeftOfAResultIsAHintAtTheNextStart)
{
    // A record of a source put back beside its result, left by an earlier
    // run: it files the source without a second result only while the
    // source is the file recorded and the result stands; a source written
    // to since is converted as any other, and the record goes either way.
    const QByteArray jpeg = jpegBytes(120, 80);
    const QString tag = Files::temporaryTag(f.in);
    const struct
    {
        const char *what;
        bool sourceChanged;
        bool resultRemoved;
        QStringList results;
    } cases[] = {
        {"the source as recorded", false, false, {"photo.tif"}},
        {"a source written to since", true, false, {"photo.tif", "photo_1.tif"}},
        {"a result gone since", false, true, {"photo.tif"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        emptyFolders();
        const QString source = f.in + QStringLiteral("/photo.jpg");
        const QString result = f.processed + QStringLiteral("/photo.tif");
        fixtures::writeFile(source, jpeg);
        ASSERT_TRUE(hot_test::writeRgb(result, 12, 8, 8));
        Files::TakenRecord record;
        record.name = QStringLiteral("photo.jpg");
        record.sourceDigest = Files::contentDigest(source);
        record.sourceSize = jpeg.size();
        ASSERT_TRUE(hot_test::recordResult(&record, result));
        ASSERT_TRUE(Files::writeRecord(Files::recordPath(f.in, QStringLiteral("left1"), tag),
                                       record));
        if (c.sourceChanged)
            fixtures::writeFile(source, jpeg + "written to since");
        if (c.resultRemoved) {
            ASSERT_TRUE(QFile::remove(result));
        }
        const QByteArray filed = fixtures::readFile(source);
        WorkerRun run(R(), f);
        ASSERT_TRUE(waitFor([&] { return Folders::files(f.in).isEmpty(); }, 60000));
        ASSERT_TRUE(hot_test::waitForPasses(run, 1));
        run.stop();
        EXPECT_TRUE(run.errors.isEmpty());
        EXPECT_EQ(Folders::files(f.done), QStringList({"photo.jpg"}));
        EXPECT_EQ(fixtures::readFile(f.done + QStringLiteral("/photo.jpg")), filed);
        EXPECT_EQ(Folders::files(f.processed), c.results);
        EXPECT_TRUE(Folders::hidden(f.in).isEmpty()) << qPrintable(Folders::hidden(f.in).join(' '));
    }
}

TEST_F(HotfolderDisksTest, ANameEndingInADotKeepsItAndItsDataTellItsKind)
{
    ASSERT_TRUE(hot_test::writeRgb(f.in + QStringLiteral("/trail.tif."), 20, 10, 8));
    ASSERT_TRUE(hot_test::writeRgb(f.in + QStringLiteral("/scan"), 20, 10, 8));
    fixtures::writeFile(f.done + QStringLiteral("/scan"), "an older scan");
    WorkerRun run(R(), f);
    ASSERT_TRUE(waitFor([&] { return run.succeeded.size() + run.errors.size() >= 2; }, 60000));
    run.stop();
    EXPECT_TRUE(run.errors.isEmpty());
    EXPECT_EQ(Folders::files(f.done), QStringList({"scan", "scan_1", "trail.tif."}));
    EXPECT_EQ(Folders::files(f.processed), QStringList({"scan.tif", "trail.tif.tif"}));
    EXPECT_TRUE(hot_test::readTiff(f.processed + QStringLiteral("/trail.tif.tif")).stripsRead);
    fixtures::writeFile(f.done + QStringLiteral("/x."), "x");
    EXPECT_EQ(QFileInfo(Files::uniquePath(f.done + QStringLiteral("/x."))).fileName(),
              QStringLiteral("x_1."));
}

TEST_F(HotfolderDisksTest, EveryFileFiledAsFailedSaysWhy)
{
    // Data no reader takes, a full disk, a name the disk cannot hold.
    fixtures::writeFile(f.in + QStringLiteral("/fake.jpg"), "not a picture at all");
    QMap<QString, int> reasons;
    QMap<QString, int> codes;
    {
        WorkerRun run(R(), f, [&](W *w) {
            w->setQuietTimes(0, 0);
            QObject::connect(w, &W::notConverted, w,
                             [&](const QString &n, int r) { reasons.insert(n, r); },
                             Qt::DirectConnection);
        });
        ASSERT_TRUE(waitFor([&] { return !Folders::files(f.error).isEmpty(); }, 60000));
        run.stop();
    }
    EXPECT_EQ(reasons.value(QStringLiteral("fake.jpg")), int(W::unreadableData));
    EXPECT_EQ(Folders::files(f.error), QStringList({"fake.jpg"}));

    // A processed folder on a disk too small for the result.
    if (::geteuid() == 0) {
        QTemporaryDir small;
        const QByteArray point = QFile::encodeName(small.path());
        if (::mount("tarvel-test", point.constData(), "tmpfs", 0, "size=64k") == 0) {
            ASSERT_TRUE(hot_test::writeRgb(f.in + QStringLiteral("/big.tif"), 400, 300, 16));
            const QString processed = f.processed;
            f.processed = small.path();
            {
                WorkerRun run(R(), f, [&](W *w) {
                    w->setQuietTimes(0, 0);
                    QObject::connect(w, &W::failedBecause, w,
                                     [&](const QString &n, int c) { codes.insert(n, c); },
                                     Qt::DirectConnection);
                });
                ASSERT_TRUE(waitFor([&] {
                    return Folders::files(f.error).contains(QStringLiteral("big.tif"));
                }, 60000));
                run.stop();
            }
            f.processed = processed;
            ::umount2(point.constData(), MNT_DETACH);
            EXPECT_EQ(codes.value(QStringLiteral("big.tif")), ENOSPC);
            EXPECT_TRUE(Folders::files(f.error).contains(QStringLiteral("big.tif")));
        } else {
            std::cout << "no small disk to fill: " << std::strerror(errno) << "\n";
        }
    } else {
        std::cout << "no small disk to fill: not root\n";
    }

    // A processed folder whose disk refuses ':' in names (exFAT).
    ASSERT_TRUE(hot_test::writeRgb(f.in + QStringLiteral("/a:b.tif"), 20, 10, 8));
    QMap<QString, QString> env = childEnv();
    env.insert(QStringLiteral("TARVEL_SHIM_NO_COLON_UNDER"), f.processed);
    env.insert(QStringLiteral("TARVEL_HOT_CHILD_UNTIL"), QStringLiteral("a:b.tif"));
    int code = 0;
    ASSERT_EQ(runChild(env, &code), QProcess::NormalExit);
    ASSERT_EQ(code, 0);
    EXPECT_TRUE(shimDid("name-refused", f.processed));
    EXPECT_TRUE(childLog().contains(QStringLiteral("failedBecause a:b.tif ") +
                                    QString::number(EILSEQ)))
        << childLog().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(Folders::files(f.error).contains(QStringLiteral("a:b.tif")));
    EXPECT_TRUE(Folders::files(f.processed).isEmpty());
}

TEST_F(HotfolderDisksTest, OnFatAFullDiskAndANameItCannotHoldEachSayWhy)
{
    // FAT through FUSE refuses both as not permitted: the disk's free space,
    // the folder's permissions and the disk's kind tell them apart.
    const struct
    {
        const char *what;
        const char *name;
        const char *variable;
        int expected;
        const char *met[2]; // what the file system library did
    } cases[] = {
        {"a name the disk cannot hold", "what:.tif", "TARVEL_SHIM_NO_COLON_UNDER", EILSEQ,
         {"name-refused", "fuse"}},
        {"a full disk", "big.tif", "TARVEL_SHIM_FULL_UNDER", ENOSPC, {"full", "no-room"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        emptyFolders();
        const QString name = QString::fromLatin1(c.name);
        ASSERT_TRUE(hot_test::writeRgb(f.in + QLatin1Char('/') + name, 20, 10, 8));
        QMap<QString, QString> env = childEnv();
        env.insert(QString::fromLatin1(c.variable), f.processed);
        env.insert(QStringLiteral("TARVEL_SHIM_FUSE_UNDER"), f.processed);
        env.insert(QStringLiteral("TARVEL_SHIM_NAMES_NOT_PERMITTED"), QStringLiteral("1"));
        env.insert(QStringLiteral("TARVEL_HOT_CHILD_UNTIL"), name);
        int code = 0;
        ASSERT_EQ(runChild(env, &code), QProcess::NormalExit);
        ASSERT_EQ(code, 0);
        for (const char *met : c.met)
            EXPECT_TRUE(shimDid(met, f.processed)) << met;
        EXPECT_EQ(childLog(), QStringList({QStringLiteral("failedBecause ") + name +
                                           QLatin1Char(' ') + QString::number(c.expected)}));
        EXPECT_EQ(Folders::files(f.error), QStringList({name}));
        EXPECT_TRUE(Folders::files(f.processed).isEmpty());
        EXPECT_TRUE(Folders::hidden(f.processed).isEmpty());
    }
}

TEST_F(HotfolderDisksTest, OnOtherDisksARefusalAsNotPermittedIsNoNameItCannotHold)
{
    // A disk that takes any name refuses a write as not permitted for the
    // file's or the folder's sake: a source made immutable, a processed
    // folder that is append-only (no rename out of it). The row says the
    // folder may not be written to, and names the folder that refused.
    const auto setFlag = [](const QString &path, long flag, bool on) {
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        long flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | flag : flags & ~flag;
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return ok;
    };
    enum Folder { input, processed };
    struct Case
    {
        const char *what;
        const char *name;
        bool converts;      // a source the worker converts
        Folder markedIn;    // the flag is set on the source there, or on
        bool markedSource;  // the folder itself
        long flag;
    };
    const Case cases[] = {
        {"an immutable source that failed", "fake.jpg", false, input, true, FS_IMMUTABLE_FL},
        {"an append-only processed folder", "good.tif", true, processed, false, FS_APPEND_FL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        emptyFolders();
        const QString name = QString::fromLatin1(c.name);
        const QString source = f.in + QLatin1Char('/') + name;
        if (c.converts) {
            ASSERT_TRUE(hot_test::writeRgb(source, 20, 10, 8));
        } else {
            fixtures::writeFile(source, "not a picture at all");
        }
        const QString refuser = c.markedIn == input ? f.in : f.processed;
        const QString marked = c.markedSource ? source : refuser;
        if (!setFlag(marked, c.flag, true))
            GTEST_SKIP() << "the flag cannot be set here: " << std::strerror(errno);
        struct Unmark
        {
            std::function<void()> undo;
            ~Unmark() { undo(); }
        } unmark{[&] { setFlag(marked, c.flag, false); }};
        QList<QPair<int, QString>> told;
        {
            WorkerRun run(R(), f, [&](W *w) {
                w->setQuietTimes(0, 0);
                QObject::connect(w, &W::failedBecause, w,
                                 [&](const QString &n, int code, const QString &folder) {
                                     if (n == name)
                                         told << qMakePair(code, folder);
                                 },
                                 Qt::DirectConnection);
            });
            ASSERT_TRUE(waitFor([&] { return run.errors.contains(name); }, 60000));
            ASSERT_TRUE(hot_test::waitForPasses(run, 1));
            run.stop();
        }
        ASSERT_FALSE(told.isEmpty());
        EXPECT_EQ(told.first().first, EPERM);
        EXPECT_EQ(told.first().second, refuser);
    }
}

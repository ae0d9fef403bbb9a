// An input folder is a shared drop folder: what anyone plants there (links,
// pipes, records and locks of their own making, thousands of them, of one
// name) is never followed, never waited on, never leaks a file and costs
// what its number does; a kill at any filing step gives one result; a file
// system without RENAME_NOREPLACE and hard links still files; every file
// filed as failed says why.
#include "HotfolderTestSupport.h"

#include "app/kVR_Tarvel_HotfolderFiles.h"
#include "app/kVR_Tarvel_HotfolderList.h"
#include "common/ThreadCpuTime.h"
#include "imagefiles/Image.h"
#include "imageview/kVR_Tarvel_TiffExportFile.h"

#include <QPointer>
#include <QProcess>
#include <QSysInfo>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <initializer_list>
#include <mutex>
#include <iterator>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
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

const QByteArray secret("ghp_S3cretT0ken-for-the-victim");

class HotfolderPlantedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hot_test::setUpProfiles(f.root);
        privateFile = f.root + QStringLiteral("/private.txt");
        fixtures::writeFile(privateFile, secret);
    }
    void TearDown() override
    {
        kVR_Tarvel_setRenameWithoutFlagOrLink(false);
        kVR_Tarvel_Settings::destroyInstance();
    }
    QStringList outputs() const { return {f.processed, f.done, f.error}; }
    // A taken file of the folder's tag (its random part n) that holds "the
    // source <name>", and its record (name, digest and size, not written).
    QString plantTaken(const QString &name, int n, Files::TakenRecord *record) const
    {
        const QString taken = f.in + QStringLiteral("/.") + name + QStringLiteral(".q%1.").arg(n) +
                              Files::temporaryTag(f.in) + QStringLiteral(".taken");
        const QByteArray bytes = "the source " + name.toUtf8();
        fixtures::writeFile(taken, bytes);
        record->name = name;
        record->sourceDigest = Files::contentDigest(taken);
        record->sourceSize = bytes.size();
        return taken;
    }
    // The folders given empty again, and the hot folder's four there.
    bool emptied(const QStringList &folders) const
    {
        bool made = true;
        for (const QString &d : folders)
            made = QDir(d).removeRecursively() && QDir().mkpath(d) && made;
        for (const QString &d : {f.in, f.processed, f.done, f.error})
            made = QDir().mkpath(d) && made;
        return made;
    }
    QByteArray path(const QString &name) const
    {
        return QFile::encodeName(f.in + QLatin1Char('/') + name);
    }
    // No visible name of the input folder holds the secret.
    bool leaked() const
    {
        for (const QString &n : QDir(f.in).entryList(QDir::AllEntries | QDir::Hidden | QDir::System))
            if (n.toUtf8().contains("ghp_"))
                return true;
        return false;
    }

    Folders f;
    QString privateFile;
};

// A case of the tidy's cost: taken files beside files filed, and the CPU
// time it took.
struct TakenCase
{
    const char *what;
    int taken;
    int filed;
    double cpuMs;
};

struct PlantedRecord
{
    const char *what;
    std::function<void(const QByteArray &record, const QString &privateFile)> plant;
};

} // namespace

TEST_F(HotfolderPlantedTest, PlantedRecordsAreNeverFollowedReadOrWaitedOn)
{
    const QString tag = Files::temporaryTag(f.in);
    const PlantedRecord cases[] = {
        {"a link to a private file",
         [](const QByteArray &r, const QString &p) {
             ASSERT_EQ(::symlink(QFile::encodeName(p).constData(), r.constData()), 0);
         }},
        {"a pipe",
         [](const QByteArray &r, const QString &) { ASSERT_EQ(::mkfifo(r.constData(), 0600), 0); }},
        {"a link to a pipe",
         [this](const QByteArray &r, const QString &) {
             const QByteArray fifo = QFile::encodeName(f.root + QStringLiteral("/fifo"));
             ::mkfifo(fifo.constData(), 0600);
             ASSERT_EQ(::symlink(fifo.constData(), r.constData()), 0);
         }},
        {"a folder",
         [](const QByteArray &r, const QString &) { ASSERT_EQ(::mkdir(r.constData(), 0700), 0); }},
    };
    for (const QString &t : {tag, QStringLiteral("hot0123456789")}) {
        const quint64 reads = Files::recordsRead();
        for (const PlantedRecord &c : cases) {
            SCOPED_TRACE(std::string(c.what) + " with tag " + t.toStdString());
            // One pair for each first character, as the attack planted.
            const QString taken = QStringLiteral(".g.r1.") + t + QStringLiteral(".taken");
            fixtures::writeFile(f.in + QLatin1Char('/') + taken, "planted");
            c.plant(path(QStringLiteral(".r1.") + t + QStringLiteral(".name")), privateFile);
            ASSERT_TRUE(Files::removeLeftoversUnlessServed(f.in, outputs()));
            EXPECT_FALSE(leaked());
            EXPECT_EQ(fixtures::readFile(privateFile), secret);
            // The taken file goes back under the name its taken name holds;
            // the record is not read (another tag's never is).
            EXPECT_EQ(Folders::files(f.in), QStringList({"g"}));
            EXPECT_EQ(fixtures::readFile(f.in + QStringLiteral("/g")), QByteArray("planted"));
            if (t != tag) {
                EXPECT_EQ(Files::recordsRead(), reads);
            }
            // Clean up for the next case.
            QDir(f.in).removeRecursively();
            for (const QString &d : {f.in, f.processed, f.done, f.error})
                QDir().mkpath(d);
        }
    }
}

TEST_F(HotfolderPlantedTest, PlantedRecordsAreToldOnceByTheWorkersTidy)
{
    // Records of the folder's own tag that are none of this program's, each
    // beside a taken file, and one left without a taken file: the worker's
    // tidy leaves them alone and tells it once, not once per record nor at
    // every later pass.
    const QString tag = Files::temporaryTag(f.in);
    const QByteArray fifo = QFile::encodeName(f.root + QStringLiteral("/fifo"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const std::function<void(const QByteArray &)> plants[] = {
        [&](const QByteArray &r) {
            ASSERT_EQ(::symlink(QFile::encodeName(privateFile).constData(), r.constData()), 0);
        },
        [](const QByteArray &r) { ASSERT_EQ(::mkfifo(r.constData(), 0600), 0); },
        [&](const QByteArray &r) { ASSERT_EQ(::symlink(fifo.constData(), r.constData()), 0); },
        [](const QByteArray &r) { ASSERT_EQ(::mkdir(r.constData(), 0700), 0); },
        [](const QByteArray &r) {
            fixtures::writeFile(QFile::decodeName(r),
                                QByteArray(int(Files::maxRecordBytes) + 1, 'x'));
        },
    };
    int n = 0;
    for (const auto &plant : plants) {
        const QString random = QStringLiteral("r%1").arg(++n);
        fixtures::writeFile(f.in + QStringLiteral("/.g%1.").arg(n) + random + QLatin1Char('.') +
                                tag + QStringLiteral(".taken"),
                            "planted");
        plant(path(QLatin1Char('.') + random + QLatin1Char('.') + tag + QStringLiteral(".name")));
    }
    const QString lone = QStringLiteral(".r9.") + tag + QStringLiteral(".name");
    ASSERT_EQ(::mkdir(path(lone).constData(), 0700), 0);
    QStringList firstNames;
    QList<int> counts;
    {
        WorkerRun run(R(), f, [&](kVR_Tarvel_HotfolderWorker *w) {
            QObject::connect(w, &W::recordsIgnored, w,
                             [&](const QString &name, int count) {
                                 firstNames << name;
                                 counts << count;
                             },
                             Qt::DirectConnection);
        });
        // The taken files go back and are then filed as failed (no suffix):
        // the worker has made its later passes by then.
        ASSERT_TRUE(waitFor([&] { return Folders::files(f.error).size() == int(std::size(plants)); },
                            60000));
        run.stop();
    }
    ASSERT_EQ(counts, QList<int>({int(std::size(plants)) + 1}));
    EXPECT_TRUE(firstNames.first().endsWith(QLatin1Char('.') + tag + QStringLiteral(".name")));
    EXPECT_FALSE(leaked());
    EXPECT_EQ(fixtures::readFile(privateFile), secret);
    // Left as they were.
    struct stat st;
    ASSERT_EQ(::lstat(path(lone).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(HotfolderPlantedTest, APlantedRecordIsAHintNeverAnOrder)
{
    // Records of the folder's own tag beside taken sources, each naming a
    // copy or a result that is none: the taken file itself, a file outside
    // the hot folder's folders, another file of processed with the source's
    // content, the source as its own result. Each source goes back under its
    // name, as if its record said nothing, and is converted and filed once;
    // nothing outside the folders changes.
    const QString tag = Files::temporaryTag(f.in);
    const QString outsideCopy = f.root + QStringLiteral("/outside-copy.tif");
    const QString outsideResult = f.root + QStringLiteral("/outside-result.tif");
    const QString processedCopy = f.processed + QStringLiteral("/other.tif");
    ASSERT_TRUE(hot_test::writeRgb(outsideResult, 12, 8, 8));
    enum Says { copyIsTheTakenFile, copyOutside, copyInProcessed, resultOutside, resultIsTheSource };
    const struct
    {
        const char *name;
        Says says;
    } cases[] = {
        {"a.tif", copyIsTheTakenFile}, {"b.tif", copyOutside}, {"c.tif", copyInProcessed},
        {"d.tif", resultOutside},      {"e.tif", resultIsTheSource},
    };
    QMap<QString, QByteArray> sources;
    int n = 0;
    for (const auto &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        const QString random = QStringLiteral("p%1").arg(++n);
        const QString taken = f.in + QStringLiteral("/.") + name + QLatin1Char('.') + random +
                              QLatin1Char('.') + tag + QStringLiteral(".taken");
        ASSERT_TRUE(hot_test::writeRgb(taken, 20 + n, 10, 8));
        const QByteArray bytes = fixtures::readFile(taken);
        sources.insert(name, bytes);
        Files::TakenRecord r;
        r.name = name;
        r.sourceDigest = Files::contentDigest(taken);
        r.sourceSize = bytes.size();
        const auto resultOf = [&r](const QString &path) {
            ASSERT_TRUE(hot_test::recordResult(&r, path));
        };
        switch (c.says) {
        case copyIsTheTakenFile:
            r.copy = taken;
            break;
        case copyOutside:
            fixtures::writeFile(outsideCopy, bytes);
            r.copy = outsideCopy;
            break;
        case copyInProcessed:
            fixtures::writeFile(processedCopy, bytes);
            r.copy = processedCopy;
            break;
        case resultOutside:
            resultOf(outsideResult);
            break;
        case resultIsTheSource:
            resultOf(taken);
            break;
        }
        ASSERT_TRUE(Files::writeRecord(Files::recordPathOf(taken), r));
    }
    const QByteArray outsideCopyBytes = fixtures::readFile(outsideCopy);
    const QByteArray outsideResultBytes = fixtures::readFile(outsideResult);
    const QByteArray processedCopyBytes = fixtures::readFile(processedCopy);

    ASSERT_TRUE(Files::removeLeftoversUnlessServed(f.in, outputs()));
    EXPECT_EQ(Folders::files(f.in), QStringList(sources.keys()));
    for (auto it = sources.constBegin(); it != sources.constEnd(); ++it)
        EXPECT_EQ(fixtures::readFile(f.in + QLatin1Char('/') + it.key()), it.value())
            << it.key().toStdString();
    EXPECT_TRUE(Folders::hidden(f.in).isEmpty()) << qPrintable(Folders::hidden(f.in).join(' '));
    EXPECT_TRUE(Folders::files(f.done).isEmpty());

    // Converted and filed as any dropped file.
    WorkerRun run(R(), f);
    ASSERT_TRUE(waitFor([&] { return run.succeeded.size() == sources.size(); }, 120000));
    ASSERT_TRUE(hot_test::waitForPasses(run, 2));
    run.stop();
    EXPECT_TRUE(run.errors.isEmpty());
    EXPECT_TRUE(Folders::files(f.in).isEmpty());
    EXPECT_EQ(Folders::files(f.done), QStringList(sources.keys()));
    for (auto it = sources.constBegin(); it != sources.constEnd(); ++it)
        EXPECT_EQ(fixtures::readFile(f.done + QLatin1Char('/') + it.key()), it.value());
    EXPECT_EQ(Folders::files(f.processed),
              QStringList({"a.tif", "b.tif", "c.tif", "d.tif", "e.tif", "other.tif"}));
    EXPECT_EQ(fixtures::readFile(outsideCopy), outsideCopyBytes);
    EXPECT_EQ(fixtures::readFile(outsideResult), outsideResultBytes);
    EXPECT_EQ(fixtures::readFile(processedCopy), processedCopyBytes);
    EXPECT_EQ(QDir(f.root).entryList(QDir::Files, QDir::Name),
              QStringList({"outside-copy.tif", "outside-result.tif", "press.icc", "private.txt"}));
}

TEST_F(HotfolderPlantedTest, PlantedLocksAreNeverReadWhole)
{
    const QByteArray lock = QFile::encodeName(Files::folderLockPath(f.in));
    struct LockCase
    {
        const char *what;
        std::function<void()> plant;
        LockState state;
    };
    const QByteArray otherHost = "4242\ntarvel\nfaraway-host\nnot-this-machine\nnot-this-boot\n";
    const LockCase cases[] = {
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(lock.constData(), 0600), 0); }, LockState::notAFile},
        {"a link to /dev/zero", [&] { ASSERT_EQ(::symlink("/dev/zero", lock.constData()), 0); },
         LockState::notAFile},
        {"a folder", [&] { ASSERT_EQ(::mkdir(lock.constData(), 0700), 0); }, LockState::notAFile},
        {"a 100 MB file",
         [&] {
             const int fd = ::open(lock.constData(), O_WRONLY | O_CREAT, 0600);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::ftruncate(fd, 100 << 20), 0);
             ::close(fd);
         },
         LockState::notAFile},
        {"another host's lock", [&] { fixtures::writeFile(QFile::decodeName(lock), otherHost); },
         LockState::heldElsewhere},
    };
    for (const LockCase &c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        const quint64 digested = Files::digestBytesRead();
        Files::FolderLock folderLock(f.in);
        EXPECT_EQ(folderLock.tryLock(), c.state);
        if (c.state == LockState::heldElsewhere) {
            EXPECT_EQ(folderLock.holder(), QStringLiteral("faraway-host"));
        }
        EXPECT_EQ(Files::digestBytesRead(), digested);
        // The tidy does nothing without the lock, and neither does a worker:
        // it says why and waits.
        fixtures::writeFile(f.in + QStringLiteral("/.a.r2.") + Files::temporaryTag(f.in) +
                                QStringLiteral(".taken"),
                            "taken");
        EXPECT_FALSE(Files::removeLeftoversUnlessServed(f.in, outputs()));
        EXPECT_TRUE(Folders::files(f.in).isEmpty());
        QList<int> blocked;
        QStringList paths;
        {
            WorkerRun run(R(), f, [&](kVR_Tarvel_HotfolderWorker *w) {
                QObject::connect(w, &W::inputFolderLockBlocked, w,
                                 [&](int why, const QString &p, const QString &, int) {
                                     blocked << why;
                                     paths << p;
                                 },
                                 Qt::DirectConnection);
            });
            ASSERT_TRUE(waitFor([&] { return !blocked.isEmpty(); }, 60000));
            run.stop();
            EXPECT_TRUE(run.processing.isEmpty());
        }
        EXPECT_EQ(blocked.first(), c.state == LockState::heldElsewhere ? int(W::lockHeldElsewhere)
                                                                       : int(W::lockNotAFile));
        EXPECT_EQ(paths.first(), Files::folderLockPath(f.in));
        EXPECT_TRUE(Folders::files(f.in).isEmpty());
        QDir(f.in).removeRecursively();
        for (const QString &d : {f.in, f.processed, f.done, f.error})
            QDir().mkpath(d);
    }
}

TEST_F(HotfolderPlantedTest, APlantedLockOrRecordNeitherHangsTheRowNorTheQuit)
{
    // The lock a pipe, a record a pipe beside a taken file: the row says
    // why the folder is not served, and the list (as at Quit) stops its
    // worker and its tidy without waiting on either.
    const QString tag = Files::temporaryTag(f.in);
    fixtures::writeFile(f.in + QStringLiteral("/.a.r3.") + tag + QStringLiteral(".taken"), "a");
    ASSERT_EQ(::mkfifo(path(QStringLiteral(".r3.") + tag + QStringLiteral(".name")), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(Files::folderLockPath(f.in)).constData(), 0600), 0);
    auto *list = new kVR_Tarvel_HotfolderList(nullptr);
    list->append(R(), f.in, f.processed, f.done, f.error, QStringLiteral("n"));
    ASSERT_TRUE(list->waitForTidying(60000));
    list->setItemIsActive(1, true);
    const QString expected = QStringLiteral("Not served: '%1' is not a lock file of this "
                                            "program; remove it")
                                 .arg(Files::folderLockPath(f.in));
    ASSERT_TRUE(waitFor([&] { return list->item(1)->status() == expected; }, 60000))
        << list->item(1)->status().toStdString();
    QPointer<QThread> thread = list->item(1)->workerThread();
    ASSERT_TRUE(thread);
    // Ending the process here (after 30 s) would end the test too.
    delete list;
    EXPECT_TRUE(thread.isNull());
    EXPECT_TRUE(Folders::files(f.in).isEmpty());
}

TEST_F(HotfolderPlantedTest, ALockOfAnEndedProcessHereIsTakenOverAndOneThatCannotBeMadeStopsTheTidy)
{
    const QString lockPath = Files::folderLockPath(f.in);
    // A process of this machine that has ended (pid 2^22 + 1 is above the
    // largest Linux gives).
    fixtures::writeFile(lockPath, "4194305\ntarvel\n" + QSysInfo::machineHostName().toUtf8() +
                                      '\n' + QSysInfo::machineUniqueId() + '\n' +
                                      QSysInfo::bootUniqueId() + '\n');
    {
        Files::FolderLock lock(f.in);
        EXPECT_EQ(lock.tryLock(), LockState::held);
        Files::FolderLock second(f.in);
        EXPECT_EQ(second.tryLock(), LockState::heldHere);
    }
    EXPECT_FALSE(QFileInfo::exists(lockPath));
    // A folder where no file can be made: read-only, or for root (who
    // writes anywhere) a file system without a free inode.
    QTemporaryDir mountPoint;
    const QByteArray point = QFile::encodeName(mountPoint.path());
    QString input = f.in;
    int expected = EACCES;
    bool mounted = false;
    if (::geteuid() == 0) {
        if (::mount("tarvel-test", point.constData(), "tmpfs", 0, "size=256k,nr_inodes=8") != 0)
            GTEST_SKIP() << "no tmpfs can be mounted: " << std::strerror(errno);
        mounted = true;
        input = mountPoint.path() + QStringLiteral("/Hot");
        ASSERT_TRUE(QDir().mkpath(input));
        for (int i = 0; i < 64; ++i) {
            const int fd = ::open(QFile::encodeName(input + QStringLiteral("/f") +
                                                    QString::number(i)).constData(),
                                  O_WRONLY | O_CREAT, 0600);
            if (fd < 0)
                break;
            ::close(fd);
        }
        expected = ENOSPC;
    } else {
        ASSERT_EQ(::chmod(QFile::encodeName(input).constData(), 0555), 0);
    }
    Files::FolderLock lock(input);
    EXPECT_EQ(lock.tryLock(), LockState::cannotCreate);
    EXPECT_EQ(lock.errorCode(), expected);
    EXPECT_FALSE(Files::removeLeftoversUnlessServed(input, outputs()));
    if (mounted)
        ::umount2(point.constData(), MNT_DETACH);
    else
        ::chmod(QFile::encodeName(input).constData(), 0755);
}

TEST_F(HotfolderPlantedTest, AStaleLockIsRemovedOnlyByOneAndALockCopiedFromThisProcessIsTakenOver)
{
    // A lock is taken over only when it is held by no one: one whose
    // removal another program has begun (it holds the lock's native lock
    // while it removes it and makes its own) is left to that program; one
    // that names this process but is none of its locks (the folder was
    // copied, or put back from a copy, while it was served) is stale.
    const QString lockPath = Files::folderLockPath(f.in);
    const QByteArray here = QSysInfo::machineHostName().toUtf8() + '\n' +
                            QSysInfo::machineUniqueId() + '\n' + QSysInfo::bootUniqueId() + '\n';
    const QByteArray self =
        QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName().toUtf8();
    struct LockCase
    {
        const char *what;
        QByteArray content;
        bool removalBegun;
        LockState first;
    };
    const LockCase cases[] = {
        {"an ended process's lock, removed by another", "4194305\ntarvel\n" + here, true,
         LockState::heldHere},
        {"a lock cut short, removed by another", "41", true, LockState::heldHere},
        {"a copy of a lock of this process",
         QByteArray::number(qint64(::getpid())) + '\n' + self + '\n' + here, false,
         LockState::held},
    };
    for (const LockCase &c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::writeFile(lockPath, c.content);
        // Older than the time a lock that is not whole is waited for.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(lockPath).constData(), times, 0), 0);
        struct stat planted;
        ASSERT_EQ(::stat(QFile::encodeName(lockPath).constData(), &planted), 0);
        const int other = ::open(QFile::encodeName(lockPath).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        if (c.removalBegun) {
            ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
        }
        {
            Files::FolderLock lock(f.in);
            EXPECT_EQ(lock.tryLock(), c.first);
            struct stat now;
            ASSERT_EQ(::stat(QFile::encodeName(lockPath).constData(), &now), 0);
            EXPECT_EQ(now.st_ino == planted.st_ino, c.first != LockState::held);
            ::close(other);
            // The other program gone without removing it: taken over now.
            EXPECT_EQ(lock.tryLock(), LockState::held);
            Files::FolderLock second(f.in);
            EXPECT_EQ(second.tryLock(), LockState::heldHere);
        }
        EXPECT_FALSE(QFileInfo::exists(lockPath));
    }
}

namespace {

// A lock that another thread of this process is making in folder, held in
// the making (after its first step, before it is written) while the object
// lives; that try ends with the lock held.
class LockBeingMade
{
public:
    explicit LockBeingMade(const QString &folder)
    {
        Files::setLockHook([this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (++m_made != 1)
                return;
            m_waiting = true;
            m_changed.notify_all();
            m_changed.wait_for(lock, std::chrono::milliseconds(tarvel_test::watchdogMs),
                               [this] { return m_release; });
        });
        m_thread = std::thread([folder] {
            Files::FolderLock lock(folder);
            EXPECT_EQ(lock.tryLock(), LockState::held);
        });
        std::unique_lock<std::mutex> lock(m_mutex);
        EXPECT_TRUE(m_changed.wait_for(lock, std::chrono::milliseconds(tarvel_test::watchdogMs),
                                       [this] { return m_waiting; }));
    }
    ~LockBeingMade()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_release = true;
            m_changed.notify_all();
        }
        m_thread.join();
        Files::setLockHook({});
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_made = 0;
    bool m_waiting = false;
    bool m_release = false;
    std::thread m_thread;
};

} // namespace

TEST_F(HotfolderPlantedTest, ALockBeingMadeOnAHungDiskHoldsUpNoTakeOverOnAnother)
{
    // A copy of a lock of this process (the folder copied while it was
    // served) is taken over at once, though another thread of the process
    // is making a lock on a share that stopped answering meanwhile: that
    // one's disk is not the copy's. On the copy's own disk the copy waits.
    OtherFileSystem other(f.root);
    if (other.path().isEmpty())
        GTEST_SKIP() << "no second file system: " << other.why().toStdString();
    struct Case
    {
        const char *what;
        QString hung;
        LockState copy;
    };
    const Case cases[] = {
        {"the hung share is another disk", other.path() + QStringLiteral("/Hung"),
         LockState::held},
        {"the hung share is the copy's disk", f.root + QStringLiteral("/Hung"),
         LockState::heldHere},
    };
    struct Hook
    {
        ~Hook() { Files::setLockHook({}); }
    } hook;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir().mkpath(c.hung));
        const QString copied = f.root + QStringLiteral("/Copied");
        ASSERT_TRUE(QDir().mkpath(copied));
        {
            Files::FolderLock served(f.in);
            ASSERT_EQ(served.tryLock(), LockState::held);
            ASSERT_TRUE(QFile::copy(Files::folderLockPath(f.in), Files::folderLockPath(copied)));
        }
        {
            const LockBeingMade hung(c.hung);
            Files::FolderLock copy(copied);
            EXPECT_EQ(copy.tryLock(), c.copy);
        }
        QFile::remove(Files::folderLockPath(copied));
    }
}

TEST_F(HotfolderPlantedTest, TheTidyListsTheFolderOnceWhateverTheNumberOfRecords)
{
    const QString tag = Files::temporaryTag(f.in);
    const int count = 4000;
    for (int i = 0; i < count; ++i) {
        const QString random = QString::number(i, 36);
        fixtures::writeFile(f.in + QStringLiteral("/.f") + QString::number(i) +
                                QStringLiteral(".tif.") + random + QLatin1Char('.') + tag +
                                QStringLiteral(".taken"),
                            "x");
        fixtures::writeFile(f.in + QStringLiteral("/.") + random + QLatin1Char('.') + tag +
                                QStringLiteral(".name"),
                            "f" + QByteArray::number(i) + ".tif");
    }
    const quint64 listings = Files::takenListings();
    const quint64 reads = Files::recordsRead();
    ASSERT_TRUE(Files::removeLeftoversUnlessServed(f.in, outputs()));
    EXPECT_EQ(Files::takenListings() - listings, 1u);
    // Each record read once, and the lock once at most.
    EXPECT_LE(Files::recordsRead() - reads, quint64(count) + 1);
    EXPECT_EQ(Folders::files(f.in).size(), count);
    EXPECT_TRUE(Folders::hidden(f.in).isEmpty());
}

TEST_F(HotfolderPlantedTest, ManyTakenFilesOfOneNameGoBackAtTheCostOfAsManyOfOtherNames)
{
    // Thousands of taken files with their records, planted or a killed
    // run's, all of one name: each goes back under a numbered name of its
    // own, or, where its record tells of a result that stands, is filed
    // into the done folder under one; and the tidy costs about what as many
    // files of other names cost (its thread's CPU time): the numbers of a
    // name are not looked through from the first on for each file.
    const QString tag = Files::temporaryTag(f.in);
    const int count = 2000;
    struct Case
    {
        const char *what;
        bool oneName;
        double cpuMs;
    };
    for (const bool resultStands : {false, true}) {
        SCOPED_TRACE(resultStands ? "results stand" : "no results");
        const QString &filed = resultStands ? f.done : f.in;
        Case cases[] = {{"other names", false, 0}, {"one name", true, 0}};
        for (Case &c : cases) {
            SCOPED_TRACE(c.what);
            for (const QString &d : {f.in, f.processed, f.done, f.error}) {
                QDir(d).removeRecursively();
                ASSERT_TRUE(QDir().mkpath(d));
            }
            const QString result = f.processed + QStringLiteral("/result.tif");
            fixtures::writeFile(result, "the result");
            Files::TakenRecord record;
            ASSERT_TRUE(hot_test::recordResult(&record, result));
            for (int i = 0; i < count; ++i) {
                const QString random = QString::number(i, 36);
                const QString name =
                    c.oneName ? QStringLiteral("a.tif") : QStringLiteral("a%1.tif").arg(i);
                const QString taken = f.in + QStringLiteral("/.") + name + QLatin1Char('.') +
                                      random + QLatin1Char('.') + tag + QStringLiteral(".taken");
                fixtures::writeFile(taken, "x");
                if (resultStands) {
                    record.name = name;
                    record.sourceSize = 1;
                    record.sourceDigest = Files::contentDigest(taken);
                    ASSERT_TRUE(Files::writeRecord(Files::recordPathOf(taken), record));
                } else {
                    fixtures::writeFile(f.in + QStringLiteral("/.") + random + QLatin1Char('.') +
                                            tag + QStringLiteral(".name"),
                                        name.toUtf8());
                }
            }
            const double before = tarvel_test::threadCpuMs();
            ASSERT_TRUE(Files::removeLeftoversUnlessServed(f.in, outputs()));
            c.cpuMs = tarvel_test::threadCpuMs() - before;
            EXPECT_EQ(Folders::files(filed).size(), count);
            EXPECT_EQ(Folders::files(f.in).size(), resultStands ? 0 : count);
            EXPECT_TRUE(Folders::hidden(f.in).isEmpty());
        }
        EXPECT_TRUE(QFileInfo::exists(filed + QStringLiteral("/a_%1.tif").arg(count - 1)));
        EXPECT_LT(cases[1].cpuMs, 3 * cases[0].cpuMs + 50)
            << cases[0].cpuMs << " ms for other names, " << cases[1].cpuMs << " ms for one";
    }
}

TEST_F(HotfolderPlantedTest, ManyTakenFilesWithSecondNamesCostOneListingOfTheDoneFolder)
{
    // A thousand taken files planted as hard links of one file: each has a
    // second name, so the tidy looks for one in the done and error folders.
    // With thousands of files filed there, it costs about what a thousand
    // cost with none filed and one costs with them all (its thread's CPU
    // time): the folders are listed once, not once for each taken file.
    // Each goes back under its name.
    const QString tag = Files::temporaryTag(f.in);
    const QString planted = f.root + QStringLiteral("/planted.tif");
    fixtures::writeFile(planted, "x");
    TakenCase cases[] = {{"many taken, nothing filed", 1000, 0, 0},
                         {"one taken, many filed", 1, 20000, 0},
                         {"many taken, many filed", 1000, 20000, 0}};
    for (TakenCase &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(emptied({f.in, f.done}));
        for (int i = 0; i < c.filed; ++i)
            fixtures::writeFile(f.done + QStringLiteral("/d%1.tif").arg(i), "d");
        for (int i = 0; i < c.taken; ++i) {
            const QString taken = f.in + QStringLiteral("/.x%1.tif.").arg(i) +
                                  QString::number(i, 36) + QLatin1Char('.') + tag +
                                  QStringLiteral(".taken");
            ASSERT_EQ(::link(QFile::encodeName(planted).constData(),
                             QFile::encodeName(taken).constData()),
                      0);
        }
        const double before = tarvel_test::threadCpuMs();
        ASSERT_TRUE(Files::removeLeftoversUnlessServed(f.in, outputs()));
        c.cpuMs = tarvel_test::threadCpuMs() - before;
        EXPECT_EQ(Folders::files(f.in).size(), c.taken);
        EXPECT_TRUE(Folders::hidden(f.in).isEmpty());
        EXPECT_EQ(Folders::files(f.done).size(), c.filed);
    }
    EXPECT_LT(cases[2].cpuMs, 3 * (cases[0].cpuMs + cases[1].cpuMs))
        << cases[0].cpuMs << " ms and " << cases[1].cpuMs << " ms apart";
}

TEST_F(HotfolderPlantedTest, LinksAndSpecialFilesDroppedAreFiledAsTheyAreWithTheirReason)
{
    const QString outside = f.root + QStringLiteral("/outside.tif");
    ASSERT_TRUE(hot_test::writeRgb(outside, 20, 10, 8));
    const QByteArray before = fixtures::readFile(outside);
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), path(QStringLiteral("x.tif"))), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(privateFile).constData(),
                        path(QStringLiteral("secret.jpg"))),
              0);
    ASSERT_EQ(::mkfifo(path(QStringLiteral("p.tif")), 0600), 0);
    QMap<QString, int> reasons;
    WorkerRun run(R(), f, [&](kVR_Tarvel_HotfolderWorker *w) {
        QObject::connect(w, &W::notConverted, w,
                         [&](const QString &n, int r) { reasons.insert(n, r); },
                         Qt::DirectConnection);
    });
    ASSERT_TRUE(waitFor([&] { return Folders::files(f.in).isEmpty() &&
                                     QDir(f.in).entryList(QDir::System | QDir::Files).isEmpty(); },
                        60000));
    run.stop();
    EXPECT_EQ(reasons.value(QStringLiteral("x.tif")), int(W::isLink));
    EXPECT_EQ(reasons.value(QStringLiteral("secret.jpg")), int(W::isLink));
    EXPECT_EQ(reasons.value(QStringLiteral("p.tif")), int(W::notAFile));
    EXPECT_TRUE(run.succeeded.isEmpty());
    EXPECT_TRUE(Folders::files(f.processed).isEmpty());
    // In the error folder as they were: links still links, the pipe a pipe.
    EXPECT_EQ(QFileInfo(f.error + QStringLiteral("/x.tif")).symLinkTarget(), outside);
    EXPECT_TRUE(QFileInfo(f.error + QStringLiteral("/secret.jpg")).isSymLink());
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(f.error + QStringLiteral("/p.tif")).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(fixtures::readFile(outside), before);
    EXPECT_EQ(fixtures::readFile(privateFile), secret);
}

TEST_F(HotfolderPlantedTest, ASourceOverTheBudgetIsRefusedUnreadAndACancelStopsTheDigest)
{
    // 20 GB that take no room.
    const QByteArray big = path(QStringLiteral("x.tif"));
    {
        const int fd = ::open(big.constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, qint64(20) << 30), 0);
        ::close(fd);
    }
    const quint64 digested = Files::digestBytesRead();
    QList<int> failures;
    WorkerRun run(R(), f, [&](kVR_Tarvel_HotfolderWorker *w) {
        QObject::connect(w, &W::notOpened, w, [&](const QString &, int r) { failures << r; },
                         Qt::DirectConnection);
    });
    ASSERT_TRUE(waitFor([&] { return Folders::files(f.error).size() == 1; }, 120000));
    run.stop();
    EXPECT_EQ(Files::digestBytesRead(), digested);
    EXPECT_EQ(failures, QList<int>({int(Image::failureTooLarge)}));

    // A digest sees the cancel before each megabyte.
    const QString file = f.root + QStringLiteral("/three.bin");
    fixtures::writeFile(file, QByteArray(3 << 20, 'x'));
    std::atomic<bool> cancel(true);
    Files::DigestFailure why = Files::DigestFailure::none;
    quint64 start = Files::digestBytesRead();
    EXPECT_TRUE(Files::contentDigest(file, &cancel, -1, &why).isEmpty());
    EXPECT_EQ(why, Files::DigestFailure::cancelled);
    EXPECT_EQ(Files::digestBytesRead(), start);
    cancel = false;
    start = Files::digestBytesRead();
    EXPECT_FALSE(Files::contentDigest(file, &cancel).isEmpty());
    EXPECT_EQ(Files::digestBytesRead() - start, quint64(3 << 20));
    EXPECT_TRUE(Files::contentDigest(file, nullptr, 1 << 20, &why).isEmpty());
    EXPECT_EQ(why, Files::DigestFailure::tooLarge);
}

TEST_F(HotfolderPlantedTest, FilesWithoutAReadableKindAreFiledWithTheirReason)
{
    // A name without a suffix: its data tell its kind (a TIFF is converted,
    // text is not).
    ASSERT_TRUE(hot_test::writeRgb(f.in + QStringLiteral("/t"), 20, 10, 8));
    ASSERT_TRUE(hot_test::writeRgb(f.in + QStringLiteral("/x.xyz"), 20, 10, 8));
    fixtures::writeFile(f.in + QStringLiteral("/README"), "read me");
    fixtures::writeFile(f.in + QStringLiteral("/zero.tif"), QByteArray());
    QMap<QString, int> reasons;
    WorkerRun run(R(), f, [&](kVR_Tarvel_HotfolderWorker *w) {
        QObject::connect(w, &W::notConverted, w,
                         [&](const QString &n, int r) { reasons.insert(n, r); },
                         Qt::DirectConnection);
    });
    ASSERT_TRUE(waitFor([&] {
        return Folders::files(f.error).size() == 3 && run.succeeded.contains(QStringLiteral("t"));
    }, 120000));
    run.stop();
    EXPECT_FALSE(reasons.contains(QStringLiteral("t")));
    EXPECT_EQ(Folders::files(f.done), QStringList({"t"}));
    EXPECT_EQ(Folders::files(f.processed), QStringList({"t.tif"}));
    EXPECT_EQ(reasons.value(QStringLiteral("README")), int(W::noSuffix));
    EXPECT_EQ(reasons.value(QStringLiteral("x.xyz")), int(W::unknownSuffix));
    EXPECT_EQ(reasons.value(QStringLiteral("zero.tif")), int(W::emptyFile));
    EXPECT_TRUE(Folders::files(f.in).isEmpty());
}

TEST_F(HotfolderPlantedTest, AFileSystemWithoutTheFlagOrHardLinksStillFiles)
{
    kVR_Tarvel_setRenameWithoutFlagOrLink(true);
    const QString a = f.root + QStringLiteral("/a");
    const QString b = f.root + QStringLiteral("/b");
    fixtures::writeFile(a, "a");
    fixtures::writeFile(b, "b");
    EXPECT_FALSE(Files::renameNoReplace(a, b));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(fixtures::readFile(b), QByteArray("b"));
    ASSERT_TRUE(hot_test::writeRgb(f.in + QStringLiteral("/s.tif"), 30, 20, 8));
    fixtures::writeFile(f.done + QStringLiteral("/s.tif"), "an older s.tif");
    WorkerRun run(R(), f);
    ASSERT_TRUE(waitFor([&] { return !run.succeeded.isEmpty(); }, 60000));
    run.stop();
    EXPECT_EQ(Folders::files(f.processed), QStringList({"s.tif"}));
    EXPECT_EQ(Folders::files(f.done), QStringList({"s.tif", "s_1.tif"}));
    EXPECT_EQ(fixtures::readFile(f.done + QStringLiteral("/s.tif")), QByteArray("an older s.tif"));
    EXPECT_TRUE(Folders::files(f.in).isEmpty());
    EXPECT_TRUE(Folders::hidden(f.in).isEmpty());
}

// Not run by itself: a worker that the process kills itself (SIGKILL) at the
// filing step the next test names.
TEST(HotfolderKilledAtAStep, DISABLED_Child)
{
    const QString root = qEnvironmentVariable("TARVEL_HOT_CHILD_ROOT");
    const QString done = qEnvironmentVariable("TARVEL_HOT_CHILD_DONE");
    const int stage = qEnvironmentVariableIntValue("TARVEL_HOT_CHILD_STAGE");
    ASSERT_FALSE(root.isEmpty());
    QTemporaryDir profiles;
    hot_test::setUpProfiles(profiles.path());
    const QString in = root + QStringLiteral("/Hot");
    kVR_Tarvel_HotfolderWorker worker(R(), in, in + QStringLiteral("/processed"), done,
                                      in + QStringLiteral("/error"));
    // The program's metadata tool, with its private folder where the test
    // looks, when the test asks for it.
    worker.setMetadataProgram(qEnvironmentVariableIsSet("TARVEL_HOT_CHILD_TOOL")
                                  ? Files::exiftoolProgram()
                                  : QString());
    worker.setFilingHook([stage](W::FilingStage s, const QString &) {
        if (int(s) == stage)
            ::raise(SIGKILL);
    });
    worker.process();
}

namespace {

// A worker killed at the filing step stage (in a child process), with the
// done folder given; then a worker started on the same folders. Killed
// before the source is taken (checked), the source has no result yet and is
// converted once by the next start.
class HotfolderKillTest : public HotfolderPlantedTest
{
protected:
    void killAtStepAndRestart(W::FilingStage stage, const QString &done, bool withTool = false)
    {
        const bool committed = stage != W::FilingStage::checked;
        f.done = done;
        QDir(done).removeRecursively();
        QDir().mkpath(done);
        QDir(f.processed).removeRecursively();
        QDir().mkpath(f.processed);
        ASSERT_TRUE(hot_test::writeRgb(f.in + QStringLiteral("/s.tif"), 300, 200, 16));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TARVEL_HOT_CHILD_ROOT"), f.root);
        environment.insert(QStringLiteral("TARVEL_HOT_CHILD_DONE"), done);
        environment.insert(QStringLiteral("TARVEL_HOT_CHILD_STAGE"), QString::number(int(stage)));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const QString temporary = f.root + QStringLiteral("/tmp");
        if (withTool) {
            ASSERT_TRUE(QDir().mkpath(temporary));
            environment.insert(QStringLiteral("TARVEL_HOT_CHILD_TOOL"), QStringLiteral("1"));
            environment.insert(QStringLiteral("TMPDIR"), temporary);
        }
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=HotfolderKilledAtAStep.DISABLED_Child"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(child.waitForStarted(60000));
        ASSERT_TRUE(child.waitForFinished(300000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
        // Killed: the result stands, the source is still taken; or, before
        // the take, the result is still a temporary and the source in place.
        ASSERT_EQ(Folders::files(f.processed),
                  committed ? QStringList({"s.tif"}) : QStringList());
        ASSERT_EQ(Folders::files(f.in), committed ? QStringList() : QStringList({"s.tif"}));
        // The killed program's tools end with it.
        if (withTool) {
            EXPECT_TRUE(waitFor([&] { return toolsStartedBy(f.root).isEmpty(); }, 60000))
                << toolsStartedBy(f.root).size() << " tools left";
        }
        const QByteArray ownTemporary = qgetenv("TMPDIR");
        if (withTool)
            qputenv("TMPDIR", QFile::encodeName(temporary));
        struct Restore
        {
            QByteArray value;
            bool set;
            ~Restore()
            {
                if (set)
                    qputenv("TMPDIR", value);
            }
        } restore{ownTemporary, withTool};
        // The next start ends the filing, and converts nothing again.
        WorkerRun run(R(), f, [withTool](kVR_Tarvel_HotfolderWorker *w) {
            if (withTool)
                w->setMetadataProgram(Files::exiftoolProgram());
        });
        ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(Files::folderLockPath(f.in)); },
                            60000));
        // Two passes of the worker after its start.
        const QString marker = f.in + QStringLiteral("/m.tif");
        ASSERT_TRUE(hot_test::writeRgb(marker, 10, 10, 8));
        ASSERT_TRUE(waitFor([&] { return run.succeeded.contains(QStringLiteral("m.tif")); },
                            120000));
        if (!committed) {
            ASSERT_TRUE(waitFor([&] { return run.succeeded.contains(QStringLiteral("s.tif")); },
                                120000));
        }
        run.stop();
        EXPECT_EQ(run.processing.contains(QStringLiteral("s.tif")), !committed);
        EXPECT_EQ(run.processing.count(QStringLiteral("m.tif")), 1);
        EXPECT_EQ(Folders::files(f.processed), QStringList({"m.tif", "s.tif"}));
        EXPECT_TRUE(Folders::hidden(f.processed).isEmpty());
        EXPECT_TRUE(QDir(done).entryList(QDir::Files).contains(QStringLiteral("s.tif")));
        EXPECT_FALSE(QDir(done).entryList(QDir::Files).contains(QStringLiteral("s_1.tif")));
        EXPECT_TRUE(Folders::files(f.in).isEmpty());
        EXPECT_TRUE(Folders::hidden(f.in).isEmpty());
        EXPECT_TRUE(Folders::hidden(done).isEmpty());
        // The killed program's private folder went at the next start, and
        // that start's own with its end.
        if (withTool) {
            EXPECT_TRUE(QDir(temporary)
                            .entryList({QStringLiteral("tarvel-tool-*")},
                                       QDir::AllEntries | QDir::Hidden | QDir::System)
                            .isEmpty());
        }
    }

    // The metadata tools whose environment names root: those a child of
    // the test started, whichever process they belong to now.
    static QList<qint64> toolsStartedBy(const QString &root)
    {
        QList<qint64> tools;
        const QByteArray mark = "TARVEL_HOT_CHILD_ROOT=" + QFile::encodeName(root);
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const qint64 pid = entry.toLongLong(&number);
            if (!number)
                continue;
            const QString base = QStringLiteral("/proc/") + entry;
            const QByteArray command = fixtures::readFile(base + QStringLiteral("/cmdline"));
            const QByteArray stat = fixtures::readFile(base + QStringLiteral("/stat"));
            const int close = stat.lastIndexOf(')');
            const bool zombie = close > 0 && stat.mid(close + 2, 1) == "Z";
            if (!zombie && command.contains("exiftool") &&
                fixtures::readFile(base + QStringLiteral("/environ")).split('\0').contains(mark))
                tools << pid;
        }
        return tools;
    }

    struct Step
    {
        const char *what;
        W::FilingStage stage;
    };
    // killAtStepAndRestart at each step in turn.
    void killAtSteps(std::initializer_list<Step> steps, const QString &done,
                     bool withTool = false)
    {
        for (const Step &step : steps) {
            SCOPED_TRACE(step.what);
            killAtStepAndRestart(step.stage, done, withTool);
            if (HasFatalFailure())
                return;
        }
    }
};

} // namespace

TEST_F(HotfolderKillTest, AKillAtEachFilingStepGivesOneResult)
{
    // Done on the same file system.
    killAtSteps({{"after the result is written, before the source is taken",
                  W::FilingStage::checked},
                 {"after the result is committed", W::FilingStage::committed}},
                f.in + QStringLiteral("/done"));
}

TEST_F(HotfolderKillTest, AKillAtEachFilingStepWithTheMetadataToolGivesOneResultAndLeavesNoTool)
{
    // The metadata copied by the program's tool (a real exiftool), its
    // private folder in a TMPDIR of the test's.
    if (Files::exiftoolProgram().isEmpty())
        GTEST_SKIP() << "exiftool (libimage-exiftool-perl) is needed";
    killAtSteps({{"after the result and its metadata are written, before the source is taken",
                  W::FilingStage::checked},
                 {"after the result is committed", W::FilingStage::committed}},
                f.in + QStringLiteral("/done"), true);
}

TEST_F(HotfolderKillTest, AKillAtEachFilingStepGivesOneResultWithDoneOnAnotherFileSystem)
{
    OtherFileSystem other(f.root);
    if (other.path().isEmpty())
        GTEST_SKIP() << "no second file system for the done folder: " << other.why().toStdString();
    killAtSteps({{"after the result is committed", W::FilingStage::committed},
                 {"while the source is copied into done", W::FilingStage::copying},
                 {"after the copy is named in done", W::FilingStage::copied}},
                other.path() + QStringLiteral("/done"));
}

TEST(HotfolderHiddenNames, OneParserKnowsTakenFilesAndRecordsAndNothingElse)
{
    typedef Files::HiddenName H;
    const struct
    {
        const char *name;
        H::Kind kind;
        const char *file;
        const char *random;
        const char *tag;
    } cases[] = {
        {".a.tif.k3.hot0123456789.taken", H::taken, "a.tif", "k3", "hot0123456789"},
        {".a.b.c.tif.zz99.hotabc.taken", H::taken, "a.b.c.tif", "zz99", "hotabc"},
        {".k3.hot0123456789.name", H::record, "", "k3", "hot0123456789"},
        {"..k3.hot0123456789.taken", H::none, "", "", ""},           // no name
        {".a.tif.K3.hot0123456789.taken", H::none, "", "", ""},      // not [0-9a-z]
        {".a.tif.123456789.hot0123456789.taken", H::none, "", "", ""}, // 9 digits
        {"a.tif.k3.hot0123456789.taken", H::none, "", "", ""},       // not hidden
        {".x.k3.hot0123456789.name", H::none, "", "", ""},           // a record has no name
        {".k3.hot0123456789.part", H::none, "", "", ""},
        {".tarvel-hotfolder.lock", H::none, "", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const H h = Files::parseHiddenName(QString::fromUtf8(c.name));
        EXPECT_EQ(h.kind, c.kind);
        if (c.kind != H::none) {
            EXPECT_EQ(h.name, QString::fromUtf8(c.file));
            EXPECT_EQ(h.random, QString::fromUtf8(c.random));
            EXPECT_EQ(h.tag, QString::fromUtf8(c.tag));
        }
    }
}

TEST(HotfolderHiddenNames, RecordsKeepTheirFieldsAndOldRecordsStillRead)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/.k3.hot0123456789.name");
    Files::TakenRecord r;
    r.name = QStringLiteral("sch\xc3\xb6n.tif");
    r.sourceDigest = QByteArray(20, '\x07');
    r.sourceSize = 1234;
    r.result = dir.path() + QStringLiteral("/processed/sch\xc3\xb6n.tif");
    r.resultSize = 99;
    r.resultIdentity = "1:2:3";
    ASSERT_TRUE(Files::writeRecord(path, r));
    EXPECT_FALSE(Files::writeRecord(path, r)); // exclusive
    r.copy = dir.path() + QStringLiteral("/done/sch\xc3\xb6n_1.tif");
    ASSERT_TRUE(Files::rewriteRecord(path, r));
    Files::TakenRecord back;
    ASSERT_TRUE(Files::readRecord(path, &back));
    EXPECT_EQ(back.name, r.name);
    EXPECT_EQ(back.sourceDigest, r.sourceDigest);
    EXPECT_EQ(back.sourceSize, r.sourceSize);
    EXPECT_EQ(back.result, r.result);
    EXPECT_EQ(back.resultSize, r.resultSize);
    EXPECT_EQ(back.resultIdentity, r.resultIdentity);
    EXPECT_EQ(back.copy, r.copy);
    // A shorter record over a longer one: never truncated, the rest NULs.
    const qint64 longer = QFileInfo(path).size();
    r.copy.clear();
    r.result.clear();
    ASSERT_TRUE(Files::rewriteRecord(path, r));
    EXPECT_EQ(QFileInfo(path).size(), longer);
    ASSERT_TRUE(Files::readRecord(path, &back));
    EXPECT_EQ(back.name, r.name);
    EXPECT_EQ(back.sourceDigest, r.sourceDigest);
    EXPECT_EQ(back.sourceSize, r.sourceSize);
    EXPECT_TRUE(back.result.isEmpty());
    EXPECT_TRUE(back.copy.isEmpty());
    // A record of an earlier run: the name alone.
    fixtures::writeFile(path, "old.tif");
    ASSERT_TRUE(Files::readRecord(path, &back));
    EXPECT_EQ(back.name, QStringLiteral("old.tif"));
    EXPECT_TRUE(back.result.isEmpty());
    // Names no file can have.
    for (const QByteArray &bad : {QByteArray(), QByteArray("a/b"), QByteArray(".."),
                                  QByteArray(300, 'a')}) {
        fixtures::writeFile(path, bad);
        EXPECT_FALSE(Files::readRecord(path, &back)) << bad.constData();
    }
}

TEST_F(HotfolderPlantedTest, ATidysCountsGoWithItOnEveryWayOut)
{
    // Tidies of many folders, each named once as in a long session whose
    // folders are renamed often, ended in every way: the counts of a lock's
    // path go with the last tidy or try at work on it, and a later try that
    // meets another holder's lock there is not told it is a tidy's.
    struct Ending
    {
        const char *what;
        std::function<void(const QString &in)> hook;
    };
    const Ending endings[] = {
        {"ends", [](const QString &) {}},
        {"stops by an exception", [](const QString &) { throw std::runtime_error("stopped"); }},
        {"its folder removed", [](const QString &in) { QDir(in).removeRecursively(); }},
        {"its folder renamed",
         [](const QString &in) { QDir().rename(in, in + QStringLiteral(".old")); }},
    };
    struct Hook
    {
        ~Hook() { Files::setTidyHook({}); }
    } hook;
    const int kept = Files::tidyPathsKept();
    for (const Ending &e : endings) {
        SCOPED_TRACE(e.what);
        QString in;
        for (int i = 0; i < 40; ++i) {
            in = f.root + QStringLiteral("/Hot %1 %2").arg(QLatin1String(e.what)).arg(i);
            ASSERT_TRUE(QDir().mkpath(in));
            Files::setTidyHook([&] { e.hook(in); });
            try {
                EXPECT_TRUE(Files::removeLeftoversUnlessServed(in, {}));
            } catch (const std::runtime_error &) {
            }
        }
        Files::setTidyHook({});
        EXPECT_EQ(Files::tidyPathsKept(), kept);
        ASSERT_TRUE(QDir().mkpath(in));
        Files::FolderLock other(in);
        ASSERT_EQ(other.tryLock(), LockState::held);
        Files::FolderLock worker(in);
        bool byTidy = true;
        EXPECT_EQ(Files::tryLockBesideTidy(worker, &byTidy), LockState::heldHere);
        EXPECT_FALSE(byTidy);
        EXPECT_EQ(Files::tidyPathsKept(), kept);
    }
}

TEST_F(HotfolderPlantedTest, ManyFilesDroppedAtOnceCostEachOfThemOneLook)
{
    // Files dropped together are each checked by their own name before they
    // are converted: the worker looks at as many entries of the folder as a
    // few listings of it hold, not a listing of it for each file.
    const int count = 150;
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(hot_test::writeRgb(f.in + QStringLiteral("/s%1.tif").arg(i), 2, 2, 8));
    const quint64 before = Files::entriesListed();
    {
        WorkerRun run(R(), f);
        ASSERT_TRUE(waitFor([&] { return run.succeeded.size() == count; }, 600000));
        run.stop();
    }
    EXPECT_EQ(Folders::files(f.done).size(), count);
    EXPECT_LT(Files::entriesListed() - before, quint64(8 * count));
}

TEST_F(HotfolderPlantedTest, ManyFilesWaitingCostAPassWhatTheirNumberDoes)
{
    // Thousands of empty files planted (each waits to be filed as failed)
    // and as many links that cannot be filed (their error folder is
    // missing): a polling pass of the
    // worker costs its thread about six times as much for six times as
    // many (up to nine in the sanitizer build), not thirty-six; each waiting
    // file is found by its name. (A search of the waiting list per file made
    // the larger pass cost some seventeen times the smaller.)
    struct Case
    {
        int files;
        double cpuMs;
    };
    Case cases[] = {{1500, 0}, {9000, 0}};
    for (Case &c : cases) {
        SCOPED_TRACE(c.files);
        QDir(f.in).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(f.in));
        for (int i = 0; i < c.files; ++i) {
            fixtures::writeFile(f.in + QStringLiteral("/e%1.tif").arg(i), QByteArray());
            ASSERT_EQ(::symlink("nowhere", path(QStringLiteral("l%1.tif").arg(i))), 0);
        }
        std::mutex mutex;
        QVector<double> passes;
        {
            WorkerRun run(R(), f, [&](kVR_Tarvel_HotfolderWorker *w) {
                w->setQuietTimes(3600000, 3600000);
                w->setPassHook([&] {
                    const std::lock_guard<std::mutex> lock(mutex);
                    passes << tarvel_test::threadCpuMs();
                });
            }, f.root + QStringLiteral("/missing"));
            ASSERT_TRUE(waitFor(
                [&] {
                    const std::lock_guard<std::mutex> lock(mutex);
                    return passes.size() >= 6;
                },
                600000));
            run.stop();
        }
        // The least of the later passes, where every file waits.
        c.cpuMs = 1e9;
        for (int i = 3; i < passes.size(); ++i)
            c.cpuMs = std::min(c.cpuMs, passes.at(i) - passes.at(i - 1));
        EXPECT_EQ(QDir(f.in)
                      .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                      .size(),
                  c.files * 2);
    }
    EXPECT_LT(cases[1].cpuMs, 12 * cases[0].cpuMs + 10)
        << cases[0].cpuMs << " ms for " << cases[0].files << ", " << cases[1].cpuMs << " ms for "
        << cases[1].files;
}

TEST_F(HotfolderPlantedTest, StableFilesOfManyCostWhatTheirNumberDoes)
{
    // Two listings of a folder of many files: telling the stable ones costs
    // ten times as much for ten times as many, not a hundred.
    const auto listing = [](int count) {
        QList<Files::ListedFile> files;
        for (int i = 0; i < count; ++i) {
            Files::ListedFile file;
            file.name = QStringLiteral("scan %1.tif").arg(i);
            file.size = 100 + i;
            file.modified = i;
            files.append(file);
        }
        return files;
    };
    const QList<Files::ListedFile> small = listing(2000);
    const QList<Files::ListedFile> large = listing(20000);
    QList<Files::ListedFile> largeReversed(large.crbegin(), large.crend());
    double before = tarvel_test::threadCpuMs();
    for (int round = 0; round < 10; ++round)
        EXPECT_EQ(Files::stableFiles(small, small).size(), small.size());
    const double smallMs = tarvel_test::threadCpuMs() - before;
    before = tarvel_test::threadCpuMs();
    EXPECT_EQ(Files::stableFiles(large, largeReversed).size(), large.size());
    const double largeMs = tarvel_test::threadCpuMs() - before;
    EXPECT_LT(largeMs, 3 * smallMs + 20) << smallMs << " ms for ten of a tenth";
}

TEST_F(HotfolderPlantedTest, ARecordNamingAnotherUsersFileLosesNoSourceOfTheUser)
{
    // Taken sources of the folder's tag whose records name, for their copy,
    // result or second name, a file of another user with the source's
    // content (or a link to one, or a path of a megabyte): none is the
    // worker's, so each source goes back under its name; the other files
    // stay as they are.
    const QString tag = Files::temporaryTag(f.in);
    const uid_t other = 65534;
    enum Says { foreignCopy, linkedCopy, longCopy, foreignResult, foreignSecondName };
    const struct
    {
        const char *name;
        Says says;
    } cases[] = {{"a.tif", foreignCopy},
                 {"b.tif", linkedCopy},
                 {"c.tif", longCopy},
                 {"d.tif", foreignResult},
                 {"e.tif", foreignSecondName}};
    QMap<QString, QByteArray> sources;
    QMap<QString, QByteArray> others;
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        Files::TakenRecord r;
        const QString taken = plantTaken(name, ++n, &r);
        const QByteArray bytes = fixtures::readFile(taken);
        sources.insert(name, bytes);
        const auto foreign = [&](const QString &path, const QByteArray &content) {
            fixtures::writeFile(path, content);
            others.insert(path, content);
            return ::chown(QFile::encodeName(path).constData(), other, other) == 0;
        };
        switch (c.says) {
        case foreignCopy:
            if (!foreign(f.done + QStringLiteral("/a.tif"), bytes))
                GTEST_SKIP() << "files of another user cannot be made here";
            r.copy = f.done + QStringLiteral("/a.tif");
            break;
        case linkedCopy: {
            const QString target = f.root + QStringLiteral("/b-copy.tif");
            fixtures::writeFile(target, bytes);
            others.insert(target, bytes);
            ASSERT_TRUE(QFile::link(target, f.done + QStringLiteral("/b.tif")));
            r.copy = f.done + QStringLiteral("/b.tif");
            break;
        }
        case longCopy:
            r.copy = f.done + QLatin1Char('/') + QString(1 << 20, QLatin1Char('c'));
            break;
        case foreignResult:
            ASSERT_TRUE(foreign(f.processed + QStringLiteral("/d.tif"), "a result"));
            ASSERT_TRUE(hot_test::recordResult(&r, f.processed + QStringLiteral("/d.tif")));
            break;
        case foreignSecondName: {
            // A second name of its own (as a move cut between link and
            // unlink leaves), and a file of the name it would have in done.
            const QString second = f.root + QStringLiteral("/e-second.tif");
            ASSERT_EQ(::link(QFile::encodeName(taken).constData(),
                             QFile::encodeName(second).constData()),
                      0);
            others.insert(second, bytes);
            ASSERT_TRUE(foreign(f.done + QStringLiteral("/e.tif"), bytes));
            break;
        }
        }
        if (c.says == longCopy) {
            // Beyond what a record holds: written by hand.
            const QByteArray raw = QFile::encodeName(name) + '\0' + "digest=" +
                                   r.sourceDigest.toHex() + '\0' + "size=" +
                                   QByteArray::number(r.sourceSize) + '\0' + "copy=" +
                                   QFile::encodeName(r.copy).toHex();
            fixtures::writeFile(Files::recordPathOf(taken), raw);
        } else {
            ASSERT_TRUE(Files::writeRecord(Files::recordPathOf(taken), r));
        }
    }
    QStringList ignored;
    const quint64 reads = Files::recordsRead();
    Files::removeLeftovers(f.in, outputs(), &ignored);
    EXPECT_EQ(Files::recordsRead() - reads, quint64(sources.size()));
    EXPECT_EQ(ignored.size(), 1);
    EXPECT_EQ(Folders::files(f.in), QStringList(sources.keys()));
    for (auto it = sources.constBegin(); it != sources.constEnd(); ++it)
        EXPECT_EQ(fixtures::readFile(f.in + QLatin1Char('/') + it.key()), it.value())
            << it.key().toStdString();
    EXPECT_TRUE(Folders::hidden(f.in).isEmpty()) << qPrintable(Folders::hidden(f.in).join(' '));
    for (auto it = others.constBegin(); it != others.constEnd(); ++it)
        EXPECT_EQ(fixtures::readFile(it.key()), it.value()) << it.key().toStdString();
    EXPECT_TRUE(QFileInfo(f.done + QStringLiteral("/b.tif")).isSymLink());
}

namespace {

// Runs this test program's child test filter with env and the file system
// library preloaded; whether it ended passing.
bool childPasses(const char *filter, const QMap<QString, QString> &env)
{
    QProcess child;
    child.setProcessEnvironment(hot_test::shimmedEnvironment(env));
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + QLatin1String(filter),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    if (!child.waitForStarted(60000) || !child.waitForFinished(300000)) {
        child.kill();
        child.waitForFinished();
        return false;
    }
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

// The paths the file system library's log says it did what to.
QStringList shimLogged(const QString &log, const char *what)
{
    QStringList paths;
    const QString prefix = QLatin1String(what) + QLatin1Char(' ');
    for (const QString &line : QString::fromUtf8(fixtures::readFile(log)).split(QLatin1Char('\n')))
        if (line.startsWith(prefix))
            paths << line.mid(prefix.size());
    return paths;
}

} // namespace

// Not run by itself: the tidy of TARVEL_HOT_CHILD_ROOT's hot folder, for
// the next test.
TEST(HotfolderSwappedEntry, DISABLED_Child)
{
    const QString root = qEnvironmentVariable("TARVEL_HOT_CHILD_ROOT");
    ASSERT_FALSE(root.isEmpty());
    const QString in = root + QStringLiteral("/Hot");
    Files::removeLeftovers(in, {in + QStringLiteral("/processed"), in + QStringLiteral("/done"),
                                in + QStringLiteral("/error")});
}

TEST_F(HotfolderPlantedTest, AnEntrySwappedBetweenTwoLooksIsJudgedAsTheFileOpened)
{
    // Taken sources whose records name a copy, a result or, by the name
    // its filing gives, a second name: a file of this user with other
    // bytes of the same size, which someone who can write the folder swaps
    // for another user's file with the source's (the result's) bytes right
    // after the tidy's first, second or third look at it. At no moment is
    // there a file of the user's with those bytes: each source goes back
    // under its name, whichever look the swap follows.
    const QString tag = Files::temporaryTag(f.in);
    const uid_t other = 65534;
    enum Says { copy, result, secondName };
    const struct
    {
        const char *name;
        Says says;
    } cases[] = {{"a.tif", copy}, {"d.tif", result}, {"e.tif", secondName}};
    const auto write = [](const QString &path, const QByteArray &bytes) {
        // A new file (a new inode) at path.
        const QString fresh = path + QStringLiteral(".fresh");
        fixtures::writeFile(fresh, bytes);
        return ::rename(QFile::encodeName(fresh).constData(),
                        QFile::encodeName(path).constData()) == 0;
    };
    for (int look = 1; look <= 3; ++look) {
        SCOPED_TRACE(look);
        ASSERT_TRUE(emptied({f.in, f.processed, f.done, f.error}));
        QStringList swaps;
        QStringList swapped;
        QMap<QString, QByteArray> sources;
        int n = 0;
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            const QString name = QString::fromLatin1(c.name);
            Files::TakenRecord r;
            const QString taken = plantTaken(name, ++n, &r);
            const QByteArray bytes = fixtures::readFile(taken);
            sources.insert(name, bytes);
            QString entry;
            QByteArray wanted = bytes;
            switch (c.says) {
            case copy:
                entry = f.done + QLatin1Char('/') + name;
                r.copy = entry;
                break;
            case result:
                entry = f.processed + QLatin1Char('/') + name;
                wanted = "the result";
                ASSERT_TRUE(write(entry, wanted));
                ASSERT_TRUE(hot_test::recordResult(&r, entry));
                break;
            case secondName: {
                entry = f.done + QLatin1Char('/') + name;
                const QString second = f.root + QStringLiteral("/second-") + name;
                QFile::remove(second);
                ASSERT_EQ(::link(QFile::encodeName(taken).constData(),
                                 QFile::encodeName(second).constData()),
                          0);
                break;
            }
            }
            ASSERT_TRUE(Files::writeRecord(Files::recordPathOf(taken), r));
            // The user's file of other bytes, and the other user's to be
            // swapped in.
            QByteArray otherBytes = wanted;
            otherBytes[otherBytes.size() - 1] = '#';
            ASSERT_TRUE(write(entry, otherBytes));
            const QString foreign = f.root + QStringLiteral("/foreign-") + name;
            ASSERT_TRUE(write(foreign, wanted));
            if (::chown(QFile::encodeName(foreign).constData(), other, other) != 0)
                GTEST_SKIP() << "files of another user cannot be made here";
            swaps << entry << foreign;
            swapped << entry;
        }
        const QString log = f.root + QStringLiteral("/shim.log");
        QFile::remove(log);
        ASSERT_TRUE(childPasses("HotfolderSwappedEntry.DISABLED_Child",
                                {{QStringLiteral("TARVEL_HOT_CHILD_ROOT"), f.root},
                                 {QStringLiteral("TARVEL_SHIM_SWAP"), swaps.join('\n')},
                                 {QStringLiteral("TARVEL_SHIM_SWAP_AFTER_LOOK"),
                                  QString::number(look)},
                                 {QStringLiteral("TARVEL_SHIM_LOG"), log}}));
        // Each entry is looked at: the first look swaps it.
        if (look == 1) {
            QStringList logged = shimLogged(log, "swapped");
            logged.sort();
            swapped.sort();
            EXPECT_EQ(logged.join(' ').toStdString(), swapped.join(' ').toStdString());
        }
        EXPECT_EQ(Folders::files(f.in), QStringList(sources.keys()));
        for (auto it = sources.constBegin(); it != sources.constEnd(); ++it)
            EXPECT_EQ(fixtures::readFile(f.in + QLatin1Char('/') + it.key()), it.value())
                << it.key().toStdString();
        EXPECT_TRUE(Folders::hidden(f.in).isEmpty()) << qPrintable(Folders::hidden(f.in).join(' '));
    }
}

// Not run by itself: a copy of a lock of this process (its folder copied
// while it was served) in TARVEL_HOT_CHILD_COPIED, tried while another
// thread makes a lock in TARVEL_HOT_CHILD_MAKING, both folders on a disk
// whose stat of them fails (the file system library); the try must give
// TARVEL_HOT_CHILD_STATE.
TEST(HotfolderUnstattedFolders, DISABLED_Child)
{
    const QString served = qEnvironmentVariable("TARVEL_HOT_CHILD_SERVED");
    const QString copied = qEnvironmentVariable("TARVEL_HOT_CHILD_COPIED");
    const QString making = qEnvironmentVariable("TARVEL_HOT_CHILD_MAKING");
    const auto state = LockState(qEnvironmentVariableIntValue("TARVEL_HOT_CHILD_STATE"));
    ASSERT_FALSE(served.isEmpty() || copied.isEmpty() || making.isEmpty());
    {
        Files::FolderLock lock(served);
        ASSERT_EQ(lock.tryLock(), LockState::held);
        ASSERT_TRUE(QFile::copy(Files::folderLockPath(served), Files::folderLockPath(copied)));
    }
    const LockBeingMade maker(making);
    Files::FolderLock copy(copied);
    EXPECT_EQ(copy.tryLock(), state);
}

TEST_F(HotfolderPlantedTest, ALockBeingMadeInAFolderThatCannotBeStattedHoldsUpOnlyItself)
{
    // Folders whose device cannot be told (their stat fails): a lock being
    // made in one of them holds up the take-over of a copy of a lock of
    // this process in that folder alone, never in another such folder.
    const QString copied = f.root + QStringLiteral("/Copied");
    const QString elsewhere = f.root + QStringLiteral("/Elsewhere");
    const struct
    {
        const char *what;
        QString making;
        LockState copy;
    } cases[] = {{"made in another folder", elsewhere, LockState::held},
                 {"made in the copy's folder", copied, LockState::heldHere}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &d : {copied, elsewhere}) {
            QDir(d).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(d));
        }
        const QString log = f.root + QStringLiteral("/shim.log");
        QFile::remove(log);
        EXPECT_TRUE(childPasses(
            "HotfolderUnstattedFolders.DISABLED_Child",
            {{QStringLiteral("TARVEL_HOT_CHILD_SERVED"), f.in},
             {QStringLiteral("TARVEL_HOT_CHILD_COPIED"), copied},
             {QStringLiteral("TARVEL_HOT_CHILD_MAKING"), c.making},
             {QStringLiteral("TARVEL_HOT_CHILD_STATE"), QString::number(int(c.copy))},
             {QStringLiteral("TARVEL_SHIM_STAT_FAILS"), copied + QLatin1Char('\n') + elsewhere},
             {QStringLiteral("TARVEL_SHIM_LOG"), log}}));
        EXPECT_TRUE(shimLogged(log, "stat-failed").contains(copied));
        EXPECT_TRUE(shimLogged(log, "stat-failed").contains(c.making));
    }
}

TEST_F(HotfolderPlantedTest, ManyTakenFilesOfOneNameWithSecondNamesLookAtItsNumberedNamesOnce)
{
    // Taken files of one name, each with a record of its content and a
    // second name of its own (as a move cut between link and unlink
    // leaves), beside a done folder holding many numbered names of that
    // name (of other sizes): each taken file looks for its other name among
    // them. The tidy costs about what the taken files cost with nothing
    // filed and one of them with everything filed (its thread's CPU time),
    // not their product; each goes back under a name of its own.
    const QString tag = Files::temporaryTag(f.in);
    const QString seconds = f.root + QStringLiteral("/seconds");
    TakenCase cases[] = {{"many taken, nothing filed", 400, 0, 0},
                         {"one taken, many filed", 1, 4000, 0},
                         {"many taken, many filed", 400, 4000, 0}};
    for (TakenCase &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(emptied({f.in, f.done, seconds}));
        for (int i = 0; i < c.filed; ++i)
            fixtures::writeFile(f.done + (i == 0 ? QStringLiteral("/scan.tif")
                                                 : QStringLiteral("/scan_%1.tif").arg(i)),
                                "d");
        for (int i = 0; i < c.taken; ++i) {
            const QString taken = f.in + QStringLiteral("/.scan.tif.") + QString::number(i, 36) +
                                  QLatin1Char('.') + tag + QStringLiteral(".taken");
            const QByteArray bytes = "the source " + QByteArray::number(i);
            fixtures::writeFile(taken, bytes);
            ASSERT_EQ(::link(QFile::encodeName(taken).constData(),
                             QFile::encodeName(seconds + QStringLiteral("/%1").arg(i))
                                 .constData()),
                      0);
            Files::TakenRecord r;
            r.name = QStringLiteral("scan.tif");
            r.sourceDigest = Files::contentDigest(taken);
            r.sourceSize = bytes.size();
            ASSERT_TRUE(Files::writeRecord(Files::recordPathOf(taken), r));
        }
        const double before = tarvel_test::threadCpuMs();
        ASSERT_TRUE(Files::removeLeftoversUnlessServed(f.in, outputs()));
        c.cpuMs = tarvel_test::threadCpuMs() - before;
        EXPECT_EQ(Folders::files(f.in).size(), c.taken);
        EXPECT_TRUE(Folders::hidden(f.in).isEmpty());
        EXPECT_EQ(Folders::files(f.done).size(), c.filed);
    }
    for (const TakenCase &c : cases)
        RecordProperty(c.what, std::to_string(c.cpuMs) + " ms");
    EXPECT_LT(cases[2].cpuMs, 3 * (cases[0].cpuMs + cases[1].cpuMs))
        << cases[0].cpuMs << " ms and " << cases[1].cpuMs << " ms apart";
}

TEST_F(HotfolderPlantedTest, ResultsOfOneNameInAPassLookAtItsNumberedNamesOnce)
{
    // Sources whose results all get one name (scan.tif, scan.TIF, scan.tiff
    // ... give scan.tif), converted in one pass beside a processed folder
    // that holds many numbered names of it already. The pass costs about
    // what the sources cost with nothing processed before and one of them
    // with everything (its thread's CPU time), not their product; the
    // results get the next numbers, in turn.
    QStringList suffixes;
    for (const QString &suffix : {QStringLiteral("tif"), QStringLiteral("tiff")}) {
        for (int mask = 0; mask < (1 << suffix.size()); ++mask) {
            QString s = suffix;
            for (int i = 0; i < s.size(); ++i)
                if (mask & (1 << i))
                    s[i] = s.at(i).toUpper();
            suffixes << s;
        }
    }
    struct Case
    {
        const char *what;
        int sources;
        int processed;
        double cpuMs;
    };
    Case cases[] = {{"many sources, nothing processed", int(suffixes.size()), 0, 0},
                    {"one source, many processed", 1, 9000, 0},
                    {"many sources, many processed", int(suffixes.size()), 9000, 0}};
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(emptied({f.in, f.processed, f.done, f.error}));
        QStringList expected;
        for (int i = 0; i < c.processed + c.sources; ++i) {
            const QString name = i == 0 ? QStringLiteral("scan.tif")
                                        : QStringLiteral("scan_%1.tif").arg(i);
            expected << name;
            if (i < c.processed)
                fixtures::writeFile(f.processed + QLatin1Char('/') + name, "p");
        }
        for (int i = 0; i < c.sources; ++i) {
            const QString source = f.in + QStringLiteral("/scan.") + suffixes.at(i);
            ASSERT_TRUE(hot_test::writeRgb(source, 8, 8, 8));
            hot_test::backdate(source);
        }
        std::mutex mutex;
        QVector<double> passes;
        {
            WorkerRun run(R(), f, [&](kVR_Tarvel_HotfolderWorker *w) {
                w->setPassHook([&] {
                    const std::lock_guard<std::mutex> lock(mutex);
                    passes << tarvel_test::threadCpuMs();
                });
            });
            ASSERT_TRUE(waitFor(
                [&] {
                    const std::lock_guard<std::mutex> lock(mutex);
                    return passes.size() >= 2;
                },
                600000));
            run.stop();
            EXPECT_EQ(run.succeeded.size(), c.sources);
        }
        // The first pass found them all stable and converted them.
        c.cpuMs = passes.at(1) - passes.at(0);
        std::sort(expected.begin(), expected.end());
        EXPECT_TRUE(Folders::files(f.processed) == expected);
        EXPECT_EQ(Folders::files(f.done).size(), c.sources);
    }
    for (const Case &c : cases)
        RecordProperty(c.what, std::to_string(c.cpuMs) + " ms");
    EXPECT_LT(cases[2].cpuMs, 2 * (cases[0].cpuMs + cases[1].cpuMs))
        << cases[0].cpuMs << " ms and " << cases[1].cpuMs << " ms apart";
}

// The hot folder reads a source through the one descriptor it opened: a link
// swapped in at any open is never read; the metadata tool, kept running for
// the hot folder, reads the same file; a source over the budget is never
// read or copied whole; a decode through Qt is left at switch-off.
#include "HotfolderTestSupport.h"

#include "app/kVR_Tarvel_HotfolderFiles.h"
#include "imagefiles/Image.h"

#include <QDateTime>
#include <QImage>
#include <QProcess>

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <mutex>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

using hot_test::Folders;
using hot_test::stripsOf;
using hot_test::WorkerRun;
using hot_test::waitFor;
namespace Files = kVR_Tarvel_HotfolderFiles;
typedef kVR_Tarvel_ImageParameter R;

// --- A swap at an open -------------------------------------------------------
//
// The opens of this test program pass through here (the program's own code,
// and Qt's through the dynamic linker): while armed, the n-th open of the
// source's name or of a descriptor path of this process first puts a link to
// a private file in the source's place, and puts the source back once the
// open has returned.
namespace swap_shim {

std::atomic<bool> armed{false};
std::atomic<int> opens{0};
std::atomic<int> swapAt{-1};
std::atomic<int> swaps{0};
char source[4096];
char aside[4096];
char secret[4096];
char procPrefix[64];
thread_local bool inside = false;

bool concerns(const char *path)
{
    return path && (std::strcmp(path, source) == 0 ||
                    std::strncmp(path, procPrefix, std::strlen(procPrefix)) == 0);
}

bool before(const char *path)
{
    if (!armed.load() || inside || !concerns(path))
        return false;
    if (++opens != swapAt.load())
        return false;
    inside = true;
    bool swapped = false;
    if (::rename(source, aside) == 0) {
        swapped = ::symlink(secret, source) == 0;
        if (!swapped)
            ::rename(aside, source);
    }
    if (swapped)
        ++swaps;
    inside = false;
    return swapped;
}

void after(bool swapped)
{
    if (!swapped)
        return;
    inside = true;
    ::unlink(source);
    ::rename(aside, source);
    inside = false;
}

template <typename Open>
int forward(Open real, const char *path, int flags, mode_t mode)
{
    if (void (*const watcher)(const char *) = hot_test::openWatcher.load())
        watcher(path);
    const bool swapped = before(path);
    const int fd = real(path, flags, mode);
    const int code = errno;
    after(swapped);
    errno = code;
    return fd;
}

} // namespace swap_shim

std::atomic<void (*)(const char *)> hot_test::openWatcher{nullptr};

extern "C" {

int open(const char *path, int flags, ...)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list list;
        va_start(list, flags);
        mode = mode_t(va_arg(list, int));
        va_end(list);
    }
    using Real = int (*)(const char *, int, ...);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "open"));
    return swap_shim::forward(real, path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list list;
        va_start(list, flags);
        mode = mode_t(va_arg(list, int));
        va_end(list);
    }
    using Real = int (*)(const char *, int, ...);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "open64"));
    return swap_shim::forward(real, path, flags, mode);
}

} // extern "C"

namespace {

class HotfolderOpenedSourceTest : public ::testing::Test
{
protected:
    void SetUp() override { press = hot_test::setUpProfiles(f.root); }
    void TearDown() override
    {
        swap_shim::armed = false;
        kVR_Tarvel_Settings::destroyInstance();
    }

    Folders f;
    QString press;
};

// An 8-bit RGB TIFF of one colour.
bool writeSolid(const QString &path, std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    fixtures::TiffLayout l;
    l.width = 8;
    l.height = 8;
    l.samplesPerPixel = 3;
    l.bitsPerSample = 8;
    l.photometric = PHOTOMETRIC_RGB;
    l.value = [r, g, b](std::uint32_t, std::uint32_t, int k) { return k == 0 ? r : k == 1 ? g : b; };
    return fixtures::writeTiff(path, l);
}


void setPath(char *into, const QString &path)
{
    const QByteArray bytes = QFile::encodeName(path);
    std::memcpy(into, bytes.constData(), std::size_t(bytes.size()) + 1);
}

// Points the shim at its private file, and at where the source waits while
// the link stands in its place.
void prepareSwaps(const QString &secret, const QString &aside)
{
    setPath(swap_shim::secret, secret);
    setPath(swap_shim::aside, aside);
    std::snprintf(swap_shim::procPrefix, sizeof swap_shim::procPrefix, "/proc/%lld/fd/",
                  static_cast<long long>(::getpid()));
}

// Arms the shim for a drop at source: the link is swapped in at the at-th
// open, at none for 0; the opens and swaps are counted from here.
void armSwapAt(const QString &source, int at)
{
    setPath(swap_shim::source, source);
    swap_shim::opens = 0;
    swap_shim::swaps = 0;
    swap_shim::swapAt = at == 0 ? -1 : at;
    swap_shim::armed = true;
}

QString tagOf(const QString &tool, const QString &tag, const QString &file)
{
    QProcess read;
    read.start(tool, {QStringLiteral("-s3"), QLatin1Char('-') + tag, file});
    if (!read.waitForFinished(tarvel_test::watchdogMs))
        return QStringLiteral("<no answer>");
    return QString::fromUtf8(read.readAllStandardOutput()).trimmed();
}

bool setTag(const QString &tool, const QString &assignment, const QString &file)
{
    QProcess tag;
    tag.start(tool, {assignment, QStringLiteral("-overwrite_original"), file});
    return tag.waitForFinished(tarvel_test::watchdogMs) && tag.exitCode() == 0;
}

// Whether the process is gone or has ended (a zombie no one has reaped yet).
bool ended(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

} // namespace

TEST_F(HotfolderOpenedSourceTest, ALinkSwappedInAtAnyOpenIsNeverRead)
{
    // The public source is blue, the private file red.
    const QString publicCopy = f.root + QStringLiteral("/public.tif");
    const QString secret = f.root + QStringLiteral("/secret.tif");
    ASSERT_TRUE(writeSolid(publicCopy, 0, 0, 255));
    ASSERT_TRUE(writeSolid(secret, 255, 0, 0));
    QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // What each converts to, through the worker's own conversion.
    QByteArray publicResult, secretResult;
    {
        kVR_Tarvel_HotfolderWorker worker(R(), f.in, f.processed, f.done, f.error);
        worker.setMetadataProgram(QString());
        ASSERT_TRUE(worker.convertFile(publicCopy, f.root + QStringLiteral("/public-result.tif")));
        ASSERT_TRUE(worker.convertFile(secret, f.root + QStringLiteral("/secret-result.tif")));
        publicResult = stripsOf(f.root + QStringLiteral("/public-result.tif"));
        secretResult = stripsOf(f.root + QStringLiteral("/secret-result.tif"));
    }
    ASSERT_FALSE(publicResult.isEmpty());
    ASSERT_NE(publicResult, secretResult);

    prepareSwaps(secret, f.root + QStringLiteral("/aside.tif"));

    // A drop without a swap counts the opens of one conversion; then one
    // drop for each of them, the link swapped in at that open.
    int opensOfADrop = 0;
    for (int at = 0; at <= std::max(1, opensOfADrop); ++at) {
        SCOPED_TRACE(at);
        Folders g;
        const QString source = g.in + QStringLiteral("/drop.tif");
        ASSERT_TRUE(QFile::copy(publicCopy, source));
        armSwapAt(source, at);
        {
            WorkerRun run(R(), g);
            ASSERT_TRUE(waitFor([&] { return run.succeeded.contains(QStringLiteral("drop.tif")); },
                                tarvel_test::watchdogMs));
            run.stop();
        }
        swap_shim::armed = false;
        if (at == 0) {
            opensOfADrop = swap_shim::opens.load();
            // The worker's own open, and the loader's.
            EXPECT_GE(opensOfADrop, 2);
        } else {
            EXPECT_EQ(swap_shim::swaps.load(), 1);
        }
        EXPECT_EQ(Folders::files(g.processed), QStringList({"drop.tif"}));
        const QByteArray result = stripsOf(g.processed + QStringLiteral("/drop.tif"));
        EXPECT_TRUE(result == publicResult)
            << (result == secretResult ? "the private file's pixels" : "other pixels");
        EXPECT_EQ(Folders::files(g.done), QStringList({"drop.tif"}));
        EXPECT_EQ(fixtures::readFile(g.done + QStringLiteral("/drop.tif")),
                  fixtures::readFile(publicCopy));
    }
    EXPECT_GE(opensOfADrop, 2);
}

TEST_F(HotfolderOpenedSourceTest, ASourceWithoutASuffixKeepsTheKindItWasDecodedAs)
{
    const QString tool = Files::exiftoolProgram();
    if (tool.isEmpty())
        GTEST_SKIP() << "no exiftool on PATH";
    // A TIFF without a suffix, turned (Orientation 6): decoded as a TIFF,
    // its result keeps the Orientation. The private file is of no kind its
    // first bytes tell: read by the name, it would pass for a camera raw,
    // whose Orientation the result does not take.
    const QString publicCopy = f.root + QStringLiteral("/public.tif");
    const QString secret = f.root + QStringLiteral("/secret");
    ASSERT_TRUE(writeSolid(publicCopy, 0, 0, 255));
    ASSERT_TRUE(setTag(tool, QStringLiteral("-IFD0:Orientation#=6"), publicCopy));
    ASSERT_EQ(tagOf(tool, QStringLiteral("Orientation#"), publicCopy), QStringLiteral("6"));
    fixtures::writeFile(secret, "not an image, nor of a kind its first bytes tell");

    prepareSwaps(secret, f.root + QStringLiteral("/aside"));

    // A drop without a swap counts the opens of one conversion; then one
    // drop for each of them, the link swapped in at that open.
    int opensOfADrop = 0;
    for (int at = 0; at <= std::max(1, opensOfADrop); ++at) {
        SCOPED_TRACE(at);
        Folders g;
        const QString source = g.in + QStringLiteral("/drop");
        ASSERT_TRUE(QFile::copy(publicCopy, source));
        armSwapAt(source, at);
        {
            WorkerRun run(R(), g, [&](kVR_Tarvel_HotfolderWorker *w) {
                w->setMetadataProgram(tool);
            });
            ASSERT_TRUE(waitFor([&] { return run.succeeded.contains(QStringLiteral("drop")); },
                                tarvel_test::watchdogMs));
            run.stop();
        }
        swap_shim::armed = false;
        if (at == 0)
            opensOfADrop = swap_shim::opens.load();
        else
            EXPECT_EQ(swap_shim::swaps.load(), 1);
        ASSERT_EQ(Folders::files(g.processed), QStringList({"drop.tif"}));
        EXPECT_EQ(tagOf(tool, QStringLiteral("Orientation#"), g.processed + QStringLiteral("/drop.tif")),
                  QStringLiteral("6"));
        EXPECT_EQ(Folders::files(g.done), QStringList({"drop"}));
    }
    EXPECT_GE(opensOfADrop, 2);
}

TEST_F(HotfolderOpenedSourceTest, TheMetadataToolReadsTheFileOpenedNotItsName)
{
    const QString tool = Files::exiftoolProgram();
    if (tool.isEmpty())
        GTEST_SKIP() << "no exiftool on PATH";
    const QString source = f.in + QStringLiteral("/m.tif");
    const QString secret = f.root + QStringLiteral("/secret.tif");
    const QString target = f.processed + QStringLiteral("/.m.tif.part");
    ASSERT_TRUE(writeSolid(source, 0, 0, 255));
    ASSERT_TRUE(writeSolid(secret, 255, 0, 0));
    ASSERT_TRUE(writeSolid(target, 0, 0, 255));
    ASSERT_TRUE(setTag(tool, QStringLiteral("-Artist=Public"), source));
    ASSERT_TRUE(setTag(tool, QStringLiteral("-Artist=Secret"), secret));

    const int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The name now leads to the private file.
    ASSERT_TRUE(QFile::rename(source, f.root + QStringLiteral("/aside.tif")));
    ASSERT_TRUE(QFile::link(secret, source));
    Files::MetadataTool metadata(tool);
    EXPECT_EQ(metadata.copy(fd, source, target, tarvel_test::watchdogMs, nullptr),
              Files::ToolResult::done);
    ::close(fd);
    EXPECT_EQ(tagOf(tool, QStringLiteral("Artist"), target), QStringLiteral("Public"));

    // A target whose name holds a line break would make two argument
    // lines: a tool without the tag of temporaries refuses it.
    const QString broken = f.processed + QStringLiteral("/.a\n-Artist=Injected\n.tif.part");
    ASSERT_TRUE(writeSolid(broken, 0, 0, 255));
    const int again = ::open(QFile::encodeName(f.root + QStringLiteral("/aside.tif")).constData(),
                             O_RDONLY | O_CLOEXEC);
    ASSERT_GE(again, 0);
    EXPECT_EQ(metadata.copy(again, source, broken, tarvel_test::watchdogMs, nullptr),
              Files::ToolResult::failed);
    ::close(again);
    EXPECT_EQ(tagOf(tool, QStringLiteral("Artist"), broken), QString());
}

TEST_F(HotfolderOpenedSourceTest, OneMetadataToolServesTheHotFolderAndIsStartedAnewWhenItDies)
{
    const QString tool = Files::exiftoolProgram();
    if (tool.isEmpty())
        GTEST_SKIP() << "no exiftool on PATH";
    // Files taken oldest first: a, b (the tool dies before it), c, and a
    // name with line breaks, whose result's name cannot be an argument line
    // as it is.
    const QStringList names = {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"),
                               QStringLiteral("c.jpg"),
                               QStringLiteral("d\n-Artist=Injected\n.jpg")};
    QDateTime time = QDateTime::currentDateTime().addSecs(-600);
    for (const QString &name : names) {
        const QString path = f.in + QLatin1Char('/') + name;
        ASSERT_TRUE(QImage(QSize(16, 16), QImage::Format_RGB32).save(path, "JPEG"));
        ASSERT_TRUE(setTag(tool, QStringLiteral("-Artist=Artist of ") + name.left(1), path));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        time = time.addSecs(10);
        file.setFileTime(time, QFileDevice::FileModificationTime);
    }
    const quint64 startedBefore = Files::MetadataTool::started();
    QStringList notCopied;
    std::atomic<int> converted{0};
    WorkerRun run(R(), f, [&](kVR_Tarvel_HotfolderWorker *w) {
        w->setMetadataProgram(tool);
        // Before b is written, the tool of a is killed.
        w->setConversionHook([&](const QString &path) {
            if (QFileInfo(path).fileName() == QLatin1String("b.jpg")) {
                const qint64 pid = Files::MetadataTool::lastProcessId();
                if (pid > 0 && Files::MetadataTool::started() == startedBefore + 1) {
                    ::kill(pid_t(pid), SIGKILL);
                    hot_test::waitFor([pid] { return ended(pid); }, tarvel_test::watchdogMs);
                }
            }
            ++converted;
        });
    });
    QObject::connect(run.worker, &kVR_Tarvel_HotfolderWorker::metadataNotCopied, &run,
                     [&](const QString &n) { notCopied << n; });
    ASSERT_TRUE(waitFor([&] { return run.succeeded.size() == names.size(); },
                        tarvel_test::watchdogMs));
    run.stop();
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString result = f.processed + QLatin1Char('/') + QFileInfo(name).completeBaseName() +
                               QStringLiteral(".tif");
        EXPECT_EQ(tagOf(tool, QStringLiteral("Artist"), result),
                  QStringLiteral("Artist of ") + name.left(1));
    }
    // The tool was started for a, and again for b after it died; c and d
    // used it on; no line of d's name reached it as an argument.
    EXPECT_EQ(Files::MetadataTool::started() - startedBefore, 2u);
    EXPECT_EQ(notCopied, QStringList());
    const QStringList results = Folders::files(f.processed);
    EXPECT_EQ(results.size(), names.size());
    for (const QString &result : results)
        EXPECT_NE(tagOf(tool, QStringLiteral("Artist"), f.processed + QLatin1Char('/') + result),
                  QStringLiteral("Injected"));
    EXPECT_EQ(Folders::hidden(f.processed), QStringList());
    // Stopped with the hot folder.
    EXPECT_TRUE(ended(Files::MetadataTool::lastProcessId()));
}

TEST_F(HotfolderOpenedSourceTest, ASourceOverTheBudgetIsNeverReadOrCopied)
{
    hot_test::OtherFileSystem other(f.root);
    struct Case
    {
        const char *what;
        bool otherDisk;
    };
    const Case cases[] = {{"error folder on the same disk: filed by rename", false},
                          {"error folder on another disk: left where it is", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.otherDisk && other.path().isEmpty()) {
            std::printf("skipped: %s (%s)\n", c.what, qPrintable(other.why()));
            continue;
        }
        Folders g;
        const QString error = c.otherDisk ? other.path() + QStringLiteral("/error") : g.error;
        QDir().mkpath(error);
        // A terabyte, sparse.
        const QString huge = g.in + QStringLiteral("/huge.tif");
        {
            QFile file(huge);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("II*\0", 4);
            if (!file.resize(qint64(1) << 40))
                GTEST_SKIP() << "no sparse file of a terabyte here";
        }
        const quint64 digested = Files::digestBytesRead();
        const quint64 copied = Files::bytesCopied();
        QList<int> reasons;
        WorkerRun run(R(), g, nullptr, error);
        QObject::connect(run.worker, &kVR_Tarvel_HotfolderWorker::notOpened, &run,
                         [&](const QString &, int why) { reasons << why; });
        QList<int> codes;
        QObject::connect(run.worker, &kVR_Tarvel_HotfolderWorker::failedBecause, &run,
                         [&](const QString &, int code) { codes << code; });
        if (c.otherDisk) {
            ASSERT_TRUE(waitFor([&] { return !codes.isEmpty(); }, tarvel_test::watchdogMs));
            EXPECT_EQ(codes, QList<int>({EFBIG}));
            EXPECT_TRUE(QFileInfo::exists(huge));
            EXPECT_EQ(QDir(error).entryList(QDir::Files | QDir::Hidden), QStringList());
        } else {
            ASSERT_TRUE(waitFor(
                [&] {
                    return QFileInfo::exists(g.error + QStringLiteral("/huge.tif")) &&
                           !run.errors.isEmpty() && !reasons.isEmpty();
                },
                tarvel_test::watchdogMs));
            EXPECT_FALSE(QFileInfo::exists(huge));
        }
        EXPECT_EQ(run.errors, QStringList({"huge.tif"}));
        EXPECT_EQ(reasons, QList<int>({Image::failureTooLarge}));
        // Switched off while the file waits: the worker ends (no read holds
        // it).
        run.worker->requestCancel();
        ASSERT_TRUE(waitFor([&] { return run.finishedCount == 1; }, tarvel_test::watchdogMs));
        run.stop();
        // Nothing of it read: not for a digest, not for a copy.
        EXPECT_LT(Files::digestBytesRead() - digested, quint64(1) << 20);
        EXPECT_EQ(Files::bytesCopied() - copied, 0u);
        QFile::remove(huge);
        QFile::remove(g.error + QStringLiteral("/huge.tif"));
    }
}

TEST_F(HotfolderOpenedSourceTest, SwitchingOffLeavesADecodeThroughQt)
{
    // Every decode through Qt waits here until the test lets it go on.
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool release = false;
    };
    const auto gate = std::make_shared<Gate>();
    Image::setQtDecodeHook([gate] {
        std::unique_lock<std::mutex> lock(gate->mutex);
        gate->entered = true;
        gate->changed.notify_all();
        gate->changed.wait(lock, [&] { return gate->release; });
    });
    std::mutex &mutex = gate->mutex;
    bool &entered = gate->entered;
    bool &release = gate->release;
    std::condition_variable &changed = gate->changed;
    const int running = Image::qtDecodesRunning();
    const int abandoned = Image::qtDecodesAbandoned();
    ASSERT_TRUE(QImage(QSize(32, 32), QImage::Format_RGB32).save(f.in + QStringLiteral("/q.png"), "PNG"));
    {
        WorkerRun run(R(), f);
        ASSERT_TRUE(waitFor(
            [&] {
                std::lock_guard<std::mutex> lock(mutex);
                return entered;
            },
            tarvel_test::watchdogMs));
        run.worker->requestCancel();
        // The worker ends while the decode it started still waits.
        ASSERT_TRUE(waitFor([&] { return run.finishedCount == 1; }, tarvel_test::watchdogMs));
        EXPECT_EQ(Image::qtDecodesRunning(), running + 1);
        EXPECT_EQ(Image::qtDecodesAbandoned(), abandoned + 1);
        run.stop();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    changed.notify_all();
    // The decode left ends on its own, its result dropped; the source stays.
    EXPECT_TRUE(waitFor([&] { return Image::qtDecodesRunning() == running; }, tarvel_test::watchdogMs));
    Image::setQtDecodeHook(nullptr);
    EXPECT_EQ(Folders::files(f.in), QStringList({"q.png"}));
    EXPECT_EQ(Folders::files(f.processed), QStringList());
    EXPECT_EQ(Folders::files(f.done), QStringList());
}

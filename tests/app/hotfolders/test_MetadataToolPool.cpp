// The program's metadata tools: shared by every hot folder, few however many
// hot folders run, gone with a program that is killed (and its private
// folder at the next start), and never believed on their word: a tool that
// answers "done" but writes junk or another picture leaves the result as
// the conversion wrote it.
#include "HotfolderTestSupport.h"

#include "app/kVR_Tarvel_HotfolderFiles.h"
#include "app/kVR_Tarvel_MetadataToolPool.h"
#include "imagefiles/ImageFixtures.h"

#include <QDir>
#include <QProcess>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

using hot_test::Folders;
using hot_test::runExiftool;
using hot_test::stripsOf;
using hot_test::WorkerRun;
using hot_test::waitFor;
namespace Files = kVR_Tarvel_HotfolderFiles;
using Pool = kVR_Tarvel_HotfolderFiles::MetadataToolPool;
// R() is the default recipe handed to each WorkerRun below.
typedef kVR_Tarvel_ImageParameter R;

namespace {

// Path of the metadata program the tests start. SetUp stops a test when it is empty, so every test
// that gets past SetUp can hand it to setMetadataProgram, MetadataTool or Pool::run.
QString exiftool()
{
    return Files::exiftoolProgram();
}

// A 16-bit RGB TIFF of w x h whose samples value gives, with an artist.
void writeSource(const QString &path, int w, int h,
                 const std::function<std::uint32_t(std::uint32_t, std::uint32_t, int)> &value)
{
    // Three 16-bit samples per pixel in RGB, each taken from value(x, y, sample index). The artist
    // is then written in place, so a copied tag shows up in a result as "Someone".
    fixtures::TiffLayout l;
    l.width = std::uint32_t(w);
    l.height = std::uint32_t(h);
    l.samplesPerPixel = 3;
    l.bitsPerSample = 16;
    l.photometric = PHOTOMETRIC_RGB;
    l.value = value;
    ASSERT_TRUE(fixtures::writeTiff(path, l));
    // The answer is not checked here; the tests later read Artist from their results, where the
    // real tool's cases expect "Someone".
    runExiftool({QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
             QStringLiteral("-Artist=Someone"), path});
}

// A repeatable 16-bit value from pixel position and sample index k; the mask keeps it within
// 0..65535. It gives pictures whose strips differ from the flat colours of b.tif, so a swapped
// picture shows up in stripsOf.
std::uint32_t noise(std::uint32_t x, std::uint32_t y, int k)
{
    std::uint32_t v = x * 2654435761u ^ (y * 40503u + std::uint32_t(k) * 97u);
    v ^= v >> 13;
    return (v * 2246822519u) & 0xFFFF;
}


// A process as /proc tells it.
struct Process
{
    qint64 pid = 0;
    qint64 parent = 0;
    // Kept as raw text and only compared for equality, so a pid reused by a later process is not
    // taken for the same one.
    QByteArray startTime;
    QByteArray name;
    // '?' until read. 'Z' marks a zombie, which each lookup below counts as ended.
    char state = '?';
};

// Parses /proc/<pid>/stat. The name sits in parentheses and may itself hold spaces or ')', so the
// last ')' ends it. Returns false when the process is gone or its line is too short.
bool readProcess(qint64 pid, Process *p)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = file.readAll();
    const int open = stat.indexOf('(');
    const int close = stat.lastIndexOf(')');
    if (open < 0 || close < open)
        return false;
    // close + 2 skips the ')' and the space after it. Field 0 is then the state, 1 the parent pid
    // and 19 the start time; with fewer than 20 fields the start time would be missing.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 20)
        return false;
    p->pid = pid;
    // The text between the first '(' and the last ')': "(exiftool)" gives exiftool.
    p->name = stat.mid(open + 1, close - open - 1);
    p->state = fields.at(0).isEmpty() ? '?' : fields.at(0).at(0);
    p->parent = fields.at(1).toLongLong();
    p->startTime = fields.at(19);
    return true;
}

// The metadata tools whose parent is the process parent: looked up by
// parent, so that other programs' tools are never counted.
QList<Process> toolsOf(qint64 parent)
{
    // Searching by parent means tools of other programs on the machine never add to the count.
    QList<Process> tools;
    // Only numeric entries of /proc are processes; entries such as self fail toLongLong and are
    // skipped.
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        Process p;
        // Zombies are left out, because a killed tool that has not been reaped no longer runs. The
        // name must be exactly exiftool as /proc reports it.
        if (number && readProcess(pid, &p) && p.parent == parent && p.state != 'Z' &&
            p.name == "exiftool")
            tools << p;
    }
    return tools;
}

// Whether the process p still runs (the same one: its start time).
bool stillRuns(const Process &p)
{
    // A pid that is found again but has another start time belongs to a new process, so it counts
    // as no longer running.
    Process now;
    return readProcess(p.pid, &now) && now.startTime == p.startTime && now.state != 'Z';
}

QStringList poolFolders(const QString &folder)
{
    // Entries matching tarvel-tool-* in folder, sorted by name. Hidden and System are included so
    // that links and special entries are listed too; the tests compare these lists in that order.
    return QDir(folder).entryList({QStringLiteral("tarvel-tool-*")},
                                  QDir::AllEntries | QDir::System | QDir::Hidden, QDir::Name);
}

// A stand-in tool of script, named name, in the folder stubs.
QString standInTool(const QTemporaryDir &stubs, const QString &name, const QByteArray &script)
{
    // Writes script to stubs/name and makes it readable and executable by its owner. Its #! line
    // picks the interpreter. The path is returned for setMetadataProgram or Pool::run.
    const QString path = stubs.path() + QLatin1Char('/') + name;
    fixtures::writeFile(path, script);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    return path;
}

class MetadataToolPoolTest : public ::testing::Test
{
protected:
    // Each test gets its own Folders f; profiles are set up under its root before any worker
    // starts.
    void SetUp() override
    {
        hot_test::setUpProfiles(f.root);
        // Each test here uses the real exiftool at some point, so without it the test stops at
        // once.
        ASSERT_FALSE(exiftool().isEmpty()) << "exiftool (libimage-exiftool-perl) is needed";
    }
    // Two views must agree: the pool's own count and the processes /proc shows as children of this
    // program. Both must be zero once each MetadataTool, Hold and WorkerRun of the test has gone.
    void TearDown() override
    {
        // Every tool of the test ended with its last holder.
        EXPECT_EQ(Pool::running(), 0);
        EXPECT_TRUE(toolsOf(::getpid()).isEmpty());
        // The settings are one shared instance; destroying it keeps one test's settings out of the
        // next.
        kVR_Tarvel_Settings::destroyInstance();
    }
    Folders f;
};

} // namespace

TEST_F(MetadataToolPoolTest, AToolWhoseWorkIsNotThePictureLeavesTheResultAsConverted)
{
    // The conversions as they are without a tool: of the source, of a
    // picture of the same size and other pixels, and of one of another size.
    Folders reference;
    // a.tif is the picture under test. b.tif has the same 64x48 size with flat samples (k * 9000
    // gives 0, 9000, 18000), and c.tif is 40x30, so a swapped-in picture can be told apart by its
    // strips or by its size.
    writeSource(reference.in + QStringLiteral("/a.tif"), 64, 48, noise);
    writeSource(reference.in + QStringLiteral("/b.tif"), 64, 48,
                [](std::uint32_t, std::uint32_t, int k) { return std::uint32_t(k) * 9000u; });
    writeSource(reference.in + QStringLiteral("/c.tif"), 40, 30, noise);
    {
        // The run is scoped by the braces around it and ends once all three files have succeeded,
        // before its outputs are read.
        WorkerRun run(R(), reference);
        ASSERT_TRUE(waitFor([&] { return run.succeeded.size() == 3; }, tarvel_test::watchdogMs));
    }
    const QString converted = reference.processed + QStringLiteral("/a.tif");
    // The pixel bytes the conversion wrote: each case must leave exactly these in its result.
    const QByteArray strips = stripsOf(converted);
    const hot_test::TiffInfo info = hot_test::readTiff(converted);
    ASSERT_FALSE(strips.isEmpty());
    // Checks the test itself: if b's strips matched a's, the same-size case could not reveal a
    // swapped picture.
    ASSERT_NE(stripsOf(reference.processed + QStringLiteral("/b.tif")), strips);

    // Stand-ins that answer every command "done" and put junk or a picture
    // into the file they are to write, in place.
    QTemporaryDir stubs;
    // A sh script that reads the command lines the pool sends. The line after -overwrite_original
    // is taken as the target. At -executeN it overwrites the target with put, then prints
    // {status=N:0} and {readyN}, a success answer.
    const auto standIn = [&](const QString &name, const QString &picture) {
        const QString path = stubs.path() + QLatin1Char('/') + name;
        // With picture empty the target gets junk; otherwise picture's bytes are copied over it.
        // picture is single-quoted in the script, and target double-quoted because it is a shell
        // variable.
        const QString put = picture.isEmpty() ? QStringLiteral("echo junk > \"$target\"")
                                              : QStringLiteral("cat '%1' > \"$target\"").arg(picture);
        fixtures::writeFile(path, QStringLiteral("#!/bin/sh\n"
                                                 "target=\n"
                                                 "next=\n"
                                                 "while IFS= read -r line; do\n"
                                                 "  if [ -n \"$next\" ]; then target=$line; next=; continue; fi\n"
                                                 "  case \"$line\" in\n"
                                                 "  -overwrite_original) next=1 ;;\n"
                                                 "  -execute*) id=${line#-execute}\n"
                                                 "    [ -n \"$target\" ] && %1\n"
                                                 "    printf '{status=%s:0}\\n{ready%s}\\n' \"$id\" \"$id\"\n"
                                                 "    target= ;;\n"
                                                 "  esac\n"
                                                 "done\n")
                                      .arg(put)
                                      .toUtf8());
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        return path;
    };
    struct Case
    {
        const char *what;
        QString program;
        bool copied;
    };
    // Only the real tool copies the artist. Each scripted answer must be reported through
    // metadataNotCopied while the conversion's own file stays in place.
    const Case cases[] = {
        {"junk", standIn(QStringLiteral("junk"), QString()), false},
        {"a picture of the same size",
         standIn(QStringLiteral("same"), reference.processed + QStringLiteral("/b.tif")), false},
        {"a picture of another size",
         standIn(QStringLiteral("other"), reference.processed + QStringLiteral("/c.tif")), false},
        {"the real tool", exiftool(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Folders g;
        // Each case starts from the source bytes in reference.done, the same ones that produced
        // strips.
        ASSERT_TRUE(QFile::copy(reference.done + QStringLiteral("/a.tif"),
                                g.in + QStringLiteral("/a.tif")));
        QStringList notCopied;
        WorkerRun run(R(), g, [&](kVR_Tarvel_HotfolderWorker *w) {
            w->setMetadataProgram(c.program);
        });
        QObject::connect(run.worker, &kVR_Tarvel_HotfolderWorker::metadataNotCopied, &run,
                         [&](const QString &n) { notCopied << n; });
        ASSERT_TRUE(waitFor([&] { return !run.succeeded.isEmpty(); }, tarvel_test::watchdogMs));
        // One more whole pass, so that a late metadataNotCopied has arrived before notCopied is
        // compared.
        ASSERT_TRUE(hot_test::waitForPasses(run, 1));
        run.stop();
        const QString result = g.processed + QStringLiteral("/a.tif");
        EXPECT_EQ(Folders::files(g.processed), QStringList({"a.tif"}));
        // A rejected tool write leaves no hidden file behind in processed.
        EXPECT_EQ(Folders::hidden(g.processed), QStringList());
        EXPECT_EQ(Folders::files(g.done), QStringList({"a.tif"}));
        // The conversion's picture, whatever the tool wrote.
        const hot_test::TiffInfo got = hot_test::readTiff(result);
        EXPECT_TRUE(got.stripsRead);
        EXPECT_EQ(got.width, info.width);
        EXPECT_EQ(got.height, info.height);
        EXPECT_EQ(got.bits, info.bits);
        EXPECT_EQ(got.samples, info.samples);
        EXPECT_EQ(got.photometric, info.photometric);
        EXPECT_EQ(got.icc, info.icc);
        // Byte equality of the pixels: even b.tif, of the same size and layout, would fail here.
        EXPECT_TRUE(stripsOf(result) == strips);
        EXPECT_EQ(notCopied, c.copied ? QStringList() : QStringList({"a.tif"}));
        // An empty answer means no Artist at all, as expected when the tool's work was refused.
        EXPECT_EQ(runExiftool({QStringLiteral("-s3"), QStringLiteral("-Artist"), result}),
                  c.copied ? QStringLiteral("Someone") : QString());
    }
}

TEST_F(MetadataToolPoolTest, FiftyHotFoldersShareAFewTools)
{
    const QString source = f.root + QStringLiteral("/s.tif");
    writeSource(source, 16, 12, noise);
    // Fifty folders, each with one copy of the same source, all run at once.
    constexpr int count = 50;
    std::vector<std::unique_ptr<Folders>> folders;
    std::vector<std::unique_ptr<WorkerRun>> runs;
    // Counts only the tool starts of this test, taken before any worker exists.
    const quint64 startedBefore = Files::MetadataTool::started();
    for (int i = 0; i < count; ++i) {
        folders.emplace_back(new Folders);
        ASSERT_TRUE(QFile::copy(source, folders.back()->in + QStringLiteral("/s.tif")));
    }
    for (int i = 0; i < count; ++i)
        runs.emplace_back(new WorkerRun(R(), *folders[std::size_t(i)],
                                        [](kVR_Tarvel_HotfolderWorker *w) {
                                            w->setMetadataProgram(exiftool());
                                        }));
    int most = 0;
    const bool all = waitFor(
        [&] {
            // Sampled on every poll. The highest count seen, from /proc and from the pool itself,
            // must stay within Pool::maxTools however many workers ask at the same time.
            most = std::max({most, toolsOf(::getpid()).size(), Pool::running()});
            for (const auto &run : runs) {
                if (run->succeeded.isEmpty())
                    return false;
            }
            return true;
        },
        300000);
    ASSERT_TRUE(all);
    // At least one tool must have been seen, or the upper bound below would prove nothing.
    EXPECT_GE(most, 1);
    EXPECT_LE(most, Pool::maxTools);
    QStringList results = {QStringLiteral("-s3"), QStringLiteral("-Artist")};
    for (const auto &g : folders)
        results << g->processed + QStringLiteral("/s.tif");
    // Every result has the source's metadata.
    EXPECT_EQ(runExiftool(results).count(QStringLiteral("Someone")), count);
    for (auto &run : runs)
        run->stop();
    // The last hot folder ended them.
    EXPECT_EQ(Pool::running(), 0);
    // Tools may end idle and be started again during the run. The number of starts is bounded by
    // four times maxTools, not by the 50 folders.
    EXPECT_LE(Files::MetadataTool::started() - startedBefore, quint64(Pool::maxTools) * 4);
}

TEST_F(MetadataToolPoolTest, AnIdleToolEndsAndAStartedOneServes)
{
    const QString source = f.root + QStringLiteral("/s.tif");
    const QString target = f.processed + QStringLiteral("/t.tif");
    writeSource(source, 8, 8, noise);
    ASSERT_TRUE(hot_test::writeRgb(target, 8, 8, 16));
    {
        // A tag made from f.in. Unlike the tag-less tool of a later test, this one's carriers need
        // not go to the pool's private folder.
        Files::MetadataTool tool(exiftool(), Files::temporaryTag(f.in));
        tool.prepare();
        // running() is polled because the tool process appears after prepare.
        EXPECT_TRUE(waitFor([] { return Pool::running() == 1; }, tarvel_test::watchdogMs));
        // copy reads the source through this descriptor; O_CLOEXEC keeps it from being inherited
        // by the tool process.
        const int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(tool.copy(fd, source, target, tarvel_test::watchdogMs, nullptr),
                  Files::ToolResult::done);
        ::close(fd);
        // The process stays after its command, ready for the next one.
        EXPECT_EQ(Pool::running(), 1);
        // Ended idle while the pool is held.
        const int idle = Pool::idleTime();
        Pool::setIdleTime(100);
        EXPECT_TRUE(waitFor([] { return Pool::running() == 0; }, tarvel_test::watchdogMs));
        Pool::setIdleTime(idle);
    }
    // The copy made before the idle end stays in the target.
    EXPECT_EQ(runExiftool({QStringLiteral("-s3"), QStringLiteral("-Artist"), target}),
              QStringLiteral("Someone"));
    EXPECT_EQ(Folders::hidden(f.processed), QStringList());
}

TEST_F(MetadataToolPoolTest, AToolThatHangsHoldsUpNoOtherHotFolder)
{
    QTemporaryDir stubs;
    const QString sleeper = stubs.path() + QStringLiteral("/exiftool");
    // The script writes its pid beside itself, then execs sleep, so that pid is the process to
    // watch. It never answers a command.
    fixtures::writeFile(sleeper, "#!/bin/sh\necho $$ > \"$0.pid\"\nexec sleep 600\n");
    QFile::setPermissions(sleeper, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString source = f.root + QStringLiteral("/s.tif");
    writeSource(source, 8, 8, noise);
    const QString hung = f.processed + QStringLiteral("/hung.tif");
    const QString served = f.processed + QStringLiteral("/served.tif");
    ASSERT_TRUE(hot_test::writeRgb(hung, 8, 8, 16));
    ASSERT_TRUE(hot_test::writeRgb(served, 8, 8, 16));
    const int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // One hot folder's tool hangs in another thread until its cancel.
    std::atomic<bool> cancel(false);
    // -1 until copy returns, so a finished result can be told from none.
    std::atomic<int> hangs(-1);
    std::thread first([&] {
        Files::MetadataTool tool(sleeper, Files::temporaryTag(f.in));
        // An hour's limit: only the cancel flag can end this copy within the test.
        hangs = int(tool.copy(fd, source, hung, 3600000, &cancel));
    });
    // The .pid file shows the hung tool has started, so the second copy runs while the first one
    // really hangs.
    const bool started = waitFor([&] { return QFileInfo::exists(sleeper + QStringLiteral(".pid")); },
                                 tarvel_test::watchdogMs);
    // Another's is served meanwhile.
    Files::ToolResult result = Files::ToolResult::failed;
    if (started) {
        Files::MetadataTool tool(exiftool(), Files::temporaryTag(f.in));
        result = tool.copy(fd, source, served, tarvel_test::watchdogMs, nullptr);
        // Both run at once, the hung tool and the real one, so the hung tool does not block the
        // pool.
        EXPECT_EQ(Pool::running(), 2);
    }
    // The cancel comes only after the served copy. Had that copy waited behind the hung one, it
    // would have hit watchdogMs and not returned done.
    cancel = true;
    first.join();
    ::close(fd);
    ASSERT_TRUE(started);
    EXPECT_EQ(result, Files::ToolResult::done);
    EXPECT_EQ(hangs.load(), int(Files::ToolResult::cancelled));
    EXPECT_EQ(runExiftool({QStringLiteral("-s3"), QStringLiteral("-Artist"), served}),
              QStringLiteral("Someone"));
    // The hung tool was killed and awaited; the target it had stays as written.
    const qint64 pid = fixtures::readFile(sleeper + QStringLiteral(".pid")).trimmed().toLongLong();
    Process p;
    EXPECT_FALSE(readProcess(pid, &p) && p.parent == ::getpid());
    // The target the hung tool was given still reads as a whole TIFF.
    EXPECT_TRUE(hot_test::readTiff(hung).stripsRead);
    EXPECT_EQ(Folders::hidden(f.processed), QStringList());
}

TEST_F(MetadataToolPoolTest, ACommandWaitingBehindHungToolsEndsAtItsLimit)
{
    QTemporaryDir stubs;
    const QString sleeper = stubs.path() + QStringLiteral("/exiftool");
    const QString pids = sleeper + QStringLiteral(".pids");
    // >> appends one pid per started tool, so both hung tools are recorded.
    fixtures::writeFile(sleeper, "#!/bin/sh\necho $$ >> \"$0.pids\"\nexec sleep 600\n");
    QFile::setPermissions(sleeper, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString source = f.root + QStringLiteral("/s.tif");
    writeSource(source, 8, 8, noise);
    const int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The pids in the file, one per line; blank lines are skipped.
    const auto hungPids = [&] {
        QList<qint64> all;
        for (const QByteArray &line : fixtures::readFile(pids).split('\n')) {
            if (!line.trimmed().isEmpty())
                all << line.trimmed().toLongLong();
        }
        return all;
    };
    struct Case
    {
        const char *what;
        int timeoutMs;
        bool cancelled;
        Files::ToolResult expected;
    };
    // A 300 ms limit with no cancel must end as timedOut. An hour's limit with cancel already set
    // must end as cancelled.
    const Case cases[] = {
        {"out of time", 300, false, Files::ToolResult::timedOut},
        {"cancelled", 3600000, true, Files::ToolResult::cancelled},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without the pids of the case before.
        QFile::remove(pids);
        // Two hot folders' tools hang, each until its folder's cancel: every
        // tool the pool has.
        std::atomic<bool> hungCancel(false);
        std::atomic<int> hung[2] = {{-1}, {-1}};
        std::vector<std::thread> threads;
        for (int i = 0; i < 2; ++i) {
            const QString target = f.processed + QStringLiteral("/hung%1.tif").arg(i);
            ASSERT_TRUE(hot_test::writeRgb(target, 8, 8, 16));
            threads.emplace_back([&, i, target] {
                Files::MetadataTool tool(sleeper, Files::temporaryTag(f.in));
                hung[i] = int(tool.copy(fd, source, target, 3600000, &hungCancel));
            });
        }
        // Both pids written and two tools running: the hung tools then hold every tool the pool
        // has.
        const bool hanging =
            waitFor([&] { return hungPids().size() == 2 && Pool::running() == 2; },
                    tarvel_test::watchdogMs);
        // Must stay unchanged: the third command may neither start an extra tool nor take a hung
        // one.
        const quint64 startedBefore = Pool::started();
        // A third hot folder's command waits for a tool, and is ended while
        // both still hang.
        const QString waiting = f.processed + QStringLiteral("/waiting.tif");
        ASSERT_TRUE(hot_test::writeRgb(waiting, 8, 8, 16));
        // In the cancelled case the flag is set before copy even begins.
        std::atomic<bool> cancel(c.cancelled);
        std::atomic<int> third(-1);
        if (hanging) {
            threads.emplace_back([&] {
                Files::MetadataTool tool(exiftool(), Files::temporaryTag(f.in));
                third = int(tool.copy(fd, source, waiting, c.timeoutMs, &cancel));
            });
        }
        // third >= 0 means copy returned. stillHung, read before the release, shows that both hung
        // tools were still pending then, so the third ended by its own limit.
        const bool ended = hanging && waitFor([&] { return third.load() >= 0; },
                                              tarvel_test::watchdogMs);
        const int stillHung = int(hung[0].load() < 0) + int(hung[1].load() < 0);
        const quint64 startedMeanwhile = Pool::started() - startedBefore;
        // Only now are the hung tools released, after the third has ended.
        hungCancel = true;
        for (std::thread &t : threads)
            t.join();
        ASSERT_TRUE(hanging);
        EXPECT_TRUE(ended);
        EXPECT_EQ(stillHung, 2);
        EXPECT_EQ(startedMeanwhile, 0u);
        EXPECT_EQ(third.load(), int(c.expected));
        // No tool wrote to waiting; it still reads as a whole TIFF.
        EXPECT_TRUE(hot_test::readTiff(waiting).stripsRead);
        // The hung tools were killed at their cancel.
        EXPECT_EQ(hung[0].load(), int(Files::ToolResult::cancelled));
        EXPECT_EQ(hung[1].load(), int(Files::ToolResult::cancelled));
        for (const qint64 pid : hungPids()) {
            Process p;
            EXPECT_FALSE(readProcess(pid, &p) && p.parent == ::getpid());
        }
    }
    // The next command is served by a tool started anew.
    const QString served = f.processed + QStringLiteral("/served.tif");
    ASSERT_TRUE(hot_test::writeRgb(served, 8, 8, 16));
    // With both hung tools killed, the next command starts exactly one new tool.
    const quint64 startedBefore = Pool::started();
    {
        Files::MetadataTool tool(exiftool(), Files::temporaryTag(f.in));
        EXPECT_EQ(tool.copy(fd, source, served, tarvel_test::watchdogMs, nullptr),
                  Files::ToolResult::done);
    }
    ::close(fd);
    EXPECT_EQ(Pool::started() - startedBefore, 1u);
    EXPECT_EQ(runExiftool({QStringLiteral("-s3"), QStringLiteral("-Artist"), served}),
              QStringLiteral("Someone"));
    EXPECT_EQ(Folders::hidden(f.processed), QStringList());
}

TEST_F(MetadataToolPoolTest, APrivateFolderRemovedMeanwhileIsMadeAnew)
{
    // A TMPDIR of the test's own, so the pool's private folder is made where the test can remove
    // it.
    const QString temporary = f.root + QStringLiteral("/tmp");
    ASSERT_TRUE(QDir().mkpath(temporary));
    const QString source = f.root + QStringLiteral("/s.tif");
    writeSource(source, 8, 8, noise);
    const int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct Case
    {
        const char *what;
        bool nameTaken;
    };
    const Case cases[] = {
        {"removed", false},
        {"removed, and its name taken by another folder", true},
    };
    // The old TMPDIR is saved and put back after the cases.
    const QByteArray own = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporary));
    QStringList others;
    {
        // Without a tag: the carriers go to the private folder too.
        Files::MetadataTool tool(exiftool());
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            const QString target = f.processed + QLatin1Char('/') +
                                   QString::fromLatin1(c.what).left(7) + QStringLiteral(".tif");
            ASSERT_TRUE(hot_test::writeRgb(target, 8, 8, 16));
            // A cleaner of TMPDIR removes the folder while the program runs.
            const QString before = Pool::folder();
            ASSERT_FALSE(before.isEmpty());
            ASSERT_TRUE(QDir(before).removeRecursively());
            // The same path is made again with another file in it: the pool must not treat it as
            // its own.
            if (c.nameTaken) {
                ASSERT_TRUE(QDir().mkpath(before));
                fixtures::writeFile(before + QStringLiteral("/kept"), "another's");
                others << QFileInfo(before).fileName();
            }
            // The copy still succeeds, because the pool makes a new folder under a new name.
            EXPECT_EQ(tool.copy(fd, source, target, tarvel_test::watchdogMs, nullptr),
                      Files::ToolResult::done);
            EXPECT_EQ(runExiftool({QStringLiteral("-s3"), QStringLiteral("-Artist"), target}),
                      QStringLiteral("Someone"));
            const QString now = Pool::folder();
            EXPECT_NE(now, before);
            EXPECT_TRUE(QFileInfo(now).isDir());
            // The new folder is empty after the copy: the carriers it held are gone.
            EXPECT_EQ(QDir(now).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                          QDir::NoDotAndDotDot),
                      QStringList());
            // Another's folder is left as it is.
            EXPECT_EQ(QDir(before).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                             QDir::NoDotAndDotDot),
                      c.nameTaken ? QStringList({"kept"}) : QStringList());
            // The folder made under the old name by someone else is left in place.
            EXPECT_EQ(QFileInfo::exists(before), c.nameTaken);
        }
    }
    ::close(fd);
    qputenv("TMPDIR", own);
    // Nothing of the pool's stays.
    EXPECT_EQ(poolFolders(temporary), others);
    EXPECT_EQ(Folders::hidden(f.processed), QStringList());
}

TEST_F(MetadataToolPoolTest, APrivateFolderWhoseNameAnotherTookIsLeftToItAtTheEnd)
{
    const QString temporary = f.root + QStringLiteral("/tmp");
    ASSERT_TRUE(QDir().mkpath(temporary));
    struct Case
    {
        const char *what;
        bool replaced;
        QByteArray kept;
    };
    const Case cases[] = {
        {"ours, where it was made", false, QByteArray()},
        {"another, empty", true, QByteArray()},
        {"another, with a file", true, QByteArray("another's")},
    };
    const QByteArray own = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporary));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString name;
        {
            // A Hold keeps the pool alive without using a tool; the end of the scope releases it.
            Pool::Hold hold;
            name = Pool::folder();
            ASSERT_FALSE(name.isEmpty());
            // A file in the folder, so the cleanup at the end must remove a folder that is not
            // empty.
            fixtures::writeFile(name + QStringLiteral("/source-a.tif"), "a link's stand-in");
            // A cleaner of TMPDIR removes it while the program runs, and
            // another folder is made under its name.
            if (c.replaced) {
                ASSERT_TRUE(QDir(name).removeRecursively());
                ASSERT_TRUE(QDir().mkpath(name));
                if (!c.kept.isEmpty())
                    fixtures::writeFile(name + QStringLiteral("/kept"), c.kept);
            }
        }
        // First case: the pool removes its own folder along with the file. Other cases: the folder
        // at that path is not the pool's, so it stays, even when empty.
        EXPECT_EQ(QFileInfo(name).isDir(), c.replaced);
        EXPECT_EQ(QDir(name).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                       QDir::NoDotAndDotDot),
                  c.kept.isEmpty() ? QStringList() : QStringList({"kept"}));
        if (!c.kept.isEmpty()) {
            EXPECT_EQ(fixtures::readFile(name + QStringLiteral("/kept")), c.kept);
        }
        // Clears the path before the next case.
        QDir(name).removeRecursively();
    }
    qputenv("TMPDIR", own);
    // No pool folder is left behind in TMPDIR.
    EXPECT_EQ(poolFolders(temporary), QStringList());
}

TEST_F(MetadataToolPoolTest, AToolThatTalksOnInSmallPiecesCostsWhatItWrites)
{
    // A stand-in that answers each command after the junk it asks for,
    // written a KiB at a time, and the end of its answer in two pieces.
    QTemporaryDir stubs;
    // Perl, with autoflush on. It remembers -junkN and, at -executeN, prints N bytes as 1 KiB
    // lines, then its answer with "{rea" and "dyN}" split by a 0.2 s pause.
    const QString talker = standInTool(stubs, QStringLiteral("talker"),
                                     "#!/usr/bin/perl\n"
                                     "$| = 1;\n"
                                     "my $junk = 0;\n"
                                     "while (my $line = <STDIN>) {\n"
                                     "    chomp $line;\n"
                                     "    $junk = $1 if $line =~ /^-junk(\\d+)$/;\n"
                                     "    next unless $line =~ /^-execute(\\d+)$/;\n"
                                     "    my $id = $1;\n"
                                     "    my $piece = ('x' x 1023) . \"\\n\";\n"
                                     "    for (my $n = 0; $n < $junk; $n += 1024) { print $piece; }\n"
                                     "    print \"{status=$id:0}\\n{rea\";\n"
                                     "    select(undef, undef, undef, 0.2);\n"
                                     "    print \"dy$id}\\n\";\n"
                                     "}\n");
    struct Case
    {
        const char *what;
        int junk;
    };
    const Case cases[] = {
        {"no junk", 0},
        {"a KiB of junk", 1 << 10},
        {"8 MiB of junk", 8 << 20},
    };
    // One Hold over all cases, so the same talker process serves each command.
    Pool::Hold hold;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray id = "4711";
        // scanned() counts answer bytes the pool examined. Only the increase during this command
        // is checked.
        const quint64 before = Pool::scanned();
        EXPECT_EQ(Pool::run(talker, "-junk" + QByteArray::number(c.junk) + "\n-execute" + id + "\n",
                            id, tarvel_test::watchdogMs, nullptr),
                  Files::ToolResult::done);
        // Each byte it wrote looked at about once, whatever its pieces.
        const quint64 answer = quint64(c.junk) + 64;
        EXPECT_LE(Pool::scanned() - before, 2 * answer);
    }
}

TEST_F(MetadataToolPoolTest, ADamagedAnswerEndsItsCommandAsFailedOrAtItsLimit)
{
    // A stand-in that answers each command with the bytes of the file the
    // command names.
    QTemporaryDir stubs;
    const QString answer = stubs.path() + QStringLiteral("/answer");
    // Perl, answering each -execute with the whole file named by the last -answer line, or with
    // nothing if it cannot be opened.
    const QString parrot = standInTool(stubs, QStringLiteral("parrot"),
                                     "#!/usr/bin/perl\n"
                                     "$| = 1;\n"
                                     "my $file;\n"
                                     "while (my $line = <STDIN>) {\n"
                                     "    chomp $line;\n"
                                     "    $file = $1 if $line =~ /^-answer(.+)$/;\n"
                                     "    next unless $line =~ /^-execute/;\n"
                                     "    open(my $in, '<', $file) or next;\n"
                                     "    local $/;\n"
                                     "    print <$in>;\n"
                                     "}\n");
    struct Case
    {
        const char *what;
        QByteArray answer;
        Files::ToolResult expected;
    };
    // A status counts only at a line's start, with a number and its closing brace, and only with
    // id 77. A wrong status ends as failed once {ready77} arrives. A missing or other {readyN}, or
    // one without a newline, leaves the command waiting until its 1000 ms limit.
    const Case cases[] = {
        {"done", "{status=77:0}\n{ready77}\n", Files::ToolResult::done},
        {"done after talk", "talk\n{ready7}\n{status=77:0}\n{ready77}\n", Files::ToolResult::done},
        {"failed", "{status=77:1}\n{ready77}\n", Files::ToolResult::failed},
        {"no status", "{ready77}\n", Files::ToolResult::failed},
        {"a status that is no number", "{status=77:x}\n{ready77}\n", Files::ToolResult::failed},
        {"a status without its end", "{status=77:0\n{ready77}\n", Files::ToolResult::failed},
        {"a status within a line", "x{status=77:0}\n{ready77}\n", Files::ToolResult::failed},
        {"another command's end", "{status=78:0}\n{ready78}\n", Files::ToolResult::timedOut},
        {"an end without its line's end", "{status=77:0}\n{ready77}", Files::ToolResult::timedOut},
        {"nothing", "", Files::ToolResult::timedOut},
    };
    Pool::Hold hold;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(fixtures::writeFile(answer, c.answer));
        const QByteArray command = "-answer" + QFile::encodeName(answer) + "\n-execute77\n";
        // Each case uses a limit of one second.
        EXPECT_EQ(Pool::run(parrot, command, "77", 1000, nullptr), c.expected);
        // A tool that answered stays for the next command; one that did not
        // was ended.
        EXPECT_EQ(Pool::running(), c.expected == Files::ToolResult::timedOut ? 0 : 1);
    }
}

TEST_F(MetadataToolPoolTest, ACallerWhoseCommandIsServedSleepsUntilItsAnswer)
{
    // A stand-in that answers a second after it is given a command.
    QTemporaryDir stubs;
    // The script waits a second before each answer, so the caller has a second to spend waiting.
    const QString slow = standInTool(stubs, QStringLiteral("slow"),
                                     "#!/bin/sh\n"
                                     "while IFS= read -r line; do\n"
                                     "  case \"$line\" in\n"
                                     "  -execute*) id=${line#-execute}; sleep 1\n"
                                     "    printf '{status=%s:0}\\n{ready%s}\\n' \"$id\" \"$id\" ;;\n"
                                     "  esac\n"
                                     "done\n");
    // The tool stays across the call through this Hold.
    Pool::Hold hold;
    // The caller's thread is woken no more than a few times (each wake is
    // a voluntary switch of the thread) however long the tool takes.
    const auto switches = [] {
        const QByteArray status =
            fixtures::readFile(QStringLiteral("/proc/thread-self/status"));
        const int at = status.indexOf("\nvoluntary_ctxt_switches:");
        return at < 0 ? -1 : status.mid(at + 26, status.indexOf('\n', at + 1) - at - 26)
                                 .trimmed()
                                 .toLongLong();
    };
    qint64 woken = -1;
    Files::ToolResult result = Files::ToolResult::failed;
    // Measured on a thread of its own, so the count covers only this call.
    std::thread caller([&] {
        const qint64 before = switches();
        result = Pool::run(slow, "-execute12\n", "12", tarvel_test::watchdogMs, nullptr);
        const qint64 after = switches();
        woken = before < 0 || after < 0 ? -1 : after - before;
    });
    caller.join();
    EXPECT_EQ(result, Files::ToolResult::done);
    EXPECT_GE(woken, 0);
    // A wait that polled throughout the one-second answer would switch far more often than six
    // times.
    EXPECT_LE(woken, 6);
}

TEST_F(MetadataToolPoolTest, AToolKilledIdleOrServingIsStartedAnewForTheNextCommand)
{
    QTemporaryDir stubs;
    const QString sleeper = standInTool(stubs, QStringLiteral("exiftool"),
                                        "#!/bin/sh\necho $$ > \"$0.pid\"\nexec sleep 600\n");
    const QString source = f.root + QStringLiteral("/s.tif");
    writeSource(source, 8, 8, noise);
    const int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Gone, a zombie, or no longer a child of this process: each counts as ended.
    const auto ended = [](qint64 pid) {
        Process p;
        return !readProcess(pid, &p) || p.state == 'Z' || p.parent != ::getpid();
    };
    struct Case
    {
        const char *what;
        bool serving;
    };
    const Case cases[] = {
        {"idle", false},
        {"serving", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString killed = f.processed + QStringLiteral("/killed-%1.tif").arg(c.serving);
        const QString next = f.processed + QStringLiteral("/next-%1.tif").arg(c.serving);
        ASSERT_TRUE(hot_test::writeRgb(killed, 8, 8, 16));
        ASSERT_TRUE(hot_test::writeRgb(next, 8, 8, 16));
        Files::MetadataTool tool(exiftool(), Files::temporaryTag(f.in));
        qint64 pid = 0;
        Files::ToolResult first = Files::ToolResult::failed;
        if (c.serving) {
            // Killed while it has a command, which ends failed at once,
            // not at its limit.
            QFile::remove(sleeper + QStringLiteral(".pid"));
            std::atomic<int> hung(-1);
            // An hour's limit, so only the tool's death can end this command within the test.
            std::thread t(
                [&] { hung = int(Pool::run(sleeper, "-execute5\n", "5", 3600000, nullptr)); });
            // The file is there before the tool's number is written in it.
            const bool started = waitFor(
                [&] {
                    pid = fixtures::readFile(sleeper + QStringLiteral(".pid"))
                              .trimmed()
                              .toLongLong();
                    return pid > 0;
                },
                tarvel_test::watchdogMs);
            // SIGKILL while the command waits. run must then return failed at once, long before
            // its hour.
            if (started && pid > 0)
                ::kill(pid_t(pid), SIGKILL);
            const bool answered = waitFor([&] { return hung.load() >= 0; }, tarvel_test::watchdogMs);
            t.join();
            ASSERT_TRUE(started);
            EXPECT_TRUE(answered);
            first = Files::ToolResult(hung.load());
            EXPECT_EQ(first, Files::ToolResult::failed);
            // The killed tool is reaped, not left running.
            EXPECT_TRUE(waitFor([&] { return ended(pid); }, tarvel_test::watchdogMs));
        } else {
            // Killed between two commands.
            first = tool.copy(fd, source, killed, tarvel_test::watchdogMs, nullptr);
            EXPECT_EQ(first, Files::ToolResult::done);
            // The pid of the tool that just served the copy.
            pid = Pool::lastProcessId();
            ASSERT_GT(pid, 0);
            ::kill(pid_t(pid), SIGKILL);
            EXPECT_TRUE(waitFor([&] { return ended(pid); }, tarvel_test::watchdogMs));
        }
        // The first target is still a whole TIFF, however the tool died.
        EXPECT_TRUE(hot_test::readTiff(killed).stripsRead);
        const quint64 startedBefore = Pool::started();
        EXPECT_EQ(tool.copy(fd, source, next, tarvel_test::watchdogMs, nullptr),
                  Files::ToolResult::done);
        // Exactly one new start serves the next command.
        EXPECT_EQ(Pool::started() - startedBefore, 1u);
        // A new process, not the killed one.
        EXPECT_NE(Pool::lastProcessId(), pid);
        EXPECT_EQ(runExiftool({QStringLiteral("-s3"), QStringLiteral("-Artist"), next}),
                  QStringLiteral("Someone"));
        EXPECT_TRUE(ended(pid));
        // Only the new tool runs, kept by tool.
        EXPECT_EQ(Pool::running(), 1);
    }
    ::close(fd);
    EXPECT_EQ(Folders::hidden(f.processed), QStringList());
}

TEST_F(MetadataToolPoolTest, APoolThatWaitsForTmpdirHoldsUpNoOtherHolderNorCommand)
{
    // The first holder looks through TMPDIR for dead programs' folders, and
    // the private folder is made there when first needed: on a large TMPDIR
    // or a hung disk either takes long. Meanwhile other holders begin and
    // end, and commands that need no folder are answered.
    struct Case
    {
        const char *what;
        int waitsAt; // the use of TMPDIR that waits: the first, the second
        std::function<void()> first;
        bool othersNeedTheFolder;
    };
    // In the first case the pool's first use of TMPDIR waits, as it begins. In the second, the
    // second use waits, while folder() makes the private folder, so the others must not need that
    // folder.
    const Case cases[] = {
        {"a pool that begins", 1, [] { Pool::Hold hold; }, true},
        {"a private folder being made", 2,
         [] {
             Pool::Hold hold;
             EXPECT_FALSE(Pool::folder().isEmpty());
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::mutex mutex;
        std::condition_variable changed;
        int uses = 0;
        bool waiting = false;
        bool othersDone = false;
        bool heldUp = false;
        // Called at each use of TMPDIR. The waitsAt-th call blocks until the others are done;
        // heldUp records whether it had to wait out the watchdog instead.
        Pool::setTmpdirHook([&] {
            std::unique_lock<std::mutex> lock(mutex);
            if (++uses != c.waitsAt)
                return;
            waiting = true;
            changed.notify_all();
            heldUp = !changed.wait_for(lock, std::chrono::milliseconds(tarvel_test::watchdogMs),
                                       [&] { return othersDone; });
        });
        // The first holder runs on its own thread and is stopped inside the hook.
        std::thread first(c.first);
        {
            std::unique_lock<std::mutex> lock(mutex);
            // The others begin only once the first is blocked in the hook.
            EXPECT_TRUE(changed.wait_for(lock, std::chrono::milliseconds(tarvel_test::watchdogMs),
                                         [&] { return waiting; }));
        }
        for (int i = 0; i < 2; ++i) {
            Pool::Hold other;
            if (c.othersNeedTheFolder)
                EXPECT_FALSE(Pool::folder().isEmpty());
            // The real tool is made to print a status line for id 7 itself, so this is a command
            // that needs no folder.
            EXPECT_EQ(Pool::run(exiftool(), "-ver\n-echo3\n{status=7:${status}}\n-execute7\n", "7", tarvel_test::watchdogMs,
                                nullptr),
                      Files::ToolResult::done);
        }
        {
            const std::lock_guard<std::mutex> lock(mutex);
            othersDone = true;
            changed.notify_all();
        }
        first.join();
        Pool::setTmpdirHook(nullptr);
        // Released by othersDone and not by the timeout: the others finished while the first was
        // still waiting.
        EXPECT_FALSE(heldUp);
    }
}

// Not run by itself: the program the next test starts, which copies a
// source's metadata three times with a tool without a tag (its carriers go
// to the private folder), that folder on a disk without flock's locks.
TEST(MetadataToolPoolWithoutLocks, DISABLED_Child)
{
    // Set by the parent test; the child does nothing without it.
    const QString root = qEnvironmentVariable("TARVEL_TOOL_CHILD_ROOT");
    ASSERT_FALSE(root.isEmpty());
    // TMPDIR under root, where the parent makes flock fail.
    qputenv("TMPDIR", QFile::encodeName(root + QStringLiteral("/tmp")));
    const QString source = root + QStringLiteral("/s.tif");
    const int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        // No tag, so the carriers go to the private folder.
        Files::MetadataTool tool(exiftool());
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(tool.copy(fd, source, root + QStringLiteral("/t%1.tif").arg(i),
                                tarvel_test::watchdogMs, nullptr),
                      Files::ToolResult::done);
        }
    }
    ::close(fd);
}

TEST_F(MetadataToolPoolTest, OnADiskWithoutLocksThePrivateFolderIsUsedAndRemovedAtTheEnd)
{
    // TMPDIR on a disk where flock fails, with each answer such disks give:
    // the folder is used without its lock, once, and goes with the program;
    // no folder is left, none made in vain.
    const char *const answers[] = {"ENOLCK", "EINVAL", "ENOSYS", "EOPNOTSUPP"};
    for (const char *answer : answers) {
        SCOPED_TRACE(answer);
        const QString root = f.root + QLatin1Char('/') + QLatin1String(answer);
        const QString temporary = root + QStringLiteral("/tmp");
        ASSERT_TRUE(QDir().mkpath(temporary));
        writeSource(root + QStringLiteral("/s.tif"), 16, 12, noise);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(hot_test::writeRgb(root + QStringLiteral("/t%1.tif").arg(i), 16, 12, 16));
        const QString log = root + QStringLiteral("/shim.log");
        QProcess child;
        // The child gets the environment shimmedEnvironment builds. flock fails under temporary
        // with the named error, and notes go to log.
        child.setProcessEnvironment(hot_test::shimmedEnvironment(
            {{QStringLiteral("TARVEL_TOOL_CHILD_ROOT"), root},
             {QStringLiteral("TARVEL_SHIM_NO_FLOCK_UNDER"), temporary},
             {QStringLiteral("TARVEL_SHIM_FLOCK_ERROR"), QLatin1String(answer)},
             {QStringLiteral("TARVEL_SHIM_LOG"), log}}));
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        // The test program itself, run with only the disabled child selected.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=MetadataToolPoolWithoutLocks.DISABLED_Child"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(child.waitForStarted(tarvel_test::watchdogMs));
        const bool ended = child.waitForFinished(300000);
        // A child that does not finish in time is killed, so it does not outlive the test.
        if (!ended) {
            child.kill();
            child.waitForFinished(tarvel_test::watchdogMs);
        }
        ASSERT_TRUE(ended);
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
        const QByteArray notes = fixtures::readFile(log);
        // The shim noted a failed flock under temporary.
        EXPECT_TRUE(notes.contains("no-flock " + QFile::encodeName(temporary)));
        // One folder made and tried: the first.
        EXPECT_EQ(notes.count("no-flock "), 1) << notes.constData();
        // The folder went with the child at its end.
        EXPECT_EQ(poolFolders(temporary), QStringList());
        QStringList results = {QStringLiteral("-s3"), QStringLiteral("-Artist")};
        for (int i = 0; i < 3; ++i)
            results << root + QStringLiteral("/t%1.tif").arg(i);
        // All three copies carry the source's artist.
        EXPECT_EQ(runExiftool(results).count(QStringLiteral("Someone")), 3);
    }
}

// Not run by itself: the program the next test starts with three hot folders
// and kills (SIGKILL) once their files are converted.
TEST(MetadataToolPoolKilled, DISABLED_Child)
{
    const QString root = qEnvironmentVariable("TARVEL_TOOL_CHILD_ROOT");
    ASSERT_FALSE(root.isEmpty());
    QTemporaryDir profiles;
    hot_test::setUpProfiles(profiles.path());
    std::vector<std::unique_ptr<Folders>> folders;
    for (int i = 0; i < 3; ++i) {
        folders.emplace_back(new Folders);
        Folders &g = *folders.back();
        // Hot folders under root, where the parent test made their subfolders and sources.
        g.in = root + QStringLiteral("/Hot%1").arg(i);
        g.processed = g.in + QStringLiteral("/processed");
        g.done = g.in + QStringLiteral("/done");
        g.error = g.in + QStringLiteral("/error");
    }
    // The tools' folder where the test looks; tools that stay while idle.
    qputenv("TMPDIR", QFile::encodeName(root + QStringLiteral("/tmp")));
    // An idle time of an hour, so the tools still run when the parent kills this process.
    Pool::setIdleTime(3600000);
    std::vector<std::unique_ptr<WorkerRun>> runs;
    for (const auto &g : folders)
        runs.emplace_back(new WorkerRun(R(), *g, [](kVR_Tarvel_HotfolderWorker *w) {
            w->setMetadataProgram(exiftool());
        }));
    // A condition that never holds: blocks for up to an hour, until the parent's kill ends it.
    waitFor([] { return false; }, 3600000); // until the process is killed
}

TEST_F(MetadataToolPoolTest, AKilledProgramsToolsEndAndItsFolderGoesAtTheNextStart)
{
    const QString temporary = f.root + QStringLiteral("/tmp");
    ASSERT_TRUE(QDir().mkpath(temporary));
    for (int i = 0; i < 3; ++i) {
        const QString in = f.root + QStringLiteral("/Hot%1").arg(i);
        for (const QString &sub : {QString(), QStringLiteral("/processed"), QStringLiteral("/done"),
                                   QStringLiteral("/error")})
            ASSERT_TRUE(QDir().mkpath(in + sub));
        writeSource(in + QStringLiteral("/s.tif"), 16, 12, noise);
    }
    // A folder of the pool's name that is a link: never followed.
    const QString elsewhere = f.root + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    fixtures::writeFile(elsewhere + QStringLiteral("/kept"), "user's");
    // A link named like a pool folder, whose target holds a file that must stay.
    ASSERT_TRUE(QFile::link(elsewhere, temporary + QStringLiteral("/tarvel-tool-link01")));
    // One of another user (where the test may give it one): never removed.
    QStringList kept = {QStringLiteral("tarvel-tool-link01")};
    const QString another = temporary + QStringLiteral("/tarvel-tool-other1");
    ASSERT_TRUE(QDir().mkpath(another));
    fixtures::writeFile(another + QStringLiteral("/kept"), "another user's");
    // Giving the folder another owner needs the privilege to do so. Without it the folder is
    // removed and not expected to stay.
    if (::chown(QFile::encodeName(another).constData(), 65534, 65534) == 0)
        kept << QStringLiteral("tarvel-tool-other1");
    else
        ASSERT_TRUE(QDir(another).removeRecursively());

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TARVEL_TOOL_CHILD_ROOT"), f.root);
    // Lets the child run without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=MetadataToolPoolKilled.DISABLED_Child"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted(tarvel_test::watchdogMs));
    const auto converted = [&] {
        for (int i = 0; i < 3; ++i) {
            if (Folders::files(f.root + QStringLiteral("/Hot%1/processed").arg(i)).isEmpty())
                return false;
        }
        return true;
    };
    // Tools and folders are recorded before the kill: afterwards the tools get a new parent and
    // toolsOf could no longer find them.
    const bool ran = waitFor(converted, 300000);
    const QList<Process> tools = toolsOf(child.processId());
    const QStringList left = poolFolders(temporary);
    child.kill();
    child.waitForFinished(tarvel_test::watchdogMs);
    ASSERT_TRUE(ran);
    ASSERT_FALSE(tools.isEmpty());
    EXPECT_LE(tools.size(), Pool::maxTools);
    // Ended with their program, though no one closed their input.
    EXPECT_TRUE(waitFor(
        [&] {
            // stillRuns compares start times, so a reused pid does not count as a surviving tool.
            return std::none_of(tools.begin(), tools.end(),
                                [](const Process &p) { return stillRuns(p); });
        },
        60000));
    // The killed program's folder stays until the next start.
    ASSERT_EQ(left.size(), kept.size() + 1);
    // The one listed folder that the test did not make: the killed program's.
    QString dead;
    for (const QString &name : left) {
        if (!kept.contains(name))
            dead = name;
    }
    EXPECT_TRUE(QFileInfo(temporary + QLatin1Char('/') + dead).isDir());

    // The next start: a pool that begins where the killed one was.
    const QByteArray own = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporary));
    {
        // A pool starting in the same TMPDIR removes the dead program's folder, but leaves the
        // link and the other owner's folder.
        Files::MetadataTool next(exiftool());
        EXPECT_EQ(poolFolders(temporary), kept);
        // A living program's folder stays.
        const QString mine = Pool::folder();
        EXPECT_FALSE(mine.isEmpty());
        // The living pool's own folder is not taken for a stale one.
        EXPECT_EQ(Pool::removeStaleFolders(), 0);
        EXPECT_TRUE(QFileInfo(mine).isDir());
    }
    qputenv("TMPDIR", own);
    // After the pool ends, only the folders the test made remain.
    EXPECT_EQ(poolFolders(temporary), kept);
    // The link was never followed: its target keeps its file.
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::Files), QStringList({"kept"}));
    if (kept.contains(QStringLiteral("tarvel-tool-other1"))) {
        EXPECT_EQ(fixtures::readFile(another + QStringLiteral("/kept")), "another user's");
    }
}

#include "kVR_Tarvel_MetadataToolPool.h"
#include "kVR_Tarvel_HotfolderFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kVR_Tarvel_HotfolderFiles {

namespace {

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// A tool that the kernel ends when the thread that started it ends, with
// its program or before: its input's end alone does not end it.
class ToolProcess : public QProcess
{
public:
    ToolProcess() : m_parent(::getpid()) {}

protected:
    // In the child, between fork and exec: only calls that are safe there.
    void setupChildProcess() override
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The program died before the request was made: no signal comes.
        if (::getppid() != m_parent)
            ::_exit(127);
    }

private:
    const pid_t m_parent;
};

using Clock = std::chrono::steady_clock;

struct Job
{
    QString program;
    QByteArray command;
    QByteArray id;
    // Counted from when the command was queued: the time it waits for a
    // tool counts too.
    Clock::time_point deadline;
    const std::atomic<bool> *cancel = nullptr;
    // Set under the pool's mutex.
    bool taken = false;
    bool finished = false;
    ToolResult result = ToolResult::failed;
};

struct Lane
{
    std::thread thread;
    // Under the pool's mutex: serving a command or starting a tool, and the
    // program of its running tool (empty when none runs).
    bool busy = false;
    QString program;
};

struct Pool
{
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable done;
    std::deque<Job *> queue;
    std::vector<std::unique_ptr<Lane>> lanes;
    // A program to start a tool of, ahead of its first command.
    QString warm;
    bool ending = false;
    // The private folder and its locked descriptor, under a mutex of their
    // own: a TMPDIR on a hung disk holds up the commands that need the
    // folder, not every command.
    std::mutex folderMutex;
    QString folder;
    int folderFd = -1;
};

std::mutex holdLock;
int holders = 0;
std::atomic<Pool *> current{nullptr};
std::atomic<int> idleMs{30000};
std::atomic<int> toolsRunning{0};
std::atomic<quint64> toolsStarted{0};
std::atomic<qint64> lastToolId{0};

// Removes the entries of the folder open at fd that are no folders.
void removeContents(int fd)
{
    const int listed = ::dup(fd);
    if (listed < 0)
        return;
    DIR *dir = ::fdopendir(listed);
    if (!dir) {
        ::close(listed);
        return;
    }
    while (const struct dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            ::unlinkat(fd, name.constData(), 0);
    }
    ::closedir(dir);
}

std::atomic<quint64> scannedBytes{0};

std::mutex tmpdirHookLock;
std::function<void()> tmpdirHook;

// The test's hook, where one is set, before TMPDIR is used.
void beforeTmpdir()
{
    std::function<void()> hook;
    {
        const std::lock_guard<std::mutex> lock(tmpdirHookLock);
        hook = tmpdirHook;
    }
    if (hook)
        hook();
}

// Where the end of the answer to id ("{ready<id>}" on a line of its own)
// begins in output, looked for from from on: only the bytes after from are
// looked through. -1 when it has not come yet.
int readyAt(const QByteArray &output, const QByteArray &id, int from)
{
    const QByteArray ready = "{ready" + id + "}\n";
    scannedBytes += quint64(std::max(0, output.size() - from));
    for (int at = output.indexOf(ready, from); at >= 0; at = output.indexOf(ready, at + 1)) {
        if (at == 0 || output.at(at - 1) == '\n')
            return at;
    }
    return -1;
}

// The status the tool told for id before its answer's end at ready in
// output: its last "{status=<id>:n}" line, 1 (failed) when there is none.
int commandStatus(const QByteArray &output, const QByteArray &id, int ready)
{
    // Looked for in output itself, up to ready: an answer may be long, and
    // nothing of it is copied.
    const int limit = std::max(0, std::min(ready, output.size()));
    const QByteArray mark = "{status=" + id + ':';
    const int lastStart = limit - mark.size();
    if (lastStart < 0)
        return 1;
    const int status = output.lastIndexOf(mark, lastStart);
    if (status < 0 || (status > 0 && output.at(status - 1) != '\n'))
        return 1;
    // Its end is looked for before ready only.
    const int digits = status + mark.size();
    const void *brace = std::memchr(output.constData() + digits, '}', std::size_t(limit - digits));
    if (!brace)
        return 1;
    const int end = int(static_cast<const char *>(brace) - output.constData());
    bool ok = false;
    const int value = output.mid(digits, end - digits).toInt(&ok);
    return ok ? value : 1;
}

// One lane's tool, used in the lane's thread only.
class Tool
{
public:
    ~Tool() { stop(false); }

    const QString &program() const { return m_program; }

    bool runs()
    {
        // One that ended since (killed, crashed) counts as none.
        if (m_process && (m_process->state() != QProcess::Running || m_process->waitForFinished(0)))
            stop(true);
        return m_process != nullptr;
    }

    bool start(const QString &program)
    {
        stop(false);
        m_process.reset(new ToolProcess);
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->start(program, {QStringLiteral("-stay_open"), QStringLiteral("True"),
                                   QStringLiteral("-@"), QStringLiteral("-")});
        if (!m_process->waitForStarted(10000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
            m_process.reset();
            return false;
        }
        m_program = program;
        ++toolsStarted;
        ++toolsRunning;
        lastToolId.store(m_process->processId());
        return true;
    }

    // Asked to end, or killed when kill (or when it does not end at once);
    // awaited either way.
    void stop(bool kill)
    {
        if (!m_process)
            return;
        if (m_process->state() != QProcess::NotRunning) {
            if (!kill) {
                m_process->write("-stay_open\nFalse\n");
                m_process->closeWriteChannel();
                kill = !m_process->waitForFinished(500);
            }
            if (kill) {
                m_process->kill();
                m_process->waitForFinished(5000);
            }
        }
        m_process.reset();
        m_program.clear();
        --toolsRunning;
    }

    ToolResult serve(const Job &job)
    {
        if ((!runs() || m_program != job.program) && !start(job.program))
            return ToolResult::failed;
        // Cancelled or out of time while the tool started: it was given
        // nothing, and stays.
        if (job.cancel && job.cancel->load())
            return ToolResult::cancelled;
        if (Clock::now() >= job.deadline)
            return ToolResult::timedOut;
        m_process->readAll(); // what an earlier command left
        m_process->write(job.command);
        QByteArray output;
        // What of output has been looked through for the answer's end: a
        // tool that talks on in small pieces costs what it writes, not its
        // pieces times what it wrote before.
        int looked = 0;
        const int overlap = int(qstrlen("{ready}\n")) + job.id.size();
        ToolResult result = ToolResult::done;
        int status = -1;
        for (;;) {
            m_process->waitForReadyRead(50);
            output += m_process->readAll();
            const int ready = readyAt(output, job.id, std::max(0, looked - overlap));
            if (ready >= 0) {
                status = commandStatus(output, job.id, ready);
                result = status == 0 ? ToolResult::done : ToolResult::failed;
                break;
            }
            looked = output.size();
            // Only the end matters; a tool that talks on keeps no more than this.
            if (output.size() > (1 << 20)) {
                looked -= output.size() - (1 << 16);
                output = output.right(1 << 16);
            }
            if (m_process->state() != QProcess::Running) {
                result = ToolResult::failed;
                break;
            }
            if (job.cancel && job.cancel->load())
                result = ToolResult::cancelled;
            else if (Clock::now() >= job.deadline)
                result = ToolResult::timedOut;
            if (result != ToolResult::done)
                break;
        }
        // Stopped, dead or out of time: the tool goes, and the next command
        // starts one anew.
        if (status < 0 || m_process->state() != QProcess::Running)
            stop(true);
        return result;
    }

private:
    std::unique_ptr<ToolProcess> m_process;
    QString m_program;
};

// Whether another lane than lane, free, runs a tool of program.
bool freeLaneRuns(const Pool &pool, const Lane *lane, const QString &program)
{
    for (const std::unique_ptr<Lane> &other : pool.lanes) {
        if (other.get() != lane && !other->busy && other->program == program)
            return true;
    }
    return false;
}

void laneMain(Pool *pool, Lane *lane)
{
    Tool tool;
    QElapsedTimer idle;
    idle.start();
    std::unique_lock<std::mutex> lock(pool->mutex);
    while (!pool->ending) {
        // A command goes to a free tool of its program where one runs; one
        // cancelled or out of time stays for its caller to take back (given
        // to a tool, it would end a tool that others use).
        Job *job = nullptr;
        const Clock::time_point now = Clock::now();
        for (auto at = pool->queue.begin(); at != pool->queue.end(); ++at) {
            if (now < (*at)->deadline && !((*at)->cancel && (*at)->cancel->load()) &&
                (lane->program == (*at)->program || !freeLaneRuns(*pool, lane, (*at)->program))) {
                job = *at;
                pool->queue.erase(at);
                break;
            }
        }
        const QString warm = job ? QString() : pool->warm;
        if (job || !warm.isEmpty()) {
            if (job)
                job->taken = true;
            else
                pool->warm.clear();
            lane->busy = true;
            lock.unlock();
            ToolResult result = ToolResult::failed;
            if (job)
                result = tool.serve(*job);
            else if (!tool.runs() || tool.program() != warm)
                tool.start(warm);
            const QString runs = tool.runs() ? tool.program() : QString();
            lock.lock();
            lane->busy = false;
            lane->program = runs;
            idle.restart();
            if (job) {
                job->result = result;
                job->finished = true;
                pool->done.notify_all();
            }
            // Another lane may now take what this one left.
            pool->work.notify_all();
            continue;
        }
        if (lane->program.isEmpty()) {
            pool->work.wait(lock);
            continue;
        }
        const qint64 left = qint64(idleMs.load()) - idle.elapsed();
        if (left > 0) {
            pool->work.wait_for(lock, std::chrono::milliseconds(left));
            continue;
        }
        // Idle long enough: the tool ends.
        lane->busy = true;
        lock.unlock();
        tool.stop(false);
        lock.lock();
        lane->busy = false;
        lane->program.clear();
    }
    lock.unlock();
    tool.stop(false);
}

// A new lane; under the pool's mutex.
void addLane(Pool *pool)
{
    pool->lanes.emplace_back(new Lane);
    Lane *lane = pool->lanes.back().get();
    lane->thread = std::thread(laneMain, pool, lane);
}

bool makeFolder(Pool *pool)
{
    beforeTmpdir();
    const QString base = QDir::tempPath();
    // Its path is part of argument lines, and "%" of a tool's file names.
    if (base.contains(QLatin1Char('\n')) || base.contains(QLatin1Char('\r')) ||
        base.contains(QLatin1Char('%')))
        return false;
    for (int attempt = 0; attempt < 8; ++attempt) {
        QByteArray path = encoded(base + QStringLiteral("/tarvel-tool-XXXXXX"));
        if (!::mkdtemp(path.data()))
            return false;
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            ::rmdir(path.constData());
            continue;
        }
        // A beginning pool of another program may have taken the folder
        // for a dead one's before it was locked, and removed it: made anew.
        // On a disk without such locks (ENOLCK, EINVAL, and ENOSYS or
        // EOPNOTSUPP of network and FUSE disks) it is used unlocked: no
        // pool can lock it either, and none removes it.
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        const int lockError = locked ? 0 : errno;
        const bool noLocks = lockError == ENOLCK || lockError == EINVAL ||
                             lockError == ENOSYS || lockError == EOPNOTSUPP;
        struct stat opened;
        struct stat named;
        if ((locked || noLocks) && ::fstat(fd, &opened) == 0 &&
            ::lstat(path.constData(), &named) == 0 && opened.st_dev == named.st_dev &&
            opened.st_ino == named.st_ino) {
            pool->folder = QFile::decodeName(path);
            pool->folderFd = fd;
            return true;
        }
        // Not used: it goes, unless another pool that took it for a dead
        // one's holds its lock (that one removes it), or another folder
        // has its name now.
        if (lockError != EWOULDBLOCK && ::fstat(fd, &opened) == 0 &&
            ::lstat(path.constData(), &named) == 0 && opened.st_dev == named.st_dev &&
            opened.st_ino == named.st_ino) {
            removeContents(fd);
            ::rmdir(path.constData());
        }
        ::close(fd);
    }
    return false;
}

// Whether the private folder is still where its path says (a cleaner of
// TMPDIR may have removed it, or put another in its place).
bool folderHeld(const Pool *pool)
{
    struct stat opened;
    struct stat named;
    return ::fstat(pool->folderFd, &opened) == 0 && opened.st_nlink > 0 &&
           ::lstat(encoded(pool->folder).constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

void endPool(Pool *pool)
{
    {
        const std::lock_guard<std::mutex> lock(pool->mutex);
        pool->ending = true;
        pool->work.notify_all();
    }
    for (const std::unique_ptr<Lane> &lane : pool->lanes)
        lane->thread.join();
    if (pool->folderFd >= 0) {
        // By its name only while it is still the one locked: a cleaner of
        // TMPDIR may have removed it, and another folder taken its name.
        const bool held = folderHeld(pool);
        removeContents(pool->folderFd);
        if (held)
            ::rmdir(encoded(pool->folder).constData());
        ::close(pool->folderFd);
    }
}

} // namespace

MetadataToolPool::Hold::Hold()
{
    bool begins = false;
    {
        const std::lock_guard<std::mutex> lock(holdLock);
        begins = holders++ == 0;
        if (begins)
            current.store(new Pool);
    }
    // TMPDIR is looked through without the mutex: a large one, or one on a
    // hung disk, holds up no other holder's start or end. The pool's own
    // folder is locked when made, and so never taken for a dead one's.
    if (begins)
        removeStaleFolders();
}

MetadataToolPool::Hold::~Hold()
{
    Pool *ended = nullptr;
    {
        const std::lock_guard<std::mutex> lock(holdLock);
        if (--holders == 0)
            ended = current.exchange(nullptr);
    }
    if (ended) {
        endPool(ended);
        delete ended;
    }
}

ToolResult MetadataToolPool::run(const QString &program, const QByteArray &command,
                                 const QByteArray &id, int timeoutMs,
                                 const std::atomic<bool> *cancel)
{
    Pool *pool = current.load();
    if (!pool || program.isEmpty())
        return ToolResult::failed;
    Job job;
    job.program = program;
    job.command = command;
    job.id = id;
    job.deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    job.cancel = cancel;
    std::unique_lock<std::mutex> lock(pool->mutex);
    pool->queue.push_back(&job);
    // A new tool only when the commands waiting outnumber the free ones.
    int free = 0;
    for (const std::unique_ptr<Lane> &lane : pool->lanes)
        free += lane->busy ? 0 : 1;
    if (int(pool->queue.size()) > free && int(pool->lanes.size()) < maxTools)
        addLane(pool);
    pool->work.notify_all();
    while (!job.finished) {
        // Taken: the lane that serves it looks at its cancel and time, and
        // tells when it is finished.
        if (job.taken) {
            pool->done.wait(lock);
            continue;
        }
        // Still waiting for a tool (every one busy, hung perhaps) when
        // cancelled or out of time: taken back. Its cancel is looked at
        // now and then: no one tells of it.
        const Clock::time_point now = Clock::now();
        const bool cancelled = cancel && cancel->load();
        if (cancelled || now >= job.deadline) {
            for (auto at = pool->queue.begin(); at != pool->queue.end(); ++at) {
                if (*at == &job) {
                    pool->queue.erase(at);
                    break;
                }
            }
            return cancelled ? ToolResult::cancelled : ToolResult::timedOut;
        }
        pool->done.wait_until(lock, std::min(now + std::chrono::milliseconds(50), job.deadline));
    }
    return job.result;
}

void MetadataToolPool::prepare(const QString &program)
{
    Pool *pool = current.load();
    if (!pool || program.isEmpty())
        return;
    const std::lock_guard<std::mutex> lock(pool->mutex);
    for (const std::unique_ptr<Lane> &lane : pool->lanes) {
        if (lane->program == program)
            return;
    }
    bool free = false;
    for (const std::unique_ptr<Lane> &lane : pool->lanes)
        free = free || !lane->busy;
    if (!free && int(pool->lanes.size()) >= maxTools)
        return;
    if (!free)
        addLane(pool);
    pool->warm = program;
    pool->work.notify_all();
}

QString MetadataToolPool::folder()
{
    Pool *pool = current.load();
    if (!pool)
        return QString();
    const std::lock_guard<std::mutex> lock(pool->folderMutex);
    if (pool->folderFd >= 0 && !folderHeld(pool)) {
        // Gone: what is left of it goes (it is ours wherever it is), and a
        // fresh one is made with its lock.
        removeContents(pool->folderFd);
        ::close(pool->folderFd);
        pool->folderFd = -1;
        pool->folder.clear();
    }
    if (pool->folderFd < 0)
        makeFolder(pool);
    return pool->folder;
}

int MetadataToolPool::removeStaleFolders()
{
    beforeTmpdir();
    const int base = ::open(encoded(QDir::tempPath()).constData(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base < 0)
        return 0;
    const int listed = ::dup(base);
    DIR *dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0)
            ::close(listed);
        ::close(base);
        return 0;
    }
    static const QRegularExpression ours(QStringLiteral("^tarvel-tool-[A-Za-z0-9]{6}$"));
    static const char prefix[] = "tarvel-tool-";
    QList<QByteArray> names;
    while (const struct dirent *entry = ::readdir(dir)) {
        // Most names of a large TMPDIR are told apart by their start.
        if (std::strncmp(entry->d_name, prefix, sizeof prefix - 1) != 0)
            continue;
        const QByteArray name(entry->d_name);
        if (ours.match(QString::fromLatin1(name)).hasMatch())
            names.append(name);
    }
    ::closedir(dir);
    int removed = 0;
    for (const QByteArray &name : names) {
        // A folder of this user, never through a link, whose lock no living
        // program holds.
        const int fd = ::openat(base, name.constData(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            removeContents(fd);
            if (::unlinkat(base, name.constData(), AT_REMOVEDIR) == 0)
                ++removed;
        }
        ::close(fd);
    }
    ::close(base);
    return removed;
}

int MetadataToolPool::running()
{
    return toolsRunning.load();
}

void MetadataToolPool::setIdleTime(int ms)
{
    idleMs.store(ms);
    // The tools waiting idle look at the new time now.
    const std::lock_guard<std::mutex> hold(holdLock);
    if (Pool *pool = current.load()) {
        const std::lock_guard<std::mutex> lock(pool->mutex);
        pool->work.notify_all();
    }
}

int MetadataToolPool::idleTime()
{
    return idleMs.load();
}

quint64 MetadataToolPool::started()
{
    return toolsStarted.load();
}

qint64 MetadataToolPool::lastProcessId()
{
    return lastToolId.load();
}

quint64 MetadataToolPool::scanned()
{
    return scannedBytes.load();
}

void MetadataToolPool::setTmpdirHook(const std::function<void()> &hook)
{
    const std::lock_guard<std::mutex> lock(tmpdirHookLock);
    tmpdirHook = hook;
}

} // namespace kVR_Tarvel_HotfolderFiles

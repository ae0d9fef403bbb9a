#include "kVR_Tarvel_ImageMemory.h"

#include "kVR_Tarvel_ImageMatcher.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kVR_Tarvel_ImageMemory {

namespace {

// The views by recency, the least recent first.
std::vector<kVR_Tarvel_ImageMatcher *> &views()
{
    static std::vector<kVR_Tarvel_ImageMatcher *> list;
    return list;
}

// The views whose arrival waits for the tabs before it.
std::vector<kVR_Tarvel_ImageMatcher *> &waitingViews()
{
    static std::vector<kVR_Tarvel_ImageMatcher *> list;
    return list;
}

qint64 currentBudget = -1;
int releasedSoFar = 0;

// The pixels the loads under way have decoded and no view took in yet.
std::atomic<qint64> loadsDecoding{0};

// The thread that lets go of references handed to letGoLater and runs the
// jobs handed to runLater: started when something is handed over and none
// runs. Once it has done with everything it stays a moment for more (a tab
// switch hands over several things within moments), then ends: a program at
// rest keeps no thread for it. At the end of the program it is woken and
// waited for.
class LetGo
{
public:
    ~LetGo()
    {
        std::thread last;
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
            wake.notify_all();
            last = std::move(thread);
        }
        if (last.joinable())
            last.join();
        queue.clear();
    }

    void add(std::shared_ptr<const void> held, std::function<void()> job)
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(Item{std::move(held), std::move(job)});
        ++added;
        if (running) {
            wake.notify_one();
            return;
        }
        // The one before has let go of all and only returns: joined here,
        // it takes nothing of the lock any more.
        if (thread.joinable())
            thread.join();
        running = true;
        ++started;
        thread = std::thread([this] { run(); });
    }

    void waitForAll()
    {
        std::unique_lock<std::mutex> lock(mutex);
        const long target = added;
        done.wait(lock, [&] { return letGo >= target; });
    }

    int count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return int(letGo);
    }

    int freed()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return int(lastOnes);
    }

    int threadsStarted()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return int(started);
    }

    bool runs()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return running;
    }

    void setLinger(int ms)
    {
        std::lock_guard<std::mutex> lock(mutex);
        linger = std::chrono::milliseconds(std::max(0, ms));
        wake.notify_all();
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            while (!queue.empty()) {
                Item item = std::move(queue.front());
                queue.pop_front();
                lock.unlock();
                const bool last = item.held.use_count() == 1;
                item.held.reset();
                if (item.job) {
                    item.job();
                    // What the job held goes here too.
                    item.job = nullptr;
                }
                lock.lock();
                ++letGo;
                lastOnes += last ? 1 : 0;
                done.notify_all();
            }
            if (stopping)
                break;
            // The moment is read again at every wake: a new one counts
            // from when the last reference was let go of.
            const auto from = std::chrono::steady_clock::now();
            while (!stopping && queue.empty() && std::chrono::steady_clock::now() - from < linger)
                wake.wait_until(lock, from + linger);
            // Nothing came within the moment (or the program ends with
            // nothing left): the thread ends.
            if (queue.empty())
                break;
        }
        running = false;
    }

    std::mutex mutex;
    std::condition_variable done;
    std::condition_variable wake;
    // A reference to let go of, or a job to run.
    struct Item
    {
        std::shared_ptr<const void> held;
        std::function<void()> job;
    };
    std::deque<Item> queue;
    std::thread thread;
    std::chrono::milliseconds linger{1000};
    bool running = false;
    bool stopping = false;
    long added = 0;
    long letGo = 0;
    long lastOnes = 0;
    long started = 0;
};

LetGo &letGoThread()
{
    static LetGo instance;
    return instance;
}

} // namespace

qint64 physicalMemory()
{
#if defined(Q_OS_UNIX) && defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        return qint64(pages) * qint64(pageSize);
#endif
    return 0;
}

int mostHeaps()
{
    return std::max(2, int(std::thread::hardware_concurrency()));
}

bool setUpAllocator()
{
#if defined(__GLIBC__)
    // A fixed threshold also stops the C library from raising it.
    return mallopt(M_MMAP_THRESHOLD, int(directBlockBytes)) == 1
           && mallopt(M_TRIM_THRESHOLD, int(heapKeptBytes)) == 1
           && mallopt(M_ARENA_MAX, mostHeaps()) == 1;
#else
    return false;
#endif
}

qint64 defaultBudget()
{
    return budgetFor(physicalMemory());
}

qint64 budgetFor(qint64 physical)
{
    constexpr qint64 mib = 1024 * 1024;
    if (physical <= 0)
        return 256 * mib;
    return std::max<qint64>(128 * mib, std::min<qint64>(512 * mib, physical / 32));
}

qint64 budget()
{
    if (currentBudget < 0)
        currentBudget = defaultBudget();
    return currentBudget;
}

void setBudget(qint64 bytes)
{
    currentBudget = bytes < 0 ? defaultBudget() : bytes;
    trim();
}

void held(kVR_Tarvel_ImageMatcher *view)
{
    std::vector<kVR_Tarvel_ImageMatcher *> &list = views();
    list.erase(std::remove(list.begin(), list.end(), view), list.end());
    list.push_back(view);
    trim();
}

void trim()
{
    std::vector<kVR_Tarvel_ImageMatcher *> &list = views();
    qint64 total = heldBytes() + waitingBytes() + decodingBytes();
    const qint64 limit = budget();
    for (std::size_t i = 0; i < list.size() && total > limit;) {
        kVR_Tarvel_ImageMatcher *view = list[i];
        const qint64 bytes = view->imageBytes();
        if (view->releaseImage()) {
            total -= bytes;
            ++releasedSoFar;
            // It holds nothing now; it comes back when it is shown.
            list.erase(list.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
}

void loadsDecode(qint64 bytes)
{
    if (bytes == 0)
        return;
    loadsDecoding += bytes;
    if (bytes < 0)
        return;
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { trim(); }, Qt::QueuedConnection);
}

qint64 decodingBytes()
{
    return std::max<qint64>(0, loadsDecoding.load());
}

void arrivalWaits(kVR_Tarvel_ImageMatcher *view)
{
    std::vector<kVR_Tarvel_ImageMatcher *> &list = waitingViews();
    if (std::find(list.begin(), list.end(), view) == list.end())
        list.push_back(view);
    trim();
}

void arrivalTaken(kVR_Tarvel_ImageMatcher *view)
{
    std::vector<kVR_Tarvel_ImageMatcher *> &list = waitingViews();
    list.erase(std::remove(list.begin(), list.end(), view), list.end());
}

void forget(kVR_Tarvel_ImageMatcher *view)
{
    std::vector<kVR_Tarvel_ImageMatcher *> &list = views();
    list.erase(std::remove(list.begin(), list.end(), view), list.end());
    arrivalTaken(view);
}

qint64 heldBytes()
{
    qint64 total = 0;
    for (const kVR_Tarvel_ImageMatcher *view : views())
        total += view->imageBytes();
    return total;
}

qint64 waitingBytes()
{
    qint64 total = 0;
    for (const kVR_Tarvel_ImageMatcher *view : waitingViews())
        total += view->heldArrivalBytes();
    return total;
}

int viewsHolding()
{
    int n = 0;
    for (const kVR_Tarvel_ImageMatcher *view : views())
        n += view->imageBytes() > 0 ? 1 : 0;
    return n;
}

int releases()
{
    return releasedSoFar;
}

void letGoLater(std::shared_ptr<const void> held)
{
    if (held)
        letGoThread().add(std::move(held), nullptr);
}

void runLater(std::function<void()> job)
{
    if (job)
        letGoThread().add(nullptr, std::move(job));
}

void waitForLetGo()
{
    letGoThread().waitForAll();
}

int letGoCount()
{
    return letGoThread().count();
}

int freedByLetGo()
{
    return letGoThread().freed();
}

int letGoThreadsStarted()
{
    return letGoThread().threadsStarted();
}

bool letGoThreadRuns()
{
    return letGoThread().runs();
}

void setLetGoLinger(int ms)
{
    letGoThread().setLinger(ms);
}

} // namespace kVR_Tarvel_ImageMemory

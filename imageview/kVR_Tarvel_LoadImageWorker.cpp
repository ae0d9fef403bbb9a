#include "kVR_Tarvel_LoadImageWorker.h"

#include "app/core/kVR_Tarvel_Application.h"
#include "app/core/kVR_Tarvel_RawGate.h"
#include "imagefiles/ChartConverters.h"
#include "kVR_Tarvel_ImageMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSemaphore>
#include <QSet>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace {

void registerLoadedImageMetaType()
{
    qRegisterMetaType<kVR_Tarvel_LoadedImage>("kVR_Tarvel_LoadedImage");
    qRegisterMetaType<kVR_Tarvel_LoadPreparation>("kVR_Tarvel_LoadPreparation");
}

// The text after the last "." of the path (the whole path when it holds
// none), lower-cased.
QString loadSuffix(const QString &path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? path : path.mid(dot + 1)).toLower();
}

// What the measurement converters take: native separators, UTF-8.
QByteArray converterPath(const QString &path)
{
    return QDir::toNativeSeparators(path).toUtf8();
}

// The file name of path with its last `suffixLength` characters replaced.
QString replacedSuffix(const QString &path, int suffixLength, const QString &suffix)
{
    QString name = QFileInfo(path).fileName();
    name.chop(suffixLength);
    return name + suffix;
}

// Writes the chart image of a measurement file into the images folder and
// gives its path; empty when no chart was written, so that a chart of the
// same name left from an earlier file is never loaded in its place. The
// reading of the measurement file and the writing of the chart ask
// cancelQuery with worker throughout; a cancelled chart is not written.
QString writeChart(const QString &measurementPath, const QString &chartName,
                   bool (*cancelQuery)(void *), void *worker)
{
    const QString folder = kVR_Tarvel_Application::imagesPath();
    QDir().mkdir(folder);
    const QString chartPath = folder + QLatin1Char('/') + chartName;
    if (writeChartTiff(converterPath(measurementPath).constData(),
                       converterPath(chartPath).constData(), -1, -1, 25, cancelQuery, worker) != 0)
        return QString();
    return chartPath;
}

// The load threads: as many as the machine has cores; a thread without a
// load for half a second ends. Destroyed at exit, waiting for the loads
// still queued (their views cancelled them); the program cancels and waits
// for them before that (cancelAllAndWait). While poolClosing is set, every
// load counts as cancelled.
std::atomic<bool> poolClosing{false};

class LoadPool : public QThreadPool
{
public:
    LoadPool() : room(std::max(1, QThread::idealThreadCount()))
    {
        setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        setExpiryTimeout(500);
    }
    ~LoadPool() override
    {
        poolClosing = true;
        waitForDone();
    }
    // Room for the images of the pool between the start of their load and
    // the moment their owner's thread has taken them (when the worker is
    // deleted there, after its reports): as many as the pool has threads.
    // A load waits for room, so images do not pile up in the owner's event
    // queue while its thread is busy.
    QSemaphore room;
};
Q_GLOBAL_STATIC(LoadPool, loadPool)

std::atomic<int> runningLoads{0};
std::atomic<int> mostRunningLoads{0};
std::atomic<int> waitingLoads{0};

// The workers of the pool's loads, from startInPool() until they are
// deleted.
QMutex poolWorkersMutex;
QSet<kVR_Tarvel_LoadImageWorker *> poolWorkers;

} // namespace

Q_CONSTRUCTOR_FUNCTION(registerLoadedImageMetaType)

kVR_Tarvel_LoadImageWorker::kVR_Tarvel_LoadImageWorker(const QString &path, CancelFlag cancelFlag)
    : m_path(path),
      m_cancel(cancelFlag ? std::move(cancelFlag) : std::make_shared<std::atomic<bool>>(false))
{
}

kVR_Tarvel_LoadImageWorker::~kVR_Tarvel_LoadImageWorker()
{
    imageTakenIn();
    {
        QMutexLocker lock(&poolWorkersMutex);
        poolWorkers.remove(this);
    }
    if (m_holdsRoom) {
        if (LoadPool *pool = loadPool())
            pool->room.release();
    }
}

QThread *kVR_Tarvel_LoadImageWorker::start()
{
    if (m_started)
        return nullptr;
    m_started = true;
    QThread *thread = new QThread;
    moveToThread(thread);
    connect(thread, &QThread::started, this, &kVR_Tarvel_LoadImageWorker::loadImage);
    // quit() is safe from any thread; called directly it also ends a thread
    // whose event loop has not begun yet.
    connect(this, &kVR_Tarvel_LoadImageWorker::finished, thread, &QThread::quit,
            Qt::DirectConnection);
    // The worker goes while its thread finishes, the thread afterwards from
    // the thread that started it.
    connect(thread, &QThread::finished, this, &QObject::deleteLater, Qt::DirectConnection);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::LowPriority);
    return thread;
}

bool kVR_Tarvel_LoadImageWorker::startInPool()
{
    if (m_started)
        return false;
    m_started = true;
    LoadPool *pool = loadPool();
    if (!pool)
        return false;
    {
        QMutexLocker lock(&poolWorkersMutex);
        poolWorkers.insert(this);
    }
    pool->start([this, pool]() {
        // Waits while the images loaded before have not been taken; a
        // cancelled load does not wait (it reads nothing).
        bool waiting = false;
        while (!(m_holdsRoom = pool->room.tryAcquire(1, 50))) {
            if (!waiting) {
                waiting = true;
                ++waitingLoads;
            }
            if (cancelled() || poolClosing)
                break;
        }
        if (waiting)
            --waitingLoads;
        const int now = ++runningLoads;
        int most = mostRunningLoads.load();
        while (now > most && !mostRunningLoads.compare_exchange_weak(most, now)) {
        }
        QThread::currentThread()->setPriority(QThread::LowPriority);
        loadImage();
        --runningLoads;
        // Nothing of the worker is touched after this: it goes through its
        // own thread's event loop, as a call queued there.
        QMetaObject::invokeMethod(this, &QObject::deleteLater, Qt::QueuedConnection);
    });
    return true;
}

int kVR_Tarvel_LoadImageWorker::poolRoomLeft()
{
    LoadPool *pool = loadPool();
    return pool ? pool->room.available() : 0;
}

int kVR_Tarvel_LoadImageWorker::loadsWaitingForRoomInPool()
{
    return waitingLoads.load();
}

int kVR_Tarvel_LoadImageWorker::loadsRunningInPool()
{
    return runningLoads.load();
}

int kVR_Tarvel_LoadImageWorker::loadsInPool()
{
    QMutexLocker lock(&poolWorkersMutex);
    return poolWorkers.size();
}

bool kVR_Tarvel_LoadImageWorker::cancelAllAndWait(int timeoutMs)
{
    // No pool: nothing was ever loaded in it (or it has gone at exit).
    if (!loadPool.exists() || loadPool.isDestroyed())
        return true;
    LoadPool *pool = loadPool();
    // Every load sees itself cancelled at its next check, also one that
    // waits at the raw-decoding gate or for room.
    poolClosing = true;
    {
        QMutexLocker lock(&poolWorkersMutex);
        for (kVR_Tarvel_LoadImageWorker *worker : qAsConst(poolWorkers))
            worker->m_cancel->store(true);
    }
    wakeRawGateWaiters();
    const bool done = pool->waitForDone(timeoutMs);
    if (done) {
        // The workers ended; the deletion each queued to this thread's
        // event loop may never run now.
        QList<kVR_Tarvel_LoadImageWorker *> ended;
        {
            QMutexLocker lock(&poolWorkersMutex);
            for (kVR_Tarvel_LoadImageWorker *worker : qAsConst(poolWorkers))
                if (worker->thread() == QThread::currentThread())
                    ended.append(worker);
        }
        for (kVR_Tarvel_LoadImageWorker *worker : qAsConst(ended)) {
            QCoreApplication::removePostedEvents(worker);
            delete worker;
        }
        poolClosing = false;
    }
    return done;
}

int kVR_Tarvel_LoadImageWorker::mostLoadsRunningInPool()
{
    return mostRunningLoads.load();
}

int kVR_Tarvel_LoadImageWorker::poolSize()
{
    QThreadPool *pool = loadPool();
    return pool ? pool->maxThreadCount() : 0;
}

void kVR_Tarvel_LoadImageWorker::requestCancel()
{
    m_cancel->store(true);
    wakeRawGateWaiters();
}

bool kVR_Tarvel_LoadImageWorker::cancelled() const
{
    return m_cancel->load() || poolClosing.load();
}

void kVR_Tarvel_LoadImageWorker::updateProgress(double progressFraction)
{
    report(progressFraction);
}

void kVR_Tarvel_LoadImageWorker::report(double fraction)
{
    if (m_quietUntil.hasExpired())
        emit progress(fraction);
}

namespace {
std::mutex countedHookMutex;
std::function<void()> countedHook;
} // namespace

void kVR_Tarvel_LoadImageWorker::setCountedHook(const std::function<void()> &hook)
{
    std::lock_guard<std::mutex> lock(countedHookMutex);
    countedHook = hook;
}

void kVR_Tarvel_LoadImageWorker::countPixels()
{
    if (m_countedBytes.load() != 0 || m_image.pixels.sampleType() == 0)
        return;
    const qint64 bytes = qint64(m_image.pixels.bytesPerRow()) * qint64(m_image.pixels.height());
    if (bytes <= 0)
        return;
    m_countedBytes = bytes;
    kVR_Tarvel_ImageMemory::loadsDecode(bytes);
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(countedHookMutex);
        hook = countedHook;
    }
    if (hook)
        hook();
}

void kVR_Tarvel_LoadImageWorker::imageTakenIn()
{
    if (const qint64 bytes = m_countedBytes.exchange(0))
        kVR_Tarvel_ImageMemory::loadsDecode(-bytes);
}

bool kVR_Tarvel_LoadImageWorker::loadWorkerCancelQuery(void *worker)
{
    return worker && static_cast<kVR_Tarvel_LoadImageWorker *>(worker)->cancelled();
}

namespace {
// The shortest time between two reports of a load's progress to its owner.
std::atomic<int> reportIntervalMs{40};
} // namespace

void kVR_Tarvel_LoadImageWorker::setProgressInterval(int ms)
{
    reportIntervalMs.store(std::max(0, ms));
}

int kVR_Tarvel_LoadImageWorker::progressInterval()
{
    return reportIntervalMs.load();
}

void kVR_Tarvel_LoadImageWorker::loadWorkerProgress(void *worker, double fraction)
{
    auto *self = static_cast<kVR_Tarvel_LoadImageWorker *>(worker);
    if (!self)
        return;
    // The readers report from their first rows on, once they have made the
    // pixels.
    self->countPixels();
    if (!self->m_quietUntil.hasExpired())
        return;
    // The readers report every row or strip, thousands per photograph, and
    // each report crosses to the owner's thread, where a session of many
    // loads would spend its time on them: the owner hears of a new whole
    // percent at most once per interval, and always of the end.
    const int percent = fraction >= 1.0 ? 100 : int(std::floor(fraction * 100.0));
    if (percent == self->m_reportedPercent)
        return;
    if (percent < 100 && self->m_sinceReport.isValid() &&
        self->m_sinceReport.elapsed() < reportIntervalMs.load())
        return;
    self->m_reportedPercent = percent;
    self->m_sinceReport.start();
    self->report(fraction);
}

int kVR_Tarvel_LoadImageWorker::loadFile(const QString &suffix)
{
    // A measurement file's chart is a TIFF of the program's own, which its
    // view takes as it takes camera raw files, as it takes every file of a
    // suffix of none of the image kinds.
    const auto loadChart = [this](const QString &chartPath) {
        if (chartPath.isEmpty())
            return int(Image::loadFailed);
        const int result = m_image.load(chartPath);
        m_image.rawFile = true;
        return result;
    };
    if (suffix == QLatin1String("qtx")) {
        const QString cgatsFolder = kVR_Tarvel_Application::cgatsFilesPath();
        QDir().mkdir(cgatsFolder);
        const QString textPath = cgatsFolder + QLatin1Char('/') +
                                 replacedSuffix(m_path, suffix.size(), QStringLiteral("txt"));
        if (convertQtxFile(converterPath(m_path).constData(), converterPath(textPath).constData(),
                           &kVR_Tarvel_LoadImageWorker::loadWorkerCancelQuery, this) != 0)
            return Image::loadFailed;
        const QString chartPath =
            writeChart(textPath, replacedSuffix(textPath, 3, QStringLiteral("tif")),
                       &kVR_Tarvel_LoadImageWorker::loadWorkerCancelQuery, this);
        return loadChart(chartPath);
    }
    if (suffix == QLatin1String("txt") || suffix == QLatin1String("cie")) {
        const QString chartPath =
            writeChart(m_path, replacedSuffix(m_path, suffix.size(), QStringLiteral("tif")),
                       &kVR_Tarvel_LoadImageWorker::loadWorkerCancelQuery, this);
        return loadChart(chartPath);
    }
    return m_image.load(m_path);
}

void kVR_Tarvel_LoadImageWorker::loadImage()
{
    // A cancel request made before this point is kept: the flag is never
    // cleared here.
    report(0.0);
    m_reportedPercent = 0;
    m_sinceReport.start();

    m_image.userPointer = this;
    m_image.progressCallback = &kVR_Tarvel_LoadImageWorker::loadWorkerProgress;
    m_image.cancelQuery = &kVR_Tarvel_LoadImageWorker::loadWorkerCancelQuery;
    m_image.progressScale = 1.0;

    const QString suffix = loadSuffix(m_path);
    int result = Image::loadFailed;
    bool emittedImage = false;
    if (!cancelled()) {
        const bool gated = rawGateNeeded(m_path);
        if (!gated || acquireRawGate(m_cancel.get())) {
            if (!cancelled())
                result = loadFile(suffix);
            if (gated)
                releaseRawGate();
        }
    }

    if (result == Image::loadDone && !cancelled()) {
        // A reader that reported nothing: the pixels count from here.
        countPixels();
        // The loaded record goes out in a fresh image without hooks; the
        // working record keeps its hooks and is left empty.
        kVR_Tarvel_LoadedImage loaded = std::make_shared<Image>();
        loaded->swap(m_image);
        if (m_preparation) {
            if (kVR_Tarvel_LoadPreparation preparation = m_preparation(*loaded))
                emit prepared(std::move(preparation));
        }
        report(1.0);
        emittedImage = true;
        emit success(true, std::move(loaded));
    } else {
        report(0.0);
        if (!cancelled()) {
            // No pixels, only why the load failed, when the readers know.
            kVR_Tarvel_LoadedImage failure;
            if (m_image.loadFailure != Image::failureUnknown) {
                failure = std::make_shared<Image>();
                failure->loadFailure = m_image.loadFailure;
            }
            emit success(false, std::move(failure));
        }
    }

    m_image.userPointer = nullptr;
    m_image.progressCallback = nullptr;
    m_image.cancelQuery = nullptr;
    m_image.progressScale = 1.0;
    m_image.reset();
    // Pixels of a load that failed or was cancelled are gone.
    if (!emittedImage)
        imageTakenIn();

    emit finished();
}

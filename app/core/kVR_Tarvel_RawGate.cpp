#include "kVR_Tarvel_RawGate.h"

#include "kVR_Tarvel_AccessLimiter.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QWaitCondition>

namespace {

// How often a waiter with a cancel flag looks at it when nobody wakes it.
constexpr unsigned long cancelPollMs = 20;

struct RawGate
{
    QMutex mutex;              // taken before the limiter's own mutex
    QWaitCondition condition;
    kVR_Tarvel_AccessLimiter limiter{1};
    int waiting = 0;           // guarded by mutex
};

// Created on first use and never destroyed: workers may still pass the gate
// while static objects are torn down at exit.
RawGate &gate()
{
    static RawGate *const instance = new RawGate;
    return *instance;
}

bool isSet(const std::atomic<bool> *flag)
{
    return flag && flag->load();
}

} // namespace

bool rawGateNeeded(const QString &path)
{
    static const QStringList listed =
        QStringLiteral("aix ase bmp jpg jpeg png tif tiff").split(QLatin1Char(' '));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const QString suffix = (dot < 0 ? path : path.mid(dot + 1)).toLower();
    return !listed.contains(suffix);
}

void acquireRawGate()
{
    acquireRawGate(nullptr);
}

bool acquireRawGate(const std::atomic<bool> *cancelFlag)
{
    RawGate &g = gate();
    QMutexLocker lock(&g.mutex);
    // The test and the wait happen under the gate's mutex, and a release
    // takes the same mutex before it wakes: no release can fall between a
    // failed test and the wait.
    while (!isSet(cancelFlag)) {
        if (g.limiter.tryAcquire())
            return true;
        ++g.waiting;
        if (cancelFlag)
            g.condition.wait(&g.mutex, cancelPollMs);
        else
            g.condition.wait(&g.mutex);
        --g.waiting;
    }
    return false;
}

void releaseRawGate()
{
    RawGate &g = gate();
    QMutexLocker lock(&g.mutex);
    g.limiter.release();
    g.condition.wakeAll();
}

void wakeRawGateWaiters()
{
    RawGate &g = gate();
    QMutexLocker lock(&g.mutex);
    g.condition.wakeAll();
}

int rawGateWaiting()
{
    RawGate &g = gate();
    QMutexLocker lock(&g.mutex);
    return g.waiting;
}

kVR_Tarvel_AccessLimiter *rawGateLimiter()
{
    return &gate().limiter;
}

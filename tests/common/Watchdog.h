#ifndef TARVEL_TESTS_WATCHDOG_H
#define TARVEL_TESTS_WATCHDOG_H

// Waiting for something that another thread does, without timed assertions:
// the deadline is only a generous watchdog against a deadlock, never a
// measure of speed.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace tarvel_test {

constexpr int watchdogMs = 60000;

// Runs the event loop of the calling thread until done() holds; false when
// the watchdog expires first.
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs = watchdogMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Runs the event loop of the calling thread for ms milliseconds: what is
// due by then (or would wrongly happen by then) has happened.
inline void runEventsFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// For threads that cannot be joined once they are stuck: a deadlock ends
// the test run at once instead of hanging it.
inline void waitOrAbort(const std::function<bool()> &done, const char *what)
{
    if (!waitUntil(done)) {
        std::fprintf(stderr, "watchdog: %s did not happen; deadlock?\n", what);
        std::abort();
    }
}

} // namespace tarvel_test

#endif

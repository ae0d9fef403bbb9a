#ifndef TARVEL_TESTS_IMAGEVIEW_WORKERTESTSUPPORT_H
#define TARVEL_TESTS_IMAGEVIEW_WORKERTESTSUPPORT_H

// Helpers of the result- and export-worker tests: profiles, synthetic
// images, the settings' default Lab profile, running a worker on its own
// thread as the image view does, and the process's thread count.

#include "app/core/kVR_Tarvel_Settings.h"
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorProfileIF.h"
#include "imagefiles/RawImage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

namespace workertest {

using ProfilePtr = std::unique_ptr<kVR_ColorProfileIF>;

inline ProfilePtr builtin(int index)
{
    return ProfilePtr(kVR_Color_builtinProfile(index));
}
inline ProfilePtr srgb() { return builtin(3); }
inline ProfilePtr adobeRgb() { return builtin(2); }
inline ProfilePtr labBuiltin() { return builtin(0); }
inline ProfilePtr cmyk()
{
    return ProfilePtr(kVR_Color_profileFromFile(
        QStringLiteral(TARVEL_SOURCE_DIR "/Resources/profiles/coated-offset-FOGRA39.icc")));
}

// The settings name the built-in Lab profile as the default Lab profile (the
// tests have no Resources folder beside them), and the observer.
inline void setUpSettings(int observer = 0)
{
    kVR_Tarvel_Settings::destroyInstance();
    {
        QSettings store;
        store.setValue(QStringLiteral("/defaultLabProfilePath"), kVR_Color_builtinProfilePath(0));
        store.setValue(QStringLiteral("/defaultObserver"), observer);
        store.sync();
    }
    kVR_Tarvel_Settings::destroyInstance();
}

// An 8-bit RGB image filled by fill(x, y, rgb).
inline RawImage rgb8(int w, int h, const std::function<void(int, int, std::uint8_t *)> &fill)
{
    RawImage image(std::uint32_t(w), std::uint32_t(h), 3, 8, nullptr, nullptr, 0.0f, 0.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            fill(x, y, image.pixel8(std::uint32_t(x), std::uint32_t(y)));
    return image;
}

inline RawImage uniform8(int w, int h, int channels, std::uint8_t value)
{
    RawImage image(std::uint32_t(w), std::uint32_t(h), std::uint16_t(channels), 8, nullptr,
                   nullptr, 0.0f, 0.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                image.setSample8(std::uint32_t(x), std::uint32_t(y), std::uint32_t(c), value);
    return image;
}

inline RawImage uniform16(int w, int h, int channels, std::uint16_t value)
{
    RawImage image(std::uint32_t(w), std::uint32_t(h), std::uint16_t(channels), 16, nullptr,
                   nullptr, 0.0f, 0.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                image.setSample16(std::uint32_t(x), std::uint32_t(y), std::uint32_t(c), value);
    return image;
}

// Threads of this process, from /proc.
inline int threadCount()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return -1;
}

// Waits (processing events) until the condition holds or a watchdog of
// 60 seconds runs out; the result tells which.
inline bool waitFor(const std::function<bool()> &condition)
{
    QElapsedTimer watchdog;
    watchdog.start();
    while (!condition()) {
        if (watchdog.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Runs a worker the way its owner does: moved to a new thread of low
// priority, started by the thread's started(), its finished() quitting the
// thread and deleting the worker later, the thread deleting itself when it
// has finished. Returns when finished() has arrived here and both the
// worker and the thread are gone.
template <typename Worker>
bool runOnThread(Worker *worker, void (Worker::*start)())
{
    QThread *thread = new QThread;
    worker->moveToThread(thread);
    bool finished = false;
    bool workerGone = false;
    bool threadGone = false;
    QObject context;
    QObject::connect(thread, &QThread::started, worker, start);
    QObject::connect(worker, &Worker::finished, thread, &QThread::quit);
    QObject::connect(worker, &Worker::finished, worker, &QObject::deleteLater);
    QObject::connect(worker, &Worker::finished, &context, [&finished] { finished = true; });
    QObject::connect(worker, &QObject::destroyed, &context, [&workerGone] { workerGone = true; });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    QObject::connect(thread, &QObject::destroyed, &context, [&threadGone] { threadGone = true; });
    thread->start(QThread::LowPriority);
    return waitFor([&] { return finished && workerGone && threadGone; });
}

} // namespace workertest

#endif

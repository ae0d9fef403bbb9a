/*
 * Caches colord's profile path for each output name and forgets every answer when any colord
 * change signal arrives on the bus. Lookups hold the mutex only around the hash, so the D-Bus
 * query runs unlocked and other lookups are not held up for its time limit.
 */
#include "kVR_ColorMonitorProfileCache.h"

#include "kVR_ColorColordClient.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QPointer>

namespace {

const char kManagerInterface[] = "org.freedesktop.ColorManager";
const char kDeviceInterface[] = "org.freedesktop.ColorManager.Device";

} // namespace

kVR_ColorMonitorProfileCache::kVR_ColorMonitorProfileCache(const QDBusConnection &bus,
                                                           int timeoutMs, QObject *parent)
    : QObject(parent), m_bus(bus), m_timeoutMs(timeoutMs)
{
    // On a disconnected bus no signals are connected, so answers are kept until invalidate is
    // called.
    if (!m_bus.isConnected())
        return;
    // Any path: the manager's own signals and those of every device.
    for (const char *signal : {"Changed", "DeviceAdded", "DeviceRemoved", "DeviceChanged",
                               "ProfileAdded", "ProfileRemoved", "ProfileChanged"})
        m_bus.connect(QString(), QString(), QString::fromLatin1(kManagerInterface),
                      QString::fromLatin1(signal), this, SLOT(colordChanged()));
    m_bus.connect(QString(), QString(), QString::fromLatin1(kDeviceInterface),
                  QStringLiteral("Changed"), this, SLOT(colordChanged()));
}

QString kVR_ColorMonitorProfileCache::profilePath(const QString &outputName)
{
    {
        QMutexLocker locker(&m_mutex);
        const auto it = m_paths.constFind(outputName);
        if (it != m_paths.constEnd())
            return it.value();
    }
    // When two threads miss the same output at once, both ask colord and both are counted; the
    // answer inserted later overwrites the earlier one.
    ++m_lookups;
    const QString path = kVR_Color_colordProfilePathOn(m_bus, outputName, m_timeoutMs);
    QMutexLocker locker(&m_mutex);
    m_paths.insert(outputName, path);
    return path;
}

void kVR_ColorMonitorProfileCache::invalidate()
{
    QMutexLocker locker(&m_mutex);
    m_paths.clear();
}

void kVR_ColorMonitorProfileCache::colordChanged()
{
    invalidate();
}

kVR_ColorMonitorProfileCache *kVR_ColorMonitorProfileCache::systemCache(int timeoutMs)
{
    // Parented to the application, so that it goes before the bus does; a
    // later application gets a new one.
    static QPointer<kVR_ColorMonitorProfileCache> cache;
    // The QPointer becomes null when the application deletes its children, so the next call makes
    // a new cache; timeoutMs takes effect only when a cache is made.
    if (!cache)
        cache = new kVR_ColorMonitorProfileCache(QDBusConnection::systemBus(), timeoutMs,
                                                 QCoreApplication::instance());
    return cache;
}

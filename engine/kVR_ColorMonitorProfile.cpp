/*
 * Finds a monitor's profile by trying three sources in turn: the override, then colord through the
 * process-wide cache, then the X11 root-window property. The result is returned as a path, as
 * bytes or as an opened profile. The override lives in a mutex-guarded static so it can be set and
 * read from any thread, while the screen lookups need a running QGuiApplication.
 */
#include "engine/kVR_ColorMonitorProfile.h"

#include "engine/kVR_ColorMonitorProfileCache.h"
#include "engine/kVR_ColorProfileCache.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorProfileFile.h"
#include "engine/kVR_ColorProfileFolders.h"
#include "engine/kVR_ColorX11IccProperty.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QScreen>

namespace {

const char kOverrideVariable[] = "TARVEL_MONITOR_PROFILE";
const int kColordTimeoutMs = 500;

QMutex &overrideMutex()
{
    static QMutex mutex;
    return mutex;
}

QString &overridePath()
{
    static QString path;
    return path;
}

// The screen of that index when a GUI application runs, else null.
QScreen *screenAt(int index)
{
    // Without a QGuiApplication the screen list cannot be asked for, so no screen is found.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return nullptr;
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (index < 0 || index >= screens.size())
        return nullptr;
    return screens.at(index);
}

} // namespace

int kVR_Color_screenIndexAt(const QPoint &point)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return 0;
    const QList<QScreen *> screens = QGuiApplication::screens();
    int index = screens.indexOf(QGuiApplication::screenAt(point));
    // A point outside every screen falls back to the primary screen.
    if (index < 0)
        index = screens.indexOf(QGuiApplication::primaryScreen());
    return index < 0 ? 0 : index;
}

void kVR_Color_setMonitorProfileOverride(const QString &path)
{
    QMutexLocker locker(&overrideMutex());
    overridePath() = path;
}

QString kVR_Color_monitorProfileOverride()
{
    // The environment variable is read on every call and wins over the path set by the
    // application.
    const QString fromEnvironment = QString::fromLocal8Bit(qgetenv(kOverrideVariable));
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    QMutexLocker locker(&overrideMutex());
    return overridePath();
}

QString kVR_Color_monitorProfilePath(int displayIndex)
{
    const QString override = kVR_Color_monitorProfileOverride();
    if (!override.isEmpty())
        return override;

    const QScreen *screen = screenAt(displayIndex);
    // Without a screen or an output name colord is not asked, and the path is empty.
    if (!screen || screen->name().isEmpty())
        return QString();
    return kVR_ColorMonitorProfileCache::systemCache(kColordTimeoutMs)->profilePath(screen->name());
}

QByteArray kVR_Color_monitorProfileProperty(int screenIndex)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return QByteArray();
    return kVR_Color_readX11IccProperty(screenIndex, kVR_Color_maxProfileFileSize);
}

QByteArray kVR_Color_monitorProfileBytes(int screenIndex)
{
    const QString path = kVR_Color_monitorProfilePath(screenIndex);
    if (!path.isEmpty()) {
        // A pipe, a device or a folder named as the monitor profile is
        // refused at once instead of blocking the caller.
        QByteArray bytes;
        return kVR_Color_readCachedProfileFile(path, bytes) ? bytes : QByteArray();
    }
    // This is reached only when no path was found; a path whose file cannot be read yields empty
    // bytes and does not fall back to the property.
    return kVR_Color_monitorProfileProperty(screenIndex);
}

kVR_ColorProfile *kVR_Color_monitorProfile(const QPoint &point)
{
    kVR_ColorProfile *profile = kVR_Color_monitorProfileAt(point);
    // An invalid profile is deleted here, so the caller gets either a valid profile it owns or
    // null.
    if (profile && !profile->isValid()) {
        delete profile;
        return nullptr;
    }
    return profile;
}

#include "kVR_Tarvel_Settings.h"

#include "kVR_Tarvel_AccessLimiter.h"
#include "kVR_Tarvel_RawGate.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QThread>

namespace {

QMutex settingsMutex;
kVR_Tarvel_Settings *settingsInstance = nullptr;

} // namespace

kVR_Tarvel_Settings::kVR_Tarvel_Settings()
    : m_accessLimiter(rawGateLimiter())
{
    // The store writes itself back from the event loop of its thread; a store
    // first asked for by a worker thread still belongs to the main thread.
    // (The object over the user's file is given to it as it is made; this
    // moves the scratch object of a store refused at the start.)
    QCoreApplication *app = QCoreApplication::instance();
    if (app && settings->thread() != app->thread())
        settings->moveToThread(app->thread());
}

kVR_Tarvel_Settings::~kVR_Tarvel_Settings() = default;

kVR_Tarvel_Settings *kVR_Tarvel_Settings::instance()
{
    QMutexLocker lock(&settingsMutex);
    if (!settingsInstance)
        settingsInstance = new kVR_Tarvel_Settings();
    return settingsInstance;
}

void kVR_Tarvel_Settings::destroyInstance()
{
    QMutexLocker lock(&settingsMutex);
    delete settingsInstance;
    settingsInstance = nullptr;
}

kVR_Tarvel_AccessLimiter *kVR_Tarvel_Settings::accessLimiter() const
{
    return m_accessLimiter;
}

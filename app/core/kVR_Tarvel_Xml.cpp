#include "kVR_Tarvel_Xml.h"

#include "kVR_Tarvel_XmlFormat.h"

#include <QEvent>
#include <QMutexLocker>
#include <QSettings>

#include <functional>
#include <limits>
#include <utility>

namespace {

typedef QMutexLocker StoreLocker;

// The settings library writes pending changes from the event loop of the
// store's thread. That write-back takes the store lock like every accessor,
// so it never runs while another thread is inside the store. It also takes
// in what another process has written to the file meanwhile: synced() runs
// after it, under the lock.
class LockedSettings : public QSettings
{
public:
    LockedSettings(QRecursiveMutex *mutex, std::function<void()> synced)
        : m_mutex(mutex), m_synced(std::move(synced))
    {
    }
    LockedSettings(QRecursiveMutex *mutex, std::function<void()> synced, const QString &fileName,
                   QSettings::Format format)
        : QSettings(fileName, format), m_mutex(mutex), m_synced(std::move(synced))
    {
    }

protected:
    bool event(QEvent *event) override
    {
        StoreLocker lock(m_mutex);
        const bool update = event->type() == QEvent::UpdateRequest;
        const bool handled = QSettings::event(event);
        if (update)
            m_synced();
        return handled;
    }

private:
    QRecursiveMutex *m_mutex;
    std::function<void()> m_synced;
};

} // namespace

kVR_Tarvel_Xml::kVR_Tarvel_Xml()
    : settings(new LockedSettings(&storeMutex, [this] { forgetAllEntryNumbers(); }))
{
}

kVR_Tarvel_Xml::kVR_Tarvel_Xml(const QString &fileName)
    : settings(new LockedSettings(&storeMutex, [this] { forgetAllEntryNumbers(); }, fileName,
                                  kVR_Tarvel_xmlFormat()))
{
}

kVR_Tarvel_Xml::Reading::Reading(const kVR_Tarvel_Xml *store)
    : m_store(store)
{
    StoreLocker lock(&m_store->storeMutex);
    ++m_store->m_readings;
}

kVR_Tarvel_Xml::Reading::~Reading()
{
    StoreLocker lock(&m_store->storeMutex);
    if (--m_store->m_readings == 0)
        m_store->m_entryNumbers.clear();
}

quint64 kVR_Tarvel_Xml::entryScanWork() const
{
    StoreLocker lock(&storeMutex);
    return m_entryScanWork;
}

kVR_Tarvel_Xml::~kVR_Tarvel_Xml()
{
    StoreLocker lock(&storeMutex);
    delete settings; // writes every pending change
    settings = nullptr;
}

QVariant kVR_Tarvel_Xml::value(const QString &key, const QVariant &defaultValue) const
{
    StoreLocker lock(&storeMutex);
    return settings->value(key, defaultValue);
}

void kVR_Tarvel_Xml::storeValue(const QString &key, const QVariant &value)
{
    StoreLocker lock(&storeMutex);
    forgetEntryNumbers(key);
    settings->setValue(key, value);
}

QString kVR_Tarvel_Xml::textValue(const QString &key) const
{
    return value(key, QString()).toString();
}

int kVR_Tarvel_Xml::intValue(const QString &key, int defaultValue) const
{
    bool ok = false;
    const int v = value(key, defaultValue).toInt(&ok);
    return ok ? v : defaultValue;
}

uint kVR_Tarvel_Xml::uintValue(const QString &key, uint defaultValue) const
{
    const QVariant stored = value(key, defaultValue);
    bool ok = false;
    const uint v = stored.toUInt(&ok);
    if (ok)
        return v;
    // A store may keep a colour above 0x7FFFFFFF as a signed 32-bit number.
    const qlonglong s = stored.toLongLong(&ok);
    if (ok && s >= std::numeric_limits<qint32>::min() && s < 0)
        return uint(qint32(s));
    return defaultValue;
}

bool kVR_Tarvel_Xml::boolValue(const QString &key, bool defaultValue) const
{
    return value(key, defaultValue).toBool();
}

QString kVR_Tarvel_Xml::appPathKVRInput() const
{
    return textValue(QStringLiteral("/appPathKVRInput"));
}

void kVR_Tarvel_Xml::setAppPathKVRInput(const QString &path)
{
    storeValue(QStringLiteral("/appPathKVRInput"), path);
}

QString kVR_Tarvel_Xml::defaultCMYKProfilePath() const
{
    return textValue(QStringLiteral("/defaultCMYKProfilePath"));
}

QString kVR_Tarvel_Xml::defaultDCPProfilePath() const
{
    return textValue(QStringLiteral("/defaultDCPProfilePath"));
}

void kVR_Tarvel_Xml::setDefaultDCPProfilePath(const QString &path)
{
    storeValue(QStringLiteral("/defaultDCPProfilePath"), path);
}

QString kVR_Tarvel_Xml::defaultImgCMYKProfilePath() const
{
    return textValue(QStringLiteral("/defaultImgCMYKProfilePath"));
}

void kVR_Tarvel_Xml::setDefaultImgCMYKProfilePath(const QString &path)
{
    storeValue(QStringLiteral("/defaultImgCMYKProfilePath"), path);
}

QString kVR_Tarvel_Xml::defaultImgMultiChProfilePath() const
{
    return textValue(QStringLiteral("/defaultImgMultiChProfilePath"));
}

void kVR_Tarvel_Xml::setDefaultImgMultiChProfilePath(const QString &path)
{
    storeValue(QStringLiteral("/defaultImgMultiChProfilePath"), path);
}

QString kVR_Tarvel_Xml::defaultImgRGBProfilePath() const
{
    return textValue(QStringLiteral("/defaultImgRGBProfilePath"));
}

void kVR_Tarvel_Xml::setDefaultImgRGBProfilePath(const QString &path)
{
    storeValue(QStringLiteral("/defaultImgRGBProfilePath"), path);
}

QString kVR_Tarvel_Xml::defaultLabProfilePath() const
{
    return textValue(QStringLiteral("/defaultLabProfilePath"));
}

int kVR_Tarvel_Xml::defaultObserver() const
{
    return intValue(QStringLiteral("/defaultObserver"), 0);
}

void kVR_Tarvel_Xml::setDefaultObserver(int observer)
{
    storeValue(QStringLiteral("/defaultObserver"), observer);
}

QString kVR_Tarvel_Xml::defaultRGBProfilePath() const
{
    return textValue(QStringLiteral("/defaultRGBProfilePath"));
}

uint kVR_Tarvel_Xml::gamutWarningColor() const
{
    return uintValue(QStringLiteral("/gamutWarningColor"), 0xFFFF0000u);
}

void kVR_Tarvel_Xml::setGamutWarningColor(const uint &color)
{
    storeValue(QStringLiteral("/gamutWarningColor"), color);
}

QString kVR_Tarvel_Xml::language() const
{
    return textValue(QStringLiteral("/language"));
}

void kVR_Tarvel_Xml::setLanguage(const QString &language)
{
    storeValue(QStringLiteral("/language"), language);
}

QString kVR_Tarvel_Xml::lastExportParent() const
{
    return textValue(QStringLiteral("/lastExportParent"));
}

void kVR_Tarvel_Xml::setLastExportParent(const QString &folder)
{
    storeValue(QStringLiteral("/lastExportParent"), folder);
}

QString kVR_Tarvel_Xml::lastHotFolderParent() const
{
    return textValue(QStringLiteral("/lastHotFolderParent"));
}

void kVR_Tarvel_Xml::setLastHotFolderParent(const QString &folder)
{
    storeValue(QStringLiteral("/lastHotFolderParent"), folder);
}

QString kVR_Tarvel_Xml::lastImageParent() const
{
    return textValue(QStringLiteral("/lastImageParent"));
}

void kVR_Tarvel_Xml::setLastImageParent(const QString &folder)
{
    storeValue(QStringLiteral("/lastImageParent"), folder);
}

int kVR_Tarvel_Xml::pickerRadius() const
{
    return intValue(QStringLiteral("/pickerRadius"), 0);
}

void kVR_Tarvel_Xml::setPickerRadius(int radius)
{
    storeValue(QStringLiteral("/pickerRadius"), radius);
}

bool kVR_Tarvel_Xml::showGamutWarning() const
{
    return boolValue(QStringLiteral("/showGamutWarning"), false);
}

void kVR_Tarvel_Xml::setShowGamutWarning(bool show)
{
    storeValue(QStringLiteral("/showGamutWarning"), show);
}

QString kVR_Tarvel_Xml::spectralProfilePath() const
{
    return textValue(QStringLiteral("/spectralProfilePath"));
}

QString kVR_Tarvel_Xml::spotListName() const
{
    return textValue(QStringLiteral("/spotListName"));
}

void kVR_Tarvel_Xml::setSpotListName(const QString &name)
{
    storeValue(QStringLiteral("/spotListName"), name);
}

bool kVR_Tarvel_Xml::useKVRProfilesOnly() const
{
    return boolValue(QStringLiteral("/useKVRProfilesOnly"), true);
}

void kVR_Tarvel_Xml::setUseKVRProfilesOnly(bool only)
{
    storeValue(QStringLiteral("/useKVRProfilesOnly"), only);
}

bool kVR_Tarvel_Xml::viewHotfolders() const
{
    return boolValue(QStringLiteral("/viewHotfolders"), true);
}

void kVR_Tarvel_Xml::setViewHotfolders(bool view)
{
    storeValue(QStringLiteral("/viewHotfolders"), view);
}

bool kVR_Tarvel_Xml::viewProfiles() const
{
    return boolValue(QStringLiteral("/viewProfiles"), true);
}

void kVR_Tarvel_Xml::setViewProfiles(bool view)
{
    storeValue(QStringLiteral("/viewProfiles"), view);
}

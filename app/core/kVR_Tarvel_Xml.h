#ifndef KVR_TARVEL_XML_H
#define KVR_TARVEL_XML_H

#include <QMutex>
#include <QString>
#include <QVariant>

class QSettings;

// Owner of one QSettings store and of every key accessor of the application.
// Root keys are named with a leading "/" and lie at the root of the store
// when no group is open.
//
// Every access to the store holds the store lock. Accessors that open a group
// or an array hold it (it is recursive) until the group is closed again, so a
// worker thread reading a single key never meets the store inside another
// thread's group. The lock also covers the store's own deferred write-back.
//
// Getters return the default of their key when it is missing or when its
// value does not convert; setters store a QVariant of the key's type.
class kVR_Tarvel_Xml
{
public:
    virtual ~kVR_Tarvel_Xml();

    kVR_Tarvel_Xml(const kVR_Tarvel_Xml &) = delete;
    kVR_Tarvel_Xml &operator=(const kVR_Tarvel_Xml &) = delete;

    // The store's value of key, or defaultValue when the key is absent.
    QVariant value(const QString &key, const QVariant &defaultValue) const;

    QString appPathKVRInput() const;
    void setAppPathKVRInput(const QString &path);

    QString defaultCMYKProfilePath() const;

    QString defaultDCPProfilePath() const;
    void setDefaultDCPProfilePath(const QString &path);

    QString defaultImgCMYKProfilePath() const;
    void setDefaultImgCMYKProfilePath(const QString &path);

    QString defaultImgMultiChProfilePath() const;
    void setDefaultImgMultiChProfilePath(const QString &path);

    QString defaultImgRGBProfilePath() const;
    void setDefaultImgRGBProfilePath(const QString &path);

    QString defaultLabProfilePath() const;

    int defaultObserver() const;
    void setDefaultObserver(int observer);

    QString defaultRGBProfilePath() const;

    // An ARGB colour, 0xAARRGGBB.
    uint gamutWarningColor() const;
    void setGamutWarningColor(const uint &color);

    QString language() const;
    void setLanguage(const QString &language);

    QString lastExportParent() const;
    void setLastExportParent(const QString &folder);

    QString lastHotFolderParent() const;
    void setLastHotFolderParent(const QString &folder);

    QString lastImageParent() const;
    void setLastImageParent(const QString &folder);

    int pickerRadius() const;
    void setPickerRadius(int radius);

    bool showGamutWarning() const;
    void setShowGamutWarning(bool show);

    QString spectralProfilePath() const;

    QString spotListName() const;
    void setSpotListName(const QString &name);

    bool useKVRProfilesOnly() const;
    void setUseKVRProfilesOnly(bool only);

    bool viewHotfolders() const;
    void setViewHotfolders(bool view);

    bool viewProfiles() const;
    void setViewProfiles(bool view);

protected:
    // Over the user's native store of the organisation and application names
    // that are set on the application at this moment.
    kVR_Tarvel_Xml();

    // Stores value under key (QSettings::setValue).
    void storeValue(const QString &key, const QVariant &value);

    QString textValue(const QString &key) const;
    int intValue(const QString &key, int defaultValue) const;
    uint uintValue(const QString &key, uint defaultValue) const;
    bool boolValue(const QString &key, bool defaultValue) const;

    // Declared before the store: the store's write-back takes it.
    mutable QRecursiveMutex storeMutex;
    // Owned; every use holds storeMutex.
    QSettings *settings = nullptr;
};

#endif

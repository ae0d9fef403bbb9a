#ifndef KVR_TARVEL_XML_H
#define KVR_TARVEL_XML_H

#include <QList>
#include <QMap>
#include <QMutex>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

class QSettings;
class kVR_Tarvel_ImageParameter;

// Owner of one QSettings store and of every key accessor of the application.
// Root keys are named with a leading "/" and lie at the root of the store
// when no group is open.
//
// Every access to the store holds the store lock. Accessors that open a group
// or an array hold it (it is recursive) until the group is closed again, so a
// worker thread reading a single key never meets the store inside another
// thread's group. The lock also covers the store's own deferred write-back.
//
// Every object over the user's native store (the default constructor) shares
// one store lock and one settings object: the settings library keeps one set
// of a file's keys per process, and any write-back writes all of them, so a
// series of changes made under a Batch is never written to the file half
// done; a new object over the file would write them as it opens it, past
// the checks of its lock. Deleting an object writes its pending changes,
// checked; the last one's changes that cannot be written stay for the next
// object over the file. The native store's file is written only whole and
// checked (kVR_Tarvel_StoreFile.h): a write that fails leaves the old file as
// it was, and the changes stay to be written by the next sync.
//
// Getters return the default of their key when it is missing or when its
// value does not convert; setters store a QVariant of the key's type.
class kVR_Tarvel_Xml
{
public:
    virtual ~kVR_Tarvel_Xml();

    kVR_Tarvel_Xml(const kVR_Tarvel_Xml &) = delete;
    kVR_Tarvel_Xml &operator=(const kVR_Tarvel_Xml &) = delete;

    // A reading of the store, open while it lives. Within it the entry
    // numbers each stored array holds are collected once, when the array is
    // first read, and kept until the reading ends or this store writes under
    // the array; reading every entry of an array of N entries then costs
    // what the entries hold, not N times that. Readings nest and may be open
    // in any thread; they do not hold the store lock. Changes another
    // settings object makes to the same file while a reading is open may
    // stay unseen until it ends.
    class Reading
    {
    public:
        explicit Reading(const kVR_Tarvel_Xml *store);
        ~Reading();
        Reading(const Reading &) = delete;
        Reading &operator=(const Reading &) = delete;

    private:
        const kVR_Tarvel_Xml *m_store;
    };

    // Holds the store lock while it lives: no other thread reads the store
    // meanwhile and no settings object over the same native store writes
    // its file, so the changes made within it reach the file together (at
    // the next sync) or not at all.
    class Batch
    {
    public:
        explicit Batch(const kVR_Tarvel_Xml *store);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        const kVR_Tarvel_Xml *m_store;
    };

    // How many keys the collections of held entry numbers have looked at
    // since the store was created: the work of finding the entries of the
    // stored arrays, by which a read's cost is measured.
    quint64 entryScanWork() const;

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

    // --- Stored collections (the array collectionList) ---
    // Entry i (from 0) is the i-th entry the array holds, by increasing entry
    // number; an array written by this class holds "collectionList/<i + 1>".
    // A reader given an index outside 0..count-1 returns the result for a
    // missing entry: empty text or list, 0, a null rectangle, a new default
    // recipe, and true for the sync flag.
    //
    // A stored array yields the entries it holds, by increasing number, and
    // only those numbered within its stored size (a negative size holds
    // none); the cost follows the entries held, never their numbers. This
    // holds for every array read here, nested ones included. The image
    // paths, their recipes and their fixed points stay paired by entry
    // number: a number one of them holds gives a place in each of them
    // (empty where that list lacks it), up to the list's own last entry.

    int collectionCount() const;
    QString collectionName(int index) const;
    // The stored window geometry; a null rectangle when its height is absent
    // or not a number (the other coordinates read 0 when not numbers).
    QRect collectionWindowGeometry(int index) const;
    int collectionCurrentImageIndex(int index) const;
    QStringList collectionImageList(int index) const;
    // The collection's own recipe.
    kVR_Tarvel_ImageParameter collectionImageParameter(int index) const;
    // Per image, its recipe.
    QList<kVR_Tarvel_ImageParameter> collectionImageParameterList(int index) const;
    // Per image, its fixed measuring points; a point is taken only when both
    // coordinates are numbers.
    QList<QList<QPointF>> collectionFixedDensiPtsList(int index) const;
    bool collectionWantSyncParameter(int index) const;
    // Removes every key of entry index (the index-th held entry); the stored
    // size stays.
    void removeCollection(int index);
    // Stores the size of the array and touches no entry.
    void setCollectionCount(int count);
    // Writes entry index (nothing when it lies outside the stored size): the
    // geometry, the name (only when not empty), the current image, the image
    // paths, the images' recipes, the collection's recipe, the fixed points
    // and the sync flag.
    void setCollection(int index, const QRect &geometry, const QString &name,
                       int currentImageIndex, const QStringList &imageList,
                       const QList<kVR_Tarvel_ImageParameter> &imageParameterList,
                       const kVR_Tarvel_ImageParameter &imageParameter,
                       const QList<QList<QPointF>> &fixedDensiPtsList, bool wantSyncParameter);

    // --- The group "collection" of a collection file ---
    int collectionFileCurrentImageIndex() const;
    QStringList collectionFileImageList() const;
    kVR_Tarvel_ImageParameter collectionFileImageParameter() const;
    QList<kVR_Tarvel_ImageParameter> collectionFileImageParameterList() const;
    QList<QList<QPointF>> collectionFileFixedDensiPtsList() const;
    // False when absent.
    bool collectionFileWantSyncParameter() const;
    // Writes the collection into the group (no name, no geometry).
    void setCollectionFile(int currentImageIndex, const QStringList &imageList,
                           const QList<kVR_Tarvel_ImageParameter> &imageParameterList,
                           const kVR_Tarvel_ImageParameter &imageParameter,
                           const QList<QList<QPointF>> &fixedDensiPtsList,
                           bool wantSyncParameter);

    // --- Stored hot folders (the array hotfolderList) ---
    // Entry i (from 0) is the i-th entry the array holds, as for the
    // collections above; an array written here holds "hotfolderList/<i + 1>".
    // A reader given an index outside 0..count-1 returns an empty text or a
    // new default recipe.

    int hotfolderCount() const;
    QString hotfolderName(int index) const;
    QString hotfolderInputFolderPath(int index) const;
    QString hotfolderProcessedFolderPath(int index) const;
    QString hotfolderDoneFolderPath(int index) const;
    QString hotfolderErrorFolderPath(int index) const;
    kVR_Tarvel_ImageParameter hotfolderImageParameter(int index) const;
    // The text of key in entry index as stored (empty without the entry or
    // key). For the profile paths this is the path before the recipe's
    // setters looked at it: they keep their default path in place of a
    // stored one whose file is missing, which the hot folders must notice.
    QString hotfolderStoredText(int index, const QString &key) const;
    // Removes every key of entry index (the index-th held entry); the stored
    // size stays.
    void removeHotfolder(int index);
    // Stores the size of the array and touches no entry.
    void setHotfolderCount(int count);
    // Writes entry index (nothing when it lies outside the stored size): the
    // four folders, the name (always, also when empty) and the recipe.
    void setHotfolder(int index, const kVR_Tarvel_ImageParameter &imageParameter,
                      const QString &inputFolderPath, const QString &processedFolderPath,
                      const QString &doneFolderPath, const QString &errorFolderPath,
                      const QString &name);

    // Writes every pending change to the store's file now; false when the
    // file could not be written (the store's access error). For the native
    // store: false also when the file cannot be written at all (nothing
    // pending and the folder or file not writable) and always while the
    // store is refused (refusedFile()). For a store over a file of its
    // own: false also when the file's locks refuse the write
    // (lastSyncError()).
    bool sync();
    // The errno of the last failed sync of the native store (-1 while it is
    // refused, kVR_Tarvel_storeChangedError when the file was changed by
    // something else); 0 after one that succeeded. The stores over the
    // user's file share it: a sync or write-back of any of them sets it for
    // all. For a store over a file of its own: why its last sync or
    // write-back was refused for the file's locks (kVR_Tarvel_lockRefusal),
    // 0 when it was not; such a store, deleted, never writes its changes.
    int lastSyncError() const;
    // The lock of a store over a file of its own for which its last sync
    // or write-back was refused; empty when it was not.
    QString refusedLock() const;
    // What the native store's file holds after a sync that failed.
    enum class SyncedFile {
        // What it held before: the new text never took its place (its write
        // or the rename failed, or it was refused).
        kept,
        // The new text, renamed into place, but the folder could not be
        // forced to the disk: a crash of the system or a power failure may
        // still bring back the file it replaced.
        replaced,
        // Not known: after the write, the file in place is neither the new
        // text nor the file it was to replace, unchanged.
        unknown,
    };
    // The file of the last failed sync of the native store, shared as
    // lastSyncError() (kept after one that succeeded and for other stores).
    SyncedFile lastSyncedFile() const;
    // The store's file.
    QString fileName() const;

    // For the native store: the settings file, its lock (or the lock that
    // guards the removal of a stale one) or one of the files read before it
    // that was found not to be a regular file (a FIFO, a
    // device, a folder) when the store was opened; empty otherwise. Such a
    // file is never opened, as opening it could wait for ever: the store
    // then starts from the defaults, kept in a scratch file of its own, and
    // never writes the user's file.
    QString refusedFile() const;

    // Called after every write of the native store's file (or a sync that
    // found it cannot be written) by any object, in the thread that wrote,
    // with whether it succeeded, the errno of the failure and what the file
    // holds after it; not for a store refused at the start (one refused
    // during the run is told). Null removes it.
    static void
    setSyncListener(std::function<void(bool ok, int error, SyncedFile file)> listener);

protected:
    // Over the user's native store of the organisation and application names
    // that are set on the application at this moment.
    kVR_Tarvel_Xml();
    // Over the file fileName in the "xml" settings format (case-sensitive
    // keys), reached through a path of this object's own: the changes a
    // failed write leaves in it are never written or seen by another object
    // over the same file, nor by this one once it is deleted.
    explicit kVR_Tarvel_Xml(const QString &fileName);

    // Stores value under key (QSettings::setValue).
    void storeValue(const QString &key, const QVariant &value);

    QString textValue(const QString &key) const;
    int intValue(const QString &key, int defaultValue) const;
    uint uintValue(const QString &key, uint defaultValue) const;
    bool boolValue(const QString &key, bool defaultValue) const;

    // Building blocks over the group or array entry that is open; the caller
    // holds storeMutex.
    QString readName() const;
    QRect readWindowGeometry(bool *ok) const;
    int readCurrentImageIndex() const;
    QStringList readImageList() const;
    kVR_Tarvel_ImageParameter readImageParameter() const;
    QList<kVR_Tarvel_ImageParameter> readImageParameterList() const;
    QList<QList<QPointF>> readFixedDensiPtsList() const;
    QList<QPointF> readFixedDensiPts() const;
    bool readWantSyncParameter() const;
    void writeWindowGeometry(const QRect &geometry);
    void writeCollectionEntry(const QString &name, int currentImageIndex,
                              const QStringList &imageList,
                              const QList<kVR_Tarvel_ImageParameter> &imageParameterList,
                              const kVR_Tarvel_ImageParameter &imageParameter,
                              const QList<QList<QPointF>> &fixedDensiPtsList,
                              bool wantSyncParameter);
    void writeImageParameter(const kVR_Tarvel_ImageParameter &parameter);
    void writeFixedDensiPts(const QList<QPointF> &points);

    // The numbers (from 1) of the entries that array in the open group
    // holds within its stored size, increasing: only the form the settings
    // library writes names an entry ("7", never "007" or "+7"). Within a
    // Reading the numbers are kept for the next call.
    QVector<int> heldEntryNumbers(const QString &array) const;
    // The entry numbers to read for array when it is read beside the arrays
    // paired with it: every number that array or one of paired holds, up to
    // the last number array itself holds, increasing.
    QVector<int> pairedEntryNumbers(const QString &array, const QStringList &paired) const;
    // The stored size of array, 0 when negative, without opening it; for
    // writers that keep an array's size.
    int storedArraySize(const QString &array) const;
    // Removes every key of the index-th held entry of array (in the open
    // group), keeping the array's stored size; kept entry numbers of the
    // array stay valid.
    void removeHeldEntry(const QString &array, int index);
    // Forgets the kept entry numbers of the array at key (in the open
    // group), of the arrays within it and of those it lies in: for writers,
    // before they write under key. A write-back of the store refused since
    // the last change is asked for again (changing()).
    void forgetEntryNumbers(const QString &key);
    // Forgets every kept entry number: the store may have changed anywhere.
    void forgetAllEntryNumbers();

    // The lock of a store over a file of its own.
    mutable QRecursiveMutex ownStoreMutex;
    // Declared before the store: the store's write-back takes it. The
    // shared lock of the native store, or ownStoreMutex.
    QRecursiveMutex &storeMutex;
    // Owned; every use holds storeMutex.
    QSettings *settings = nullptr;

private:
    // Why the settings library may not open the native store's file and its
    // lock now, 0 when it may: kVR_Tarvel_storeNotRegularError once either
    // is found not to be a regular file (an open of a FIFO waits for ever),
    // every write of the store being then refused for the run;
    // kVR_Tarvel_storeLockNotRemovableError or kVR_Tarvel_storeLockHeldError
    // when the lock would keep it waiting for ever or be taken over from a
    // program that runs, for this write only. 0 for other stores. Under
    // storeMutex.
    int storeFilesRefusal() const;
    // For a store over a file of its own: whether the file's locks refuse a
    // write now (kVR_Tarvel_lockRefusal), noted as the last sync's error and
    // refused lock. Under storeMutex.
    int ownFileRefusal();
    // sync() under storeMutex: the locks checked, then every pending change
    // written; told to the listener as an explicit sync or as a write-back.
    bool checkedSync(bool explicitSync);
    // After a write-back or sync of the native store: finds whether the
    // file was written whole (or had nothing to write and could be) and
    // tells the listener. Under storeMutex.
    bool checkNativeSync(bool explicitSync);

    // Before a change of the store: a write-back refused for the file's
    // locks is asked for again, so that the change is written back
    // as soon as it may be. Under storeMutex.
    void changing();
    // After every pending change was synced: a write-back put off while a
    // Batch held the store is not asked for again. Under storeMutex.
    void allSynced();

    // The held entry numbers of array, collected from the store.
    QVector<int> scanEntryNumbers(const QString &array) const;

    // Guarded by storeMutex: the open readings, the entry numbers kept
    // while one is open (by the array's full key) and the scans' work.
    mutable int m_readings = 0;
    mutable QMap<QString, QVector<int>> m_entryNumbers;
    mutable quint64 m_entryScanWork = 0;
    // Native store only: the file refused at the start and the errno of the
    // last failed sync.
    bool m_native = false;
    QString m_refusedFile;
    // m_refusedFile was found while other objects were open over the file
    // (not at the start): its syncs fail and are told.
    bool m_refusedDuringRun = false;
    // The user's file (absolute).
    QString m_fileName;
    // A store over a file of its own: the link through which the settings
    // library reaches the file, empty when it names it by its plain path.
    QString m_privateLink;
    // The files the settings library opens for it (the user's file and its
    // lock, the files read before it).
    QStringList m_storeFiles;
    int m_lastSyncError = 0;
    QString m_refusedLock;
    SyncedFile m_lastSyncedFile = SyncedFile::kept;
};

#endif

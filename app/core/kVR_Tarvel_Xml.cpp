#include "kVR_Tarvel_Xml.h"

#include "kVR_Tarvel_StoreFile.h"
#include "kVR_Tarvel_XmlFormat.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMutexLocker>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

typedef QMutexLocker StoreLocker;

// The settings library writes pending changes from the event loop of the
// store's thread. That write-back takes the store lock like every accessor,
// so it never runs while another thread is inside the store. It also takes
// in what another process has written to the file meanwhile: synced() runs
// after it, under the lock. A write-back that finds another thread inside a
// Batch does not wait for it: it is asked for again when the Batch ends,
// unless a sync has written the changes meanwhile.
class LockedSettings : public QSettings
{
public:
    LockedSettings(QRecursiveMutex *mutex, std::function<void()> synced, const QString &fileName,
                   QSettings::Format format, std::function<int()> mayWrite = nullptr)
        : QSettings(fileName, format)
        , m_mutex(mutex)
        , m_synced(std::move(synced))
        , m_mayWrite(std::move(mayWrite))
    {
    }
    LockedSettings(QRecursiveMutex *mutex, std::function<void()> synced, QSettings::Format format,
                   QSettings::Scope scope, const QString &org, const QString &app,
                   std::function<int()> mayOpenFiles)
        : QSettings(format, scope, org, app)
        , m_mutex(mutex)
        , m_synced(std::move(synced))
        , m_mayOpenFiles(std::move(mayOpenFiles))
    {
    }

    // Its owner is gone while it keeps changes it may not write: it takes no
    // more write-back and never calls its owner again; from now on it is
    // guarded by mutex, when given, instead of its owner's lock. Under the
    // lock.
    void abandon(QRecursiveMutex *mutex = nullptr)
    {
        m_synced = nullptr;
        m_mayOpenFiles = [] { return kVR_Tarvel_storeNotRegularError; };
        m_mayWrite = nullptr;
        if (mutex)
            m_mutex = mutex;
    }

    // A new owner takes it over: the changes it keeps are written back as
    // soon as the owner's checks let them. Under the lock.
    void adopt(std::function<void()> synced, std::function<int()> mayOpenFiles)
    {
        m_synced = std::move(synced);
        m_mayOpenFiles = std::move(mayOpenFiles);
        m_writeBackRefused = true;
        changing();
    }

    // A change is about to be made: a write-back refused before is asked for
    // again. The settings library asks for none while the one it asked for
    // has not run, and a refused one never runs it. Under the lock.
    void changing()
    {
        if (!m_writeBackRefused)
            return;
        m_writeBackRefused = false;
        QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest));
    }

    // Every pending change was synced: a write-back put off for a Batch is
    // not needed any more (a change made after it asks for one anew). Under
    // the lock.
    void allSynced() { m_putOff.store(false); }

    // A Batch begins, before it takes the lock, and ends, before it gives
    // the lock back: a write-back put off meanwhile is asked for again.
    void batchBegins() { m_batches.fetch_add(1); }
    void batchEnds()
    {
        m_batches.fetch_sub(1);
        if (m_putOff.exchange(false))
            QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest));
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::UpdateRequest) {
            StoreLocker lock(m_mutex);
            return QSettings::event(event);
        }
        // Put off first, then looked whether a Batch holds the lock: a Batch
        // that ends after the look asks for the write-back again.
        if (!m_mutex->tryLock()) {
            m_putOff.store(true);
            if (m_batches.load() > 0)
                return true;
            m_mutex->lock();
        }
        std::unique_lock<QRecursiveMutex> lock(*m_mutex, std::adopt_lock);
        m_putOff.store(false);
        if (!m_synced)
            return true;
        bool handled = true;
        if (m_mayWrite) {
            // A store over a file of its own: the file's locks are looked at
            // right before the write, as by its sync.
            const int refusal = m_mayWrite();
            m_writeBackRefused = refusal != 0;
            if (refusal == 0)
                handled = QSettings::event(event);
            m_synced();
            return handled;
        }
        kVR_Tarvel_resetStoreWrite();
        const int refusal = m_mayOpenFiles ? m_mayOpenFiles() : 0;
        m_writeBackRefused = refusal != 0;
        if (refusal == 0) {
            if (m_mayOpenFiles)
                kVR_Tarvel_removeLeftCopy(fileName());
            handled = QSettings::event(event);
        }
        else
            kVR_Tarvel_noteRefusedStoreWrite(refusal);
        m_synced();
        return handled;
    }

private:
    QRecursiveMutex *m_mutex;
    std::function<void()> m_synced;
    std::function<int()> m_mayOpenFiles;
    // A store over a file of its own: why its write-back may not write the
    // file now (kVR_Tarvel_lockRefusal), 0 when it may.
    std::function<int()> m_mayWrite;
    bool m_writeBackRefused = false;
    // Not under the lock: the Batches open or waiting for the lock, and a
    // write-back put off for one of them.
    std::atomic<int> m_batches{0};
    std::atomic<bool> m_putOff{false};
};

// The lock shared by every object over the native store.
QRecursiveMutex &nativeStoreMutex()
{
    static QRecursiveMutex mutex;
    return mutex;
}

// Under nativeStoreMutex: the scratch folder the refused stores keep their
// keys in, the refused stores alive and the number of their scratch file.
// Refused stores alive at the same time share one file (the program's
// objects over its store see one set of keys); a refused store made when
// none lives starts from a new, empty one.
std::unique_ptr<QTemporaryDir> scratchFolder;
int refusedStores = 0;
int scratchNumber = 0;
// Under nativeStoreMutex: the settings object over the user's file and the
// stores that share it, and the objects whose last owner went while their
// changes could not be written or in another thread than theirs (kept to
// the end of the process, unless a new store takes one over: deleting one
// writes its changes).
//
// The settings library opens a file's record for a new object with a sync
// of that record, and the record is one per process: a second object made
// while another keeps unwritten changes would write them then, past the
// checks of the lock, taking over the lock of a program that has held it
// for long or waiting for ever on one it cannot remove. So one object over
// the user's file is made while none lives, every further store shares it,
// and an object whose changes could not be written is kept for the next
// store instead of handing its record to the library's cache.
LockedSettings *nativeSettings = nullptr;
QList<kVR_Tarvel_Xml *> nativeOwners;
// Stores over a file of their own named by its plain path whose changes
// were refused for the file's locks, and the lock that guards them; both
// never destroyed.
QRecursiveMutex &keptStoresMutex()
{
    static auto *mutex = new QRecursiveMutex();
    return *mutex;
}
QList<LockedSettings *> &keptStores()
{
    static auto *stores = new QList<LockedSettings *>();
    return *stores;
}
QList<LockedSettings *> &abandonedStores()
{
    // Never destroyed: they stay reachable to the end of the process.
    static auto *stores = new QList<LockedSettings *>();
    return *stores;
}

// The settings library keeps one record of a file's keys per path for the
// whole process, and the changes a failed write leaves in it stay there: the
// first sync of the next object over the same path, which an object makes
// as it opens the file, writes them over whatever file is then in place. A
// store over a file of its own therefore names it through a path no other
// object uses: a link to the root folder of its own, in a private folder,
// followed by the file's absolute path. The file, its lock and the new copy
// written to replace it are the very files the plain path names, in the same
// folder under the same names.
std::mutex privateLinkMutex;
std::unique_ptr<QTemporaryDir> privateLinkFolder;
// Never reused: a record of an ended store is never met again.
quint64 privateLinkNumber = 0;

// A new link to the root folder, empty when none could be made (the store
// then names its file by its plain path).
QString makePrivateLink()
{
    std::lock_guard<std::mutex> lock(privateLinkMutex);
    if (!privateLinkFolder)
        privateLinkFolder = std::make_unique<QTemporaryDir>();
    if (!privateLinkFolder->isValid())
        return QString();
    const QString link = privateLinkFolder->filePath(QString::number(++privateLinkNumber));
    if (::symlink("/", QFile::encodeName(link).constData()) != 0)
        return QString();
    return link;
}

std::mutex listenerMutex;
std::function<void(bool, int, kVR_Tarvel_Xml::SyncedFile)> syncListener;

// The files the settings library opens for the native store of org and app,
// the lock it takes to write the first and the lock it takes to remove a
// stale one (both read when found taken): the user's file of the
// application, then those of the organisation and of the system.
QStringList nativeStoreFiles(const QString &org, const QString &app)
{
    const QString user =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/');
    const QString system = QLibraryInfo::location(QLibraryInfo::SettingsPath) + QLatin1Char('/');
    QStringList files;
    if (!app.isEmpty()) {
        const QString appFile = user + org + QLatin1Char('/') + app + QStringLiteral(".conf");
        files << appFile << appFile + QStringLiteral(".lock")
              << appFile + QStringLiteral(".lock.rmlock");
    }
    files << user + org + QStringLiteral(".conf");
    if (!app.isEmpty())
        files << system + org + QLatin1Char('/') + app + QStringLiteral(".conf");
    files << system + org + QStringLiteral(".conf");
    return files;
}

// The errno that keeps a file from being written at path (0 when a new file
// can be made beside it and take a byte, and an existing one may be written).
int writeProbe(const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    struct stat st;
    if (::stat(file.constData(), &st) == 0) {
        // Something else than a file in its place cannot be replaced.
        if (!S_ISREG(st.st_mode))
            return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        if (::access(file.constData(), W_OK) != 0)
            return errno ? errno : EACCES;
    }
    // A file without a name where the file system allows one, so that a
    // program killed meanwhile leaves nothing behind.
    // The folder the file is renamed into, where its links lead.
    const QByteArray folder = QFile::encodeName(kVR_Tarvel_renamedIntoFolder(path));
    QByteArray probe;
    int fd;
    do {
        fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        probe = folder + '/' + QFile::encodeName(QFileInfo(path).fileName()) + ".XXXXXX";
        fd = ::mkstemp(probe.data());
    }
    if (fd < 0)
        return errno ? errno : EACCES;
    // A full disk still makes an empty file.
    int error = 0;
    ssize_t n;
    while ((n = ::write(fd, "\n", 1)) < 0 && errno == EINTR) {
    }
    if (n != 1)
        error = n < 0 && errno ? errno : ENOSPC;
    ::close(fd);
    if (!probe.isEmpty())
        ::unlink(probe.constData());
    return error;
}

} // namespace

kVR_Tarvel_Xml::kVR_Tarvel_Xml()
    : storeMutex(nativeStoreMutex())
    , m_native(true)
{
    StoreLocker lock(&storeMutex);
    const QString org = QCoreApplication::organizationName();
    const QString app = QCoreApplication::applicationName();
    const QStringList files = nativeStoreFiles(org, app);
    m_fileName = files.first();
    m_storeFiles = files;
    m_refusedFile = kVR_Tarvel_firstSpecialFile(files);
    // Other objects over the user's file are open: the file turned special
    // during the run, which they refuse as well, and nothing more is stored.
    m_refusedDuringRun = !m_refusedFile.isEmpty() && !nativeOwners.isEmpty();
    if (m_refusedDuringRun)
        kVR_Tarvel_refuseStoreWrites(kVR_Tarvel_storeNotRegularError);
    if (m_refusedFile.isEmpty()) {
        const bool first = nativeOwners.isEmpty();
        nativeOwners.append(this);
        if (nativeSettings) {
            settings = nativeSettings;
            m_fileName = settings->fileName();
            return;
        }
        // A store over the file after all others went reads it anew: a file
        // or lock that turned special for those may be regular again.
        if (first && kVR_Tarvel_storeWritesRefused() == kVR_Tarvel_storeNotRegularError)
            kVR_Tarvel_refuseStoreWrites(0);
        // A write-back of the shared object tells its stores: they forget
        // what they kept of it, and the first tells the listener.
        const auto synced = [] {
            for (kVR_Tarvel_Xml *owner : qAsConst(nativeOwners))
                owner->forgetAllEntryNumbers();
            if (!nativeOwners.isEmpty())
                nativeOwners.first()->checkNativeSync(false);
        };
        const auto mayOpenFiles = [] {
            return nativeOwners.isEmpty() ? kVR_Tarvel_storeNotRegularError
                                          : nativeOwners.first()->storeFilesRefusal();
        };
        // One over another file (the application's name changed since) is
        // left alone.
        if (!abandonedStores().isEmpty() && abandonedStores().last()->fileName() == m_fileName) {
            // Its changes are written now, checked, as a new object's first
            // sync would write them and read the file anew; one refused is
            // asked for again.
            nativeSettings = abandonedStores().takeLast();
            nativeSettings->adopt(synced, mayOpenFiles);
            settings = nativeSettings;
            m_fileName = settings->fileName();
            checkedSync(false);
            return;
        }
        // A copy a killed run left beside the file goes at the start.
        kVR_Tarvel_removeLeftCopy(m_fileName);
        nativeSettings = new LockedSettings(&storeMutex, synced, kVR_Tarvel_storeFormat(),
                                            QSettings::UserScope, org, app, mayOpenFiles);
        // It writes itself back from the event loop of its thread: one made
        // by a worker thread belongs to the main thread, whose loop runs,
        // and which deletes it.
        QCoreApplication *application = QCoreApplication::instance();
        if (application && nativeSettings->thread() != application->thread())
            nativeSettings->moveToThread(application->thread());
        settings = nativeSettings;
        m_fileName = settings->fileName();
        return;
    }
    const auto synced = [this] {
        forgetAllEntryNumbers();
        checkNativeSync(false);
    };
    // Nothing of the user's files is opened: the keys live in a scratch
    // file until the program ends.
    if (!scratchFolder)
        scratchFolder = std::make_unique<QTemporaryDir>();
    if (refusedStores++ == 0)
        ++scratchNumber;
    const QString name = QStringLiteral("store%1.ini").arg(scratchNumber);
    const QString scratch = scratchFolder->isValid()
                                ? scratchFolder->filePath(name)
                                : QDir::tempPath()
                                      + QStringLiteral("/tarvel-scratch-%1/")
                                            .arg(QCoreApplication::applicationPid())
                                      + name;
    settings = new LockedSettings(&storeMutex, synced, scratch, QSettings::IniFormat);
}

kVR_Tarvel_Xml::kVR_Tarvel_Xml(const QString &fileName)
    : storeMutex(ownStoreMutex)
    , m_fileName(QFileInfo(fileName).absoluteFilePath())
{
    m_privateLink = makePrivateLink();
    const QString path = m_privateLink.isEmpty() ? m_fileName : m_privateLink + m_fileName;
    // Its write-back looks at the file's locks as its sync does.
    settings = new LockedSettings(
        &storeMutex, [this] { forgetAllEntryNumbers(); }, path, kVR_Tarvel_xmlFormat(),
        [this] { return ownFileRefusal(); });
}

kVR_Tarvel_Xml::Batch::Batch(const kVR_Tarvel_Xml *store)
    : m_store(store)
{
    static_cast<LockedSettings *>(m_store->settings)->batchBegins();
    m_store->storeMutex.lock();
}

kVR_Tarvel_Xml::Batch::~Batch()
{
    static_cast<LockedSettings *>(m_store->settings)->batchEnds();
    m_store->storeMutex.unlock();
}

void kVR_Tarvel_Xml::setSyncListener(std::function<void(bool, int, SyncedFile)> listener)
{
    std::lock_guard<std::mutex> lock(listenerMutex);
    syncListener = std::move(listener);
}

bool kVR_Tarvel_Xml::checkNativeSync(bool explicitSync)
{
    if (!m_native)
        return true;
    const kVR_Tarvel_StoreWrite write = kVR_Tarvel_lastStoreWrite();
    int error = 0;
    SyncedFile file = SyncedFile::kept;
    if (!m_refusedFile.isEmpty()) {
        m_lastSyncError = kVR_Tarvel_storeNotRegularError;
        m_lastSyncedFile = SyncedFile::kept;
        // Refused at the start: told then, once.
        if (!m_refusedDuringRun)
            return false;
        error = kVR_Tarvel_storeNotRegularError;
    } else if (write.called && !write.ok) {
        // Nothing was renamed: the library drops a file it could not write.
        error = write.error ? write.error : EIO;
    } else if (write.called) {
        // The file now in place is the one written, holding the whole text;
        // otherwise the rename failed, leaving the file it was to replace
        // as it was, or something else changed the file meanwhile.
        // (A write without a descriptor to know its file by leaves the size
        // alone to tell.)
        const kVR_Tarvel_FileStamp now = kVR_Tarvel_fileStamp(m_fileName);
        if (write.written.present ? kVR_Tarvel_sameFile(now, write.written) : now.present) {
            file = SyncedFile::replaced;
            if (now.size != write.size) {
                error = kVR_Tarvel_storeChangedError;
                file = SyncedFile::unknown;
            }
        } else {
            const kVR_Tarvel_FileStamp &before = write.before;
            const bool unchanged = now.present
                ? kVR_Tarvel_sameFile(now, before) && now.size == before.size
                      && now.changed == before.changed
                : !before.present;
            error = unchanged ? EIO : kVR_Tarvel_storeChangedError;
            file = unchanged ? SyncedFile::kept : SyncedFile::unknown;
        }
        // Its new name is on the disk as well, in the folder it was renamed
        // into (the link's target's, when the file is a link).
        if (!error)
            error = kVR_Tarvel_syncFolder(kVR_Tarvel_renamedIntoFolder(m_fileName));
    } else if (explicitSync || settings->status() != QSettings::NoError) {
        // Nothing was written: either nothing was pending, or the library
        // found the file or its folder not writable before writing.
        error = writeProbe(m_fileName);
    } else {
        return true;
    }
    m_lastSyncError = error;
    m_lastSyncedFile = error ? file : SyncedFile::kept;
    // The stores sharing the object over the user's file share its result.
    if (m_refusedFile.isEmpty()) {
        for (kVR_Tarvel_Xml *owner : qAsConst(nativeOwners)) {
            owner->m_lastSyncError = m_lastSyncError;
            owner->m_lastSyncedFile = m_lastSyncedFile;
        }
    }
    std::function<void(bool, int, SyncedFile)> listener;
    {
        std::lock_guard<std::mutex> lock(listenerMutex);
        listener = syncListener;
    }
    if (listener)
        listener(error == 0, error, file);
    return error == 0;
}

int kVR_Tarvel_Xml::lastSyncError() const
{
    StoreLocker lock(&storeMutex);
    return m_lastSyncError;
}

kVR_Tarvel_Xml::SyncedFile kVR_Tarvel_Xml::lastSyncedFile() const
{
    StoreLocker lock(&storeMutex);
    return m_lastSyncedFile;
}

QString kVR_Tarvel_Xml::refusedFile() const
{
    return m_refusedFile;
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

int kVR_Tarvel_Xml::ownFileRefusal()
{
    m_lastSyncError = kVR_Tarvel_lockRefusal(m_fileName, &m_refusedLock);
    return m_lastSyncError;
}

int kVR_Tarvel_Xml::storeFilesRefusal() const
{
    if (!m_native || !m_refusedFile.isEmpty())
        return 0;
    if (kVR_Tarvel_storeWritesRefused() == kVR_Tarvel_storeNotRegularError)
        return kVR_Tarvel_storeNotRegularError;
    // Looked at without opening, as at the start.
    if (!kVR_Tarvel_firstSpecialFile(m_storeFiles).isEmpty()) {
        kVR_Tarvel_refuseStoreWrites(kVR_Tarvel_storeNotRegularError);
        return kVR_Tarvel_storeNotRegularError;
    }
    // The settings library would wait for ever to remove a lock it takes for
    // stale and cannot remove, and would take over one that a running
    // program has held for long: this write is refused, the next is tried.
    const int refusal = kVR_Tarvel_lockRefusal(m_fileName);
    // A lock that turned special since the look above: refused as the file.
    if (refusal == kVR_Tarvel_storeNotRegularError)
        kVR_Tarvel_refuseStoreWrites(kVR_Tarvel_storeNotRegularError);
    return refusal;
}

kVR_Tarvel_Xml::~kVR_Tarvel_Xml()
{
    StoreLocker lock(&storeMutex);
    if (m_native && m_refusedFile.isEmpty()) {
        // Every pending change is written, checked, as a deleted object
        // writes it.
        const bool written = checkedSync(false);
        nativeOwners.removeOne(this);
        if (!nativeOwners.isEmpty()) {
            // The other stores keep the object.
            settings = nullptr;
        } else {
            nativeSettings = nullptr;
            // Deleting it with changes it could not write would hand them to
            // the library's record of the file, written past the checks by
            // the next object's first sync; one of another thread could be
            // inside its write-back there.
            if (!written || settings->thread() != QThread::currentThread()) {
                static_cast<LockedSettings *>(settings)->abandon();
                abandonedStores().append(static_cast<LockedSettings *>(settings));
                settings = nullptr;
            }
        }
    }
    // A store over a file of its own whose last sync was refused for the
    // file's locks keeps its changes unwritten: deleting it would write
    // them past the locks. The path it reaches its file by leads nowhere
    // from now on (a plain file in place of its link), so deleting it fails
    // to write at once; its record stays unreachable. One that names its
    // file by its plain path is kept unwritten instead, to the end of the
    // process, its write-back asked for dropped.
    bool blocked = false;
    if (!m_native && m_lastSyncError != 0) {
        if (!m_privateLink.isEmpty()) {
            const QByteArray link = QFile::encodeName(m_privateLink);
            ::unlink(link.constData());
            const int fd = ::open(link.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            blocked = fd >= 0;
            if (fd >= 0)
                ::close(fd);
        }
        if (!blocked) {
            auto *kept = static_cast<LockedSettings *>(settings);
            QCoreApplication::removePostedEvents(kept, QEvent::UpdateRequest);
            kept->abandon(&keptStoresMutex());
            keptStores().append(kept);
            settings = nullptr;
        }
    }
    delete settings; // writes every pending change
    settings = nullptr;
    // The record the settings library keeps of the path stays unreachable.
    if (!m_privateLink.isEmpty())
        ::unlink(QFile::encodeName(m_privateLink).constData());
    if (m_native && !m_refusedFile.isEmpty())
        --refusedStores;
}

void kVR_Tarvel_Xml::changing()
{
    static_cast<LockedSettings *>(settings)->changing();
}

void kVR_Tarvel_Xml::allSynced()
{
    static_cast<LockedSettings *>(settings)->allSynced();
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

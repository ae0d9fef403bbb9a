#include "kVR_Tarvel_CollectionFiles.h"

#include "kVR_Tarvel_CollectionWindow.h"

#include "app/core/kVR_Tarvel_CollectionXml.h"
#include "app/core/kVR_Tarvel_Settings.h"
#include "app/core/kVR_Tarvel_StoreFile.h"
#include "app/core/kVR_Tarvel_XmlFormat.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
kVR_Tarvel_CollectionFiles *current = nullptr;

struct Text
{
    const char *source;
    const char *comment;
};

QString text(const Text &t)
{
    return QCoreApplication::translate("kVR_Tarvel_CollectionFiles", t.source, t.comment);
}

const Text notRegular = QT_TRANSLATE_NOOP3("kVR_Tarvel_CollectionFiles", "it is not a regular file",
                                           "Error message dialog text");
const Text lockNotRegular = QT_TRANSLATE_NOOP3("kVR_Tarvel_CollectionFiles",
                                               "its lock file '%1' is not a regular file",
                                               "Error message dialog text");
const Text lockNotRemovable = QT_TRANSLATE_NOOP3("kVR_Tarvel_CollectionFiles",
                                                 "its lock file '%1' cannot be removed: it is "
                                                 "another user's, or its folder is write-protected",
                                                 "Error message dialog text");
const Text lockHeld = QT_TRANSLATE_NOOP3("kVR_Tarvel_CollectionFiles",
                                         "its lock file '%1' is held by another program that has "
                                         "been saving the file for a long time and has not finished",
                                         "Error message dialog text");
const Text notWritten = QT_TRANSLATE_NOOP3("kVR_Tarvel_CollectionFiles",
                                           "the file could not be written",
                                           "Error message dialog text");
const Text notRead = QT_TRANSLATE_NOOP3("kVR_Tarvel_CollectionFiles", "the file could not be read",
                                        "Error message dialog text");
const Text notWellFormed = QT_TRANSLATE_NOOP3("kVR_Tarvel_CollectionFiles",
                                              "the file is no well-formed collection file",
                                              "Error message dialog text");
const Text tooLarge = QT_TRANSLATE_NOOP3("kVR_Tarvel_CollectionFiles",
                                         "the file is larger than %1 MB, far more than any "
                                         "collection file holds",
                                         "Error message dialog text");

// What the file at path holds after a write.
enum class WrittenFile {
    wellFormed,
    // Something else than a regular file took its place: it is not opened,
    // as opening a FIFO could wait for ever.
    notRegular,
    // Anything else: no document, or none that is well-formed.
    other,
};

WrittenFile readBack(const QString &path)
{
    int fd;
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return WrittenFile::other;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return WrittenFile::notRegular;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return WrittenFile::other;
    }
    QSettings::SettingsMap map;
    return readXmlFile(file, map) ? WrittenFile::wellFormed : WrittenFile::other;
}
} // namespace

kVR_Tarvel_CollectionFiles::~kVR_Tarvel_CollectionFiles() = default;

bool kVR_Tarvel_CollectionFiles::write(const kVR_Tarvel_CollectionWindow &window,
                                       const QString &path, QString *errorText)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        if (errorText)
            *errorText = text(notRegular);
        return false;
    }
    // The settings library takes a lock file beside the file to write it,
    // and reads that lock (and the lock guarding its removal) when it finds
    // it taken: a FIFO there would make it wait for ever, and a folder would
    // keep it waiting to remove it; so would a lock it cannot remove once it
    // takes it for stale (left by a program that has ended); and a running
    // program's lock unchanged for long would be taken over, both writing
    // the file at once. They are looked at here, before the store reads the
    // file, and by the store again right before it writes: a lock taken
    // while it read the old file is not taken over either, and the refused
    // store never writes.
    const auto refused = [errorText](int refusal, const QString &lock) {
        if (errorText) {
            const Text &reason = refusal == kVR_Tarvel_storeNotRegularError ? lockNotRegular
                                 : refusal == kVR_Tarvel_storeLockNotRemovableError
                                     ? lockNotRemovable
                                     : lockHeld;
            *errorText = text(reason).arg(QDir::toNativeSeparators(lock));
        }
        return false;
    };
    QString lock;
    const int refusal = kVR_Tarvel_lockRefusal(path, &lock);
    if (refusal != 0)
        return refused(refusal, lock);
    QSettings::Status status = QSettings::NoError;
    QSettings::Status oldFileStatus = QSettings::NoError;
    {
        kVR_Tarvel_CollectionXml store(path);
        oldFileStatus = store.status();
        // The file holds this collection and nothing of what it held before.
        store.clear();
        const kVR_Tarvel_CollectionWindow::StoredTabs tabs = window.storedTabs();
        store.setCollectionFile(tabs.currentIndex, tabs.paths, tabs.recipes,
                                window.imageParameter(), tabs.fixedPoints,
                                window.wantSyncParameter());
        if (!store.sync() && store.lastSyncError() != 0)
            return refused(store.lastSyncError(), store.refusedLock());
        status = store.status();
    }
    // The settings library keeps the first error it met: after an old file
    // that did not parse, a failed write shows only in the file itself.
    const WrittenFile back = status != QSettings::AccessError && oldFileStatus != QSettings::NoError
                                 ? readBack(path)
                                 : WrittenFile::wellFormed;
    const bool written = status != QSettings::AccessError && back == WrittenFile::wellFormed;
    if (!written && errorText)
        *errorText = back == WrittenFile::notRegular
                         ? kVR_Tarvel_storeErrorText(kVR_Tarvel_storeChangedError)
                         : text(notWritten);
    return written;
}

bool kVR_Tarvel_CollectionFiles::read(const QString &path, kVR_Tarvel_CollectionWindow *window,
                                      QString *errorText)
{
    auto fail = [errorText](const Text &reason) {
        if (errorText)
            *errorText = text(reason);
        return false;
    };
    // Only a regular file is opened: a pipe or device would block the read.
    const QFileInfo info(path);
    if (!info.isFile())
        return fail(notRegular);
    // Reading it would take many times its size in memory.
    if (info.size() > kVR_Tarvel_maxStoreFileSize) {
        if (errorText)
            *errorText = text(tooLarge).arg(kVR_Tarvel_maxStoreFileSize >> 20);
        return false;
    }
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return fail(notRead);
    }
    kVR_Tarvel_CollectionXml store(path);
    if (store.status() != QSettings::NoError)
        return fail(notWellFormed);
    if (!window)
        return true;
    // The image lists are found once for all the reads below.
    const kVR_Tarvel_Xml::Reading reading(&store);
    window->restoreCollection(
        store.collectionFileWantSyncParameter(), store.collectionFileImageParameter(),
        store.collectionFileImageList(), store.collectionFileImageParameterList(),
        store.collectionFileFixedDensiPtsList(), store.collectionFileCurrentImageIndex(),
        kVR_Tarvel_Settings::instance()->showGamutWarning());
    return true;
}

kVR_Tarvel_CollectionFiles *kVR_Tarvel_CollectionFiles::instance()
{
    static kVR_Tarvel_CollectionFiles defaultFiles;
    return current ? current : &defaultFiles;
}

void kVR_Tarvel_CollectionFiles::setInstance(kVR_Tarvel_CollectionFiles *files)
{
    current = files;
}

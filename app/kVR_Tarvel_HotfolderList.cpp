/*
 * Manages a set of hot folders: each item holds the folder paths and image parameters, and when
 * activated it runs a worker on its own low-priority thread, turning the worker's signals into
 * translated status text. Before starting, an item checks that every folder exists and is
 * writable, that no output folder is the input folder, and that every profile it uses is present.
 * The list owns the items under integer ids. It uses signal mappers to re-emit each item's change
 * as a signal carrying the id, and it runs leftover cleanup for each folder on its own thread
 * pool. When an item is removed while its worker still runs, the list keeps the worker's cancel
 * flag and thread as an orphan, so stopWorkers can cancel and wait for every worker together. On
 * destruction the list stops all workers within 30 s or ends the process.
 */
#include "kVR_Tarvel_HotfolderList.h"

#include "kVR_Tarvel_HotfolderFiles.h"
#include "kVR_Tarvel_HotfolderWorker.h"

#include "app/core/kVR_Tarvel_RawGate.h"
#include "imageview/kVR_Tarvel_ImageMatcher.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalMapper>
#include <QThread>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// True only for a non-empty path naming an existing directory that the process may write to; a
// file or a missing path gives false.
bool usableFolder(const QString &path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isDir() && info.isWritable();
}

// Resolves links and relative parts so two spellings of one folder compare equal; QFileInfo gives
// an empty string for a path that does not exist, so callers must not treat two empty results as
// the same folder.
QString canonical(const QString &path)
{
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

} // namespace

// --- Item ---

kVR_Tarvel_HotfolderItem::kVR_Tarvel_HotfolderItem(const kVR_Tarvel_ImageParameter &imageParameter,
                                                   const QString &inputFolderPath,
                                                   const QString &processedFolderPath,
                                                   const QString &doneFolderPath,
                                                   const QString &errorFolderPath,
                                                   const QString &name)
    : QObject(nullptr),
      m_imageParameter(imageParameter),
      m_inputFolderPath(inputFolderPath),
      m_processedFolderPath(processedFolderPath),
      m_doneFolderPath(doneFolderPath),
      m_errorFolderPath(errorFolderPath),
      m_name(name)
{
}

// An item destroyed while active only raises its worker's cancel flag and wakes raw-gate waits so
// the worker sees the flag soon; it does not wait for the thread, which removeItem records as an
// orphan before deleting the item.
kVR_Tarvel_HotfolderItem::~kVR_Tarvel_HotfolderItem()
{
    if (m_isActive && m_cancel) {
        m_cancel->store(true);
        wakeRawGateWaiters();
    }
}

// A stored missing profile takes precedence; otherwise only the profiles the parameter actually
// uses are checked. Example: with useWorkProfile true and the work profile path naming no file,
// that path is returned; an empty path is skipped, so an unset profile never counts as missing.
QString kVR_Tarvel_HotfolderItem::missingProfile() const
{
    if (!m_missingStoredProfile.isEmpty())
        return m_missingStoredProfile;
    const kVR_Tarvel_ImageParameter &r = m_imageParameter;
    QStringList used;
    if (r.imageType() != kVR_Tarvel_ImageType::embeddedOrDefault &&
        r.imageType() != kVR_Tarvel_ImageType::spectral)
        used << r.imageProfilePath();
    if (r.useWorkProfile())
        used << r.workProfilePath();
    if (r.useOutputProfile())
        used << r.outputProfilePath();
    for (const QString &path : qAsConst(used)) {
        if (!path.isEmpty() && !QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

// An empty path clears the stored value, so missingProfile goes back to checking the files.
void kVR_Tarvel_HotfolderItem::setMissingStoredProfile(const QString &path)
{
    m_missingStoredProfile = path;
}

bool kVR_Tarvel_HotfolderItem::isPrepared() const
{
    return unpreparedReason().isEmpty();
}

// Checks run in a fixed order: existence, then writability of each folder, then overlap with the
// input folder, then profiles. The first failure is returned as status text, and an empty result
// means the item is prepared; the error folder is optional and is checked only when set.
QString kVR_Tarvel_HotfolderItem::unpreparedReason() const
{
    QStringList folders = {m_inputFolderPath, m_processedFolderPath, m_doneFolderPath};
    if (!m_errorFolderPath.isEmpty())
        folders << m_errorFolderPath;
    for (const QString &folder : qAsConst(folders)) {
        const QString shown = QDir::toNativeSeparators(folder);
        const QFileInfo info(folder);
        // An empty processed or done path also fails here, so those two folders must always be
        // set.
        if (folder.isEmpty() || !info.isDir())
            return tr("Error: not prepared: the folder '%1' does not exist",
                      "HotFolder status message")
                .arg(shown);
        if (usableFolder(folder))
            continue;
        // For a folder that exists but is not writable, statvfs tells a read-only mount apart from
        // a permission problem; if statvfs itself fails, the message falls back to "may not be
        // written to".
        struct statvfs disk;
        if (::statvfs(QFile::encodeName(folder).constData(), &disk) == 0 &&
            (disk.f_flag & ST_RDONLY))
            return tr("Error: not prepared: the folder '%1' is on a read-only disk",
                      "HotFolder status message")
                .arg(shown);
        return tr("Error: not prepared: the folder '%1' may not be written to",
                  "HotFolder status message")
            .arg(shown);
    }
    // Canonical paths catch a link or relative spelling of the input folder too; all folders were
    // already shown to exist, so the canonical forms are non-empty here.
    const QString input = canonical(m_inputFolderPath);
    for (const QString &other : {m_processedFolderPath, m_doneFolderPath, m_errorFolderPath}) {
        if (!other.isEmpty() && canonical(other) == input)
            return tr("Error: not prepared: the folder '%1' is the input folder itself, whose "
                      "results would be converted again",
                      "HotFolder status message")
                .arg(QDir::toNativeSeparators(other));
    }
    const QString missing = missingProfile();
    if (!missing.isEmpty())
        return tr("Error: the profile '%1' is missing", "HotFolder status message").arg(missing);
    return QString();
}

// Ignored while active, since the running worker was built from the values current at activation.
void kVR_Tarvel_HotfolderItem::setImageParameter(const kVR_Tarvel_ImageParameter &imageParameter)
{
    if (!m_isActive)
        m_imageParameter = imageParameter;
}

void kVR_Tarvel_HotfolderItem::setInputFolderPath(const QString &inputFolderPath)
{
    if (!m_isActive)
        m_inputFolderPath = inputFolderPath;
}

void kVR_Tarvel_HotfolderItem::setProcessedFolderPath(const QString &processedFolderPath)
{
    if (!m_isActive)
        m_processedFolderPath = processedFolderPath;
}

void kVR_Tarvel_HotfolderItem::setDoneFolderPath(const QString &doneFolderPath)
{
    if (!m_isActive)
        m_doneFolderPath = doneFolderPath;
}

void kVR_Tarvel_HotfolderItem::setErrorFolderPath(const QString &errorFolderPath)
{
    if (!m_isActive)
        m_errorFolderPath = errorFolderPath;
}

void kVR_Tarvel_HotfolderItem::setName(const QString &name)
{
    if (!m_isActive)
        m_name = name;
}

// Emits on every call, even when the text is unchanged; the list turns this into itemStatusChanged
// with the item's id.
void kVR_Tarvel_HotfolderItem::setStatus(const QString &status)
{
    m_status = status;
    emit statusChanged(m_status);
}

// Deactivation only raises the cancel flag: m_isActive stays true until catchWorkerFinished runs,
// so activating again before then does nothing. Activating an item that is already active also
// does nothing.
void kVR_Tarvel_HotfolderItem::setIsActive(bool isActive)
{
    if (!isActive) {
        if (m_isActive && m_cancel) {
            m_cancel->store(true);
            wakeRawGateWaiters();
        }
        return;
    }
    if (m_isActive)
        return;
    const QString unprepared = unpreparedReason();
    // On failure the reason becomes the status and the item stays inactive.
    if (!unprepared.isEmpty()) {
        setStatus(unprepared);
        // The row's switch follows the item, which stays inactive.
        emit activeChanged(false);
        return;
    }

    kVR_Tarvel_HotfolderWorker *worker =
        new kVR_Tarvel_HotfolderWorker(m_imageParameter, m_inputFolderPath,
                                       m_processedFolderPath, m_doneFolderPath,
                                       m_errorFolderPath);
    // A negative timeout keeps the worker's own default.
    if (m_metadataTimeout >= 0)
        worker->setMetadataTimeout(m_metadataTimeout);
    // The shared cancel flag lets the item, its destructor and the list stop the worker without
    // calling into it across threads.
    m_cancel = worker->cancelFlag();
    // The thread has no parent, so it can outlive the item; it is freed either by its own
    // deleteLater after finishing or by stopWorkers.
    QThread *thread = new QThread(nullptr);
    worker->moveToThread(thread);
    using W = kVR_Tarvel_HotfolderWorker;
    using I = kVR_Tarvel_HotfolderItem;
    // process runs in the new thread once it starts.
    connect(thread, &QThread::started, worker, &W::process);
    connect(worker, &W::finished, this, &I::catchWorkerFinished);
    // Direct: the thread ends even when no event loop runs any more.
    connect(worker, &W::finished, thread, &QThread::quit, Qt::DirectConnection);
    // After the thread ends, the worker and the QThread object both schedule their own deletion.
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // The worker emits from its own thread, so these automatic connections are queued and the
    // item's handlers run in the item's thread.
    connect(worker, &W::progress, this, &I::catchWorkerProgress);
    connect(worker, &W::processing, this, &I::catchWorkerProcessing);
    connect(worker, &W::succeeded, this, &I::catchWorkerSucceeded);
    connect(worker, &W::error, this, &I::catchWorkerError);
    connect(worker, &W::embeddedProfileNotUsed, this, &I::catchWorkerEmbeddedProfileNotUsed);
    connect(worker, &W::metadataNotCopied, this, &I::catchWorkerMetadataNotCopied);
    connect(worker, &W::notOpened, this, &I::catchWorkerNotOpened);
    connect(worker, &W::changedMeanwhile, this, &I::catchWorkerChangedMeanwhile);
    connect(worker, &W::gone, this, &I::catchWorkerGone);
    connect(worker, &W::failedBecause, this, &I::catchWorkerFailedBecause);
    connect(worker, &W::inputFolderBusy, this, &I::catchWorkerInputFolderBusy);
    connect(worker, &W::nameNotUsable, this, &I::catchWorkerNameNotUsable);
    connect(worker, &W::inputFolderLockBlocked, this, &I::catchWorkerInputFolderLockBlocked);
    connect(worker, &W::notConverted, this, &I::catchWorkerNotConverted);
    connect(worker, &W::recordsIgnored, this, &I::catchWorkerRecordsIgnored);
    // The thread is stored before it starts so stopWorkers and removeItem can reach it as soon as
    // the item reports itself active.
    m_thread = thread;
    thread->start(QThread::LowPriority);
    m_isActive = true;
    emit activeChanged(true);
}

// Runs however the worker ended, by cancel or otherwise; it is the only place in this file where
// m_isActive returns to false after activation.
void kVR_Tarvel_HotfolderItem::catchWorkerFinished()
{
    m_isActive = false;
    emit activeChanged(false);
    setStatus(QString());
}

void kVR_Tarvel_HotfolderItem::catchWorkerProgress(double progressFraction)
{
    m_progress = progressFraction;
    emit progressChanged(m_progress);
}

void kVR_Tarvel_HotfolderItem::catchWorkerProcessing(const QString &imageName)
{
    setStatus(tr("Processing '%1' ...", "HotFolder status message").arg(imageName));
}

// Forgetting the default-profile image keeps a later metadata notice for another image from being
// reported as a default-profile case.
void kVR_Tarvel_HotfolderItem::catchWorkerSucceeded(const QString &imageName)
{
    m_doneWithDefaultProfile.clear();
    setStatus(tr("Processing '%1' ... done", "HotFolder status message").arg(imageName));
}

void kVR_Tarvel_HotfolderItem::catchWorkerError(const QString &imageName)
{
    setStatus(tr("Processing '%1' ... error", "HotFolder status message").arg(imageName));
}

// Remembered so that a metadataNotCopied for the same image can give the combined message.
void kVR_Tarvel_HotfolderItem::catchWorkerEmbeddedProfileNotUsed(const QString &imageName)
{
    m_doneWithDefaultProfile = imageName;
    setStatus(tr("Processing '%1' ... done with the default profile: its embedded profile does "
                 "not describe its pixels",
                 "HotFolder status message")
                  .arg(imageName));
}

// Example: embeddedProfileNotUsed("a.tif") and then metadataNotCopied("a.tif") give the combined
// default-profile message; a metadataNotCopied for "b.tif" then gives only "done, without its
// metadata".
void kVR_Tarvel_HotfolderItem::catchWorkerMetadataNotCopied(const QString &imageName)
{
    if (m_doneWithDefaultProfile == imageName)
        setStatus(tr("Processing '%1' ... done with the default profile, without its metadata: "
                     "its embedded profile does not describe its pixels",
                     "HotFolder status message")
                      .arg(imageName));
    else
        setStatus(tr("Processing '%1' ... done, without its metadata", "HotFolder status message")
                      .arg(imageName));
}

void kVR_Tarvel_HotfolderItem::catchWorkerNotOpened(const QString &imageName, int loadFailure)
{
    // The reason the image view gives for a file it cannot open.
    const QString reason = kVR_Tarvel_ImageMatcher::cannotOpenReason(loadFailure);
    // A failure with no reason text leaves the current status unchanged.
    if (!reason.isEmpty())
        setStatus(tr("Processing '%1' ... error: %2", "HotFolder status message")
                      .arg(imageName, reason));
}

void kVR_Tarvel_HotfolderItem::catchWorkerChangedMeanwhile(const QString &imageName)
{
    setStatus(tr("Processing '%1' ... changed meanwhile, left for the next pass",
                 "HotFolder status message")
                  .arg(imageName));
}

void kVR_Tarvel_HotfolderItem::catchWorkerGone(const QString &imageName)
{
    setStatus(tr("Processing '%1' ... gone from the input folder", "HotFolder status message")
                  .arg(imageName));
}

// Turns an errno value into a reason; when folder is empty, a message without a folder name is
// chosen. Example: ENOSPC with folder "/out" gives "the disk of the folder '/out' is full".
void kVR_Tarvel_HotfolderItem::catchWorkerFailedBecause(const QString &imageName, int errorCode,
                                                        const QString &folder)
{
    QString reason;
    const QString shown = QDir::toNativeSeparators(folder);
    switch (errorCode) {
    // Zero and a cancel are not shown as errors, so the status is left as it is.
    case 0:
    case ECANCELED:
        return;
    case ENAMETOOLONG:
        reason = tr("the name is too long for the folder", "HotFolder status message");
        break;
    case EEXIST:
        reason = tr("every name for it in the folder is taken", "HotFolder status message");
        break;
    case ENOSPC:
    case EDQUOT:
        reason = folder.isEmpty()
                     ? tr("the disk is full", "HotFolder status message")
                     : tr("the disk of the folder '%1' is full", "HotFolder status message")
                           .arg(shown);
        break;
    case EIO:
        reason = tr("the disk could not read or write the data (I/O error)",
                    "HotFolder status message");
        break;
    case EILSEQ:
        reason = folder.isEmpty()
                     ? tr("the folder's file system cannot hold this name",
                          "HotFolder status message")
                     : tr("the disk of the folder '%1' cannot hold this name",
                          "HotFolder status message")
                           .arg(shown);
        break;
    case EROFS:
        reason = folder.isEmpty()
                     ? tr("the disk is read-only", "HotFolder status message")
                     : tr("the folder '%1' is on a read-only disk", "HotFolder status message")
                           .arg(shown);
        break;
    case ENOENT:
        reason = folder.isEmpty()
                     ? tr("the file is gone", "HotFolder status message")
                     : tr("the folder '%1' does not exist", "HotFolder status message")
                           .arg(shown);
        break;
    case EACCES:
    case EPERM:
        reason = folder.isEmpty()
                     ? tr("the folder may not be written to", "HotFolder status message")
                     : tr("the folder '%1' may not be written to", "HotFolder status message")
                           .arg(shown);
        break;
    // Any other code shows the C library's text for it, decoded from the local encoding.
    default:
        reason = QString::fromLocal8Bit(std::strerror(errorCode));
        break;
    }
    setStatus(tr("Processing '%1' ... error: %2", "HotFolder status message")
                  .arg(imageName, reason));
}

// When the folder is no longer busy, the waiting message is cleared.
void kVR_Tarvel_HotfolderItem::catchWorkerInputFolderBusy(bool busy)
{
    setStatus(busy ? tr("Waiting: another hot folder or program serves this input folder",
                        "HotFolder status message")
                   : QString());
}

// why picks the message; holder is shown only for a lock held on another computer, and code is
// used only in the default case, through strerror.
void kVR_Tarvel_HotfolderItem::catchWorkerInputFolderLockBlocked(int why,
                                                                 const QString &lockPath,
                                                                 const QString &holder, int code)
{
    using W = kVR_Tarvel_HotfolderWorker;
    const QString lock = QDir::toNativeSeparators(lockPath);
    switch (why) {
    case W::lockHeldElsewhere:
        setStatus(tr("Waiting: the computer '%1' serves this input folder (lock file '%2'); "
                     "if it no longer does, remove that file",
                     "HotFolder status message")
                      .arg(holder, lock));
        break;
    case W::lockOfAnotherUser:
        setStatus(tr("Waiting: another user serves this input folder (lock file '%1'); "
                     "if no one does, remove that file",
                     "HotFolder status message")
                      .arg(lock));
        break;
    case W::lockNotAFile:
        setStatus(tr("Not served: '%1' is not a lock file of this program; remove it",
                     "HotFolder status message")
                      .arg(lock));
        break;
    default:
        setStatus(tr("Not served: the lock file '%1' cannot be made: %2",
                     "HotFolder status message")
                      .arg(lock, QString::fromLocal8Bit(std::strerror(code))));
        break;
    }
}

// Reasons not listed here leave the status unchanged. For unknownSuffix the suffix is taken from
// imageName: "scan.xyz" shows "xyz".
void kVR_Tarvel_HotfolderItem::catchWorkerNotConverted(const QString &imageName, int reason)
{
    using W = kVR_Tarvel_HotfolderWorker;
    QString why;
    switch (reason) {
    case W::emptyFile:
        why = tr("the file is empty", "HotFolder status message");
        break;
    case W::noSuffix:
        why = tr("the name has no suffix, and its data are of no image this program reads",
                 "HotFolder status message");
        break;
    case W::unknownSuffix:
        why = tr("the suffix '%1' is of no image this program reads, and the file is no "
                 "camera raw file it can decode",
                 "HotFolder status message")
                  .arg(QFileInfo(imageName).suffix());
        break;
    case W::isLink:
        why = tr("it is a link; only files are converted", "HotFolder status message");
        break;
    case W::notAFile:
        why = tr("it is not a file (a pipe, socket or device); only files are converted",
                 "HotFolder status message");
        break;
    case W::unreadableData:
        why = tr("its data are of no image this program reads", "HotFolder status message");
        break;
    case W::notConvertible:
        why = tr("its colours cannot be converted with the hot folder's profiles",
                 "HotFolder status message");
        break;
    default:
        return;
    }
    setStatus(tr("Processing '%1' ... error: %2", "HotFolder status message")
                  .arg(imageName, why));
}

// Example: count 4 with firstName "a" gives "Ignored 'a' and 3 more"; a count of 0 or 1 uses the
// singular message.
void kVR_Tarvel_HotfolderItem::catchWorkerRecordsIgnored(const QString &firstName, int count)
{
    if (count <= 1)
        setStatus(tr("Ignored '%1': not a record of this program (a link, pipe, folder, another "
                     "user's or too large file)",
                     "HotFolder status message")
                      .arg(firstName));
    else
        setStatus(tr("Ignored '%1' and %2 more: not records of this program (links, pipes, "
                     "folders, other users' or too large files)",
                     "HotFolder status message")
                      .arg(firstName)
                      .arg(count - 1));
}

// shownName is the name as it can be displayed, since the real name is not valid UTF-8.
void kVR_Tarvel_HotfolderItem::catchWorkerNameNotUsable(const QString &shownName)
{
    setStatus(tr("'%1' is left alone: its name is not valid UTF-8", "HotFolder status message")
                  .arg(shownName));
}

// --- List ---

kVR_Tarvel_HotfolderList::kVR_Tarvel_HotfolderList(QObject *parent)
    : QObject(parent),
      activeMapper(new QSignalMapper(this)),
      progressMapper(new QSignalMapper(this)),
      statusMapper(new QSignalMapper(this)),
      m_tidying(new QThreadPool(this))
{
    using L = kVR_Tarvel_HotfolderList;
    // Each mapper turns an item's parameterless signal into the item's id; the handlers below look
    // the item up again and re-emit its current value.
    connect(activeMapper, &QSignalMapper::mappedInt, this, &L::catchItemActiveChanged);
    connect(progressMapper, &QSignalMapper::mappedInt, this, &L::catchItemProgressChanged);
    connect(statusMapper, &QSignalMapper::mappedInt, this, &L::catchItemStatusChanged);
}

kVR_Tarvel_HotfolderList::~kVR_Tarvel_HotfolderList()
{
    // Set first so removeItem skips tidying while every item is removed.
    m_closing = true;
    // Each removal emits itemRemoved and moves a running worker into m_orphans, so stopWorkers
    // below sees all of them.
    while (!m_items.isEmpty())
        removeItem(m_items.firstKey());
    if (!stopWorkers(30000)) {
        // A worker still uses its profiles and files: nothing of it may be
        // destroyed, so the process ends here.
        std::fputs("tarvel: a hot-folder worker did not stop within 30 s; ending the process\n",
                   stderr);
        std::fflush(stderr);
        ::_exit(1);
    }
}

// Paths are copied into the task by value, because the item may be deleted before the pool runs
// it.
void kVR_Tarvel_HotfolderList::tidy(const kVR_Tarvel_HotfolderItem *item)
{
    const QString input = item->inputFolderPath();
    const QStringList outputs = {item->processedFolderPath(), item->doneFolderPath(),
                                 item->errorFolderPath()};
    m_tidying->start([input, outputs] {
        kVR_Tarvel_HotfolderFiles::removeLeftoversUnlessServed(input, outputs);
    });
}

// True when every queued tidy task has finished within the timeout.
bool kVR_Tarvel_HotfolderList::waitForTidying(int timeoutMs)
{
    return m_tidying->waitForDone(timeoutMs);
}

// All cancel flags are raised before any wait, so the workers stop in parallel; one deadline
// covers every thread and the tidy pool together, so 30000 ms is the total time, not a per-thread
// time.
bool kVR_Tarvel_HotfolderList::stopWorkers(int timeoutMs)
{
    QList<QPair<std::shared_ptr<std::atomic<bool>>, QPointer<QThread>>> all = m_orphans;
    for (kVR_Tarvel_HotfolderItem *item : qAsConst(m_items))
        all.append(qMakePair(item->workerCancelFlag(), QPointer<QThread>(item->workerThread())));
    for (const auto &worker : qAsConst(all)) {
        // An item that was never activated has no cancel flag.
        if (worker.first)
            worker.first->store(true);
    }
    wakeRawGateWaiters();
    QDeadlineTimer deadline(timeoutMs);
    bool ended = true;
    for (const auto &worker : qAsConst(all)) {
        QThread *thread = worker.second.data();
        // The QPointer is null once the thread has deleted itself, and for an item that never
        // started a worker.
        if (!thread)
            continue;
        if (thread->wait(deadline))
            delete thread; // its worker went with the thread's end
        else
            ended = false;
    }
    // Orphans are kept when any thread is still running, so a later call can wait for them again.
    if (ended)
        m_orphans.clear();
    // The tidy pool gets what remains of the deadline, clamped at zero once it has run out.
    return m_tidying->waitForDone(std::max<qint64>(0, deadline.remainingTime())) && ended;
}

QString kVR_Tarvel_HotfolderList::inputFolderPath(int itemId) const
{
    const kVR_Tarvel_HotfolderItem *i = item(itemId);
    return i ? i->inputFolderPath() : QString();
}

bool kVR_Tarvel_HotfolderList::isItemActive(int itemId) const
{
    const kVR_Tarvel_HotfolderItem *i = item(itemId);
    return i && i->isActive();
}

// Compares canonical forms, so an empty or missing folder matches no item; the first item whose
// input folder resolves to the same path is returned.
kVR_Tarvel_HotfolderItem *kVR_Tarvel_HotfolderList::findByFolder(const QString &folder) const
{
    const QString wanted = canonical(folder);
    if (wanted.isEmpty())
        return nullptr;
    for (kVR_Tarvel_HotfolderItem *i : m_items) {
        if (canonical(i->inputFolderPath()) == wanted)
            return i;
    }
    return nullptr;
}

void kVR_Tarvel_HotfolderList::append(const kVR_Tarvel_ImageParameter &imageParameter,
                                      const QString &inputFolderPath,
                                      const QString &processedFolderPath,
                                      const QString &doneFolderPath,
                                      const QString &errorFolderPath, const QString &name)
{
    // Picks the lowest unused id from 1, so the ids of removed items are reused: with ids 1 and 3
    // in use, the new item gets 2.
    int id = 1;
    while (m_items.contains(id))
        ++id;
    // The item has no QObject parent; the list owns it and deletes it in removeItem.
    auto *i = new kVR_Tarvel_HotfolderItem(imageParameter, inputFolderPath, processedFolderPath,
                                           doneFolderPath, errorFolderPath, name);
    m_items.insert(id, i);
    m_lastId = id;
    activeMapper->setMapping(i, id);
    progressMapper->setMapping(i, id);
    statusMapper->setMapping(i, id);
    connect(i, &kVR_Tarvel_HotfolderItem::activeChanged, activeMapper,
            QOverload<>::of(&QSignalMapper::map));
    connect(i, &kVR_Tarvel_HotfolderItem::progressChanged, progressMapper,
            QOverload<>::of(&QSignalMapper::map));
    connect(i, &kVR_Tarvel_HotfolderItem::statusChanged, statusMapper,
            QOverload<>::of(&QSignalMapper::map));
    // Cleans up leftovers in the new item's folders right away, unless they are served.
    tidy(i);
    emit itemAdded(id);
}

void kVR_Tarvel_HotfolderList::append(const kVR_Tarvel_ImageParameter &imageParameter,
                                      const QString &inputFolderPath,
                                      const QString &processedFolderPath,
                                      const QString &doneFolderPath,
                                      const QString &errorFolderPath)
{
    append(imageParameter, inputFolderPath, processedFolderPath, doneFolderPath, errorFolderPath,
           QString());
}

void kVR_Tarvel_HotfolderList::removeItem(int itemId)
{
    // The item's destructor only cancels its worker, so the flag and thread are recorded as an
    // orphan first, which lets stopWorkers wait for the worker later.
    if (kVR_Tarvel_HotfolderItem *i = m_items.take(itemId)) {
        if (i->workerThread())
            m_orphans.append(qMakePair(i->workerCancelFlag(), QPointer<QThread>(i->workerThread())));
        activeMapper->removeMappings(i);
        progressMapper->removeMappings(i);
        statusMapper->removeMappings(i);
        // Left to its worker while that runs (it holds the folder's lock).
        if (!m_closing)
            tidy(i);
        delete i;
    }
    // Emitted even for an id that was not in the list.
    emit itemRemoved(itemId);
}

void kVR_Tarvel_HotfolderList::setItemIsActive(int itemId, bool isActive)
{
    // Unknown ids are ignored.
    if (kVR_Tarvel_HotfolderItem *i = item(itemId))
        i->setIsActive(isActive);
}

void kVR_Tarvel_HotfolderList::catchItemActiveChanged(int itemId)
{
    // An item removed before a queued notification arrives is not found, and that notification is
    // dropped.
    if (const kVR_Tarvel_HotfolderItem *i = item(itemId))
        emit itemActiveChanged(itemId, i->isActive());
}

void kVR_Tarvel_HotfolderList::catchItemProgressChanged(int itemId)
{
    if (const kVR_Tarvel_HotfolderItem *i = item(itemId))
        emit itemProgressChanged(itemId, i->progress());
}

void kVR_Tarvel_HotfolderList::catchItemStatusChanged(int itemId)
{
    if (const kVR_Tarvel_HotfolderItem *i = item(itemId))
        emit itemStatusChanged(itemId, i->status());
}

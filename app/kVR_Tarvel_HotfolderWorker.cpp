#include "kVR_Tarvel_HotfolderWorker.h"

#include "kVR_Tarvel_HotfolderFiles.h"

#include "app/core/kVR_Tarvel_Application.h"
#include "app/core/kVR_Tarvel_RawGate.h"
#include "engine/kVR_ColorImage.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorProfileIF.h"
#include "engine/kVR_ColorSignatures.h"
#include "imagefiles/Image.h"
#include "imagefiles/PixelBudget.h"
#include "imageview/kVR_Tarvel_ConversionChain.h"
#include "imageview/kVR_Tarvel_ExportLayout.h"
#include "imageview/kVR_Tarvel_ImageArrival.h"
#include "imageview/kVR_Tarvel_ImageBands.h"
#include "imageview/kVR_Tarvel_TiffExportFile.h"
#include "imageview/kVR_Tarvel_ViewGeometry.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThread>


#include <algorithm>
#include <cerrno>
#include <cmath>

#include <linux/magic.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace Files = kVR_Tarvel_HotfolderFiles;

namespace {

using ImagePtr = std::unique_ptr<kVR_ColorImage>;

constexpr int rowsPerStrip = 100;

// Whether the file system of folder refuses names of its own and may say
// so as not permitted: FAT and exFAT, and any disk served through FUSE.
// Elsewhere a refusal as not permitted is one of the file or folder (an
// immutable or append-only file, a security module, a file of another user
// in a sticky folder).
bool refusesNamesAsNotPermitted(const QByteArray &folder)
{
    struct statfs disk;
    if (::statfs(folder.constData(), &disk) != 0)
        return false;
    switch (static_cast<unsigned long>(disk.f_type)) {
    case MSDOS_SUPER_MAGIC:
    case EXFAT_SUPER_MAGIC:
    case FUSE_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

// Why writing into folder failed, as an errno value: a full disk where the
// folder's file system has no room left, a read-only disk, a name the file
// system cannot hold (its create or rename refused the name while the
// folder is there and may be written to) as EILSEQ, else code (EIO when it
// says nothing). The disk is looked at before a refusal is believed: FAT
// through FUSE refuses a write to a full disk and a name it cannot hold
// alike, as not permitted; other disks refuse no name that way.
int writeFailure(int code, const QString &folder)
{
    if (code == ENOSPC || code == EDQUOT || code == EROFS || code == EEXIST ||
        code == ENAMETOOLONG || code == ECANCELED)
        return code;
    // A writer that lost the code (libtiff's, whose messages come between)
    // still failed on a full disk when the disk has no room left.
    const QByteArray path = QFile::encodeName(folder);
    struct statvfs disk;
    if (::statvfs(path.constData(), &disk) == 0) {
        if (disk.f_flag & ST_RDONLY)
            return EROFS;
        if (disk.f_bavail == 0)
            return ENOSPC;
    }
    if (code == EIO)
        return code;
    const bool isFolder = QFileInfo(folder).isDir();
    if ((code == EACCES || code == EPERM) &&
        (!isFolder || ::access(path.constData(), W_OK) != 0 ||
         !refusesNamesAsNotPermitted(path)))
        return code;
    if ((code == EINVAL || code == EILSEQ || code == ENOENT || code == EACCES || code == EPERM) &&
        isFolder)
        return EILSEQ;
    return code != 0 ? code : EIO;
}

// The modification time of a file as a wall-clock time in milliseconds.
qint64 modifiedMs(const kVR_Tarvel_HotfolderFiles::ListedFile &file)
{
    return file.modified / 1000000;
}

// The most a source may hold: the pixel budget and room for its headers and
// metadata. No more of a source is read or copied: a larger one fails
// unread, and is filed by rename only.
qint64 sourceBudget()
{
    return qint64(std::min<std::uint64_t>(PixelBudget::limit(), 1ull << 60)) + (qint64(64) << 20);
}

// A descriptor closed when it goes.
struct OpenSource
{
    int fd = -1;
    ~OpenSource()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

kVR_ColorProfileIF *openProfile(const QString &path)
{
    return path.isEmpty() ? nullptr : kVR_Color_profileFromFile(path);
}

// The band interval of a spectral image of n channels between 400 and
// 700 nm, in whole nanometres; 0 when the bands do not lie on a 5, 10 or
// 20 nm grid ending at 700 nm.
int spectralInterval(int channels)
{
    if (channels < 2 || channels > kVR_Tarvel_maxSpectralChannels)
        return 0;
    const int interval = 300 / (channels - 1);
    if (interval != 5 && interval != 10 && interval != 20)
        return 0;
    return 400 + (channels - 1) * interval == 700 ? interval : 0;
}

} // namespace

kVR_Tarvel_HotfolderWorker::kVR_Tarvel_HotfolderWorker(const kVR_Tarvel_ImageParameter &recipe,
                                                       const QString &inputFolderPath,
                                                       const QString &processedFolderPath,
                                                       const QString &doneFolderPath,
                                                       const QString &errorFolderPath)
    : QObject(nullptr),
      m_cancel(std::make_shared<std::atomic<bool>>(false)),
      inputFolderPath(inputFolderPath),
      processedFolderPath(processedFolderPath),
      doneFolderPath(doneFolderPath),
      errorFolderPath(errorFolderPath)
{
    using App = kVR_Tarvel_Application;
    labProfile.reset(openProfile(App::defaultProfilePath(kVR_Color_sigLab, false)));
    xyzProfile.reset(kVR_Color_xyzProfile());
    defaultRgbProfile.reset(openProfile(App::defaultProfilePath(kVR_Color_sigRgb, false)));
    defaultCmykProfile.reset(openProfile(App::defaultProfilePath(kVR_Color_sigCmyk, false)));

    // Any other depth would make the file's tags and its samples disagree.
    wantBitDepth = recipe.wantBitDepth() == 8 || recipe.wantBitDepth() == 16
                       ? recipe.wantBitDepth()
                       : 0;
    imageType = recipe.imageType();
    imageColorTemp = recipe.imageColorTemp();
    imageProfile.reset(openProfile(recipe.imageProfilePath()));
    if (recipe.useWorkProfile())
        workProfile.reset(openProfile(recipe.workProfilePath()));
    workRenderIntent = recipe.workRenderIntent();
    useOutputProfile = recipe.useOutputProfile();
    outputType = recipe.outputType();
    outputProfile.reset(openProfile(recipe.outputProfilePath()));
    outputRenderIntent = recipe.outputRenderIntent();
    if (imageType == kVR_Tarvel_ImageType::spectral)
        // The 2 degree observer, whatever the recipe's.
        spectralSetup = kVR_Tarvel_spectralSetup(recipe.imageIlluminant(), 0,
                                                 recipe.imageIlluminantName());
    m_metadataProgram = Files::exiftoolProgram();
    m_temporaryTag = Files::temporaryTag(inputFolderPath);
}

kVR_Tarvel_HotfolderWorker::~kVR_Tarvel_HotfolderWorker() = default;

void kVR_Tarvel_HotfolderWorker::emitProgress(double progressFraction)
{
    emit progress(progressFraction);
}

void kVR_Tarvel_HotfolderWorker::requestCancel()
{
    m_cancel->store(true);
    // A worker waiting at the raw-decoding gate looks at its flag now.
    wakeRawGateWaiters();
}

bool kVR_Tarvel_HotfolderWorker::cancelCallback(void *context)
{
    return context && static_cast<kVR_Tarvel_HotfolderWorker *>(context)->isCancelled();
}

void kVR_Tarvel_HotfolderWorker::progressCallback(void *context, double fraction)
{
    if (context)
        emit static_cast<kVR_Tarvel_HotfolderWorker *>(context)->progress(fraction * 0.2);
}

void kVR_Tarvel_HotfolderWorker::pause(int ms) const
{
    for (int slept = 0; slept < ms && !isCancelled(); slept += 20)
        QThread::msleep(std::min(20, ms - slept));
}

void kVR_Tarvel_HotfolderWorker::process()
{
    // One worker serves the folder: a hot folder removed and added again
    // waits here for its old worker to end, a second program for the first.
    Files::FolderLock lock(inputFolderPath);
    holdFolder(lock);
    for (;;) {
        if (isCancelled())
            break;
        pause(100);
        if (!lock.isStillHeld()) {
            // The folder was removed or renamed, or its lock removed: served
            // again once its lock is had again.
            lock.unlock();
            holdFolder(lock);
            continue;
        }
        // What a killed run left of a lock it was making, once it is old
        // enough to be no lock being made.
        lock.removeTemporariesLeft();
        // Free names are looked for anew in each pass.
        m_takenNumbers.clear();
        fileFailures();
        const QList<Files::ListedFile> stable = findStableFiles();
        for (const Files::ListedFile &file : stable) {
            if (isCancelled())
                break;
            processFile(file);
        }
    }
    // The program's metadata tools end with the last hot folder (a command
    // in work at a cancel has ended its tool).
    m_tool.reset();
    lock.unlock();
    emit finished();
}

void kVR_Tarvel_HotfolderWorker::holdFolder(Files::FolderLock &lock)
{
    // Nothing is done in the folder without its lock: a lock held
    // elsewhere, one that is no lock or one that cannot be made (the folder
    // is gone) keeps the worker waiting, and says so.
    using State = Files::FolderLock::State;
    bool busy = false;
    QString told;
    bool byTidy = false;
    while (!isCancelled() && Files::tryLockBesideTidy(lock, &byTidy) != State::held) {
        if (byTidy) {
            // The tidy of this program's list, which ends soon: no other
            // server of the folder, nothing to tell.
            pause(20);
            continue;
        }
        busy = true;
        int why = 0;
        switch (lock.state()) {
        case State::heldElsewhere:
            why = lock.refusal() == Files::Refusal::notOwned ? lockOfAnotherUser
                                                             : lockHeldElsewhere;
            break;
        case State::notAFile:
            why = lockNotAFile;
            break;
        case State::cannotCreate:
            why = lockCannotBeMade;
            break;
        default:
            break;
        }
        const QString now = QString::number(why) + QLatin1Char('/') + lock.holder() +
                            QLatin1Char('/') + QString::number(lock.errorCode());
        if (now != told) {
            if (why == 0)
                emit inputFolderBusy(true);
            else
                emit inputFolderLockBlocked(why, lock.path(), lock.holder(), lock.errorCode());
            told = now;
        }
        pause(250);
    }
    if (isCancelled())
        return;
    if (busy)
        emit inputFolderBusy(false);
    // What a killed run of this hot folder left: its hidden temporaries, and
    // the sources it had taken to file them.
    QStringList ignored;
    QList<Files::SourceNotFiled> notFiled;
    Files::removeLeftovers(inputFolderPath, {processedFolderPath, doneFolderPath, errorFolderPath},
                           &ignored, &notFiled);
    // Told once, with the first of them: the records are left alone.
    if (!ignored.isEmpty())
        emit recordsIgnored(ignored.first(), ignored.size());
    // Sources whose result stands but that the done folder still refuses:
    // not converted again, passed over while they are unchanged, and tried
    // again at the next start.
    for (const Files::SourceNotFiled &source : qAsConst(notFiled)) {
        emit progress(0.0);
        emit processing(source.name);
        emit error(source.name);
        emit failedBecause(source.name, writeFailure(source.errorCode, doneFolderPath),
                           doneFolderPath);
        skipWhileUnchanged(source.name);
    }
    // Holds the program's metadata tools while the hot folder runs; the
    // first holder removes what a killed program's tools left.
    if (!m_tool)
        m_tool.reset(new Files::MetadataTool(m_metadataProgram, m_temporaryTag));
}

QList<Files::ListedFile> kVR_Tarvel_HotfolderWorker::findStableFiles()
{
    QStringList unnamed;
    QList<Files::ListedFile> firstOthers;
    const QList<Files::ListedFile> first =
        Files::listFolder(inputFolderPath, &unnamed, &firstOthers);
    reportUnnamed(unnamed);
    if (m_passHook)
        m_passHook();
    if (first.isEmpty() && firstOthers.isEmpty())
        return {};
    pause(500);
    if (isCancelled())
        return {};
    QList<Files::ListedFile> secondOthers;
    QList<Files::ListedFile> second = Files::listFolder(inputFolderPath, nullptr, &secondOthers);
    fileOthers(firstOthers, secondOthers);
    leaveOutWaiting(&second);
    noteEmptyFiles(first, second);
    // As the second listing saw them: a file is processed only while it is
    // still that one.
    const QHash<QString, int> secondAt = Files::indexByName(second);
    QList<Files::ListedFile> stable;
    for (const QString &name : Files::stableFiles(first, second))
        stable.append(second.at(secondAt.value(name)));
    return stable;
}

void kVR_Tarvel_HotfolderWorker::fileOthers(const QList<Files::ListedFile> &first,
                                            const QList<Files::ListedFile> &second)
{
    QHash<QString, Files::ListedFile> left;
    const QHash<QString, int> firstAt = Files::indexByName(first);
    for (const Files::ListedFile &entry : second) {
        if (isCancelled())
            return;
        const auto at = firstAt.constFind(entry.name);
        if (at == firstAt.constEnd() || first.at(*at).inode != entry.inode ||
            first.at(*at).device != entry.device)
            continue;
        // One that could not be filed waits while it stays as it was.
        const auto waiting = m_othersLeft.constFind(entry.name);
        if (waiting != m_othersLeft.constEnd() && Files::sameFile(*waiting, entry)) {
            left.insert(entry.name, entry);
            continue;
        }
        const QString path = inputFolderPath + QLatin1Char('/') + entry.name;
        const QString folder = errorFolderPath.isEmpty() ? doneFolderPath : errorFolderPath;
        emit progress(0.0);
        emit processing(entry.name);
        emit error(entry.name);
        emit notConverted(entry.name, entry.kind == Files::ListedFile::link ? isLink : notAFile);
        int code = ENOENT;
        bool filed = false;
        for (int attempt = 0; attempt < 8 && !folder.isEmpty() && !filed; ++attempt) {
            const QString target = Files::uniquePath(folder + QLatin1Char('/') + entry.name);
            if (target.isEmpty()) {
                code = ENAMETOOLONG;
                break;
            }
            filed = Files::moveEntryNoReplace(path, target);
            code = errno;
            if (!filed && code != EEXIST)
                break;
        }
        if (filed) {
            Files::syncPath(folder);
        } else if (Files::pathExists(path)) {
            emit failedBecause(entry.name, code, folder);
            left.insert(entry.name, entry);
        }
    }
    m_othersLeft = left;
}

void kVR_Tarvel_HotfolderWorker::noteEmptyFiles(const QList<Files::ListedFile> &first,
                                                const QList<Files::ListedFile> &second)
{
    const QHash<QString, int> firstAt = Files::indexByName(first);
    for (const Files::ListedFile &now : second) {
        if (now.size != 0 || m_failures.contains(now.name))
            continue;
        const auto at = firstAt.constFind(now.name);
        if (at == firstAt.constEnd() || !Files::sameFile(first.at(*at), now))
            continue;
        Failure failure;
        failure.file = now;
        failure.reason = emptyFile;
        failure.since.start();
        m_failures.insert(now.name, failure);
    }
}

int kVR_Tarvel_HotfolderWorker::unreadableReason(const QString &name)
{
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix.isEmpty())
        return noSuffix;
    // Every other suffix goes to the camera-raw reader.
    static const QStringList read = QStringLiteral("hdr pdf aix ase bmp jpg jpeg png tif tiff")
                                        .split(QLatin1Char(' '));
    return read.contains(suffix) ? 0 : unknownSuffix;
}

void kVR_Tarvel_HotfolderWorker::leaveOutWaiting(QList<Files::ListedFile> *listing)
{
    // Sources that could not be moved, or that failed, wait while they are
    // unchanged; a changed one is a new file. Those waiting leave the
    // listing together at the end: each is found by its name.
    const QHash<QString, int> listedAt = Files::indexByName(*listing);
    QVector<bool> waits(listing->size(), false);
    const auto stillWaiting = [&](const QString &name, Files::ListedFile &then) {
        const auto at = listedAt.constFind(name);
        if (at == listedAt.constEnd() || waits.at(*at) ||
            !Files::unchangedFile(inputFolderPath + QLatin1Char('/') + name, listing->at(*at),
                                  &then, m_cancel.get()))
            return false;
        waits[*at] = true;
        return true;
    };
    for (auto it = m_skipped.begin(); it != m_skipped.end();)
        it = stillWaiting(it.key(), *it) ? std::next(it) : m_skipped.erase(it);
    for (auto it = m_failures.begin(); it != m_failures.end();) {
        if (stillWaiting(it.key(), it->file)) {
            ++it;
        } else {
            // A failed file that changed is not filed as failed (an empty
            // one that fills is just a file being written).
            const QString name = it.key();
            const bool wasEmpty = it->reason == emptyFile;
            it = m_failures.erase(it);
            if (!wasEmpty)
                reportChanged(name);
        }
    }
    int kept = 0;
    for (int i = 0; i < listing->size(); ++i) {
        if (!waits.at(i))
            (*listing)[kept++] = listing->at(i);
    }
    listing->erase(listing->begin() + kept, listing->end());
}

void kVR_Tarvel_HotfolderWorker::fileFailures()
{
    for (auto it = m_failures.begin(); it != m_failures.end() && !isCancelled();) {
        const QString name = it.key();
        if (!Files::unchangedFile(inputFolderPath + QLatin1Char('/') + name, &it->file,
                                  m_cancel.get())) {
            const bool wasEmpty = it->reason == emptyFile;
            it = m_failures.erase(it);
            if (!wasEmpty)
                reportChanged(name);
        } else if (it->since.elapsed() >= (it->mayGrow ? m_growingQuietMs : m_failureQuietMs)) {
            const Failure failure = *it;
            it = m_failures.erase(it);
            fileAsFailed(name, failure);
        } else {
            ++it;
        }
    }
}

void kVR_Tarvel_HotfolderWorker::reportChanged(const QString &name)
{
    emit progress(0.0);
    if (Files::pathExists(inputFolderPath + QLatin1Char('/') + name))
        emit changedMeanwhile(name);
    else
        emit gone(name);
}

void kVR_Tarvel_HotfolderWorker::reportUnnamed(const QStringList &names)
{
    for (const QString &name : names) {
        if (!m_unnamed.contains(name))
            emit nameNotUsable(name);
    }
    m_unnamed = names;
}

Files::TakeResult kVR_Tarvel_HotfolderWorker::takeSource(const QString &name,
                                                         const Files::ListedFile &recorded,
                                                         QString *takenPath)
{
    const QString source = inputFolderPath + QLatin1Char('/') + name;
    std::function<void()> checked;
    if (m_filingHook)
        checked = [this, &source] { m_filingHook(FilingStage::checked, source); };
    // Always with a record: a run killed at any later step leaves what it
    // had reached.
    m_record.name = name;
    if (m_record.sourceDigest.isEmpty()) {
        m_record.sourceDigest = recorded.digest;
        m_record.sourceSize = recorded.digest.isEmpty() ? -1 : recorded.size;
    }
    return Files::takeFile(source, recorded, m_temporaryTag, takenPath, checked, &m_record,
                           m_cancel.get());
}

bool kVR_Tarvel_HotfolderWorker::fileTaken(const QString &takenPath, const QString &name,
                                           const QString &folder, QString *backName,
                                           int *errorCode)
{
    const QString source = inputFolderPath + QLatin1Char('/') + name;
    std::function<void()> copied;
    std::function<void()> copying;
    if (m_filingHook) {
        copied = [this, &source] { m_filingHook(FilingStage::copied, source); };
        copying = [this, &source] { m_filingHook(FilingStage::copying, source); };
    }
    // The copy's name is in the record before the copy has it: a run killed
    // after that removes the taken file instead of putting it back.
    const QString record = Files::recordPathOf(takenPath);
    const auto naming = [this, &record](const QString &copy) {
        m_record.copy = copy;
        return Files::rewriteRecord(record, m_record);
    };
    // The name may be taken between the choice and the move: the next one.
    *errorCode = ENOENT;
    for (int attempt = 0; attempt < 8 && !folder.isEmpty(); ++attempt) {
        const QString wanted = folder + QLatin1Char('/') + name;
        const QString target = freeName(wanted);
        if (target.isEmpty()) {
            // Every name is taken, or a numbered one cannot be made.
            *errorCode = Files::pathExists(wanted) ? EEXIST : ENAMETOOLONG;
            break;
        }
        // A copy across file systems ends at a cancel, the source put back.
        // No more than a source may hold is copied: a larger one is filed
        // by rename only.
        if (Files::moveNoReplace(takenPath, target, m_temporaryTag, copied, m_cancel.get(),
                                 copying, naming, sourceBudget())) {
            Files::forgetTaken(takenPath);
            Files::syncPath(folder);
            return true;
        }
        *errorCode = errno;
        if (errno != EEXIST)
            break;
    }
    // A source whose result was committed keeps a record of it: the next
    // start files it, and converts it no second time. One written to while
    // it was copied (EAGAIN) is a new file, which the record would not
    // match: it gets none.
    const bool converted =
        !m_record.result.isEmpty() && !isCancelled() && *errorCode != EAGAIN;
    *backName = QFileInfo(converted ? Files::putBackWithResult(takenPath, source, m_record,
                                                               m_temporaryTag)
                                    : Files::putBack(takenPath, source))
                    .fileName();
    return false;
}

void kVR_Tarvel_HotfolderWorker::fileAsFailed(const QString &name, const Failure &failure)
{
    QString taken;
    m_record = Files::TakenRecord();
    const Files::TakeResult take = takeSource(name, failure.file, &taken);
    if (take == Files::TakeResult::changed) {
        if (failure.reason != emptyFile)
            reportChanged(name);
        return;
    }
    int code = errno;
    if (failure.reason == emptyFile) {
        emit progress(0.0);
        emit processing(name);
    }
    emit error(name);
    if (failure.loadFailure != Image::failureUnknown)
        emit notOpened(name, failure.loadFailure);
    else if (failure.errorCode != 0)
        emit failedBecause(name, failure.errorCode, processedFolderPath);
    else if (failure.reason != 0)
        emit notConverted(name, failure.reason);
    if (take == Files::TakeResult::failed) {
        // It cannot be taken (the input folder refuses the rename, as for a
        // source to convert): it waits while it is unchanged.
        if (!isCancelled())
            emit failedBecause(name, code != 0 ? code : EIO, inputFolderPath);
        skipWhileUnchanged(name);
        return;
    }
    const QString folder = errorFolderPath.isEmpty() ? doneFolderPath : errorFolderPath;
    QString back = name;
    if (!fileTaken(taken, name, folder, &back, &code)) {
        if (code == EAGAIN && !isCancelled()) {
            // Written to while it was copied into the other disk: a copy
            // that went on. It stays, and is taken again as a new file.
            reportChanged(back);
            return;
        }
        if (!isCancelled())
            reportNotFiled(name, back, code, folder);
        skipWhileUnchanged(back);
    }
}

void kVR_Tarvel_HotfolderWorker::reportNotFiled(const QString &name, const QString &back,
                                                int code, const QString &folder)
{
    // A file gone from under its taken name is no fault of the folder: it
    // names none.
    if (back.isEmpty() && code == ENOENT)
        emit failedBecause(name, code, QString());
    else
        emit failedBecause(name, writeFailure(code, folder), folder);
}

QString kVR_Tarvel_HotfolderWorker::freeName(const QString &path)
{
    // The numbers below the one kept were all taken when they were looked
    // at in this pass: many files given one name look at each number once.
    // The name found is looked at again next time, since it may stay free
    // (its file failed), and then it is given again.
    int &taken = m_takenNumbers[path];
    int next = taken;
    const QString free = Files::uniquePath(path, &next);
    taken = free.isEmpty() ? next : next - 1;
    return free;
}

void kVR_Tarvel_HotfolderWorker::skipWhileUnchanged(const QString &name)
{
    const QString path = inputFolderPath + QLatin1Char('/') + name;
    Files::ListedFile now;
    if (Files::statFile(path, &now)) {
        // Read no further than a source may hold: a larger file (or one
        // whose read was cancelled) waits while it stays as statted.
        now.digest = Files::contentDigest(path, m_cancel.get(), sourceBudget());
        m_skipped.insert(name, now);
    }
}

void kVR_Tarvel_HotfolderWorker::processFile(const Files::ListedFile &stable)
{
    const QString &name = stable.name;
    const QString source = inputFolderPath + QLatin1Char('/') + name;
    // The file must still be the one the listing found stable: written to,
    // retimed or replaced since, it is a new file, taken once it is stable.
    // Looked at by its name alone: a folder of many files costs each of
    // them one look, not a listing of all. Not sameFile: the change time is
    // left out, as the listings leave it out, so that a change of metadata
    // alone (an extended attribute a sync tool keeps setting) does not hold
    // the file back; the conversion tells its content.
    Files::ListedFile now;
    if (!Files::listedFile(inputFolderPath, name, &now) || now.device != stable.device ||
        now.inode != stable.inode || now.size != stable.size ||
        now.modified != stable.modified)
        return;

    emit progress(0.0);
    emit processing(name);
    const QString wanted = Files::tiffTargetPath(processedFolderPath + QLatin1Char('/') + name);
    const QString target = freeName(wanted);
    Files::ListedFile taken = now;
    m_loadFailure = Image::failureUnknown;
    QString written;
    // The source is taken right before its result is committed, with a
    // record of the result: a run killed after the commit files the source
    // at its next start instead of converting it again.
    QString takenPath;
    Files::TakeResult take = Files::TakeResult::failed;
    bool tried = false;
    int takeError = 0;
    m_record = Files::TakenRecord();
    m_beforeCommit = [&](const QString &temporary, const QString &resultName) {
        // Stopped: no result, the source stays.
        Files::ListedFile result;
        if (isCancelled() || !Files::statFile(temporary, &result))
            return false;
        m_record.result = resultName;
        m_record.resultSize = result.size;
        m_record.resultIdentity = Files::fileIdentity(result);
        if (m_record.resultDigest.isEmpty()) {
            // What tells the result after a rename or a remount that
            // changes its identity.
            m_record.resultDigest = Files::contentDigest(temporary, m_cancel.get());
            if (m_record.resultDigest.isEmpty())
                return false;
        }
        if (!takenPath.isEmpty()) {
            // Best effort: a record left with the first name only files the
            // source again at a restart.
            Files::rewriteRecord(Files::recordPathOf(takenPath), m_record);
            return true;
        }
        if (tried)
            return false;
        tried = true;
        take = takeSource(name, taken, &takenPath);
        if (take == Files::TakeResult::failed)
            takeError = errno != 0 ? errno : EIO;
        // Only a taken source gets a result: a source that is not the file
        // converted any more (renamed over, rewritten) is a new file, taken
        // again later; one that cannot be taken stays, without a result.
        return take == Files::TakeResult::taken;
    };
    const Outcome outcome =
        target.isEmpty() ? Outcome::failed : convert(source, wanted, target, &written, &taken);
    m_beforeCommit = nullptr;
    if (outcome != Outcome::converted && !takenPath.isEmpty()) {
        // Taken, but no result committed: back under its name, still the
        // file converted whatever time or number its file system gave it.
        if (Files::putBack(takenPath, source) == source)
            Files::sameContentAfterRename(source, taken, m_cancel.get(), &taken);
        takenPath.clear();
    }
    if (isCancelled() && outcome != Outcome::converted) {
        emit progress(0.0);
        return;
    }
    if (tried && take == Files::TakeResult::failed) {
        // It cannot be taken (the input folder refuses the rename): no
        // result, and it waits while it is unchanged.
        emit error(name);
        emit failedBecause(name, takeError, inputFolderPath);
        skipWhileUnchanged(name);
        return;
    }
    if ((tried && take == Files::TakeResult::changed) || outcome == Outcome::sourceChanged) {
        // A new file now: taken again once it is stable.
        reportChanged(name);
        return;
    }
    if (outcome == Outcome::converted) {
        Files::ListedFile result;
        Files::statFile(written, &result);
        // The source was taken before the commit (it was then still the
        // file converted).
        int code = EIO;
        if (m_filingHook)
            m_filingHook(FilingStage::committed, source);
        QString back = name;
        if (fileTaken(takenPath, name, doneFolderPath, &back, &code)) {
            // The row shows the file as complete.
            emit progress(1.0);
            emit succeeded(name);
            if (m_embeddedProfileUnused)
                emit embeddedProfileNotUsed(name);
            if (m_metadataFailed)
                emit metadataNotCopied(name);
        } else if (isCancelled()) {
            // Stopped while the source was copied to the done folder: it is
            // back, unconverted, and its result goes (while it is the file
            // written), so that it is converted once when it is taken again.
            Files::ListedFile now;
            if (Files::statFile(written, &now) && Files::sameFile(now, result))
                QFile::remove(written);
            emit progress(0.0);
        } else if (code == EAGAIN) {
            // Written to while it was copied into the other disk: the result
            // is the conversion of the file as it was, and stays; the file
            // is taken again as a new one.
            reportChanged(back);
        } else {
            // The result stays; the source is not converted again while it
            // is unchanged.
            emit error(name);
            reportNotFiled(name, back, code, doneFolderPath);
            skipWhileUnchanged(back);
        }
        return;
    }
    if (outcome == Outcome::cancelled || isCancelled()) {
        emit progress(0.0);
        return;
    }
    // A file that changes after it was taken failed through no fault of its
    // own (a copy still being written): it is taken again as a new file.
    // One that stays unchanged is filed as failed after a while.
    if (!Files::unchangedFile(source, &taken, m_cancel.get())) {
        if (isCancelled()) {
            emit progress(0.0);
            return;
        }
        reportChanged(name);
        return;
    }
    Failure failure;
    failure.file = taken;
    failure.file.name = name;
    failure.loadFailure = m_loadFailure;
    // A name that tells no kind the program reads says more than what the
    // camera-raw reader, which such names reach, found in the file.
    const int kind = unreadableReason(name);
    if (kind != 0 && m_loadFailure != Image::failureTooLarge &&
        m_loadFailure != Image::failureNotRegularFile) {
        failure.reason = kind;
        failure.loadFailure = Image::failureUnknown;
    }
    // No result name could be made: the name is too long for a numbered
    // one, or every name is taken.
    if (target.isEmpty())
        failure.errorCode = Files::pathExists(Files::tiffTargetPath(
                                processedFolderPath + QLatin1Char('/') + name))
                                ? EEXIST
                                : ENAMETOOLONG;
    else if (m_writeError != 0)
        failure.errorCode = m_writeError;
    else if (failure.loadFailure == Image::failureUnknown && failure.reason == 0)
        failure.reason = m_loaded ? notConvertible : unreadableData;
    // Data cut short, or of no kind, may be a copy that paused: while the
    // file was written to within the longer quiet time it may still grow,
    // and waits that long unchanged before it is filed as failed.
    const bool cut = failure.loadFailure == Image::failureDamaged ||
                     (failure.reason == unreadableData && !m_loaded);
    failure.mayGrow = cut && QDateTime::currentMSecsSinceEpoch() - modifiedMs(taken) <
                                 qint64(m_growingQuietMs);
    failure.since.start();
    m_failures.insert(name, failure);
    if (m_filingHook)
        m_filingHook(FilingStage::waitingAsFailed, source);
}

std::unique_ptr<Image> kVR_Tarvel_HotfolderWorker::loadSourceImage(int fd, const QString &path)
{
    std::unique_ptr<Image> image(new Image);
    image->cancelQuery = &kVR_Tarvel_HotfolderWorker::cancelCallback;
    image->progressCallback = &kVR_Tarvel_HotfolderWorker::progressCallback;
    image->userPointer = this;
    image->progressScale = 1.0;
    image->secondScale = 1.0;

    const bool gated = rawGateNeeded(path);
    if (gated && !acquireRawGate(m_cancel.get()))
        return nullptr;
    const int result = image->load(fd, path);
    if (gated)
        releaseRawGate();

    image->cancelQuery = nullptr;
    image->progressCallback = nullptr;
    image->userPointer = nullptr;
    image->progressScale = 1.0;
    image->secondScale = 1.0;
    if (result != Image::loadDone)
        m_loadFailure = image->loadFailure;
    if (result != Image::loadDone || isCancelled())
        return nullptr;
    return image;
}

bool kVR_Tarvel_HotfolderWorker::convertFile(const QString &sourcePath, const QString &targetPath,
                                             QString *writtenPath)
{
    // Not in a pass: the numbers of targetPath found taken by an earlier
    // call may have been freed since.
    m_takenNumbers.remove(targetPath);
    Files::ListedFile taken;
    return convert(sourcePath, targetPath, targetPath, writtenPath, &taken) ==
           Outcome::converted;
}

kVR_Tarvel_HotfolderWorker::Outcome
kVR_Tarvel_HotfolderWorker::convert(const QString &sourcePath, const QString &wantedPath,
                                    const QString &targetPath, QString *writtenPath,
                                    Files::ListedFile *taken)
{
    m_metadataFailed = false;
    m_embeddedProfileUnused = false;
    m_loadFailure = Image::failureUnknown;
    m_writeError = 0;
    m_loaded = false;
    // The source is opened once, never through a link, and everything of
    // it is read from that descriptor: its digest, the loader, the metadata
    // tool and the check after the conversion. A link put in its place
    // meanwhile is never read.
    OpenSource source;
    Files::Refusal refusal = Files::Refusal::none;
    source.fd = Files::openPlainFile(sourcePath, false, -1, &refusal);
    if (source.fd < 0 && refusal == Files::Refusal::unreadable) {
        m_loadFailure = Image::failureUnreadable;
        return Outcome::failed;
    }
    // Gone, or something else at its name now (a link, a pipe): a new entry.
    if (source.fd < 0 || !Files::statOpenFile(source.fd, taken))
        return Outcome::sourceChanged;
    // The content read, known by its digest: a change of the file's
    // metadata alone (a chmod, an extended attribute a sync tool writes)
    // sets its change time but leaves it the file converted.
    // No more is read than the loader would take: a file larger than the
    // pixel budget (and room for its headers and metadata) fails unread.
    Files::DigestFailure why = Files::DigestFailure::none;
    taken->digest = Files::contentDigest(source.fd, m_cancel.get(), sourceBudget(), &why);
    if (why == Files::DigestFailure::cancelled || isCancelled())
        return Outcome::cancelled;
    if (why == Files::DigestFailure::tooLarge) {
        m_loadFailure = Image::failureTooLarge;
        return Outcome::failed;
    }
    Files::ListedFile after;
    if (!Files::statOpenFile(source.fd, &after) || !Files::sameFile(after, *taken))
        return Outcome::sourceChanged;
    // The metadata tool is asked for before the image is loaded, so that it
    // has started by the time the result is written.
    if (!m_tool)
        m_tool.reset(new Files::MetadataTool(m_metadataProgram, m_temporaryTag));
    m_tool->prepare();
    std::unique_ptr<Image> image = loadSourceImage(source.fd, sourcePath);
    if (m_conversionHook)
        m_conversionHook(sourcePath);
    if (!image)
        return isCancelled() ? Outcome::cancelled : Outcome::failed;
    m_loaded = true;
    // The image's own profile, taken as the view takes it; embedded bytes
    // that are none (damaged, a device link, another colour space than the
    // pixels') leave the default profile of the pixels' space, and the row
    // says so where that profile is the one the recipe reads the image in.
    const kVR_Tarvel_ViewGeometry::Classification k = kVR_Tarvel_ViewGeometry::classify(
        int(image->pixels.channels()), image->colorKind,
        image->rawFile,
        imageType == kVR_Tarvel_ImageType::multiChannel);
    const kVR_Tarvel_ImageArrival::SharedProfile embedded =
        kVR_Tarvel_ImageArrival::embeddedProfileOf(*image, k.colorSpace, k.channels);
    m_embeddedProfileUnused = !embedded && !image->iccProfile.isEmpty() &&
                              imageType == kVR_Tarvel_ImageType::embeddedOrDefault;

    const kVR_ColorProfileIF *sourceProfile = embedded.get();
    if (!sourceProfile) {
        const int channels = int(image->pixels.channels());
        if (channels == 3)
            sourceProfile = image->colorKind == Image::kindLab ? labProfile.get()
                                                               : defaultRgbProfile.get();
        else if (channels == 4)
            sourceProfile = defaultCmykProfile.get();
    }
    const Outcome outcome =
        writeTiff(*image, sourceProfile, source.fd, sourcePath, *taken, wantedPath, targetPath,
                  writtenPath);
    return outcome == Outcome::failed && isCancelled() ? Outcome::cancelled : outcome;
}

kVR_Tarvel_HotfolderWorker::Outcome
kVR_Tarvel_HotfolderWorker::writeTiff(Image &image, const kVR_ColorProfileIF *sourceProfile,
                                      int sourceFd, const QString &sourcePath,
                                      const Files::ListedFile &taken,
                                      const QString &wantedPath, const QString &targetPath,
                                      QString *writtenPath)
{
    const Outcome failed = Outcome::failed;
    RawImage &pixels = image.pixels;
    if (pixels.sampleType() == 0 || targetPath.isEmpty())
        return failed;
    const int channels = int(pixels.channels());
    const bool spectral = imageType == kVR_Tarvel_ImageType::spectral;
    // Float samples only mean something as spectra.
    if (pixels.sampleType() == 3 && !spectral)
        return failed;
    if (spectral && spectralInterval(channels) == 0)
        return failed;

    // The effective source profile.
    const kVR_ColorProfileIF *p =
        kVR_Tarvel_sourceProfileFor(imageType, sourceProfile, xyzProfile.get(), imageProfile.get());
    if (!p)
        return failed;

    // The destination and its intent.
    const kVR_ColorProfileIF *destination = nullptr;
    int intent = 0;
    if (useOutputProfile && (outputType == 3 || outputType == 4))
        return failed; // spot colours are not written by a hot folder
    if (useOutputProfile && outputType >= 0 && outputType <= 5) {
        destination = outputProfile.get();
        intent = outputRenderIntent;
    } else if (workProfile) {
        destination = workProfile.get();
        intent = workRenderIntent;
    } else {
        destination = labProfile.get();
        intent = 1;
    }
    if (!destination)
        return failed;

    const kVR_Tarvel_ExportLayout layout = kVR_Tarvel_exportLayout(
        useOutputProfile, outputType, outputProfile ? outputProfile->colorSpace() : 0,
        workProfile ? workProfile->colorSpace() : 0, wantBitDepth, int(pixels.bitsPerSample()));
    std::uint32_t destinationSpace = kVR_Color_sigRgb;
    if (layout.photometric == kVR_Tarvel_photometricCieLab)
        destinationSpace = kVR_Color_sigLab;
    else if (layout.photometric == kVR_Tarvel_photometricSeparated)
        destinationSpace = outputProfile ? outputProfile->colorSpace() : kVR_Color_sigCmyk;
    if (destination->colorSpace() != destinationSpace)
        return failed;
    QByteArray icc;
    if (layout.embeddedProfile == kVR_Tarvel_ExportLayout::outputProfile && outputProfile)
        icc = outputProfile->data();
    else if (layout.embeddedProfile == kVR_Tarvel_ExportLayout::workProfile && workProfile)
        icc = workProfile->data();

    const QString folder = QFileInfo(targetPath).path();
    // The export's writer, with the hot folder's strips and tags; its
    // temporary carries the hot folder's tag and stays until the result is
    // committed (a file never committed is removed with the writer).
    kVR_Tarvel_TiffExportFile file;
    kVR_Tarvel_TiffMoreTags more;
    more.rowsPerStrip = rowsPerStrip;
    more.multiInk = layout.samplesPerPixel > 4 ||
                    (layout.photometric == kVR_Tarvel_photometricSeparated &&
                     layout.samplesPerPixel != 4);
    more.iptc = image.iptcData;
    errno = 0;
    if (!file.open(targetPath, nullptr, m_temporaryTag) ||
        !file.writeTags(layout, pixels.width(), pixels.height(), image.xResolution,
                        image.yResolution, icc, nullptr, more)) {
        m_writeError = writeFailure(errno, folder);
        return failed;
    }

    bool ok = writeStrips(file, image, p, destination, intent, destinationSpace,
                          layout.bitsPerSample, layout.samplesPerPixel);
    if (ok && !isCancelled()) {
        errno = 0;
        // Put on the disk once its metadata are in, below: the metadata
        // tool writes the file anew.
        ok = file.finish(nullptr, false);
        if (!ok)
            m_writeError = writeFailure(errno, folder);
    }
    // Freed before the metadata tool runs: only the result is needed now.
    pixels = RawImage();
    if (!ok)
        return failed;

    const QString temporary = file.temporaryPath();
    // A camera raw's pixels come from the decoder already turned upright:
    // its Orientation would turn them again.
    // The tool reads the source opened, not its name.
    if (!m_tool)
        m_tool.reset(new Files::MetadataTool(m_metadataProgram, m_temporaryTag));
    const Files::ToolResult tool =
        m_tool->copy(sourceFd, sourcePath, temporary, m_metadataTimeout, m_cancel.get(),
                     !image.rawFile);
    if (tool == Files::ToolResult::cancelled || isCancelled())
        return failed;
    // The data reach the disk before the result's name does.
    if (!Files::syncPath(temporary)) {
        m_writeError = writeFailure(errno, folder);
        return failed;
    }
    if (tool != Files::ToolResult::done && tool != Files::ToolResult::missing)
        m_metadataFailed = true; // the result stays, without metadata

    // The pixels and the metadata came from the file opened; it must have
    // stayed the file taken (not rewritten meanwhile), and still have the
    // source's name (not renamed over).
    Files::ListedFile expected = taken;
    if (!Files::unchangedOpenFile(sourceFd, &expected, m_cancel.get()))
        return isCancelled() ? failed : Outcome::sourceChanged;
    expected = taken;
    if (!Files::unchangedFile(sourcePath, &expected, m_cancel.get()))
        return isCancelled() ? failed : Outcome::sourceChanged;

    // The name may have been taken since it was chosen: the next free one
    // of the name wanted, as the pass numbers it.
    QString name = targetPath;
    for (int attempt = 0; attempt < 8 && !name.isEmpty(); ++attempt) {
        bool nameTaken = false;
        if (m_beforeCommit && !m_beforeCommit(temporary, name))
            return Outcome::sourceChanged;
        if (file.commitWithoutReplacing(name, &nameTaken, nullptr)) {
            Files::syncPath(folder);
            if (writtenPath)
                *writtenPath = name;
            return Outcome::converted;
        }
        m_writeError = writeFailure(errno, folder);
        if (!nameTaken)
            break;
        name = freeName(wantedPath);
    }
    return failed;
}

bool kVR_Tarvel_HotfolderWorker::writeStrips(kVR_Tarvel_TiffExportFile &file, Image &image,
                                             const kVR_ColorProfileIF *p,
                                             const kVR_ColorProfileIF *destination,
                                             int destinationIntent,
                                             std::uint32_t destinationSpace, int bits,
                                             int samples)
{
    RawImage &pixels = image.pixels;
    const int width = int(pixels.width());
    const int height = int(pixels.height());
    const int channels = int(pixels.channels());

    // The source: the pixels seen in the profile's colour space, or for a
    // spectral image its XYZ.
    ImagePtr source;
    if (imageType == kVR_Tarvel_ImageType::spectral) {
        source.reset(kVR_Color_createImage(width, height, kVR_Color_sigXyz, 16, 3, 0, false));
        if (!source ||
            !kVR_Tarvel_spectralToXyz(pixels, source.get(), spectralSetup,
                                      [this](int) { return !isCancelled(); }, nullptr) ||
            isCancelled())
            return false;
    } else {
        std::uint32_t space = channels == 3   ? kVR_Color_sigRgb
                              : channels == 4 ? kVR_Color_sigCmyk
                                              : kVR_Color_colorSpaceForChannels(channels);
        if (p->colorSpace() == kVR_Color_sigLab && channels == 3)
            space = kVR_Color_sigLab;
        else
            space = kVR_Tarvel_viewColorSpace(space, p);
        if (space != p->colorSpace())
            return false;
        source.reset(kVR_Tarvel_sourceImage(pixels, space));
        if (!source)
            return false;
    }

    // The matches are made once for the file and serve every strip.
    const int bands = kVR_Tarvel_bandCount(rowsPerStrip, 25);
    const kVR_ColorProfileIF *work = workProfile.get();
    const bool twoSteps = work && work != destination;
    QVector<kVR_Tarvel_ConversionChain::Step> steps;
    if (twoSteps)
        steps = {{p, work, workRenderIntent, false}, {work, destination, destinationIntent, false}};
    else
        steps = {{p, destination, destinationIntent, false}};
    kVR_Tarvel_ConversionChain chain(steps, imageColorTemp, bands);
    if (!chain.isComplete())
        return false;
    ImagePtr working;
    if (twoSteps) {
        working.reset(kVR_Tarvel_workingImage(width, std::min(rowsPerStrip, height),
                                              work->colorSpace()));
        if (!working)
            return false;
    }

    unsigned char *buffer = file.allocateStrip();
    if (!buffer)
        return false;
    bool ok = true;
    for (int y = 0, strip = 0; y < height && ok; y += rowsPerStrip, ++strip) {
        if (isCancelled()) {
            ok = false;
            break;
        }
        const int rows = std::min(rowsPerStrip, height - y);
        const ImagePtr sourceRows(kVR_Tarvel_bandView(source.get(), y, rows));
        const ImagePtr destinationRows(kVR_Color_createImageView(
            buffer, width, rows, destinationSpace, bits, samples, 0, false));
        QVector<kVR_ColorImageIF *> images{sourceRows.get()};
        ImagePtr workingRows;
        if (twoSteps) {
            workingRows.reset(kVR_Tarvel_bandView(working.get(), 0, rows));
            images.append(workingRows.get());
        }
        images.append(destinationRows.get());
        ok = sourceRows && destinationRows && (!twoSteps || workingRows) &&
             chain.run(images, nullptr);
        if (ok && destinationSpace == kVR_Color_sigLab)
            ok = destinationRows->toTiffLab();
        else if (ok && kVR_Color_isMultiChannel(destinationSpace))
            ok = destinationRows->invertChannels(4, -1);
        const std::uint64_t bytes =
            std::uint64_t(samples) * std::uint64_t(bits / 8) * std::uint64_t(rows) *
            std::uint64_t(width);
        if (ok) {
            errno = 0;
            ok = file.writeEncodedStrip(std::uint32_t(strip), buffer, bytes, nullptr);
            if (!ok)
                m_writeError = writeFailure(errno, QFileInfo(file.temporaryPath()).path());
        }
        if (ok)
            emit progress(0.2 + 0.8 * double(y + rows) / double(height));
    }
    return ok && !isCancelled();
}

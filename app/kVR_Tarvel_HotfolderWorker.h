#ifndef KVR_TARVEL_HOTFOLDERWORKER_H
#define KVR_TARVEL_HOTFOLDERWORKER_H

#include "imageview/kVR_Tarvel_ImageParameter.h"
#include "imageview/kVR_Tarvel_WorkerSource.h"

#include "kVR_Tarvel_HotfolderFiles.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>


class Image;
class kVR_Tarvel_TiffExportFile;
class kVR_ColorProfileIF;

// The background worker of one active hot folder. It polls the input
// folder, takes every file whose size and modification time stayed the same
// over half a second, converts it with the hot folder's recipe into an
// uncompressed TIFF in the processed folder and moves the source to the
// done folder (or, when the conversion failed, to the error folder, or the
// done folder when no error folder is set). It runs until it is cancelled.
//
// The result belongs to the file that is filed: the source's identity
// (device, inode, size, modification and change time) is taken before it is
// read, and a source that is no longer that file when its result would be
// committed (renamed over or rewritten meanwhile) gets no result and is not
// moved; it is taken again as a new file. To be filed, the source is first
// taken (renamed to a hidden name of the hot folder in the input folder) and
// the file taken checked again; only that hidden name is moved, copied and
// removed, so a file put at the source's name meanwhile stays where it is.
// A file that fails is filed as failed only once it has stayed that file
// for some seconds more; one whose data are cut short or of no kind and
// that was written to lately for a minute (setQuietTimes): a copy that
// stalls after the file looked stable (network and USB copies do) fails
// half written, and is taken again when the copy goes on. A source whose
// take fails gets no result. Across the worker's own renames a file is
// known by its size and content where its file system gives it a new time
// or number (FAT through FUSE).
//
// Nothing is lost: the result is written to a hidden temporary beside its
// final name, written to disk, given the source's metadata and only then
// renamed, never over an existing file; the source is moved only after
// that, never over an existing file; "succeeded" comes last. A source whose
// move fails stays where it is and is passed over while it is unchanged
// (one whose result was committed with a record of that result, so that
// the next start files it without converting it again); a
// cancelled conversion leaves no result and the source in place. The hidden
// temporaries carry a tag of the hot folder; at its start the worker removes
// those a killed run of it left, and no other file, and puts the sources a
// killed run had taken back under their names.
//
// One worker serves an input folder at a time, of this program or of
// another: the worker holds a lock file in the input folder while it runs
// and, while another holds it, waits without touching the folder
// (inputFolderBusy, or inputFolderLockBlocked for a lock of another host or
// user, something else at the lock's name, or a lock that cannot be made).
// A lock whose owner on this machine was killed is taken over.
//
// Everything in the input folder may have been planted: links and special
// files are never followed or opened but filed into the error folder as
// they are (notConverted), and a source over the pixel budget is refused
// before it is read. A source is taken right before its result is
// committed, with a record of the result, so that a run killed at any step
// of the filing leaves one result (Files::restoreTaken).
//
// Made in the GUI thread (it opens its profiles there), then moved to a
// thread of its own whose started() runs process(). Its owner keeps only the
// shared cancel flag; the worker writes into no memory of its owner.
class kVR_Tarvel_HotfolderWorker : public QObject
{
    Q_OBJECT

public:
    kVR_Tarvel_HotfolderWorker(const kVR_Tarvel_ImageParameter &recipe,
                               const QString &inputFolderPath, const QString &processedFolderPath,
                               const QString &doneFolderPath, const QString &errorFolderPath);
    ~kVR_Tarvel_HotfolderWorker() override;

    // The flag requestCancel() sets; shared with the owner.
    std::shared_ptr<std::atomic<bool>> cancelFlag() const { return m_cancel; }

    // How long a file that failed (or is empty) must stay unchanged before
    // it is filed as failed: failedMs (5 s unless changed before
    // process()); growingMs (60 s) for one whose data are cut short or of
    // no kind and that was written to within that time, since a copy that
    // pauses leaves such a file for a while.
    void setQuietTimes(int failedMs, int growingMs)
    {
        m_failureQuietMs = failedMs;
        m_growingQuietMs = growingMs;
    }

    // Time limit of the metadata tool (60 s unless changed before process()).
    void setMetadataTimeout(int milliseconds) { m_metadataTimeout = milliseconds; }
    // The metadata tool; the program folder's or PATH's exiftool unless
    // changed before process(). An empty path runs no tool.
    void setMetadataProgram(const QString &program) { m_metadataProgram = program; }

    bool isCancelled() const { return m_cancel->load(); }

    // Converts sourcePath into a TIFF that ends up at targetPath, or, should
    // that name have been taken meanwhile, at the next free name; the name
    // used goes to *writtenPath. True when the result is in place.
    bool convertFile(const QString &sourcePath, const QString &targetPath,
                     QString *writtenPath = nullptr);

    // For tests: called in the worker's thread with the source path once the
    // source has been read (or has failed to load), before its result is
    // written. Set before process().
    void setConversionHook(const std::function<void(const QString &)> &hook)
    {
        m_conversionHook = hook;
    }

    // For tests: called in the worker's thread at each polling pass, right
    // after the listing of the input folder that begins it. When that
    // listing found anything, a second one follows half a second later; the
    // files that are the same in both are stable. Set before process().
    void setPassHook(const std::function<void()> &hook) { m_passHook = hook; }

    // Where the filing of a source stands when the filing hook is called:
    // checked by its path, right before it is taken; filed across file
    // systems, before each part of its data is copied (copying), or copied
    // into place, right before the taken source is removed (copied); or,
    // failed, recorded to be filed as failed once it stays unchanged
    // (waitingAsFailed).
    // committed: the result has its final name, the source is taken and
    // not yet filed.
    enum class FilingStage { checked, copying, copied, waitingAsFailed, committed };
    // For tests: called in the worker's thread with the stage and the
    // source's path in the input folder. Set before process().
    void setFilingHook(const std::function<void(FilingStage, const QString &)> &hook)
    {
        m_filingHook = hook;
    }

signals:
    void finished();
    // Of the file in work: 0 when it begins, rising with the loading (to
    // 0.2) and the strips written, 1 once it has succeeded.
    void progress(double progressFraction);
    void processing(QString imageName);
    void succeeded(QString imageName);
    void error(QString imageName);
    // After succeeded: the result is in place, but the metadata tool failed,
    // ran out of time or wrote what did not read back as the result's
    // picture, so the result (as converted) lacks the source's metadata.
    void metadataNotCopied(QString imageName);
    // After succeeded, before metadataNotCopied: the file embeds a profile
    // that is none of its pixels (damaged, a device link, abstract or named
    // colour profile, or one of another colour space), and its pixels were
    // read through the default profile of their colour space.
    void embeddedProfileNotUsed(QString imageName);
    // After error: the file could not be opened as an image, for the reason
    // loadFailure (an Image::LoadFailure other than failureUnknown).
    void notOpened(QString imageName, int loadFailure);
    // The file in work changed before it was filed (after progress 0): it
    // was not filed, and it is taken again as a new file once it is stable.
    void changedMeanwhile(QString imageName);
    // The file in work went away before it was filed (after progress 0).
    void gone(QString imageName);
    // After error: why the file failed or could not be filed, as an errno
    // value (ENAMETOOLONG: its name is too long for the folder; EILSEQ: the
    // folder's file system cannot hold its name; ENOENT: the folder does not
    // exist), in folder (the folder written to, or the input folder for a
    // source that could not be taken; empty, with ENOENT, for a taken source
    // that went away).
    void failedBecause(QString imageName, int errorCode, QString folder);
    // Another worker (of this program or another) serves the input folder,
    // and this one waits for it to end (true); or it has ended (false).
    void inputFolderBusy(bool busy);
    // A file of the input folder whose name this system cannot use (its
    // bytes are not valid in the file names' encoding): it is left alone.
    // Once per file.
    void nameNotUsable(QString shownName);
    // The worker cannot have the input folder's lock at lockPath and serves
    // nothing meanwhile: LockBlock says why; holder names the host of a lock
    // held elsewhere (empty: another user's), code an errno value (a lock
    // that cannot be made). Told again when the reason changes.
    void inputFolderLockBlocked(int why, QString lockPath, QString holder, int code);
    // After error: why the file was filed as failed, a NotConverted reason.
    void notConverted(QString imageName, int reason);
    // The start-up tidy found count records of taken files in the input
    // folder that are none of this program's (a link, a pipe, a folder,
    // another user's or too large a file), the first named firstName: they
    // are left alone, never read or waited on. Once per start.
    void recordsIgnored(QString firstName, int count);

public:
    enum LockBlock { lockHeldElsewhere = 1, lockOfAnotherUser, lockNotAFile, lockCannotBeMade };
    enum NotConverted {
        emptyFile = 1, // the file has no bytes
        noSuffix,      // without a suffix its kind is unknown
        unknownSuffix, // its suffix is none of an image the program reads, and the
                       // camera-raw reader, which such names reach, failed
        isLink,        // a symbolic link: only files are converted
        notAFile,      // a pipe, socket or device
        unreadableData, // its data are of no kind a reader of the program takes
        notConvertible  // read, but its pixels cannot be converted with the recipe
    };

public slots:
    void emitProgress(double progressFraction);
    // The polling loop; returns after a cancel request, with finished().
    void process();
    // Any thread.
    void requestCancel();

private:
    enum class Outcome { converted, failed, cancelled, sourceChanged };

    static bool cancelCallback(void *context);
    static void progressCallback(void *context, double fraction);

    // Sleeps up to ms, ending early on a cancel request.
    void pause(int ms) const;
    // Waits until lock is held (or a cancel request), telling why it
    // waits; then tidies what a killed run left in the folders.
    void holdFolder(kVR_Tarvel_HotfolderFiles::FolderLock &lock);
    // The files of the input folder one check found stable, oldest first,
    // as its second listing saw them.
    QList<kVR_Tarvel_HotfolderFiles::ListedFile> findStableFiles();
    // One file, while it is still the file found stable: convert, then move
    // the source.
    void processFile(const kVR_Tarvel_HotfolderFiles::ListedFile &stable);
    // The image of the file open at fd (named path) or null (failed or
    // cancelled).
    std::unique_ptr<Image> loadSourceImage(int fd, const QString &path);
    // convertFile; *taken receives the source's identity before it was read
    // (left as it is when the source is gone). targetPath is the free name
    // found for wantedPath (freeName), or wantedPath itself.
    Outcome convert(const QString &sourcePath, const QString &wantedPath,
                    const QString &targetPath, QString *writtenPath,
                    kVR_Tarvel_HotfolderFiles::ListedFile *taken);
    // Writes the result of image into a hidden temporary, gives it the
    // metadata and renames it to targetPath or, should that name have been
    // taken meanwhile, the next free name of wantedPath, unless the source
    // is no longer the file taken.
    // The source is open at sourceFd.
    Outcome writeTiff(Image &image, const kVR_ColorProfileIF *sourceProfile, int sourceFd,
                      const QString &sourcePath, const kVR_Tarvel_HotfolderFiles::ListedFile &taken,
                      const QString &wantedPath, const QString &targetPath,
                      QString *writtenPath);
    // Fills the strips of the open TIFF; false on failure or cancel.
    bool writeStrips(kVR_Tarvel_TiffExportFile &file, Image &image, const kVR_ColorProfileIF *sourceProfile,
                     const kVR_ColorProfileIF *destination, int destinationIntent,
                     std::uint32_t destinationSpace, int bits, int samples);
    // failedBecause for a source taken that could not be moved into folder
    // (code, errno) and is back under back (empty: it stays taken).
    void reportNotFiled(const QString &name, const QString &back, int code,
                        const QString &folder);
    // Files::uniquePath of path, passing over the numbered names this pass
    // found taken before.
    QString freeName(const QString &path);
    // A source that could not be moved: passed over while unchanged.
    void skipWhileUnchanged(const QString &name);
    // Files the worker passes over while they stay the file recorded, out
    // of a listing.
    void leaveOutWaiting(QList<kVR_Tarvel_HotfolderFiles::ListedFile> *listing);
    // Files whose conversion failed and that stayed unchanged long enough:
    // filed as failed.
    void fileFailures();
    struct Failure;
    // Takes a failed source and moves it to the error folder (or the done
    // folder).
    void fileAsFailed(const QString &name, const Failure &failure);
    // Links and special entries of the input folder seen in both listings:
    // filed into the error folder as they are, never followed.
    void fileOthers(const QList<kVR_Tarvel_HotfolderFiles::ListedFile> &first,
                    const QList<kVR_Tarvel_HotfolderFiles::ListedFile> &second);
    // Empty files seen in both listings: filed as failed once they stay so.
    void noteEmptyFiles(const QList<kVR_Tarvel_HotfolderFiles::ListedFile> &first,
                        const QList<kVR_Tarvel_HotfolderFiles::ListedFile> &second);
    // Why a file that failed to load with no reason of the loader failed: a
    // NotConverted reason, or 0.
    static int unreadableReason(const QString &name);
    // Takes the source name of the input folder, when it is still the file
    // recorded; Files::TakeResult.
    kVR_Tarvel_HotfolderFiles::TakeResult takeSource(const QString &name,
                                                     const kVR_Tarvel_HotfolderFiles::ListedFile &recorded,
                                                     QString *takenPath);
    // Called with the result's temporary and the name it is to get, right
    // before its commit; false: no commit (the source changed).
    std::function<bool(const QString &, const QString &)> m_beforeCommit;
    // The record of the file taken now (see Files::takeFile).
    kVR_Tarvel_HotfolderFiles::TakenRecord m_record;
    // Moves the taken source of name into folder under name or the next
    // free name; one that cannot be moved goes back to the input folder,
    // under the name *backName receives (empty when it cannot).
    bool fileTaken(const QString &takenPath, const QString &name, const QString &folder,
                   QString *backName, int *errorCode);
    // The file in work changed or went away: progress 0 and
    // changedMeanwhile, or gone.
    void reportChanged(const QString &name);
    // The names of the input folder that cannot be used, told once each.
    void reportUnnamed(const QStringList &names);

    std::shared_ptr<std::atomic<bool>> m_cancel;

    QString inputFolderPath;
    QString processedFolderPath;
    QString doneFolderPath;
    QString errorFolderPath;

    std::unique_ptr<kVR_ColorProfileIF> labProfile;
    std::unique_ptr<kVR_ColorProfileIF> xyzProfile;
    std::unique_ptr<kVR_ColorProfileIF> defaultRgbProfile;
    std::unique_ptr<kVR_ColorProfileIF> defaultCmykProfile;
    std::unique_ptr<kVR_ColorProfileIF> imageProfile;
    std::unique_ptr<kVR_ColorProfileIF> workProfile;
    std::unique_ptr<kVR_ColorProfileIF> outputProfile;

    int wantBitDepth = 0;
    int imageType = 0;
    double imageColorTemp = 5000.0;
    int workRenderIntent = 1;
    bool useOutputProfile = false;
    int outputType = 0;
    int outputRenderIntent = 1;
    kVR_Tarvel_SpectralSetup spectralSetup;

    int m_metadataTimeout = 60000;
    QString m_metadataProgram;
    // The metadata tool: a command of the first file that needs it starts
    // one of the program's tools, shared with the other hot folders.
    std::unique_ptr<kVR_Tarvel_HotfolderFiles::MetadataTool> m_tool;
    std::function<void(const QString &)> m_conversionHook;
    std::function<void(FilingStage, const QString &)> m_filingHook;
    std::function<void()> m_passHook;
    // The tag of this hot folder's temporaries (Files::temporaryTag).
    QString m_temporaryTag;
    // The metadata tool failed on the file converted last.
    bool m_metadataFailed = false;
    // The file converted last embeds bytes that are no profile of its
    // pixels: they were read through the default profile of their space.
    bool m_embeddedProfileUnused = false;
    // Why the file converted last could not be opened (Image::LoadFailure).
    int m_loadFailure = 0;
    // Why its result could not be written (an errno value), or 0.
    int m_writeError = 0;
    // The file converted last was read as an image.
    bool m_loaded = false;
    // How long a failed file must stay unchanged before it is filed as
    // failed (an empty file too); and one that may still grow.
    int m_failureQuietMs = 5000;
    int m_growingQuietMs = 60000;

    // By the path a name is wanted for: how many of its names (itself,
    // then its numbered ones) this pass found taken so far.
    QHash<QString, int> m_takenNumbers;
    // Sources whose move failed, as they were then.
    QHash<QString, kVR_Tarvel_HotfolderFiles::ListedFile> m_skipped;
    // Sources whose conversion failed, as they were when taken, and since
    // when.
    struct Failure
    {
        kVR_Tarvel_HotfolderFiles::ListedFile file;
        QElapsedTimer since;
        int loadFailure = 0; // Image::LoadFailure
        int errorCode = 0;   // errno, when it says why
        int reason = 0;      // NotConverted, when it says why
        // Cut short or of no kind while it was written to lately: a copy
        // that paused, which waits the longer quiet time.
        bool mayGrow = false;
    };
    QHash<QString, Failure> m_failures;
    // The names of the input folder told to be unusable.
    QStringList m_unnamed;
    // Links and special entries that could not be filed, as they were.
    QHash<QString, kVR_Tarvel_HotfolderFiles::ListedFile> m_othersLeft;
};

#endif

#ifndef KVR_TARVEL_HOTFOLDERTAKEN_H
#define KVR_TARVEL_HOTFOLDERTAKEN_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// What a hot folder keeps in its input folder besides the files dropped
// there: the records of the files it took, the folder's lock, and the tidy
// that undoes what a killed run left. Everything in an input folder may
// have been planted by anyone who can write there: each file of it is
// opened without following a link and without blocking, must be a plain
// file (of this user, for records and the lock) and is read only up to a
// limit.
namespace kVR_Tarvel_HotfolderFiles {

// Why a file was not opened by openPlainFile.
enum class Refusal {
    none,
    missing,    // nothing has the name
    link,       // a symbolic link
    notAFile,   // a folder, a pipe, a device or a socket
    notOwned,   // another user's (only where the user's own is wanted)
    tooLarge,   // over the limit
    unreadable  // any other failure (errno tells)
};

// Opens path for reading: never through a symbolic link, never waiting on
// a pipe or device, only a plain file, owned by this user when ownOnly, of
// at most maxBytes (no limit when negative). The descriptor (close it), or
// -1 with why set. size receives the file's size.
int openPlainFile(const QString &path, bool ownOnly, qint64 maxBytes, Refusal *why,
                  qint64 *size = nullptr);

// The whole content of such a file; false with why set when it cannot be
// read.
bool readPlainFile(const QString &path, bool ownOnly, qint64 maxBytes, QByteArray *content,
                   Refusal *why = nullptr);

// Writes all of bytes at fd's offset; false with errno set when it cannot
// (EIO for a write that took nothing).
bool writeAll(int fd, const QByteArray &bytes);

// A hidden name of a hot folder in an input folder: a taken file
// ".<name>.<random>.<tag>.taken" or the record of one ".<random>.<tag>.name".
struct HiddenName
{
    enum Kind { none, taken, record } kind = none;
    QString name;   // of the file taken (taken only; may be cut)
    QString random; // 1 to 8 of [0-9a-z]
    QString tag;
};

// The one parser of those names; kind none for any other name.
HiddenName parseHiddenName(const QString &fileName);

// The record of a taken file: its whole name, and what the worker knew of
// the file when it took it. Written before the file is taken, so that a
// run killed at any step of the filing leaves the next run enough to end
// it with one result.
struct TakenRecord
{
    QString name;            // the whole name of the file taken
    QByteArray sourceDigest; // its content's digest (empty when not read)
    qint64 sourceSize = -1;
    // The result committed for it (a path), with its size, its content's
    // digest and its identity (device, inode and modification time of the
    // file written). Its commit by rename keeps the identity on most file
    // systems; where one changes it (FAT through FUSE dates a renamed file,
    // numbers its files anew when mounted again), the size and the digest
    // tell the result.
    QString result;
    qint64 resultSize = -1;
    QByteArray resultIdentity;
    QByteArray resultDigest;
    // The whole copy of it named in another folder, when it was filed
    // across file systems (a path).
    QString copy;
};

// The record files hold at most this many bytes: room for a whole name and
// two paths as long as a path may be (the result's and the copy's, each
// written in hexadecimal) besides the other fields.
constexpr qint64 maxRecordBytes = 32768;

// The record of taken, ".<random>.<tag>.name" beside it; empty when taken
// is not a taken file's name.
QString recordPathOf(const QString &takenPath);
// The record of random and tag in folder.
QString recordPath(const QString &folder, const QString &random, const QString &tag);

// Writes a record no one else has (exclusively) and puts it on disk; false
// with errno set when it cannot.
bool writeRecord(const QString &path, const TakenRecord &record);
// Writes the record anew over the record at path, which must be this
// user's plain file; false when it is not or cannot be written. The file is
// never truncated (FAT through FUSE refuses that even to the size the file
// has): a record shorter than the one it replaces is followed by NULs up to
// the old length, which the reader passes over.
bool rewriteRecord(const QString &path, const TakenRecord &record);
// The record at path; false when it is no record of this program (a link,
// a pipe, another user's, too large, a name that is not a file's).
bool readRecord(const QString &path, TakenRecord *record);

// Whether fileName is a name takeFile gives with tag; *name receives the
// name of the file taken.
bool isTakenOf(const QString &fileName, const QString &tag, QString *name = nullptr);

// Removes the record of a taken file, if it has one (once the file is
// filed).
void forgetTaken(const QString &takenPath);

// Puts the files of folder that takeFile took with tag (a run that was
// killed while it filed them) back under their names, their whole names
// read from their records, and removes the records left without a file. A
// file whose record says it was filed already goes, once, where it was
// filed instead (see removeLeftovers). A record is a hint, never an order:
// its copy counts only as a plain file in doneFolder or errorFolder, other
// than the taken file, with the taken file's content; its result only as
// the plain file recorded in processedFolder, other than the source. A
// record that names anything else is passed over, and its file goes back
// as if the record said nothing. A record left without a taken file whose
// source was put back beside a result that stands (putBackWithResult)
// files that source into doneFolder, while it is still the file recorded;
// one whose filing fails stays for the next start. With otherTags, files taken under
// another hot folder's tag (this folder's under the path it had before it
// was renamed) go back too, by the name their taken name holds; their
// records are never read. The number put back. One listing of the folder,
// and at most one of the done and error folders: the work grows with the
// number of their files, not with their square.
// ignored, when given, receives the names of the records of tag that are
// none of this program (a link, a pipe, a folder, another user's or too
// large a file): they are left alone.
// A taken file that has a second name (a move through link and unlink,
// where a rename cannot refuse to replace, cut between the two by a kill)
// keeps one: its name in the input folder goes when it is the same file
// (the take or its way back was cut), and the taken name goes when the
// file has a name in doneFolder or errorFolder (its filing was cut), found
// as the same inode or, among the names its filing gives, as the size and
// digest recorded.
// notFiled, when given, receives the sources whose result stands but that
// doneFolder refused meanwhile: they wait in folder, beside the record of
// their result, for the next start.
struct SourceNotFiled
{
    QString name;      // its name in the input folder
    int errorCode = 0; // why the done folder refused it (errno), 0 when unknown
};
int restoreTaken(const QString &folder, const QString &tag, const QString &doneFolder = QString(),
                 bool otherTags = false, QStringList *ignored = nullptr,
                 const QString &errorFolder = QString(),
                 const QString &processedFolder = QString(),
                 QList<SourceNotFiled> *notFiled = nullptr);

// Puts a taken file whose result was committed but which could not be filed
// (its done folder refused it) back at path, or at the next free name, with
// a record of its result beside it, written before the file is back: the
// next start (restoreTaken) files it into the done folder without
// converting it again. The name it got, or empty when it stays taken (with
// its own record, which files it at the next start as well). next: as for
// uniquePath.
QString putBackWithResult(const QString &takenPath, const QString &path,
                          const TakenRecord &record, const QString &tag, int *next = nullptr);

// The lock file that the worker serving inputFolder holds, in that folder:
// one worker, of any program, serves a folder at a time.
QString folderLockPath(const QString &inputFolder);

// The lock of an input folder. Taken without waiting: written whole into a
// hidden temporary beside it and then given the lock's name in one step
// that never replaces a file (never through a link), so that no one sees it
// empty, it holds the process's id, its program's name, the host's name and
// the machine's and boot's ids, one a line. A lock of this user on this
// machine whose process has ended is taken over; so is one of this user
// that is not whole (no id, program or host: cut short by a kill or a power
// loss while an older program wrote it in place) once it is more than a few
// seconds old, and waited for while younger. One of another host is never
// taken over (its process cannot be seen from here). An existing
// lock is read as a plain file of this user of at most a few kilobytes; a
// link, a pipe, a folder, another user's or a larger file there is not
// read and keeps the folder unserved, with the reason.
class FolderLock
{
public:
    enum class State {
        unlocked,
        held,          // by this object
        heldHere,      // by a running process of this machine
        heldElsewhere, // by a process of another host (holder())
        notAFile,      // something else has the lock's name (refusal())
        cannotCreate   // the lock cannot be made (errorCode())
    };

    explicit FolderLock(const QString &inputFolder);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // Tries once; never waits. held on success.
    State tryLock();
    void unlock();

    // Whether the lock this object holds still has its name: not removed,
    // nor its folder removed or renamed.
    bool isStillHeld() const;

    // While the lock is held: removes the temporaries of locks that a killed
    // run left and that could not be removed when it was taken, being too
    // young or held under their native lock (another program's lock being
    // made), once they are old and no one holds them. Nothing is looked at
    // when there were none.
    void removeTemporariesLeft();

    State state() const { return m_state; }
    QString path() const { return m_path; }
    // The host named by a lock held elsewhere.
    QString holder() const { return m_holder; }
    Refusal refusal() const { return m_refusal; }
    int errorCode() const { return m_error; }

private:
    // Notes the age of the youngest lock temporary left (-1: none).
    void noteTemporariesLeft(qint64 youngestAge);

    QString m_path;
    int m_fd = -1;
    // Lock temporaries were left for being young or held, to be looked at again
    // m_temporariesWaitMs after m_temporariesDue started.
    bool m_temporariesLeft = false;
    QElapsedTimer m_temporariesDue;
    qint64 m_temporariesWaitMs = 0;
    State m_state = State::unlocked;
    QString m_holder;
    Refusal m_refusal = Refusal::none;
    int m_error = 0;
    quint64 m_device = 0;
    quint64 m_inode = 0;
};

// What a killed run of the hot folder on inputFolder left: its temporaries
// in the output folders are removed, and the sources it had taken in the
// input folder are put back, or, when their record tells that their result
// stands in the processed folder or their whole copy in the done or error
// folder, filed once (restoreTaken). Only the folder's own records are read.
// Only the holder of the folder's lock may call it. outputFolders: the
// processed, done and error folders. ignored, notFiled: as for restoreTaken.
void removeLeftovers(const QString &inputFolder, const QStringList &outputFolders,
                     QStringList *ignored = nullptr,
                     QList<SourceNotFiled> *notFiled = nullptr);

// removeLeftovers, unless a worker holds the folder's lock now (it has
// done so itself when it started) or the lock cannot be had; never waits.
// Whether it ran.
bool removeLeftoversUnlessServed(const QString &inputFolder, const QStringList &outputFolders);

// lock.tryLock(); *byTidy tells whether the lock met was held by
// removeLeftoversUnlessServed in this process: a short wait of the same
// program, not another server of the folder. It is told by the tidies at
// work on the folder before and after the try, and those that ended
// meanwhile, so a try that meets a tidy's lock let go of since still knows
// it. No try waits for another folder's lock or tidy.
FolderLock::State tryLockBesideTidy(FolderLock &lock, bool *byTidy);

// For tests: the number of records and locks read so far, and the number
// of folder listings of restoreTaken.
quint64 recordsRead();
quint64 takenListings();

// For tests: hook runs in removeLeftoversUnlessServed while the tidy holds
// the folder's lock, before it does its work (none when empty); and the
// number of tries of tryLockBesideTidy so far that met a tidy's lock.
void setTidyHook(const std::function<void()> &hook);
quint64 tidyLocksMet();
// For tests: hook runs in FolderLock::tryLock while a lock is being made,
// before it is written (none when empty).
void setLockHook(const std::function<void()> &hook);
// For tests: the number of lock paths whose tidies and tries are counted
// now (those with a tidy or a try at work).
int tidyPathsKept();

} // namespace kVR_Tarvel_HotfolderFiles

#endif

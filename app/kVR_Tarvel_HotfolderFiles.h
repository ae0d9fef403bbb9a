#ifndef KVR_TARVEL_HOTFOLDERFILES_H
#define KVR_TARVEL_HOTFOLDERFILES_H

#include "kVR_Tarvel_HotfolderTaken.h"
#include "kVR_Tarvel_MetadataToolPool.h"
#include "kVR_Tarvel_TiffStrips.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>


// The file handling of the hot folders: result names, stable files, moves
// that never replace a file, and the metadata tool. A source is only ever
// moved, never replaced or deleted; a result gets its final name only when
// it is complete and never takes the name of an existing file.
namespace kVR_Tarvel_HotfolderFiles {

// The folder of path + "/" + its name without the last suffix + ".tif":
// scan.raw.CR2 gives scan.raw.tif.
QString tiffTargetPath(const QString &path);

// The longest file name, in bytes, of the file systems a hot folder works on.
constexpr int maxNameBytes = 255;
// The last number a name is given (base_9999.suffix).
constexpr int lastNameNumber = 9999;

// The first of folder/base.suffix, folder/base_1.suffix ... base_9999.suffix
// (without the dot when there is no suffix: folder/scan, folder/scan_1) for
// which nothing exists, a dangling link included; empty when all are taken.
// A candidate whose name would pass maxNameBytes has its base cut (at a
// character) to fit; empty when not even one character of it fits. With
// next, the numbers below *next (0: the name itself) are passed over, and
// *next receives the one after the number given: a caller that gives many
// files one name looks at each of its numbers once.
QString uniquePath(const QString &path, int *next = nullptr);

// The names uniquePath tries for one file name, in its order: the name
// itself (0), then base_1.suffix ... base_9999.suffix, each with its base
// cut as uniquePath cuts it. Every search of a file by the names its filing
// gives builds them here.
class NumberedNames
{
public:
    explicit NumberedNames(const QString &fileName);
    // The name of number n (0 to 9999); empty for any other number, and
    // when not even one character of the base fits beside the number and
    // the suffix.
    QString at(int n);

private:
    QString m_base;
    QString m_suffix;
    int m_baseBytes = 0;
    int m_suffixBytes = 0;
    // The base cut to leave room for numbers of each length, once made.
    QString m_cutBases[6];
    bool m_cut[6] = {false, false, false, false, false, false};
};

// Whether anything, a dangling symbolic link included, has this path.
bool pathExists(const QString &path);

// Renames from onto to only when to does not exist; atomic where the file
// system offers it, else through a hard link. False when to exists, the two
// lie on different file systems, or the rename fails.
bool renameNoReplace(const QString &from, const QString &to);

// Moves a file to to without replacing anything. Across file systems: a
// copy read from from into a hidden temporary in to's folder (created
// exclusively, a temporary of the export's writer with tag), written to
// disk and renamed to to without replacing; copied (when set) is called
// then, and only after it from is removed, by its own name and nothing
// else, and only while its size and modification time are still those of
// the copy (else the copy goes again: errno EAGAIN). False (errno EEXIST when to exists; the source untouched, no copy
// left) on failure. A hot folder moves only the hidden names of takeFile,
// which no one else uses.
// A copy across file systems keeps the file's permissions and times where
// the target folder's file system takes them (vfat and exFAT refuse modes
// their mount does not give), as cp does: only the bytes and the final
// rename decide the move. copying (when set) is called before each part of
// the data is copied; a copy that sees cancel set stops there, leaves no
// copy and the source as it was, and fails with errno ECANCELED. naming
// (when set) is called with to once the copy is whole and on disk, right
// before it is renamed to to; the move stops there (no copy left) when it
// returns false. Only a plain file is moved (never what a link names). A
// file of more than maxBytes (no limit when negative) is never copied: the
// move fails with errno EFBIG, before a byte is read.
bool moveNoReplace(const QString &from, const QString &to, const QString &tag = QString(),
                   const std::function<void()> &copied = nullptr,
                   const std::atomic<bool> *cancel = nullptr,
                   const std::function<void()> &copying = nullptr,
                   const std::function<bool(const QString &)> &naming = nullptr,
                   qint64 maxBytes = -1);

// For tests: the bytes moveNoReplace has read to copy, in all threads.
quint64 bytesCopied();

// Moves an entry that is not a plain file (a symbolic link, a pipe) to to
// as it is, without following it and without replacing anything: renamed,
// or across file systems made anew at to (the same link, a new pipe) and
// then removed at from while it is the entry seen. False (errno set) when
// it cannot (a device or socket across file systems: EXDEV).
bool moveEntryNoReplace(const QString &from, const QString &to);

// Writes a file's or a folder's data to disk (fsync).
bool syncPath(const QString &path);

// The tag in the names of the temporaries of the hot folder watching
// inputFolder: "hot" and ten hexadecimal digits of a hash of the folder's
// path. Hot folders on other folders have other tags.
QString temporaryTag(const QString &inputFolder);

// Whether fileName is the name of a temporary with tag: a hidden name
// ending in ".<random>.<tag>.part", or that name with the metadata tool's
// "_exiftool_tmp" after it.
bool isTemporaryOf(const QString &fileName, const QString &tag);

// Removes the plain files of folder that are temporaries with tag (left by
// a run that was killed); nothing else. The number removed.
int removeTemporaries(const QString &folder, const QString &tag);

// One file of a folder listing.
struct ListedFile
{
    QString name;
    qint64 size = 0;
    qint64 modified = 0; // modification time in nanoseconds
    qint64 changed = 0;  // status change time in nanoseconds
    quint64 device = 0;
    quint64 inode = 0;
    // A digest of the content, when it was read (contentDigest).
    QByteArray digest;
    // Not a plain file: a symbolic link (link) or another special entry.
    enum Kind { plain, link, special } kind = plain;
};

// The device, inode and modification time of file as bytes: what a file
// the worker wrote keeps through its commit by rename.
QByteArray fileIdentity(const ListedFile &file);

// Whether a and b are the same file with the same content as far as the
// file system tells: device, inode, size, modification time and change
// time (a rewrite that restores the modification time still sets the
// change time).
bool sameFile(const ListedFile &a, const ListedFile &b);

// Whether the file now (statted at path) is still then: sameFile; or the
// same file (device, inode) with the same size and modification time whose
// content still has the digest then recorded, so that a change of its
// metadata only (a chmod, an extended attribute, a new link) leaves it the
// file it was. Then takes the new change time when its content was read
// again, so that it is read once per change.
// The content is read with cancel (see contentDigest).
bool unchangedFile(const QString &path, const ListedFile &now, ListedFile *then,
                   const std::atomic<bool> *cancel = nullptr);
// The same with the file statted now; false when it is gone.
bool unchangedFile(const QString &path, ListedFile *then,
                   const std::atomic<bool> *cancel = nullptr);

// statFile of the file open at fd; false when it is no plain file.
bool statOpenFile(int fd, ListedFile *file);

// unchangedFile of the file open at fd: the file read, whatever has its
// name now. A digest it reads is limited to the size recorded.
bool unchangedOpenFile(int fd, ListedFile *then, const std::atomic<bool> *cancel = nullptr);

enum class DigestFailure { none, unreadable, tooLarge, cancelled };

// The kinds of content digest: what the worker computes now, a 128-bit
// XXH3 of the content (it tells a file from its own earlier content, which
// is all it is asked for, at a small part of the cost of a cryptographic
// digest); and the SHA-1 of the records of earlier runs, still read.
enum class DigestKind { current, sha1 };
// The kind of a digest computed before (by its length).
DigestKind digestKindOf(const QByteArray &digest);

// A digest of the file's content (of kind); empty when it cannot be read.
// The file is opened as openPlainFile does (no link, no waiting, a plain
// file), refused unread when it has more than maxBytes (no limit when
// negative), and read a megabyte at a time, with cancel looked at before
// each: a cancel stops it at once. why, when set, says why it is empty.
// A digest compared with one computed before is of that one's kind.
QByteArray contentDigest(const QString &path, const std::atomic<bool> *cancel = nullptr,
                         qint64 maxBytes = -1, DigestFailure *why = nullptr,
                         DigestKind kind = DigestKind::current);

// The same of the file open at fd, read from its start (the descriptor's
// offset stays): a plain file, refused unread when it has more than maxBytes.
QByteArray contentDigest(int fd, const std::atomic<bool> *cancel, qint64 maxBytes = -1,
                         DigestFailure *why = nullptr, DigestKind kind = DigestKind::current);

// Whether the content of the file at path (or open at fd) has digest, a
// digest of either kind; false when it cannot be read.
bool hasContentDigest(const QString &path, const QByteArray &digest,
                      const std::atomic<bool> *cancel = nullptr, qint64 maxBytes = -1);
bool hasContentDigest(int fd, const QByteArray &digest, const std::atomic<bool> *cancel,
                      qint64 maxBytes = -1);

// For tests: the bytes contentDigest has read so far, in all threads.
quint64 digestBytesRead();

// The plain, readable, visible files of folder (no folders, no hidden
// files), oldest modification first, ties by name; never through a link.
// The visible names that this system cannot name (their bytes are not
// valid in the file names' encoding) go to unnamed, when set, as best they
// can be shown; the visible entries that are neither files nor folders
// (symbolic links, pipes, sockets, devices) to others, when set, by name.
QList<ListedFile> listFolder(const QString &folder, QStringList *unnamed = nullptr,
                             QList<ListedFile> *others = nullptr);

// The entry listFolder gives for name in folder, looked at alone; false when
// listFolder would give none (gone, hidden, no plain readable file).
bool listedFile(const QString &folder, const QString &name, ListedFile *file);

// For tests: the entries of folders listFolder has looked at so far, in all
// threads.
quint64 entriesListed();

// The positions of files in their list by their names.
QHash<QString, int> indexByName(const QList<ListedFile> &files);

// The names of second, in its order, that are stable: listed in first with
// the same size and modification time, and not empty.
QStringList stableFiles(const QList<ListedFile> &first, const QList<ListedFile> &second);

// The file's size, modification and change time, device and inode now;
// false when it is gone or not a plain file (a link is not followed).
bool statFile(const QString &path, ListedFile *file);

// Whether the file at path, which the worker itself has just renamed there,
// is still then: a plain file of the same size whose device, inode and
// modification time are then's, or, where the file system changes them on
// a rename (FAT through FUSE dates a renamed file), whose content has then's
// digest (an empty file has nothing else to tell). now, when set, receives
// the file as it is at path, with then's digest and name.
bool sameContentAfterRename(const QString &path, const ListedFile &then,
                            const std::atomic<bool> *cancel = nullptr,
                            ListedFile *now = nullptr);

enum class TakeResult { taken, changed, failed };

// Takes the file at path for filing: only while it is still the file
// expected (unchangedFile by its path), it is renamed to a hidden name in its
// folder, ".<name>.<random>.<tag>.taken", and the file taken is checked
// again (sameContentAfterRename: the rename itself sets the change time,
// and on some file systems the time or inode). A file that is not the one expected stays at its name, or
// goes back there without replacing anything (putBack): changed. failed
// when the rename fails (the file stays; errno tells why). checked, when set,
// is called after the check by path, right before the rename.
//
// A name too long to be held whole by the taken name is cut there, and the
// whole name is kept in a record ".<random>.<tag>.name" beside it, written
// to disk before the rename and removed (forgetTaken) once the file is
// filed or back: whenever a run is killed, the taken file can go back under
// its exact name. With record set, the record is written whatever the
// name's length, with what record holds (its name is set here): a killed
// run's record tells the next run what the filing had reached. The check's
// content read (unchangedFile) stops at cancel.
TakeResult takeFile(const QString &path, const ListedFile &expected, const QString &tag,
                    QString *takenPath, const std::function<void()> &checked = nullptr,
                    TakenRecord *record = nullptr, const std::atomic<bool> *cancel = nullptr);

// Renames a taken file back to path, or, when something has that name
// now, to the next free name (uniquePath); never over a file. The name it
// got, or empty when it stays taken. Forgets its record when it is back.
// next: as for uniquePath, for the numbered names.
QString putBack(const QString &takenPath, const QString &path, int *next = nullptr);

// The metadata tool: "exiftool" in the program's folder when it is an
// executable file, else the one on PATH; empty when there is none.
QString exiftoolProgram();

enum class ToolResult { done, failed, timedOut, cancelled, missing };

// The metadata tool as one hot folder uses it: each file is one command to
// one of the program's tools (MetadataToolPool), kept running ("-stay_open
// True -@ -"), one argument a line, so a file costs the tool's work on it,
// not the start of a Perl program. It copies the source's metadata into
// target: its descriptive metadata (IPTC, EXIF, XMP), not the tags that
// describe the source's pixel layout or colour space, and without the
// Orientation unless copyOrientation (a camera raw's decoded pixels are
// already turned upright).
//
// The tool reads the source open at a descriptor of this process, through a
// link of a plain name in the pool's private folder to the descriptor's
// path in /proc: it reads exactly the file opened, whatever has its name
// now, and nothing of the source's name ("%", a leading dash, a line break)
// reaches its arguments. A target whose name holds a line break or carriage
// return (which would split its line) is worked on under a plain hidden
// name of the temporaries with tag in its folder, and renamed back; without
// a tag, or when its folder's path holds one, it is refused (failed). A
// command that takes longer than timeoutMs, or that is running when cancel
// is seen set, ends that tool (killed); so does a tool that answers no
// more. The next command starts one anew. Used in one thread; the pool is
// held while it lives.
//
// A target that is a plain TIFF of strips (kVR_Tarvel_TiffStrips) is never
// given to the tool, and what the tool made replaces it only when it reads
// back as the target's picture (readPicture, samePicture) with the target's
// strips: else the target stays as written (failed), whatever the tool
// answered. The tool rewrites a carrier, a small TIFF with the target's
// tags and one-byte strips (a temporary with tag beside the target, or
// without a tag in the private folder), and the file that replaces the
// target is what the tool made of the carrier, byte for byte, with the
// target's strips appended and its strip tags set to them. A target whose
// carrier the tool refuses, or makes no carrier of, is copied beside it (a temporary with tag), the
// copy rewritten by the tool and, when its strips are the target's byte for
// byte, renamed over the target. The strips are copied with cancel looked
// at before each part: a cancel leaves the target as it was and no copy
// (cancelled). Any other target is rewritten by the tool itself.
class MetadataTool
{
public:
    explicit MetadataTool(const QString &program, const QString &tag = QString());
    ~MetadataTool();
    MetadataTool(const MetadataTool &) = delete;
    MetadataTool &operator=(const MetadataTool &) = delete;

    ToolResult copy(int sourceDescriptor, const QString &sourceName, const QString &target,
                    int timeoutMs, const std::atomic<bool> *cancel, bool copyOrientation = true);
    // Starts a tool of the program when none runs, without waiting for it,
    // so that the tool is ready by the time the caller's result is written.
    // (The start forks this process in the pool's thread; its cost grows with
    // the pages the process holds then, other hot folders' pixels included.)
    void prepare();

    // For tests: the tools started so far in this process, and the process
    // id of the one started last.
    static quint64 started();
    static qint64 lastProcessId();
    // For tests: the bytes of the files given to the tools to rewrite so
    // far, in all threads (a carrier's, or a whole target's).
    static quint64 bytesGiven();
    // For tests: whether targets go through a carrier (on at the start);
    // off, every target is rewritten whole by the tool, in all threads.
    static void setCarrierUsed(bool on);
    // For tests: called before each part of the strips is copied after a
    // carrier, in the copying thread (nullptr: none).
    static void setAssemblyHook(const std::function<void()> &hook);

private:
    // The tool's work on the target at targetPath, through a carrier where
    // it takes one, else on a copy, or on the file itself when it is no
    // TIFF of strips.
    ToolResult rewrite(const QString &opened, const QString &sourceName,
                       const QString &targetPath, int timeoutMs,
                       const std::atomic<bool> *cancel, bool copyOrientation);
    // rewrite through a carrier of the target open at in; *taken false when
    // the target is left for a copy (nothing done to it).
    ToolResult throughCarrier(const QString &opened, const QString &sourceName,
                              const QString &targetPath, int in,
                              const kVR_Tarvel_TiffStrips::Layout &layout, int timeoutMs,
                              const std::atomic<bool> *cancel, bool copyOrientation,
                              bool *taken);
    // rewrite through a copy of the target open at in.
    ToolResult throughCopy(const QString &opened, const QString &sourceName,
                           const QString &targetPath, int in,
                           const kVR_Tarvel_TiffStrips::Layout &layout, int timeoutMs,
                           const std::atomic<bool> *cancel, bool copyOrientation);
    // One command on the file at targetPath, fit to be an argument line;
    // opened: the source descriptor's path.
    ToolResult run(const QString &opened, const QString &sourceName, const QString &targetPath,
                   int timeoutMs, const std::atomic<bool> *cancel, bool copyOrientation);

    QString m_program;
    QString m_tag;
    MetadataToolPool::Hold m_hold;
};

// One file with a tool of its own: MetadataTool::copy of the plain file at
// source (opened without following a link; a link or special file fails).
ToolResult copyMetadata(const QString &program, const QString &source, const QString &target,
                        int timeoutMs, const std::atomic<bool> *cancel,
                        bool copyOrientation = true);

} // namespace kVR_Tarvel_HotfolderFiles

#endif

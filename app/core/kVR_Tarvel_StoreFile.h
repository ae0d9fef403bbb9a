#ifndef KVR_TARVEL_STOREFILE_H
#define KVR_TARVEL_STOREFILE_H

#include <QByteArray>
#include <QList>
#include <QSettings>
#include <QString>
#include <QStringList>

// The file of the application's settings store: the INI text the settings
// library reads and writes for it, written by this module so that every
// write is checked.
//
// The settings library replaces the file through a temporary file and a
// rename, but does not notice when the last buffered bytes of that temporary
// file could not be written (a full disk): it renames a short file over a
// whole one. The store therefore uses a settings format of its own with the
// same file name and the same INI text: its write function builds the whole
// text, writes it with every write and the total checked, forces it to the
// disk and fails otherwise, so that the library removes the temporary file
// and leaves the old one in place.

// The store's format (extension "conf", case-sensitive keys), registered with
// the settings library on the first call.
QSettings::Format kVR_Tarvel_storeFormat();

// The INI text of map exactly as the settings library writes it for a map
// whose keys it has not read from a file: the section "General" for keys
// without a "/", then the other sections by name, each key of a section by
// name.
QByteArray kVR_Tarvel_storeText(const QSettings::SettingsMap &map);

// Reads INI text as the settings library reads it, in memory. A line that
// cannot be read is skipped and a value whose data cannot be decoded is
// dropped; skippedLines, when given, receives their line numbers. False when
// anything was skipped.
bool kVR_Tarvel_readStoreText(const QByteArray &text, QSettings::SettingsMap *map,
                              QList<int> *skippedLines = nullptr);

// The lines of a store's file that a read skipped.
struct kVR_Tarvel_StoreSkip
{
    QString file;
    QList<int> lines;
};
// The skips of the reads since the last call, each told once.
QList<kVR_Tarvel_StoreSkip> kVR_Tarvel_takeStoreSkips();

// A file as it stands at a path (links followed): enough to tell later
// whether the same file, unchanged, is still there.
struct kVR_Tarvel_FileStamp
{
    bool present = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    // The change time, in nanoseconds.
    qint64 changed = 0;
};
kVR_Tarvel_FileStamp kVR_Tarvel_fileStamp(const QString &path);
// Whether both are the same file (device and inode), present.
bool kVR_Tarvel_sameFile(const kVR_Tarvel_FileStamp &a, const kVR_Tarvel_FileStamp &b);

// What the last write of the store's file in this thread did.
struct kVR_Tarvel_StoreWrite
{
    // Whether the format's write function was called.
    bool called = false;
    // Whether it wrote the whole text to the temporary file and the disk.
    bool ok = false;
    // The errno of the failed write (0 when it succeeded).
    int error = 0;
    // The bytes it wrote.
    qint64 size = 0;
    // The temporary file it wrote, which the settings library then renames
    // into place (not present when the device had no descriptor), and the
    // file in place before it was written.
    kVR_Tarvel_FileStamp written;
    kVR_Tarvel_FileStamp before;
};
// Forgets what the last write did; the next write of this thread is then
// found by kVR_Tarvel_lastStoreWrite().
void kVR_Tarvel_resetStoreWrite();
kVR_Tarvel_StoreWrite kVR_Tarvel_lastStoreWrite();
// Records a write of this thread that was refused before the file was
// opened for the reason error (0: kVR_Tarvel_storeWritesRefused() is the
// reason).
void kVR_Tarvel_noteRefusedStoreWrite(int error = 0);

// The errors of a store refused for the rest of the run, beside the errno
// values of failed writes: the file or its lock is no regular file, or the
// file could not be read whole.
const int kVR_Tarvel_storeNotRegularError = -1;
const int kVR_Tarvel_storeNotReadError = -2;
// The error of a store whose file, once written, was found changed by
// something else (what it holds is not known).
const int kVR_Tarvel_storeChangedError = -3;
// The error of a store whose file was larger than kVR_Tarvel_maxStoreFileSize
// at the start and was not read; writes are refused for the rest of the run.
const int kVR_Tarvel_storeTooLargeError = -4;

// The largest settings or collection file that is read. A stored image takes
// two to three kB, and reading takes about ten times the file's size in
// memory: a file beyond this holds far more than any session stores, and
// is refused before a byte of it is read.
const qint64 kVR_Tarvel_maxStoreFileSize = qint64(256) << 20;

// The errors of a write refused this time only, the next one being tried
// again: a lock of the file is there that this user cannot remove
// (kVR_Tarvel_firstLockNotRemovable), or the lock is held by another program
// that runs and has held it for long (kVR_Tarvel_waitForLockHolder).
const int kVR_Tarvel_storeLockNotRemovableError = -5;
const int kVR_Tarvel_storeLockHeldError = -6;

// Refuses every write of the store's file from now on for the reason error
// (one of the refusal errors above; the first reason stays), so that a store
// that was not read is never written over the file, and nothing is opened
// that may make the program wait. 0 lifts the refusal (a new store over the
// file).
void kVR_Tarvel_refuseStoreWrites(int error);
// The reason writes are refused, 0 while they are not.
int kVR_Tarvel_storeWritesRefused();

// The first of paths that exists (following links) and is not a regular file
// (a FIFO, a device, a folder, a socket), or that is a lock of the settings
// library (named "<file>.lock" or "<lock>.rmlock") and a link leading to
// nothing; empty when there is none. Looked at without opening anything, so
// it never waits.
QString kVR_Tarvel_firstSpecialFile(const QStringList &paths);

// The first of locks that is there and that this user cannot remove: its
// folder cannot be written, or has the sticky bit and neither it nor the
// lock is this user's. The settings library, finding such a lock taken (and,
// left by a program that has ended, stale), would wait for ever to remove
// it. Empty when there is none; looked at without opening anything.
QString kVR_Tarvel_firstLockNotRemovable(const QStringList &locks);

// Waits while a program that may run holds the lock of fileName, as the
// settings library would wait for it: true once the lock is gone, or its
// holder has surely ended (the library then takes it over at once), or it is
// another machine's or this process's, or its note names no process or no
// program (cut short: its writer ended while writing it; taken over once it
// is old). A holder that may run is a process of this machine that runs the
// program its note names, or one whose program cannot be told (a process of
// another user). The library takes a lock that has not changed for 30 s
// for stale even while its holder runs (a save slowed by a hung disk), and
// would then write the file at the same time as that holder, one of the two
// losing its changes: such a lock is waited for only while it has changed
// within the last 20 s, and false is returned once it has not. The lock is
// opened without waiting and read up to a small size; its note is read as
// kVR_Tarvel_removeLeftCopy reads it.
bool kVR_Tarvel_waitForLockHolder(const QString &fileName);

// Why the settings library may not write fileName now, 0 when it may: its
// lock, or the lock that guards the removal of a stale one, is no regular
// file (kVR_Tarvel_storeNotRegularError: opening it could wait for ever),
// cannot be removed by this user (kVR_Tarvel_storeLockNotRemovableError) or
// is held by a program that may run and has held it for long
// (kVR_Tarvel_storeLockHeldError, kVR_Tarvel_waitForLockHolder). lock, when
// given, receives the lock at fault (empty when there is none).
int kVR_Tarvel_lockRefusal(const QString &fileName, QString *lock = nullptr);

// An errno of a failed store (or one of the refusal errors) as the user reads
// it, in the program's language.
QString kVR_Tarvel_storeErrorText(int error);

// The folder a new copy of the file fileName is renamed into: the folder of
// the file its chain of symbolic links ends at, as the settings library's
// save file follows them (the folder of fileName when there are none, or
// too many).
QString kVR_Tarvel_renamedIntoFolder(const QString &fileName);

// A store's file is replaced by a new copy: the settings library writes it
// unnamed (or, where the file system cannot, named at once), names it
// "<file name>.XXXXXX" (six letters) beside the file it replaces once it is
// whole, and renames it over that file, all while it holds the lock file
// "<file>.lock". A program killed before the rename leaves the named copy
// behind, and its lock. So that such a copy can be known for one of ours,
// the write function, once it has written every byte, notes the copy's
// device, inode, size and modification time in the lock it holds (a run
// killed before leaves an unnamed copy, which goes with it); the next
// program to store the file (or, for the settings, to start) removes the
// copy a lock of an ended program notes.

// Notes the copy that device (the save file of a store's file) writes in the
// lock this process holds for it, its buffered bytes written first; nothing
// for another device or when the lock is not this process's regular file.
void kVR_Tarvel_noteStoreCopy(QIODevice &device);

// Removes the named copy beside fileName (in the folder its links lead to)
// that the lock of fileName notes, when that lock is this user's and was
// left by a program of this machine that has ended: only a regular file of
// this user with that device, inode, size and modification time (to the
// nanosecond: an inode given to another file since is not taken for it),
// the name of a copy and no other name, whose status last changed within a
// minute of the lock's last change.
// Nothing when the lock is absent, no regular file, another user's, or its
// holder is not surely ended (a process of that number runs, whatever
// program it runs, or the note names no process or program;
// kVR_Tarvel_waitForLockHolder reads it the same way). The lock is opened
// without waiting and read up to a small size; the folder is read only when
// the lock notes a copy. A left lock found again unchanged (device, inode
// and time of its last change) is not read again.
void kVR_Tarvel_removeLeftCopy(const QString &fileName);

// Forces the folder's entries (a file just renamed into it) to the disk.
// The errno of the failure, 0 on success.
int kVR_Tarvel_syncFolder(const QString &folder);

#endif

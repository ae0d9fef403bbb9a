#ifndef KVR_COLORPROFILECACHE_H
#define KVR_COLORPROFILECACHE_H

#include <QByteArray>
#include <QString>

#include <cstddef>

// Profile files read once while they are unchanged.
//
// The same few profiles (the image, working, output and monitor profiles and
// the defaults) are opened again and again: every status text, every gamut
// view update, every copy and every colour match opens its own. Their bytes
// are kept in a small process-wide cache: a file is known by what the file
// system says of it without opening it (device and inode of the file the
// path leads to, size, modification and change times), so a path whose file
// was rewritten, replaced or touched is read again, and two paths of the
// same file share one entry. A file modified less than two seconds ago is
// read every time until it has settled: some file systems keep times too
// coarse to tell two quick writes of the same size apart.
//
// The cache hands out bytes only; every profile made from them is parsed
// anew and owned by its caller, so a caller that changes its profile (tags,
// temperature) never changes what others get. The bytes themselves are
// shared (implicitly, copy on write) and never change once stored. Any
// thread may call these functions.

// Reads the regular file at path as kVR_Color_readProfileFile does (same
// refusals and the same result), from the cache when the file is unchanged
// since it was read. The bytes are always one version of the file: the file
// is read twice, and the two reads must give the same bytes while what the
// file system says of it stays the same from before the first to after the
// second. A file whose last write began less than a tenth of a second ago is
// read only once that time has passed (a writer that rewrites a file in
// several writes sets its times at each), and the reads of a file modified
// less than two seconds ago are a short pause apart. A read during which the
// file changed is made again, after a pause, at most
// kVR_Color_profileReadAttempts times in all, and when the file changes
// during each of them the read fails (bytes empty): mixed bytes are never
// handed out. The read never waits for another process (no lock, seek into
// the data or sync of the file): it ends within a short, bounded time even
// while a writer is stuck inside a write to the file. (A writer stuck inside
// one write with part of its bytes already written, for longer than that
// tenth of a second, therefore cannot be told from a finished one.) Resource
// paths (":/") are read directly and not kept.
bool kVR_Color_readCachedProfileFile(const QString &path, QByteArray &bytes);

constexpr int kVR_Color_profileReadAttempts = 4;

// The SHA-256 of the bytes: for bytes handed out by the cache it is computed
// once per file version and kept with them; for any other bytes it is
// computed on each call.
QByteArray kVR_Color_profileBytesDigest(const QByteArray &bytes);
// How many digests kVR_Color_profileBytesDigest computed since the process
// started (those it found kept with cached bytes not counted).
std::size_t kVR_Color_profileDigestsComputed();

// The cache holds at most this many files and this many bytes; the least
// recently used goes first, and a file above the byte limit is never kept.
// The count is well above the profiles a usual system installs, so a scan of
// the installed profiles does not push out the profiles in use.
constexpr std::size_t kVR_Color_profileCacheEntries = 512;
constexpr qint64 kVR_Color_profileCacheBytes = qint64(64) * 1024 * 1024;

// Forgets every file (bytes in use stay valid with their users).
void kVR_Color_clearProfileCache();

// How many profile files were read from the disk through the cache since the
// process started, and how many reads the cache answered (for inspection).
std::size_t kVR_Color_profileFilesRead();
std::size_t kVR_Color_profileCacheHits();

// The steps of a read from the disk, for tests that drive a writer against
// it: the hook (null: none) is called at each, in the reading thread.
enum class kVR_ColorProfileReadStep {
    Waiting,         // about to wait for a file written just now to rest
    BeforeFirstRead, // the file's times are taken; the first read follows
    BetweenReads,    // after the first read, before the second
    AfterSecondRead  // before the file's times are taken again
};
typedef void (*kVR_Color_ProfileReadHook)(kVR_ColorProfileReadStep step);
void kVR_Color_setProfileReadHook(kVR_Color_ProfileReadHook hook);

#endif

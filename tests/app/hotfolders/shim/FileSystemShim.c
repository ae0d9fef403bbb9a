/* A preloaded library that makes the local disk behave as the disks of a
 * real drop folder do, for the hot-folder tests that run the worker in a
 * child process. Each behaviour is switched on by an environment variable:
 *
 *   TARVEL_SHIM_DATE_RENAMES=1       a renamed file gets the current time
 *                                    (FAT through FUSE);
 *   TARVEL_SHIM_NO_RENAME_FLAG=1     a rename that must not replace fails
 *                                    with EINVAL, hard links work (NFS);
 *   TARVEL_SHIM_KILL_AFTER_LINK=text the process kills itself right after a
 *                                    hard link whose new name holds text;
 *   TARVEL_SHIM_NO_COLON_UNDER=path  no name with ':' can be made below path
 *                                    (exFAT): EINVAL, or EPERM with
 *   TARVEL_SHIM_NAMES_NOT_PERMITTED=1 (FAT through FUSE);
 *   TARVEL_SHIM_NO_TRUNCATE_UNDER=path a file below path cannot be truncated,
 *                                    not even to its size, nor opened
 *                                    with O_TRUNC (FAT through FUSE):
 *                                    EPERM; a file there opened to be
 *                                    written in place is logged;
 *   TARVEL_SHIM_READ_ONLY_UNDER=path no name can be made below path: EROFS;
 *   TARVEL_SHIM_FULL_UNDER=path      the disk below path is full: a write to
 *                                    a file there (a copy in the kernel
 *                                    too) fails with EPERM (FAT through
 *                                    FUSE), and statvfs there shows no free
 *                                    block;
 *   TARVEL_SHIM_FUSE_UNDER=path      statfs below path tells a disk served
 *                                    through FUSE;
 *   TARVEL_SHIM_NO_FLOCK_UNDER=path  a file or folder below path cannot be
 *                                    locked with flock (a disk without
 *                                    such locks): ENOLCK, or with
 *   TARVEL_SHIM_FLOCK_ERROR=name     ENOSYS, EOPNOTSUPP or EINVAL (network
 *                                    and FUSE disks);
 *   TARVEL_SHIM_STAT_FAILS=paths     stat of one of these paths (one a
 *                                    line) fails with EIO (a folder whose
 *                                    device cannot be told);
 *   TARVEL_SHIM_SWAP=pairs           lines of a path and the replacement
 *                                    put over it: right after the
 *   TARVEL_SHIM_SWAP_AFTER_LOOK=n    n-th look at the path (a stat, lstat
 *                                    or open of it, 1 unless set), the
 *                                    replacement is renamed over it, once
 *                                    (someone who can write the folder
 *                                    swaps the entry between two looks);
 *   TARVEL_SHIM_LOG=file             each behaviour above appends a line to
 *                                    file when it acts ("<what> <path>"), so
 *                                    that a test knows its case was met.
 *
 * A path lies below a folder when it is the folder or within it: "/a/b"
 * is not below "/a/bc".
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

#define FUSE_TYPE 0x65735546

/* Appends "what path" to the log, if there is one; through the kernel
 * directly, so that none of the calls below sees it. errno is kept. */
static void note(const char *what, const char *path)
{
    const char *log = getenv("TARVEL_SHIM_LOG");
    if (!log || !log[0])
        return;
    const int saved = errno;
    char line[4200];
    const int n = snprintf(line, sizeof line, "%s %s\n", what, path ? path : "-");
    const int fd = (int)syscall(SYS_openat, AT_FDCWD, log,
                                O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        if (n > 0)
            syscall(SYS_write, fd, line, (size_t)(n < (int)sizeof line ? n : (int)sizeof line - 1));
        syscall(SYS_close, fd);
    }
    errno = saved;
}

static int on(const char *name)
{
    const char *value = getenv(name);
    return value && value[0] == '1';
}

static void dateRenamed(int dirfd, const char *path)
{
    if (on("TARVEL_SHIM_DATE_RENAMES")) {
        const int saved = errno;
        utimensat(dirfd, path, NULL, AT_SYMLINK_NOFOLLOW);
        errno = saved;
        note("dated", path);
    }
}

static void killAfterLink(const char *newpath)
{
    const char *text = getenv("TARVEL_SHIM_KILL_AFTER_LINK");
    if (text && text[0] && strstr(newpath, text)) {
        note("killed", newpath);
        raise(SIGKILL);
    }
}

/* Whether path is the folder the variable name gives or lies within it. */
static int below(const char *path, const char *name)
{
    const char *under = getenv(name);
    if (!under || !under[0] || !path)
        return 0;
    size_t length = strlen(under);
    while (length > 1 && under[length - 1] == '/')
        --length;
    if (strncmp(path, under, length) != 0)
        return 0;
    return path[length] == '\0' || path[length] == '/' || under[length - 1] == '/';
}

/* Whether the file open at fd lies below the folder name gives; its path
 * in path (of PATH_SIZE bytes), for the log. */
#define PATH_SIZE 4096
static int fdBelow(int fd, const char *name, char *path)
{
    const char *under = getenv(name);
    if (!under || !under[0] || fd < 0)
        return 0;
    const int saved = errno;
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, PATH_SIZE - 1);
    errno = saved;
    if (n <= 0)
        return 0;
    path[n] = '\0';
    return below(path, name);
}

/* Whether a name made at path is one the disk refuses. */
static int refused(const char *path)
{
    if (below(path, "TARVEL_SHIM_READ_ONLY_UNDER")) {
        note("read-only", path);
        errno = EROFS;
        return 1;
    }
    if (!below(path, "TARVEL_SHIM_NO_COLON_UNDER"))
        return 0;
    const char *last = strrchr(path, '/');
    if (!strchr(last ? last + 1 : path, ':'))
        return 0;
    note("name-refused", path);
    errno = on("TARVEL_SHIM_NAMES_NOT_PERMITTED") ? EPERM : EINVAL;
    return 1;
}

/* Whether path is one of the lines of the variable name (at most 16 of
 * at most PATH_SIZE bytes); its index, or -1. */
static int lineIndex(const char *path, const char *name, int step, int offset)
{
    const char *lines = getenv(name);
    if (!lines || !path)
        return -1;
    const size_t length = strlen(path);
    int index = 0;
    for (const char *line = lines; *line; ++index) {
        const char *end = strchr(line, '\n');
        const size_t size = end ? (size_t)(end - line) : strlen(line);
        if (index % step == offset && size == length && strncmp(line, path, size) == 0)
            return index;
        if (!end)
            break;
        line = end + 1;
    }
    return -1;
}

/* The line of the variable name at index into out (PATH_SIZE bytes). */
static int lineAt(const char *name, int index, char *out)
{
    const char *line = getenv(name);
    for (int i = 0; line && i < index; ++i) {
        line = strchr(line, '\n');
        if (line)
            ++line;
    }
    if (!line)
        return 0;
    const char *end = strchr(line, '\n');
    const size_t size = end ? (size_t)(end - line) : strlen(line);
    if (size == 0 || size >= PATH_SIZE)
        return 0;
    memcpy(out, line, size);
    out[size] = '\0';
    return 1;
}

/* A look at path: the swap of TARVEL_SHIM_SWAP after the look it waits for. */
static void looked(const char *path)
{
    static int looks[16];
    const int at = lineIndex(path, "TARVEL_SHIM_SWAP", 2, 0);
    if (at < 0 || at / 2 >= 16)
        return;
    const char *after = getenv("TARVEL_SHIM_SWAP_AFTER_LOOK");
    const int wanted = after && after[0] ? atoi(after) : 1;
    if (++looks[at / 2] != wanted)
        return;
    char replacement[PATH_SIZE];
    if (!lineAt("TARVEL_SHIM_SWAP", at + 1, replacement))
        return;
    const int saved = errno;
    if (syscall(SYS_rename, replacement, path) == 0)
        note("swapped", path);
    errno = saved;
}

/* A stat the disk fails. */
static int statFails(const char *path)
{
    if (lineIndex(path, "TARVEL_SHIM_STAT_FAILS", 1, 0) < 0)
        return 0;
    note("stat-failed", path);
    errno = EIO;
    return 1;
}

#define STAT_SHIM(name, type, fails)                                                           \
    int name(const char *path, struct type *buffer)                                            \
    {                                                                                          \
        static int (*real)(const char *, struct type *);                                       \
        if (!real)                                                                             \
            real = (int (*)(const char *, struct type *))dlsym(RTLD_NEXT, #name);              \
        if (fails && statFails(path))                                                          \
            return -1;                                                                         \
        const int result = real(path, buffer);                                                 \
        looked(path);                                                                          \
        return result;                                                                         \
    }

STAT_SHIM(stat, stat, 1)
STAT_SHIM(stat64, stat64, 1)
STAT_SHIM(lstat, stat, 0)
STAT_SHIM(lstat64, stat64, 0)

#define REAL(type, name, arguments)                                                            \
    static type(*real) arguments;                                                              \
    if (!real)                                                                                 \
        real = (type(*) arguments)dlsym(RTLD_NEXT, name)

/* Whether an open of path with flags truncates a file the disk cannot
 * truncate (EPERM); an open that writes a file there in place is logged. */
static int openTruncates(const char *path, int flags)
{
    if ((flags & O_ACCMODE) == O_RDONLY || (flags & O_EXCL) ||
        !below(path, "TARVEL_SHIM_NO_TRUNCATE_UNDER"))
        return 0;
    const int saved = errno;
    struct stat st;
    const int exists = stat(path, &st) == 0;
    errno = saved;
    if (!exists)
        return 0;
    if (flags & O_TRUNC) {
        note("truncation-refused", path);
        errno = EPERM;
        return 1;
    }
    note("written-in-place", path);
    return 0;
}

/* A truncation the disk refuses. */
static int untruncatable(int fd)
{
    char path[PATH_SIZE];
    if (!fdBelow(fd, "TARVEL_SHIM_NO_TRUNCATE_UNDER", path))
        return 0;
    note("truncation-refused", path);
    errno = EPERM;
    return 1;
}

int ftruncate(int fd, off_t length)
{
    REAL(int, "ftruncate", (int, off_t));
    return untruncatable(fd) ? -1 : real(fd, length);
}

int ftruncate64(int fd, off64_t length)
{
    REAL(int, "ftruncate64", (int, off64_t));
    return untruncatable(fd) ? -1 : real(fd, length);
}

/* A disk without flock's locks. */
int flock(int fd, int operation)
{
    REAL(int, "flock", (int, int));
    char path[PATH_SIZE];
    if (fdBelow(fd, "TARVEL_SHIM_NO_FLOCK_UNDER", path)) {
        note("no-flock", path);
        const char *error = getenv("TARVEL_SHIM_FLOCK_ERROR");
        errno = ENOLCK;
        if (error && strcmp(error, "ENOSYS") == 0)
            errno = ENOSYS;
        else if (error && strcmp(error, "EOPNOTSUPP") == 0)
            errno = EOPNOTSUPP;
        else if (error && strcmp(error, "EINVAL") == 0)
            errno = EINVAL;
        return -1;
    }
    return real(fd, operation);
}

/* A write to a full disk: refused before a byte is written. */
static int full(int fd)
{
    char path[PATH_SIZE];
    if (!fdBelow(fd, "TARVEL_SHIM_FULL_UNDER", path))
        return 0;
    note("full", path);
    errno = EPERM;
    return 1;
}

ssize_t write(int fd, const void *buffer, size_t count)
{
    REAL(ssize_t, "write", (int, const void *, size_t));
    return full(fd) ? -1 : real(fd, buffer, count);
}

ssize_t pwrite(int fd, const void *buffer, size_t count, off_t offset)
{
    REAL(ssize_t, "pwrite", (int, const void *, size_t, off_t));
    return full(fd) ? -1 : real(fd, buffer, count, offset);
}

ssize_t pwrite64(int fd, const void *buffer, size_t count, off64_t offset)
{
    REAL(ssize_t, "pwrite64", (int, const void *, size_t, off64_t));
    return full(fd) ? -1 : real(fd, buffer, count, offset);
}

ssize_t writev(int fd, const struct iovec *vector, int count)
{
    REAL(ssize_t, "writev", (int, const struct iovec *, int));
    return full(fd) ? -1 : real(fd, vector, count);
}

ssize_t copy_file_range(int in, off64_t *inAt, int out, off64_t *outAt, size_t count,
                        unsigned int flags)
{
    REAL(ssize_t, "copy_file_range", (int, off64_t *, int, off64_t *, size_t, unsigned int));
    return full(out) ? -1 : real(in, inAt, out, outAt, count, flags);
}

/* A disk below TARVEL_SHIM_FUSE_UNDER is served through FUSE. */
#define FUSE_TYPED(path, buffer)                                                               \
    if (result == 0 && below(path, "TARVEL_SHIM_FUSE_UNDER")) {                                \
        (buffer)->f_type = FUSE_TYPE;                                                          \
        note("fuse", path);                                                                    \
    }

int statfs(const char *path, struct statfs *buffer)
{
    REAL(int, "statfs", (const char *, struct statfs *));
    const int result = real(path, buffer);
    FUSE_TYPED(path, buffer)
    return result;
}

int statfs64(const char *path, struct statfs64 *buffer)
{
    REAL(int, "statfs64", (const char *, struct statfs64 *));
    const int result = real(path, buffer);
    FUSE_TYPED(path, buffer)
    return result;
}

int statvfs(const char *path, struct statvfs *buffer)
{
    REAL(int, "statvfs", (const char *, struct statvfs *));
    const int result = real(path, buffer);
    if (result == 0 && below(path, "TARVEL_SHIM_FULL_UNDER")) {
        buffer->f_bavail = 0;
        note("no-room", path);
    }
    return result;
}

int statvfs64(const char *path, struct statvfs64 *buffer)
{
    REAL(int, "statvfs64", (const char *, struct statvfs64 *));
    const int result = real(path, buffer);
    if (result == 0 && below(path, "TARVEL_SHIM_FULL_UNDER")) {
        buffer->f_bavail = 0;
        note("no-room", path);
    }
    return result;
}

#define OPEN_SHIM(name, ...)                                                                   \
    {                                                                                          \
        mode_t mode = 0;                                                                       \
        if (flags & (O_CREAT | O_TMPFILE)) {                                                   \
            va_list arguments;                                                                 \
            va_start(arguments, flags);                                                        \
            mode = va_arg(arguments, mode_t);                                                  \
            va_end(arguments);                                                                 \
            if (refused(path))                                                                 \
                return -1;                                                                     \
        }                                                                                      \
        if (openTruncates(path, flags))                                                        \
            return -1;                                                                         \
        static int (*real)();                                                                  \
        if (!real)                                                                             \
            real = (int (*)())dlsym(RTLD_NEXT, name);                                          \
        const int fd = real(__VA_ARGS__, mode);                                                \
        looked(path);                                                                          \
        return fd;                                                                             \
    }

int open(const char *path, int flags, ...) OPEN_SHIM("open", path, flags)
int open64(const char *path, int flags, ...) OPEN_SHIM("open64", path, flags)
int openat(int dirfd, const char *path, int flags, ...) OPEN_SHIM("openat", dirfd, path, flags)
int openat64(int dirfd, const char *path, int flags, ...)
    OPEN_SHIM("openat64", dirfd, path, flags)

int rename(const char *oldpath, const char *newpath)
{
    static int (*real)(const char *, const char *);
    if (!real)
        real = (int (*)(const char *, const char *))dlsym(RTLD_NEXT, "rename");
    if (refused(newpath))
        return -1;
    const int result = real(oldpath, newpath);
    if (result == 0)
        dateRenamed(AT_FDCWD, newpath);
    return result;
}

int renameat(int olddirfd, const char *oldpath, int newdirfd, const char *newpath)
{
    static int (*real)(int, const char *, int, const char *);
    if (!real)
        real = (int (*)(int, const char *, int, const char *))dlsym(RTLD_NEXT, "renameat");
    if (refused(newpath))
        return -1;
    const int result = real(olddirfd, oldpath, newdirfd, newpath);
    if (result == 0)
        dateRenamed(newdirfd, newpath);
    return result;
}

int renameat2(int olddirfd, const char *oldpath, int newdirfd, const char *newpath,
              unsigned int flags)
{
    static int (*real)(int, const char *, int, const char *, unsigned int);
    if (!real)
        real = (int (*)(int, const char *, int, const char *, unsigned int))dlsym(RTLD_NEXT,
                                                                                  "renameat2");
    if (refused(newpath))
        return -1;
    if ((flags & RENAME_NOREPLACE) && on("TARVEL_SHIM_NO_RENAME_FLAG")) {
        note("no-rename-flag", newpath);
        errno = EINVAL;
        return -1;
    }
    const int result = real(olddirfd, oldpath, newdirfd, newpath, flags);
    if (result == 0)
        dateRenamed(newdirfd, newpath);
    return result;
}

int link(const char *oldpath, const char *newpath)
{
    static int (*real)(const char *, const char *);
    if (!real)
        real = (int (*)(const char *, const char *))dlsym(RTLD_NEXT, "link");
    if (refused(newpath))
        return -1;
    const int result = real(oldpath, newpath);
    if (result == 0)
        killAfterLink(newpath);
    return result;
}

int linkat(int olddirfd, const char *oldpath, int newdirfd, const char *newpath, int flags)
{
    static int (*real)(int, const char *, int, const char *, int);
    if (!real)
        real = (int (*)(int, const char *, int, const char *, int))dlsym(RTLD_NEXT, "linkat");
    if (refused(newpath))
        return -1;
    const int result = real(olddirfd, oldpath, newdirfd, newpath, flags);
    if (result == 0)
        killAfterLink(newpath);
    return result;
}

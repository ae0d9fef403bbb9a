/* rename(), fsync(), unlink() and opendir() of the test program, ahead of the C
 * library's: each passes the call on, and goes wrong as the step set for the tests
 * says (StoreStepShim.h); opendir() counts the folder to count. A step's file is
 * known by its folder with its links resolved and its name, whatever path the
 * program reaches it by. */
#define _GNU_SOURCE
#include "StoreStepShim.h"

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Set by the test's thread, read by the writer's: under the lock. */
static pthread_mutex_t stepPathLock = PTHREAD_MUTEX_INITIALIZER;
static char stepPath[4096];
static atomic_int step;
static atomic_int hits;

/* path with the links of its folder resolved, as the file it names is
 * reached through any path (the path itself when its folder cannot be
 * resolved). */
static void resolvedPath(const char *path, char *out, size_t size)
{
    char folder[4096];
    char real[PATH_MAX];
    const char *slash = strrchr(path, '/');
    const size_t folderLength = slash ? (size_t)(slash - path) : 0;
    out[0] = '\0';
    if (slash && folderLength < sizeof folder) {
        memcpy(folder, path, folderLength);
        folder[folderLength] = '\0';
        if (realpath(folderLength ? folder : "/", real)
            && (size_t)snprintf(out, size, "%s%s", strcmp(real, "/") ? real : "", slash) < size)
            return;
    }
    strncpy(out, path, size - 1);
    out[size - 1] = '\0';
}

void tarvel_test_setStoreStep(const char *path, enum tarvel_test_StoreStep newStep)
{
    atomic_store(&step, tarvel_test_storeStepNone);
    pthread_mutex_lock(&stepPathLock);
    if (path[0] != '\0')
        resolvedPath(path, stepPath, sizeof stepPath);
    else
        stepPath[0] = '\0';
    pthread_mutex_unlock(&stepPathLock);
    atomic_store(&hits, 0);
    atomic_store(&step, (int)newStep);
}

int tarvel_test_storeStepHits(void)
{
    return atomic_load(&hits);
}

int rename(const char *oldpath, const char *newpath)
{
    static int (*real)(const char *, const char *);
    if (!real)
        real = (int (*)(const char *, const char *))dlsym(RTLD_NEXT, "rename");
    const int now = atomic_load(&step);
    int onto = 0;
    if (now != tarvel_test_storeStepNone && now != tarvel_test_storeStepFailFolderSync) {
        char resolved[4096];
        resolvedPath(newpath, resolved, sizeof resolved);
        pthread_mutex_lock(&stepPathLock);
        onto = strcmp(resolved, stepPath) == 0;
        pthread_mutex_unlock(&stepPathLock);
    }
    if (onto && now == tarvel_test_storeStepKillAtRename)
        raise(SIGKILL);
    if (onto && now == tarvel_test_storeStepFailRename) {
        atomic_fetch_add(&hits, 1);
        errno = EIO;
        return -1;
    }
    const int result = real(oldpath, newpath);
    if (!onto || result != 0)
        return result;
    const int saved = errno;
    if (now == tarvel_test_storeStepAppendAfterRename) {
        const int fd = open(newpath, O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd >= 0) {
            if (write(fd, "added=elsewhere\n", 16) == 16)
                atomic_fetch_add(&hits, 1);
            close(fd);
        }
    } else if (now == tarvel_test_storeStepRemoveAfterRename) {
        if (unlink(newpath) == 0)
            atomic_fetch_add(&hits, 1);
    } else if (now == tarvel_test_storeStepFifoAfterRename) {
        if (unlink(newpath) == 0 && mkfifo(newpath, 0600) == 0)
            atomic_fetch_add(&hits, 1);
    } else if (now == tarvel_test_storeStepKillAfterRename) {
        raise(SIGKILL);
    }
    errno = saved;
    return result;
}

int fsync(int fd)
{
    static int (*real)(int);
    if (!real)
        real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    struct stat st;
    if (atomic_load(&step) == tarvel_test_storeStepKillAtFileSync && fstat(fd, &st) == 0
        && S_ISREG(st.st_mode))
        raise(SIGKILL);
    if (atomic_load(&step) == tarvel_test_storeStepFailFolderSync && fstat(fd, &st) == 0
        && S_ISDIR(st.st_mode)) {
        atomic_fetch_add(&hits, 1);
        errno = EIO;
        return -1;
    }
    return real(fd);
}

int unlink(const char *path)
{
    static int (*real)(const char *);
    if (!real)
        real = (int (*)(const char *))dlsym(RTLD_NEXT, "unlink");
    if (atomic_load(&step) == tarvel_test_storeStepKillAtUnlinkBeside) {
        char resolved[4096];
        resolvedPath(path, resolved, sizeof resolved);
        pthread_mutex_lock(&stepPathLock);
        const size_t length = strlen(stepPath);
        const int beside =
            length > 0 && strncmp(resolved, stepPath, length) == 0 && resolved[length] == '.';
        pthread_mutex_unlock(&stepPathLock);
        if (beside)
            raise(SIGKILL);
    }
    return real(path);
}

/* Set by the test's thread, read by any: under the lock. */
static pthread_mutex_t countedFolderLock = PTHREAD_MUTEX_INITIALIZER;
static char countedFolder[4096];
static atomic_int folderOpens;

void tarvel_test_countFolderOpens(const char *folder)
{
    pthread_mutex_lock(&countedFolderLock);
    strncpy(countedFolder, folder, sizeof countedFolder - 1);
    countedFolder[sizeof countedFolder - 1] = '\0';
    atomic_store(&folderOpens, 0);
    pthread_mutex_unlock(&countedFolderLock);
}

int tarvel_test_folderOpens(void)
{
    return atomic_load(&folderOpens);
}

DIR *opendir(const char *name)
{
    static DIR *(*real)(const char *);
    if (!real)
        real = (DIR * (*)(const char *)) dlsym(RTLD_NEXT, "opendir");
    pthread_mutex_lock(&countedFolderLock);
    if (countedFolder[0] != '\0' && strcmp(name, countedFolder) == 0)
        atomic_fetch_add(&folderOpens, 1);
    pthread_mutex_unlock(&countedFolderLock);
    return real(name);
}

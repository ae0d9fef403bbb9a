#ifndef TARVEL_TESTS_STORESTEPSHIM_H
#define TARVEL_TESTS_STORESTEPSHIM_H

// Steps of a file's store made to go wrong, for the tests: the test program
// defines rename(), fsync() and unlink() itself (StoreStepShim.c), ahead of the C
// library's, and passes every call on unless a step is set.

#ifdef __cplusplus
extern "C" {
#endif

enum tarvel_test_StoreStep {
    tarvel_test_storeStepNone = 0,
    // A rename onto the file fails (EIO) and renames nothing.
    tarvel_test_storeStepFailRename,
    // Right after a rename onto the file, a line is appended to it.
    tarvel_test_storeStepAppendAfterRename,
    // Right after a rename onto the file, it is removed.
    tarvel_test_storeStepRemoveAfterRename,
    // Forcing any folder to the disk (fsync of a folder) fails (EIO).
    tarvel_test_storeStepFailFolderSync,
    // Right after a rename onto the file, a FIFO takes its place.
    tarvel_test_storeStepFifoAfterRename,
    // Removing a file named after the file (its name, a dot and more) ends
    // the program (SIGKILL) before it removes anything.
    tarvel_test_storeStepKillAtUnlinkBeside,
    // A rename onto the file ends the program (SIGKILL) before it renames
    // anything, as a kill between naming a new copy and renaming it would.
    tarvel_test_storeStepKillAtRename,
    // Forcing a regular file to the disk (fsync) ends the program (SIGKILL)
    // before it forces anything, as a kill before a new copy is whole would.
    tarvel_test_storeStepKillAtFileSync,
    // Right after a rename onto the file, the program ends (SIGKILL), as a
    // kill before the lock is given back would.
    tarvel_test_storeStepKillAfterRename,
};

// Sets the step for the file at path (by whatever path the program reaches
// it); None ends it.
void tarvel_test_setStoreStep(const char *path, enum tarvel_test_StoreStep step);
// How often the step has gone wrong since it was set.
int tarvel_test_storeStepHits(void);
// Counts from now on how often the folder (as the program names it) is
// opened for listing; an empty name counts none.
void tarvel_test_countFolderOpens(const char *folder);
// How often the counted folder has been opened since it was set.
int tarvel_test_folderOpens(void);

#ifdef __cplusplus
}

#include "Watchdog.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <cerrno>
#include <csignal>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

namespace tarvel_test {

// The step for file while it lives.
class StoreStep
{
public:
    StoreStep(const QString &file, tarvel_test_StoreStep step)
    {
        tarvel_test_setStoreStep(QFile::encodeName(file).constData(), step);
    }
    ~StoreStep() { tarvel_test_setStoreStep("", tarvel_test_storeStepNone); }
    StoreStep(const StoreStep &) = delete;
    StoreStep &operator=(const StoreStep &) = delete;
    int hits() const { return tarvel_test_storeStepHits(); }
};

// Runs store() in a child process of this one with the step set for file,
// and returns the child's wait status (-1 when there is no child, or when it
// has not ended after the watchdog: it is then ended with SIGKILL). A child
// that the step does not end exits with status 3.
inline int storeInChild(const QString &file, tarvel_test_StoreStep step,
                        const std::function<void()> &store, int watchdog = watchdogMs)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const StoreStep set(file, step);
        store();
        ::_exit(3);
    }
    if (child < 0)
        return -1;
    QElapsedTimer timer;
    timer.start();
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child)
            return status;
        if (ended < 0 && errno != EINTR)
            return -1;
        if (timer.elapsed() > watchdog)
            break;
        ::usleep(1000);
    }
    ::kill(child, SIGKILL);
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return -1;
}

// Whether status is that of a process ended by SIGKILL.
inline bool killed(int status)
{
    return status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

} // namespace tarvel_test
#endif

#endif

#ifndef KVR_TARVEL_METADATATOOLPOOL_H
#define KVR_TARVEL_METADATATOOLPOOL_H

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>

namespace kVR_Tarvel_HotfolderFiles {

enum class ToolResult;

// The metadata tools of the whole program: at most maxTools of them
// ("-stay_open True -@ -"), each owned by a thread of its own that gives it
// one command at a time, so that the hot folders' workers share them from
// their threads. A tool is started when a command needs it, started anew
// when it died or hung, and ended after idleTime() without a command, and when
// the last holder lets the pool go (a quit ends every hot folder, and so the
// tools). A tool whose program dies ends too: the kernel kills it when the
// thread that started it ends (PR_SET_PDEATHSIG), since the tool itself
// polls its input on at its end.
//
// The pool's private folder in TMPDIR ("tarvel-tool-XXXXXX", made when
// first needed) holds what a command names: links to the sources opened, the
// carriers of a tool without a tag. It is locked (flock) while its program
// lives; a pool that begins removes the folders of this user whose lock no
// one holds, which a killed program left, and nothing else. On a disk
// without such locks it is used unlocked, and left by pools that begin. One
// removed while the program runs (a cleaner of TMPDIR) is made anew when
// next needed.
class MetadataToolPool
{
public:
    // Holds the pool for its life: the first holder makes it, the last one
    // ends its tools and removes its folder (by its path only while the
    // folder there is still the one locked).
    class Hold
    {
    public:
        Hold();
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
    };

    static constexpr int maxTools = 2;

    // Gives command (argument lines ending in "-execute<id>") to a tool of
    // program and waits for its answer: done or failed by the status the
    // tool tells for id; timedOut when it takes longer than timeoutMs from
    // this call, cancelled when cancel is seen set before it answers (both
    // end a tool that has the command), failed when it ends or cannot be
    // started. A command still waiting for a free tool (every one busy, or
    // hung) is taken back at a cancel or at its time limit; one taken waits
    // for the tool's lane to tell its end. Only while the pool is held.
    static ToolResult run(const QString &program, const QByteArray &command,
                          const QByteArray &id, int timeoutMs, const std::atomic<bool> *cancel);

    // Starts a tool of program when none runs and one is free, without
    // waiting for it.
    static void prepare(const QString &program);

    // The private folder, made when first needed, and anew when it was
    // removed; empty when it cannot be made (or its path could not be an
    // argument line). Only while held.
    static QString folder();

    // Removes the private folders of ended programs in TMPDIR; the number
    // removed. Done when a pool begins.
    static int removeStaleFolders();

    // For tests: the tools running now; the time a tool waits idle before it
    // ends (30 s unless changed; a change counts at once).
    static int running();
    static void setIdleTime(int ms);
    static int idleTime();

    // For tests: the tools started so far and the process id of the one
    // started last.
    static quint64 started();
    static qint64 lastProcessId();

    // For tests: the bytes of the tools' answers looked through so far for
    // their ends.
    static quint64 scanned();

    // For tests: hook runs before TMPDIR is looked through (removeStaleFolders)
    // and before the private folder is made there (none when empty).
    static void setTmpdirHook(const std::function<void()> &hook);
};

} // namespace kVR_Tarvel_HotfolderFiles

#endif

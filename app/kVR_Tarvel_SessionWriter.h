#ifndef KVR_TARVEL_SESSIONWRITER_H
#define KVR_TARVEL_SESSIONWRITER_H

#include "imageview/kVR_Tarvel_ImageParameter.h"

#include <QList>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class kVR_Tarvel_Xml;

// One collection window as the store keeps it.
struct kVR_Tarvel_StoredCollection
{
    QRect geometry;
    // Empty for a window that still has its default title.
    QString name;
    int currentIndex = 0;
    QStringList paths;
    QList<kVR_Tarvel_ImageParameter> recipes;
    kVR_Tarvel_ImageParameter parameter;
    QList<QList<QPointF>> fixedPoints;
    bool wantSync = false;

    bool operator==(const kVR_Tarvel_StoredCollection &other) const;
    bool operator!=(const kVR_Tarvel_StoredCollection &other) const { return !(*this == other); }
};

// One hot folder as the store keeps it.
struct kVR_Tarvel_StoredHotfolder
{
    kVR_Tarvel_ImageParameter parameter;
    QString inputFolderPath;
    QString processedFolderPath;
    QString doneFolderPath;
    QString errorFolderPath;
    QString name;

    bool operator==(const kVR_Tarvel_StoredHotfolder &other) const;
    bool operator!=(const kVR_Tarvel_StoredHotfolder &other) const { return !(*this == other); }
};

// What the quit sequence stores: the collection windows in creation order
// and the hot folders in ascending id order. A plain value: its texts and
// lists are implicitly shared, so taking one costs little and it may be
// handed to another thread.
struct kVR_Tarvel_StoredSession
{
    QVector<kVR_Tarvel_StoredCollection> collections;
    QVector<kVR_Tarvel_StoredHotfolder> hotfolders;
};

// Writes sessions into the settings store on a thread of its own, so that
// the thread that hands them over spends nothing on keys or on the file.
//
// The writer opens a store of its own over the application's store file; it
// shares the one settings object every such store of the process uses (see
// kVR_Tarvel_Xml), so it sees what kVR_Tarvel_Settings wrote and the other
// way round. After the first session, which it writes whole, it
// rewrites only the collection entries and the hot-folder list that differ
// from the session it wrote last; each session ends with a sync, which
// replaces the file as a whole. A session is written under the store's
// shared lock (kVR_Tarvel_Xml::Batch), so the shared object's write-back
// never takes its keys half changed. A sync that fails is told to the store's
// sync listener; its changes stay in the store and go with the next sync.
//
// Of sessions handed over while one is being written only the newest is
// written next.
class kVR_Tarvel_SessionWriter
{
public:
    kVR_Tarvel_SessionWriter();
    // Writes the session still waiting, then ends the thread.
    ~kVR_Tarvel_SessionWriter();

    kVR_Tarvel_SessionWriter(const kVR_Tarvel_SessionWriter &) = delete;
    kVR_Tarvel_SessionWriter &operator=(const kVR_Tarvel_SessionWriter &) = delete;

    // Hands session over to be written; replaces one that still waits.
    void post(kVR_Tarvel_StoredSession session);
    // Drops a session that waits and returns once none is being written.
    void cancelAndWait();
    // Returns once every session handed over is written.
    void waitUntilIdle();
    // Whether a session waits or is being written.
    bool isBusy() const;
    // The store now holds session, written by someone else (the quit
    // sequence): the next session is compared with it.
    void setWritten(const kVR_Tarvel_StoredSession &session);

    // Sessions written, collection entries and hot-folder lists (re)written
    // by the writer since it was made, and whether its last sync succeeded.
    int sessionsWritten() const { return m_sessions.load(); }
    int collectionEntriesWritten() const { return m_entries.load(); }
    int hotfolderListsWritten() const { return m_hotfolderLists.load(); }
    bool lastSyncOk() const { return m_lastSyncOk.load(); }
    // The thread that writes.
    std::thread::id threadId() const { return m_thread.get_id(); }

    // Writes the collections of now into store, and returns how many
    // entries were written. With before (what store holds, as this function
    // wrote it) only the entries that differ from it are rewritten and the
    // array is cut to the size of now; without it every stored entry is
    // replaced.
    static int writeCollections(kVR_Tarvel_Xml *store,
                                const QVector<kVR_Tarvel_StoredCollection> &now,
                                const QVector<kVR_Tarvel_StoredCollection> *before);
    // Replaces the stored hot folders with hotfolders unless the store
    // already holds exactly these; true when it wrote.
    static bool writeHotfolders(kVR_Tarvel_Xml *store,
                                const QVector<kVR_Tarvel_StoredHotfolder> &hotfolders);

private:
    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    bool m_stop = false;
    bool m_writing = false;
    std::unique_ptr<kVR_Tarvel_StoredSession> m_waiting;
    // What the store holds as far as the writer knows; null before the
    // first whole write.
    std::unique_ptr<kVR_Tarvel_StoredSession> m_written;
    std::atomic<int> m_sessions{0};
    std::atomic<int> m_entries{0};
    std::atomic<int> m_hotfolderLists{0};
    std::atomic<bool> m_lastSyncOk{true};
    std::thread m_thread;
};

#endif

#include "kVR_Tarvel_SessionWriter.h"

#include "app/core/kVR_Tarvel_Xml.h"

bool kVR_Tarvel_StoredCollection::operator==(const kVR_Tarvel_StoredCollection &other) const
{
    return geometry == other.geometry && name == other.name
           && currentIndex == other.currentIndex && wantSync == other.wantSync
           && paths == other.paths && fixedPoints == other.fixedPoints
           && parameter == other.parameter && recipes == other.recipes;
}

bool kVR_Tarvel_StoredHotfolder::operator==(const kVR_Tarvel_StoredHotfolder &other) const
{
    return inputFolderPath == other.inputFolderPath
           && processedFolderPath == other.processedFolderPath
           && doneFolderPath == other.doneFolderPath && errorFolderPath == other.errorFolderPath
           && name == other.name && parameter == other.parameter;
}

namespace {

// The writer's store over the application's store file (it shares the
// one settings object of that file).
class WriterStore : public kVR_Tarvel_Xml
{
public:
    WriterStore() = default;
};

void writeEntry(kVR_Tarvel_Xml *store, int index, const kVR_Tarvel_StoredCollection &c)
{
    store->setCollection(index, c.geometry, c.name, c.currentIndex, c.paths, c.recipes,
                         c.parameter, c.fixedPoints, c.wantSync);
}

} // namespace

int kVR_Tarvel_SessionWriter::writeCollections(kVR_Tarvel_Xml *store,
                                               const QVector<kVR_Tarvel_StoredCollection> &now,
                                               const QVector<kVR_Tarvel_StoredCollection> *before)
{
    const int n = now.size();
    if (!before) {
        for (int i = store->collectionCount() - 1; i >= 0; --i)
            store->removeCollection(i);
        store->setCollectionCount(n);
        for (int i = 0; i < n; ++i)
            writeEntry(store, i, now.at(i));
        return n;
    }
    // The store holds the entries before wrote, numbered from 1 without
    // gaps: the index-th held entry is the one written at index.
    const int old = before->size();
    for (int i = old - 1; i >= n; --i)
        store->removeCollection(i);
    if (n != old)
        store->setCollectionCount(n);
    int written = 0;
    for (int i = 0; i < n; ++i) {
        if (i < old && now.at(i) == before->at(i))
            continue;
        // Removed first: a shorter entry leaves no keys of the longer one.
        if (i < old)
            store->removeCollection(i);
        writeEntry(store, i, now.at(i));
        ++written;
    }
    return written;
}

bool kVR_Tarvel_SessionWriter::writeHotfolders(kVR_Tarvel_Xml *store,
                                               const QVector<kVR_Tarvel_StoredHotfolder> &hotfolders)
{
    // The stored entries are found once for the whole comparison.
    const kVR_Tarvel_Xml::Reading reading(store);
    // The store is left alone when it already holds these hot folders.
    bool same = store->hotfolderCount() == hotfolders.size();
    for (int i = 0; same && i < hotfolders.size(); ++i) {
        const kVR_Tarvel_StoredHotfolder &h = hotfolders.at(i);
        same = store->hotfolderInputFolderPath(i) == h.inputFolderPath
               && store->hotfolderProcessedFolderPath(i) == h.processedFolderPath
               && store->hotfolderDoneFolderPath(i) == h.doneFolderPath
               && store->hotfolderErrorFolderPath(i) == h.errorFolderPath
               && store->hotfolderName(i) == h.name
               && store->hotfolderImageParameter(i) == h.parameter;
    }
    if (same)
        return false;
    for (int i = store->hotfolderCount() - 1; i >= 0; --i)
        store->removeHotfolder(i);
    store->setHotfolderCount(hotfolders.size());
    for (int i = 0; i < hotfolders.size(); ++i) {
        const kVR_Tarvel_StoredHotfolder &h = hotfolders.at(i);
        store->setHotfolder(i, h.parameter, h.inputFolderPath, h.processedFolderPath,
                            h.doneFolderPath, h.errorFolderPath, h.name);
    }
    return true;
}

kVR_Tarvel_SessionWriter::kVR_Tarvel_SessionWriter()
    : m_thread([this] { run(); })
{
}

kVR_Tarvel_SessionWriter::~kVR_Tarvel_SessionWriter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void kVR_Tarvel_SessionWriter::post(kVR_Tarvel_StoredSession session)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_waiting = std::make_unique<kVR_Tarvel_StoredSession>(std::move(session));
    }
    m_wake.notify_all();
}

void kVR_Tarvel_SessionWriter::cancelAndWait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_waiting.reset();
    m_idle.wait(lock, [this] { return !m_writing; });
}

void kVR_Tarvel_SessionWriter::waitUntilIdle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return !m_writing && !m_waiting; });
}

bool kVR_Tarvel_SessionWriter::isBusy() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_writing || m_waiting;
}

void kVR_Tarvel_SessionWriter::setWritten(const kVR_Tarvel_StoredSession &session)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return !m_writing; });
    m_written = std::make_unique<kVR_Tarvel_StoredSession>(session);
}

void kVR_Tarvel_SessionWriter::run()
{
    // Made on first use, in this thread; it goes before the thread ends.
    std::unique_ptr<WriterStore> store;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_waiting; });
        if (!m_waiting)
            break;
        std::unique_ptr<kVR_Tarvel_StoredSession> session = std::move(m_waiting);
        std::unique_ptr<kVR_Tarvel_StoredSession> written = std::move(m_written);
        m_writing = true;
        lock.unlock();

        if (!store)
            store = std::make_unique<WriterStore>();
        int entries = 0;
        bool hotfoldersWritten = false;
        bool ok = false;
        {
            // No other object of the store writes its file while the
            // entries are removed and written again: the file holds the
            // whole session before or after, never a part of it. A sync
            // that fails leaves the changes in the store, written by the
            // next one.
            const kVR_Tarvel_Xml::Batch batch(store.get());
            entries = writeCollections(store.get(), session->collections,
                                       written ? &written->collections : nullptr);
            const bool hotfoldersChanged =
                !written || written->hotfolders != session->hotfolders;
            hotfoldersWritten =
                hotfoldersChanged && writeHotfolders(store.get(), session->hotfolders);
            ok = store->sync();
        }

        m_entries += entries;
        if (hotfoldersWritten)
            ++m_hotfolderLists;
        m_lastSyncOk = ok;
        ++m_sessions;
        lock.lock();
        m_written = std::move(session);
        m_writing = false;
        m_idle.notify_all();
    }
    lock.unlock();
    store.reset();
}

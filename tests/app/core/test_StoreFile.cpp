// The settings store's file: written only whole and checked, the same INI
// text the settings library writes, never opened when it is not a regular
// file.
#include "SettingsFixture.h"

#include "app/core/kVR_Tarvel_StoreFile.h"
#include "common/IsolatedHome.h"
#include "imageview/kVR_Tarvel_ImageParameter.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTemporaryDir>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the settings library writes for map in a file of its own.
QByteArray libraryText(const QSettings::SettingsMap &map)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("library.ini"));
    {
        QSettings ini(path, QSettings::IniFormat);
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            ini.setValue(it.key(), it.value());
        ini.sync();
    }
    return readAll(path);
}

// The keys the settings library reads from text.
QSettings::SettingsMap libraryRead(const QByteArray &text)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("read.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return {};
    file.close();
    QSettings ini(path, QSettings::IniFormat);
    QSettings::SettingsMap map;
    for (const QString &key : ini.allKeys())
        map.insert(key, ini.value(key));
    return map;
}

struct TextCase
{
    const char *name;
    QSettings::SettingsMap map;
};

std::vector<TextCase> textCases()
{
    const QString tricky[] = {
        QString(),
        QStringLiteral("plain"),
        QStringLiteral("/home/user/My Pictures/scan 01.tif"),
        QStringLiteral(" leading and trailing "),
        QStringLiteral("a,b;c=d"),
        QStringLiteral("quote \" and backslash \\ and tab\tand\nnewline\rreturn"),
        QStringLiteral("@at the start"),
        QStringLiteral("@@twice"),
        QString::fromUtf8("Grüße, Straße — 中文 😀"),
        QString::fromUtf8("ä1f and \x01" "2 ab"),
        QStringLiteral("100%"),
        QStringLiteral("[not a section]"),
        QStringLiteral("; not a comment"),
    };
    std::vector<TextCase> cases;
    {
        QSettings::SettingsMap m;
        int i = 0;
        for (const QString &t : tricky)
            m.insert(QStringLiteral("text%1").arg(i++), t);
        cases.push_back({"texts at the root", m});
    }
    {
        QSettings::SettingsMap m;
        int i = 0;
        for (const QString &t : tricky)
            m.insert(QStringLiteral("collectionList/%1/imageList/1/path").arg(++i), t);
        m.insert(QStringLiteral("collectionList/size"), i);
        cases.push_back({"texts in arrays", m});
    }
    {
        QSettings::SettingsMap m;
        m.insert(QStringLiteral("int"), -42);
        m.insert(QStringLiteral("uint"), 0xFFFF0000u);
        m.insert(QStringLiteral("bool"), true);
        m.insert(QStringLiteral("false"), false);
        m.insert(QStringLiteral("double"), 0.1);
        m.insert(QStringLiteral("double2"), -1.5e-7);
        m.insert(QStringLiteral("longlong"), qlonglong(1) << 40);
        m.insert(QStringLiteral("rect"), QRect(-1, 2, 300, 400));
        m.insert(QStringLiteral("size"), QSize(3, 4));
        m.insert(QStringLiteral("point"), QPoint(-5, 6));
        m.insert(QStringLiteral("bytes"), QByteArray("raw\0bytes", 9));
        m.insert(QStringLiteral("list"), QStringList{QStringLiteral("a"), QStringLiteral("b, c")});
        m.insert(QStringLiteral("emptyList"), QStringList());
        m.insert(QStringLiteral("pointF"), QPointF(0.25, 0.5));
        cases.push_back({"values of every kind", m});
    }
    {
        QSettings::SettingsMap m;
        m.insert(QStringLiteral("General/x"), 1);
        m.insert(QStringLiteral("language"), QStringLiteral("de"));
        m.insert(QStringLiteral("a section/key with space"), 3);
        m.insert(QString::fromUtf8("Größe/ä"), 4);
        m.insert(QStringLiteral("z/deep/er/key"), 5);
        cases.push_back({"sections and keys to escape", m});
    }
    cases.push_back({"nothing", QSettings::SettingsMap()});
    return cases;
}

} // namespace

// The store's text is byte for byte what the settings library writes for the
// same keys, and reads back as the library reads it.
TEST(StoreText, IsTheTextTheSettingsLibraryWritesAndReads)
{
    for (const TextCase &c : textCases()) {
        SCOPED_TRACE(c.name);
        const QByteArray ours = kVR_Tarvel_storeText(c.map);
        EXPECT_EQ(ours, libraryText(c.map));
        QSettings::SettingsMap read;
        ASSERT_TRUE(kVR_Tarvel_readStoreText(ours, &read));
        EXPECT_EQ(read, libraryRead(ours));
        EXPECT_EQ(read.keys(), c.map.keys());
    }
}

namespace {

// The folder of the native store and its file, as the settings library names
// them in the test run's private home.
QString storeFolder()
{
    return tarvel_test::isolatedHomePath() + QStringLiteral("/config/Corvane");
}
QString storeFile()
{
    return storeFolder() + QStringLiteral("/tarvel.conf");
}

// Records what the store's sync listener is told while it lives.
class SyncRecorder
{
public:
    SyncRecorder()
    {
        kVR_Tarvel_Xml::setSyncListener([this](bool ok, int error) {
            std::lock_guard<std::mutex> lock(m_mutex);
            results.push_back({ok, error});
        });
    }
    ~SyncRecorder() { kVR_Tarvel_Xml::setSyncListener(nullptr); }
    int failures()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (const auto &r : results)
            n += r.first ? 0 : 1;
        return n;
    }
    std::vector<std::pair<bool, int>> results;

private:
    std::mutex m_mutex;
};

// A file system mounted over the store's folder while it lives: a tmpfs of
// the given size, or (readOnly) the folder itself bound read-only. Needs
// the right to mount (root).
class Mount
{
public:
    Mount(const QString &folder, const char *options, bool readOnly) : m_folder(folder)
    {
        QDir().mkpath(folder);
        const QByteArray path = QFile::encodeName(folder);
        if (readOnly) {
            m_ok = ::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0;
            if (m_ok
                && ::mount(path.constData(), path.constData(), nullptr,
                           MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr)
                       != 0) {
                ::umount2(path.constData(), MNT_DETACH);
                m_ok = false;
            }
        } else {
            m_ok = ::mount("tarvel-test", path.constData(), "tmpfs", 0, options) == 0;
        }
    }
    ~Mount()
    {
        if (m_ok)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    bool ok() const { return m_ok; }

private:
    QString m_folder;
    bool m_ok = false;
};

// Fills the file system of folder to the last page but keep bytes; the
// filler's path.
QString fill(const QString &folder, int keep)
{
    const QString filler = folder + QStringLiteral("/filler");
    const int fd
        = ::open(QFile::encodeName(filler).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return QString();
    const QByteArray page(4096, 'x');
    off_t size = 0;
    for (;;) {
        const ssize_t n = ::write(fd, page.constData(), size_t(page.size()));
        if (n <= 0)
            break;
        size += n;
    }
    if (::ftruncate(fd, size - keep) != 0) {
        ::close(fd);
        return QString();
    }
    ::close(fd);
    return filler;
}

// The collections a test writes: count entries with a long path each.
void writeCollections(kVR_Tarvel_Settings *s, int count, const QString &tag)
{
    const kVR_Tarvel_Xml::Batch batch(s);
    for (int i = s->collectionCount() - 1; i >= 0; --i)
        s->removeCollection(i);
    s->setCollectionCount(count);
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("/images/%1/%2/").arg(tag).arg(i)
                             + QString(120, QLatin1Char('p')) + QStringLiteral(".tif");
        s->setCollection(i, QRect(10, 20, 300, 200), tag + QString::number(i), 0, {path},
                         {kVR_Tarvel_ImageParameter()}, kVR_Tarvel_ImageParameter(), {{}}, false);
    }
}

// Whether the file's text holds exactly count collections named tag<i> and
// the language.
::testing::AssertionResult holdsSession(const QByteArray &text, int count, const QString &tag,
                                        const QString &language)
{
    const QSettings::SettingsMap map = libraryRead(text);
    if (map.value(QStringLiteral("language")).toString() != language)
        return ::testing::AssertionFailure()
            << "language " << qPrintable(map.value("language").toString());
    if (map.value(QStringLiteral("collectionList/size")).toInt() != count)
        return ::testing::AssertionFailure() << "size " << map.value("collectionList/size").toInt();
    for (int i = 0; i < count; ++i) {
        const QString key = QStringLiteral("collectionList/%1/name").arg(i + 1);
        if (map.value(key).toString() != tag + QString::number(i))
            return ::testing::AssertionFailure() << "entry " << i + 1 << " missing";
        if (!map.contains(QStringLiteral("collectionList/%1/imageList/1/path").arg(i + 1)))
            return ::testing::AssertionFailure() << "entry " << i + 1 << " has no image";
    }
    return ::testing::AssertionSuccess();
}

QStringList storeFolderEntries()
{
    return QDir(storeFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                                         QDir::Name);
}

} // namespace

// A full file system: a store that does not fit fails, tells why, and leaves
// the old file byte for byte and no temporary file; the changes stay, and
// the first store once there is room writes the whole session.
TEST_F(SettingsTest, AFullFileSystemKeepsTheOldStoreUntilTheWholeSessionFits)
{
    kVR_Tarvel_Settings::destroyInstance();
    Mount tmpfs(storeFolder(), "size=512k", false);
    if (!tmpfs.ok())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    SyncRecorder told;
    kVR_Tarvel_Settings *s = kVR_Tarvel_Settings::instance();
    s->setLanguage(QStringLiteral("de"));
    writeCollections(s, 3, QStringLiteral("old"));
    ASSERT_TRUE(s->sync());
    const QByteArray before = readAll(storeFile());
    ASSERT_TRUE(holdsSession(before, 3, QStringLiteral("old"), QStringLiteral("de")));

    // One page is left: the new session (over 40 KB) does not fit.
    const QString filler = fill(storeFolder(), 4096);
    ASSERT_FALSE(filler.isEmpty());
    writeCollections(s, 40, QStringLiteral("new"));
    s->setLanguage(QStringLiteral("en"));
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_FALSE(s->sync());
        EXPECT_EQ(s->lastSyncError(), ENOSPC);
        EXPECT_EQ(readAll(storeFile()), before);
        for (const QString &entry : storeFolderEntries())
            EXPECT_TRUE(entry == "tarvel.conf" || entry == "tarvel.conf.lock" || entry == "filler")
                << qPrintable(entry);
    }
    EXPECT_EQ(told.failures(), 3);
    ASSERT_FALSE(told.results.empty());
    EXPECT_EQ(told.results.back().second, ENOSPC);

    // Not a byte left: not even the lock can be written.
    ASSERT_TRUE(QFile::remove(filler));
    ASSERT_FALSE(fill(storeFolder(), 0).isEmpty());
    EXPECT_FALSE(s->sync());
    EXPECT_EQ(s->lastSyncError(), ENOSPC);
    EXPECT_EQ(readAll(storeFile()), before);
    EXPECT_EQ(told.failures(), 4);

    // Room again: the next store writes all of it.
    ASSERT_TRUE(QFile::remove(filler));
    EXPECT_TRUE(s->sync());
    EXPECT_EQ(s->lastSyncError(), 0);
    const QByteArray after = readAll(storeFile());
    EXPECT_GT(after.size(), 8192);
    EXPECT_TRUE(holdsSession(after, 40, QStringLiteral("new"), QStringLiteral("en")));
    EXPECT_TRUE(told.results.back().first);
    kVR_Tarvel_Settings::destroyInstance();
}

// The GUI object's write-back (its change synced by the event loop) while
// the store is inside a Batch: it waits for the batch, so a file written at
// any moment holds the old or the new session, whole.
TEST_F(SettingsTest, AWriteBackDuringABatchWaitsForIt)
{
    kVR_Tarvel_Settings *s = kVR_Tarvel_Settings::instance();
    s->setLanguage(QStringLiteral("de"));
    writeCollections(s, 20, QStringLiteral("a"));
    ASSERT_TRUE(s->sync());

    // Every file the store writes is checked as it is written.
    int checked = 0;
    int whole = 0;
    QString lastTag = QStringLiteral("a");
    kVR_Tarvel_Xml::setSyncListener([&](bool ok, int) {
        if (!ok)
            return;
        ++checked;
        const QByteArray text = readAll(storeFile());
        if (holdsSession(text, 20, QStringLiteral("a"), QStringLiteral("de"))
            || holdsSession(text, 20, QStringLiteral("b"), QStringLiteral("de")))
            ++whole;
    });
    // A second object over the same store, as the session writer has, is
    // driven through a rewrite of every entry in a thread of its own; the
    // GUI object syncs a change in the middle of each pass.
    struct SecondStore : kVR_Tarvel_Xml
    {
    };
    for (int pass = 0; pass < 20; ++pass) {
        const QString tag = pass % 2 ? QStringLiteral("a") : QStringLiteral("b");
        std::mutex m;
        std::condition_variable cv;
        bool midway = false;
        std::thread writer([&] {
            SecondStore second;
            const kVR_Tarvel_Xml::Batch batch(&second);
            for (int i = second.collectionCount() - 1; i >= 0; --i)
                second.removeCollection(i);
            {
                std::lock_guard<std::mutex> lock(m);
                midway = true;
            }
            cv.notify_all();
            // The GUI thread now changes and syncs its own object; its sync
            // waits for this batch.
            second.setCollectionCount(20);
            for (int i = 0; i < 20; ++i)
                second.setCollection(i, QRect(1, 2, 3, 4), tag + QString::number(i), 0,
                                     {QStringLiteral("/x/%1.tif").arg(i)},
                                     {kVR_Tarvel_ImageParameter()}, kVR_Tarvel_ImageParameter(),
                                     {{}}, false);
            second.sync();
        });
        {
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [&] { return midway; });
        }
        s->setPickerRadius(pass + 1);
        s->sync();
        writer.join();
    }
    kVR_Tarvel_Xml::setSyncListener(nullptr);
    EXPECT_GE(checked, 40);
    EXPECT_EQ(whole, checked);
    EXPECT_EQ(s->pickerRadius(), 20);
}

// A read-only settings folder: every sync fails at once and says so, the
// file stays as it was.
TEST_F(SettingsTest, AReadOnlyFolderFailsEverySyncAndKeepsTheFile)
{
    kVR_Tarvel_Settings *s = kVR_Tarvel_Settings::instance();
    s->setLanguage(QStringLiteral("de"));
    ASSERT_TRUE(s->sync());
    const QByteArray before = readAll(storeFile());
    kVR_Tarvel_Settings::destroyInstance();
    {
        Mount readOnly(storeFolder(), nullptr, true);
        if (!readOnly.ok())
            GTEST_SKIP() << "a read-only bind mount needs root";
        SyncRecorder told;
        s = kVR_Tarvel_Settings::instance();
        EXPECT_EQ(s->language(), QStringLiteral("de"));
        s->setLanguage(QStringLiteral("en"));
        EXPECT_FALSE(s->sync());
        EXPECT_EQ(s->lastSyncError(), EROFS);
        // Nothing pending any more to write, the store still cannot be.
        EXPECT_FALSE(s->sync());
        EXPECT_EQ(told.failures(), 2);
        EXPECT_EQ(readAll(storeFile()), before);
        kVR_Tarvel_Settings::destroyInstance();
    }
    EXPECT_EQ(readAll(storeFile()), before);
}

// A settings file, its lock or the organisation's file that is a FIFO, a
// folder or a device is never opened: the store starts from the defaults,
// names the file, writes nothing over it and never waits.
TEST_F(SettingsTest, ASpecialFileIsRefusedWithoutWaiting)
{
    struct Case
    {
        const char *name;
        QString path;
        std::function<int(const QByteArray &)> make;
    };
    const auto fifo = [](const QByteArray &p) { return ::mkfifo(p.constData(), 0600); };
    const auto folder = [](const QByteArray &p) { return ::mkdir(p.constData(), 0700); };
    const QString config = tarvel_test::isolatedHomePath() + QStringLiteral("/config");
    const Case cases[] = {
        {"FIFO as the file", storeFile(), fifo},
        {"FIFO as the lock", storeFile() + QStringLiteral(".lock"), fifo},
        {"FIFO as the organisation's file", config + QStringLiteral("/Corvane.conf"), fifo},
        {"folder as the file", storeFile(), folder},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kVR_Tarvel_Settings::destroyInstance();
        rawStore().setValue(QStringLiteral("language"), QStringLiteral("de"));
        rawStore().sync();
        QFile::remove(storeFile());
        QDir().mkpath(storeFolder());
        const QByteArray path = QFile::encodeName(c.path);
        ASSERT_EQ(c.make(path), 0);
        {
            SyncRecorder told;
            kVR_Tarvel_Settings *s = kVR_Tarvel_Settings::instance();
            EXPECT_EQ(s->refusedFile(), c.path);
            EXPECT_EQ(s->language(), QString());
            s->setLanguage(QStringLiteral("en"));
            EXPECT_EQ(s->language(), QStringLiteral("en"));
            EXPECT_FALSE(s->sync());
            EXPECT_EQ(s->lastSyncError(), -1);
            kVR_Tarvel_Settings::destroyInstance();
            EXPECT_TRUE(told.results.empty());
        }
        struct stat st;
        ASSERT_EQ(::lstat(path.constData(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode));
        ::rmdir(path.constData());
        ::unlink(path.constData());
        // Gone again: the next store reads and writes the user's file.
        kVR_Tarvel_Settings *s = kVR_Tarvel_Settings::instance();
        EXPECT_TRUE(s->refusedFile().isEmpty());
        s->setLanguage(QStringLiteral("fr"));
        EXPECT_TRUE(s->sync());
        kVR_Tarvel_Settings::destroyInstance();
    }
}

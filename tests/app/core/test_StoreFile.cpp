// The settings store's file: written only whole and checked, the same INI
// text the settings library writes, never opened when it is not a regular
// file.
#include "SettingsFixture.h"

#include "app/core/kVR_Tarvel_StoreFile.h"
#include "common/IsolatedHome.h"
#include "imageview/kVR_Tarvel_ImageParameter.h"

#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTemporaryDir>
#include <QTime>
#include <QUrl>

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
        // Values the library writes as their data stream.
        QSettings::SettingsMap m;
        m.insert(QStringLiteral("oneItemList"), QVariantList{QStringLiteral("only")});
        m.insert(QStringLiteral("nestedList"), QVariantList{QVariantList{1, QStringLiteral("x")}});
        m.insert(QStringLiteral("map"),
                 QVariantMap{{QStringLiteral("a"), 1}, {QStringLiteral("b"), QStringLiteral("t")}});
        m.insert(QStringLiteral("date"), QDate(2021, 3, 4));
        m.insert(QStringLiteral("time"), QTime(5, 6, 7));
        m.insert(QStringLiteral("color"), QColor(10, 20, 30));
        m.insert(QStringLiteral("rectF"), QRectF(0.5, 1.5, 2.5, 3.5));
        m.insert(QStringLiteral("sizeF"), QSizeF(1.25, 2.5));
        m.insert(QStringLiteral("url"), QUrl(QStringLiteral("file:///tmp/a b")));
        cases.push_back({"values written as data streams", m});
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

// Texts written by hand in the forms the settings library reads (comments,
// quotes, escapes, lists, typed values, escaped keys, continued lines, line
// ends, a byte order mark) read as the library reads them.
TEST(StoreText, ReadsWhatTheSettingsLibraryReads)
{
    const struct
    {
        const char *name;
        QByteArray text;
    } cases[] = {
        {"spaces and quotes",
         "[General]\na=1\nb =  spaced value  \nc=\"quoted, with comma\"\nd=\" kept \"\n"},
        {"comments", "; comment\n[General]\na=1 ; trailing\nb=\"x;y\"\n  ;indented\nc=2\n"},
        {"escapes",
         "a=\\a\\b\\f\\n\\r\\t\\v\\\"\\?\\'\\\\\nb=\\x41\\x42zz\nc=\\101\\60\nd=\\q\ne=\\x\n"
         "f=\\x4g\ng=end\\\n"},
        {"lists", "a=1, 2, 3\nb=\"a\", \"b\"\nc=@Rect(1 2 3 4), x\nd=@@at, b\ne=,\n"},
        {"typed values",
         "r=@Rect(1 2 3 4)\ns=@Size(5 6)\np=@Point(7 8)\nbad=@Rect(1 2)\ni=@Invalid()\n"
         "str=@String(abc)\nba=@ByteArray(\\0\\x1\\xff)\nat=@@x\nlone=@\nother=@Other(1)\n"},
        {"keys and sections",
         "[Sec%20tion]\nk%U00e4y=1\nsub\\key=2\n[%General]\nx=1\n[general]\ny=2\n"
         "[a%2]\nz=3\n[ spaced ]\nw=4\n"},
        {"continued lines", "a=one\\\ntwo\nb=\"multi\nline\"\nc=3\n"},
        {"CRLF line ends", "[General]\r\na=1\r\nb=2\r\n\r\n[s]\r\nc=3\r\n"},
        {"byte order mark", "\xEF\xBB\xBF[General]\na=1\n"},
        {"no line end at the end", "[s]\na=1"},
        {"data streams",
         "v=@Variant(\\0\\0\\0\\t\\0\\0\\0\\x2\\0\\0\\0\\x2\\0\\0\\0\\x5\\0\\0\\0\\n\\0\\0\\0\\x2\\0x)\n"
         "dt=@DateTime(\\0\\0\\0\\x10\\0\\0\\0\\0\\0\\0%\\x80\\x8b\\0\\0\\0\\0\\x1)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QSettings::SettingsMap read;
        QList<int> skipped;
        EXPECT_TRUE(kVR_Tarvel_readStoreText(c.text, &read, &skipped));
        EXPECT_TRUE(skipped.isEmpty());
        const QSettings::SettingsMap library = libraryRead(c.text);
        EXPECT_FALSE(library.isEmpty());
        EXPECT_EQ(read.keys(), library.keys());
        for (auto it = library.constBegin(); it != library.constEnd(); ++it) {
            EXPECT_EQ(read.value(it.key()), it.value()) << qPrintable(it.key());
            EXPECT_EQ(read.value(it.key()).userType(), it.value().userType())
                << qPrintable(it.key());
        }
    }
}

namespace {

// A store as the program writes it, holding one collection.
QByteArray goodStore()
{
    QSettings::SettingsMap m;
    m.insert(QStringLiteral("language"), QStringLiteral("de"));
    m.insert(QStringLiteral("collectionList/size"), 1);
    m.insert(QStringLiteral("collectionList/1/name"), QStringLiteral("Kept"));
    m.insert(QStringLiteral("collectionList/1/imageList/size"), 0);
    return kVR_Tarvel_storeText(m);
}

// A damaged store: the good store with damage inserted at a line.
struct DamageCase
{
    const char *name;
    QByteArray damage;
    // Insert after the first line ([General]) instead of at the end.
    bool inGeneral;
};

std::vector<DamageCase> damageCases()
{
    return {
        {"a section line without ']'", "[damaged\n", false},
        {"a line without '='", "no equals sign here\n", true},
        {"a list claiming two billion texts", "huge=@Variant(\\0\\0\\0\\xb~\\0\\0\\1)\n", true},
        {"a byte array claiming 2 GB", "bytes=@Variant(\\0\\0\\0\\f\\x7f\\xff\\xff\\xff)\n", true},
        {"a list of values claiming 4 billion", "list=@Variant(\\0\\0\\0\\t\\xff\\xff\\xff\\xff)\n",
         true},
        {"a map claiming 2 billion entries", "map=@Variant(\\0\\0\\0\\b\\x7f\\xff\\xff\\xff)\n", true},
        {"a stream that ends early", "short=@Variant(\\0\\0\\0\\x2\\0)\n", true},
        {"a type of no settings file", "odd=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x3xyz)\n", true},
        {"a cut @ByteArray", "cut=@ByteArray(abc\n", true},
        {"a cut @Variant", "cutVariant=@Variant(\\0\\0\\0\\x2\n", true},
        {"invalid UTF-8 in a value", "bad=caf\xc3\n", true},
        {"invalid UTF-8 in a key", "b\xff\xfe=1\n", true},
        {"invalid UTF-8 in a section", "[s\xe9\xe9]\n", false},
        {"a key of nothing", "=value\n", true},
    };
}

QByteArray damaged(const DamageCase &c, int *damagedLine)
{
    QByteArray text = goodStore();
    if (c.inGeneral) {
        const int firstEnd = text.indexOf('\n') + 1;
        text.insert(firstEnd, c.damage);
        *damagedLine = 2;
    } else {
        *damagedLine = text.count('\n') + 1;
        text += c.damage;
    }
    return text;
}

} // namespace

// A damaged line is skipped and told by its number; every other key is read,
// and no size the text claims is allocated (the sanitizer build fails an
// allocation beyond its limit).
TEST(StoreText, SkipsADamagedLineAndReadsTheRest)
{
    for (const DamageCase &c : damageCases()) {
        SCOPED_TRACE(c.name);
        int line = 0;
        const QByteArray text = damaged(c, &line);
        QSettings::SettingsMap read;
        QList<int> skipped;
        EXPECT_FALSE(kVR_Tarvel_readStoreText(text, &read, &skipped));
        EXPECT_EQ(skipped, QList<int>{line});
        EXPECT_EQ(read.value(QStringLiteral("language")).toString(), QStringLiteral("de"));
        EXPECT_EQ(read.value(QStringLiteral("collectionList/size")).toInt(), 1);
        EXPECT_EQ(read.value(QStringLiteral("collectionList/1/name")).toString(),
                  QStringLiteral("Kept"));
        for (const QString &key : read.keys())
            EXPECT_TRUE(key == "language" || key.startsWith("collectionList/")
                        || key.startsWith("damaged/"))
                << qPrintable(key);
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

// A damaged store: the store starts with every good key, the skipped line is
// told once with the file, and the next write keeps the good keys.
TEST_F(SettingsTest, ADamagedLineCostsThatLineNotTheStore)
{
    for (const DamageCase &c : damageCases()) {
        SCOPED_TRACE(c.name);
        kVR_Tarvel_Settings::destroyInstance();
        kVR_Tarvel_takeStoreSkips();
        int line = 0;
        const QByteArray text = damaged(c, &line);
        QDir().mkpath(storeFolder());
        {
            QFile file(storeFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(text), text.size());
        }
        kVR_Tarvel_Settings *s = kVR_Tarvel_Settings::instance();
        EXPECT_EQ(s->language(), QStringLiteral("de"));
        EXPECT_EQ(s->collectionCount(), 1);
        EXPECT_EQ(s->collectionName(0), QStringLiteral("Kept"));
        const QList<kVR_Tarvel_StoreSkip> skips = kVR_Tarvel_takeStoreSkips();
        ASSERT_EQ(skips.size(), 1);
        EXPECT_EQ(skips.first().file, storeFile());
        EXPECT_EQ(skips.first().lines, QList<int>{line});
        EXPECT_TRUE(kVR_Tarvel_takeStoreSkips().isEmpty());
        // Untouched until a change is written; then every good key stays.
        EXPECT_EQ(readAll(storeFile()), text);
        s->setPickerRadius(7);
        EXPECT_TRUE(s->sync());
        const QSettings::SettingsMap after = libraryRead(readAll(storeFile()));
        EXPECT_EQ(after.value(QStringLiteral("language")).toString(), QStringLiteral("de"));
        EXPECT_EQ(after.value(QStringLiteral("collectionList/1/name")).toString(),
                  QStringLiteral("Kept"));
        kVR_Tarvel_Settings::destroyInstance();
    }
}

// The settings file or its lock turning into a FIFO during the run: no sync
// and no end of the store opens it (which would wait for ever); each says
// why, and the FIFO stays. Once it is gone, a new store writes again.
TEST_F(SettingsTest, AFileTurnedFifoDuringTheRunIsNeverOpened)
{
    for (const QString &path : {storeFile(), storeFile() + QStringLiteral(".lock")}) {
        SCOPED_TRACE(qPrintable(path));
        kVR_Tarvel_Settings::destroyInstance();
        SyncRecorder told;
        kVR_Tarvel_Settings *s = kVR_Tarvel_Settings::instance();
        s->setLanguage(QStringLiteral("de"));
        ASSERT_TRUE(s->sync());
        // The fixture's own settings object has its write-back pending,
        // which would open the file: it goes first.
        QCoreApplication::sendPostedEvents(&rawStore(), 0);
        const QByteArray fifo = QFile::encodeName(path);
        ::unlink(fifo.constData());
        ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);

        s->setLanguage(QStringLiteral("en"));
        EXPECT_FALSE(s->sync());
        EXPECT_EQ(s->lastSyncError(), kVR_Tarvel_storeNotRegularError);
        EXPECT_EQ(kVR_Tarvel_storeWritesRefused(), kVR_Tarvel_storeNotRegularError);
        // The write-back of the event loop is refused as well.
        s->setPickerRadius(3);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        EXPECT_FALSE(s->sync());
        // An object made now (as the session writer makes its own) refuses
        // the file as well, and says so.
        {
            struct SecondStore : kVR_Tarvel_Xml
            {
            } second;
            EXPECT_EQ(second.refusedFile(), path);
            second.setPickerRadius(4);
            EXPECT_FALSE(second.sync());
            EXPECT_EQ(second.lastSyncError(), kVR_Tarvel_storeNotRegularError);
        }
        EXPECT_GE(told.failures(), 3);
        for (const auto &r : told.results)
            if (!r.first)
                EXPECT_EQ(r.second, kVR_Tarvel_storeNotRegularError);
        kVR_Tarvel_Settings::destroyInstance();
        struct stat st;
        ASSERT_EQ(::lstat(fifo.constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        ASSERT_EQ(::unlink(fifo.constData()), 0);

        s = kVR_Tarvel_Settings::instance();
        EXPECT_EQ(kVR_Tarvel_storeWritesRefused(), 0);
        s->setLanguage(QStringLiteral("fr"));
        EXPECT_TRUE(s->sync());
        kVR_Tarvel_Settings::destroyInstance();
    }
}

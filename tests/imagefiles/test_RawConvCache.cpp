/*
 * Tests the process-wide raw conversion cache. The cache is a single object over the application's
 * cache folder. It finds stored conversions by the SHA-1 of a raw file's content, sums and clears
 * the folder's files, and trims them to a byte limit keeping the newest. The fixture deletes the
 * folder before and after each test, so every test starts with no folder at all. `entry` fakes
 * cache files of a chosen size and age, and `remaining` returns the surviving file names sorted so
 * whole lists can be compared.
 */
#include "ImageFixtures.h"

#include "app/core/kVR_Tarvel_Application.h"
#include "imagefiles/kVR_Tarvel_RawConvCache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace fixtures;

class RawConvCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cache = kVR_Tarvel_RawConvCache::instance();
        folder = cache->folderPath();
        // The cache object is shared by every test, so without this wipe one test's entries would
        // leak into the next one's usedBytes and trim results.
        QDir(folder).removeRecursively();
    }

    void TearDown() override { QDir(folder).removeRecursively(); }

    // A sparse file of `size` bytes, modified `age` seconds ago.
    void entry(const QString &name, qint64 size, int age)
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile f(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Resizing grows the file without writing data, so the 600000000-byte trim case needs no
        // real buffer.
        ASSERT_TRUE(f.resize(size));
        // Trimming orders files by this modification time, so a larger age means an older entry.
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-age),
                                  QFileDevice::FileModificationTime));
    }

    QStringList remaining() const
    {
        QStringList names = QDir(folder).entryList(QDir::Files);
        names.sort();
        return names;
    }

    kVR_Tarvel_RawConvCache *cache = nullptr;
    QString folder;
    // Holds the raw source files, kept apart from the cache folder so they never count as cache
    // entries.
    QTemporaryDir dir;
};

TEST_F(RawConvCacheTest, OneObjectOverTheApplicationsCacheFolder)
{
    EXPECT_EQ(kVR_Tarvel_RawConvCache::instance(), cache);
    EXPECT_EQ(folder, kVR_Tarvel_Application::rawConvCachePath());
    EXPECT_EQ(kVR_Tarvel_RawConvCache::maxBytes(), 500000000u);
}

TEST_F(RawConvCacheTest, LookupByDigestOfTheContent)
{
    const QString raw = dir.path() + QStringLiteral("/a.raw");
    ASSERT_TRUE(writeFile(raw, QByteArray("raw bytes")));
    EXPECT_TRUE(cache->findConversion(raw).isEmpty());
    EXPECT_TRUE(QFileInfo(folder).isDir()) << "the lookup creates the folder";
    EXPECT_TRUE(remaining().isEmpty());

    // The entry's file name is the 40-character lowercase hex SHA-1 of the raw file's bytes, so
    // the raw file's name and path play no part in the lookup.
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash("raw bytes", QCryptographicHash::Sha1).toHex());
    ASSERT_EQ(digest.size(), 40);
    ASSERT_TRUE(writeFile(folder + QLatin1Char('/') + digest, QByteArray("blob")));
    EXPECT_EQ(cache->findConversion(raw), QByteArray("blob"));
    // The same content under another name finds the same entry.
    const QString copy = dir.path() + QStringLiteral("/elsewhere.cr2");
    ASSERT_TRUE(writeFile(copy, QByteArray("raw bytes")));
    EXPECT_EQ(cache->findConversion(copy), QByteArray("blob"));
    // An unreadable or absent source gives the same empty result as a cache miss.
    EXPECT_TRUE(cache->findConversion(dir.path() + QStringLiteral("/missing.raw")).isEmpty());
}

TEST_F(RawConvCacheTest, UsedBytesAndClear)
{
    EXPECT_EQ(cache->usedBytes(), 0);
    cache->clear(); // no folder: nothing happens
    EXPECT_FALSE(QFileInfo::exists(folder));
    entry(QStringLiteral("a"), 1000, 10);
    entry(QStringLiteral("b"), 234, 20);
    // The subdirectory is not counted: 1000 + 234 = 1234 comes from the two files alone.
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("sub")));
    EXPECT_EQ(cache->usedBytes(), 1234);
    cache->clear();
    EXPECT_TRUE(remaining().isEmpty());
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/sub")).isDir()) << "only files are removed";
}

TEST_F(RawConvCacheTest, TrimKeepsTheNewestWithinTheLimit)
{
    // Going from newest to oldest, files are kept while the running total stays at or under
    // 500000000; the first file that crosses is removed with every older one. In "third crosses",
    // 300M + 150M = 450M is kept, and adding 100M gives 550M, so f2 goes. In "older small files go
    // too", 499999999 + 2 crosses, so f2 is removed although it alone would still fit.
    const struct
    {
        const char *name;
        std::vector<qint64> sizes; // newest first
        QStringList kept;
    } cases[] = {
        {"third crosses", {300000000, 150000000, 100000000}, {"f0", "f1"}},
        {"second crosses", {300000000, 250000000, 10000000}, {"f0"}},
        {"newest alone too large", {600000000}, {}},
        {"exactly at the limit", {400000000, 100000000}, {"f0", "f1"}},
        {"all small", {10, 20, 30}, {"f0", "f1", "f2"}},
        {"older small files go too", {499999999, 2, 1}, {"f0"}},
    };
    cache->cleanupOldestByFileSize(); // no folder: nothing happens
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        for (std::size_t i = 0; i < c.sizes.size(); ++i)
            entry(QStringLiteral("f%1").arg(i), c.sizes[i], int(100 * (i + 1)));
        cache->cleanupOldestByFileSize();
        EXPECT_EQ(remaining(), c.kept);
    }
}

} // namespace

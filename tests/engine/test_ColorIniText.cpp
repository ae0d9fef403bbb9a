// The engine's reader of INI files: only regular files, whole, never waiting.
#include "engine/kVR_ColorIniText.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

TEST(IniFile, ReadsARegularFileWithinItsLimit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("a.conf");
    ASSERT_TRUE(writeFile(path, "[General]\nlanguage=de\nbroken line\n[s]\nk=1, 2\n"));
    QMap<QString, QVariant> map;
    QList<int> skipped;
    ASSERT_TRUE(kVR_Color_readIniFile(path, 1024, &map, &skipped));
    EXPECT_EQ(map.value("language").toString(), "de");
    EXPECT_EQ(map.value("s/k").toStringList(), QStringList({"1", "2"}));
    EXPECT_EQ(skipped, QList<int>{3});
}

// A file above the limit, a missing file, a folder and a FIFO (whose open
// would wait for a writer) are not read, at once.
TEST(IniFile, RefusesWhatIsNoRegularFileOrTooLarge)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString large = dir.filePath("large.conf");
    ASSERT_TRUE(writeFile(large, QByteArray(2000, 'x')));
    const QString fifo = dir.filePath("fifo.conf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &path : {large, dir.filePath("missing.conf"), dir.path(), fifo}) {
        SCOPED_TRACE(qPrintable(path));
        QMap<QString, QVariant> map;
        map.insert("stale", 1);
        QString why;
        EXPECT_FALSE(kVR_Color_readIniFile(path, 1024, &map, nullptr, &why));
        EXPECT_TRUE(map.isEmpty());
        EXPECT_FALSE(why.isEmpty());
    }
}

// The engine's reader of INI files: only regular files, whole, never waiting.
#include "engine/kVR_ColorIniText.h"

#include "common/ThreadCpuTime.h"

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

// Damaged lines are named by their number whatever ends the lines: LF,
// CR LF, or CR alone; a line continued by an escaped line end is one line of
// the text and two of the file.
TEST(IniText, NamesDamagedLinesByTheirNumberWhateverEndsThem)
{
    const QList<QByteArray> lines = {"[General]", "a=1", "no key here", "", "[open",
                                     "b=\"open quote", "c=3", "e=one\\", "two", "[s]", "=nameless",
                                     "d=4"};
    for (const char *end : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(QByteArray(end).toPercentEncoding().constData());
        QByteArray text;
        for (const QByteArray &line : lines)
            text += line + end;
        QList<int> skipped;
        const QMap<QString, QVariant> map = kVR_Color_readIniText(text, &skipped);
        EXPECT_EQ(skipped, QList<int>({3, 5, 6, 11}));
        EXPECT_EQ(map.value("a").toString(), "1");
        EXPECT_EQ(map.value("open/c").toString(), "3");
        EXPECT_EQ(map.value("open/e").toString(), "onetwo");
        EXPECT_EQ(map.value("s/d").toString(), "4");
        EXPECT_FALSE(map.contains("open/b"));
    }
}

// Reading costs what the text holds: section lines without "]" (each of
// which was once searched for one to the end of the file), lines with a
// quote left open, and keys. The measure is this thread's CPU time, the
// least of a few reads: from 100 to 1000 blocks of lines it grows about
// nine-fold when the cost is linear and a hundred-fold when each line
// searches the rest of the text; the bound lies between, as caches and a
// busy machine move the times. And 512 KB of damaged section lines, which
// once took 13 s, take well under a second.
TEST(IniText, ReadingCostGrowsLinearlyWithTheText)
{
    const auto leastCpuMs = [](const QByteArray &text) {
        double least = 0;
        for (int run = 0; run < 5; ++run) {
            QList<int> skipped;
            const double start = tarvel_test::threadCpuMs();
            kVR_Color_readIniText(text, &skipped);
            const double spent = tarvel_test::threadCpuMs() - start;
            if (run == 0 || spent < least)
                least = spent;
        }
        return least;
    };
    const struct
    {
        const char *what;
        QByteArray line;
    } cases[] = {
        {"section lines without ']'", "[damaged section line\n"},
        {"quotes left open", "key=\"open quote of its line\n"},
        {"keys", "[s]\nkey=value, list\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const double ms100 = leastCpuMs(c.line.repeated(50 * 100));
        const double ms1000 = leastCpuMs(c.line.repeated(50 * 1000));
        EXPECT_LT(ms1000, 30 * ms100) << ms100 << " " << ms1000;
    }
    const QByteArray damaged = QByteArray("[damaged section line\n").repeated(512 * 1024 / 22);
    EXPECT_LT(leastCpuMs(damaged), 1000.0);
}

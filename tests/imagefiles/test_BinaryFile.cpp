/*
 * Tests CBinaryFile's reads of typed arrays in either byte order, its bounds checks on reads,
 * skips and 64-bit seeks, its reopening, and its optional cancel and progress hooks. Each test
 * writes its bytes into a temporary directory and opens them by their encoded local path. A read
 * that would pass the end of the file fails without consuming anything, and only an open file can
 * be read.
 */
#include "ImageFixtures.h"

#include "imagefiles/CBinaryFile.h"
#include "imagefiles/Image.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

#include <sys/stat.h>

namespace {

using namespace fixtures;

class BinaryFileTest : public ::testing::Test
{
protected:
    // Returns the path in local 8-bit encoding, because openRead takes a C string.
    QByteArray write(const char *name, const QByteArray &bytes)
    {
        const QString p = dir.path() + QLatin1Char('/') + QLatin1String(name);
        EXPECT_TRUE(writeFile(p, bytes));
        return QFile::encodeName(p);
    }

    QTemporaryDir dir;
};

TEST_F(BinaryFileTest, BigEndianArrays)
{
    // Big-endian 3F F0 00 00 00 00 00 00 is the double 1.0, and 00 00 01 00 is the uint32 256; two
    // uint16 values follow.
    const QByteArray p = write("a.bin", QByteArray("\x3F\xF0\0\0\0\0\0\0"
                                                   "\0\0\x01\0"
                                                   "\x12\x34\xAB\xCD",
                                                   16));
    CBinaryFile f;
    ASSERT_TRUE(f.openRead(p.constData()));
    EXPECT_EQ(f.fileSize(), 16u);
    double d = 0;
    ASSERT_TRUE(f.read64(&d, 1));
    EXPECT_EQ(d, 1.0);
    std::uint32_t u = 0;
    ASSERT_TRUE(f.read32(&u, 1));
    EXPECT_EQ(u, 256u);
    std::uint16_t s[2] = {};
    ASSERT_TRUE(f.read16(s, 2));
    EXPECT_EQ(s[0], 0x1234);
    EXPECT_EQ(s[1], 0xABCD);
    // With the file open, a count of 0 succeeds even at its end, while one more element fails.
    EXPECT_TRUE(f.read16(s, 0));
    EXPECT_FALSE(f.read16(s, 1));
}

TEST_F(BinaryFileTest, LittleEndianWhenAsked)
{
    const QByteArray p = write("b.bin", QByteArray("\x34\x12", 2));
    CBinaryFile f;
    // The byte order is set before reading, so 34 12 reads as 0x1234.
    f.bigEndian = 0;
    ASSERT_TRUE(f.openRead(p.constData()));
    std::uint16_t v = 0;
    ASSERT_TRUE(f.read16(&v, 1));
    EXPECT_EQ(v, 0x1234);
}

TEST_F(BinaryFileTest, ShortReadsAndHugeCountsFailWithoutReading)
{
    const QByteArray p = write("c.bin", QByteArray("\1\2\3\4\5", 5));
    CBinaryFile f;
    ASSERT_TRUE(f.openRead(p.constData()));
    std::uint16_t three[3] = {7, 7, 7};
    // Three uint16 values need 6 bytes of the 5 available, so the read fails before it touches the
    // buffer or the position.
    EXPECT_FALSE(f.read16(three, 3));
    EXPECT_EQ(three[0], 7); // nothing was read
    EXPECT_EQ(f.position(), 0u);
    // Counts whose byte size wraps in 64 bits.
    EXPECT_FALSE(f.read64(three, 0x2000000000000001ull));
    // 0x4000000000000001 * 4 wraps to 4, which the 5-byte file would hold, so only an overflow
    // check refuses it; the read64 count above wraps to 8 the same way.
    EXPECT_FALSE(f.read32(three, 0x4000000000000001ull));
    // skip keeps the same rule: 6 bytes overrun the file, while 5 reach its end exactly.
    EXPECT_FALSE(f.skip(6));
    EXPECT_TRUE(f.skip(5));
    EXPECT_EQ(f.bytesLeft(), 0u);
}

TEST_F(BinaryFileTest, SeeksAreSixtyFourBitAndStayInsideTheFile)
{
    const QByteArray p = write("d.bin", QByteArray(16, 'x'));
    CBinaryFile f;
    EXPECT_FALSE(f.seek(0)); // no file open
    ASSERT_TRUE(f.openRead(p.constData()));
    // Seeking to the end is allowed; one byte past it, before the start, or far past it is
    // refused.
    EXPECT_TRUE(f.seek(16));
    EXPECT_FALSE(f.seek(17));
    EXPECT_FALSE(f.seek(-1));
    EXPECT_FALSE(f.seek(std::int64_t(1) << 40));

    // A sparse file of 5 GiB with a marker beyond 4 GiB.
    const QString bigPath = dir.path() + QStringLiteral("/big.bin");
    // 2^32 + 1000 lies beyond any 32-bit offset, so reading the marker proves the seek and
    // position are 64-bit.
    const qint64 markerAt = (qint64(1) << 32) + 1000;
    {
        QFile big(bigPath);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // When the filesystem cannot grow the file to 5 GiB, the test is skipped rather than
        // failed.
        if (!big.resize(qint64(5) << 30))
            GTEST_SKIP() << "no room for a sparse file";
        ASSERT_TRUE(big.seek(markerAt));
        ASSERT_EQ(big.write("\xCA\xFE", 2), 2);
    }
    CBinaryFile g;
    ASSERT_TRUE(g.openRead(QFile::encodeName(bigPath).constData()));
    EXPECT_EQ(g.fileSize(), std::uint64_t(5) << 30);
    ASSERT_TRUE(g.seek(markerAt));
    std::uint16_t v = 0;
    ASSERT_TRUE(g.read16(&v, 1));
    EXPECT_EQ(v, 0xCAFE);
    EXPECT_EQ(g.position(), std::uint64_t(markerAt) + 2);
    g.close();
    QFile::remove(bigPath);
}

TEST_F(BinaryFileTest, OpenReadClosesTheFirstFile)
{
    const QByteArray a = write("e.bin", QByteArray("\0\1", 2));
    const QByteArray b = write("f.bin", QByteArray("\0\2\0\3", 4));
    CBinaryFile f;
    ASSERT_TRUE(f.openRead(a.constData()));
    // Opening a second file while one is open replaces the first, so the size and data are the
    // second file's.
    ASSERT_TRUE(f.openRead(b.constData()));
    EXPECT_EQ(f.fileSize(), 4u);
    std::uint16_t v[2] = {};
    ASSERT_TRUE(f.read16(v, 2));
    EXPECT_EQ(v[1], 3);
    // A failed open leaves no file open, so even a zero-count read then fails, unlike with an open
    // file.
    EXPECT_FALSE(f.openRead(QFile::encodeName(dir.path() + QStringLiteral("/none")).constData()));
    EXPECT_FALSE(f.isOpen());
    EXPECT_FALSE(f.read16(v, 0));
    // A folder is not a file to read; a named pipe without a writer does not
    // block the open.
    EXPECT_FALSE(f.openRead(QFile::encodeName(dir.path()).constData()));
    const QByteArray fifo = QFile::encodeName(dir.path() + QStringLiteral("/pipe.aix"));
    ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
    EXPECT_FALSE(f.openRead(fifo.constData()));
}

// A named pipe in place of a special-format file fails its load at once.
TEST_F(BinaryFileTest, NamedPipesDoNotBlockTheLoaders)
{
    // Each of these extensions is loaded by a special-format path, and each must refuse the pipe.
    for (const char *name : {"p.aix", "p.ase", "p.hdr", "p.pdf"}) {
        SCOPED_TRACE(name);
        const QString p = dir.path() + QLatin1Char('/') + QLatin1String(name);
        ASSERT_EQ(mkfifo(QFile::encodeName(p).constData(), 0600), 0);
        Image image;
        EXPECT_EQ(image.load(p), Image::loadFailed);
    }
}

TEST_F(BinaryFileTest, HooksAreOptional)
{
    CBinaryFile f;
    // With no hooks set, cancelled() is false and progress() does nothing.
    EXPECT_FALSE(f.cancelled());
    f.progress(0.5);
    int calls = 0;
    f.hookContext = &calls;
    // The cancel hook counts its calls and cancels from the second call on. The progress hook adds
    // 10, so two cancel checks and one progress call leave 12.
    f.cancelHook = [](void *c) { return ++*static_cast<int *>(c) > 1; };
    f.progressHook = [](void *c, double) { *static_cast<int *>(c) += 10; };
    EXPECT_FALSE(f.cancelled());
    EXPECT_TRUE(f.cancelled());
    f.progress(0.1);
    EXPECT_EQ(calls, 12);
}

} // namespace

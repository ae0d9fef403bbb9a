/*
 * Feeds damaged copies of small, valid TIFF, JPEG and DNG files to the image loader and checks
 * that each is either refused with a known code or loads into a buffer whose geometry adds up.
 * mutated derives every copy from one generator that run seeds with a fixed value, so the same
 * damaged files come back on each run. run writes each copy over one file in the fixture's
 * temporary folder, loads it, and also reads only the embedded JPEG profile. expectConsistent then
 * reads every byte of a loaded image so that out-of-bounds reads show up under the sanitizers.
 */
#include "ImageFixtures.h"

#include "imagefiles/Image.h"
#include "imagefiles/ImageJpegProfile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace fixtures;

// Damages a copy of a valid file in a few places, the same way on every run.
QByteArray mutated(const QByteArray &valid, std::mt19937 &random)
{
    // The valid bytes stay untouched. Callers must pass a non-empty file, since the position range
    // would be 0 to -1 otherwise.
    QByteArray file = valid;
    std::uniform_int_distribution<int> count(1, 4);
    std::uniform_int_distribution<int> position(0, file.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    // One to four single bytes are overwritten, at positions that may repeat.
    const int changes = count(random);
    for (int i = 0; i < changes; ++i)
        file[position(random)] = char(byte(random));
    // With odds of 32 in 256 (one copy in eight) the file is also cut short. A cut at position 0
    // leaves it empty.
    if (byte(random) < 32)
        file.truncate(position(random));
    return file;
}

class MutatedFilesTest : public ::testing::Test
{
protected:
    // Loads `versions` damaged versions: each either loads whole, with a
    // geometry that holds together and every sample readable, or is refused.
    // Some versions load, so that the check of what loaded is exercised.
    void run(const QByteArray &valid, const char *name, int versions = 300)
    {
        ASSERT_FALSE(valid.isEmpty());
        // Seeded anew in every run call, so each test sees the same sequence of damaged versions.
        std::mt19937 random(20240607u);
        const QString file = dir.path() + QLatin1Char('/') + QLatin1String(name);
        int loaded = 0;
        int refused = 0;
        for (int i = 0; i < versions; ++i) {
            SCOPED_TRACE(i);
            // Every version overwrites the same file name, so only the last one is left after the
            // loop.
            ASSERT_TRUE(writeFile(file, mutated(valid, random)));
            Image image;
            const int result = image.load(file);
            ASSERT_TRUE(result == Image::loadDone || result == Image::loadFailed ||
                        result == Image::loadUnreadable)
                << result;
            if (result == Image::loadDone) {
                ++loaded;
                expectConsistent(image);
            } else {
                ++refused;
            }
            Image profileOnly;
            // The result is not checked. The call only has to finish without a crash or a
            // sanitizer report on damaged input.
            readJpegProfile(file, profileOnly);
        }
        RecordProperty("loaded", loaded);
        RecordProperty("refused", refused);
        EXPECT_GT(loaded, 0);
    }

    static void expectConsistent(const Image &image)
    {
        const RawImage &p = image.pixels;
        // Sample types 1, 2 and 3 stand for 8, 16 and 32 bits, as the check on bitsPerSample two
        // lines down requires.
        ASSERT_GE(p.sampleType(), 1);
        ASSERT_LE(p.sampleType(), 3);
        EXPECT_NE(image.colorKind, Image::kindNothing);
        ASSERT_GT(p.width(), 0u);
        ASSERT_GT(p.height(), 0u);
        ASSERT_GT(p.channels(), 0);
        EXPECT_EQ(p.bitsPerSample(), p.sampleType() == 1 ? 8 : p.sampleType() == 2 ? 16 : 32);
        // Multiplied in 64 bits. For the TIFF test, 9 pixels × 6 channels × 2 bytes gives 108
        // bytes a row.
        EXPECT_EQ(p.bytesPerRow(), std::uint64_t(p.width()) * p.channels() * p.bytesPerSample());
        // Every byte of the buffer is there to be read (the sanitizers watch).
        std::uint64_t sum = 0;
        for (std::uint32_t y = 0; y < p.height(); ++y) {
            const std::uint8_t *row = p.row8(y);
            ASSERT_NE(row, nullptr);
            for (std::uint64_t i = 0; i < p.bytesPerRow(); ++i)
                sum += row[i];
        }
        // The sum goes into the report so the loop's reads are used. Only its low 16 bits are kept
        // so that it fits an int.
        RecordProperty("sum", int(sum & 0xFFFF));
    }

    QTemporaryDir dir;
};

TEST_F(MutatedFilesTest, Tiff)
{
    TiffLayout s;
    s.width = 9;
    s.height = 7;
    // Seven rows in strips of three give strips of 3, 3 and 1 rows, so the last strip is short.
    s.rowsPerStrip = 3;
    s.samplesPerPixel = 6;
    s.photometric = PHOTOMETRIC_SEPARATED;
    s.bitsPerSample = 16;
    s.icc = fakeProfile(64, "CMYK");
    s.iptc = QByteArray("\x1C\x02\x00\x00", 4);
    s.transferCurves = 1;
    s.bigEndian = true;
    const QString path = dir.path() + QStringLiteral("/valid.tif");
    ASSERT_TRUE(writeTiff(path, s));
    run(readFile(path), "damaged.tif");
}

TEST_F(MutatedFilesTest, JpegStripTiff)
{
    TiffLayout s;
    s.width = 16;
    s.height = 16;
    s.photometric = PHOTOMETRIC_YCBCR;
    s.compression = COMPRESSION_JPEG;
    const QString path = dir.path() + QStringLiteral("/valid.tif");
    ASSERT_TRUE(writeTiff(path, s));
    run(readFile(path), "damaged.tiff");
}

TEST_F(MutatedFilesTest, JpegWithProfile)
{
    const QByteArray profile = fakeProfile(400, "RGB ");
    // The profile's two pieces are placed tail first, so the file order differs from the profile's
    // own order.
    run(jpegWith(iccChunkSegment(2, 2, profile.mid(150)) + iccChunkSegment(1, 2, profile.left(150))),
        "damaged.jpg");
}

TEST_F(MutatedFilesTest, Dng)
{
    const QString path = dir.path() + QStringLiteral("/valid.dng");
    ASSERT_TRUE(writeDng(path, DngKind::CfaRggb, 24, 22,
                         [](std::uint32_t x, std::uint32_t y) { return std::uint16_t(500 * x + y); }));
    // Only 80 versions here instead of the default 300.
    run(readFile(path), "damaged.dng", 80);
}

} // namespace

/*
 * Tests that loading an ASE swatch file gives a 16-bit, three-channel Lab image, and that the
 * CBinaryFileASE block reader reports each block's fields. The helpers build swatch and group
 * blocks, which the fixtures' buildAse turns into bytes. The fixture writes those bytes to a
 * temporary directory, and Image::load reads them back. Expected pixels come from the engine's own
 * kVR_Color_encodeLab16, so the tests check layout, scaling and clamping without keeping a second
 * copy of the encoding. Malformed files must fail and leave the image empty.
 */
#include "ImageFixtures.h"
#include "SpecialFixtures.h"

#include "engine/kVR_ColorLabEncoding.h"
#include "imagefiles/CBinaryFileASE.h"
#include "imagefiles/Image.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace fixtures;

// Builds a colour block with three float values. L is on the file's 0 to 1 scale, and the expected
// pixels multiply it by 100 before encoding.
AseBlock lab(float L, float a, float b, const QString &name = QStringLiteral("swatch"))
{
    AseBlock s;
    s.name = name;
    s.values = {L, a, b};
    return s;
}

// 0xC001 marks a group start and 0xC002 a group end. The loader places no pixel for either, and
// the block reader reports both with a value count of 0.
AseBlock groupStart(const QString &name)
{
    AseBlock g;
    g.type = 0xC001;
    g.name = name;
    return g;
}

AseBlock groupEnd()
{
    AseBlock g;
    g.type = 0xC002;
    return g;
}

// Encodes through the engine's encoder, so expected samples follow the same rounding as the
// loader. a and b are passed as they stand, while callers scale L by 100.
std::array<std::uint16_t, 3> encoded(double L, double a, double b)
{
    std::array<std::uint16_t, 3> out{};
    kVR_ColorimetryIF::LabColor c;
    c.L = L;
    c.a = a;
    c.b = b;
    kVR_Color_encodeLab16(c, out.data());
    return out;
}

class AseTest : public ::testing::Test
{
protected:
    QString write(const QByteArray &bytes, const char *name = "s.ase")
    {
        const QString p = dir.path() + QLatin1Char('/') + QLatin1String(name);
        EXPECT_TRUE(writeFile(p, bytes));
        return p;
    }

    // Returns the three 16-bit samples of pixel (x, y) in channel order, L, a, b.
    std::array<std::uint16_t, 3> cell(const Image &image, std::uint32_t x, std::uint32_t y)
    {
        return {image.pixels.sample16(x, y, 0), image.pixels.sample16(x, y, 1),
                image.pixels.sample16(x, y, 2)};
    }

    QTemporaryDir dir;
};

// Five swatches make a 3 x 2 image whose last cell repeats the last swatch,
// with or without group blocks around them.
TEST_F(AseTest, FiveLabSwatches)
{
    const std::vector<AseBlock> swatches = {lab(0.5f, 0, 0), lab(1.0f, -128, 127),
                                            lab(0.0f, 20.5f, -40.25f), lab(0.25f, 1, 2),
                                            lab(0.75f, -3, 4)};
    // The same five swatches are split into two groups of two and three, so both block lists must
    // give identical pixels.
    std::vector<AseBlock> grouped = {groupStart(QStringLiteral("group one"))};
    grouped.insert(grouped.end(), swatches.begin(), swatches.begin() + 2);
    grouped.push_back(groupEnd());
    grouped.push_back(groupStart(QStringLiteral("second")));
    grouped.insert(grouped.end(), swatches.begin() + 2, swatches.end());
    grouped.push_back(groupEnd());

    for (const auto &blocks : {swatches, grouped}) {
        SCOPED_TRACE(blocks.size());
        Image image;
        ASSERT_EQ(image.load(write(buildAse(blocks), "five.ASE")), Image::loadDone);
        EXPECT_EQ(image.colorKind, Image::kindLab);
        ASSERT_EQ(image.pixels.width(), 3u);
        ASSERT_EQ(image.pixels.height(), 2u);
        ASSERT_EQ(image.pixels.channels(), 3);
        ASSERT_EQ(image.pixels.bitsPerSample(), 16);
        // Five swatches fill six cells: cell i sits at (i % 3, i / 3), and cell 5 at (2, 1) takes
        // swatch 4 because std::min caps the index.
        for (int i = 0; i < 6; ++i) {
            const AseBlock &s = swatches[std::size_t(std::min(i, 4))];
            EXPECT_EQ(cell(image, std::uint32_t(i % 3), std::uint32_t(i / 3)),
                      encoded(s.values[0] * 100.0, s.values[1], s.values[2]))
                << "cell " << i;
        }
        // The engine's one 16-bit Lab encoding: L* 50 is 32768 (32767.5
        // rounded up), a* = 0 is 32896, a* = -128 is 0.
        EXPECT_EQ(image.pixels.sample16(0, 0, 0), 32768);
        EXPECT_EQ(image.pixels.sample16(0, 0, 1), 32896);
        EXPECT_EQ(image.pixels.sample16(1, 0, 1), 0);
        // L 1.0 scales to L* 100, the top of the range, so it encodes as 65535.
        EXPECT_EQ(image.pixels.sample16(1, 0, 0), 65535);
    }
}

TEST_F(AseTest, LayoutGrowsAsASquare)
{
    // Every case fits columns = ceil(sqrt(n)) and rows = ceil(n / columns): 10 swatches give 4
    // columns and 3 rows, and 17 give 5 and 4.
    const struct
    {
        int swatches;
        std::uint32_t columns, rows;
    } cases[] = {{1, 1, 1}, {2, 2, 1}, {4, 2, 2}, {5, 3, 2}, {9, 3, 3}, {10, 4, 3}, {17, 5, 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.swatches);
        std::vector<AseBlock> blocks;
        for (int i = 0; i < c.swatches; ++i)
            blocks.push_back(lab(i / 100.0f, float(i), 0));
        Image image;
        ASSERT_EQ(image.load(write(buildAse(blocks))), Image::loadDone);
        EXPECT_EQ(image.pixels.width(), c.columns);
        EXPECT_EQ(image.pixels.height(), c.rows);
    }
}

// Values outside the encodable range are clamped, never wrapped.
TEST_F(AseTest, ValuesAreClamped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Three swatches fill a 2 x 2 grid. In the first, L 200, a 300 and b -300 clamp to 65535,
    // 65535 and 0. In the second, L -100 and b -inf go to 0, and a 1e30 to 65535. In the third,
    // NaN in L and a becomes 0, while +inf in b gives 65535.
    const std::vector<AseBlock> blocks = {lab(2.0f, 300, -300), lab(-1.0f, 1e30f, -inf),
                                          lab(nan, nan, inf)};
    Image image;
    ASSERT_EQ(image.load(write(buildAse(blocks))), Image::loadDone);
    EXPECT_EQ(cell(image, 0, 0), (std::array<std::uint16_t, 3>{65535, 65535, 0}));
    EXPECT_EQ(cell(image, 1, 0), (std::array<std::uint16_t, 3>{0, 65535, 0}));
    EXPECT_EQ(cell(image, 0, 1), (std::array<std::uint16_t, 3>{0, 0, 65535}));
}

TEST_F(AseTest, FilesThatMakeNoImage)
{
    // One RGB swatch among Lab ones fails the whole file, and the model tag is compared with its
    // case, so "lab " is refused too.
    AseBlock rgb = lab(0.1f, 0.2f, 0.3f);
    rgb.model = "RGB ";
    AseBlock lower = lab(0.1f, 0, 0);
    lower.model = "lab ";
    AseBlock gray;
    gray.name = QStringLiteral("g");
    gray.model = "Gray";
    gray.values = {0.5f};
    AseBlock longGroup = groupStart(QStringLiteral("g"));
    // Makes the group's declared length reach past the end of the file.
    longGroup.lengthAdjust = 1000;
    AseBlock hugeName = lab(0.1f, 0, 0);

    QByteArray nameRunsOff = buildAse({lab(0.5f, 0, 0)});
    // Offset 18 is the first block's name length: after the 12-byte header come a 2-byte type and
    // a 4-byte length. 0xFFFF makes the name run off the file.
    putU16(nameRunsOff, 12 + 6, 0xFFFF);
    QByteArray cut = buildAse({lab(0.5f, 0, 0), lab(0.5f, 0, 0)});
    cut.chop(8); // into the second block's values

    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"count 0", buildAse({lab(0.5f, 0, 0)}, 0)},
        {"short header", QByteArray("ASEF\0\1\0\0\0", 9)},
        {"RGB among Lab", buildAse({lab(0.5f, 0, 0), rgb, lab(0.5f, 0, 0)})},
        {"lower-case model", buildAse({lower})},
        {"Gray swatch", buildAse({gray})},
        {"only groups", buildAse({groupStart(QStringLiteral("g")), groupEnd()})},
        {"group length past the end", buildAse({longGroup, lab(0.5f, 0, 0)})},
        {"name past the end", nameRunsOff},
        {"more blocks than the file holds", buildAse({lab(0.5f, 0, 0)}, 4000000000)},
        {"cut in the values", cut},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        // A failed load must leave the image untouched, with no sample type and no colour kind.
        EXPECT_EQ(image.load(write(c.bytes)), Image::loadFailed);
        EXPECT_EQ(image.pixels.sampleType(), 0);
        EXPECT_EQ(image.colorKind, 0);
    }
}

TEST_F(AseTest, ReaderBlocks)
{
    AseBlock cmyk;
    cmyk.name = QStringLiteral("Abc");
    cmyk.model = "CMYK";
    cmyk.values = {0.1f, 0.2f, 0.3f, 0.4f};
    cmyk.colorType = 1;
    AseBlock gray;
    gray.name = QString(QChar(0x0141)) + QStringLiteral("x"); // above U+00FF
    gray.model = "Gray";
    gray.values = {0.5f};
    AseBlock last = lab(0.5f, 1, 2, QStringLiteral("end"));
    last.withColorType = false;
    QByteArray bytes = buildAse({groupStart(QStringLiteral("grp")), cmyk, groupEnd(), gray, last});
    bytes.replace(0, 4, "xyz!"); // any signature is read
    // A block with a name length of 0: reads no units.
    ByteWriter noName;
    // Type 1, a length field of 18, a name of zero units, model "LAB ", three floats and colour
    // type 2. It is inserted right after the 12-byte header, so it is the first block read.
    noName.u16(1).u32(18).u16(0).raw("LAB ").f32(0.25f).f32(0).f32(0).u16(2);
    bytes.insert(12, noName.bytes);
    // Offset 8 holds the block count: the five built blocks plus the inserted one make 6.
    putU32(bytes, 8, 6);

    CBinaryFileASE reader;
    const QString p = write(bytes);
    ASSERT_TRUE(reader.openRead(QFile::encodeName(p).constData()));
    ASSERT_TRUE(reader.readHeader());
    EXPECT_EQ(reader.blockCount(), 6u);

    // The outputs start at sentinel values, so each check proves readBlock wrote them; the empty
    // name must replace "old".
    std::string name = "old";
    int model = 99, type = 99, count = 99;
    unsigned blockType = 0;
    std::vector<float> values;
    ASSERT_TRUE(reader.readBlock(&name, &model, &type, &values, &count, &blockType));
    EXPECT_EQ(name, "");
    // Model codes seen here: "LAB " is 7, "CMYK" is 2 and "Gray" is 8.
    EXPECT_EQ(model, 7);
    EXPECT_EQ(count, 3);
    EXPECT_FLOAT_EQ(values[0], 0.25f);
    EXPECT_EQ(blockType, 1u);

    ASSERT_TRUE(reader.readBlock(&name, &model, &type, &values, &count, &blockType));
    EXPECT_EQ(blockType, 0xC001u);
    EXPECT_EQ(count, 0);

    ASSERT_TRUE(reader.readBlock(&name, &model, &type, &values, &count, &blockType));
    EXPECT_EQ(name, "Abc");
    EXPECT_EQ(model, 2);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(values, (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));

    // Every output except blockType may be null.
    ASSERT_TRUE(reader.readBlock(nullptr, nullptr, nullptr, nullptr, nullptr, &blockType));
    EXPECT_EQ(blockType, 0xC002u);

    ASSERT_TRUE(reader.readBlock(&name, &model, &type, &values, &count));
    // Name units are narrowed to their low byte, so U+0141 reads as 0x41.
    EXPECT_EQ(name, std::string("\x41x"));
    EXPECT_EQ(model, 8);
    EXPECT_EQ(count, 1);

    type = -5;
    ASSERT_TRUE(reader.readBlock(&name, &model, &type, &values, &count));
    EXPECT_EQ(name, "end");
    EXPECT_EQ(type, -5); // no colour type in the file
    EXPECT_EQ(values, (std::vector<float>{0.5f, 1.0f, 2.0f}));
    // All six counted blocks have been read, so a further call fails.
    EXPECT_FALSE(reader.readBlock(&name, &model, &type, &values, &count));

    // colorModelCode matches the four-character tag exactly: "RGB " gives 0, and spellings such as
    // "Lab " and "GRAY" give -1.
    EXPECT_EQ(CBinaryFileASE::colorModelCode("RGB "), 0);
    EXPECT_EQ(CBinaryFileASE::colorModelCode("Lab "), -1);
    EXPECT_EQ(CBinaryFileASE::colorModelCode("GRAY"), -1);
}

} // namespace

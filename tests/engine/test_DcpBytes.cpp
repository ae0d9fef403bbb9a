/*
 * Tests two byte-level operations on DCP profile data: handing out the address of the tone-curve
 * floats inside a QByteArray, and rewriting the ProfileName value. profileBuilder assembles a
 * TIFF-style profile whose directory starts at byte 8, with a 2-byte entry count followed by
 * 12-byte entries. Small helpers read and patch the count and offset fields of an entry so that
 * expected bytes can be built by hand. Profiles parsed back with kVR_Color_newDcpFromData confirm
 * that a rename changes the description and nothing else. Table tests feed truncated, wrapping and
 * overlapping fields, and check that both operations fail and leave the bytes unchanged.
 */
#include "engine/kVR_ColorDcpBytes.h"
#include "engine/kVR_ColorProfileDCP.h"
#include "engine/kVR_ColorProfileName.h"

#include "dcpTestBuilder.h"
#include "dcpTestExpectations.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <cstring>
#include <functional>
#include <memory>

namespace {

using Profile = std::unique_ptr<kVR_ColorProfileDCP>;

using namespace DcpTag;
using namespace DcpSample;

// Four (x, y) pairs stored as eight floats; value index 3 is the second pair's y, 0.3, which the
// first test edits.
const QVector<float> curve = {0, 0, 0.25f, 0.3f, 0.5f, 0.6f, 1, 1};
const QByteArray twentyBytes = "Twenty-byte name !!!"; // exactly 20 bytes, no zero

// A profile with every kind of value; the name lies in the middle of the
// values, or (nameLast) its value ends the data.
DcpTestBuilder profileBuilder(bool bigEndian, bool nameLast)
{
    // The same calls in little- or big-endian order, so one profile serves both byte orders.
    DcpTestBuilder b(bigEndian);
    b.ascii(UniqueCameraModel, "Tarvel Camera")
        .matrix(ColorMatrix1, matrix1)
        .matrix(ColorMatrix2, matrix2)
        .bytes(DNGPrivateData, QByteArray("private\0data", 12))
        .inlineShort(CalibrationIlluminant1, 17)
        .inlineShort(CalibrationIlluminant2, 21);
    if (!nameLast)
        b.ascii(ProfileName, twentyBytes, false);
    b.longs(HueSatMapDims, {2, 2, 1})
        .floats(HueSatMapData1, {0, 1, 1, 5, 1.1f, 0.9f, -5, 0.95f, 1, 10, 1.2f, 1.05f})
        .floats(ProfileToneCurve, curve)
        .inlineLong(HueSatMapEncoding, 1);
    if (nameLast)
        b.ascii(ProfileName, twentyBytes, false);
    return b;
}

// Index of the ProfileName entry in profileBuilder's directory.
int nameIndex(bool nameLast)
{
    // Counting the builder calls in order: six entries precede the name, or ten when the four
    // entries after it are added first.
    return nameLast ? 10 : 6;
}

// Everything but the name read from the bytes is the same.
void expectSameApartFromName(const kVR_ColorProfileDCP &a, const kVR_ColorProfileDCP &b)
{
    expectSameDcpValues(a, b);
}

// Reads four bytes at offset in the given byte order; callers keep offset + 4 within bytes.
std::uint32_t read32(const QByteArray &bytes, int offset, bool bigEndian)
{
    const uchar *p = reinterpret_cast<const uchar *>(bytes.constData()) + offset;
    return bigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
}

// Count and offset of directory entry i (the directory starts at 8).
std::uint32_t entryCount(const QByteArray &bytes, int i, bool bigEndian)
{
    // After the 2-byte entry count each entry takes 12 bytes, with tag and type first, the count
    // at +4 and the offset at +8; for entry 6 that is byte 86 for the count and byte 90 for the
    // offset.
    return read32(bytes, 8 + 2 + 12 * i + 4, bigEndian);
}
std::uint32_t entryOffset(const QByteArray &bytes, int i, bool bigEndian)
{
    return read32(bytes, 8 + 2 + 12 * i + 8, bigEndian);
}

// The bytes with the count and offset of entry i replaced.
QByteArray withEntry(QByteArray bytes, int i, std::uint32_t count, std::uint32_t offset,
                     bool bigEndian)
{
    // Written in the profile's byte order, matching what the renamer is expected to write.
    uchar *p = reinterpret_cast<uchar *>(bytes.data()) + 8 + 2 + 12 * i + 4;
    if (bigEndian) {
        qToBigEndian<quint32>(count, p);
        qToBigEndian<quint32>(offset, p + 4);
    } else {
        qToLittleEndian<quint32>(count, p);
        qToLittleEndian<quint32>(offset, p + 4);
    }
    return bytes;
}

// ---------------------------------------------------------------------------
// Tone curve in place

TEST(DcpBytes, ReadsTheToneCurveInPlace)
{
    const QByteArray original = profileBuilder(false, false).build();
    // Sharing lets the test see whether the function detaches bytes before handing out an address
    // into it.
    QByteArray bytes = original; // shares the data with original until detached
    int channels = -1, count = -1, bits = -1;
    bool byteSwap = true;
    char *t0 = nullptr;
    // t1 and t2 start non-null so the test can see the function clear them for a one-channel
    // curve.
    char *t1 = reinterpret_cast<char *>(&count);
    char *t2 = reinterpret_cast<char *>(&count);
    ASSERT_TRUE(kVR_Color_readDcpToneCurve(&bytes, &channels, &count, &bits, &byteSwap, &t0,
                                           &t1, &t2));
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(bits, 32);
    EXPECT_FALSE(byteSwap);
    EXPECT_EQ(t1, nullptr);
    EXPECT_EQ(t2, nullptr);
    ASSERT_NE(t0, nullptr);
    // The address must lie inside this array with room for all eight floats.
    ASSERT_GE(t0, bytes.data());
    ASSERT_LE(t0 + 4 * 8, bytes.data() + bytes.size());
    for (int i = 0; i < curve.size(); ++i) {
        float v;
        std::memcpy(&v, t0 + 4 * i, 4);
        EXPECT_EQ(v, curve[i]) << i;
    }

    // Edits through the address change this array alone, and the profile
    // read from it sees them.
    const float newY = 0.45f;
    // Offset 4 * 3 is the second pair's y, so toneCurve()[1].y goes from 0.3 to 0.45.
    std::memcpy(t0 + 4 * 3, &newY, 4);
    // The shared original kept its bytes, so the array was detached before the address was
    // returned.
    EXPECT_EQ(original, profileBuilder(false, false).build());
    EXPECT_NE(bytes, original);
    const Profile edited(kVR_Color_newDcpFromData(bytes));
    ASSERT_TRUE(edited);
    ASSERT_EQ(edited->toneCurve().size(), 4);
    EXPECT_EQ(edited->toneCurve()[1].y, double(newY));

    // Every output may be left out.
    EXPECT_TRUE(kVR_Color_readDcpToneCurve(&bytes, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr));
}

TEST(DcpBytes, ToneCurveEntriesThatAreSkipped)
{
    // A curve of the wrong type, then one whose values lie outside, then the
    // good one: the good one answers.
    DcpTestBuilder b;
    b.longs(ProfileToneCurve, {1, 2, 3, 4});
    // Four values at an offset near 2^32 lie outside the data and are skipped.
    b.raw(ProfileToneCurve, 11, 4, 0xFFFFFFF0u);
    b.raw(ProfileToneCurve, 11, 0x40000001u, 8); // 4 x count wraps in 32 bits
    b.floats(ProfileToneCurve, {0, 0, 1, 0.5f, 0.7f});
    QByteArray bytes = b.build();
    int count = -1;
    char *t0 = nullptr;
    ASSERT_TRUE(kVR_Color_readDcpToneCurve(&bytes, nullptr, &count, nullptr, nullptr, &t0,
                                           nullptr, nullptr));
    EXPECT_EQ(count, 2); // five values: two pairs
    // The fourth entry, index 3, is the good curve; its odd fifth value is dropped.
    EXPECT_EQ(t0, bytes.data() + b.valueOffset(3));
}

TEST(DcpBytes, ToneCurveIsNotHandedOutForBigEndianData)
{
    QByteArray bytes = profileBuilder(true, false).build();
    const QByteArray before = bytes;
    int count = -7;
    char *t0 = nullptr;
    EXPECT_FALSE(kVR_Color_readDcpToneCurve(&bytes, nullptr, &count, nullptr, nullptr, &t0,
                                            nullptr, nullptr));
    // A failed call writes none of its outputs.
    EXPECT_EQ(count, -7);
    EXPECT_EQ(t0, nullptr);
    EXPECT_EQ(bytes, before);

    // A profile without a tone curve.
    DcpTestBuilder noCurve;
    noCurve.inlineShort(CalibrationIlluminant1, 21);
    QByteArray other = noCurve.build();
    EXPECT_FALSE(kVR_Color_readDcpToneCurve(&other, nullptr, &count, nullptr, nullptr, &t0,
                                            nullptr, nullptr));
    EXPECT_EQ(count, -7);
    // A null array is refused as well.
    EXPECT_FALSE(kVR_Color_readDcpToneCurve(nullptr, nullptr, &count, nullptr, nullptr, &t0,
                                            nullptr, nullptr));
}

// ---------------------------------------------------------------------------
// Profile name

class DcpProfileName : public ::testing::TestWithParam<bool>
{
};

TEST_P(DcpProfileName, ShorterNameInTheMiddleStaysInPlace)
{
    const bool big = GetParam();
    const DcpTestBuilder builder = profileBuilder(big, false);
    const QByteArray original = builder.build();
    const std::uint32_t offset = builder.valueOffset(nameIndex(false));
    QByteArray bytes = original;

    ASSERT_TRUE(kVR_Color_setDcpProfileName(&bytes, "Sharp"));
    // The name and 15 zero bytes in place of the old one; nothing else changed.
    QByteArray expected = withEntry(original, nameIndex(false), 5, offset, big);
    expected.replace(int(offset), 20, QByteArray("Sharp") + QByteArray(15, '\0'));
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(entryCount(bytes, nameIndex(false), big), 5u);

    const Profile renamed(kVR_Color_newDcpFromData(bytes));
    const Profile before(kVR_Color_newDcpFromData(original));
    ASSERT_TRUE(renamed && before);
    EXPECT_EQ(before->description(), QString(twentyBytes));
    EXPECT_EQ(renamed->description(), QString("Sharp"));
    expectSameApartFromName(*renamed, *before);
}

TEST_P(DcpProfileName, LongerNameInTheMiddleIsAppended)
{
    const bool big = GetParam();
    const DcpTestBuilder builder = profileBuilder(big, false);
    const QByteArray original = builder.build();
    const std::uint32_t offset = builder.valueOffset(nameIndex(false));
    const QByteArray thirty = "A thirty-character long name.."; // 30
    ASSERT_EQ(thirty.size(), 30);
    QByteArray bytes = original;

    ASSERT_TRUE(kVR_Color_setDcpProfileName(&bytes, QString(thirty)));
    // The old value zeroed, the name appended; nothing else changed.
    QByteArray expected =
        withEntry(original, nameIndex(false), 30, std::uint32_t(original.size()), big);
    expected.replace(int(offset), 20, QByteArray(20, '\0'));
    expected += thirty;
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(entryOffset(bytes, nameIndex(false), big), std::uint32_t(original.size()));

    const Profile renamed(kVR_Color_newDcpFromData(bytes));
    const Profile before(kVR_Color_newDcpFromData(original));
    ASSERT_TRUE(renamed && before);
    EXPECT_EQ(renamed->description(), QString(thirty));
    expectSameApartFromName(*renamed, *before);
}

TEST_P(DcpProfileName, NameThatEndsTheDataGrowsAndShrinksIt)
{
    const bool big = GetParam();
    const DcpTestBuilder builder = profileBuilder(big, true);
    const QByteArray original = builder.build();
    const std::uint32_t offset = builder.valueOffset(nameIndex(true));
    // The name's value is the last 20 bytes, so the data can be cut or extended at offset instead
    // of moving the name.
    ASSERT_EQ(offset + 20, std::uint32_t(original.size()));
    const Profile before(kVR_Color_newDcpFromData(original));
    ASSERT_TRUE(before);

    struct Case
    {
        QString name;
        QByteArray stored;
    };
    // The empty name gives a count of 0 and data that ends exactly at offset.
    const Case cases[] = {
        {"A thirty-character long name..", "A thirty-character long name.."},
        {"Short", "Short"},
        {QString::fromUtf8("Caf\u00e9 \u65e5"), "Caf\xe9 ?"}, // Latin-1, the rest '?'
        {"", ""},
    };
    for (const Case &c : cases) {
        QByteArray bytes = original;
        ASSERT_TRUE(kVR_Color_setDcpProfileName(&bytes, c.name)) << c.stored.constData();
        // The data ends right after the stored bytes; no terminating zero is counted or added.
        EXPECT_EQ(bytes.size(), int(offset) + c.stored.size());
        EXPECT_EQ(bytes.mid(int(offset)), c.stored);
        EXPECT_EQ(entryCount(bytes, nameIndex(true), big), std::uint32_t(c.stored.size()));
        EXPECT_EQ(entryOffset(bytes, nameIndex(true), big), offset);
        // Before the name only the entry's count changed.
        EXPECT_EQ(bytes.left(int(offset)),
                  withEntry(original, nameIndex(true), std::uint32_t(c.stored.size()), offset, big)
                      .left(int(offset)));
        const Profile renamed(kVR_Color_newDcpFromData(bytes));
        ASSERT_TRUE(renamed);
        EXPECT_EQ(renamed->description(), QString::fromLatin1(c.stored));
        expectSameApartFromName(*renamed, *before);

        // Renamed again from the result.
        ASSERT_TRUE(kVR_Color_setDcpProfileName(&bytes, "Again"));
        const Profile again(kVR_Color_newDcpFromData(bytes));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->description(), QString("Again"));
        expectSameApartFromName(*again, *before);
    }
}

TEST_P(DcpProfileName, ThroughTheEnginesEntryPoint)
{
    const bool big = GetParam();
    QByteArray bytes = profileBuilder(big, false).build();
    ASSERT_TRUE(kVR_Color_setProfileName(&bytes, "Landscape"));
    const Profile renamed(kVR_Color_newDcpFromData(bytes));
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->description(), QString("Landscape"));
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, DcpProfileName, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             // Names the two instantiations after the byte order they test.
                             return info.param ? "BigEndian" : "LittleEndian";
                         });

TEST(DcpBytes, BigEndianCountAndOffsetAreWrittenBigEndian)
{
    const DcpTestBuilder builder = profileBuilder(true, false);
    QByteArray bytes = builder.build();
    const int originalSize = bytes.size();
    // 31 bytes exceed the 20-byte slot, so the name is appended at the old end.
    ASSERT_TRUE(kVR_Color_setDcpProfileName(&bytes, QString(31, QChar('x'))));
    const int entry = 8 + 2 + 12 * nameIndex(false);
    // 31 is 0x1f, written most significant byte first.
    EXPECT_EQ(bytes.mid(entry + 4, 4), QByteArray("\0\0\0\x1f", 4));
    // The expected offset, the old size, built most significant byte first.
    const QByteArray offset = QByteArray(1, char(originalSize >> 24)) +
                              char(originalSize >> 16) + char(originalSize >> 8) +
                              char(originalSize);
    EXPECT_EQ(bytes.mid(entry + 8, 4), offset);
}

TEST(DcpBytes, NamesThatAreNotRewritten)
{
    struct Case
    {
        const char *name;
        std::function<QByteArray()> bytes;
    };
    // Each builder yields a profile that is parsable or not, but whose name cannot be rewritten:
    // the wrong type, a range that wraps (0xFFFFFFF8 + 10 gives 2), a count past the end, or a
    // value overlapping the 8-byte header or the directory at byte 8.
    const Case cases[] = {
        {"no ProfileName entry",
         [] { return DcpTestBuilder().inlineShort(CalibrationIlluminant1, 21).build(); }},
        {"ProfileName of type BYTE",
         [] { return DcpTestBuilder().bytes(ProfileName, "Neutral").build(); }},
        {"ProfileName outside the data",
         [] { return DcpTestBuilder().raw(ProfileName, 2, 10, 0xFFFFFFF8u).build(); }},
        {"ProfileName count past the end",
         [] { return DcpTestBuilder().raw(ProfileName, 2, 0xFFFFFFFFu, 20).build(); }},
        {"ProfileName over the header",
         [] { return DcpTestBuilder().raw(ProfileName, 2, 6, 2).build(); }},
        {"ProfileName over the directory",
         [] { return DcpTestBuilder().raw(ProfileName, 2, 12, 10).build(); }},
        {"ProfileName over the header and everything",
         [] { return DcpTestBuilder().raw(ProfileName, 2, 22, 0).build(); }},
        {"ICC-like bytes", [] { return QByteArray(200, 'a'); }},
    };
    for (const Case &c : cases) {
        QByteArray bytes = c.bytes();
        const QByteArray before = bytes;
        // Both the DCP-specific call and the engine's general entry point must refuse and leave
        // the bytes untouched.
        EXPECT_FALSE(kVR_Color_setDcpProfileName(&bytes, "New name")) << c.name;
        EXPECT_EQ(bytes, before) << c.name;
        EXPECT_FALSE(kVR_Color_setProfileName(&bytes, "New name")) << c.name;
        EXPECT_EQ(bytes, before) << c.name;
    }
    EXPECT_FALSE(kVR_Color_setDcpProfileName(nullptr, "x"));
    EXPECT_FALSE(kVR_Color_setProfileName(nullptr, "x"));
}

// ---------------------------------------------------------------------------
// Malformed bytes: both operations answer false and leave the bytes alone;
// nothing reads or writes outside them (the sanitizer build checks that).

struct MalformedCase
{
    const char *name;
    QByteArray bytes;
};

// A small profile whose only fault is where its directory is said to lie.
QByteArray withDirectoryOffset(std::uint32_t offset)
{
    DcpTestBuilder b;
    b.ascii(ProfileName, "Name").floats(ProfileToneCurve, {0, 0, 1, 1}).directoryOffset(offset);
    return b.build();
}

TEST(DcpBytes, MalformedBytesTable)
{
    const QByteArray good = profileBuilder(false, false).build();
    QByteArray badMark = good;
    // Byte 2 follows the two-byte byte-order mark; changing byte 1 makes the two mark bytes
    // differ.
    badMark[2] = 'X';
    QByteArray mixedMark = good;
    mixedMark[1] = 'M';
    const MalformedCase cases[] = {
        {"empty", QByteArray()},
        {"seven bytes", good.left(7)},
        {"header only", good.left(8)},
        {"directory count without an entry", good.left(8 + 2 + 11)},
        {"bad mark", badMark},
        {"mixed byte-order mark", mixedMark},
        {"directory offset past the end", withDirectoryOffset(0xFFFFFFF0u)},
        {"directory offset at the end", withDirectoryOffset(std::uint32_t(withDirectoryOffset(8).size()))},
        {"directory offset leaves 13 bytes",
         withDirectoryOffset(std::uint32_t(withDirectoryOffset(8).size()) - 13)},
        {"count of entries far beyond the data",
         DcpTestBuilder().raw(1, 1, 1, 1).entryCount(0xFFFF).build()},
        {"tone curve count that wraps",
         DcpTestBuilder().raw(ProfileToneCurve, 11, 0x40000000u, 8).build()},
        {"tone curve offset that wraps",
         DcpTestBuilder().raw(ProfileToneCurve, 11, 2, 0xFFFFFFFCu).build()},
        {"name count that wraps", DcpTestBuilder().raw(ProfileName, 2, 0xFFFFFFFFu, 2).build()},
        {"name offset that wraps", DcpTestBuilder().raw(ProfileName, 2, 8, 0xFFFFFFFCu).build()},
    };
    for (const MalformedCase &c : cases) {
        QByteArray bytes = c.bytes;
        // Sentinels that a failing call must leave as they are.
        int count = -3;
        char *t0 = nullptr;
        EXPECT_FALSE(kVR_Color_readDcpToneCurve(&bytes, nullptr, &count, nullptr, nullptr, &t0,
                                                nullptr, nullptr))
            << c.name;
        EXPECT_EQ(count, -3) << c.name;
        EXPECT_EQ(t0, nullptr) << c.name;
        EXPECT_FALSE(kVR_Color_setDcpProfileName(&bytes, "Renamed")) << c.name;
        EXPECT_EQ(bytes, c.bytes) << c.name;
    }
}

TEST(DcpBytes, EveryTruncationIsSafe)
{
    for (bool big : {false, true}) {
        for (bool nameLast : {false, true}) {
            // Every prefix of every layout, from empty to the whole profile, goes through both
            // operations.
            const QByteArray full = profileBuilder(big, nameLast).build();
            for (int length = 0; length <= full.size(); ++length) {
                QByteArray bytes = full.left(length);
                // squeeze drops spare capacity, so any access past the truncated end goes beyond
                // the buffer the sanitizer watches.
                bytes.squeeze();
                char *t0 = nullptr;
                int count = 0;
                if (kVR_Color_readDcpToneCurve(&bytes, nullptr, &count, nullptr, nullptr, &t0,
                                               nullptr, nullptr)) {
                    ASSERT_FALSE(big);
                    // count pairs of 4-byte floats take 8 * count bytes, all of which must lie
                    // inside the truncated data.
                    ASSERT_LE(t0 + 8 * std::ptrdiff_t(count), bytes.data() + bytes.size());
                }
                const QByteArray before = bytes;
                // A rename may succeed only if the result parses back with the new name; when it
                // fails, the bytes must be unchanged.
                if (kVR_Color_setDcpProfileName(&bytes, "A name longer than twenty bytes")) {
                    // The result reads back with the new name.
                    const Profile p(kVR_Color_newDcpFromData(bytes));
                    ASSERT_TRUE(p);
                    EXPECT_EQ(p->description(), QString("A name longer than twenty bytes"))
                        << length;
                } else {
                    EXPECT_EQ(bytes, before) << length;
                }
            }
        }
    }
}

} // namespace

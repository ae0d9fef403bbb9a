/*
 * Tests kVR_ColorProfile_Win on profile bytes built in memory with buildProfile and rgbDisplay.
 * The cases cover how header signatures map to the program's own set, how description tags of each
 * layout are read, how text tags feed the private data, and how XYZ, raw and matrix tags are read
 * and written. They also check the global read-only flag, the buffer and handle sharing of copies
 * and file profiles, and the refusal of malformed bytes. Every test that writes tags first clears
 * the read-only flag through a ReadOnlyFlag guard, which puts the earlier value back at scope exit
 * so no test leaks the setting into another.
 */
#include "wcsTestProfiles.h"

#include "engine/kVR_ColorBackendEntryPoints.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorSignatures.h"
#include "engine_wcs/kVR_ColorProfile_Win.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace wcstest;
using profilefixtures::MlucRecord;
using profilefixtures::mlucTag;
using profilefixtures::textDescriptionTag;
using profilefixtures::textTag;
using profilefixtures::xyzTagBody;

namespace {

// Short aliases for the two tags most cases build or inspect.
const std::uint32_t sigWtpt = kVR_Color_tagMediaWhite;
const std::uint32_t sigDesc = kVR_Color_tagDescription;

// The read-only flag as a test sets it, restored afterwards.
class ReadOnlyFlag
{
public:
    // Saves the current flag before setting the new one, and the destructor restores it. The guard
    // must therefore stay in scope for the whole test body.
    explicit ReadOnlyFlag(int flag) : m_old(kVR_Color_readOnly()) { kVR_Color_setReadOnly(flag); }
    ~ReadOnlyFlag() { kVR_Color_setReadOnly(m_old); }

private:
    int m_old;
};

// The description element is passed in unchanged, so malformed or unusual layouts can be placed in
// an otherwise valid display profile; the fixed media white gives the XYZ tests a known starting
// value.
QByteArray withDescription(const QByteArray &desc)
{
    return rgbDisplay({{sigDesc, desc}, {sigWtpt, xyzTagBody(63190, 65536, 54061)}});
}

} // namespace

TEST(ProfileWin, HeaderMapsKeepOnlyTheirOwnSignatures)
{
    // Each case pairs the class and space written into the header with the values the profile is
    // expected to report; a signature outside the program's maps is expected back as
    // kVR_Color_noSignature.
    struct Case
    {
        std::uint32_t deviceClass, colorSpace;
        std::uint32_t expectedClass, expectedSpace;
    };
    const std::uint32_t blank = kVR_Color_noSignature;
    const Case cases[] = {
        {kVR_Color_sig('m', 'i', 'd', ' '), kVR_Color_sigRgb, blank, kVR_Color_sigRgb},
        {kVR_Color_sigOutputClass, kVR_Color_sig('M', 'C', 'H', '6'), kVR_Color_sigOutputClass,
         blank},
        {kVR_Color_sigOutputClass, kVR_Color_sig('9', 'C', 'L', 'R'), kVR_Color_sigOutputClass,
         blank},
        {kVR_Color_sigOutputClass, kVR_Color_sig('6', 'C', 'L', 'R'), kVR_Color_sigOutputClass,
         kVR_Color_sig('6', 'C', 'L', 'R')},
        {kVR_Color_sigInputClass, kVR_Color_sig('2', 'C', 'L', 'R'), kVR_Color_sigInputClass,
         blank},
        {kVR_Color_sigColorSpaceClass, kVR_Color_sig('Y', 'C', 'b', 'r'),
         kVR_Color_sigColorSpaceClass, kVR_Color_sig('Y', 'C', 'b', 'r')},
    };
    // For example, the 'mid ' class and the 'MCH6', '9CLR' and '2CLR' spaces come back blank,
    // while '6CLR' and 'YCbr' are kept. The connection space is expected to stay L*a*b* in every
    // case.
    for (const Case &c : cases) {
        const QByteArray bytes = buildProfile(c.deviceClass, c.colorSpace, kVR_Color_sigLab, v4,
                                              {{sigWtpt, xyzTagBody(1, 2, 3)}});
        const kVR_ColorProfile_Win profile(bytes);
        ASSERT_TRUE(profile.isValid()) << std::hex << c.deviceClass << " " << c.colorSpace;
        EXPECT_EQ(profile.deviceClass(), c.expectedClass);
        EXPECT_EQ(profile.colorSpace(), c.expectedSpace);
        EXPECT_EQ(profile.pcs(), kVR_Color_sigLab);
    }
    // The set builders apply the same maps: an unmapped space becomes a set holding only the blank
    // signature, which is why a search filtered by 'MCH5' matches nothing.
    EXPECT_EQ(kVR_Color_colorSpaceSet({kVR_Color_sig('M', 'C', 'H', '5')}),
              kVR_ColorSignatureSet{blank});
    EXPECT_EQ(kVR_Color_deviceClassSet({kVR_Color_sigOutputClass}),
              kVR_ColorSignatureSet{kVR_Color_sigOutputClass});
}

TEST(ProfileWin, DescriptionOfEachLayout)
{
    // In the ICC textDescriptionType layout the ASCII count sits at offset 8. Writing 0 there must
    // give an empty description, and writing 1000 points past the end of the element.
    QByteArray zeroCount = textDescriptionTag("Ignored");
    writeBe32(zeroCount, 8, 0);
    QByteArray overlong = textDescriptionTag("Short");
    writeBe32(overlong, 8, 1000);
    // Cutting the mluc element to 20 bytes leaves its header and part of the first record but no
    // string.
    QByteArray shortMluc = mlucTag({{"en", "US", QStringLiteral("Tone")}}).left(20);
    QByteArray recordOutside = mlucTag({{"en", "US", QStringLiteral("Tone")}});
    // Under the ICC mluc layout, offset 24 holds the first record's string offset, so 400 points
    // outside the element.
    writeBe32(recordOutside, 24, 400);
    struct Case
    {
        const char *name;
        QByteArray element;
        QString expected;
    };
    const Case cases[] = {
        {"text description", textDescriptionTag("Proof RGB"), QStringLiteral("Proof RGB")},
        {"ASCII count 0", zeroCount, QString()},
        {"ASCII count past the element", overlong, QString()},
        {"first record whatever its language",
         mlucTag({{"de", "DE", QStringLiteral("Prüfraum")}, {"en", "US", QStringLiteral("Proof")}}),
         QStringLiteral("Prüfraum")},
        {"mluc of 20 bytes", shortMluc, QString()},
        {"record outside the element", recordOutside, QString()},
        {"text type", textTag("Plain"), QString()},
    };
    // For a multi-language element the first record is expected whatever its language, and a plain
    // 'text' type element is expected to give an empty description.
    for (const Case &c : cases) {
        const kVR_ColorProfile_Win profile(withDescription(c.element));
        ASSERT_TRUE(profile.isValid()) << c.name;
        EXPECT_EQ(profile.description(), c.expected) << c.name;
    }
}

TEST(ProfileWin, TextTagsFeedThePrivateData)
{
    const QByteArray bytes = rgbDisplay({{kVR_Color_tagExif, textTag("camera")},
                                         {kVR_Color_tagTarg, textTag("IT8.7/2")},
                                         {kVR_Color_tagWofl, QByteArray("text")}});
    const kVR_ColorProfile_Win profile(bytes);
    QString text;
    EXPECT_TRUE(profile.textTag(kVR_Color_tagExif, text));
    EXPECT_EQ(text, QStringLiteral("camera"));
    // The four-byte element is too short to hold even a type signature, reserved bytes and one
    // character, so the read fails.
    EXPECT_FALSE(profile.textTag(kVR_Color_tagWofl, text)) << "shorter than 12 bytes";
    // The private data is expected to contain the text of every readable text tag, here both the
    // camera and the target strings.
    const QByteArray data = profile.privateData();
    EXPECT_TRUE(data.contains("camera"));
    EXPECT_TRUE(data.contains("IT8.7/2"));
}

TEST(ProfileWin, SetXyzTagRoundsAndStaysInTheHandle)
{
    const ReadOnlyFlag readWrite(0);
    const QByteArray bytes = withDescription(textDescriptionTag("X"));
    kVR_ColorProfile_Win profile(bytes);
    struct Case
    {
        double value;
        std::int32_t stored;
    };
    // Values are stored as s15Fixed16. For example, 0.96422 times 65536 is about 63191.1, which is
    // stored as 63191, and -0.5/65536 becomes 0. Values beyond the 32-bit range are clamped to the
    // largest and smallest int32.
    const Case cases[] = {{-0.5 / 65536.0, 0}, {0.96422, 63191}, {1e12, 0x7fffffff},
                          {-1e12, std::int32_t(0x80000000u)}};
    for (const Case &c : cases) {
        const double xyz[3] = {c.value, 1.0, 0.5};
        // Starts error at a nonzero value to prove that a successful write resets it to 0.
        int error = 7;
        ASSERT_TRUE(profile.setXyzTag(sigWtpt, xyz, &error)) << c.value;
        EXPECT_EQ(error, 0);
        char raw[20];
        std::uint32_t size = sizeof raw;
        ASSERT_TRUE(profile.rawTag(sigWtpt, size, raw, nullptr));
        // An XYZ element holds its type signature and reserved word at offsets 0 and 4, then X, Y
        // and Z at 8, 12 and 16; Y is 1.0, so it must read 65536.
        EXPECT_EQ(std::int32_t(readBe32(QByteArray(raw, 20), 8)), c.stored) << c.value;
        EXPECT_EQ(readBe32(QByteArray(raw, 20), 12), 65536u);
    }
    // Writes change only the open handle; data() still returns the bytes the profile was built
    // from.
    EXPECT_EQ(profile.data(), bytes) << "changes stay in the handle";
}

// A tag of another type is neither read nor written as XYZ, however long.
TEST(ProfileWin, XyzTagsOfAnotherTypeAreRefused)
{
    // The white point tag here is a 'text' element, so XYZ reads and writes must fail even though
    // the element is long enough.
    const ReadOnlyFlag readWrite(0);
    const QByteArray bytes =
        rgbDisplay({{sigDesc, textDescriptionTag("X")}, {sigWtpt, textTag("not a white point")}});
    kVR_ColorProfile_Win profile(bytes);
    ASSERT_TRUE(profile.isValid());
    double xyz[3] = {7.0, 7.0, 7.0};
    int error = 0;
    EXPECT_FALSE(profile.xyzTag(sigWtpt, xyz, &error));
    EXPECT_EQ(error, -1);
    // A refused read leaves the caller's array untouched.
    EXPECT_EQ(xyz[0], 7.0);
    const double white[3] = {0.9642, 1.0, 0.8249};
    EXPECT_FALSE(profile.setXyzTag(sigWtpt, white, &error));
    EXPECT_EQ(error, -1);
    QString text;
    // The refused write leaves the element as it was, still readable as text.
    ASSERT_TRUE(profile.textTag(sigWtpt, text));
    EXPECT_EQ(text, QStringLiteral("not a white point"));
}

TEST(ProfileWin, ReadOnlyHandleRefusesWrites)
{
    // With the flag set, both kinds of write are refused, and the original white is still read
    // back afterwards.
    const ReadOnlyFlag readOnly(1);
    kVR_ColorProfile_Win profile(withDescription(textDescriptionTag("X")));
    const double xyz[3] = {0.5, 0.5, 0.5};
    int error = 0;
    EXPECT_FALSE(profile.setXyzTag(sigWtpt, xyz, &error));
    EXPECT_EQ(error, -1);
    std::uint32_t size = 4;
    EXPECT_FALSE(profile.setRawTag(sigWtpt, size, "abcd", &error));
    double read[3];
    ASSERT_TRUE(profile.xyzTag(sigWtpt, read, nullptr));
    EXPECT_NEAR(read[0], 63190 / 65536.0, 1e-12);
}

TEST(ProfileWin, RawTagSizesAndBuffers)
{
    const ReadOnlyFlag readWrite(0);
    kVR_ColorProfile_Win profile(withDescription(textDescriptionTag("Raw")));
    std::uint32_t size = 0;
    int error = 5;
    // A null buffer asks only for the size: the XYZ element is 20 bytes.
    ASSERT_TRUE(profile.rawTag(sigWtpt, size, nullptr, &error));
    EXPECT_EQ(size, 20u);
    EXPECT_EQ(error, 0);
    char buffer[32];
    std::uint32_t small = 19;
    // A buffer one byte smaller than the element is refused with error -1, not filled in part.
    EXPECT_FALSE(profile.rawTag(sigWtpt, small, buffer, &error)) << "one byte short";
    EXPECT_EQ(error, -1);
    std::uint32_t missing = 32;
    EXPECT_FALSE(profile.rawTag(kVR_Color_tagChad, missing, buffer, nullptr));

    // A new element is added, a shared one split off.
    const QByteArray body = xyzTagBody(1, 2, 3) + QByteArray(8, 'z');
    std::uint32_t written = std::uint32_t(body.size());
    // The 28-byte body has no matching tag in the profile, so a new element has to be added, and
    // it must read back byte for byte.
    ASSERT_TRUE(profile.setRawTag(kVR_Color_tagLuminance, written, body.constData(), nullptr));
    std::uint32_t back = sizeof buffer;
    ASSERT_TRUE(profile.rawTag(kVR_Color_tagLuminance, back, buffer, nullptr));
    EXPECT_EQ(QByteArray(buffer, int(back)), body);
}

TEST(ProfileWin, SharedElementsSplitWhenOneIsWritten)
{
    const ReadOnlyFlag readWrite(0);
    // The green entry carries no body of its own, so the two tags share one element, as the test
    // name states.
    const QByteArray bytes = rgbDisplay({{kVR_Color_tagRedColorant, xyzTagBody(10, 20, 30)},
                                         {kVR_Color_tagGreenColorant, QByteArray(), 0}});
    kVR_ColorProfile_Win profile(bytes);
    const double xyz[3] = {1.0, 1.0, 1.0};
    // Writing through the green tag must give green its own element; reading red afterwards still
    // shows the original first value.
    ASSERT_TRUE(profile.setXyzTag(kVR_Color_tagGreenColorant, xyz, nullptr));
    double red[3], green[3];
    ASSERT_TRUE(profile.xyzTag(kVR_Color_tagRedColorant, red, nullptr));
    ASSERT_TRUE(profile.xyzTag(kVR_Color_tagGreenColorant, green, nullptr));
    EXPECT_NEAR(red[0], 10 / 65536.0, 1e-12);
    EXPECT_NEAR(green[0], 1.0, 1e-12);
}

TEST(ProfileWin, MatrixTagNeedsSf32Of44Bytes)
{
    // Builds an sf32 element of the type signature, a reserved word and nine s15Fixed16 values 1.0
    // to 9.0, 44 bytes in all.
    QByteArray sf32;
    appendBe32(sf32, kVR_Color_sig('s', 'f', '3', '2'));
    appendBe32(sf32, 0);
    for (int i = 0; i < 9; ++i)
        appendBe32(sf32, std::uint32_t(65536 * (i + 1)));
    const kVR_ColorProfile_Win full(rgbDisplay({{kVR_Color_tagChad, sf32}}));
    double m[9];
    ASSERT_TRUE(full.matrixTag(kVR_Color_tagChad, m));
    EXPECT_DOUBLE_EQ(m[8], 9.0);
    // Trimmed to 40 bytes, the element lacks its last value, and the read is refused.
    const kVR_ColorProfile_Win shortTag(rgbDisplay({{kVR_Color_tagChad, sf32.left(40)}}));
    EXPECT_FALSE(shortTag.matrixTag(kVR_Color_tagChad, m));
}

// Copies open the bytes their source was opened from, sharing the buffer; a
// profile from a file keeps the version it read, whatever happens to the
// file: rewritten or removed, its description (read through its handle),
// data(), copies and saved copies stay that version.
TEST(ProfileWin, CopiesOpenTheBytesTheirSourceWasOpenedFrom)
{
    // Both versions of the file have the same size, so the test shows that a file profile keeps
    // its content and not just its length.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray bytes = withDescription(textDescriptionTag("Copied"));
    const QByteArray other = withDescription(textDescriptionTag("Others"));
    ASSERT_EQ(bytes.size(), other.size());
    const QString path = dir.filePath(QStringLiteral("copied.icc"));
    const auto write = [&](const QByteArray &b) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(b) == b.size();
    };
    ASSERT_TRUE(write(bytes));
    const std::unique_ptr<kVR_ColorProfile> memory(kVR_Color_newProfileFromData(bytes));
    ASSERT_TRUE(memory);
    const std::unique_ptr<kVR_ColorProfile> memoryCopy(kVR_Color_newProfileCopy(memory.get()));
    ASSERT_TRUE(memoryCopy);
    EXPECT_TRUE(memoryCopy->filePath().isEmpty());
    EXPECT_EQ(memoryCopy->data(), bytes);
    // A copy of an in-memory profile has no file path and refers to the same buffer as its source.
    EXPECT_EQ(memoryCopy->data().constData(), memory->data().constData()) << "one buffer";

    const std::unique_ptr<kVR_ColorProfile> onDisk(kVR_Color_newProfileFromFile(path));
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->description(), QStringLiteral("Copied"));
    const std::unique_ptr<kVR_ColorProfile> fileCopy(kVR_Color_newProfileCopy(onDisk.get()));
    ASSERT_TRUE(fileCopy);
    EXPECT_EQ(fileCopy->filePath(), path);
    // A copy of a file profile keeps the path and opens its own handle, yet shares the source's
    // buffer.
    EXPECT_NE(dynamic_cast<kVR_ColorProfile_Win *>(fileCopy.get())->profileHandle(),
              dynamic_cast<kVR_ColorProfile_Win *>(onDisk.get())->profileHandle());
    EXPECT_EQ(fileCopy->data().constData(), onDisk->data().constData()) << "one buffer";

    const struct
    {
        const char *name;
        std::function<bool()> change;
    } changes[] = {
        {"rewritten", [&] { return write(other); }},
        {"removed", [&] { return QFile::remove(path); }},
    };
    // The changes run in order, first a rewrite and then a removal, so the final check below sees
    // a path that no longer exists.
    for (const auto &c : changes) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.change());
        EXPECT_TRUE(onDisk->isValid());
        EXPECT_EQ(onDisk->description(), QStringLiteral("Copied"));
        EXPECT_EQ(onDisk->data(), bytes);
        const std::unique_ptr<kVR_ColorProfile> copy(kVR_Color_newProfileCopy(onDisk.get()));
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->description(), QStringLiteral("Copied"));
        EXPECT_EQ(copy->data(), bytes);
        EXPECT_EQ(copy->filePath(), path);
        // The same save path is overwritten on each pass, and the saved file must hold the
        // original bytes.
        const QString saved = dir.filePath(QStringLiteral("saved.icc"));
        ASSERT_TRUE(copy->saveAs(saved));
        QFile file(saved);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), bytes);
    }
    EXPECT_EQ(kVR_Color_newProfileFromFile(path), nullptr);
}

TEST(ProfileWin, MalformedBytesGiveNoProfile)
{
    const QByteArray good = withDescription(textDescriptionTag("Good"));
    QByteArray badMagic = good;
    // Offset 36 holds the ICC header's magic signature.
    badMagic.replace(36, 4, "xxxx");
    QByteArray tagOutside = good;
    // The tag table starts at 128 with its count, and the first entry's offset field is at 132 +
    // 4; this offset points far past the data.
    writeBe32(tagOutside, 132 + 4, 0x7ffffff0u);
    QByteArray hugeCount = good;
    writeBe32(hugeCount, 128, 0xffffffffu);
    // Besides the damaged fields, the cases cover empty input, input too short for the 128-byte
    // header, and data one byte shorter than the full profile.
    const QByteArray cases[] = {QByteArray(), good.left(100), badMagic, tagOutside, hugeCount,
                                good.left(good.size() - 1)};
    for (const QByteArray &bytes : cases)
        EXPECT_EQ(kVR_Color_newProfileFromData(bytes), nullptr) << bytes.size();
    EXPECT_EQ(kVR_Color_newProfileCopy(nullptr), nullptr);
}

TEST(ProfileWin, BuiltinProfilesOpenThroughTheLayer)
{
    // Indices 0 to 4 are expected to open as layer profiles with a description, and 5 is out of
    // range.
    for (int index = 0; index < 5; ++index) {
        const std::unique_ptr<kVR_ColorProfile> profile(kVR_Color_builtinProfile(index));
        ASSERT_TRUE(profile) << index;
        EXPECT_NE(dynamic_cast<kVR_ColorProfile_Win *>(profile.get()), nullptr);
        EXPECT_FALSE(profile->description().isEmpty()) << index;
    }
    EXPECT_EQ(kVR_Color_builtinProfile(5), nullptr);
}

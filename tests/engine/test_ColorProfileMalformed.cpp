// Malformed profile bytes: every case must give an invalid profile or false
// tag answers, and must run clean under the address and undefined-behaviour
// sanitizers.
#include "engine/kVR_ColorIccBytes.h"
#include "engine/kVR_ColorProfile_MAX.h"
#include "engine/kVR_ColorSignatures.h"

#include "test_ColorProfileFixtures.h"

#include <gtest/gtest.h>

#include <vector>

using namespace profilefixtures;

namespace {

// Builds a four-character signature from a string literal. The array-of-5 parameter accepts only
// exactly four characters plus the terminator, so a literal of the wrong length does not compile.
constexpr std::uint32_t S(const char (&s)[5])
{
    return kVR_Color_sig(s[0], s[1], s[2], s[3]);
}

// Runs every operation that reads the parsed profile.
void exercise(kVR_ColorProfile_MAX &profile)
{
    (void)profile.colorSpace();
    (void)profile.pcs();
    (void)profile.deviceClass();
    (void)profile.description();
    (void)profile.data();
    // The tag list mixes XYZ tags with tags of other types, such as desc, rTRC and chad. It also
    // includes targ, which a profile may lack, so both the reading path and the refusal path of
    // xyzTag run.
    double xyz[3];
    for (std::uint32_t tag : {S("wtpt"), S("rXYZ"), S("gXYZ"), S("bXYZ"), S("bkpt"), S("lumi"),
                              S("desc"), S("rTRC"), S("chad"), S("targ")})
        (void)profile.xyzTag(tag, xyz, nullptr);
    double m[9];
    (void)profile.rgbToXyzMatrix(m);
    // Copying a damaged or invalid profile must also work without crashing.
    const kVR_ColorProfile_MAX copy(profile);
    (void)copy.description();
    // Writes into tags of a possibly damaged table and then reads them back. The sanitizers
    // therefore also see the write path.
    const double v[3] = {0.25, 0.5, 0.75};
    (void)profile.setXyzTag(S("wtpt"), v, nullptr);
    (void)profile.setXyzTag(S("targ"), v, nullptr);
    (void)profile.xyzTag(S("wtpt"), xyz, nullptr);
    (void)profile.description();
}

// An invalid profile must report noSignature as its colour space, and every operation must still
// run on it.
void expectInvalid(const QByteArray &bytes, const std::string &what)
{
    SCOPED_TRACE(what);
    kVR_ColorProfile_MAX profile(bytes);
    EXPECT_FALSE(profile.isValid());
    EXPECT_EQ(profile.colorSpace(), kVR_Color_noSignature);
    exercise(profile);
}

// A profile whose 'desc' is the given body, with the body's offset in the
// profile.
QByteArray withDescription(const QByteArray &body, int *bodyOffset)
{
    // Builds an RGB profile whose desc tag holds the given raw body. The body's offset is read
    // from the tag table entry, or -1 if there is no desc entry.
    const QByteArray profile = rgbWithRawTag(S("desc"), body);
    const int entry = tagEntry(profile, S("desc"));
    *bodyOffset = entry >= 0 ? int(readBe32(profile, tagOffsetField(entry))) : -1;
    return profile;
}

TEST(ColorProfileMalformed, EveryTruncationIsInvalid)
{
    // Covers every proper prefix, from 0 bytes up to one byte short of the full profile, for four
    // kinds of profile.
    for (const QByteArray &good : {rgbProfile(4.3), rgbProfile(2.1), grayProfile(), labProfile(4)}) {
        ASSERT_TRUE(kVR_ColorProfile_MAX(good).isValid());
        for (int length = 0; length < good.size(); ++length)
            expectInvalid(good.left(length), "length " + std::to_string(length));
    }
}

TEST(ColorProfileMalformed, TruncationsThatFixTheDeclaredSize)
{
    // The declared size follows the cut: the tag table or tag data now leave it.
    const QByteArray good = rgbProfile(4.3);
    for (int length = 0; length < good.size(); ++length) {
        QByteArray cut = good.left(length);
        // A cut shorter than 4 bytes has no room for the size field, so it is left as it is.
        if (cut.size() >= 4)
            writeBe32(cut, 0, std::uint32_t(cut.size()));
        expectInvalid(cut, "length " + std::to_string(length));
    }
}

// The fields patched are the declared size at offset 0, the magic at 36, the tag count at 128, and
// the white point's offset and size in the tag table.
TEST(ColorProfileMalformed, HeaderAndTableFields)
{
    const QByteArray good = rgbProfile(4.3);
    const std::uint32_t size = std::uint32_t(good.size());
    const int white = tagEntry(good, S("wtpt"));
    ASSERT_GE(white, 0);
    const std::uint32_t whiteOffset = readBe32(good, tagOffsetField(white));

    const struct
    {
        const char *name;
        int field;
        std::uint32_t value;
    } cases[] = {
        {"declared size 0", 0, 0},
        {"declared size 131", 0, 131},
        {"declared size one beyond", 0, size + 1},
        {"declared size maximal", 0, 0xFFFFFFFFu},
        {"magic", 36, S("ACSP")},
        {"tag count maximal", 128, 0xFFFFFFFFu},
        {"tag count 2^28", 128, 0x10000000u},
        {"tag count one too many for the data", 128, (size - 132) / 12 + 1},
        {"tag offset maximal", tagOffsetField(white), 0xFFFFFFFFu},
        {"tag offset wrapping with its size", tagOffsetField(white), 0xFFFFFFF0u},
        {"tag offset past the end", tagOffsetField(white), size},
        {"tag size maximal", tagSizeField(white), 0xFFFFFFFFu},
        {"tag size one beyond", tagSizeField(white), size - whiteOffset + 1},
    };
    for (const auto &c : cases) {
        QByteArray bytes = good;
        writeBe32(bytes, c.field, c.value);
        expectInvalid(bytes, c.name);
    }
}

// An XYZ tag is 20 bytes: an 8-byte type header and three 4-byte numbers. Every size tried here is
// smaller than that. The profile stays valid, but reading or writing the white point must fail.
TEST(ColorProfileMalformed, DamagedTagsGiveFalseAnswers)
{
    const QByteArray good = rgbProfile(4.3);
    const int white = tagEntry(good, S("wtpt"));
    ASSERT_GE(white, 0);

    // The white point tag shrunk, emptied, or pointed at the header.
    for (std::uint32_t tagSize : {0u, 4u, 8u, 19u}) {
        SCOPED_TRACE(tagSize);
        QByteArray bytes = good;
        writeBe32(bytes, tagSizeField(white), tagSize);
        kVR_ColorProfile_MAX profile(bytes);
        ASSERT_TRUE(profile.isValid());
        double xyz[3];
        EXPECT_FALSE(profile.xyzTag(S("wtpt"), xyz, nullptr));
        const double v[3] = {0.5, 0.5, 0.5};
        EXPECT_FALSE(profile.setXyzTag(S("wtpt"), v, nullptr));
        exercise(profile);
    }
    QByteArray atHeader = good;
    // An offset of 0 points the tag at the header, which is in range but does not have the XYZ
    // type, so the read is refused.
    writeBe32(atHeader, tagOffsetField(white), 0);
    kVR_ColorProfile_MAX profile(atHeader);
    ASSERT_TRUE(profile.isValid());
    double xyz[3];
    EXPECT_FALSE(profile.xyzTag(S("wtpt"), xyz, nullptr)); // the header is no XYZ tag
    exercise(profile);
}

// Each case damages one field of a description body. The profile stays valid, but the description
// must come out empty. In an mluc body, the record count is at offset 8, the record size at 12,
// and 12-byte records start at 16. In the second record, which is en-US at 16 + 12, the length is
// at +4 and the offset at +8. For the desc type, the ASCII count is at offset 8.
TEST(ColorProfileMalformed, DamagedDescriptionBodies)
{
    const QByteArray mluc = mlucTag({{"de", "DE", QStringLiteral("Deutsch")},
                                     {"en", "US", QStringLiteral("English")}});
    const struct
    {
        const char *name;
        QByteArray body;
        int field; // offset inside the body, or -1
        std::uint32_t value;
    } cases[] = {
        {"mluc record count maximal", mluc, 8, 0xFFFFFFFFu},
        {"mluc record count 2^31", mluc, 8, 0x80000000u},
        {"mluc records past the tag", mluc, 8, 5},
        {"mluc record size 0", mluc, 12, 0},
        {"mluc record size 11", mluc, 12, 11},
        {"mluc record size maximal", mluc, 12, 0xFFFFFFFFu},
        {"mluc en-US length maximal", mluc, 16 + 12 + 4, 0xFFFFFFFFu},
        {"mluc en-US offset maximal", mluc, 16 + 12 + 8, 0xFFFFFFFFu},
        {"mluc en-US offset wrapping", mluc, 16 + 12 + 8, 0xFFFFFFFEu},
        {"mluc en-US string one byte beyond", mluc, 16 + 12 + 4, 2 * 7 + 2 + 1},
        {"desc ASCII count maximal", textDescriptionTag("Name"), 8, 0xFFFFFFFFu},
        {"desc ASCII count past the tag", textDescriptionTag("Name"), 8, 200},
        {"mluc header only", mluc.left(16), -1, 0},
        {"mluc type only", mluc.left(8), -1, 0},
        {"desc without count", textDescriptionTag("Name").left(10), -1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray body = c.body;
        if (c.field >= 0)
            writeBe32(body, c.field, c.value);
        int offset = -1;
        kVR_ColorProfile_MAX profile(withDescription(body, &offset));
        ASSERT_TRUE(profile.isValid());
        EXPECT_TRUE(profile.description().isEmpty());
        exercise(profile);
    }
}

TEST(ColorProfileMalformed, EveryByteOfHeaderAndTableFlipped)
{
    // Each byte of the header and tag table set to 0xFF and to 0x00 in turn.
    const QByteArray good = rgbProfile(2.1);
    // The end of the tag table is computed from the intact profile. With 9 tags, for example, it
    // is 132 + 108 = 240.
    const int tableEnd = 132 + 12 * int(readBe32(good, 128));
    for (int i = 0; i < tableEnd; ++i) {
        for (char value : {char(0xFF), char(0x00)}) {
            QByteArray bytes = good;
            bytes[i] = value;
            SCOPED_TRACE(i);
            kVR_ColorProfile_MAX profile(bytes);
            // Rejecting the profile is always allowed. But whenever the profile is accepted,
            // kVR_Color_isWellFormedIcc must also accept the same bytes.
            EXPECT_TRUE(!profile.isValid() || kVR_Color_isWellFormedIcc(bytes));
            exercise(profile);
        }
    }
}

TEST(ColorProfileMalformed, TagDataOverwritten)
{
    // Every tag's body filled with 0xFF, one tag at a time.
    const QByteArray good = rgbProfile(4.3);
    const int tags = int(readBe32(good, 128));
    for (int entry = 0; entry < tags; ++entry) {
        QByteArray bytes = good;
        const int offset = int(readBe32(good, tagOffsetField(entry)));
        const int size = int(readBe32(good, tagSizeField(entry)));
        // Starts at byte 8, so each tag keeps its type signature and reserved bytes. Only the
        // contents become all 0xFF, and the profile must stay valid.
        for (int k = 8; k < size; ++k)
            bytes[offset + k] = char(0xFF);
        SCOPED_TRACE(entry);
        kVR_ColorProfile_MAX profile(bytes);
        EXPECT_TRUE(profile.isValid());
        exercise(profile);
    }
}

} // namespace

/*
 * Builds small ICC profiles in memory with the wcstest and profilefixtures helpers and checks the
 * layer's tag helpers against them. kVR_Color_readLutCurves is expected to find the input tables
 * of an A2B0 'mft2' or 'mAB ' element and hand back pointers into the caller's byte array, and
 * kVR_Color_hasA2B0Tag to report whether such a tag is present. kVR_Color_setIccDescription and
 * kVR_Color_setProfileName rewrite the description tag, and the result is reopened with both lcms2
 * and kVR_Color_newProfileFromData, which must see the same new name. Refused input must leave the
 * bytes and every output argument unchanged.
 */
#include "wcsTestProfiles.h"

#include "engine/kVR_ColorBackendEntryPoints.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorProfileName.h"
#include "engine_wcs/kVR_ColorIccTagHelpers.h"

#include <QFile>

#include <gtest/gtest.h>

#include <lcms2.h>

#include <memory>

using namespace wcstest;
using profilefixtures::mlucTag;
using profilefixtures::textDescriptionTag;
using profilefixtures::textTag;
using profilefixtures::xyzTagBody;

namespace {

const std::uint32_t sigA2B0 = kVR_Color_tagA2B0;

// An 'mft2' element with `channels` inputs and `entries` input-table entries
// (3 outputs, 2 grid points).
QByteArray mft2(int channels, int entries)
{
    // The fixed part is 52 bytes: signature and reserved field (8), channel counts, grid points
    // and a pad byte (4), a 3 × 3 matrix (36) and the two table lengths (4). Input tables of
    // entries × 2 bytes each follow, so mft2(3, 256) puts them at 52, 564 and 1076.
    QByteArray e;
    appendBe32(e, kVR_Color_sig('m', 'f', 't', '2'));
    appendBe32(e, 0);
    e.append(char(channels)).append(char(3)).append(char(2)).append('\0');
    for (int i = 0; i < 9; ++i)
        appendBe32(e, i % 4 == 0 ? 65536u : 0u);
    appendBe16(e, std::uint16_t(entries));
    appendBe16(e, 2);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < entries; ++i)
            appendBe16(e, std::uint16_t(entries > 1 ? i * 65535 / (entries - 1) : 0));
    // Two grid points per input make 2^channels points: 3 channels give 8 points × 3 outputs × 2
    // bytes = 48 zero bytes of table.
    int grid = 1;
    for (int c = 0; c < channels; ++c)
        grid *= 2;
    e += QByteArray(grid * 3 * 2, '\0');
    // Three output tables of two entries each, every one running 0 then 65535.
    for (int i = 0; i < 3 * 2; ++i)
        appendBe16(e, std::uint16_t(i % 2 ? 65535 : 0));
    return e;
}

// A 'curv' of 16-bit values stepping by 257 after a 12-byte header, rounded up to a multiple of 4:
// 255 entries take 12 + 510 = 522 bytes, padded to 524.
QByteArray curv(int entries)
{
    QByteArray e;
    appendBe32(e, kVR_Color_sig('c', 'u', 'r', 'v'));
    appendBe32(e, 0);
    appendBe32(e, std::uint32_t(entries));
    for (int i = 0; i < entries; ++i)
        appendBe16(e, std::uint16_t(i * 257));
    while (e.size() % 4)
        e.append('\0');
    return e;
}

// An 'mAB ' element with only A curves (3 of `entries`), or with the A
// offset given.
QByteArray mAB(int entries, bool withCurves = true)
{
    QByteArray e;
    appendBe32(e, kVR_Color_sig('m', 'A', 'B', ' '));
    appendBe32(e, 0);
    // Three inputs, three outputs and two reserved bytes.
    e.append(char(3)).append(char(3)).append('\0').append('\0');
    for (int i = 0; i < 4; ++i)
        appendBe32(e, 0); // B, matrix, M, CLUT
    // 32 is the size of the fixed header written so far, so the A curves start right after it; 0
    // leaves the element without A curves.
    appendBe32(e, withCurves ? 32u : 0u);
    // With 255 entries each curve is 524 bytes, so the curves start at 32, 556 and 1080 and their
    // tables 12 bytes later, at 32 + 12, 32 + 536 and 32 + 1060.
    if (withCurves)
        for (int c = 0; c < 3; ++c)
            e += curv(entries);
    return e;
}

// Places the element under A2B0 beside a text description in a profile built by rgbDisplay.
QByteArray withA2B0(const QByteArray &element)
{
    return rgbDisplay({{kVR_Color_tagDescription, textDescriptionTag("LUT")},
                       {sigA2B0, element}});
}

// Returns -1 when the tag is not in the table, otherwise the big-endian offset stored in its
// entry.
int tagOffset(const QByteArray &profile, std::uint32_t tag)
{
    const int entry = profilefixtures::tagEntry(profile, tag);
    return entry < 0 ? -1 : int(readBe32(profile, profilefixtures::tagOffsetField(entry)));
}

// Like tagOffset, but reads the entry's size field.
int tagSize(const QByteArray &profile, std::uint32_t tag)
{
    const int entry = profilefixtures::tagEntry(profile, tag);
    return entry < 0 ? -1 : int(readBe32(profile, profilefixtures::tagSizeField(entry)));
}

} // namespace

TEST(IccTagHelpers, LutCurvesOfMft2AndMab)
{
    // A table value of -1 means the pointer must stay null: a one-channel mft2 has only its first
    // table.
    struct Case
    {
        const char *name;
        QByteArray element;
        int channels, count;
        int table[3]; // from the element's start
    };
    const Case cases[] = {
        {"mft2 3 x 256", mft2(3, 256), 3, 256, {52, 564, 1076}},
        {"mft2 1 x 2", mft2(1, 2), 1, 2, {52, -1, -1}},
        {"mAB 255 entries", mAB(255), 3, 255, {32 + 12, 32 + 536, 32 + 1060}},
    };
    for (const Case &c : cases) {
        QByteArray bytes = withA2B0(c.element);
        const int offset = tagOffset(bytes, sigA2B0);
        int channels = 0, count = 0, bits = 0;
        bool swap = false;
        // The pointers start null, so the -1 cases pass whether the helper leaves them alone or
        // clears them.
        char *t[3] = {nullptr, nullptr, nullptr};
        ASSERT_TRUE(kVR_Color_readLutCurves(&bytes, sigA2B0, &channels, &count, &bits, &swap,
                                            &t[0], &t[1], &t[2]))
            << c.name;
        EXPECT_EQ(channels, c.channels) << c.name;
        EXPECT_EQ(count, c.count) << c.name;
        // All these tables hold 16-bit values, and swap is expected to be true for them.
        EXPECT_EQ(bits, 16);
        EXPECT_TRUE(swap);
        for (int i = 0; i < 3; ++i) {
            if (c.table[i] < 0)
                EXPECT_EQ(t[i], nullptr) << c.name << " table " << i;
            else
                EXPECT_EQ(t[i] - bytes.data(), offset + c.table[i]) << c.name << " table " << i;
        }
    }
}

TEST(IccTagHelpers, LutCurvesRefuseWhatIsNotThere)
{
    // "A2B0" appears here only inside a text tag, so a helper that searched the raw bytes for the
    // signature would accept it.
    QByteArray inText = rgbDisplay({{kVR_Color_tagDescription, textDescriptionTag("LUT")},
                                    {kVR_Color_tagTarg, textTag("see A2B0 here")}});
    // The A-curve offset is written as 0.
    QByteArray noCurves = withA2B0(mAB(255, false));
    QByteArray truncatedTable = withA2B0(mft2(3, 256));
    // The entry's size stays; the declared table no longer fits the bytes.
    truncatedTable.chop(1300);
    QByteArray signatureAtEnd = withA2B0(mft2(3, 4));
    signatureAtEnd.append("A2B0\0\0", 6);
    QByteArray offsetPastEnd = withA2B0(mft2(3, 4));
    // Entry 1's offset field is set far past the end of the profile.
    writeBe32(offsetPastEnd, profilefixtures::tagOffsetField(1), 0x7fff0000u);
    QByteArray empty;
    struct Case
    {
        const char *name;
        QByteArray *bytes;
    };
    const Case cases[] = {{"A2B0 only in a text", &inText},
                          {"mAB without A curves", &noCurves},
                          {"tables past the end", &truncatedTable},
                          {"offset past the end", &offsetPastEnd},
                          {"empty", &empty}};
    for (const Case &c : cases) {
        // The copy and the -5 sentinel show that a refusal touches neither the bytes nor an output
        // argument.
        const QByteArray before = *c.bytes;
        int count = -5;
        EXPECT_FALSE(kVR_Color_readLutCurves(c.bytes, sigA2B0, nullptr, &count, nullptr, nullptr,
                                             nullptr, nullptr, nullptr))
            << c.name;
        EXPECT_EQ(count, -5) << c.name;
        EXPECT_EQ(*c.bytes, before) << c.name;
    }
    // hasA2B0Tag must reject the signature inside text, an empty array and 130 bytes of 'A'.
    EXPECT_FALSE(kVR_Color_hasA2B0Tag(inText));
    EXPECT_FALSE(kVR_Color_hasA2B0Tag(QByteArray()));
    EXPECT_FALSE(kVR_Color_hasA2B0Tag(QByteArray(130, 'A')));
    EXPECT_TRUE(kVR_Color_hasA2B0Tag(withA2B0(mft2(3, 2))));
    // A null byte-array pointer is refused as well.
    EXPECT_FALSE(kVR_Color_readLutCurves(nullptr, sigA2B0, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr));
}

TEST(IccTagHelpers, EditedTablesBelongToTheDetachedBytes)
{
    const QByteArray original = withA2B0(mft2(3, 256));
    // edited starts out sharing original's data through Qt's implicit sharing, so the write
    // through t0 must change edited only.
    QByteArray edited = original;
    char *t0 = nullptr;
    ASSERT_TRUE(kVR_Color_readLutCurves(&edited, sigA2B0, nullptr, nullptr, nullptr, nullptr, &t0,
                                        nullptr, nullptr));
    t0[0] = char(0x12);
    EXPECT_NE(edited, original);
    // The first input table starts 52 bytes into the element with a first entry of 0, so the
    // original must still hold a zero there.
    EXPECT_EQ(original.at(tagOffset(original, sigA2B0) + 52), '\0');
}

TEST(IccTagHelpers, InstalledItuLabHasA2B0WithTwoEntryTables)
{
    // A profile from a system package, read from this path only; the test is skipped when the file
    // cannot be opened.
    QFile file(QStringLiteral("/usr/share/color/icc/ITULab.icc"));
    if (!file.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "icc-profiles-free is not installed";
    QByteArray bytes = file.readAll();
    EXPECT_TRUE(kVR_Color_hasA2B0Tag(bytes));
    int count = 0, channels = 0;
    ASSERT_TRUE(kVR_Color_readLutCurves(&bytes, sigA2B0, &channels, &count, nullptr, nullptr,
                                        nullptr, nullptr, nullptr));
    EXPECT_EQ(channels, 3);
    EXPECT_EQ(count, 2);
}

TEST(IccTagHelpers, RenameV2InTheMiddleAppends)
{
    const QByteArray desc = textDescriptionTag("Mid");
    const QByteArray bytes = rgbDisplay({{kVR_Color_tagDescription, desc.left(40)},
                                         {kVR_Color_tagMediaWhite, xyzTagBody(1, 2, 3)}});
    // A 40-byte text description: count 4, "Mid" and zeros.
    QByteArray renamed = bytes;
    // The old offset is kept to check that the old element was blanked in place.
    const int oldOffset = tagOffset(bytes, kVR_Color_tagDescription);
    ASSERT_TRUE(kVR_Color_setIccDescription(&renamed, QStringLiteral("tone")));
    // The 95-byte element and one byte of padding.
    EXPECT_EQ(renamed.size(), bytes.size() + 96);
    EXPECT_EQ(renamed.right(1), QByteArray(1, '\0'));
    // The new element begins exactly at the old end of the profile.
    EXPECT_EQ(tagOffset(renamed, kVR_Color_tagDescription), bytes.size());
    // The element is 90 bytes plus "tone" and its terminating zero, 95 in all; the entry's size
    // leaves out the padding byte.
    EXPECT_EQ(tagSize(renamed, kVR_Color_tagDescription), 95);
    // The old element's 40 bytes are zeroed rather than removed, so every other offset keeps its
    // meaning.
    EXPECT_EQ(renamed.mid(oldOffset, 40), QByteArray(40, '\0'));
    // The header's first field is the profile length and must follow the growth.
    EXPECT_EQ(int(readBe32(renamed, 0)), renamed.size());
    EXPECT_EQ(renamed.mid(84, 16), QByteArray(16, '\0')) << "the stale profile ID";
    // The media white element must keep its bytes at whatever offset its entry now gives.
    EXPECT_EQ(renamed.mid(tagOffset(renamed, kVR_Color_tagMediaWhite), 20), xyzTagBody(1, 2, 3));
    const std::unique_ptr<kVR_ColorProfile> profile(kVR_Color_newProfileFromData(renamed));
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->description(), QStringLiteral("tone"));
}

TEST(IccTagHelpers, RenameV4MlucAtTheEnd)
{
    const QByteArray bytes =
        rgbDisplay({{kVR_Color_tagMediaWhite, xyzTagBody(1, 2, 3)},
                    {kVR_Color_tagDescription,
                     mlucTag({{"de", "DE", QStringLiteral("Langer Name")},
                              {"en", "US", QStringLiteral("Long name")}})}},
                   v4);
    QByteArray renamed = bytes;
    // setProfileName rewrites the v4 'mluc' description so that it keeps one record.
    ASSERT_TRUE(kVR_Color_setProfileName(&renamed, QStringLiteral("Tone")));
    const int offset = tagOffset(renamed, kVR_Color_tagDescription);
    // 36 bytes: 16 of header, record count and record size, one 12-byte record, and 8 bytes for
    // "Tone" in UTF-16.
    EXPECT_EQ(tagSize(renamed, kVR_Color_tagDescription), 36);
    EXPECT_EQ(renamed.size(), offset + 36) << "the last element is cut to its new size";
    // The one record left is en/US, so the German name is dropped.
    EXPECT_EQ(renamed.mid(offset + 16, 4), QByteArray("enUS"));
    // The record count at offset 8 is 1.
    EXPECT_EQ(readBe32(renamed, offset + 8), 1u);
    const std::unique_ptr<kVR_ColorProfile> profile(kVR_Color_newProfileFromData(renamed));
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->description(), QStringLiteral("Tone"));
}

// Tag data start on 4-byte boundaries and the profile is a multiple of 4
// long, whatever the length of the new name, where the description stood
// and how often the profile is renamed; both lcms2 and our reader open the
// result with the new name.
TEST(IccTagHelpers, RenamedProfilesStayPaddedToFourBytes)
{
    const QByteArray midText = textDescriptionTag("Mid");
    // A profile that ends right after its last element, without padding.
    const auto unpadded = [](QByteArray bytes, int cut) {
        // The header length is rewritten after the chop so that it matches the shorter array.
        bytes.chop(cut);
        writeBe32(bytes, 0, std::uint32_t(bytes.size()));
        return bytes;
    };
    const struct
    {
        const char *what;
        QByteArray bytes;
    } profiles[] = {
        {"text description in the middle",
         rgbDisplay({{kVR_Color_tagDescription, midText.left(40)},
                     {kVR_Color_tagMediaWhite, xyzTagBody(63190, 65536, 54061)}})},
        {"text description at the end",
         rgbDisplay({{kVR_Color_tagMediaWhite, xyzTagBody(63190, 65536, 54061)},
                     {kVR_Color_tagDescription, textDescriptionTag("End")}})},
        {"text description at the end, unpadded",
         unpadded(rgbDisplay({{kVR_Color_tagMediaWhite, xyzTagBody(63190, 65536, 54061)},
                              {kVR_Color_tagDescription, textDescriptionTag("Odd")}}),
                  2)},
        {"multi-localized in the middle",
         rgbDisplay({{kVR_Color_tagDescription,
                      mlucTag({{"en", "US", QStringLiteral("Abc")}})},
                     {kVR_Color_tagMediaWhite, xyzTagBody(63190, 65536, 54061)}},
                    v4)},
        {"multi-localized at the end",
         rgbDisplay({{kVR_Color_tagMediaWhite, xyzTagBody(63190, 65536, 54061)},
                     {kVR_Color_tagDescription, mlucTag({{"en", "US", QStringLiteral("A")}})}},
                    v4)},
    };
    // Text-description elements of 92 to 99 bytes: every remainder of 4.
    const char *const names[] = {"t", "to", "ton", "tone", "tones", "toned", "tonal ramp",
                                 "Edited working space"};
    for (const auto &p : profiles) {
        for (const char *name : names) {
            SCOPED_TRACE(std::string(p.what) + ", " + name);
            QByteArray bytes = p.bytes;
            // Renamed twice: the second rename starts from a padded profile.
            for (const QString &n : {QStringLiteral("first name"), QString::fromLatin1(name)}) {
                ASSERT_TRUE(kVR_Color_setIccDescription(&bytes, n));
                EXPECT_EQ(bytes.size() % 4, 0);
                EXPECT_EQ(int(readBe32(bytes, 0)), bytes.size());
                EXPECT_EQ(tagOffset(bytes, kVR_Color_tagDescription) % 4, 0);
                EXPECT_EQ(tagOffset(bytes, kVR_Color_tagMediaWhite) % 4, 0);
            }
            const int offset = tagOffset(bytes, kVR_Color_tagDescription);
            const int size = tagSize(bytes, kVR_Color_tagDescription);
            EXPECT_LE(bytes.size() - (offset + size), 3) << "only padding follows the element";
            EXPECT_LE(bytes.size(), p.bytes.size() + 2 * 128) << "renaming twice does not pile up";

            cmsHPROFILE module = cmsOpenProfileFromMem(bytes.constData(),
                                                       cmsUInt32Number(bytes.size()));
            ASSERT_NE(module, nullptr);
            char text[64] = {};
            // lcms2 reads the en/US description as ASCII into a zero-filled 64-byte buffer, longer
            // than every name here.
            cmsGetProfileInfoASCII(module, cmsInfoDescription, "en", "US", text, sizeof text);
            EXPECT_STREQ(text, name);
            cmsCIEXYZ *white = static_cast<cmsCIEXYZ *>(cmsReadTag(module, cmsSigMediaWhitePointTag));
            ASSERT_NE(white, nullptr);
            // 65536 is 1.0 in s15Fixed16, so a Y near 1 shows the media white survived both
            // renames at whatever offset it now has.
            EXPECT_NEAR(white->Y, 1.0, 1e-4);
            cmsCloseProfile(module);
            // The layer's own reader must see the same name as lcms2.
            const std::unique_ptr<kVR_ColorProfile> ours(kVR_Color_newProfileFromData(bytes));
            ASSERT_TRUE(ours);
            EXPECT_EQ(ours->description(), QString::fromLatin1(name));
        }
    }
}

TEST(IccTagHelpers, RenameReplacesCharactersOutsideLatin1)
{
    QByteArray bytes = rgbDisplay({{kVR_Color_tagDescription, textDescriptionTag("Old name")}});
    // "ü" is in Latin-1 and stays; α and 中 are outside it and each become one '?'.
    ASSERT_TRUE(kVR_Color_setIccDescription(&bytes, QStringLiteral("Gr\u00fcn \u03b1\u4e2d")));
    const std::unique_ptr<kVR_ColorProfile> profile(kVR_Color_newProfileFromData(bytes));
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->description(), QStringLiteral("Gr\u00fcn ??"));
}

TEST(IccTagHelpers, RenamedModuleProfileOpensInTheModuleAndTheLayer)
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // Setting version 2.1 makes lcms2 save it as a v2 profile.
    cmsSetProfileVersion(srgb, 2.1);
    QByteArray bytes = syntheticprofiles::saveProfile(srgb);
    ASSERT_FALSE(bytes.isEmpty());
    // The rename must work on bytes laid out by lcms2 and not only on the fixtures.
    ASSERT_TRUE(kVR_Color_setIccDescription(&bytes, QStringLiteral("Edited sRGB")));
    cmsHPROFILE reopened = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
    ASSERT_NE(reopened, nullptr);
    char text[64] = {};
    cmsGetProfileInfoASCII(reopened, cmsInfoDescription, "en", "US", text, sizeof text);
    EXPECT_STREQ(text, "Edited sRGB");
    cmsCloseProfile(reopened);
    const std::unique_ptr<kVR_ColorProfile> profile(kVR_Color_newProfileFromData(bytes));
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->description(), QStringLiteral("Edited sRGB"));
}

TEST(IccTagHelpers, RenameLeavesSharedAndForeignDescriptionsAlone)
{
    // 'desc' shared with 'cprt': the shared element stays, the new one is
    // appended.
    const QByteArray shared =
        rgbDisplay({{kVR_Color_tagDescription, textDescriptionTag("Both")},
                    {kVR_Color_sig('c', 'p', 'r', 't'), QByteArray(), 0},
                    {kVR_Color_tagMediaWhite, xyzTagBody(1, 2, 3)}});
    QByteArray renamed = shared;
    ASSERT_TRUE(kVR_Color_setIccDescription(&renamed, QStringLiteral("One")));
    // cprt must still point at the original "Both" element, unchanged, while desc moves to the old
    // end of the profile.
    const int cprt = tagOffset(renamed, kVR_Color_sig('c', 'p', 'r', 't'));
    const QByteArray both = textDescriptionTag("Both");
    EXPECT_EQ(renamed.mid(cprt, both.size()), both);
    EXPECT_EQ(tagOffset(renamed, kVR_Color_tagDescription), shared.size());

    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    QByteArray outside = rgbDisplay({{kVR_Color_tagDescription, textDescriptionTag("X")}});
    // The description's size field claims 100000 bytes, far beyond the profile.
    writeBe32(outside, profilefixtures::tagSizeField(0), 100000);
    // Each case must be refused: a 'text' element instead of a description, no desc tag, "desc"
    // only as text content, an element reaching past the end, and empty input.
    const Case cases[] = {
        {"text type", rgbDisplay({{kVR_Color_tagDescription, textTag("Plain")}})},
        {"no desc", rgbDisplay({{kVR_Color_tagMediaWhite, xyzTagBody(1, 2, 3)}})},
        {"desc only in a text", rgbDisplay({{kVR_Color_tagTarg, textTag("desc")}})},
        {"element outside", outside},
        {"empty", QByteArray()},
    };
    for (const Case &c : cases) {
        QByteArray bytes = c.bytes;
        EXPECT_FALSE(kVR_Color_setIccDescription(&bytes, QStringLiteral("New"))) << c.name;
        // A refusal must leave the bytes exactly as they were.
        EXPECT_EQ(bytes, c.bytes) << c.name;
    }
}

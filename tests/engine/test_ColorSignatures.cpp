/*
 * Checks the colour-signature helpers: packing four characters into a 32-bit signature, the
 * channel count of each colour space and the reverse lookups, which signatures count as
 * multi-channel, and the normalising of colour-space, device-class and tag signatures, one at a
 * time and in sets. The tests share no state. S lets every case be written as the four-character
 * text it packs.
 */
#include "engine/kVR_ColorSignatures.h"

#include <gtest/gtest.h>

namespace {

// The parameter type accepts only a literal of exactly four characters plus its terminator, so a
// signature of the wrong length fails to compile.
constexpr std::uint32_t S(const char (&s)[5])
{
    return kVR_Color_sig(s[0], s[1], s[2], s[3]);
}

TEST(ColorSignatures, SignatureValuesReadMostSignificantFirst)
{
    // The first character lands in the top byte: for "RGB ", 'R' is 0x52 in bits 24 to 31 and the
    // trailing space 0x20 is the lowest byte.
    EXPECT_EQ(S("RGB "), 0x52474220u);
    EXPECT_EQ(S("CMYK"), 0x434D594Bu);
    EXPECT_EQ(S("XYZ "), 0x58595a20u);
    EXPECT_EQ(S("Lab "), 0x4c616220u);
}

TEST(ColorSignatures, ChannelsOfColorSpace)
{
    // Past 9 the count continues as a hexadecimal digit: ACLR gives 10 and FCLR gives 15. MCH4,
    // MCH9, 1CLR to 3CLR, GCLR, HLS, NAME, the no-signature value and zero all give 0.
    const struct { std::uint32_t sig; int channels; } cases[] = {
        {S("GRAY"), 1}, {S("RGB "), 3}, {S("Lab "), 3}, {S("XYZ "), 3}, {S("CMY "), 3},
        {S("CMYK"), 4}, {S("4CLR"), 4}, {S("5CLR"), 5}, {S("9CLR"), 9}, {S("ACLR"), 10},
        {S("FCLR"), 15}, {S("MCH5"), 5}, {S("MCH8"), 8}, {S("MCH9"), 0}, {S("MCH4"), 0},
        {S("1CLR"), 0}, {S("2CLR"), 0}, {S("3CLR"), 0}, {S("GCLR"), 0}, {S("HLS "), 0},
        {S("NAME"), 0}, {kVR_Color_noSignature, 0}, {0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kVR_Color_channelsOfColorSpace(c.sig), c.channels) << std::hex << c.sig;
}

TEST(ColorSignatures, ColorSpaceForChannels)
{
    EXPECT_EQ(kVR_Color_colorSpaceForChannels(1), S("GRAY"));
    EXPECT_EQ(kVR_Color_colorSpaceForChannels(5), S("5CLR"));
    EXPECT_EQ(kVR_Color_colorSpaceForChannels(10), S("ACLR"));
    EXPECT_EQ(kVR_Color_colorSpaceForChannels(15), S("FCLR"));
    // Only counts with exactly one space get an answer here. As the next test shows, 3 and 4 are
    // each shared by several spaces, so they give the no-signature value, just like negative and
    // out-of-range counts.
    for (int n : {-1, 0, 2, 3, 4, 16, 1000})
        EXPECT_EQ(kVR_Color_colorSpaceForChannels(n), kVR_Color_noSignature) << n;
}

TEST(ColorSignatures, ColorSpacesForChannels)
{
    using Set = kVR_ColorSignatureSet;
    EXPECT_EQ(kVR_Color_colorSpacesForChannels(1), Set({S("GRAY")}));
    EXPECT_EQ(kVR_Color_colorSpacesForChannels(3),
              Set({S("XYZ "), S("Lab "), S("RGB "), S("CMY ")}));
    EXPECT_EQ(kVR_Color_colorSpacesForChannels(4), Set({S("CMYK"), S("4CLR")}));
    EXPECT_EQ(kVR_Color_colorSpacesForChannels(6), Set({S("MCH6"), S("6CLR")}));
    EXPECT_EQ(kVR_Color_colorSpacesForChannels(9), Set({S("9CLR")}));
    EXPECT_EQ(kVR_Color_colorSpacesForChannels(12), Set({S("CCLR")}));
    // The set form never returns an empty set. A count with no space gives a set that holds only
    // the no-signature value.
    for (int n : {0, 2, 16, -3})
        EXPECT_EQ(kVR_Color_colorSpacesForChannels(n), Set({kVR_Color_noSignature})) << n;
}

TEST(ColorSignatures, IsMultiChannel)
{
    // MCH5 and MCH8 count as multi-channel and so does nCLR from 4 up. CMYK, 1CLR to 3CLR and the
    // unrecognised MCH9 do not.
    for (const char *yes : {"4CLR", "9CLR", "FCLR", "MCH5", "MCH8"})
        EXPECT_TRUE(kVR_Color_isMultiChannel(kVR_Color_sig(yes[0], yes[1], yes[2], yes[3])))
            << yes;
    for (const char *no : {"CMYK", "1CLR", "2CLR", "3CLR", "RGB ", "MCH9", "GRAY"})
        EXPECT_FALSE(kVR_Color_isMultiChannel(kVR_Color_sig(no[0], no[1], no[2], no[3])))
            << no;
}

TEST(ColorSignatures, NormalizeColorSpace)
{
    // MCH forms map to their nCLR spelling and NAME maps to nmcl, while recognised spaces pass
    // through unchanged. Lower-case rgb, MCH9, nmcl itself and the no-signature value give 0.
    const struct { std::uint32_t in, out; } cases[] = {
        {S("MCH5"), S("5CLR")}, {S("MCH8"), S("8CLR")}, {S("NAME"), S("nmcl")},
        {S("1CLR"), S("1CLR")}, {S("FCLR"), S("FCLR")}, {S("CMYK"), S("CMYK")},
        {S("Yxy "), S("Yxy ")}, {S("YCbr"), S("YCbr")}, {S("Luv "), S("Luv ")},
        {S("MCH9"), 0},         {S("nmcl"), 0},         {kVR_Color_noSignature, 0},
        {S("rgb "), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kVR_Color_normalizeColorSpace(c.in), c.out) << std::hex << c.in;
}

TEST(ColorSignatures, NormalizeDeviceClass)
{
    for (const char *keep : {"abst", "link", "mid ", "mlnk", "mntr", "mvis", "nmcl", "prtr",
                             "scnr", "spac"}) {
        const auto sig = kVR_Color_sig(keep[0], keep[1], keep[2], keep[3]);
        EXPECT_EQ(kVR_Color_normalizeDeviceClass(sig), sig) << keep;
    }
    // Only the enc3 spelling is taken as input. The cenc it yields gives 0 if it is passed back
    // in.
    EXPECT_EQ(kVR_Color_normalizeDeviceClass(S("enc3")), S("cenc"));
    EXPECT_EQ(kVR_Color_normalizeDeviceClass(S("cenc")), 0u);
    EXPECT_EQ(kVR_Color_normalizeDeviceClass(S("RGB ")), 0u);
}

TEST(ColorSignatures, NormalizeTagSignature)
{
    EXPECT_EQ(kVR_Color_normalizeTagSignature(S("lumi")), S("lumi"));
    EXPECT_EQ(kVR_Color_normalizeTagSignature(S("wtpt")), S("wtpt"));
    EXPECT_EQ(kVR_Color_normalizeTagSignature(S("targ")), S("targ"));
    // ncol is the one tag that is renamed. Tags outside the recognised set, such as clrt and Exif,
    // give 0.
    EXPECT_EQ(kVR_Color_normalizeTagSignature(S("ncol")), S("nmcl"));
    EXPECT_EQ(kVR_Color_normalizeTagSignature(S("clrt")), 0u);
    EXPECT_EQ(kVR_Color_normalizeTagSignature(S("Exif")), 0u);
    EXPECT_EQ(kVR_Color_normalizeTagSignature(S("wofl")), 0u);
}

TEST(ColorSignatures, SetsAreNormalisedMemberByMember)
{
    using Set = kVR_ColorSignatureSet;
    // Each member is normalised and then duplicates merge, so MCH5 and 5CLR collapse into one
    // 5CLR. An unknown member becomes 0 rather than being dropped, and an empty input stays empty.
    EXPECT_EQ(kVR_Color_colorSpaceSet({S("MCH5"), S("RGB ")}), Set({S("5CLR"), S("RGB ")}));
    EXPECT_EQ(kVR_Color_colorSpaceSet({S("MCH5"), S("5CLR")}), Set({S("5CLR")}));
    EXPECT_EQ(kVR_Color_colorSpaceSet({S("bogu")}), Set({0u}));
    EXPECT_EQ(kVR_Color_colorSpaceSet({}), Set());
    EXPECT_EQ(kVR_Color_deviceClassSet({S("enc3"), S("mntr"), S("xxxx")}),
              Set({S("cenc"), S("mntr"), 0u}));
}

} // namespace

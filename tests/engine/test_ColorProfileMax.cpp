/*
 * Tests kVR_ColorProfile_MAX, a profile parsed from ICC bytes into a Little CMS handle, using
 * fixtures that generate RGB, gray and Lab profiles. Header signatures are reported as stored. Any
 * unusable input gives an invalid profile that returns empty or false answers everywhere. The
 * description is taken from the en-US record, from ASCII desc, or from text, and is empty in every
 * other case. rgbToXyzMatrix and colorantRows arrange the red, green and blue colorants as columns
 * and as rows. xyzTag and setXyzTag accept the same tags, and setXyzTag changes only the parsed
 * handle, not data() and not copies. Copies parse the bytes again. swap exchanges everything, but
 * only between two profiles of this class.
 */
#include "engine/kVR_ColorIccBytes.h"
#include "engine/kVR_ColorProfile_MAX.h"
#include "engine/kVR_ColorSignatures.h"

#include "test_ColorProfileFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace profilefixtures;

namespace {

constexpr std::uint32_t S(const char (&s)[5])
{
    return kVR_Color_sig(s[0], s[1], s[2], s[3]);
}

// Rounds to the nearest multiple of 1/65536, with halves rounding up. For example, 0.9642 × 65536
// = 63189.81, which rounds to 63190, so q(0.9642) = 63190 / 65536.
double q(double v) // the s15Fixed16 value the module stores for v
{
    return std::floor(v * 65536.0 + 0.5) / 65536.0;
}

// Each case is generated by its own function, so one case's profile cannot leak into another. A
// profile built from bytes has an empty file path, is not a DCP and has a temperature of 0.
TEST(ColorProfileMax, HeaderSignaturesOfGeneratedProfiles)
{
    const struct
    {
        const char *name;
        std::function<QByteArray()> make;
        std::uint32_t colorSpace, pcs, deviceClass;
    } cases[] = {
        {"RGB v2", [] { return rgbProfile(2.1); }, S("RGB "), S("XYZ "), S("mntr")},
        {"RGB v4", [] { return rgbProfile(4.3); }, S("RGB "), S("XYZ "), S("mntr")},
        {"gray", [] { return grayProfile(); }, S("GRAY"), S("XYZ "), S("mntr")},
        {"Lab v2", [] { return labProfile(2); }, S("Lab "), S("Lab "), S("abst")},
        {"Lab v4", [] { return labProfile(4); }, S("Lab "), S("Lab "), S("abst")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = c.make();
        ASSERT_FALSE(bytes.isEmpty());
        const kVR_ColorProfile_MAX profile(bytes);
        EXPECT_TRUE(profile.isValid());
        EXPECT_NE(profile.iccProfile(), nullptr);
        EXPECT_EQ(profile.colorSpace(), c.colorSpace);
        EXPECT_EQ(profile.pcs(), c.pcs);
        EXPECT_EQ(profile.deviceClass(), c.deviceClass);
        EXPECT_EQ(profile.data(), bytes);
        EXPECT_TRUE(profile.filePath().isEmpty());
        EXPECT_TRUE(profile.privateData().isEmpty());
        EXPECT_FALSE(profile.isDcp());
        EXPECT_EQ(profile.temperature(), 0.0);
    }
}

TEST(ColorProfileMax, HeaderValuesAreReportedAsStored)
{
    // Not normalised: 'MCH6' stays 'MCH6'.
    QByteArray bytes = rgbProfile(4.3);
    // The colour space is at header offset 16 and the device class at offset 12. Both hold values
    // that are not normalised.
    writeBe32(bytes, 16, S("MCH6"));
    writeBe32(bytes, 12, S("nmcl"));
    const kVR_ColorProfile_MAX profile(bytes);
    ASSERT_TRUE(profile.isValid());
    EXPECT_EQ(profile.colorSpace(), S("MCH6"));
    EXPECT_EQ(profile.deviceClass(), S("nmcl"));
}

TEST(ColorProfileMax, UnusableBytesGiveAnEmptyInvalidProfile)
{
    const QByteArray good = rgbProfile(4.3);
    QByteArray badMagic = good;
    badMagic[36] = 'x';
    QByteArray sizeBeyondData = good;
    writeBe32(sizeBeyondData, 0, std::uint32_t(good.size() + 1));
    QByteArray tagPastEnd = good;
    const int white = tagEntry(good, S("wtpt"));
    ASSERT_GE(white, 0);
    // The offset is 8 bytes before the end, so the white point's data would run past the profile.
    writeBe32(tagPastEnd, tagOffsetField(white), std::uint32_t(good.size() - 8));
    QByteArray tableOutside = good;
    // A count of size / 12 needs a table of 132 + 12 × (size / 12) bytes, which is more than the
    // size. For 600 bytes, that is 50 entries and 732 bytes.
    writeBe32(tableOutside, 128, std::uint32_t(good.size() / 12));

    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"not ICC", QByteArray("This is a text file, not a colour profile.\n").repeated(8)},
        {"truncated header", good.left(100)},
        {"header without tag count", good.left(128)},
        {"bad magic", badMagic},
        {"declared size beyond the data", sizeBeyondData},
        {"tag offset past the end", tagPastEnd},
        {"tag table outside the data", tableOutside},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        kVR_ColorProfile_MAX profile(c.bytes);
        EXPECT_FALSE(profile.isValid());
        EXPECT_EQ(profile.iccProfile(), nullptr);
        EXPECT_EQ(profile.colorSpace(), kVR_Color_noSignature);
        EXPECT_EQ(profile.pcs(), kVR_Color_noSignature);
        EXPECT_EQ(profile.deviceClass(), kVR_Color_noSignature);
        EXPECT_TRUE(profile.description().isEmpty());
        EXPECT_TRUE(profile.data().isEmpty());
        EXPECT_TRUE(profile.filePath().isEmpty());
        double xyz[3];
        EXPECT_FALSE(profile.xyzTag(S("wtpt"), xyz, nullptr));
        EXPECT_FALSE(profile.setXyzTag(S("wtpt"), xyz, nullptr));
        double m[9];
        EXPECT_FALSE(profile.rgbToXyzMatrix(m));
        // Copying through the interface must keep an invalid source invalid.
        const kVR_ColorProfile_MAX copy(static_cast<const kVR_ColorProfileIF &>(profile));
        EXPECT_FALSE(copy.isValid());
    }
}

// Only an en-US record in mluc is used. A de-DE record alone gives an empty description, and so
// does en-GB alone. The desc ASCII form and the text form are used as they are, and text may hold
// UTF-8. A body of any other type, or no desc tag at all, gives an empty description.
TEST(ColorProfileMax, DescriptionVariants)
{
    const QString german = QStringLiteral("Monitorprofil Büro");
    const QString english = QStringLiteral("Office monitor");
    // A character outside the basic plane travels as a surrogate pair.
    const QString astral = QStringLiteral("Proof ") + QString::fromUcs4(U"\U0001F3A8") +
                           QStringLiteral(" €");

    const struct
    {
        const char *name;
        QByteArray profile;
        QString expected;
    } cases[] = {
        {"v2 written by the module ('desc')", editedRgbProfile(2.1, [](cmsHPROFILE p) {
             cmsMLU *mlu = cmsMLUalloc(nullptr, 1);
             cmsMLUsetASCII(mlu, "en", "US", "Generated v2 RGB");
             cmsWriteTag(p, cmsSigProfileDescriptionTag, mlu);
             cmsMLUfree(mlu);
         }),
         QStringLiteral("Generated v2 RGB")},
        {"v4 written by the module ('mluc')", editedRgbProfile(4.3, [](cmsHPROFILE p) {
             cmsMLU *mlu = cmsMLUalloc(nullptr, 2);
             cmsMLUsetWide(mlu, "de", "DE", L"Erzeugt");
             cmsMLUsetWide(mlu, "en", "US", L"Generated v4 RGB");
             cmsWriteTag(p, cmsSigProfileDescriptionTag, mlu);
             cmsMLUfree(mlu);
         }),
         QStringLiteral("Generated v4 RGB")},
        {"mluc de-DE only", rgbWithRawTag(S("desc"), mlucTag({{"de", "DE", german}})), QString()},
        {"mluc de-DE and en-US",
         rgbWithRawTag(S("desc"), mlucTag({{"de", "DE", german}, {"en", "US", english}})),
         english},
        {"mluc en-GB only", rgbWithRawTag(S("desc"), mlucTag({{"en", "GB", english}})),
         QString()},
        {"mluc en-US outside the basic plane",
         rgbWithRawTag(S("desc"), mlucTag({{"en", "US", astral}})), astral},
        {"'desc' ASCII", rgbWithRawTag(S("desc"), textDescriptionTag("Plain ASCII name")),
         QStringLiteral("Plain ASCII name")},
        {"'text'", rgbWithRawTag(S("desc"), textTag("Text tag name")),
         QStringLiteral("Text tag name")},
        {"'text' holding UTF-8", rgbWithRawTag(S("desc"), textTag(german.toUtf8())), german},
        {"unexpected type", rgbWithRawTag(S("desc"), xyzTagBody(1, 2, 3)), QString()},
        {"no 'desc' tag",
         editedRgbProfile(4.3, [](cmsHPROFILE p) { cmsWriteTag(p, cmsSigProfileDescriptionTag, nullptr); }),
         QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const kVR_ColorProfile_MAX profile(c.profile);
        ASSERT_TRUE(profile.isValid());
        EXPECT_EQ(profile.description(), c.expected);
    }
}

// rgbToXyzMatrix puts the colorants in columns, so m[3r + c] is component r of colorant c.
// colorantRows stores the same numbers transposed.
TEST(ColorProfileMax, MatrixHasTheColorantsAsColumns)
{
    for (double version : {2.1, 4.3}) {
        SCOPED_TRACE(version);
        const kVR_ColorProfile_MAX profile(rgbProfile(version));
        double red[3], green[3], blue[3];
        ASSERT_TRUE(profile.xyzTag(S("rXYZ"), red, nullptr));
        ASSERT_TRUE(profile.xyzTag(S("gXYZ"), green, nullptr));
        ASSERT_TRUE(profile.xyzTag(S("bXYZ"), blue, nullptr));

        double m[9];
        ASSERT_TRUE(profile.rgbToXyzMatrix(m));
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(m[3 * r + 0], red[r]);
            EXPECT_EQ(m[3 * r + 1], green[r]);
            EXPECT_EQ(m[3 * r + 2], blue[r]);
        }
        // sRGB primaries adapted to D50: luminances of the primaries along
        // row 1, and RGB white maps to the D50 white.
        EXPECT_NEAR(m[3], 0.2225, 2e-3);
        EXPECT_NEAR(m[4], 0.7169, 2e-3);
        EXPECT_NEAR(m[5], 0.0606, 2e-3);
        // Each row sum is one component of RGB white. Together they give the D50 white: X 0.9642,
        // Y 1 and Z 0.8249.
        EXPECT_NEAR(m[0] + m[1] + m[2], 0.9642, 2e-3);
        EXPECT_NEAR(m[3] + m[4] + m[5], 1.0, 2e-3);
        EXPECT_NEAR(m[6] + m[7] + m[8], 0.8249, 2e-3);

        double rows[9];
        ASSERT_TRUE(profile.colorantRows(rows));
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(rows[k], red[k]);
            EXPECT_EQ(rows[3 + k], green[k]);
            EXPECT_EQ(rows[6 + k], blue[k]);
        }
        // A null output array gives false instead of being written to.
        EXPECT_FALSE(profile.rgbToXyzMatrix(nullptr));
        EXPECT_FALSE(profile.colorantRows(nullptr));
    }
}

TEST(ColorProfileMax, ColorantsReadOnlyTheRequestedTags)
{
    // Without 'rXYZ' and 'bXYZ' a request for green alone still succeeds.
    const kVR_ColorProfile_MAX profile(editedRgbProfile(4.3, [](cmsHPROFILE p) {
        cmsWriteTag(p, cmsSigRedColorantTag, nullptr);
        cmsWriteTag(p, cmsSigBlueColorantTag, nullptr);
    }));
    ASSERT_TRUE(profile.isValid());
    double green[3] = {-1, -1, -1};
    double expected[3];
    ASSERT_TRUE(profile.xyzTag(S("gXYZ"), expected, nullptr));
    // A null pointer means that colorant is not wanted, so the missing red and blue tags are never
    // read.
    EXPECT_TRUE(profile.colorants(nullptr, green, nullptr));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(green[k], expected[k]);

    double red[3];
    // If any requested colorant is missing, the whole call fails.
    EXPECT_FALSE(profile.colorants(red, green, nullptr));
    EXPECT_FALSE(profile.colorants(nullptr, green, red));
    double m[9];
    EXPECT_FALSE(profile.rgbToXyzMatrix(m));

    // A gray profile has no colorant tags, so even green alone is refused.
    const kVR_ColorProfile_MAX gray(grayProfile());
    EXPECT_FALSE(gray.colorants(nullptr, green, nullptr));
}

TEST(ColorProfileMax, XyzTagLookup)
{
    // 'targ' is a known tag; 'zzzz' is not, although the profile holds it.
    const QByteArray bytes = editedRgbProfile(4.3, [](cmsHPROFILE p) {
        // The raw s15Fixed16 units are 0x8000 / 65536 = 0.5, 0x10000 / 65536 = 1 and −0x4000 /
        // 65536 = −0.25, all exact.
        const QByteArray body = xyzTagBody(0x8000, 0x10000, -0x4000);
        cmsWriteRawTag(p, cmsTagSignature(S("zzzz")), body.constData(), cmsUInt32Number(body.size()));
        cmsWriteRawTag(p, cmsTagSignature(S("targ")), body.constData(), cmsUInt32Number(body.size()));
    });
    const kVR_ColorProfile_MAX profile(bytes);
    ASSERT_TRUE(profile.isValid());

    double xyz[3];
    ASSERT_TRUE(profile.xyzTag(S("wtpt"), xyz, nullptr));
    // The stored white point is D50 after quantisation, and Y = 1 is exact.
    EXPECT_EQ(xyz[0], q(0.9642));
    EXPECT_EQ(xyz[1], 1.0);
    EXPECT_EQ(xyz[2], q(0.8249));

    ASSERT_TRUE(profile.xyzTag(S("targ"), xyz, nullptr));
    EXPECT_EQ(xyz[0], 0.5);
    EXPECT_EQ(xyz[1], 1.0);
    EXPECT_EQ(xyz[2], -0.25);

    // Refused are tags of other types, an unknown signature even though the profile holds it, 0,
    // and noSignature. bkpt is also in the list.
    const std::uint32_t refused[] = {S("rTRC"), S("chad"), S("desc"), S("zzzz"), S("bkpt"), 0,
                                     kVR_Color_noSignature};
    for (std::uint32_t tag : refused)
        EXPECT_FALSE(profile.xyzTag(tag, xyz, nullptr)) << std::hex << tag;
    EXPECT_FALSE(profile.xyzTag(S("wtpt"), nullptr, nullptr));

    // Error codes are never written.
    int error = 42;
    EXPECT_TRUE(profile.xyzTag(S("wtpt"), xyz, &error));
    EXPECT_FALSE(profile.xyzTag(S("rTRC"), xyz, &error));
    EXPECT_EQ(error, 42);
}

TEST(ColorProfileMax, SetXyzTagChangesOnlyTheParsedProfile)
{
    const QByteArray bytes = rgbProfile(4.3);
    kVR_ColorProfile_MAX profile(bytes);
    double oldWhite[3];
    ASSERT_TRUE(profile.xyzTag(S("wtpt"), oldWhite, nullptr));

    const double half[3] = {0.5, 0.5, 0.5};
    ASSERT_TRUE(profile.setXyzTag(S("wtpt"), half, nullptr));
    double white[3];
    ASSERT_TRUE(profile.xyzTag(S("wtpt"), white, nullptr));
    EXPECT_EQ(white[0], 0.5);
    EXPECT_EQ(white[1], 0.5);
    EXPECT_EQ(white[2], 0.5);

    // What transforms read from this very object.
    const auto *cooked = static_cast<const cmsCIEXYZ *>(
        cmsReadTag(profile.iccProfile(), cmsSigMediaWhitePointTag));
    ASSERT_NE(cooked, nullptr);
    EXPECT_EQ(cooked->X, 0.5);
    EXPECT_EQ(cooked->Y, 0.5);
    EXPECT_EQ(cooked->Z, 0.5);

    // Bytes and copies keep the old numbers.
    EXPECT_EQ(profile.data(), bytes);
    const kVR_ColorProfile_MAX copy(static_cast<const kVR_ColorProfileIF &>(profile));
    ASSERT_TRUE(copy.isValid());
    double copied[3];
    ASSERT_TRUE(copy.xyzTag(S("wtpt"), copied, nullptr));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(copied[k], oldWhite[k]);
}

// Values are stored as round(v × 65536) / 65536, with halves rounding up. For 0.1, 6553.6 becomes
// 6554. For −0.3, −19660.8 becomes −19661. For −0.5 / 65536, floor(0) gives 0. NaN is stored as 0.
// Values out of range clamp to the limits of the 32-bit signed encoding. The middle component,
// 0.25, is exact and must not change.
TEST(ColorProfileMax, SetXyzTagQuantisesToS15Fixed16)
{
    const struct
    {
        double value;
        double stored;
    } cases[] = {
        {0.1, 6554.0 / 65536.0},
        {-0.3, -19661.0 / 65536.0},
        {0.5 / 65536.0, 1.0 / 65536.0},   // half a step rounds up
        {-0.5 / 65536.0, 0.0},            // also towards +infinity
        {1.25 / 65536.0, 1.0 / 65536.0},
        {2.0, 2.0},
        {std::numeric_limits<double>::quiet_NaN(), 0.0},
        {1e12, 2147483647.0 / 65536.0},    // clamped to the encoding
        {-1e12, -32768.0},
    };
    kVR_ColorProfile_MAX profile(rgbProfile(4.3));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        const double in[3] = {c.value, 0.25, c.value};
        // Every case rewrites the same rXYZ tag of one profile, so each write must replace the
        // last.
        ASSERT_TRUE(profile.setXyzTag(S("rXYZ"), in, nullptr));
        double out[3];
        ASSERT_TRUE(profile.xyzTag(S("rXYZ"), out, nullptr));
        EXPECT_EQ(out[0], c.stored);
        EXPECT_EQ(out[1], 0.25);
        EXPECT_EQ(out[2], c.stored);
    }
}

TEST(ColorProfileMax, SetXyzTagRefusesWhatXyzTagRefuses)
{
    kVR_ColorProfile_MAX profile(editedRgbProfile(4.3, [](cmsHPROFILE p) {
        const QByteArray body = xyzTagBody(1, 2, 3);
        cmsWriteRawTag(p, cmsTagSignature(S("zzzz")), body.constData(), cmsUInt32Number(body.size()));
    }));
    const double v[3] = {0.5, 0.5, 0.5};
    // These are the same tags that xyzTag refuses, together with a null input pointer.
    for (std::uint32_t tag : {S("rTRC"), S("zzzz"), S("bkpt"), S("chad"), 0u})
        EXPECT_FALSE(profile.setXyzTag(tag, v, nullptr)) << std::hex << tag;
    EXPECT_FALSE(profile.setXyzTag(S("wtpt"), nullptr, nullptr));
}

TEST(ColorProfileMax, SetXyzTagOnAnXyzTagOfAnotherKind)
{
    // 'targ' normally holds text; holding an XYZ number it is still an XYZ tag.
    kVR_ColorProfile_MAX profile(rgbWithRawTag(S("targ"), xyzTagBody(1, 2, 3)));
    // Every value is a multiple of 1/65536, so it reads back exactly.
    const double v[3] = {0.25, -0.5, 3.0};
    ASSERT_TRUE(profile.setXyzTag(S("targ"), v, nullptr));
    double out[3];
    ASSERT_TRUE(profile.xyzTag(S("targ"), out, nullptr));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(out[k], v[k]);
}

TEST(ColorProfileMax, TagsSharingTheirDataReadTheSameNumber)
{
    // Two directory entries pointing at one block of tag data.
    const QByteArray bytes = editedRgbProfile(4.3, [](cmsHPROFILE p) {
        // cmsLinkTag makes the green entry share red's data. The raw tag table confirms that both
        // offsets are equal.
        cmsLinkTag(p, cmsSigGreenColorantTag, cmsSigRedColorantTag);
    });
    const int r = tagEntry(bytes, S("rXYZ"));
    const int g = tagEntry(bytes, S("gXYZ"));
    ASSERT_GE(r, 0);
    ASSERT_GE(g, 0);
    ASSERT_EQ(readBe32(bytes, tagOffsetField(r)), readBe32(bytes, tagOffsetField(g)));
    const kVR_ColorProfile_MAX profile(bytes);
    double red[3], green[3];
    ASSERT_TRUE(profile.xyzTag(S("rXYZ"), red, nullptr));
    ASSERT_TRUE(profile.xyzTag(S("gXYZ"), green, nullptr));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(green[k], red[k]);
}

TEST(ColorProfileMax, CopiesParseAgain)
{
    const QByteArray bytes = rgbProfile(2.1);
    const kVR_ColorProfile_MAX original(bytes);
    const kVR_ColorProfile_MAX copy(original);
    EXPECT_TRUE(copy.isValid());
    EXPECT_EQ(copy.data(), bytes);
    // The copy has its own handle, parsed from the same bytes.
    EXPECT_NE(copy.iccProfile(), original.iccProfile());
    EXPECT_EQ(copy.description(), original.description());
    EXPECT_TRUE(copy.filePath().isEmpty());

    // Deep copy: later changes to the caller's array do not reach the profile.
    QByteArray caller = bytes;
    const kVR_ColorProfile_MAX fromCaller(caller);
    // The profile keeps its own bytes, so changing the caller's array afterwards does not reach
    // it.
    caller[50] = char(~caller[50]);
    EXPECT_EQ(fromCaller.data(), bytes);
}

// A different implementation of kVR_ColorProfile with fixed answers. Its data() even returns valid
// RGB bytes.
class OtherBackEnd : public kVR_ColorProfile
{
public:
    bool isValid() const override { return true; }
    std::uint32_t colorSpace() const override { return S("RGB "); }
    std::uint32_t pcs() const override { return S("XYZ "); }
    std::uint32_t deviceClass() const override { return S("mntr"); }
    QString description() const override { return QStringLiteral("other"); }
    QByteArray data() const override { return rgbProfile(4.3); }
    QString filePath() const override { return QString(); }
};

TEST(ColorProfileMax, CopyOfAnotherBackEndIsInvalid)
{
    const OtherBackEnd other;
    // Copying from another back end gives an invalid profile, even though the source reports
    // itself as valid.
    const kVR_ColorProfile_MAX copy(static_cast<const kVR_ColorProfileIF &>(other));
    EXPECT_FALSE(copy.isValid());
    EXPECT_EQ(copy.colorSpace(), kVR_Color_noSignature);
}

TEST(ColorProfileMax, SwapExchangesEverything)
{
    const QByteArray rgb = rgbProfile(4.3);
    kVR_ColorProfile_MAX a(rgb);
    kVR_ColorProfile_MAX b(grayProfile());
    const cmsHPROFILE ha = a.iccProfile();
    const cmsHPROFILE hb = b.iccProfile();
    // swap exchanges the handles, the bytes and the header answers in both directions.
    ASSERT_TRUE(a.swap(b));
    EXPECT_EQ(a.iccProfile(), hb);
    EXPECT_EQ(b.iccProfile(), ha);
    EXPECT_EQ(a.colorSpace(), S("GRAY"));
    EXPECT_EQ(b.data(), rgb);

    // Swapping with an invalid profile moves the validity across. After the swap, a is invalid and
    // reports noSignature.
    kVR_ColorProfile_MAX empty{QByteArray()};
    ASSERT_TRUE(empty.swap(a));
    EXPECT_TRUE(empty.isValid());
    EXPECT_FALSE(a.isValid());
    EXPECT_EQ(a.colorSpace(), kVR_Color_noSignature);

    OtherBackEnd other;
    // swap with another back end returns false and leaves b's bytes unchanged.
    EXPECT_FALSE(b.swap(other));
    EXPECT_EQ(b.data(), rgb);
}

} // namespace

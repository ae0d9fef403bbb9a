/*
 * Checks the five built-in ICC profiles returned by index: their resource paths, how out-of-range
 * indices and foreign paths are refused, their raw byte layout and tag set, and what lcms2 reads
 * from them. A single table of expected values, keyed by the same index the accessors take, drives
 * most tests, while a few tests check one profile's special tags. Profiles and transforms are held
 * in unique_ptr wrappers so every early ASSERT return still closes the lcms2 handles. The last
 * tests convert values through the profiles and compare them with lcms2's own Lab and XYZ profiles
 * and the D50 white.
 */
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "IccTestBytes.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <climits>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using icctest::sig;

// Resource folder of the built-ins; an out-of-range index gives this prefix alone as its path.
const QString kPrefix = QStringLiteral(":/kVR_Color/Resources/ICC Profiles/");

// ICC connection-space white (header illuminant).
const cmsCIEXYZ kD50 = {0.9642, 1.0, 0.8249};
// Expected media white of the Adobe and sRGB built-ins, and the chromaticity the sRGB luminance
// tag must carry once divided by its Y.
const cmsCIEXYZ kD65 = {0.9505, 1.0, 1.0891};

// Deleter for unique_ptr so a profile is closed on every exit from a test, including a failed
// ASSERT.
struct ProfileCloser
{
    void operator()(void *p) const { cmsCloseProfile(p); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct TransformDeleter
{
    void operator()(void *t) const { cmsDeleteTransform(t); }
};
using Transform = std::unique_ptr<void, TransformDeleter>;

// Returns an empty Profile when lcms2 cannot parse the data, which callers check with ASSERT_TRUE;
// the raw bytes go to the optional out-parameter.
Profile openBuiltin(int index, QByteArray *bytes = nullptr)
{
    const QByteArray data = kVR_Color_builtinProfileData(index);
    if (bytes)
        *bytes = data;
    return Profile(cmsOpenProfileFromMem(data.constData(), cmsUInt32Number(data.size())));
}

// What each built-in must be.
struct Expected
{
    int index;
    const char *name;
    // The header version as cmsGetEncodedICCversion returns it: major version in the top byte,
    // minor and bug-fix in the next nibbles, so 0x02100000 is 2.1.
    std::uint32_t version;
    std::uint32_t deviceClass, colorSpace, pcs;
    // The exact set of tag signatures in the tag table; extras and missing tags both fail.
    std::set<std::uint32_t> tags;
    const char *description;
    // Entries in each rTRC/gTRC/bTRC 'curv' tag; a count of 1 means a single gamma value.
    std::uint32_t curveEntries; // 0: no tone curves
    const cmsCIEXYZ *white;     // null: no media white tag
};

const std::vector<Expected> &expectedProfiles()
{
    // Tags every RGB display built-in shares; extra tags are added per profile through the lambda
    // below.
    static const std::set<std::uint32_t> display = {sig("desc"), sig("cprt"), sig("wtpt"),
                                                     sig("rXYZ"), sig("gXYZ"), sig("bXYZ"),
                                                     sig("rTRC"), sig("gTRC"), sig("bTRC")};
    // Takes the set by value so the static base set stays unchanged for the next profile.
    auto with = [](std::set<std::uint32_t> s, std::initializer_list<std::uint32_t> more) {
        s.insert(more);
        return s;
    };
    // Built once; each entry's index is the one passed to the built-in accessors.
    static const std::vector<Expected> e = {
        {0, "Generic Lab Profile.icc", 0x02200000, sig("spac"), sig("Lab "), sig("Lab "),
         {sig("desc"), sig("cprt"), sig("A2B0"), sig("B2A0")}, "Generic Lab", 0, nullptr},
        {1, "Generic XYZ Profile.icc", 0x02200000, sig("spac"), sig("XYZ "), sig("XYZ "),
         {sig("desc"), sig("cprt"), sig("wtpt"), sig("A2B0"), sig("B2A0")}, "Generic XYZ", 0, &kD50},
        {2, "AdobeRGB1998.icc", 0x02100000, sig("mntr"), sig("RGB "), sig("XYZ "),
         with(display, {sig("bkpt")}), "Adobe RGB (1998) compatible", 1, &kD65},
        {3, "sRGB Profile.icc", 0x02100000, sig("mntr"), sig("RGB "), sig("XYZ "),
         with(display, {sig("lumi"), sig("view"), sig("meas")}), "sRGB IEC 61966-2-1 compatible",
         1024, &kD65},
        {4, "VelmiraRGB.icc", 0x02100000, sig("mntr"), sig("RGB "), sig("XYZ "), display,
         "ROMM RGB compatible", 700, &kD50},
    };
    return e;
}

TEST(BuiltinProfiles, PathsByIndex)
{
    for (const Expected &e : expectedProfiles())
        EXPECT_EQ(kVR_Color_builtinProfilePath(e.index), kPrefix + QLatin1String(e.name));
    // Index 5 is the first past the last built-in; every invalid index must give the bare prefix,
    // not an empty string.
    for (int index : {-1, 5, 6, 100, INT_MIN, INT_MAX})
        EXPECT_EQ(kVR_Color_builtinProfilePath(index), kPrefix) << index;
    EXPECT_EQ(QString::fromLatin1(kVR_Color_builtinProfilePrefix), kPrefix);
}

TEST(BuiltinProfiles, DataOutOfRangeIsEmpty)
{
    for (int index : {-1, 5, 100, INT_MIN, INT_MAX})
        EXPECT_TRUE(kVR_Color_builtinProfileData(index).isEmpty()) << index;
}

TEST(BuiltinProfiles, ReadResourceOnlyBelowThePrefix)
{
    const QByteArray srgb = kVR_Color_builtinProfileData(3);
    ASSERT_FALSE(srgb.isEmpty());
    // The reader must give the same bytes for a path below the prefix as the accessor does by
    // index.
    EXPECT_EQ(kVR_Color_readBuiltinResource(kPrefix + "sRGB Profile.icc"), srgb);

    // Each path must be refused with empty data: an empty path, the folder, unknown names, wrong
    // case in name or prefix, and paths outside the resource tree, one of them an existing file on
    // disk.
    const QString refused[] = {
        QString(),
        kPrefix,                                                 // the folder itself
        kPrefix + "Missing Profile.icc",
        kPrefix + "srgb profile.icc",                            // resource names are exact
        QStringLiteral(":/kVR_Color/Resources/ICC profiles/sRGB Profile.icc"), // prefix case
        QStringLiteral(":/kVR_Color/Resources/sRGB Profile.icc"),
        QStringLiteral("/kVR_Color/Resources/ICC Profiles/sRGB Profile.icc"),
        QString::fromLatin1(TARVEL_SOURCE_DIR) + "/CMakeLists.txt", // a real file elsewhere
    };
    for (const QString &path : refused)
        EXPECT_TRUE(kVR_Color_readBuiltinResource(path).isEmpty()) << path.toStdString();
}

TEST(BuiltinProfiles, ByteLayoutIsSound)
{
    for (const Expected &e : expectedProfiles()) {
        SCOPED_TRACE(e.name);
        const QByteArray b = kVR_Color_builtinProfileData(e.index);
        // Expects no fault text from the layout check.
        EXPECT_EQ(icctest::layoutFault(b), "");
        std::set<std::uint32_t> tags;
        for (const icctest::TagEntry &t : icctest::tagTable(b))
            tags.insert(t.signature);
        EXPECT_EQ(tags, e.tags);
        EXPECT_EQ(icctest::descriptionText(b), e.description);
        EXPECT_EQ(icctest::be32(icctest::rawTag(b, sig("cprt")), 0), sig("text"));
        // Header illuminant: the ICC's D50 encoding.
        EXPECT_EQ(icctest::be32(b, 68), 0x0000F6D6u);
        // Header bytes 68, 72 and 76 hold X, Y and Z as big-endian s15Fixed16, so Y reads as
        // exactly one unit.
        EXPECT_EQ(icctest::be32(b, 72), 0x00010000u);
        EXPECT_EQ(icctest::be32(b, 76), 0x0000D32Du);
    }
}

TEST(BuiltinProfiles, HeaderAsReadByLcms)
{
    for (const Expected &e : expectedProfiles()) {
        SCOPED_TRACE(e.name);
        const Profile p = openBuiltin(e.index);
        ASSERT_TRUE(p);
        EXPECT_EQ(cmsGetEncodedICCversion(p.get()), e.version);
        EXPECT_EQ(std::uint32_t(cmsGetDeviceClass(p.get())), e.deviceClass);
        EXPECT_EQ(std::uint32_t(cmsGetColorSpace(p.get())), e.colorSpace);
        EXPECT_EQ(std::uint32_t(cmsGetPCS(p.get())), e.pcs);
        char text[256] = {};
        // The buffer starts zeroed, so a failed read leaves an empty string and the comparison
        // fails instead of reading stale bytes.
        cmsGetProfileInfoASCII(p.get(), cmsInfoDescription, "en", "US", text, sizeof text);
        EXPECT_STREQ(text, e.description);
    }
}

// A plain global because the handler is a free function that receives no test state.
int lcmsErrors = 0;

void countLcmsError(cmsContext, cmsUInt32Number, const char *)
{
    ++lcmsErrors;
}

// Every tag parses with lcms2 without an error being logged.
TEST(BuiltinProfiles, EveryTagReadsInLcms)
{
    lcmsErrors = 0;
    // The handler is process-wide; it is reset below to lcms2's default so later tests are
    // unaffected.
    cmsSetLogErrorHandler(countLcmsError);
    for (const Expected &e : expectedProfiles()) {
        SCOPED_TRACE(e.name);
        const Profile p = openBuiltin(e.index);
        ASSERT_TRUE(p);
        const cmsInt32Number n = cmsGetTagCount(p.get());
        // Matching the expected set's size means lcms2 sees no tags beyond those checked by the
        // layout test.
        EXPECT_EQ(std::size_t(n), e.tags.size());
        for (cmsInt32Number i = 0; i < n; ++i) {
            const cmsTagSignature t = cmsGetTagSignature(p.get(), cmsUInt32Number(i));
            // cmsReadTag gives null when the tag's data cannot be parsed.
            EXPECT_NE(cmsReadTag(p.get(), t), nullptr) << std::hex << t;
        }
    }
    cmsSetLogErrorHandler(nullptr);
    EXPECT_EQ(lcmsErrors, 0);
}

TEST(BuiltinProfiles, MediaWhite)
{
    for (const Expected &e : expectedProfiles()) {
        SCOPED_TRACE(e.name);
        const Profile p = openBuiltin(e.index);
        ASSERT_TRUE(p);
        const auto *w = static_cast<const cmsCIEXYZ *>(cmsReadTag(p.get(), cmsSigMediaWhitePointTag));
        // A null expected white means the profile must have no media white tag at all.
        if (!e.white) {
            EXPECT_EQ(w, nullptr);
            continue;
        }
        ASSERT_NE(w, nullptr);
        // A tolerance of 1e-4 covers the s15Fixed16 rounding of the stored white.
        EXPECT_NEAR(w->X, e.white->X, 1e-4);
        EXPECT_NEAR(w->Y, e.white->Y, 1e-4);
        EXPECT_NEAR(w->Z, e.white->Z, 1e-4);
    }
}

TEST(BuiltinProfiles, ToneCurveSizes)
{
    for (const Expected &e : expectedProfiles()) {
        // Lab and XYZ built-ins have 0 here and carry no tone curves.
        if (!e.curveEntries)
            continue;
        SCOPED_TRACE(e.name);
        const QByteArray b = kVR_Color_builtinProfileData(e.index);
        for (const char *name : {"rTRC", "gTRC", "bTRC"}) {
            const QByteArray curve = icctest::rawTag(b, sig(name));
            // A 'curv' tag has its type at offset 0, its entry count at offset 8 and two bytes per
            // entry from offset 12: 1024 entries give 12 + 2048 = 2060 bytes.
            ASSERT_EQ(icctest::be32(curve, 0), sig("curv")) << name;
            EXPECT_EQ(icctest::be32(curve, 8), e.curveEntries) << name;
            EXPECT_EQ(std::uint64_t(curve.size()), 12 + 2ull * e.curveEntries) << name;
        }
    }
    // Adobe RGB (1998): gamma 563/256 as one u8Fixed8 entry.
    const QByteArray adobe = icctest::rawTag(kVR_Color_builtinProfileData(2), sig("rTRC"));
    // With one entry the value is a u8Fixed8 gamma, 563 / 256 = 2.19921875.
    EXPECT_EQ(icctest::be16(adobe, 12), 563);
}

// Tone curves evaluated by lcms2 against the published transfer functions.
TEST(BuiltinProfiles, ToneCurveValues)
{
    const auto srgb = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const auto lstar = [](double v) {
        const double L = 100.0 * v;
        return L <= 8.0 ? L / 903.2962962962963 : std::pow((L + 16.0) / 116.0, 3.0);
    };
    const auto gamma = [](double v) { return std::pow(v, 563.0 / 256.0); };
    // The unary plus turns each capture-free lambda into a plain function pointer so the struct
    // field can hold it.
    const struct { int index; double (*f)(double); double tolerance; } cases[] = {
        {2, +gamma, 2e-4},
        {3, +srgb, 2e-4},
        {4, +lstar, 2e-4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        const Profile p = openBuiltin(c.index);
        ASSERT_TRUE(p);
        for (cmsTagSignature t : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag}) {
            const auto *curve = static_cast<const cmsToneCurve *>(cmsReadTag(p.get(), t));
            ASSERT_NE(curve, nullptr);
            // Both ends, 0 and 1, are among the sample points.
            for (double v : {0.0, 0.01, 0.03, 0.05, 0.1, 0.25, 0.5, 0.75, 0.9, 1.0})
                EXPECT_NEAR(cmsEvalToneCurveFloat(curve, float(v)), c.f(v), c.tolerance) << v;
            EXPECT_TRUE(cmsIsToneCurveMonotonic(curve));
        }
    }
    // Sampled curves reach both ends exactly.
    for (int index : {3, 4}) {
        const QByteArray curve = icctest::rawTag(kVR_Color_builtinProfileData(index), sig("gTRC"));
        const std::uint32_t n = icctest::be32(curve, 8);
        EXPECT_EQ(icctest::be16(curve, 12), 0);
        // The last entry sits at 12 + 2(n - 1), offset 2058 for 1024 entries.
        EXPECT_EQ(icctest::be16(curve, 12 + 2ull * (n - 1)), 65535);
    }
}

// Colorants in the connection space: published D50-adapted values (Bradford),
// and their sum is the D50 white within s15Fixed16 rounding.
TEST(BuiltinProfiles, Colorants)
{
    const struct { int index; cmsCIEXYZ r, g, b; } cases[] = {
        {2, {0.6097559, 0.3111242, 0.0194811}, {0.2052401, 0.6256560, 0.0608902},
            {0.1492240, 0.0632197, 0.7448387}},
        {3, {0.4360747, 0.2225045, 0.0139322}, {0.3850649, 0.7168786, 0.0971045},
            {0.1430804, 0.0606169, 0.7141733}},
        {4, {0.7976749, 0.2880402, 0.0000000}, {0.1351917, 0.7118741, 0.0000000},
            {0.0313534, 0.0000857, 0.8252100}},
    };
    // Three rounded values, and the ICC's D50 encoding differs from 0.9642 and
    // 0.8249 by less than 6e-6.
    const double sumTolerance = 1.5 / 65536.0 + 6e-6;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        const Profile p = openBuiltin(c.index);
        ASSERT_TRUE(p);
        const auto *r = static_cast<const cmsCIEXYZ *>(cmsReadTag(p.get(), cmsSigRedColorantTag));
        const auto *g = static_cast<const cmsCIEXYZ *>(cmsReadTag(p.get(), cmsSigGreenColorantTag));
        const auto *b = static_cast<const cmsCIEXYZ *>(cmsReadTag(p.get(), cmsSigBlueColorantTag));
        ASSERT_TRUE(r && g && b);
        // Device white (1, 1, 1) maps to the sum of the colorants, so each sum must be the D50
        // white.
        EXPECT_NEAR(r->X + g->X + b->X, kD50.X, sumTolerance);
        EXPECT_NEAR(r->Y + g->Y + b->Y, kD50.Y, sumTolerance);
        EXPECT_NEAR(r->Z + g->Z + b->Z, kD50.Z, sumTolerance);
        // The published tables use a D50 of Z = 0.82521; allow for it.
        const cmsCIEXYZ *got[] = {r, g, b};
        const cmsCIEXYZ *want[] = {&c.r, &c.g, &c.b};
        for (int i = 0; i < 3; ++i) {
            // 5e-4 absorbs the published tables' D50 of Z = 0.82521 and their rounding.
            EXPECT_NEAR(got[i]->X, want[i]->X, 5e-4) << i;
            EXPECT_NEAR(got[i]->Y, want[i]->Y, 5e-4) << i;
            EXPECT_NEAR(got[i]->Z, want[i]->Z, 5e-4) << i;
        }
    }
}

TEST(BuiltinProfiles, SrgbReferenceConditions)
{
    const Profile p = openBuiltin(3);
    ASSERT_TRUE(p);
    const auto *lumi = static_cast<const cmsCIEXYZ *>(cmsReadTag(p.get(), cmsSigLuminanceTag));
    ASSERT_NE(lumi, nullptr);
    // The luminance tag holds absolute XYZ with Y in cd/m²; dividing X and Z by Y must give the
    // D65 white at Y = 1.
    EXPECT_NEAR(lumi->Y, 80.0, 1e-3);
    EXPECT_NEAR(lumi->X / lumi->Y, kD65.X, 1e-4);
    EXPECT_NEAR(lumi->Z / lumi->Y, kD65.Z, 1e-4);

    const auto *view = static_cast<const cmsICCViewingConditions *>(
        cmsReadTag(p.get(), cmsSigViewingConditionsTag));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->IlluminantType, cmsILLUMINANT_TYPE_D50);
    EXPECT_NEAR(view->IlluminantXYZ.Y, 64.0 / 3.14159265358979, 1e-3); // 64 lux
    // The surround must be one fifth of the illuminant's luminance.
    EXPECT_NEAR(view->SurroundXYZ.Y, 0.2 * view->IlluminantXYZ.Y, 1e-3);

    const auto *meas = static_cast<const cmsICCMeasurementConditions *>(
        cmsReadTag(p.get(), cmsSigMeasurementTag));
    ASSERT_NE(meas, nullptr);
    EXPECT_EQ(meas->Observer, 1u);
    EXPECT_EQ(meas->IlluminantType, cmsILLUMINANT_TYPE_D65);
    // Flare is stored as a fraction, 1 percent here.
    EXPECT_NEAR(meas->Flare, 0.01, 1e-4);
}

TEST(BuiltinProfiles, AdobeBlackPoint)
{
    const Profile p = openBuiltin(2);
    ASSERT_TRUE(p);
    const auto *k = static_cast<const cmsCIEXYZ *>(cmsReadTag(p.get(), cmsSigMediaBlackPointTag));
    ASSERT_NE(k, nullptr);
    // The Adobe black point must be exactly zero, not merely near it.
    EXPECT_EQ(k->X, 0.0);
    EXPECT_EQ(k->Y, 0.0);
    EXPECT_EQ(k->Z, 0.0);
}

// Returns an empty vector when lcms2 cannot build the transform; the input is read as whole
// three-channel pixels, so its size should be a multiple of 3.
std::vector<double> convert(cmsHPROFILE from, cmsUInt32Number inFormat, cmsHPROFILE to,
                            cmsUInt32Number outFormat, cmsUInt32Number intent,
                            const std::vector<double> &in)
{
    const Transform t(cmsCreateTransform(from, inFormat, to, outFormat, intent, 0));
    if (!t)
        return {};
    std::vector<double> out(in.size());
    cmsDoTransform(t.get(), in.data(), out.data(), cmsUInt32Number(in.size() / 3));
    return out;
}

// 6 × 5 × 5 = 150 Lab triples, including the a*b* extremes -128 and 127 and L* at 0 and 100.
std::vector<double> labGrid()
{
    std::vector<double> v;
    for (double L : {0.0, 1.0, 18.0, 50.0, 73.5, 100.0})
        for (double a : {-128.0, -40.0, 0.0, 12.5, 127.0})
            for (double b : {-128.0, -3.0, 0.0, 60.0, 127.0})
                v.insert(v.end(), {L, a, b});
    return v;
}

// 5 × 4 × 4 = 80 XYZ triples, including values above the D50 white such as X = 1.5 and Y = 1.9.
std::vector<double> xyzGrid()
{
    std::vector<double> v;
    for (double X : {0.0, 0.05, 0.4, 0.9642, 1.5})
        for (double Y : {0.0, 0.2, 1.0, 1.9})
            for (double Z : {0.0, 0.3, 0.8249, 1.2})
                v.insert(v.end(), {X, Y, Z});
    return v;
}

// Lab and XYZ built-ins are identities: through themselves (device to
// connection space and back) and against lcms2's own Lab and XYZ profiles.
TEST(BuiltinProfiles, IdentityProfilesRoundTrip)
{
    const Profile lab = openBuiltin(0);
    const Profile xyz = openBuiltin(1);
    const Profile lcmsLab(cmsCreateLab4Profile(nullptr));
    const Profile lcmsXyz(cmsCreateXYZProfile());
    ASSERT_TRUE(lab && xyz && lcmsLab && lcmsXyz);

    const struct {
        const char *what;
        cmsHPROFILE from, to;
        cmsUInt32Number format;
        std::vector<double> values;
        double tolerance; // 16-bit steps of the tables: 100/65535 L*, 255/65535 a*b*, 2/65535 XYZ
    } cases[] = {
        {"Lab through Lab", lab.get(), lab.get(), TYPE_Lab_DBL, labGrid(), 0.01},
        {"Lab into lcms2 Lab", lab.get(), lcmsLab.get(), TYPE_Lab_DBL, labGrid(), 0.01},
        {"lcms2 Lab into Lab", lcmsLab.get(), lab.get(), TYPE_Lab_DBL, labGrid(), 0.01},
        {"XYZ through XYZ", xyz.get(), xyz.get(), TYPE_XYZ_DBL, xyzGrid(), 1e-4},
        {"XYZ into lcms2 XYZ", xyz.get(), lcmsXyz.get(), TYPE_XYZ_DBL, xyzGrid(), 1e-4},
        {"lcms2 XYZ into XYZ", lcmsXyz.get(), xyz.get(), TYPE_XYZ_DBL, xyzGrid(), 1e-4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each pair must be an identity under both the perceptual and relative colorimetric
        // intents.
        for (cmsUInt32Number intent : {INTENT_PERCEPTUAL, INTENT_RELATIVE_COLORIMETRIC}) {
            const std::vector<double> out = convert(c.from, c.format, c.to, c.format, intent, c.values);
            // A failed transform gives an empty result, which this check catches before the loop
            // indexes it.
            ASSERT_EQ(out.size(), c.values.size()) << intent;
            for (std::size_t i = 0; i < out.size(); ++i)
                EXPECT_NEAR(out[i], c.values[i], c.tolerance) << "intent " << intent << " value " << i;
        }
    }
}

// Device white and black of the RGB built-ins reach the XYZ hub as D50 and 0.
TEST(BuiltinProfiles, RgbWhiteReachesHubAsD50)
{
    const Profile hub = openBuiltin(1);
    const Profile lcmsXyz(cmsCreateXYZProfile());
    ASSERT_TRUE(hub && lcmsXyz);
    for (int index : {2, 3, 4}) {
        SCOPED_TRACE(index);
        const Profile rgb = openBuiltin(index);
        ASSERT_TRUE(rgb);
        for (cmsHPROFILE to : {hub.get(), lcmsXyz.get()}) {
            // Two pixels, device white then black, in one call.
            const std::vector<double> out = convert(rgb.get(), TYPE_RGB_DBL, to, TYPE_XYZ_DBL,
                                                    INTENT_RELATIVE_COLORIMETRIC,
                                                    {1, 1, 1, 0, 0, 0});
            ASSERT_EQ(out.size(), 6u);
            // Relative colorimetric maps the media white to D50, so profiles with a D65 media
            // white must also land on D50.
            EXPECT_NEAR(out[0], kD50.X, 1e-3);
            EXPECT_NEAR(out[1], kD50.Y, 1e-3);
            EXPECT_NEAR(out[2], kD50.Z, 1e-3);
            for (int i = 3; i < 6; ++i)
                EXPECT_NEAR(out[i], 0.0, 1e-4);
        }
    }
}

} // namespace

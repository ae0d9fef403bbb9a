/*
 * Tests kVR_ColorMatch, which converts images and colour lists from a source profile to a
 * destination profile at a given intent. A match holds its own copies of both profiles and builds
 * its worlds only when a conversion first needs them. The setters tested here drop those worlds,
 * the next conversion rebuilds them, and hasWorlds shows which state the match is in. With intent
 * 4, XYZ is scaled between the source and destination black points, which are either given or
 * detected while the worlds are built. Expected colours come from the sRGB reference maths and the
 * synthetic profiles, and the refusals are checked to fail.
 */
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorConversion.h"
#include "engine/kVR_ColorImage.h"
#include "engine/kVR_ColorLabEncoding.h"
#include "engine/kVR_ColorMatch.h"
#include "engine/kVR_ColorProfile.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorSignatures.h"
#include "engine/kVR_ColorWorld.h"

#include "colorImageTestSamples.h"
#include "srgbReference.h"
#include "syntheticProfiles.h"
#include "test_ColorProfileFixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace srgbreference;

using Profile = std::unique_ptr<kVR_ColorProfileIF>;
using Match = std::unique_ptr<kVR_ColorMatch>;
using Image = std::unique_ptr<kVR_ColorImage>;
using World = std::unique_ptr<kVR_ColorWorldIF>;

// Indices as passed to kVR_Color_builtinProfile, kVR_Color_builtinProfileData and
// kVR_Color_builtinProfilePath.
enum Builtin { LabBuiltin = 0, XyzHub = 1, AdobeRgb = 2, Srgb = 3, RommRgb = 4 };

// D50 white in percent, the scale the tests read XYZ words in (word / 327.68, so 100 % is 32768);
// this is W in the intent-4 scaling.
const double d50Percent[3] = {96.422, 100.0, 82.521};

Profile builtin(int index)
{
    // The Profile takes ownership of the returned pointer; a null result gives an empty Profile,
    // which the tests check with ASSERT_TRUE.
    return Profile(kVR_Color_builtinProfile(index));
}

Profile fromBytes(const QByteArray &bytes)
{
    return Profile(kVR_Color_profileFromData(bytes));
}

// The synthetic press profile with a black of 4 % luminance.
const double pressBlack = 0.04;

Profile press()
{
    return fromBytes(syntheticprofiles::pressProfile(pressBlack));
}

// The defaults of -2 are negative, so the match detects each black point itself instead of using a
// given value.
Match match(const Profile &source, const Profile &destination, int intent, double sourceBlack = -2.0,
            double destinationBlack = -2.0)
{
    return Match(kVR_Color_createMatch(source.get(), destination.get(), intent, sourceBlack,
                                       destinationBlack));
}

// A one-row 16-bit image of the colour space with the given samples.
Image image16(std::uint32_t space, int channels, const std::vector<std::vector<unsigned>> &pixels)
{
    // The image's width is the pixel count; each inner vector lists one pixel's samples in channel
    // order.
    Image image(kVR_Color_createImage(int(pixels.size()), 1, space, 16, channels, 0, false));
    for (int x = 0; x < int(pixels.size()); ++x)
        for (int c = 0; c < channels; ++c)
            setSample(*image, 0, x, c, pixels[std::size_t(x)][std::size_t(c)]);
    return image;
}

std::vector<unsigned> pixel(const kVR_ColorImageIF &image, int x)
{
    std::vector<unsigned> v;
    for (int c = 0; c < image.channelCount(); ++c)
        v.push_back(sampleAt(image, 0, x, c));
    return v;
}

// Encodes XYZ given in percent as three 16-bit words, the inverse of the / 327.68 the tests use to
// read them back.
std::vector<unsigned> xyzWords(double x, double y, double z)
{
    const double xyz[3] = {x, y, z};
    std::uint16_t w[3];
    kVR_Color_encodeXyz100(xyz, &w[0], &w[1], &w[2]);
    return {w[0], w[1], w[2]};
}

// Y (percent) of the black point a match detects for the profile as its
// source: the first intent-4 conversion into the hub builds the worlds.
double detectedBlack(const Profile &profile)
{
    Profile hub = builtin(XyzHub);
    Match m = match(profile, hub, 4);
    const std::uint32_t space = profile->colorSpace();
    // The channel count is at least 1 so that a space with no known count still gets an image; the
    // pixel is never checked, because only the black point is read.
    Image in(kVR_Color_createImage(1, 1, space, 16, std::max(1, kVR_Color_channelsOfColorSpace(space)),
                                   0, false));
    Image out(kVR_Color_createImage(1, 1, kVR_Color_sigXyz, 16, 3, 0, false));
    // The result is ignored: the conversion is only there to build the worlds, and after it
    // sourceBlackPoint holds the detected value, or -1 where none was found.
    m->convertImage(in.get(), out.get(), nullptr);
    return m->sourceBlackPoint();
}

} // namespace

// --- Creation and state ------------------------------------------------------

TEST(ColorMatch, CreationNeedsBothProfiles)
{
    Profile srgb = builtin(Srgb), lab = builtin(LabBuiltin);
    ASSERT_TRUE(srgb && lab);
    // A null profile on either side gives no match, whatever the intent.
    EXPECT_EQ(kVR_Color_createMatch(nullptr, lab.get(), 1, -2, -2), nullptr);
    EXPECT_EQ(kVR_Color_createMatch(srgb.get(), nullptr, 1, -2, -2), nullptr);
    EXPECT_EQ(kVR_Color_createMatch(nullptr, nullptr, 4, -2, -2), nullptr);

    // -7 is negative and will be detected; 12.5 is given and must be kept as it is.
    Match m = match(srgb, lab, 4, -7.0, 12.5);
    ASSERT_TRUE(m);
    // Private copies, no worlds yet, nothing computed.
    ASSERT_TRUE(m->sourceProfile() && m->destinationProfile());
    // The match keeps copies rather than the caller's pointers, which is why the originals can be
    // destroyed below.
    EXPECT_NE(m->sourceProfile(), srgb.get());
    EXPECT_NE(m->destinationProfile(), lab.get());
    EXPECT_EQ(m->sourceProfile()->description(), srgb->description());
    EXPECT_EQ(m->intent(), 4);
    EXPECT_FALSE(m->hasWorlds());
    // -1 means not yet computed: black points are only filled in when the worlds are built.
    EXPECT_EQ(m->sourceBlackPoint(), -1.0);
    EXPECT_EQ(m->destinationBlackPoint(), -1.0);

    // The caller's profiles may go at once.
    srgb.reset();
    lab.reset();
    const double rgb[3] = {0.5, 0.5, 0.5};
    kVR_ColorimetryIF::LabColor out;
    // This conversion builds the worlds after both originals are gone, so it can only be using the
    // match's copies.
    EXPECT_TRUE(m->rgbToLab(rgb, &out, 1));
    // A given black point is used as given; a negative one is detected (0
    // for sRGB and for a Lab profile).
    EXPECT_DOUBLE_EQ(m->destinationBlackPoint(), 12.5);
    EXPECT_NEAR(m->sourceBlackPoint(), 0.0, 0.01);
}

TEST(ColorMatch, HasDestinationIgnoresItsArguments)
{
    Profile srgb = builtin(Srgb), adobe = builtin(AdobeRgb);
    Match m = match(srgb, adobe, 1);
    ASSERT_TRUE(m);
    const double white[3] = {0.5, 0.7, 0.2};
    // Calls the interface's overload that takes no arguments.
    const kVR_ColorMatchIF *asInterface = m.get();
    EXPECT_TRUE(asInterface->hasDestination());
    // Both a made-up white and a null white give true, so the tag and the value are not consulted.
    EXPECT_TRUE(m->hasDestination(kVR_Color_tagMediaWhite, white));
    EXPECT_TRUE(m->hasDestination(kVR_Color_tagMediaWhite, nullptr));
    double destinationWhite[3];
    ASSERT_TRUE(m->destinationXyzTag(kVR_Color_tagMediaWhite, destinationWhite));
    // The destination's media white is not the value that was passed, so hasDestination does not
    // write the tag.
    EXPECT_NE(destinationWhite[0], white[0]);
    // Queries alone do not build the worlds.
    EXPECT_FALSE(m->hasWorlds());
}

namespace {

// A profile of no back end's: nothing can copy it.
class ForeignProfile : public kVR_ColorProfile
{
public:
    bool isValid() const override { return true; }
    std::uint32_t colorSpace() const override { return kVR_Color_sigRgb; }
    std::uint32_t pcs() const override { return kVR_Color_sigXyz; }
    std::uint32_t deviceClass() const override { return kVR_Color_sigDisplayClass; }
    QString description() const override { return QStringLiteral("foreign"); }
    // Returns valid sRGB bytes, yet the match below ends up with no source, so readable data alone
    // is not enough for the copy.
    QByteArray data() const override { return kVR_Color_builtinProfileData(Srgb); }
    QString filePath() const override { return QString(); }
};

} // namespace

// A profile that cannot be copied: the match has no source, answers the
// source queries with nothing and converts nothing.
TEST(ColorMatch, MissingSourceCopy)
{
    Profile foreign(new ForeignProfile);
    Profile lab = builtin(LabBuiltin);
    Match m = match(foreign, lab, 1);
    ASSERT_TRUE(m);
    // Copying the source failed, but the match still exists and has its destination.
    EXPECT_EQ(m->sourceProfile(), nullptr);
    EXPECT_TRUE(m->hasDestination());
    double xyz[3] = {1, 2, 3};
    EXPECT_FALSE(m->sourceXyzTag(kVR_Color_tagMediaWhite, xyz));
    EXPECT_FALSE(m->setSourceXyzTag(kVR_Color_tagMediaWhite, xyz));
    // With no source, the temperature reads as 0, and setting it has no visible effect.
    EXPECT_EQ(m->sourceTemperature(), 0.0);
    m->setSourceTemperature(5000.0);
    Image in(kVR_Color_createImage(1, 1, kVR_Color_noSignature, 16, 3, 0, false));
    Image out(kVR_Color_createImage(1, 1, kVR_Color_sigLab, 16, 3, 0, false));
    // Fails without building worlds because there is no source to build from.
    EXPECT_FALSE(m->convertImage(in.get(), out.get(), nullptr));
    EXPECT_FALSE(m->hasWorlds());
    // A new source makes it work.
    Profile srgb = builtin(Srgb);
    // Replacing the source is enough to recover; the destination copy made at creation is still
    // used.
    m->setSourceProfile(srgb.get());
    Image rgb(kVR_Color_createImage(1, 1, kVR_Color_sigRgb, 16, 3, 0, false));
    EXPECT_TRUE(m->convertImage(rgb.get(), out.get(), nullptr));
}

// A profile from a file whose file has gone since keeps the bytes it was
// parsed from: a match copies it and converts as from the file as it was.
TEST(ColorMatch, SourceWhoseFileHasGone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("gone.icc"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kVR_Color_builtinProfileData(Srgb));
    }
    Profile fromFile(kVR_Color_profileFromFile(path));
    ASSERT_TRUE(fromFile);
    // The file is removed before the match is created, so the match's copy can only come from the
    // bytes the profile kept.
    ASSERT_TRUE(QFile::remove(path));
    Profile lab = builtin(LabBuiltin);
    Profile srgb = builtin(Srgb);
    Match gone = match(fromFile, lab, 1);
    Match reference = match(srgb, lab, 1);
    ASSERT_TRUE(gone && reference);
    ASSERT_NE(gone->sourceProfile(), nullptr);
    // The copy carries the same bytes that were written to the file.
    EXPECT_EQ(gone->sourceProfile()->data(), kVR_Color_builtinProfileData(Srgb));
    Image rgb = image16(kVR_Color_sigRgb, 3, {{60000, 9000, 20000}, {1000, 30000, 50000}});
    Image out1(kVR_Color_createImage(2, 1, kVR_Color_sigLab, 16, 3, 0, false));
    Image out2(kVR_Color_createImage(2, 1, kVR_Color_sigLab, 16, 3, 0, false));
    ASSERT_TRUE(gone->convertImage(rgb.get(), out1.get(), nullptr));
    ASSERT_TRUE(reference->convertImage(rgb.get(), out2.get(), nullptr));
    // Exact equality per sample: converting from the kept bytes must match converting from the
    // built-in profile itself.
    for (int x = 0; x < 2; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(sampleAt(*out1, 0, x, c), sampleAt(*out2, 0, x, c)) << x << " " << c;
}

// Each setter drops the worlds; the next conversion rebuilds them with the
// new state and its result shows it.
TEST(ColorMatch, SettersDropTheWorldsAndTheNextConversionRebuilds)
{
    // sRGB of version 4, whose media white counts under absolute colorimetric.
    Profile srgb = fromBytes(profilefixtures::asVersion4(kVR_Color_builtinProfileData(Srgb))),
            adobe = builtin(AdobeRgb), romm = builtin(RommRgb), hub = builtin(XyzHub);
    ASSERT_TRUE(srgb && adobe && romm && hub);
    // One saturated colour and white; white is the colour that a change of media white shifts
    // under absolute colorimetric.
    const std::vector<std::vector<unsigned>> colours = {{60000, 9000, 20000}, {65535, 65535, 65535}};

    // destinationSpace selects the destination (XYZ means the hub, RGB means Adobe RGB), and
    // changesResult says whether the pixels must differ after the setter.
    struct Case
    {
        const char *name;
        std::uint32_t destinationSpace;
        std::function<void(kVR_ColorMatch &)> set;
        bool changesResult;
    };
    // A white far from the one the sRGB profile states, so that setting it visibly moves the
    // converted white.
    const double halfWhite[3] = {0.48, 0.5, 0.41};
    const Case cases[] = {
        {"setSourceProfile", kVR_Color_sigXyz, [&](kVR_ColorMatch &m) { m.setSourceProfile(adobe.get()); }, true},
        {"setSourceFile", kVR_Color_sigXyz,
         [&](kVR_ColorMatch &m) { m.setSourceFile(kVR_Color_builtinProfilePath(RommRgb)); }, true},
        {"setDestinationProfile", kVR_Color_sigRgb, [&](kVR_ColorMatch &m) { m.setDestinationProfile(romm.get()); }, true},
        {"setDestinationFile", kVR_Color_sigRgb,
         [&](kVR_ColorMatch &m) { m.setDestinationFile(kVR_Color_builtinProfilePath(Srgb)); }, true},
        {"setIntent", kVR_Color_sigXyz, [&](kVR_ColorMatch &m) { m.setIntent(1); }, true},
        {"setSourceXyzTag", kVR_Color_sigXyz,
         [&](kVR_ColorMatch &m) { EXPECT_TRUE(m.setSourceXyzTag(kVR_Color_tagMediaWhite, halfWhite)); }, true},
        {"setSourceTemperature", kVR_Color_sigXyz, [&](kVR_ColorMatch &m) { m.setSourceTemperature(5000.0); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // sRGB to the hub (or to Adobe RGB) with absolute colorimetric, which
        // sees the media white.
        Match m(kVR_Color_createMatch(srgb.get(), c.destinationSpace == kVR_Color_sigXyz ? hub.get() : adobe.get(),
                                      3, -2, -2));
        ASSERT_TRUE(m);
        Image in = image16(kVR_Color_sigRgb, 3, colours);
        Image before(kVR_Color_createImage(2, 1, c.destinationSpace, 16, 3, 0, false));
        Image after(kVR_Color_createImage(2, 1, c.destinationSpace, 16, 3, 0, false));
        // The first conversion builds the worlds, so the setter below has something to drop.
        ASSERT_TRUE(m->convertImage(in.get(), before.get(), nullptr));
        EXPECT_TRUE(m->hasWorlds());
        c.set(*m);
        EXPECT_FALSE(m->hasWorlds());
        ASSERT_TRUE(m->convertImage(in.get(), after.get(), nullptr));
        EXPECT_TRUE(m->hasWorlds());
        // The result counts as changed if any sample of either pixel differs.
        const bool changed = pixel(*before, 0) != pixel(*after, 0) || pixel(*before, 1) != pixel(*after, 1);
        EXPECT_EQ(changed, c.changesResult);
    }
    // The caller's profile keeps its own white.
    double white[3];
    ASSERT_TRUE(srgb->xyzTag(kVR_Color_tagMediaWhite, white, nullptr));
    // setSourceXyzTag wrote only the match's copy; the caller's profile still has its own white,
    // more than 0.1 away in X.
    EXPECT_GT(std::fabs(white[0] - halfWhite[0]), 0.1);
}

// The media white set on the match's copy reaches the worlds built
// afterwards: absolute colorimetric puts the source white there (the sRGB
// read as version 4, whose stated white counts).
TEST(ColorMatch, SourceXyzTagChangesOnlyTheCopy)
{
    Profile srgb = fromBytes(profilefixtures::asVersion4(kVR_Color_builtinProfileData(Srgb))),
            hub = builtin(XyzHub);
    Match m = match(srgb, hub, 3);
    ASSERT_TRUE(m);
    double original[3];
    // Reads the white from the copy, which at this point still equals the caller's.
    ASSERT_TRUE(m->sourceXyzTag(kVR_Color_tagMediaWhite, original));
    const double d50[3] = {0.96422, 1.0, 0.82521};
    ASSERT_TRUE(m->setSourceXyzTag(kVR_Color_tagMediaWhite, d50));
    double copied[3];
    ASSERT_TRUE(m->sourceXyzTag(kVR_Color_tagMediaWhite, copied));
    double callers[3];
    ASSERT_TRUE(srgb->xyzTag(kVR_Color_tagMediaWhite, callers, nullptr));
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(copied[i], d50[i], 1e-4);
        // Exact equality: the caller's profile is left untouched, bit for bit.
        EXPECT_EQ(callers[i], original[i]);
    }
    EXPECT_GT(std::fabs(original[2] - d50[2]), 0.01) << "the built-in sRGB states a D65 white";
    // Under absolute colorimetric, full white comes out as the source white, which is now the D50
    // just set.
    Image in = image16(kVR_Color_sigRgb, 3, {{65535, 65535, 65535}});
    Image out(kVR_Color_createImage(1, 1, kVR_Color_sigXyz, 16, 3, 0, false));
    ASSERT_TRUE(m->convertImage(in.get(), out.get(), nullptr));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(sampleAt(*out, 0, 0, i) / 327.68, d50Percent[i], 0.2) << i;
    // A tag the profile does not have cannot be set.
    EXPECT_FALSE(m->setSourceXyzTag(kVR_Color_sig('n', 'o', 'n', 'e'), d50));
}

// A path that does not give a profile changes nothing: the old profile and
// its worlds stay.
TEST(ColorMatch, ProfileReplacementThatFailsKeepsTheMatch)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString garbage = dir.filePath(QStringLiteral("garbage.icc"));
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 300 bytes of 'x', which is not a profile.
        file.write(QByteArray(300, 'x'));
    }
    Profile srgb = builtin(Srgb), destination = press();
    ASSERT_TRUE(srgb && destination);
    Match m = match(srgb, destination, 4);
    ASSERT_TRUE(m);
    Image in = image16(kVR_Color_sigRgb, 3, {{1000, 30000, 50000}});
    Image out(kVR_Color_createImage(1, 1, kVR_Color_sigCmyk, 8, 4, 0, false));
    // Builds the worlds with intent 4, so both black points are detected and recorded before the
    // replacements are tried.
    ASSERT_TRUE(m->convertImage(in.get(), out.get(), nullptr));
    const kVR_ColorProfileIF *source = m->sourceProfile();
    const kVR_ColorProfileIF *target = m->destinationProfile();
    const double sourceBlack = m->sourceBlackPoint(), destinationBlack = m->destinationBlackPoint();
    // The press destination has a detectable black, so this is a real value rather than the -1 of
    // "not computed".
    ASSERT_GE(destinationBlack, 0.0);

    // An empty path, missing files, a file that is not a profile, a directory and a built-in name
    // that does not exist.
    const QString paths[] = {QString(), dir.filePath(QStringLiteral("missing.icc")), garbage,
                             dir.filePath(QStringLiteral("missing.dcp")), dir.path(),
                             QLatin1String(kVR_Color_builtinProfilePrefix) + QStringLiteral("none.icc")};
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        m->setSourceFile(path);
        m->setDestinationFile(path);
        // The same pointers show that no replacement copy was made, and the worlds and black
        // points survive as well.
        EXPECT_EQ(m->sourceProfile(), source);
        EXPECT_EQ(m->destinationProfile(), target);
        EXPECT_TRUE(m->hasWorlds());
        EXPECT_EQ(m->sourceBlackPoint(), sourceBlack);
        EXPECT_EQ(m->destinationBlackPoint(), destinationBlack);
    }
    // A null profile is handled like a failing path: nothing changes.
    m->setSourceProfile(nullptr);
    m->setDestinationProfile(nullptr);
    EXPECT_EQ(m->sourceProfile(), source);
    EXPECT_EQ(m->destinationProfile(), target);
    EXPECT_TRUE(m->hasWorlds());
    EXPECT_TRUE(m->convertImage(in.get(), out.get(), nullptr));
}

// --- Intent 4 --------------------------------------------------------------

// Given black points 20 and 5: k = 0.95 / 0.8. Through the hub on both sides
// the scaling alone is seen: Y = 20 leaves as Y = 5, the white stays, and
// every component follows k v + (1 - k) W.
TEST(ColorMatchIntent4, GivenBlackPointsScaleThroughTheHub)
{
    Profile hub = builtin(XyzHub);
    // Source black 20, destination black 5: k = (100 − 5) / (100 − 20) = 0.95 / 0.8 = 1.1875.
    Match m = match(hub, hub, 4, 20.0, 5.0);
    ASSERT_TRUE(m);
    const double k = 0.95 / 0.8;
    // The first colour is the D50 white scaled to Y = 20, the second is white, and the last has Z
    // = 1.1875 × 10 − 0.1875 × 82.521 ≈ -3.6, which clips to 0.
    const std::vector<std::vector<double>> colours = {
        {96.422 * 0.2, 20.0, 82.521 * 0.2}, {96.422, 100.0, 82.521}, {30.0, 20.0, 25.0},
        {50.0, 40.0, 70.0}, {30.0, 20.0, 10.0}};
    std::vector<std::vector<unsigned>> words;
    for (const auto &c : colours)
        words.push_back(xyzWords(c[0], c[1], c[2]));
    Image in = image16(kVR_Color_sigXyz, 3, words);
    Image out(kVR_Color_createImage(int(colours.size()), 1, kVR_Color_sigXyz, 16, 3, 0, false));
    ASSERT_TRUE(m->convertImage(in.get(), out.get(), nullptr));
    EXPECT_DOUBLE_EQ(m->sourceBlackPoint(), 20.0);
    EXPECT_DOUBLE_EQ(m->destinationBlackPoint(), 5.0);
    for (std::size_t i = 0; i < colours.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            // The encoding limits the result to 0 and up.
            const double expected =
                std::max(0.0, k * words[i][std::size_t(c)] / 327.68 + (1 - k) * d50Percent[c]);
            EXPECT_NEAR(sampleAt(*out, 0, int(i), c) / 327.68, expected, 0.02) << i << " " << c;
        }
    EXPECT_NEAR(sampleAt(*out, 0, 0, 1) / 327.68, 5.0, 0.02);
    EXPECT_NEAR(sampleAt(*out, 0, 1, 1) / 327.68, 100.0, 0.02);

    // Lists scale the same way.
    std::vector<double> list, back(3 * colours.size());
    for (const auto &c : colours)
        list.insert(list.end(), c.begin(), c.end());
    Profile srgb = builtin(Srgb);
    // toRgb does the scaling itself; plain is relative colorimetric and is fed colours scaled
    // here, so the two should agree.
    Match toRgb = match(hub, srgb, 4, 20.0, 5.0), plain = match(hub, srgb, 1);
    std::vector<double> rgb4(list.size()), rgbExpected(list.size()), scaled(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        scaled[i] = k * list[i] + (1 - k) * d50Percent[i % 3];
    ASSERT_TRUE(toRgb->xyzToRgb(list.data(), rgb4.data(), int(colours.size()), false, false));
    ASSERT_TRUE(plain->xyzToRgb(scaled.data(), rgbExpected.data(), int(colours.size()), false, false));
    // The scaling runs inside the transform in floating point; the plain
    // match reads the scaled values in 16 bits (negatives as 0), so colours
    // scaled below 0 differ (the last one: Z = -3.6).
    for (std::size_t i = 0; i < list.size(); ++i) {
        // i - i % 3 is the index of the first value of the colour that value i belongs to; for
        // example, i = 14 gives 12, the X of the fifth colour.
        const std::size_t first = i - i % 3;
        if (scaled[first] >= 0.0 && scaled[first + 1] >= 0.0 && scaled[first + 2] >= 0.0)
            EXPECT_NEAR(rgb4[i], rgbExpected[i], 5e-4) << i;
    }
}

// Both black points 0: k = 1, the same as relative colorimetric (through the
// hub, within the optimised table's error for images; exactly for lists).
TEST(ColorMatchIntent4, ZeroBlackPointsEqualRelativeThroughTheHub)
{
    Profile srgb = builtin(Srgb), adobe = builtin(AdobeRgb), hub = builtin(XyzHub);
    // With both black points 0, k = 1. toHub and fromHub repeat the same relative conversion in
    // two steps through 16-bit XYZ.
    Match bpc = match(srgb, adobe, 4, 0.0, 0.0), toHub = match(srgb, hub, 1),
          fromHub = match(hub, adobe, 1);
    ASSERT_TRUE(bpc && toHub && fromHub);
    std::vector<std::vector<unsigned>> colours;
    for (unsigned i = 0; i < 64; ++i)
        colours.push_back({(i * 40503u) % 65536u, (i * 9973u + 100u) % 65536u, (i * 31337u) % 65536u});
    const int n = int(colours.size());
    Image in = image16(kVR_Color_sigRgb, 3, colours);
    Image viaBpc(kVR_Color_createImage(n, 1, kVR_Color_sigRgb, 16, 3, 0, false));
    Image xyz(kVR_Color_createImage(n, 1, kVR_Color_sigXyz, 16, 3, 0, false));
    Image viaHub(kVR_Color_createImage(n, 1, kVR_Color_sigRgb, 16, 3, 0, false));
    ASSERT_TRUE(bpc->convertImage(in.get(), viaBpc.get(), nullptr));
    ASSERT_TRUE(toHub->convertImage(in.get(), xyz.get(), nullptr));
    ASSERT_TRUE(fromHub->convertImage(xyz.get(), viaHub.get(), nullptr));
    for (int x = 0; x < n; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(double(pixel(*viaBpc, x)[std::size_t(c)]),
                        double(pixel(*viaHub, x)[std::size_t(c)]), 0.02 * 65535)
                << x << " " << c;

    Match relative = match(srgb, adobe, 1);
    std::vector<double> list;
    for (const auto &c : colours)
        for (unsigned v : c)
            list.push_back(v / 65535.0);
    std::vector<double> a(list.size()), b(list.size());
    ASSERT_TRUE(bpc->rgbToRgb(list.data(), a.data(), n));
    ASSERT_TRUE(relative->rgbToRgb(list.data(), b.data(), n));
    for (std::size_t i = 0; i < list.size(); ++i)
        EXPECT_NEAR(a[i], b[i], 1.5 / 65535.0) << i;
}

// A black point of 100 or more, a grey destination (no black point) or a
// multichannel one: every conversion fails.
TEST(ColorMatchIntent4, UnusableBlackPointsFailEveryConversion)
{
    Profile srgb = builtin(Srgb), adobe = builtin(AdobeRgb), lab = builtin(LabBuiltin),
            grey = fromBytes(profilefixtures::grayProfile());
    ASSERT_TRUE(srgb && adobe && lab && grey);
    struct Case
    {
        const char *name;
        // A reference, because the cases share the profiles created above rather than owning them.
        const Profile &destination;
        double sourceBlack, destinationBlack;
    };
    const Case cases[] = {
        {"source black 100", adobe, 100.0, 5.0},
        {"source black 150", adobe, 150.0, -2.0},
        {"destination black 100", adobe, -2.0, 100.0},
        {"grey destination", grey, -2.0, -2.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Match m = match(srgb, c.destination, 4, c.sourceBlack, c.destinationBlack);
        ASSERT_TRUE(m);
        const std::uint32_t space = c.destination->colorSpace();
        // Sizes the output for the destination's own space, so the only refusal is the one caused
        // by the black point.
        const int channels = kVR_Color_channelsOfColorSpace(space);
        Image in = image16(kVR_Color_sigRgb, 3, {{100, 20000, 65535}});
        Image out(kVR_Color_createImage(1, 1, space, 16, channels, 0, false));
        EXPECT_FALSE(m->convertImage(in.get(), out.get(), nullptr));
        EXPECT_FALSE(m->convertImage(in.get(), out.get(), nullptr)) << "a second time";
        // Only the Adobe RGB cases can exercise the RGB list calls.
        if (space == kVR_Color_sigRgb) {
            std::vector<double> rgb = {0.1, 0.5, 0.9}, out3(3);
            EXPECT_FALSE(m->rgbToRgb(rgb.data(), out3.data(), 1));
            EXPECT_FALSE(m->rgbToRgbInPlace(rgb.data(), 1));
        }
        if (space == kVR_Color_sigGray) {
            // The grey destination has no black point, so it stays at -1, "not computed".
            EXPECT_EQ(m->destinationBlackPoint(), -1.0);
        }
    }
    Match toLab = match(srgb, lab, 4, 100.0, 0.0);
    const double rgb[3] = {0.2, 0.3, 0.4};
    kVR_ColorimetryIF::LabColor out;
    // A source black of 100 also makes list conversions fail, here from RGB to Lab.
    EXPECT_FALSE(toLab->rgbToLab(rgb, &out, 1));
}

// Detected black points: a round trip of XYZ 0 through the profile.
TEST(ColorMatchIntent4, DetectedBlackPoints)
{
    struct Case
    {
        const char *name;
        // Each case owns its profile, so the loop below takes the cases by non-const reference.
        Profile profile;
        double expected;
        double tolerance;
    };
    Case cases[] = {
        {"sRGB", builtin(Srgb), 0.0, 0.01},
        {"Lab", builtin(LabBuiltin), 0.0, 0.0},
        {"XYZ", builtin(XyzHub), 0.0, 0.0},
        {"synthetic press", press(), 100.0 * pressBlack, 0.05},
        {"synthetic press, black 10 %", fromBytes(syntheticprofiles::pressProfile(0.10)), 10.0, 0.05},
        {"RGB with a raised black", fromBytes(syntheticprofiles::raisedBlackRgbProfile(0.08)), 8.0, 0.05},
        {"grey", fromBytes(profilefixtures::grayProfile()), -1.0, 0.0},
    };
    for (Case &c : cases) {
        ASSERT_TRUE(c.profile) << c.name;
        EXPECT_NEAR(detectedBlack(c.profile), c.expected, c.tolerance) << c.name;
    }
}

// The black point is detected once, when intent 4 is built; setIntent
// forgets it.
TEST(ColorMatchIntent4, BlackPointLifecycle)
{
    Profile srgb = builtin(Srgb), destination = press();
    Match m = match(srgb, destination, 4);
    ASSERT_TRUE(m);
    // Nothing has been detected before the first conversion.
    EXPECT_EQ(m->destinationBlackPoint(), -1.0);
    Image in = image16(kVR_Color_sigRgb, 3, {{0, 0, 0}, {65535, 65535, 65535}});
    // 8-bit CMYK output, so ink runs from 0 to 255.
    Image out(kVR_Color_createImage(2, 1, kVR_Color_sigCmyk, 8, 4, 0, false));
    ASSERT_TRUE(m->convertImage(in.get(), out.get(), nullptr));
    EXPECT_NEAR(m->destinationBlackPoint(), 100.0 * pressBlack, 0.05);
    EXPECT_NEAR(m->sourceBlackPoint(), 0.0, 0.01);
    // The source's black lands on the destination's: full black ink, and
    // paper for white.
    EXPECT_EQ(pixel(*out, 0), (std::vector<unsigned>{0, 0, 0, 255}));
    EXPECT_EQ(pixel(*out, 1), (std::vector<unsigned>{0, 0, 0, 0}));
    // Setting the same intent again also clears both black points.
    m->setIntent(4);
    EXPECT_EQ(m->sourceBlackPoint(), -1.0);
    EXPECT_EQ(m->destinationBlackPoint(), -1.0);
    m->setIntent(1);
    ASSERT_TRUE(m->convertImage(in.get(), out.get(), nullptr));
    // After a relative conversion the destination black is still -1.
    EXPECT_EQ(m->destinationBlackPoint(), -1.0) << "only intent 4 detects";

    // Backwards: the press black (Y = 4) becomes the sRGB black with
    // intent 4, but stays grey with relative colorimetric.
    Match back = match(destination, srgb, 4), relative = match(destination, srgb, 1);
    Image black(kVR_Color_createImage(1, 1, kVR_Color_sigCmyk, 8, 4, 0, false));
    // All four inks at 255, which is the press black.
    for (int c = 0; c < 4; ++c)
        setSample(*black, 0, 0, c, 255);
    Image rgb4(kVR_Color_createImage(1, 1, kVR_Color_sigRgb, 16, 3, 0, false));
    Image rgb1(kVR_Color_createImage(1, 1, kVR_Color_sigRgb, 16, 3, 0, false));
    ASSERT_TRUE(back->convertImage(black.get(), rgb4.get(), nullptr));
    ASSERT_TRUE(relative->convertImage(black.get(), rgb1.get(), nullptr));
    EXPECT_NEAR(back->sourceBlackPoint(), 100.0 * pressBlack, 0.05);
    for (int c = 0; c < 3; ++c) {
        // 40 of 65535 allows only a trace above black.
        EXPECT_LE(sampleAt(*rgb4, 0, 0, c), 40u) << c;
        // sRGB of Y = 0.04: about 0.22 of the range.
        EXPECT_NEAR(sampleAt(*rgb1, 0, 0, c) / 65535.0, 0.2227, 0.01) << c;
    }
}

// --- Images ------------------------------------------------------------------

TEST(ColorMatch, ImageRefusals)
{
    Profile destination = press(), srgb = builtin(Srgb), lab = builtin(LabBuiltin);
    Match m = match(destination, lab, 1);
    ASSERT_TRUE(m);
    // An RGB image through a match whose source is CMYK: refused before any
    // world is built.
    Image rgb(kVR_Color_createImage(2, 2, kVR_Color_sigRgb, 16, 3, 0, false));
    Image labImage(kVR_Color_createImage(2, 2, kVR_Color_sigLab, 16, 3, 0, false));
    // The source profile's space is CMYK, not the RGB of this image.
    EXPECT_FALSE(m->convertImage(rgb.get(), labImage.get(), nullptr));
    EXPECT_FALSE(m->hasWorlds());

    Match ok = match(srgb, lab, 1);
    struct Case
    {
        const char *name;
        int sourceWidth, sourceHeight;
        std::uint32_t destinationSpace;
        int destinationWidth, destinationHeight;
    };
    // Each case has one mismatch: the width, the height, or an XYZ output for a Lab destination.
    const Case cases[] = {
        {"widths differ", 2, 2, kVR_Color_sigLab, 3, 2},
        {"heights differ", 2, 2, kVR_Color_sigLab, 2, 1},
        {"destination space", 2, 2, kVR_Color_sigXyz, 2, 2},
    };
    for (const Case &c : cases) {
        Image in(kVR_Color_createImage(c.sourceWidth, c.sourceHeight, kVR_Color_sigRgb, 16, 3, 0, false));
        Image out(kVR_Color_createImage(c.destinationWidth, c.destinationHeight, c.destinationSpace, 16, 3, 0, false));
        EXPECT_FALSE(ok->convertImage(in.get(), out.get(), nullptr)) << c.name;
    }
    // Null images are refused too.
    EXPECT_FALSE(ok->convertImage(nullptr, labImage.get(), nullptr));
    EXPECT_FALSE(ok->convertImage(rgb.get(), nullptr, nullptr));
    // None of the refused conversions built worlds.
    EXPECT_FALSE(ok->hasWorlds());
}

// Images larger than one band of the intermediate XYZ image, of any layout:
// every row goes through, the same as one row at a time.
TEST(ColorMatch, LargeImagesThroughTheHub)
{
    Profile srgb = builtin(Srgb), destination = press();
    Match m = match(srgb, destination, 4);
    ASSERT_TRUE(m);
    // A width of 1021 and a height of 300 give enough rows to span more than one band, and a width
    // not a multiple of any power of two.
    const int width = 1021, height = 300;
    // Bottom-up source with a padding sample, reversed channels.
    std::vector<std::uint16_t> buffer(std::size_t(width) * height * 4, 0xABCD);
    // 8 bytes per pixel, i.e. four 16-bit samples.
    const qint64 pixelStride = 8, rowStride = pixelStride * width;
    // Starts at the third sample of the buffer's last row; with the negative row stride and the -2
    // channel step, channels 1 and 2 lie before it, leaving each pixel's fourth sample as padding.
    kVR_ColorImage in(reinterpret_cast<unsigned char *>(buffer.data()) + rowStride * (height - 1) + 4,
                      width, height, kVR_Color_sigRgb, 16, 3, -rowStride, pixelStride, -2);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                setSample(in, y, x, c, unsigned((y * 7919 + x * 104729 + c * 31337) % 65536));
    Image out(kVR_Color_createImage(width, height, kVR_Color_sigCmyk, 8, 4, 0, false));
    ASSERT_TRUE(m->convertImage(&in, out.get(), nullptr));
    for (int y : {0, 127, 128, 129, height - 1}) {
        // A one-row view of row y of the same buffer, with the same layout, converted on its own
        // for comparison.
        std::unique_ptr<kVR_ColorImage> rowIn(new kVR_ColorImage(
            in.rowPointer(y), width, 1, kVR_Color_sigRgb, 16, 3, -rowStride, pixelStride, -2));
        Image rowOut(kVR_Color_createImage(width, 1, kVR_Color_sigCmyk, 8, 4, 0, false));
        ASSERT_TRUE(m->convertImage(rowIn.get(), rowOut.get(), nullptr));
        // Every 97th pixel, across the whole width.
        for (int x = 0; x < width; x += 97)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(sampleAt(*out, y, x, c), sampleAt(*rowOut, 0, x, c)) << y << " " << x;
    }
    for (std::size_t i = 3; i < buffer.size(); i += 4)
        ASSERT_EQ(buffer[i], 0xABCD) << "padding sample " << i;
    Image empty(kVR_Color_createImage(0, 0, kVR_Color_sigRgb, 16, 3, 0, false));
    Image emptyOut(kVR_Color_createImage(0, 0, kVR_Color_sigCmyk, 8, 4, 0, false));
    // A 0 by 0 image succeeds and converts nothing.
    EXPECT_TRUE(m->convertImage(empty.get(), emptyOut.get(), nullptr));
}

// --- Known colours -----------------------------------------------------------

// The sRGB primaries, secondaries, white, black and a grey through the
// built-in sRGB and Lab profiles against Lab computed here from the sRGB
// definition: within 0.05 (CIE76), as images and as lists, relative
// colorimetric and (with both black points 0) intent 4.
TEST(ColorMatch, KnownSrgbColoursToLab)
{
    Profile srgb = builtin(Srgb), lab = builtin(LabBuiltin);
    const std::vector<Vec> colours = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1},
                                      {1, 0, 1}, {1, 1, 1}, {0, 0, 0}, {128 / 255.0, 128 / 255.0, 128 / 255.0}};
    const int n = int(colours.size());
    // With both black points detected (0 for sRGB and for Lab), intent 4 should match relative
    // colorimetric.
    for (int intent : {1, 4}) {
        SCOPED_TRACE(::testing::Message() << "intent " << intent);
        Match m = match(srgb, lab, intent);
        ASSERT_TRUE(m);
        Image in(kVR_Color_createImage(n, 1, kVR_Color_sigRgb, 16, 3, 0, false));
        std::vector<double> list;
        for (int x = 0; x < n; ++x)
            for (int c = 0; c < 3; ++c) {
                const double v = colours[std::size_t(x)][std::size_t(c)];
                // The 0..1 value is rounded to a 16-bit sample, so 128 / 255 becomes 32896.
                setSample(*in, 0, x, c, unsigned(std::lround(v * 65535)));
                list.push_back(v);
            }
        Image out(kVR_Color_createImage(n, 1, kVR_Color_sigLab, 16, 3, 0, false));
        ASSERT_TRUE(m->convertImage(in.get(), out.get(), nullptr));
        std::vector<kVR_ColorimetryIF::LabColor> listLab(static_cast<std::size_t>(n));
        ASSERT_TRUE(m->rgbToLab(list.data(), listLab.data(), n));
        for (int x = 0; x < n; ++x) {
            const Vec expected = srgbToLab(colours[std::size_t(x)]);
            SCOPED_TRACE(::testing::Message() << "colour " << x);
            std::uint16_t words[3];
            for (int c = 0; c < 3; ++c)
                words[c] = std::uint16_t(sampleAt(*out, 0, x, c));
            // Decodes the image's Lab words, so image and list results are compared in the same
            // units.
            const kVR_ColorimetryIF::LabColor fromImage = kVR_Color_decodeLab16(words);
            const kVR_ColorimetryIF::LabColor &fromList = listLab[std::size_t(x)];
            EXPECT_LT(deltaE76({fromImage.L, fromImage.a, fromImage.b}, expected), 0.05);
            EXPECT_LT(deltaE76({fromList.L, fromList.a, fromList.b}, expected), 0.05);
        }
        // And back to sRGB.
        Match back = match(lab, srgb, intent);
        std::vector<double> rgb(std::size_t(3 * n));
        ASSERT_TRUE(back->labToRgb(listLab.data(), rgb.data(), n));
        for (int i = 0; i < 3 * n; ++i)
            EXPECT_NEAR(rgb[std::size_t(i)], list[std::size_t(i)], 2e-3) << i;
    }
}

// CMYK lists against the press model; XYZ lists of sRGB against the
// independent sRGB matrix.
TEST(ColorMatch, KnownListConversions)
{
    Profile destination = press(), lab = builtin(LabBuiltin), srgb = builtin(Srgb), hub = builtin(XyzHub);
    // Nodes of the profile's CMYK table, inside the Lab encoding's range.
    const std::vector<std::vector<double>> inks = {{0, 0, 0, 0}, {0, 0, 0, 1}, {0.25, 0, 0, 0},
                                                   {0, 0.5, 0, 0.5}, {0.25, 0.5, 0.5, 0}};
    for (int intent : {1, 4}) {
        SCOPED_TRACE(::testing::Message() << "intent " << intent);
        // Intent 4 with the press black on both sides scales by 1.
        Match toLab = match(destination, lab, intent, intent == 4 ? 4.0 : -2.0, intent == 4 ? 4.0 : -2.0);
        std::vector<double> cmyk;
        for (const auto &ink : inks)
            cmyk.insert(cmyk.end(), ink.begin(), ink.end());
        const int n = int(inks.size());
        std::vector<kVR_ColorimetryIF::LabColor> labs(static_cast<std::size_t>(n));
        ASSERT_TRUE(toLab->cmykToLab(cmyk.data(), labs.data(), n));
        for (int i = 0; i < n; ++i) {
            double xyz[3];
            // The press model gives the expected XYZ of each ink for the same 4 % black.
            syntheticprofiles::pressModel(inks[std::size_t(i)].data(), pressBlack, xyz);
            const Vec expected = labOf({xyz[0], xyz[1], xyz[2]});
            const kVR_ColorimetryIF::LabColor &got = labs[std::size_t(i)];
            EXPECT_LT(deltaE76({got.L, got.a, got.b}, expected), 0.1) << i;
        }
        Match fromLab = match(lab, destination, intent, intent == 4 ? 4.0 : -2.0, intent == 4 ? 4.0 : -2.0);
        std::vector<double> inkBack(cmyk.size());
        ASSERT_TRUE(fromLab->labToCmyk(labs.data(), inkBack.data(), n));
        // Paper and full black (K alone) come back.
        for (int c = 0; c < 4; ++c) {
            // The first ink, paper, must come back with no ink at all.
            EXPECT_NEAR(inkBack[std::size_t(c)], 0.0, 2e-3) << c;
            // The second ink is K alone, so only the fourth channel returns at 1.
            EXPECT_NEAR(inkBack[std::size_t(4 + c)], c == 3 ? 1.0 : 0.0, 2e-3) << c;
        }

        Match toXyz = match(srgb, hub, intent);
        const double rgb[6] = {1, 1, 1, 0.5, 0.2, 0.9};
        double xyz[6];
        ASSERT_TRUE(toXyz->rgbToXyz(rgb, xyz, 2, false, false));
        for (int i = 0; i < 2; ++i) {
            // Linearises each component and applies the sRGB-to-PCS matrix, then compares in
            // percent.
            const Vec expected = mul(srgbToPcs(), Vec{srgbDecode(rgb[3 * i]), srgbDecode(rgb[3 * i + 1]),
                                                       srgbDecode(rgb[3 * i + 2])});
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(xyz[3 * i + c], 100.0 * expected[std::size_t(c)], 0.05) << i << " " << c;
        }
        Match fromXyz = match(hub, srgb, intent);
        double rgbBack[6];
        ASSERT_TRUE(fromXyz->xyzToRgb(xyz, rgbBack, 2, false, false));
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(rgbBack[i], rgb[i], 2e-3) << i;

        // rgbToRgb, out of place and in place.
        Profile adobe = builtin(AdobeRgb);
        Match toAdobe = match(srgb, adobe, intent);
        double out[6], inPlace[6];
        // The in-place call needs its own copy, since it overwrites its input.
        std::copy(rgb, rgb + 6, inPlace);
        ASSERT_TRUE(toAdobe->rgbToRgb(rgb, out, 2));
        ASSERT_TRUE(toAdobe->rgbToRgbInPlace(inPlace, 2));
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(inPlace[i], out[i], 1e-9) << i;
        // The first colour is white, and its red stays at 1.
        EXPECT_NEAR(out[0], 1.0, 2e-3);
        EXPECT_LT(out[3], rgb[3]) << "sRGB red is less saturated in Adobe RGB";
    }
}

// The 'lumi' options: multiply the XYZ from RGB by the source's luminance,
// divide the XYZ to RGB by the destination's, only on the direct path.
TEST(ColorMatch, LuminanceOptions)
{
    // The profile's luminance of 80 shows up as a factor of 0.8 in the checks below.
    Profile lit = fromBytes(syntheticprofiles::rgbProfileWithLuminance(80.0)), hub = builtin(XyzHub);
    ASSERT_TRUE(lit && hub);
    Match toXyz = match(lit, hub, 1), fromXyz = match(hub, lit, 1);
    const double rgb[3] = {0.6, 0.4, 0.2};
    double plain[3], scaled[3], chadOnly[3];
    // The last two arguments are the 'chad' option and the luminance option, in that order.
    ASSERT_TRUE(toXyz->rgbToXyz(rgb, plain, 1, false, false));
    ASSERT_TRUE(toXyz->rgbToXyz(rgb, scaled, 1, false, true));
    ASSERT_TRUE(toXyz->rgbToXyz(rgb, chadOnly, 1, true, false));
    for (int c = 0; c < 3; ++c) {
        // The luminance option scales each component by 0.8.
        EXPECT_NEAR(scaled[c], plain[c] * 0.8, 1e-9) << c;
        // No 'chad' matrix is read by this back-end: identity.
        EXPECT_DOUBLE_EQ(chadOnly[c], plain[c]) << c;
    }
    const double xyz[3] = {40.0, 40.0, 30.0};
    // Dividing beforehand, by hand, should equal what the luminance option does on the way to RGB.
    const double xyzScaled[3] = {40.0 / 0.8, 40.0 / 0.8, 30.0 / 0.8};
    double a[3], b[3];
    ASSERT_TRUE(fromXyz->xyzToRgb(xyz, a, 1, false, true));
    ASSERT_TRUE(fromXyz->xyzToRgb(xyzScaled, b, 1, false, false));
    for (int c = 0; c < 3; ++c)
        EXPECT_DOUBLE_EQ(a[c], b[c]) << c;
    // The input array is left unchanged.
    EXPECT_EQ(xyz[0], 40.0) << "the input is not changed";

    // Intent 4 ignores both options.
    Match bpc = match(lit, hub, 4);
    double withOptions[3], without[3];
    ASSERT_TRUE(bpc->rgbToXyz(rgb, withOptions, 1, true, true));
    ASSERT_TRUE(bpc->rgbToXyz(rgb, without, 1, false, false));
    for (int c = 0; c < 3; ++c)
        EXPECT_DOUBLE_EQ(withOptions[c], without[c]) << c;
}

TEST(ColorMatch, ListRefusals)
{
    Profile srgb = builtin(Srgb), lab = builtin(LabBuiltin), destination = press();
    // Two matches that lead in different directions, so calls that need another direction are
    // refused.
    Match toLab = match(srgb, lab, 1), labToPress = match(lab, destination, 4);
    ASSERT_TRUE(toLab && labToPress);
    const double rgb[6] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    double out[8];
    kVR_ColorimetryIF::LabColor labs[2] = {{50, 0, 0}, {60, 10, 10}};
    struct Case
    {
        const char *name;
        std::function<bool()> call;
    };
    // Covers calls in the wrong direction, zero or negative counts, and null input or output, for
    // both intents.
    const Case refused[] = {
        {"labToCmyk on RGB to Lab", [&] { return toLab->labToCmyk(labs, out, 2); }},
        {"labToRgb on RGB to Lab", [&] { return toLab->labToRgb(labs, out, 2); }},
        {"cmykToLab on RGB to Lab", [&] { return toLab->cmykToLab(out, labs, 2); }},
        {"xyzToRgb on RGB to Lab", [&] { return toLab->xyzToRgb(rgb, out, 2, false, false); }},
        {"rgbToXyz on RGB to Lab", [&] { return toLab->rgbToXyz(rgb, out, 2, false, false); }},
        {"rgbToRgb on RGB to Lab", [&] { return toLab->rgbToRgb(rgb, out, 2); }},
        {"rgbToRgbInPlace on RGB to Lab", [&] { return toLab->rgbToRgbInPlace(out, 2); }},
        {"rgbToLab on Lab to CMYK", [&] { return labToPress->rgbToLab(rgb, labs, 2); }},
        {"no colours", [&] { return toLab->rgbToLab(rgb, labs, 0); }},
        {"negative count", [&] { return toLab->rgbToLab(rgb, labs, -1); }},
        {"no input", [&] { return toLab->rgbToLab(nullptr, labs, 1); }},
        {"no output", [&] { return toLab->rgbToLab(rgb, nullptr, 1); }},
        {"no input, intent 4", [&] { return labToPress->labToCmyk(nullptr, out, 1); }},
        {"no colours, intent 4", [&] { return labToPress->labToCmyk(labs, out, 0); }},
    };
    for (const Case &c : refused)
        EXPECT_FALSE(c.call()) << c.name;
    // No refused call built worlds on either match.
    EXPECT_FALSE(toLab->hasWorlds());
    EXPECT_FALSE(labToPress->hasWorlds());
}

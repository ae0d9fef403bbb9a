/*
 * Unit tests for the image recipe value type kVR_Tarvel_ImageParameter, using GoogleTest. The
 * tests cover its defaults, the numeric codes of the profile dialogs, how each setter refuses
 * values out of range, and how strings and paths are cleaned. They also check that every field
 * takes part in equality, that copies do not share their lists, and that the type can be stored in
 * a QVariant. Each test builds fresh recipes, so no state is shared between tests apart from the
 * temporary files made in the path test.
 */
#include "imageview/kVR_Tarvel_ImageParameter.h"

#include "app/core/kVR_Tarvel_Application.h"
#include "engine/kVR_ColorSignatures.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using P = kVR_Tarvel_ImageParameter;

// The NaN and infinities are fed to the colour temperature setter, which must refuse them. NaN is
// also used as a spot opacity, to show that a NaN makes two lists unequal.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Turns a brace list of 0/1 values into channel flags: any non-zero entry becomes true, so
// flags({1, 0, 2}) gives {true, false, true}.
QVector<bool> flags(std::initializer_list<int> bits)
{
    QVector<bool> v;
    for (int b : bits)
        v.append(b != 0);
    return v;
}

// Makes a one-byte file, because the profile path setters only accept a path to a file that
// exists; an empty file might not be enough for the test.
bool makeFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x", 1) == 1;
}

TEST(ImageParameter, DefaultsOfANewRecipe)
{
    const P p;
    EXPECT_EQ(p.imageType(), 0);
    EXPECT_EQ(p.imageColorTemp(), 5000.0);
    EXPECT_EQ(p.imageObserver(), 0);
    EXPECT_TRUE(p.imageObserverName().isEmpty());
    EXPECT_EQ(p.imageIlluminant(), 1);
    EXPECT_TRUE(p.imageIlluminantName().isEmpty());
    EXPECT_EQ(p.imageIlluRenderIntent(), 3);
    EXPECT_TRUE(p.editedImageProfile().isEmpty());
    EXPECT_TRUE(p.imageProfilePath().isEmpty());
    EXPECT_EQ(p.wantBitDepth(), 0);
    EXPECT_FALSE(p.useWorkProfile());
    // The default working profile is the application's default RGB profile, and the default output
    // profile is its default CMYK profile. Both must resolve to a non-empty path for the equality
    // test's workProfilePath and outputProfilePath changes to differ from the default.
    EXPECT_EQ(p.workProfilePath(), kVR_Tarvel_Application::defaultProfilePath(kVR_Color_sigRgb, false));
    EXPECT_FALSE(p.workProfilePath().isEmpty());
    EXPECT_EQ(p.workRenderIntent(), 1);
    EXPECT_FALSE(p.useOutputProfile());
    EXPECT_EQ(p.outputType(), 1);
    EXPECT_EQ(p.outputProfilePath(), kVR_Tarvel_Application::defaultProfilePath(kVR_Color_sigCmyk, false));
    EXPECT_FALSE(p.outputProfilePath().isEmpty());
    EXPECT_EQ(p.outputRenderIntent(), 3);
    EXPECT_EQ(p.monitorRenderIntent(), 1);
    EXPECT_TRUE(p.spotListName().isEmpty());
    EXPECT_TRUE(p.spotOpacityList().isEmpty());
    EXPECT_TRUE(p.spotNameList().isEmpty());
    // A new recipe always holds exactly 16 channel flags, all off; setActiveChannelCount pads
    // shorter lists up to this length.
    EXPECT_EQ(p.channelList(), QVector<bool>(16, false));
}

TEST(ImageParameter, CodeSetsOfTheProfileDialogs)
{
    EXPECT_EQ(kVR_Tarvel_ImageType::embeddedOrDefault, 0);
    EXPECT_EQ(kVR_Tarvel_ImageType::cameraScannerIcc, 1);
    EXPECT_EQ(kVR_Tarvel_ImageType::cameraDcp, 2);
    EXPECT_EQ(kVR_Tarvel_ImageType::rgbColorSpace, 3);
    EXPECT_EQ(kVR_Tarvel_ImageType::cmyk, 4);
    EXPECT_EQ(kVR_Tarvel_ImageType::multiChannel, 5);
    EXPECT_EQ(kVR_Tarvel_ImageType::labColorSpace, 6);
    EXPECT_EQ(kVR_Tarvel_ImageType::spectral, 7);
    EXPECT_EQ(kVR_Tarvel_ImageType::monochromeCameraDcp, 8);
    // noChoice is the same code as embeddedOrDefault for images, but the same code as monitor for
    // outputs, so a stored noChoice cannot be told apart from those choices.
    EXPECT_EQ(kVR_Tarvel_ImageType::noChoice, 0);
    EXPECT_EQ(kVR_Tarvel_OutputType::rgbPrinter, 0);
    EXPECT_EQ(kVR_Tarvel_OutputType::cmykPrinter, 1);
    EXPECT_EQ(kVR_Tarvel_OutputType::multiChannelPrinter, 2);
    EXPECT_EQ(kVR_Tarvel_OutputType::cmykMultiChannelSpots, 3);
    EXPECT_EQ(kVR_Tarvel_OutputType::spotsOnly, 4);
    EXPECT_EQ(kVR_Tarvel_OutputType::monitor, 5);
    EXPECT_EQ(kVR_Tarvel_OutputType::noChoice, 5);
    // Sweeps from two below to two above each valid range, so both bounds and the values just
    // outside them are checked for both isValid functions.
    for (int code = -2; code <= 10; ++code) {
        EXPECT_EQ(kVR_Tarvel_ImageType::isValid(code), code >= 0 && code <= 8) << code;
        EXPECT_EQ(kVR_Tarvel_OutputType::isValid(code), code >= 0 && code <= 5) << code;
    }
}

// Each integer setter, with the values it takes and the ones it ignores.
struct IntSetterCase
{
    // Name printed by SCOPED_TRACE, so that a failure shows which setter broke.
    const char *field;
    void (P::*set)(int);
    int (P::*get)() const;
    // Each accepted value must then read back unchanged. Each refused value must leave the
    // previous value in place, with no clamping and no reset to the default.
    std::vector<int> accepted;
    std::vector<int> refused;
};

TEST(ImageParameter, IntegerSettersTakeOnlyTheirRange)
{
    const int minInt = std::numeric_limits<int>::min();
    const int maxInt = std::numeric_limits<int>::max();
    // The refused lists include INT_MIN and INT_MAX where a setter could overflow on a subtraction
    // or a range check. wantBitDepth accepts only the three listed depths, so 12 and 32 are
    // refused even though they lie between accepted values.
    const IntSetterCase cases[] = {
        {"imageType", &P::setImageType, &P::imageType, {0, 1, 4, 7, 8}, {-1, 9, minInt, maxInt}},
        {"imageObserver", &P::setImageObserver, &P::imageObserver, {0, 1, 2, 3}, {-1, 4, minInt}},
        {"imageIlluminant", &P::setImageIlluminant, &P::imageIlluminant, {0, 1, 20, 41}, {-1, 42, minInt}},
        {"imageIlluRenderIntent", &P::setImageIlluRenderIntent, &P::imageIlluRenderIntent, {0, 1, 3}, {2, 4, -1, 5}},
        {"wantBitDepth", &P::setWantBitDepth, &P::wantBitDepth, {0, 8, 16}, {1, 7, 12, 24, 32, -8, maxInt}},
        {"workRenderIntent", &P::setWorkRenderIntent, &P::workRenderIntent, {0, 1, 2, 3, 4}, {-1, 5, minInt}},
        {"outputType", &P::setOutputType, &P::outputType, {0, 2, 3, 4, 5}, {-1, 6, minInt}},
        {"outputRenderIntent", &P::setOutputRenderIntent, &P::outputRenderIntent, {0, 1, 2, 3, 4}, {-1, 5}},
        {"monitorRenderIntent", &P::setMonitorRenderIntent, &P::monitorRenderIntent, {0, 1, 2, 3, 4}, {-1, 5}},
    };
    // A single recipe runs through all of a case's values, so each check depends on the value that
    // was kept from the step before it.
    for (const IntSetterCase &c : cases) {
        SCOPED_TRACE(c.field);
        P p;
        for (int v : c.accepted) {
            (p.*c.set)(v);
            EXPECT_EQ((p.*c.get)(), v) << "accepts " << v;
        }
        // Setting the first accepted value again makes it the known value for every refusal.
        // Without this, the expected value would be the last accepted one.
        const int kept = c.accepted.front();
        (p.*c.set)(kept);
        for (int v : c.refused) {
            (p.*c.set)(v);
            EXPECT_EQ((p.*c.get)(), kept) << "refuses " << v;
        }
    }
}

TEST(ImageParameter, IlluminantIntentNeverTakesSaturationOrBlackPoint)
{
    P p;
    // The recipe starts at its default of 3. Since 2 is refused, the value stays at 3. Setting 1
    // then makes 1 the value that the refused 4 must keep.
    p.setImageIlluRenderIntent(2);
    EXPECT_EQ(p.imageIlluRenderIntent(), 3);
    p.setImageIlluRenderIntent(1);
    EXPECT_EQ(p.imageIlluRenderIntent(), 1);
    p.setImageIlluRenderIntent(4);
    EXPECT_EQ(p.imageIlluRenderIntent(), 1);
}

TEST(ImageParameter, ColourTemperatureMustBeFiniteAndPositive)
{
    struct Case { double value; double expected; };
    // Each pair holds the value given and the value expected afterwards. A refused input keeps the
    // last accepted temperature (6500), not the default of 5000. Any finite positive value is
    // taken, even a very small one such as 1e-3.
    const Case cases[] = {
        {6500.0, 6500.0}, {0.0, 6500.0}, {-1.0, 6500.0}, {nan, 6500.0},
        {inf, 6500.0}, {-inf, 6500.0}, {2850.5, 2850.5}, {1e-3, 1e-3},
    };
    // One recipe is shared by all cases, which is why 6500 carries over from the first case to
    // every refused one after it.
    P p;
    for (const Case &c : cases) {
        p.setImageColorTemp(c.value);
        EXPECT_EQ(p.imageColorTemp(), c.expected) << "after " << c.value;
    }
}

TEST(ImageParameter, ProfilePathsTakeExistingFilesOrClear)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString existing = dir.filePath(QStringLiteral("a profile.icc"));
    // The file name contains a space, so the setter must accept ordinary paths with spaces in
    // them.
    ASSERT_TRUE(makeFile(existing));
    const QString missing = dir.filePath(QStringLiteral("missing.icc"));

    struct Case
    {
        const char *field;
        void (P::*set)(const QString &);
        const QString &(P::*get)() const;
    };
    // All three profile path setters follow one rule and are driven through member pointers. The
    // getters return a const reference, which is why their member pointer type differs from the
    // integer getters'.
    const Case cases[] = {
        {"imageProfilePath", &P::setImageProfilePath, &P::imageProfilePath},
        {"workProfilePath", &P::setWorkProfilePath, &P::workProfilePath},
        {"outputProfilePath", &P::setOutputProfilePath, &P::outputProfilePath},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        P p;
        (p.*c.set)(existing);
        EXPECT_EQ((p.*c.get)(), existing);
        (p.*c.set)(missing);
        // A missing file and a folder are both ignored, so the earlier valid path is kept.
        EXPECT_EQ((p.*c.get)(), existing);
        (p.*c.set)(dir.path()); // a folder is not a profile file
        EXPECT_EQ((p.*c.get)(), existing);
        (p.*c.set)(QString());
        // An empty string is the only way to clear a path. After clearing, a missing file still
        // cannot set a value, so the path stays empty.
        EXPECT_TRUE((p.*c.get)().isEmpty());
        (p.*c.set)(missing);
        EXPECT_TRUE((p.*c.get)().isEmpty());
    }
}

TEST(ImageParameter, SpotListNameKeepsOnlyItsFileName)
{
    struct Case { QString given; QString kept; };
    // Each name is cut down to its last path part, and both '/' and '\\' count as separators.
    // Names that are only '.' or '..', that end in '..', or that end in a separator leave no file
    // name, so the stored name becomes empty.
    const Case cases[] = {
        {QStringLiteral("Spots.CIE"), QStringLiteral("Spots.CIE")},
        {QStringLiteral("my spots.cie"), QStringLiteral("my spots.cie")},
        {QStringLiteral("../../.config/evil.cie"), QStringLiteral("evil.cie")},
        {QStringLiteral("/etc/passwd"), QStringLiteral("passwd")},
        {QStringLiteral("..\\..\\win.cie"), QStringLiteral("win.cie")},
        {QStringLiteral(".."), QString()},
        {QStringLiteral("."), QString()},
        {QStringLiteral("sub/.."), QString()},
        {QStringLiteral("folder/"), QString()},
        {QString(), QString()},
    };
    for (const Case &c : cases) {
        P p;
        // Starting from a non-empty name shows that a rejected or empty input clears the name,
        // rather than being ignored.
        p.setSpotListName(QStringLiteral("before.cie"));
        p.setSpotListName(c.given);
        EXPECT_EQ(p.spotListName(), c.kept) << c.given.toStdString();
    }
}

TEST(ImageParameter, FreeFieldsTakeAnything)
{
    P p;
    p.setImageObserverName(QStringLiteral("CIE 1964 10°"));
    p.setImageIlluminantName(QStringLiteral("my lamp"));
    p.setUseWorkProfile(true);
    p.setUseOutputProfile(true);
    // The spot and channel lists are stored as given: NaN, negative opacities and empty names are
    // not checked.
    p.setSpotOpacityList({0.0, 0.5, nan, -3.0});
    p.setSpotNameList({QStringLiteral("Red"), QString()});
    p.setChannelList(flags({1, 0, 1}));
    EXPECT_EQ(p.imageObserverName(), QStringLiteral("CIE 1964 10°"));
    EXPECT_EQ(p.imageIlluminantName(), QStringLiteral("my lamp"));
    EXPECT_TRUE(p.useWorkProfile());
    EXPECT_TRUE(p.useOutputProfile());
    ASSERT_EQ(p.spotOpacityList().size(), 4);
    EXPECT_EQ(p.spotOpacityList()[1], 0.5);
    EXPECT_EQ(p.spotNameList(), QStringList({QStringLiteral("Red"), QString()}));
    EXPECT_EQ(p.channelList(), flags({1, 0, 1}));
}

TEST(ImageParameter, ActiveChannelCount)
{
    // Each case gives the flags before the call, the count passed, and the flags expected after
    // it.
    struct Case { QVector<bool> before; int count; QVector<bool> after; };
    // A 20-flag list shows that entries beyond the first 16 survive: only indices 0–15 are
    // rewritten, to true for n < 5 and false otherwise, and indices 16–19 stay true.
    QVector<bool> twenty(20, true);
    QVector<bool> twentyAfter = twenty;
    for (int n = 0; n < 16; ++n)
        twentyAfter[n] = n < 5;
    // Traces of the cases. Four flags with count 2 are padded to 16, with the first two on. An
    // empty list with count 16 or 99 becomes 16 flags all on, so the count is clamped to 16. A
    // count of −1 turns all 16 flags off.
    const Case cases[] = {
        {QVector<bool>(16, false), 3, flags({1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {QVector<bool>(16, true), 0, QVector<bool>(16, false)},
        {flags({1, 1, 1, 1}), 2, flags({1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {QVector<bool>(), 16, QVector<bool>(16, true)},
        {QVector<bool>(), 99, QVector<bool>(16, true)},
        {QVector<bool>(), -1, QVector<bool>(16, false)},
        {twenty, 5, twentyAfter},
    };
    for (const Case &c : cases) {
        P p;
        p.setChannelList(c.before);
        p.setActiveChannelCount(c.count);
        EXPECT_EQ(p.channelList(), c.after) << "count " << c.count << ", " << c.before.size() << " flags before";
    }
}

// One change per field; each makes a recipe differ from a default one.
struct Change
{
    const char *field;
    void (*apply)(P &);
};

// Each change moves exactly one field away from its default, using a value the setter accepts.
const Change changes[] = {
    {"imageType", [](P &p) { p.setImageType(2); }},
    {"imageColorTemp", [](P &p) { p.setImageColorTemp(5000.0001); }},
    {"imageObserver", [](P &p) { p.setImageObserver(1); }},
    {"imageObserverName", [](P &p) { p.setImageObserverName(QStringLiteral("o")); }},
    {"imageIlluminant", [](P &p) { p.setImageIlluminant(0); }},
    {"imageIlluminantName", [](P &p) { p.setImageIlluminantName(QStringLiteral("i")); }},
    {"imageIlluRenderIntent", [](P &p) { p.setImageIlluRenderIntent(0); }},
    {"imageProfilePath", [](P &p) { p.setImageProfilePath(QCoreApplication::applicationFilePath()); }},
    {"wantBitDepth", [](P &p) { p.setWantBitDepth(16); }},
    {"useWorkProfile", [](P &p) { p.setUseWorkProfile(true); }},
    {"workProfilePath", [](P &p) { p.setWorkProfilePath(QString()); }},
    {"workRenderIntent", [](P &p) { p.setWorkRenderIntent(4); }},
    {"useOutputProfile", [](P &p) { p.setUseOutputProfile(true); }},
    {"outputType", [](P &p) { p.setOutputType(5); }},
    {"outputProfilePath", [](P &p) { p.setOutputProfilePath(QString()); }},
    {"outputRenderIntent", [](P &p) { p.setOutputRenderIntent(0); }},
    {"monitorRenderIntent", [](P &p) { p.setMonitorRenderIntent(3); }},
    {"spotListName", [](P &p) { p.setSpotListName(QStringLiteral("Spots.CIE")); }},
    {"spotOpacityList", [](P &p) { p.setSpotOpacityList({1.0}); }},
    {"spotNameList", [](P &p) { p.setSpotNameList({QStringLiteral("Red")}); }},
    {"channelList length", [](P &p) { p.setChannelList(QVector<bool>(17, false)); }},
    {"channelList flag", [](P &p) { p.setActiveChannelCount(1); }},
};

TEST(ImageParameter, EveryFieldTakesPartInEquality)
{
    const P reference;
    // Both operators are tested, because != must be the exact negation of ==.
    EXPECT_TRUE(P() == reference);
    EXPECT_FALSE(P() != reference);
    for (const Change &c : changes) {
        SCOPED_TRACE(c.field);
        P p;
        // Comparing in both directions (p against reference, then reference against p) catches an
        // operator that is not symmetric.
        c.apply(p);
        EXPECT_FALSE(p == reference);
        EXPECT_TRUE(p != reference);
        EXPECT_FALSE(reference == p);
        // Two recipes with the same change applied must compare equal, which shows the inequality
        // comes from the changed field alone.
        P same;
        c.apply(same);
        EXPECT_TRUE(p == same);
        EXPECT_FALSE(p != same);
    }
}

TEST(ImageParameter, ListsCompareElementByElement)
{
    struct Case { const char *what; void (*a)(P &); void (*b)(P &); bool equal; };
    const Case cases[] = {
        {"names in another order",
         [](P &p) { p.setSpotNameList({QStringLiteral("Red"), QStringLiteral("Blue")}); },
         [](P &p) { p.setSpotNameList({QStringLiteral("Blue"), QStringLiteral("Red")}); }, false},
        {"names of another length",
         [](P &p) { p.setSpotNameList({QStringLiteral("Red")}); },
         [](P &p) { p.setSpotNameList({QStringLiteral("Red"), QStringLiteral("Red")}); }, false},
        {"same opacities",
         [](P &p) { p.setSpotOpacityList({0.25, 1.0}); },
         [](P &p) { p.setSpotOpacityList({0.25, 1.0}); }, true},
        {"opacities of another length",
         [](P &p) { p.setSpotOpacityList({0.25}); },
         [](P &p) { p.setSpotOpacityList({0.25, 0.0}); }, false},
        {"a NaN opacity",
         [](P &p) { p.setSpotOpacityList({nan}); },
         [](P &p) { p.setSpotOpacityList({nan}); }, false},
        {"channel flags of another length, all off",
         [](P &p) { p.setChannelList(QVector<bool>(3, false)); },
         [](P &p) { p.setChannelList(QVector<bool>(4, false)); }, false},
    };
    for (const Case &c : cases) {
        P a;
        P b;
        c.a(a);
        c.b(b);
        EXPECT_EQ(a == b, c.equal) << c.what;
        EXPECT_EQ(a != b, !c.equal) << c.what;
    }
}

TEST(ImageParameter, AnEditedProfileMakesEveryComparisonUnequal)
{
    P edited;
    // editedImageProfile returns a modifiable reference, so bytes can be appended directly without
    // a setter.
    edited.editedImageProfile().append('x');
    const P &self = edited;
    // While any edited profile bytes are present, a recipe is unequal even to itself. This makes
    // every comparison report a change.
    EXPECT_FALSE(self == edited);
    EXPECT_TRUE(self != edited);
    EXPECT_FALSE(edited == P());
    EXPECT_FALSE(P() == edited);
    // A copy carries the edited bytes with it, and is therefore also unequal to its source.
    const P copy(edited);
    EXPECT_FALSE(copy == edited);
    EXPECT_EQ(copy.editedImageProfile(), QByteArray("x"));

    // Clearing the bytes makes equality behave normally again, so the edited-bytes rule depends
    // only on the byte array being non-empty.
    edited.editedImageProfile().clear();
    EXPECT_TRUE(self == edited);
    EXPECT_TRUE(edited == P());
}

TEST(ImageParameter, CopiesAreIndependent)
{
    P original;
    original.setImageType(7);
    original.setSpotOpacityList({0.5, 0.75});
    original.setChannelList(flags({1, 0}));
    original.setSpotNameList({QStringLiteral("Cyan")});

    P copy(original);
    EXPECT_TRUE(copy == original);
    // The numeric lists are copied outright, not shared.
    EXPECT_NE(copy.spotOpacityList().constData(), original.spotOpacityList().constData());
    EXPECT_NE(copy.channelList().constData(), original.channelList().constData());

    copy.setSpotOpacityList({0.5});
    // Count 0 rewrites the copy's flags to 16 flags all off. The original must keep its two flags.
    copy.setActiveChannelCount(0);
    copy.setSpotNameList({});
    EXPECT_EQ(original.spotOpacityList(), QVector<double>({0.5, 0.75}));
    EXPECT_EQ(original.channelList(), flags({1, 0}));
    EXPECT_EQ(original.spotNameList(), QStringList({QStringLiteral("Cyan")}));

    P assigned;
    assigned = original;
    EXPECT_TRUE(assigned == original);
    EXPECT_NE(assigned.channelList().constData(), original.channelList().constData());
    // Self-assignment must leave the fields as they were, not clear them.
    assigned = assigned; // self-assignment keeps the recipe
    EXPECT_TRUE(assigned == original);

    P other;
    // After the swap each object holds the other's recipe, so the assigned recipe must now equal a
    // default one.
    swap(assigned, other);
    EXPECT_TRUE(other == original);
    EXPECT_TRUE(assigned == P());
}

TEST(ImageParameter, TravelsInAVariant)
{
    // The type must be registered with Qt's meta-type system under its class name; otherwise
    // QVariant could not hold it by that name.
    EXPECT_NE(QMetaType::type("kVR_Tarvel_ImageParameter"), int(QMetaType::UnknownType));
    P p;
    p.setOutputType(4);
    // The round trip through QVariant must keep the output type. outputType 4 is used because it
    // is not the default.
    const QVariant v = QVariant::fromValue(p);
    ASSERT_TRUE(v.canConvert<P>());
    EXPECT_TRUE(v.value<P>() == p);
}

} // namespace

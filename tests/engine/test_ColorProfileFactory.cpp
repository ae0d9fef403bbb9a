/*
 * Tests the factory functions that turn a path, a byte array or an existing profile into either an
 * ICC-backed or a camera-backed profile object, plus the index-based built-in profiles. Each test
 * builds its inputs (a fixture ICC profile, a camera profile from DcpTestBuilder, files in a
 * temporary folder), passes them to a factory and classifies the result with kindOf against an
 * expected Kind. The tests are table-driven, and SCOPED_TRACE or a streamed name identifies the
 * failing entry.
 */
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorSignatures.h"

#include "dcpTestBuilder.h"
#include "test_ColorProfileFixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

using Profile = std::unique_ptr<kVR_ColorProfileIF>;

// The three outcomes of a factory call; None stands for a null result rather than an invalid
// object, whose validity is checked separately.
enum class Kind { None, Icc, Camera };

// Null gives None; otherwise isDcp alone picks Camera or ICC, so an object that failed to parse
// would still count as one of the two.
Kind kindOf(const kVR_ColorProfileIF *p)
{
    if (!p)
        return Kind::None;
    return p->isDcp() ? Kind::Camera : Kind::Icc;
}

const char *kindName(Kind k)
{
    // Used only in failure messages, to print the kind that was actually returned.
    return k == Kind::None ? "null" : k == Kind::Icc ? "ICC" : "camera";
}

// A minimal camera profile with one matrix tag and one ASCII tag; "Factory Test" is the
// description CopiesKeepTheKind reads back from a copy.
QByteArray cameraBytes(bool bigEndian)
{
    const double m[9] = {0.7, -0.1, -0.05, -0.4, 1.2, 0.2, -0.1, 0.2, 0.6};
    // bigEndian selects the byte order of the built file, so each kind of file test covers both
    // orders.
    DcpTestBuilder b(bigEndian);
    b.matrix(50721, m).ascii(50936, "Factory Test");
    return b.build();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // False on an open failure or a short write, so a caller's ASSERT never runs a case against a
    // partial file.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

// Which back-end a path opens: the built-in prefix and the ".dcp" suffix are
// matched with their letter case; the suffix decides, not the content.
TEST(ColorProfileFactory, FileDispatch)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray icc = profilefixtures::rgbProfile(2.1);
    ASSERT_FALSE(icc.isEmpty());
    const QString prefix = QString::fromLatin1(kVR_Color_builtinProfilePrefix);

    struct Case
    {
        const char *name;      // file name in the folder ("" = no file)
        QByteArray content;    // written when not null
        QString path;          // used instead of a file when not empty
        Kind expected;
    };
    // A null content (QByteArray()) writes no file, so the "missing" cases point at nothing;
    // QByteArray("") is empty but not null, so "empty.icc" is a real zero-byte file.
    const Case cases[] = {
        {"camera.dcp", cameraBytes(false), {}, Kind::Camera},
        {"camera-mm.dcp", cameraBytes(true), {}, Kind::Camera},
        {"camera.DCP", cameraBytes(false), {}, Kind::None},   // opened as ICC
        {"camera.Dcp", cameraBytes(true), {}, Kind::None},
        {"profile.icc", icc, {}, Kind::Icc},
        {"profile.ICM", icc, {}, Kind::Icc},
        {"profile-named.dcp", icc, {}, Kind::Camera},        // valid while the file exists
        {"text.icc", QByteArray("not a profile"), {}, Kind::None},
        {"empty.icc", QByteArray(""), {}, Kind::None},
        {"missing.icc", QByteArray(), {}, Kind::None},
        {"missing.dcp", QByteArray(), {}, Kind::None},
        {"", QByteArray(), prefix + "sRGB Profile.icc", Kind::Icc},
        {"", QByteArray(), prefix + "Generic XYZ Profile.icc", Kind::Icc},
        {"", QByteArray(), prefix + "No Such Profile.icc", Kind::None},
        {"", QByteArray(), prefix, Kind::None},
        {"", QByteArray(), ":/kVR_Color/Resources/ICC profiles/sRGB Profile.icc", Kind::None},
        {"", QByteArray(), ":/KVR_COLOR/RESOURCES/ICC PROFILES/SRGB PROFILE.ICC", Kind::None},
    };
    for (const Case &c : cases) {
        QString path = c.path;
        // Built-in cases give a full path and skip the folder; every other case names a file
        // inside the temporary folder.
        if (path.isEmpty()) {
            path = dir.filePath(QString::fromLatin1(c.name));
            if (!c.content.isNull()) {
                ASSERT_TRUE(writeFile(path, c.content)) << c.name;
            }
        }
        Profile p(kVR_Color_profileFromFile(path));
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(kindOf(p.get()), c.expected) << kindName(kindOf(p.get()));
        if (!p)
            continue;
        EXPECT_TRUE(p->isValid());
        // Built-ins are opened from their bytes and keep no path.
        EXPECT_EQ(p->filePath(), c.path.isEmpty() ? path : QString());
    }
    // An empty path yields null rather than an invalid profile.
    EXPECT_EQ(kVR_Color_profileFromFile(QString()), nullptr);
}

TEST(ColorProfileFactory, DataDispatch)
{
    const QByteArray icc = profilefixtures::rgbProfile(4.3);
    ASSERT_FALSE(icc.isEmpty());
    struct Case
    {
        const char *name;
        QByteArray bytes;
        Kind expected;
    };
    // Only the content decides here: a bare four-byte upper-case mark is enough for a camera
    // profile, while a lower-case or different mark, or ICC bytes cut in half, give null.
    const Case cases[] = {
        {"little-endian camera profile", cameraBytes(false), Kind::Camera},
        {"big-endian camera profile", cameraBytes(true), Kind::Camera},
        {"camera mark alone", QByteArray("MMRC"), Kind::Camera},
        {"lower-case mark", QByteArray("iirc") + cameraBytes(false).mid(4), Kind::None},
        {"other TIFF-like mark", QByteArray("IIRX") + cameraBytes(false).mid(4), Kind::None},
        {"ICC bytes", icc, Kind::Icc},
        {"ICC bytes cut short", icc.left(icc.size() / 2), Kind::None},
        {"empty", QByteArray(), Kind::None},
        {"text", QByteArray("IIR"), Kind::None},
    };
    for (const Case &c : cases) {
        Profile p(kVR_Color_profileFromData(c.bytes));
        EXPECT_EQ(kindOf(p.get()), c.expected) << c.name << ": " << kindName(kindOf(p.get()));
        if (p) {
            // A profile made from bytes has no file, so its path stays empty.
            EXPECT_TRUE(p->filePath().isEmpty()) << c.name;
        }
    }
}

TEST(ColorProfileFactory, CopiesKeepTheKind)
{
    // Both copy functions pass a null source through as null.
    EXPECT_EQ(kVR_Color_copyProfile(nullptr), nullptr);
    EXPECT_EQ(kVR_Color_newProfileCopy(nullptr), nullptr);

    const QByteArray icc = profilefixtures::rgbProfile(2.1);
    Profile fromIcc(kVR_Color_profileFromData(icc));
    Profile fromCamera(kVR_Color_profileFromData(cameraBytes(true)));
    ASSERT_TRUE(fromIcc && fromCamera);

    Profile iccCopy(kVR_Color_copyProfile(fromIcc.get()));
    ASSERT_EQ(kindOf(iccCopy.get()), Kind::Icc);
    EXPECT_EQ(iccCopy->data(), icc);
    // The copy is a separate object that holds equal bytes.
    EXPECT_NE(iccCopy.get(), fromIcc.get());

    Profile cameraCopy(kVR_Color_copyProfile(fromCamera.get()));
    ASSERT_EQ(kindOf(cameraCopy.get()), Kind::Camera);
    EXPECT_EQ(cameraCopy->description(), QString("Factory Test"));

    // The ICC back-end copies only its own profiles.
    EXPECT_EQ(kVR_Color_newProfileCopy(fromCamera.get()), nullptr);
}

// Copies parse again. An ICC profile keeps the bytes it was parsed from, so
// its copy is that version even when its file has gone; a camera profile
// from a file keeps none and reads its file again: with the file gone there
// is nothing to copy.
TEST(ColorProfileFactory, CopyOfAProfileWhoseFileWasRemoved)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // copiedWhenGone records whether a copy still succeeds after the source file is deleted, which
    // differs between the two kinds.
    const struct
    {
        const char *name;
        QByteArray bytes;
        Kind kind;
        bool copiedWhenGone;
    } cases[] = {
        {"gone.icc", profilefixtures::rgbProfile(2.1), Kind::Icc, true},
        {"gone.dcp", cameraBytes(false), Kind::Camera, false},
    };
    for (const auto &c : cases) {
        const QString path = dir.filePath(c.name);
        ASSERT_TRUE(writeFile(path, c.bytes));
        Profile p(kVR_Color_profileFromFile(path));
        ASSERT_EQ(kindOf(p.get()), c.kind) << c.name;
        // A copy made while the file exists must succeed for both kinds, so any later failure
        // comes only from the removed file.
        Profile before(kVR_Color_copyProfile(p.get()));
        EXPECT_EQ(kindOf(before.get()), c.kind) << c.name;
        ASSERT_TRUE(QFile::remove(path));
        Profile after(kVR_Color_copyProfile(p.get()));
        if (!c.copiedWhenGone) {
            EXPECT_EQ(after, nullptr) << c.name;
            continue;
        }
        ASSERT_EQ(kindOf(after.get()), c.kind) << c.name;
        EXPECT_EQ(after->data(), c.bytes);
        // The ICC copy keeps the old path even though nothing is there any more.
        EXPECT_EQ(after->filePath(), path);
    }
}

TEST(ColorProfileFactory, BuiltinProfilesByIndex)
{
    // One expected colour space per built-in index, in built-in order; the array is sized by the
    // count, so more than five initialisers fails to compile and any unlisted index expects zero.
    const std::uint32_t spaces[kVR_Color_builtinProfileCount] = {
        kVR_Color_sigLab, kVR_Color_sigXyz, kVR_Color_sigRgb, kVR_Color_sigRgb, kVR_Color_sigRgb};
    for (int i = 0; i < kVR_Color_builtinProfileCount; ++i) {
        Profile p(kVR_Color_builtinProfile(i));
        ASSERT_TRUE(p) << i;
        EXPECT_TRUE(p->isValid());
        EXPECT_FALSE(p->isDcp());
        EXPECT_EQ(p->colorSpace(), spaces[i]) << i;
        EXPECT_TRUE(p->filePath().isEmpty());
        EXPECT_EQ(p->data(), kVR_Color_builtinProfileData(i));
        // The same profile through its path.
        Profile byPath(kVR_Color_profileFromFile(kVR_Color_builtinProfilePath(i)));
        ASSERT_TRUE(byPath) << i;
        EXPECT_EQ(byPath->data(), p->data());
    }
    // Indices below zero, at the count or far beyond it all give null.
    for (int index : {-1, kVR_Color_builtinProfileCount, 1000})
        EXPECT_EQ(kVR_Color_builtinProfile(index), nullptr) << index;

    // The XYZ hub profile is built-in index 1, with XYZ as both its colour space and its PCS.
    Profile hub(kVR_Color_xyzProfile());
    ASSERT_TRUE(hub);
    EXPECT_EQ(hub->colorSpace(), kVR_Color_sigXyz);
    EXPECT_EQ(hub->pcs(), kVR_Color_sigXyz);
    EXPECT_EQ(hub->data(), kVR_Color_builtinProfileData(1));
}

TEST(ColorProfileFactory, IccFactoriesRefuseWhatDoesNotParse)
{
    EXPECT_EQ(kVR_Color_newProfileFromFile(QString()), nullptr);
    EXPECT_EQ(kVR_Color_newProfileFromData(QByteArray()), nullptr);
    // The ICC-only factory refuses camera bytes that the generic data factory accepts.
    EXPECT_EQ(kVR_Color_newProfileFromData(cameraBytes(false)), nullptr);
    // A gray ICC profile parses, and the result is the concrete ICC type rather than the
    // interface.
    std::unique_ptr<kVR_ColorProfile> p(kVR_Color_newProfileFromData(profilefixtures::grayProfile()));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->colorSpace(), kVR_Color_sigGray);
}

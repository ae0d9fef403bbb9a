#include "engine/kVR_ColorProfileFile.h"
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorProfile_MAX.h"
#include "engine/kVR_ColorSignatures.h"

#include "test_ColorProfileFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

using namespace profilefixtures;

namespace {

constexpr std::uint32_t S(const char (&s)[5])
{
    return kVR_Color_sig(s[0], s[1], s[2], s[3]);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ColorProfileFiles : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString file(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

TEST_F(ColorProfileFiles, OpensFromPathsWithAnyCharacters)
{
    const QByteArray bytes = rgbProfile(2.1);
    const QString names[] = {
        QStringLiteral("plain.icc"),
        QStringLiteral("Prüfdruck – Bogen 3.icm"),
        QStringLiteral("色彩 プロファイル.icc"),
        QStringLiteral("with 'quotes' and \"double\" & $HOME.icc"),
    };
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString path = file(name);
        ASSERT_TRUE(writeFile(path, bytes));
        const kVR_ColorProfile_MAX profile(path);
        EXPECT_TRUE(profile.isValid());
        EXPECT_EQ(profile.filePath(), path);
        EXPECT_EQ(profile.colorSpace(), S("RGB "));
        EXPECT_EQ(profile.data(), bytes);
    }
}

// A profile from a file keeps the bytes it was parsed from: rewritten or
// removed, the file changes nothing of it.
TEST_F(ColorProfileFiles, DataIsTheVersionTheProfileWasParsedFrom)
{
    const QString path = file("p.icc");
    const QByteArray original = rgbProfile(4.3);
    ASSERT_TRUE(writeFile(path, original));
    const kVR_ColorProfile_MAX profile(path);
    ASSERT_TRUE(profile.isValid());

    ASSERT_TRUE(writeFile(path, grayProfile()));
    EXPECT_EQ(profile.data(), original);
    EXPECT_EQ(profile.colorSpace(), S("RGB "));

    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(profile.data(), original);
    EXPECT_TRUE(profile.isValid());
    EXPECT_EQ(profile.filePath(), path);
}

// A copy parses the bytes its source was parsed from, sharing their buffer,
// and keeps the path, whatever the file holds by now.
TEST_F(ColorProfileFiles, CopyOfAFileProfileIsTheSameVersion)
{
    const QString path = file("p.icc");
    const QByteArray original = rgbProfile(4.3);
    ASSERT_TRUE(writeFile(path, original));
    const kVR_ColorProfile_MAX profile(path);
    for (const QByteArray &now : {grayProfile(), QByteArray("garbage")}) {
        ASSERT_TRUE(writeFile(path, now));
        const kVR_ColorProfile_MAX copy(profile);
        EXPECT_TRUE(copy.isValid());
        EXPECT_EQ(copy.filePath(), path);
        EXPECT_EQ(copy.colorSpace(), S("RGB "));
        EXPECT_EQ(copy.data(), original);
        EXPECT_EQ(copy.data().constData(), profile.data().constData());
        EXPECT_NE(copy.iccProfile(), profile.iccProfile());
    }
}

TEST_F(ColorProfileFiles, UnusablePathsGiveAnInvalidProfile)
{
    const QString tooLarge = file("huge.icc");
    {
        // A valid profile at the start of a file just above the limit.
        QFile f(tooLarge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(rgbProfile(4.3)), rgbProfile(4.3).size());
        ASSERT_TRUE(f.resize(kVR_Color_maxProfileFileSize + 1));
    }
    const QString atLimit = file("limit.icc");
    {
        QByteArray bytes = rgbProfile(4.3);
        QFile f(atLimit);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
        ASSERT_TRUE(f.resize(kVR_Color_maxProfileFileSize));
    }
    const QString fifo = file("pipe.icc");
    const bool haveFifo = ::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0;
    const QString empty = file("empty.icc");
    ASSERT_TRUE(writeFile(empty, QByteArray()));
    const QString text = file("text.icc");
    ASSERT_TRUE(writeFile(text, "not a profile\n"));

    QStringList paths = {QString(), file("missing.icc"), dir.path(), tooLarge, empty, text};
    if (haveFifo)
        paths << fifo; // must not block
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        const kVR_ColorProfile_MAX profile(path);
        EXPECT_FALSE(profile.isValid());
        EXPECT_TRUE(profile.filePath().isEmpty());
        EXPECT_TRUE(profile.data().isEmpty());
        EXPECT_EQ(profile.deviceClass(), kVR_Color_noSignature);
    }

    // 64 MiB itself is allowed (the declared size is smaller than the file).
    const kVR_ColorProfile_MAX limit(atLimit);
    EXPECT_TRUE(limit.isValid());
    EXPECT_EQ(limit.data().size(), kVR_Color_maxProfileFileSize);
}

TEST_F(ColorProfileFiles, SaveAsOntoItsOwnFileKeepsTheFile)
{
    const QByteArray bytes = rgbProfile(4.3);
    const QString path = file("self.icc");
    ASSERT_TRUE(writeFile(path, bytes));
    kVR_ColorProfile_MAX profile(path);
    ASSERT_TRUE(profile.isValid());

    EXPECT_TRUE(profile.saveAs(path));
    EXPECT_EQ(readFile(path), bytes);
    // Also through another spelling of the same path.
    EXPECT_TRUE(profile.saveAs(dir.path() + "/./self.icc"));
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"self.icc"});
}

TEST_F(ColorProfileFiles, SaveAsWritesTheBytesTheProfileWasMadeFrom)
{
    const QByteArray fileBytes = rgbProfile(2.1);
    const QByteArray memoryBytes = grayProfile();
    const QString source = file("source.icc");
    ASSERT_TRUE(writeFile(source, fileBytes));
    kVR_ColorProfile_MAX fromFile(source);
    kVR_ColorProfile_MAX fromBytes(memoryBytes);

    const QString target = file("target.icc");
    ASSERT_TRUE(writeFile(target, "an older file that is replaced"));
    EXPECT_TRUE(fromFile.saveAs(target));
    EXPECT_EQ(readFile(target), fileBytes);
    EXPECT_TRUE(fromBytes.saveAs(target));
    EXPECT_EQ(readFile(target), memoryBytes);

    // The bytes as they were read, not the profile as it was edited since.
    const double half[3] = {0.5, 0.5, 0.5};
    ASSERT_TRUE(fromFile.setXyzTag(S("wtpt"), half, nullptr));
    ASSERT_TRUE(fromBytes.setXyzTag(S("wtpt"), half, nullptr));
    EXPECT_TRUE(fromFile.saveAs(target));
    EXPECT_EQ(readFile(target), fileBytes);
    EXPECT_TRUE(fromBytes.saveAs(target));
    EXPECT_EQ(readFile(target), memoryBytes);

    // Nor the file as it is now: rewritten or gone, the profile saves the
    // version it is.
    ASSERT_TRUE(writeFile(source, rgbProfile(4.3)));
    EXPECT_TRUE(fromFile.saveAs(target));
    EXPECT_EQ(readFile(target), fileBytes);
    ASSERT_TRUE(QFile::remove(source));
    EXPECT_TRUE(fromFile.saveAs(target));
    EXPECT_EQ(readFile(target), fileBytes);

    // A profile whose byte array saves onto itself only through a file.
    const QString bytesSaved = file("bytes.icc");
    ASSERT_TRUE(fromBytes.saveAs(bytesSaved));
    kVR_ColorProfile_MAX reopened(bytesSaved);
    EXPECT_TRUE(reopened.saveAs(bytesSaved));
    EXPECT_EQ(readFile(bytesSaved), memoryBytes);
}

TEST_F(ColorProfileFiles, SaveAsFailuresLeaveTargetsAlone)
{
    const QString target = file("keep.icc");
    ASSERT_TRUE(writeFile(target, "keep me"));

    kVR_ColorProfile_MAX invalid{QByteArray()};
    EXPECT_FALSE(invalid.saveAs(target));
    EXPECT_EQ(readFile(target), QByteArray("keep me"));

    kVR_ColorProfile_MAX valid(rgbProfile(4.3));
    EXPECT_FALSE(valid.saveAs(file("no/such/folder/p.icc")));
    EXPECT_FALSE(valid.saveAs(QString()));
    EXPECT_FALSE(valid.saveAs(dir.path())); // a folder
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.icc"});
}

} // namespace

// A profile read from disk holds what the file holds and no more: every
// copy of its bytes shares one buffer of the file's size.
TEST_F(ColorProfileFiles, AReadHoldsTheFileSizeAndNoMore)
{
    for (int size : {0, 1, 8 * 1024, 300 * 1024}) {
        SCOPED_TRACE(size);
        QByteArray content(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            content[i] = char(i * 7);
        const QString path = file(QStringLiteral("p%1.icc").arg(size));
        ASSERT_TRUE(writeFile(path, content));
        QByteArray bytes;
        ASSERT_TRUE(kVR_Color_readProfileFile(path, bytes));
        EXPECT_EQ(bytes, content);
        // A few bytes of slack at most, never the 64 MiB limit.
        EXPECT_LE(bytes.capacity(), size + 64);
        const QByteArray copy = bytes;
        EXPECT_EQ(copy.constData(), bytes.constData());
    }
}

// The program's compiled-in profiles are read by their resource paths, as
// the monitor-profile override and the default profiles name them.
TEST(ColorProfileFileResources, BuiltInResourcePathsAreRead)
{
    kVR_Color_registerBuiltinProfiles();
    for (int i = 0; i < 5; ++i) {
        QByteArray bytes;
        ASSERT_TRUE(kVR_Color_readProfileFile(kVR_Color_builtinProfilePath(i), bytes)) << i;
        EXPECT_EQ(bytes, kVR_Color_builtinProfileData(i)) << i;
    }
    QByteArray bytes;
    EXPECT_FALSE(kVR_Color_readProfileFile(QStringLiteral(":/no/such/profile.icc"), bytes));
    EXPECT_TRUE(bytes.isEmpty());
}

#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorProfileIF.h"
#include "engine/kVR_ColorSharedProfiles.h"
#include "engine/kVR_ColorSignatures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Shared = std::shared_ptr<const kVR_ColorProfileIF>;

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class ColorSharedProfiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        kVR_Color_clearSharedProfiles();
        srgb = dir.filePath(QStringLiteral("srgb.icc"));
        adobe = dir.filePath(QStringLiteral("adobe.icc"));
        ASSERT_TRUE(writeFile(srgb, kVR_Color_builtinProfileData(3)));
        ASSERT_TRUE(writeFile(adobe, kVR_Color_builtinProfileData(2)));
    }
    void TearDown() override { kVR_Color_clearSharedProfiles(); }

    QTemporaryDir dir;
    QString srgb;
    QString adobe;
};

} // namespace

// Many requests for the same files parse each file once and hand out one
// object per file.
TEST_F(ColorSharedProfiles, EachFileIsParsedOnceForAllItsUsers)
{
    const std::size_t before = kVR_Color_sharedProfilesParsed();
    std::vector<Shared> held;
    for (int i = 0; i < 200; ++i) {
        held.push_back(kVR_Color_sharedProfileFromFile(i % 2 ? srgb : adobe));
        held.push_back(kVR_Color_sharedProfileFromFile(kVR_Color_builtinProfilePath(1)));
        ASSERT_TRUE(held.back() && held[held.size() - 2]);
    }
    EXPECT_EQ(kVR_Color_sharedProfilesParsed() - before, 3u);
    EXPECT_EQ(kVR_Color_sharedProfilesKnown(), 3u);
    EXPECT_EQ(held[0], held[4]);
    EXPECT_EQ(held[2], held[6]);
    EXPECT_NE(held[0], held[2]);
    EXPECT_EQ(held[1], kVR_Color_sharedXyzProfile());
    EXPECT_EQ(held[1]->colorSpace(), kVR_Color_sigXyz);
    EXPECT_EQ(held[2]->filePath(), srgb);
    EXPECT_EQ(held[2]->data(), kVR_Color_builtinProfileData(3));
}

// A file rewritten with other bytes is parsed again; the old object stays
// valid with its holders and keeps what it was parsed from.
TEST_F(ColorSharedProfiles, ARewrittenFileIsParsedAgain)
{
    const QString path = dir.filePath(QStringLiteral("work.icc"));
    ASSERT_TRUE(writeFile(path, kVR_Color_builtinProfileData(3)));
    const Shared first = kVR_Color_sharedProfileFromFile(path);
    ASSERT_TRUE(first);
    const QString firstName = first->description();
    const std::size_t before = kVR_Color_sharedProfilesParsed();
    EXPECT_EQ(kVR_Color_sharedProfileFromFile(path), first);
    EXPECT_EQ(kVR_Color_sharedProfilesParsed(), before);

    ASSERT_TRUE(writeFile(path, kVR_Color_builtinProfileData(2)));
    const Shared second = kVR_Color_sharedProfileFromFile(path);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(kVR_Color_sharedProfilesParsed() - before, 1u);
    EXPECT_NE(second->description(), firstName);
    EXPECT_EQ(first->description(), firstName);
    EXPECT_EQ(kVR_Color_sharedProfileFromFile(path), second);
    EXPECT_EQ(kVR_Color_sharedProfilesParsed() - before, 1u);
}

// What kVR_Color_profileFromFile refuses gives null, and nothing is kept.
TEST_F(ColorSharedProfiles, RefusedFilesGiveNull)
{
    const QString garbage = dir.filePath(QStringLiteral("garbage.icc"));
    ASSERT_TRUE(writeFile(garbage, QByteArray(500, 'g')));
    const QString cut = dir.filePath(QStringLiteral("cut.icc"));
    ASSERT_TRUE(writeFile(cut, kVR_Color_builtinProfileData(3).left(200)));
    for (const QString &path : {QString(), dir.filePath(QStringLiteral("missing.icc")), garbage,
                                cut, dir.path(), kVR_Color_builtinProfilePath(99)}) {
        EXPECT_FALSE(kVR_Color_sharedProfileFromFile(path)) << path.toStdString();
    }
    EXPECT_EQ(kVR_Color_sharedProfilesKnown(), 0u);
}

// Profiles nobody holds are let go beyond the few spares; those in use stay.
TEST_F(ColorSharedProfiles, UnusedProfilesAreLetGo)
{
    const Shared kept = kVR_Color_sharedProfileFromFile(srgb);
    std::weak_ptr<const kVR_ColorProfileIF> dropped = kVR_Color_sharedProfileFromFile(adobe);
    EXPECT_FALSE(dropped.expired()); // a spare
    // Later profiles push it out of the spares.
    for (std::size_t i = 0; i < kVR_Color_sharedProfileSpares; ++i) {
        const QString path = dir.filePath(QStringLiteral("p%1.icc").arg(i));
        ASSERT_TRUE(writeFile(path, kVR_Color_builtinProfileData(int(i % 2) + 2)));
        ASSERT_TRUE(kVR_Color_sharedProfileFromFile(path));
    }
    EXPECT_TRUE(dropped.expired());
    EXPECT_EQ(kVR_Color_sharedProfilesKnown(), kVR_Color_sharedProfileSpares + 1);
    EXPECT_EQ(kVR_Color_sharedProfileFromFile(srgb), kept);
    const std::size_t before = kVR_Color_sharedProfilesParsed();
    EXPECT_TRUE(kVR_Color_sharedProfileFromFile(adobe));
    EXPECT_EQ(kVR_Color_sharedProfilesParsed() - before, 1u);
}

// Threads asking for the same files at once all get valid profiles, and once
// the first request has been answered no thread parses again.
TEST_F(ColorSharedProfiles, ThreadsShareTheProfiles)
{
    const Shared first = kVR_Color_sharedProfileFromFile(srgb);
    ASSERT_TRUE(first);
    const std::size_t before = kVR_Color_sharedProfilesParsed();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                const Shared p = kVR_Color_sharedProfileFromFile(srgb);
                if (p != first || p->colorSpace() != kVR_Color_sigRgb || p->description().isEmpty())
                    ++wrong;
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(kVR_Color_sharedProfilesParsed(), before);
}

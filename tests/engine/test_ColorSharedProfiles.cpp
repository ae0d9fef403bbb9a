#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorMatchCache.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorProfileIF.h"
#include "engine/kVR_ColorSharedProfiles.h"
#include "engine/kVR_ColorSignatures.h"

#include "common/SettledFile.h"
#include "test_ColorProfileFixtures.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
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

namespace {

// A display profile whose description is the text (same size for texts of
// one length).
QByteArray describedDisplay(const char *text)
{
    return profilefixtures::rgbWithRawTag(kVR_Color_tagDescription,
                                          profilefixtures::textDescriptionTag(text));
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A shared profile held while its file is replaced, rewritten or removed
// stays the version it was parsed from everywhere: its description, its
// bytes, its copies, the profile a saved copy writes, and the colour match
// built from it (the match cache knows it by those bytes). The next request
// for the path gets the new version.
TEST_F(ColorSharedProfiles, AHeldProfileIsOneVersionWhateverHappensToItsFile)
{
    const QByteArray a = describedDisplay("Version A");
    const QByteArray b = describedDisplay("Version B");
    ASSERT_EQ(a.size(), b.size());
    const struct
    {
        const char *name;
        std::function<bool(const QString &)> change;
        bool removed;
    } cases[] = {
        {"replaced through a renamed temporary",
         [&](const QString &p) {
             QSaveFile f(p);
             return f.open(QIODevice::WriteOnly) && f.write(b) == b.size() && f.commit();
         },
         false},
        {"rewritten in place", [&](const QString &p) { return writeFile(p, b); }, false},
        {"rewritten in place, settled",
         [&](const QString &p) { return tarvel_test::writeSettled(p, b, 30); }, false},
        {"removed", [](const QString &p) { return QFile::remove(p); }, true},
    };
    const Shared xyz = kVR_Color_sharedXyzProfile();
    ASSERT_TRUE(xyz);
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("held%1.icc").arg(n++));
        ASSERT_TRUE(tarvel_test::writeSettled(path, a, 60));
        const Shared held = kVR_Color_sharedProfileFromFile(path);
        ASSERT_TRUE(held);
        ASSERT_EQ(held->description(), QStringLiteral("Version A"));
        kVR_Color_clearSharedMatches();
        kVR_ColorMatchRequest request;
        request.source = held.get();
        request.destination = xyz.get();
        request.intent = 1;
        const auto match = kVR_Color_sharedMatch(request);
        ASSERT_TRUE(match);

        ASSERT_TRUE(c.change(path));

        EXPECT_EQ(held->description(), QStringLiteral("Version A"));
        EXPECT_EQ(held->data(), a);
        EXPECT_EQ(held->filePath(), path);
        EXPECT_TRUE(held->isValid());
        const std::unique_ptr<kVR_ColorProfileIF> copy(kVR_Color_copyProfile(held.get()));
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->description(), QStringLiteral("Version A"));
        EXPECT_EQ(copy->data(), a);
        EXPECT_EQ(copy->filePath(), path);
        const QString saved = dir.filePath(QStringLiteral("saved%1.icc").arg(n));
        ASSERT_TRUE(copy->saveAs(saved));
        EXPECT_EQ(readAll(saved), a);
        // The held profile's match is the one already built.
        const std::size_t built = kVR_Color_sharedMatchesBuilt();
        EXPECT_EQ(kVR_Color_sharedMatch(request), match);
        EXPECT_EQ(kVR_Color_sharedMatchesBuilt(), built);

        const Shared now = kVR_Color_sharedProfileFromFile(path);
        if (c.removed) {
            EXPECT_FALSE(now);
        } else {
            ASSERT_TRUE(now);
            EXPECT_NE(now, held);
            EXPECT_EQ(now->description(), QStringLiteral("Version B"));
            EXPECT_EQ(now->data(), b);
            request.source = now.get();
            EXPECT_NE(kVR_Color_sharedMatch(request), match);
        }
        kVR_Color_clearSharedMatches();
    }
}

// Profiles of one file share one buffer of its bytes, however many hold
// them: the shared profile, profiles opened from the path and their copies.
TEST_F(ColorSharedProfiles, ProfilesOfOneFileShareItsBytes)
{
    const QString path = dir.filePath(QStringLiteral("press.icc"));
    const QByteArray bytes = describedDisplay("Press");
    ASSERT_TRUE(tarvel_test::writeSettled(path, bytes, 60));
    const Shared held = kVR_Color_sharedProfileFromFile(path);
    ASSERT_TRUE(held);
    const char *buffer = held->data().constData();
    std::vector<std::unique_ptr<kVR_ColorProfileIF>> others;
    for (int i = 0; i < 20; ++i) {
        others.emplace_back(kVR_Color_profileFromFile(path));
        ASSERT_TRUE(others.back());
        others.emplace_back(kVR_Color_copyProfile(others.back().get()));
        ASSERT_TRUE(others.back());
    }
    others.emplace_back(kVR_Color_copyProfile(held.get()));
    for (const auto &p : others) {
        EXPECT_EQ(p->data(), bytes);
        EXPECT_EQ(p->data().constData(), buffer);
    }
}

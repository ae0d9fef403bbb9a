// The colour-system layer's profiles from files go through the engine's
// profile cache: an unchanged file is read once, a changed one again, and a
// caller's changes to its profile stay its own.
#include "common/SettledFile.h"
#include "wcsTestProfiles.h"

#include "engine/kVR_ColorProfileCache.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorSignatures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

using namespace wcstest;

namespace {

using Profile = std::unique_ptr<kVR_ColorProfileIF>;
using tarvel_test::writeSettled;

QByteArray profileWithWhite(const char *description, std::int32_t x)
{
    return rgbDisplay({{kVR_Color_tagDescription, profilefixtures::textDescriptionTag(description)},
                       {kVR_Color_tagMediaWhite, profilefixtures::xyzTagBody(x, 65536, 54061)}});
}

} // namespace

TEST(ProfileCacheWin, FileProfilesAreReadOnceWhileUnchanged)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    kVR_Color_clearProfileCache();
    const QString path = dir.filePath("display.icc");
    const QByteArray original = profileWithWhite("Display A", 63190);
    const QByteArray changed = profileWithWhite("Display B", 62000);
    ASSERT_EQ(original.size(), changed.size());
    ASSERT_TRUE(writeSettled(path, original, 60));

    std::size_t reads = kVR_Color_profileFilesRead();
    Profile first(kVR_Color_profileFromFile(path));
    ASSERT_TRUE(first);
    EXPECT_EQ(kVR_Color_profileFilesRead() - reads, 1u);

    // A caller's change to its own profile.
    const double white[3] = {0.5, 0.5, 0.5};
    ASSERT_TRUE(first->setXyzTag(kVR_Color_tagMediaWhite, white, nullptr));

    reads = kVR_Color_profileFilesRead();
    Profile again(kVR_Color_profileFromFile(path));
    Profile copy(kVR_Color_copyProfile(first.get()));
    ASSERT_TRUE(again && copy);
    EXPECT_EQ(again->data(), original);
    for (const kVR_ColorProfileIF *p : {again.get(), copy.get()}) {
        double w[3];
        ASSERT_TRUE(p->xyzTag(kVR_Color_tagMediaWhite, w, nullptr));
        EXPECT_NEAR(w[0], 63190 / 65536.0, 1e-9);
        EXPECT_EQ(p->description(), QString("Display A"));
    }
    EXPECT_EQ(kVR_Color_profileFilesRead() - reads, 0u);

    // Rewritten with the same size and a new modification time.
    ASSERT_TRUE(writeSettled(path, changed, 30));
    reads = kVR_Color_profileFilesRead();
    Profile rewritten(kVR_Color_profileFromFile(path));
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(kVR_Color_profileFilesRead() - reads, 1u);
    EXPECT_EQ(rewritten->description(), QString("Display B"));
    EXPECT_EQ(rewritten->data(), changed);
    kVR_Color_clearProfileCache();
}

// The collection window's format check: the first image fixes the
// collection's channel count and colour space and, by its colour space, the
// recipe's image type and image profile; later images must match.
#include "app/kVR_Tarvel_CollectionWindow.h"

#include "app/core/kVR_Tarvel_Settings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// none is the value colorSpace() reports while no image has fixed the format yet, as the refused
// cases below check.
constexpr std::uint32_t none = 0x20202020u;
constexpr std::uint32_t rgb = 0x52474220u;
constexpr std::uint32_t cmyk = 0x434D594Bu;
constexpr std::uint32_t lab = 0x4C616220u;
constexpr std::uint32_t name = 0x4E414D45u;
constexpr std::uint32_t gray = 0x47524159u;
constexpr std::uint32_t oneClr = 0x31434C52u;
constexpr std::uint32_t fiveClr = 0x35434C52u;

// Each test gets a fresh temporary folder and a cleared settings store whose default image, CMYK,
// multi-channel and camera profile paths point into that folder, so expected paths can be built
// from dir.
class CollectionWindowFormat : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The files only have to exist at the stored paths; their one byte is not a real profile.
        for (const char *f : {"img-rgb.icc", "img-cmyk.icc", "img-multi.icc", "camera.dcp"}) {
            QFile file(dir.filePath(QString::fromLatin1(f)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        // The settings instance is dropped both before the store is rewritten and after it is
        // synced, so the window reads the values written here.
        kVR_Tarvel_Settings::destroyInstance();
        {
            QSettings store;
            store.clear();
            store.setValue("/defaultImgRGBProfilePath", dir.filePath("img-rgb.icc"));
            store.setValue("/defaultImgCMYKProfilePath", dir.filePath("img-cmyk.icc"));
            store.setValue("/defaultImgMultiChProfilePath", dir.filePath("img-multi.icc"));
            store.setValue("/defaultDCPProfilePath", dir.filePath("camera.dcp"));
            store.sync();
        }
        kVR_Tarvel_Settings::destroyInstance();
    }
    QTemporaryDir dir;
};

TEST_F(CollectionWindowFormat, FirstImageFixesTypeAndProfile)
{
    struct Case
    {
        const char *what;
        int channels;
        std::uint32_t space;
        bool embedded;
        bool raw;
        bool accepted;
        int type;
        const char *profile; // file of the temporary folder, "" none, "*" not checked
    };
    // Type and profile follow from the colour space and the embedded and raw flags: a plain RGB
    // TIFF gives type 3 with img-rgb.icc, an RGB raw gives type 2 with camera.dcp, and an RGB
    // image with its own profile gives type 0 and no path.
    const Case cases[] = {
        {"RGB TIFF", 3, rgb, false, false, true, 3, "img-rgb.icc"},
        {"RGB camera raw", 3, rgb, false, true, true, 2, "camera.dcp"},
        {"RGB with its own profile", 3, rgb, true, false, true, 0, ""},
        {"CMYK", 4, cmyk, false, false, true, 4, "img-cmyk.icc"},
        {"CMYK with its own profile", 4, cmyk, true, false, true, 0, ""},
        {"grey raw", 1, oneClr, false, true, true, 8, ""},
        {"grey TIFF", 1, gray, false, false, true, 0, ""},
        {"five channels", 5, fiveClr, false, false, true, 5, "img-multi.icc"},
        {"Lab", 3, lab, true, false, true, 6, "*"},
        {"spectral", 31, name, false, false, true, 7, "*"},
        {"two channels", 2, none, false, false, false, 0, ""},
        {"five channels named for six", 6, fiveClr, false, false, false, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new window for each case, so no format fixed by an earlier case carries over.
        kVR_Tarvel_CollectionWindow w;
        // The last argument is true in every call of these tests.
        EXPECT_EQ(w.checkImageFormat(c.channels, c.space, c.embedded, c.raw, true), c.accepted);
        EXPECT_EQ(w.imageParameter().imageType(), c.type);
        // "*" skips the path check (Lab and spectral); an empty string expects an empty path.
        if (QByteArray(c.profile) != "*")
            EXPECT_EQ(w.imageParameter().imageProfilePath(),
                      *c.profile ? dir.filePath(QString::fromLatin1(c.profile)) : QString());
        if (c.accepted) {
            EXPECT_EQ(w.channels(), c.channels);
            EXPECT_EQ(w.colorSpace(), c.space);
            const QVector<bool> flags = w.imageParameter().channelList();
            // The first channels flags are on and the rest off; for CMYK, flags 0 to 3 are true
            // and 4 to 15 false. The loop stops at 16 even if the list is longer.
            for (int i = 0; i < flags.size() && i < 16; ++i)
                EXPECT_EQ(flags.at(i), i < c.channels) << i;
        } else {
            // A refused first image leaves the format unfixed.
            EXPECT_EQ(w.channels(), 0);
            EXPECT_EQ(w.colorSpace(), none);
        }
    }
}

TEST_F(CollectionWindowFormat, LaterImagesMustMatch)
{
    kVR_Tarvel_CollectionWindow w;
    // A refused first image lets the next one fix the format.
    EXPECT_FALSE(w.checkImageFormat(2, none, false, false, true));
    // The first accepted image fixes 3 channels in rgb; the next one matches although it is both
    // embedded and raw, since only count and space are compared once fixed.
    EXPECT_TRUE(w.checkImageFormat(3, rgb, false, false, true));
    EXPECT_TRUE(w.checkImageFormat(3, rgb, true, true, true));
    // Same count, other space; other count: refused, the format stays.
    EXPECT_FALSE(w.checkImageFormat(3, lab, false, false, true));
    EXPECT_FALSE(w.checkImageFormat(4, rgb, false, false, true));
    EXPECT_EQ(w.channels(), 3);
    EXPECT_EQ(w.colorSpace(), rgb);
    // The type stays 3 from the image that fixed the format, although a raw image on its own would
    // have given 2.
    EXPECT_EQ(w.imageParameter().imageType(), 3);
}

} // namespace

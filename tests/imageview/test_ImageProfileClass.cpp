// Only a profile that can describe an image's pixels is the image's own: a
// device link, an abstract or a named colour profile embedded in a TIFF, a
// PNG or a JPEG is no profile of the image, as damaged bytes are not. The
// view then reads, shows and exports the image through the default profile
// of its colour space, exactly as the same file without those bytes; an
// input, display, output or colour-space profile is taken as before.

#include "ImageMatcherTestSupport.h"

#include "imageview/kVR_Tarvel_ImageMatcher.h"
#include "imageview/kVR_Tarvel_ViewGeometry.h"

#include "common/Watchdog.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorProfileIF.h"
#include "engine/kVR_ColorSignatures.h"
#include "engine/sourcelessProfiles.h"
#include "imagefiles/Image.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using tarvel_test::waitUntil;
using View = kVR_Tarvel_ImageMatcher;

constexpr int side = 16;

// The 16 x 16 picture of every file: four flat patches of 8 x 8 pixels (one
// JPEG block each).
int sample(int x, int y, int c)
{
    static const int patches[4][3] = {{230, 40, 30}, {40, 180, 60}, {0, 160, 220}, {128, 128, 128}};
    return patches[(y / 8) * 2 + x / 8][c];
}

// The bytes with another device class in their header.
QByteArray withClass(QByteArray profile, const char cls[4])
{
    profile.replace(12, 4, QByteArray(cls, 4));
    return profile;
}

QByteArray adobeLikeDisplayProfile()
{
    cmsHPROFILE p = sourcelessprofiles::adobeLikeRgb();
    sourcelessprofiles::describe(p, "Adobe-like display");
    return syntheticprofiles::saveProfile(p);
}

QByteArray labSpaceProfile()
{
    cmsHPROFILE p = cmsCreateLab4Profile(nullptr);
    sourcelessprofiles::describe(p, "Lab space");
    return withClass(syntheticprofiles::saveProfile(p), "spac");
}

enum class Container { tiff, png, jpeg, labTiff };

// Writes the picture as the container, with the profile embedded (none when
// empty).
bool writePicture(const QString &path, Container kind, const QByteArray &profile)
{
    switch (kind) {
    case Container::tiff:
        return view_test::writeImage(
            path, side, side, 3, 8,
            [](std::uint32_t x, std::uint32_t y, int c) { return std::uint32_t(sample(int(x), int(y), c)); },
            profile);
    case Container::labTiff: {
        fixtures::TiffLayout l;
        l.width = side;
        l.height = side;
        l.photometric = PHOTOMETRIC_CIELAB;
        l.icc = profile;
        // L* 50, a* and b* from the picture's first two channels.
        l.value = [](std::uint32_t x, std::uint32_t y, int c) {
            return c == 0 ? 128u : std::uint32_t(sample(int(x), int(y), c) / 4);
        };
        return fixtures::writeTiff(path, l);
    }
    case Container::png: {
        fixtures::PngSpec spec;
        spec.width = side;
        spec.height = side;
        spec.iccProfile = profile;
        spec.sample = sample;
        return fixtures::writeFile(path, fixtures::encodePng(spec));
    }
    case Container::jpeg: {
        fixtures::JpegSpec spec;
        spec.width = side;
        spec.height = side;
        spec.quality = 100;
        spec.fullChroma = true;
        spec.sample = [](int x, int y, int c) { return static_cast<unsigned char>(sample(x, y, c)); };
        QByteArray jpeg = fixtures::encodeJpeg(spec);
        if (!profile.isEmpty())
            jpeg = fixtures::jpegInserting(jpeg, fixtures::iccSegments(profile));
        return fixtures::writeFile(path, jpeg);
    }
    }
    return false;
}

const char *suffixOf(Container kind)
{
    return kind == Container::png ? ".png" : kind == Container::jpeg ? ".jpg" : ".tif";
}

class ImageProfileClassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        view_test::setUpSettings();
    }
    QString file(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    view_test::Dialogs dialogs;
};

TEST_F(ImageProfileClassTest, OnlyAProfileThatDescribesPixelsIsTheImagesOwn)
{
    const struct
    {
        const char *name;
        QByteArray profile;
        std::uint32_t deviceClass;
        bool own; // the image's own profile
    } profiles[] = {
        {"device link", sourcelessprofiles::rgbDeviceLink(), kVR_Color_sigLinkClass, false},
        {"abstract", sourcelessprofiles::rgbAbstract(), kVR_Color_sigAbstractClass, false},
        {"named colours", sourcelessprofiles::rgbNamedColors(), kVR_Color_sigNamedColorClass, false},
        {"display", adobeLikeDisplayProfile(), kVR_Color_sigDisplayClass, true},
    };
    const Container containers[] = {Container::tiff, Container::png, Container::jpeg};
    for (const auto &p : profiles) {
        SCOPED_TRACE(p.name);
        // Each opens as a profile of RGB data: only its class tells it apart.
        std::unique_ptr<kVR_ColorProfileIF> opened(kVR_Color_profileFromData(p.profile));
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(opened->deviceClass(), p.deviceClass);
        EXPECT_EQ(opened->colorSpace(), kVR_Color_sigRgb);
        for (const Container kind : containers) {
            const QString name = QString::fromLatin1(p.name).replace(' ', '-') + suffixOf(kind);
            SCOPED_TRACE(qPrintable(name));
            const QString path = file(name);
            const QString plain = file(QStringLiteral("plain-") + name);
            ASSERT_TRUE(writePicture(path, kind, p.profile));
            ASSERT_TRUE(writePicture(plain, kind, QByteArray()));
            // The loader hands the bytes on: the view decides.
            Image loaded;
            ASSERT_EQ(loaded.load(path), Image::loadDone);
            EXPECT_EQ(loaded.iccProfile, p.profile);

            view_test::Host host;
            View v(&host);
            v.setImagePath(path, true);
            ASSERT_TRUE(waitUntil([&] { return !v.imageSize().isEmpty() && !v.isLoading(); }));
            view_test::Host plainHost;
            View w(&plainHost);
            w.setImagePath(plain, true);
            ASSERT_TRUE(waitUntil([&] { return !w.imageSize().isEmpty() && !w.isLoading(); }));
            EXPECT_EQ(v.embeddedProfile() != nullptr, p.own);
            EXPECT_EQ(host.lastEmbedded, p.own);
            EXPECT_FALSE(plainHost.lastEmbedded);

            // Read as the same file without the bytes (valid readings of
            // the default profile), or through its own profile.
            const QList<kVR_ColorimetryIF::LabColor> labs = v.originalLabList();
            const QList<kVR_ColorimetryIF::LabColor> plainLabs = w.originalLabList();
            ASSERT_EQ(labs.size(), side * side);
            ASSERT_EQ(plainLabs.size(), side * side);
            int differing = 0;
            for (int i = 0; i < labs.size(); ++i) {
                EXPECT_GE(labs[i].L, 0.0) << i;
                EXPECT_LE(labs[i].L, 100.5) << i;
                const double d = std::abs(labs[i].L - plainLabs[i].L) +
                                 std::abs(labs[i].a - plainLabs[i].a) +
                                 std::abs(labs[i].b - plainLabs[i].b);
                differing += d > 0.01 ? 1 : 0;
            }
            if (p.own)
                EXPECT_GT(differing, 0);
            else
                EXPECT_EQ(differing, 0);

            // The export is made, as it is of the file without the bytes.
            const QString target = file(QStringLiteral("out-") + name + QStringLiteral(".tif"));
            dialogs.saveAnswer = target;
            dialogs.warnings.clear();
            dialogs.informations.clear();
            v.findChild<QPushButton *>(QStringLiteral("pbnExport"))->click();
            ASSERT_TRUE(waitUntil([&] {
                return !v.isExporting() &&
                       !(dialogs.informations.isEmpty() && dialogs.warnings.isEmpty());
            }));
            EXPECT_TRUE(dialogs.warnings.isEmpty()) << qPrintable(dialogs.warnings.join('\n'));
            EXPECT_TRUE(QFile::exists(target));
        }
    }
}

// An abstract profile of L*a*b* in an L*a*b* TIFF names the pixels' colour
// space, and is still no profile of them; a colour-space profile of
// L*a*b* is.
TEST_F(ImageProfileClassTest, AnAbstractLabProfileIsNoProfileOfLabPixels)
{
    const struct
    {
        const char *name;
        QByteArray profile;
        bool own;
    } cases[] = {
        {"abstract.tif", sourcelessprofiles::labAbstract(), false},
        {"space.tif", labSpaceProfile(), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<kVR_ColorProfileIF> opened(kVR_Color_profileFromData(c.profile));
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(opened->colorSpace(), kVR_Color_sigLab);
        const QString path = file(QString::fromLatin1(c.name));
        ASSERT_TRUE(writePicture(path, Container::labTiff, c.profile));
        view_test::Host host;
        View v(&host);
        v.setImagePath(path, true);
        ASSERT_TRUE(waitUntil([&] { return !v.imageSize().isEmpty() && !v.isLoading(); }));
        EXPECT_EQ(v.imageColorSpace(), kVR_Color_sigLab);
        EXPECT_EQ(v.embeddedProfile() != nullptr, c.own);
        EXPECT_EQ(host.lastEmbedded, c.own);
    }
}

// The one rule, by class.
TEST(ImageProfileClass, TheClassesThatDescribePixels)
{
    namespace G = kVR_Tarvel_ViewGeometry;
    EXPECT_TRUE(G::isImageProfileClass(kVR_Color_sigInputClass));
    EXPECT_TRUE(G::isImageProfileClass(kVR_Color_sigDisplayClass));
    EXPECT_TRUE(G::isImageProfileClass(kVR_Color_sigOutputClass));
    EXPECT_TRUE(G::isImageProfileClass(kVR_Color_sigColorSpaceClass));
    EXPECT_FALSE(G::isImageProfileClass(kVR_Color_sigLinkClass));
    EXPECT_FALSE(G::isImageProfileClass(kVR_Color_sigAbstractClass));
    EXPECT_FALSE(G::isImageProfileClass(kVR_Color_sigNamedColorClass));
    EXPECT_FALSE(G::isImageProfileClass(0));
}

} // namespace

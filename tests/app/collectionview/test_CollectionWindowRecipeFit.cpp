// A restored collection whose recipe reads images through a profile of
// another colour space than the first image the user adds: that image fixes
// the recipe as a new collection's first image would, and the view shows it
// through the profile that fits it, as Little CMS converts it itself.
#include "app/kVR_Tarvel_CollectionWindow.h"

#include "SrgbScreenTest.h"

#include "app/ViewSettled.h"
#include "common/Watchdog.h"
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "imagefiles/ImageFixtures.h"
#include "imageview/kVR_Tarvel_ElidedLabel.h"
#include "imageview/kVR_Tarvel_ImageMatcher.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

using tarvel_test::settled;
typedef kVR_Tarvel_ImageParameter R;

constexpr std::uint32_t rgb = 0x52474220u;
constexpr std::uint32_t cmyk = 0x434D594Bu;
constexpr std::uint32_t lab = 0x4C616220u;

// The first image the user adds.
struct FirstImage
{
    const char *what;
    std::uint32_t space;
    bool tagged;       // a CMYK image with the press profile embedded
    int expectedType;  // the collection's image type afterwards
};

// The centre pixel of an 8-bit image of samples through profile into sRGB,
// relative colorimetric, as Little CMS converts it.
QRgb lcmsProof(const QByteArray &profile, std::uint32_t space, const unsigned char *samples)
{
    cmsHPROFILE from = cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size()));
    const QByteArray srgb = kVR_Color_builtinProfileData(3);
    cmsHPROFILE to = cmsOpenProfileFromMem(srgb.constData(), cmsUInt32Number(srgb.size()));
    const cmsUInt32Number in = space == cmyk ? TYPE_CMYK_DBL
                               : space == lab ? TYPE_Lab_DBL
                                              : TYPE_RGB_DBL;
    cmsHTRANSFORM t = cmsCreateTransform(from, in, to, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                         cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    double source[4] = {0, 0, 0, 0};
    if (space == lab) {
        // 8-bit CIELab: L* scaled to 0..255, a* and b* signed.
        source[0] = samples[0] * 100.0 / 255.0;
        source[1] = double(static_cast<signed char>(samples[1]));
        source[2] = double(static_cast<signed char>(samples[2]));
    } else {
        // Device values in 0..1; Little CMS takes CMYK in percent.
        for (int c = 0; c < (space == cmyk ? 4 : 3); ++c)
            source[c] = samples[c] / 255.0 * (space == cmyk ? 100.0 : 1.0);
    }
    double out[3] = {0, 0, 0};
    if (t)
        cmsDoTransform(t, source, out, 1);
    if (t)
        cmsDeleteTransform(t);
    cmsCloseProfile(from);
    cmsCloseProfile(to);
    const auto byte = [](double v) {
        return int(std::lround(std::min(1.0, std::max(0.0, v)) * 255.0));
    };
    return qRgb(byte(out[0]), byte(out[1]), byte(out[2]));
}

class CollectionWindowRecipeFit : public SrgbScreenTest
{
protected:
    void SetUp() override
    {
        SrgbScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        press = QString::fromUtf8(TARVEL_RESOURCES_DIR) + QStringLiteral("/ISOcoated_v2_cor.ICC");
        ASSERT_TRUE(QFileInfo(press).isFile());
        kVR_Tarvel_Settings::instance()->setDefaultImgCMYKProfilePath(press);
    }
    void TearDown() override
    {
        kVR_Tarvel_Settings::instance()->setDefaultImgCMYKProfilePath(QString());
        SrgbScreenTest::TearDown();
    }

    // An 8 x 6 image of one colour in the case's colour space: an orange in
    // RGB, a red (magenta and yellow) in CMYK, a green in Lab.
    QString image(const FirstImage &f, unsigned char samples[4])
    {
        fixtures::TiffLayout layout;
        layout.width = 8;
        layout.height = 6;
        if (f.space == cmyk) {
            layout.samplesPerPixel = 4;
            layout.photometric = PHOTOMETRIC_SEPARATED;
            const unsigned char v[4] = {0, 255, 255, 0};
            std::copy(v, v + 4, samples);
            if (f.tagged)
                layout.icc = pressBytes();
        } else if (f.space == lab) {
            layout.photometric = PHOTOMETRIC_CIELAB;
            // L* 60, a* -80 (signed 8-bit), b* 60.
            const unsigned char v[4] = {153, 256 - 80, 60, 0};
            std::copy(v, v + 4, samples);
        } else {
            const unsigned char v[4] = {220, 120, 40, 0};
            std::copy(v, v + 4, samples);
        }
        layout.value = [samples](std::uint32_t, std::uint32_t, int k) {
            return std::uint32_t(samples[k]);
        };
        const QString path = dir.filePath(QStringLiteral("first-%1.tif").arg(++images));
        EXPECT_TRUE(fixtures::writeTiff(path, layout));
        return path;
    }

    QByteArray pressBytes() const
    {
        QFile file(press);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static QString statusText(kVR_Tarvel_CollectionWindow &w)
    {
        const auto *label = w.findChild<kVR_Tarvel_ElidedLabel *>(QStringLiteral("lblImageProfile"));
        return label ? label->completeText() : QString();
    }

    static QString description(const QString &path)
    {
        const std::unique_ptr<kVR_ColorProfileIF> p(kVR_Color_profileFromFile(path));
        return p ? p->description() : QString();
    }

    static std::uint32_t spaceOf(const QString &path)
    {
        const std::unique_ptr<kVR_ColorProfileIF> p(kVR_Color_profileFromFile(path));
        return p ? p->colorSpace() : 0;
    }

    QString press;
    int images = 0;
    view_test::Dialogs dialogs;
};

// Stored collections whose images are all gone, or that hold none, with a
// recipe of an RGB profile (image type 3, or type 4 beside an RGB path): the
// first image the user adds is read through the profile of its own colour
// space, the panel names that profile, and the proof is Little CMS's.
TEST_F(CollectionWindowRecipeFit, AStoredRecipeThatDoesNotFitTheFirstImageIsSetAsNew)
{
    const QString srgb = kVR_Color_builtinProfilePath(3);
    const struct
    {
        const char *what;
        bool gone; // stored with an image whose file has gone, else with none
    } storedCases[] = {{"images gone", true}, {"no image", false}};
    const struct
    {
        const char *what;
        int type;
    } recipeCases[] = {{"type 3 with an RGB profile", 3}, {"type 4 with an RGB path", 4}};
    const FirstImage firstCases[] = {
        {"untagged RGB", rgb, false, 3},
        {"CMYK with its profile embedded", cmyk, true, 0},
        {"untagged CMYK", cmyk, false, 4},
        {"Lab", lab, false, 6},
    };
    for (const auto &s : storedCases) {
        for (const auto &rc : recipeCases) {
            for (const FirstImage &f : firstCases) {
                SCOPED_TRACE(std::string(s.what) + ", " + rc.what + ", " + f.what);
                R stored;
                stored.setImageType(rc.type);
                stored.setImageProfilePath(srgb);
                ASSERT_EQ(stored.imageProfilePath(), srgb);
                const QStringList paths =
                    s.gone ? QStringList{dir.filePath(QStringLiteral("gone.tif"))} : QStringList();
                const QList<R> recipes = s.gone ? QList<R>{stored} : QList<R>();
                const QList<QList<QPointF>> points =
                    s.gone ? QList<QList<QPointF>>{{}} : QList<QList<QPointF>>();

                kVR_Tarvel_CollectionWindow w;
                w.restoreCollection(true, stored, paths, recipes, points, 0, false);
                unsigned char samples[4] = {0, 0, 0, 0};
                const QString first = image(f, samples);
                ASSERT_TRUE(QMetaObject::invokeMethod(&w, "catchAddTab", Q_ARG(QString, first),
                                                      Q_ARG(bool, true)));
                kVR_Tarvel_ImageMatcher *view = w.currentImageView();
                ASSERT_NE(view, nullptr);
                ASSERT_EQ(view->imagePath(), first);
                ASSERT_TRUE(settled(view));
                EXPECT_EQ(w.colorSpace(), f.space);

                // The recipe, of the collection and of the image's tab.
                const R &r = w.imageParameter();
                EXPECT_EQ(r.imageType(), f.expectedType);
                EXPECT_EQ(view->imageParameter().imageType(), f.expectedType);
                EXPECT_EQ(view->imageParameter().imageProfilePath(), r.imageProfilePath());
                QByteArray profile;
                QString status;
                if (f.expectedType == 0) {
                    ASSERT_NE(view->embeddedProfile(), nullptr);
                    profile = pressBytes();
                    status = QStringLiteral("Embedded: ") + description(press);
                } else {
                    QFile file(r.imageProfilePath());
                    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << r.imageProfilePath().toStdString();
                    profile = file.readAll();
                    EXPECT_EQ(spaceOf(r.imageProfilePath()), f.space);
                    status = f.expectedType == 6 ? QStringLiteral("Lab color space")
                                                 : description(r.imageProfilePath());
                }
                if (f.expectedType == 4)
                    EXPECT_EQ(r.imageProfilePath(), press);
                if (rc.type == 3 && f.expectedType == 3)
                    EXPECT_EQ(r.imageProfilePath(), srgb);
                EXPECT_EQ(statusText(w), status);

                // The proof against Little CMS's own transform.
                const QImage proof = view->resultImage();
                ASSERT_FALSE(proof.isNull());
                const QRgb shown = proof.pixel(proof.width() / 2, proof.height() / 2);
                const QRgb expected = lcmsProof(profile, f.space, samples);
                EXPECT_LE(std::abs(qRed(shown) - qRed(expected)), 3)
                    << std::hex << shown << " / " << expected;
                EXPECT_LE(std::abs(qGreen(shown) - qGreen(expected)), 3)
                    << std::hex << shown << " / " << expected;
                EXPECT_LE(std::abs(qBlue(shown) - qBlue(expected)), 3)
                    << std::hex << shown << " / " << expected;
                // What the collection stores for the image is what it shows.
                const kVR_Tarvel_CollectionWindow::StoredTabs tabs = w.storedTabs();
                ASSERT_EQ(tabs.paths.last(), first);
                EXPECT_EQ(tabs.recipes.last().imageType(), f.expectedType);
            }
        }
    }
}

// A restored collection keeps its recipe for its restored images: the first
// of them that arrives fixes the format but chooses nothing.
TEST_F(CollectionWindowRecipeFit, ARestoredImageKeepsTheRecipeItWasStoredWith)
{
    unsigned char samples[4] = {0, 0, 0, 0};
    const QString stored = image({"untagged RGB", rgb, false, 0}, samples);
    R recipe;
    recipe.setImageType(0);
    kVR_Tarvel_CollectionWindow w;
    w.restoreCollection(true, recipe, {stored}, {recipe}, {{}}, 0, false);
    ASSERT_TRUE(settled(w.currentImageView()));
    EXPECT_EQ(w.imageParameter().imageType(), 0);
    EXPECT_EQ(w.currentImageView()->imageParameter().imageType(), 0);
}

} // namespace

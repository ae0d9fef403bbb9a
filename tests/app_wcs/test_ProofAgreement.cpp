// The second program shows a TIFF's proof through a press profile as the
// main program does: its picture is compared with the one the main program's
// back end makes of the same file in the same settings (a helper program
// linked with that back end writes it).
#include "app/collectionview/SrgbScreenTest.h"
#include "ProofOfTiff.h"

#include "engine/kVR_ColorDifference.h"

#include <QImage>
#include <QFile>
#include <QRect>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <cstdlib>

namespace {

class ProofAgreement : public SrgbScreenTest
{
};

// The largest difference of any channel of any pixel, or -1 when the
// pictures differ in size.
int largestDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return -1;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return worst;
}

} // namespace

TEST_F(ProofAgreement, ATiffsProofThroughAPressProfileMatchesTheMainProgram)
{
    // Ramps over the whole cube, saturated and dark colours included.
    const QString tiff = dir.filePath("ramps.tif");
    ASSERT_TRUE(view_test::writeImage(
        tiff, 48, 32, 3, 8,
        [](std::uint32_t x, std::uint32_t y, int c) {
            const std::uint32_t v[3] = {x * 255 / 47, y * 255 / 31, ((x + y) * 37) & 0xFF};
            return v[c];
        },
        kVR_Color_builtinProfileData(3)));
    const QString press =
        QStringLiteral(TARVEL_RESOURCES_DIR) + QStringLiteral("/ISOcoated_v2_cor.ICC");
    ASSERT_TRUE(QFileInfo(press).isFile()) << qPrintable(press);

    // Intent 4 scales by the black points each program detects. The second
    // program's XYZ conversions pass through 16-bit colour records before the
    // 8-bit CMYK probe, so its press black point lies 0.02 Y lower (1.093
    // against 1.117), which moves a few saturated cyans by one step more.
    const struct
    {
        int intent;
        int tolerance;
    } cases[] = {{0, 2}, {1, 2}, {3, 2}, {4, 3}};
    for (const auto &c : cases) {
        const int intent = c.intent;
        SCOPED_TRACE(intent);
        const QImage own = tarvel_test::proofOfTiff(tiff, press, intent);
        ASSERT_FALSE(own.isNull());

        const QString png = dir.filePath(QStringLiteral("main_%1.png").arg(intent));
        QProcess helper;
        helper.setProcessChannelMode(QProcess::ForwardedChannels);
        helper.start(QStringLiteral(TARVEL_PROOF_DUMP),
                     {tiff, press, QString::number(intent), png});
        ASSERT_TRUE(helper.waitForFinished(60000));
        ASSERT_EQ(helper.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(helper.exitCode(), 0);
        const QImage main = QImage(png).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(main.isNull());

        const int worst = largestDifference(own, main);
        std::printf("[ proof ] intent %d: largest difference %d\n", intent, worst);
        EXPECT_GE(worst, 0) << "the pictures differ in size";
        EXPECT_LE(worst, c.tolerance);
    }
}

namespace {

// The inside of patch p of count side by side across a picture (the view
// shows the image enlarged), a quarter of its size away from its edges.
QRect patchInside(const QSize &picture, int p, int count)
{
    const int left = picture.width() * p / count, right = picture.width() * (p + 1) / count;
    const int margin = (right - left) / 4;
    return QRect(QPoint(left + margin, picture.height() / 4),
                 QPoint(right - 1 - margin, picture.height() * 3 / 4 - 1));
}

// How many pixels of a map's rectangle are marked.
int marks(const QImage &map, const QRect &rect)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            count += map.pixelIndex(x, y) != 0;
    return count;
}

// The L*a*b* of an 8-bit colour of the screen (the built-in sRGB).
kVR_ColorimetryIF::LabColor screenLab(QRgb pixel)
{
    const QByteArray bytes = kVR_Color_builtinProfileData(3);
    cmsHPROFILE screen = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM t = cmsCreateTransform(screen, TYPE_RGB_8, lab, TYPE_Lab_DBL,
                                         INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    const cmsUInt8Number rgb[3] = {cmsUInt8Number(qRed(pixel)), cmsUInt8Number(qGreen(pixel)),
                                   cmsUInt8Number(qBlue(pixel))};
    cmsCIELab out = {-1.0, 0.0, 0.0};
    if (t) {
        cmsDoTransform(t, rgb, &out, 1);
        cmsDeleteTransform(t);
    }
    cmsCloseProfile(screen);
    cmsCloseProfile(lab);
    return {out.L, out.a, out.b};
}

// The colour-management module's picture of an 8-bit colour of the source
// profile through the press (absolute colorimetric, 8-bit CMYK, the complete
// pipeline) on the screen (relative colorimetric).
QRgb moduleProof(const QByteArray &sourceBytes, const QString &press, const std::uint8_t *rgb)
{
    cmsHPROFILE source =
        cmsOpenProfileFromMem(sourceBytes.constData(), cmsUInt32Number(sourceBytes.size()));
    cmsHPROFILE printer = cmsOpenProfileFromFile(QFile::encodeName(press).constData(), "r");
    const QByteArray screenBytes = kVR_Color_builtinProfileData(3);
    cmsHPROFILE screen =
        cmsOpenProfileFromMem(screenBytes.constData(), cmsUInt32Number(screenBytes.size()));
    cmsHTRANSFORM toPress = cmsCreateTransform(source, TYPE_RGB_8, printer, TYPE_CMYK_8,
                                               INTENT_ABSOLUTE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    cmsHTRANSFORM toScreen = cmsCreateTransform(printer, TYPE_CMYK_8, screen, TYPE_RGB_8,
                                                INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    cmsUInt8Number inks[4] = {0, 0, 0, 0}, shown[3] = {0, 0, 0};
    if (toPress && toScreen) {
        cmsDoTransform(toPress, rgb, inks, 1);
        cmsDoTransform(toScreen, inks, shown, 1);
    }
    if (toPress)
        cmsDeleteTransform(toPress);
    if (toScreen)
        cmsDeleteTransform(toScreen);
    cmsCloseProfile(source);
    cmsCloseProfile(printer);
    cmsCloseProfile(screen);
    return qRgb(shown[0], shown[1], shown[2]);
}

} // namespace

// Flat patches of a version-2 sRGB image (its media white D65 as stated)
// through the press with absolute colorimetric, with and without a working
// space: in both programs a mid grey and a skin tone are not marked by the
// gamut warning and a pure blue is, the two programs' maps are the same,
// and the grey shows as the colour-management module shows it through the
// same chain (within 1 CIEDE2000).
TEST_F(ProofAgreement, FlatPatchesUnderAbsoluteColorimetricAreMarkedAlikeInBothPrograms)
{
    struct Patch
    {
        const char *name;
        std::uint8_t rgb[3];
        bool marked;
    };
    const Patch patches[] = {{"grey", {128, 128, 128}, false},
                             {"skin", {224, 172, 138}, false},
                             {"blue", {0, 0, 255}, true}};
    const int side = 8, count = 3;
    const QByteArray srgb = []() {
        QFile file(QStringLiteral("/usr/share/color/icc/sRGB.icc"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_FALSE(srgb.isEmpty()) << "icc-profiles-free is needed";
    const QString tiff = dir.filePath("patches.tif");
    ASSERT_TRUE(view_test::writeImage(
        tiff, side * count, side, 3, 8,
        [&](std::uint32_t x, std::uint32_t, int c) {
            return std::uint32_t(patches[x / side].rgb[c]);
        },
        srgb));
    const QString press =
        QStringLiteral(TARVEL_RESOURCES_DIR) + QStringLiteral("/ISOcoated_v2_cor.ICC");
    const QString adobe4 = QStringLiteral("/usr/share/color/icc/colord/AdobeRGB1998.icc");
    ASSERT_TRUE(QFileInfo(press).isFile()) << qPrintable(press);
    ASSERT_TRUE(QFileInfo(adobe4).isFile()) << qPrintable(adobe4);

    for (const QString &work : {QString(), adobe4}) {
        SCOPED_TRACE(work.isEmpty() ? "without a working space" : "through a working space");
        const tarvel_test::Proof own = tarvel_test::proofAndWarningOfTiff(tiff, press, 3, work);
        ASSERT_FALSE(own.picture.isNull());
        ASSERT_FALSE(own.warning.isNull());

        const QString suffix = work.isEmpty() ? QStringLiteral("direct") : QStringLiteral("work");
        const QString picturePng = dir.filePath(QStringLiteral("main_%1.png").arg(suffix));
        const QString warningPng = dir.filePath(QStringLiteral("warning_%1.png").arg(suffix));
        QStringList arguments{tiff, press, QStringLiteral("3"), picturePng, warningPng};
        if (!work.isEmpty())
            arguments << work;
        QProcess helper;
        helper.setProcessChannelMode(QProcess::ForwardedChannels);
        helper.start(QStringLiteral(TARVEL_PROOF_DUMP), arguments);
        ASSERT_TRUE(helper.waitForFinished(60000));
        ASSERT_EQ(helper.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(helper.exitCode(), 0);
        const tarvel_test::Proof main = {
            QImage(picturePng).convertToFormat(QImage::Format_RGB32),
            QImage(warningPng).convertToFormat(QImage::Format_MonoLSB)};
        ASSERT_FALSE(main.picture.isNull());
        ASSERT_FALSE(main.warning.isNull());
        ASSERT_EQ(own.warning.size(), own.picture.size());
        ASSERT_EQ(main.warning.size(), own.picture.size());

        const int worst = largestDifference(own.picture, main.picture);
        EXPECT_GE(worst, 0) << "the pictures differ in size";
        EXPECT_LE(worst, 2);
        for (int p = 0; p < count; ++p) {
            SCOPED_TRACE(patches[p].name);
            const QRect inside = patchInside(own.picture.size(), p, count);
            const int expected = patches[p].marked ? inside.width() * inside.height() : 0;
            EXPECT_EQ(marks(own.warning, inside), expected) << "tarvel_wcs";
            EXPECT_EQ(marks(main.warning, inside), expected) << "tarvel";
        }
        const QRgb reference = moduleProof(srgb, press, patches[0].rgb);
        for (const QImage *picture : {&own.picture, &main.picture}) {
            const QRgb grey = picture->pixel(patchInside(picture->size(), 0, count).center());
            const double difference =
                kVR_Color_deltaE(screenLab(grey), screenLab(reference), kVR_Color_deltaE2000);
            std::printf("[ proof ] grey shown as %d %d %d, the module's %d %d %d: %.2f\n",
                        qRed(grey), qGreen(grey), qBlue(grey), qRed(reference),
                        qGreen(reference), qBlue(reference), difference);
            EXPECT_LE(difference, 1.0);
        }
    }
}

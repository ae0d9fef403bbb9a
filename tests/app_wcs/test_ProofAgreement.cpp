// The second program shows a TIFF's proof through a press profile as the
// main program does: its picture is compared with the one the main program's
// back end makes of the same file in the same settings (a helper program
// linked with that back end writes it).
#include "app/collectionview/SrgbScreenTest.h"
#include "ProofOfTiff.h"

#include <QImage>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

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

// Grabs the work, output, image and monitor profile dialogs to PNG files for
// a look by eye, in English and German, like test_Screenshots.cpp: only when
// TARVEL_SCREENSHOT_DIR names a folder; TARVEL_QM_DIR names the folder of
// tarvel_de.qm. The output dialog is grabbed twice: as the user sees it, and
// with its hidden spot section shown, and once more as a new collection opens
// it, on the program's own press profile with the maker's profiles only; the
// image dialog for a camera profile and for spectral data under an illuminant
// code without a table.
#include "InstalledProfilesFixture.h"

#include "common/Watchdog.h"
#include "dialogs/kVR_Tarvel_ImageProfileDialog.h"
#include "dialogs/kVR_Tarvel_MonitorProfileDialog.h"
#include "dialogs/kVR_Tarvel_OutputProfileDialog.h"
#include "dialogs/kVR_Tarvel_WorkProfileDialog.h"
#include "engine/kVR_ColorProfileFolders.h"

#include <QApplication>
#include <QRadioButton>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

class ProfileDialogScreenshots : public InstalledProfilesTest
{
protected:
    void grabAll(const QString &folder, const QString &suffix)
    {
        bool makerOnly = false;
        QByteArray bytes;
        kVR_Tarvel_WorkProfileDialog work(&makerOnly, &bytes, installed("alpha-rgb.icc"), 4, 16);
        work.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&work, tarvel_test::watchdogMs));
        EXPECT_TRUE(work.grab().save(folder + "/work_" + suffix + ".png"));

        kVR_Tarvel_OutputProfileDialog output(&makerOnly, 6, dialogfixtures::sig6Clr, 4,
                                              std::vector<bool>(16, true), 1, QString(), 1,
                                              "Spots.CIE", {}, {0.5, 0.25});
        output.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&output, tarvel_test::watchdogMs));
        EXPECT_TRUE(output.grab().save(folder + "/output_" + suffix + ".png"));
        for (const char *name :
             {"grpSpotList", "grpSpots", "grpOpacities", "rdbCMYKandSpots", "rdbSpotsOnly"})
            output.findChild<QWidget *>(name)->show();
        output.findChild<QRadioButton *>("rdbCMYKandSpots")->click();
        output.resize(560, 900);
        QTest::qWait(50);
        EXPECT_TRUE(output.grab().save(folder + "/output_spots_" + suffix + ".png"));

        const QString tone = path("camera/tone.dcp");
        ASSERT_TRUE(dialogfixtures::writeFile(
            tone, editor_test::dcpWithToneCurve({{0, 0}, {0.5f, 0.6f}, {1, 1}})));
        const struct
        {
            const char *name;
            std::uint32_t space;
            int type;
            QString path;
        } images[] = {{"image_camera", kVR_Color_sigRgb, 2, tone},
                      {"image_spectral", kVR_Color_sigNamed, 7, QString()}};
        for (const auto &i : images) {
            kVR_Tarvel_ImageProfileDialog image(&makerOnly, i.space, i.type, 5000.0, 0, QString(),
                                                4, QString(), 3, &bytes, i.path);
            image.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&image, tarvel_test::watchdogMs));
            EXPECT_TRUE(image.grab().save(folder + "/" + i.name + "_" + suffix + ".png"));
        }

        kVR_Tarvel_MonitorProfileDialog monitor(QString(), 4);
        monitor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&monitor, tarvel_test::watchdogMs));
        EXPECT_TRUE(monitor.grab().save(folder + "/monitor_" + suffix + ".png"));

        const QString resources = QString::fromUtf8(TARVEL_RESOURCES_DIR);
        kVR_Color_setProgramProfileFolder(resources + "/Corvane Profiles");
        bool makerProfilesOnly = true;
        kVR_Tarvel_OutputProfileDialog shipped(
            &makerProfilesOnly, 4, kVR_Color_sigCmyk, 4, std::vector<bool>(16, false), 1,
            resources + "/ISOcoated_v2_cor.ICC", 3, "Spots.CIE", {}, {});
        shipped.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shipped, tarvel_test::watchdogMs));
        EXPECT_TRUE(shipped.grab().save(folder + "/output_shipped_" + suffix + ".png"));
        kVR_Color_setProgramProfileFolder(QString());
    }
};

TEST_F(ProfileDialogScreenshots, WorkAndOutputInEnglishAndGerman)
{
    const QString folder = qEnvironmentVariable("TARVEL_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "TARVEL_SCREENSHOT_DIR is not set";
    grabAll(folder, "en");
    QTranslator german;
    ASSERT_TRUE(german.load("tarvel_de", qEnvironmentVariable("TARVEL_QM_DIR")));
    QApplication::installTranslator(&german);
    grabAll(folder, "de");
    QApplication::removeTranslator(&german);
}

} // namespace

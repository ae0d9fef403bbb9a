// Grabs the dialogs of this folder to PNG files for a look by eye, in English
// and, with the product's German translation, in German. Runs only when
// TARVEL_SCREENSHOT_DIR names a folder; TARVEL_QM_DIR names the folder of
// tarvel_de.qm.
#include "EditorFixtures.h"

#include "common/Watchdog.h"
#include "dialogs/SplineDisplayerWidget.h"
#include "dialogs/kVR_Tarvel_EditProfileDialog.h"
#include "dialogs/kVR_Tarvel_PreferencesDialog.h"

#include "app/core/kVR_Tarvel_Application.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

void grabBoth(const QString &folder, const QString &suffix)
{
    QByteArray bytes = editor_test::dcpWithToneCurve({{0, 0}, {0.5f, 0.4f}, {1, 1}});
    kVR_Tarvel_EditProfileDialog editor("/nowhere/p.dcp", &bytes);
    editor.curveRecords()[0].points = {{0, 0}, {70, 40}, {180, 210}, {255, 255}};
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor, tarvel_test::watchdogMs));
    emit editor.signalSplineChanged(); // paints the canvas at once
    // A widget grab leaves OpenGL areas black: the canvas's own frame buffer
    // goes on top.
    const auto grabEditor = [&](const QString &name) {
        QPixmap picture = editor.grab();
        {
            QPainter painter(&picture);
            SplineDisplayerWidget *canvas = editor.splineCanvas();
            painter.drawImage(canvas->mapTo(&editor, QPoint(0, 0)), canvas->grabFrameBuffer());
        }
        EXPECT_TRUE(picture.save(folder + "/" + name + "_" + suffix + ".png"));
    };
    grabEditor("editor");
    // The readouts with values of up to three digits before the point, and
    // the widest a float gives.
    for (float value : {0.0f, 99.99f, 100.0f, 184.87f, 255.0f, -0.000888889f}) {
        editor.slotDisplayCurrentValue(value, 255.0f - value);
        grabEditor(QStringLiteral("editor_readouts_%1").arg(double(value)));
    }

    // A refused curve file: its message on top of the editor, as the screen
    // shows them.
    const QString curves = kVR_Tarvel_Application::curvesPath();
    ASSERT_TRUE(QDir().mkpath(curves));
    ASSERT_TRUE(editor_test::writeFile(curves + "/falling.curv",
                                       "Corvane tarvel curve\n\nRGB( 0.00, 0.00-255.00,255.00):3: "
                                       "0.00, 0.00,200.00,90.00,100.00,255.00;\n"));
    editor.refreshCurveFiles();
    auto *files = editor.findChild<QComboBox *>("ged_menuCurve_PBN");
    files->setCurrentIndex(files->findText("falling.curv"));
    editor.findChild<QPushButton *>("ged_loadCurve_PBN")->click();
    auto *box = editor.findChild<QMessageBox *>();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box, tarvel_test::watchdogMs));
    QTest::qWait(200); // the box's first paint reaches the screen
    const QRect area = editor.frameGeometry().united(box->frameGeometry());
    EXPECT_TRUE(QGuiApplication::primaryScreen()
                    ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                    .save(folder + "/editor_error_" + suffix + ".png"));
    box->close();
    QFile::remove(curves + "/falling.curv");

    kVR_Tarvel_PreferencesDialog preferences;
    preferences.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preferences, tarvel_test::watchdogMs));
    EXPECT_TRUE(preferences.grab().save(folder + "/preferences_" + suffix + ".png"));

    // The notice after a change of language, on top of the dialog.
    preferences.fillLanguages(qEnvironmentVariable("TARVEL_QM_DIR"));
    auto *languages = preferences.findChild<QComboBox *>("language_CBB");
    const int other = languages->findData(languages->currentData().toString() == "de" ? "en" : "de");
    ASSERT_GE(other, 0);
    QTimer::singleShot(0, [&] {
        QWidget *notice = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&notice] {
                notice = QApplication::activeModalWidget();
                return notice && notice->windowHandle() && notice->windowHandle()->isExposed();
            },
            tarvel_test::watchdogMs));
        QTest::qWait(500);
        const QRect area =
            preferences.frameGeometry().united(notice->frameGeometry()).adjusted(-4, -4, 4, 4);
        EXPECT_TRUE(QGuiApplication::primaryScreen()
                        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                        .save(folder + "/language_notice_" + suffix + ".png"));
        notice->close();
    });
    languages->setCurrentIndex(other);
    emit languages->activated(other);
}

} // namespace

TEST(Screenshots, EditorAndPreferencesInEnglishAndGerman)
{
    const QString folder = qEnvironmentVariable("TARVEL_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "TARVEL_SCREENSHOT_DIR is not set";
    grabBoth(folder, "en");
    QTranslator german;
    ASSERT_TRUE(german.load("tarvel_de", qEnvironmentVariable("TARVEL_QM_DIR")));
    QApplication::installTranslator(&german);
    grabBoth(folder, "de");
    QApplication::removeTranslator(&german);
}

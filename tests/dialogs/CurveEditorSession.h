#ifndef TARVEL_TESTS_DIALOGS_CURVEEDITORSESSION_H
#define TARVEL_TESTS_DIALOGS_CURVEEDITORSESSION_H

// A user's session with a shown tone-curve editor, by the editor's own
// buttons and mouse events on its canvas: bend a curve, save it, load it,
// paint, press and drag on the canvas, load again. Shared by the tests of
// both programs' editors (a camera profile's one curve, an ICC profile's
// four).

#include "ScriptedDialogs.h"
#include "XStacking.h"

#include "app/core/kVR_Tarvel_Application.h"
#include "common/Watchdog.h"
#include "dialogs/SplineDisplayerWidget.h"
#include "dialogs/kVR_Tarvel_CurveFiles.h"
#include "dialogs/kVR_Tarvel_EditProfileDialog.h"
#include "dialogs/kVR_Tarvel_ImageProfileDialog.h"
#include "dialogs/kVR_Tarvel_WorkProfileDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

namespace curve_session {

// The widget pixel of curve position (x, y) in the canvas's current view.
inline QPoint pixelOf(SplineDisplayerWidget *canvas, float x, float y)
{
    const SplineCanvasModel &m = canvas->model();
    const int hw = int(canvas->width() * 0.5);
    const int hh = int(canvas->height() * 0.5);
    const double d = m.cameraZ + 10.0;
    return QPoint(int(std::lround((x - m.cameraX) / d * hw + hw)),
                  int(std::lround(-(y - m.cameraY) / d * hh + hh)));
}

inline void mouse(SplineDisplayerWidget *canvas, QEvent::Type type, const QPoint &pos,
                  Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, canvas->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(canvas, &event);
}

// Drags the control point at (fromX, fromY) to (toX, toY) with the left
// button.
inline void drag(SplineDisplayerWidget *canvas, float fromX, float fromY, float toX, float toY)
{
    mouse(canvas, QEvent::MouseButtonPress, pixelOf(canvas, fromX, fromY), Qt::LeftButton,
          Qt::LeftButton);
    mouse(canvas, QEvent::MouseMove, pixelOf(canvas, toX, toY), Qt::NoButton, Qt::LeftButton);
    mouse(canvas, QEvent::MouseButtonRelease, pixelOf(canvas, toX, toY), Qt::LeftButton,
          Qt::NoButton);
}

// Draws the canvas now, reading its record.
inline void paint(kVR_Tarvel_EditProfileDialog *editor)
{
    editor->splineCanvas()->updateGL();
    QApplication::processEvents();
}

// Whether the canvas edits the record the editor's curve choice names, in
// the editor's own list.
inline ::testing::AssertionResult canvasOnCurrentRecord(kVR_Tarvel_EditProfileDialog *editor)
{
    const QVector<aaAaa::aaCurveRecord> &records = editor->curveRecords();
    const aaAaa::aaCurveRecord *shown = editor->splineCanvas()->model().curve();
    const int choice = editor->findChild<QComboBox *>("comboBox_item")->currentIndex();
    for (int i = 0; i < records.size(); ++i)
        if (shown == records.constData() + i)
            return i == choice ? ::testing::AssertionSuccess()
                               : ::testing::AssertionFailure()
                                     << "the canvas shows record " << i << ", the choice names "
                                     << choice;
    return ::testing::AssertionFailure() << "the canvas shows no record of the editor";
}

inline void expectPoints(const QVector<QPair<float, float>> &actual,
                         const QVector<QPair<float, float>> &expected, const char *what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (int i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].first, expected[i].first, 0.005) << what << " point " << i;
        EXPECT_NEAR(actual[i].second, expected[i].second, 0.005) << what << " point " << i;
    }
}

// The session on the record at index choice; the editor runs under the
// scripted dialogs layer (it answers Save's file name).
inline void bendSaveLoadPaintPressDrag(kVR_Tarvel_EditProfileDialog *editor,
                                       ScriptedDialogs &scripted, int choice)
{
    SCOPED_TRACE(choice);
    const QString folder = kVR_Tarvel_Application::curvesPath();
    QDir(folder).removeRecursively();
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor, tarvel_test::watchdogMs));
    auto *curveChoice = editor->findChild<QComboBox *>("comboBox_item");
    auto *files = editor->findChild<QComboBox *>("ged_menuCurve_PBN");
    auto *load = editor->findChild<QPushButton *>("ged_loadCurve_PBN");
    auto *save = editor->findChild<QPushButton *>("ged_saveCurve_PBN");
    SplineDisplayerWidget *canvas = editor->splineCanvas();
    ASSERT_TRUE(curveChoice && files && load && save && canvas);
    ASSERT_LT(choice, curveChoice->count());
    curveChoice->setCurrentIndex(choice);
    ASSERT_TRUE(canvasOnCurrentRecord(editor));

    // Bend: the middle point up.
    drag(canvas, 128, 128, 128, 190);
    const QVector<QPair<float, float>> bent = editor->curveRecords()[choice].points;
    ASSERT_EQ(bent.size(), 3);
    ASSERT_NEAR(bent[1].second, 190, 2);

    scripted.fileAnswers << folder + "/bent";
    save->click();
    files->setCurrentIndex(files->findText("bent.curv"));
    ASSERT_GE(files->currentIndex(), 0);
    load->click();
    EXPECT_TRUE(canvasOnCurrentRecord(editor)) << "after the first Load";
    expectPoints(editor->curveRecords()[choice].points, bent, "loaded");
    paint(editor);

    // Press on the bent point and drag it down: the editor's record moves.
    drag(canvas, bent[1].first, bent[1].second, bent[1].first, 100);
    EXPECT_NEAR(editor->curveRecords()[choice].points.value(1).second, 100, 2);
    paint(editor);

    // Load again, while another list shares the records.
    const QVector<aaAaa::aaCurveRecord> held = editor->curveRecords();
    load->click();
    EXPECT_TRUE(canvasOnCurrentRecord(editor)) << "after the second Load";
    expectPoints(editor->curveRecords()[choice].points, bent, "loaded again");
    paint(editor);
    drag(canvas, bent[1].first, bent[1].second, bent[1].first, 60);
    EXPECT_NEAR(editor->curveRecords()[choice].points.value(1).second, 60, 2);
    EXPECT_NEAR(held[choice].points.value(1).second, 100, 2) << "the copy is not edited";

    // Save writes the records as they are now.
    scripted.fileAnswers << folder + "/again";
    save->click();
    {
        QFile again(folder + "/again.curv");
        ASSERT_TRUE(again.open(QIODevice::ReadOnly));
        EXPECT_EQ(again.readAll(), kVR_Tarvel_curveFileText(editor->curveRecords()));
    }

    // Reset still acts on the record shown.
    editor->findChild<QPushButton *>("ged_reset_PBN")->click();
    EXPECT_TRUE(canvasOnCurrentRecord(editor)) << "after Reset";
    expectPoints(editor->curveRecords()[choice].points, {{0, 0}, {128, 128}, {255, 255}}, "reset");
    paint(editor);
    editor->hide();
}

// The editor's shown warning boxes among all top-level windows.
inline QList<QMessageBox *> shownWarningBoxes()
{
    QList<QMessageBox *> boxes;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w))
            if (box->isVisible())
                boxes.append(box);
    return boxes;
}

// A refused curve file while the editor runs modally: its "Error" box is a
// child of the editor, above it, takes keys at once, and Return on the
// editor (which presses Load again) raises the same box instead of a second
// one. Runs with the real dialogs layer.
inline void refusalBoxBelongsToTheEditor(kVR_Tarvel_EditProfileDialog *editor)
{
    const QString folder = kVR_Tarvel_Application::curvesPath();
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile file(folder + "/falling.curv");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Corvane tarvel curve\n\nRGB( 0.00, 0.00-255.00,255.00):3: 0.00, 0.00,"
                   "200.00,90.00,100.00,255.00;\n");
    }
    editor->refreshCurveFiles();
    auto *files = editor->findChild<QComboBox *>("ged_menuCurve_PBN");
    auto *load = editor->findChild<QPushButton *>("ged_loadCurve_PBN");
    ASSERT_TRUE(files && load);
    files->setCurrentIndex(files->findText("falling.curv"));
    ASSERT_GE(files->currentIndex(), 0);

    // As exec() runs it, without a nested event loop.
    editor->setWindowModality(Qt::ApplicationModal);
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor, tarvel_test::watchdogMs));
    ASSERT_TRUE(shownWarningBoxes().isEmpty());
    load->setFocus();
    load->click();

    const QList<QMessageBox *> boxes = shownWarningBoxes();
    ASSERT_EQ(boxes.size(), 1);
    QPointer<QMessageBox> box = boxes.first();
    EXPECT_EQ(box->parentWidget(), editor);
    EXPECT_EQ(box->windowTitle(), "Error");
    EXPECT_EQ(box->text(), "Curve file 'falling.curv' was not loaded: the x values of curve RGB "
                           "do not increase strictly.");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box, tarvel_test::watchdogMs));
    ASSERT_NE(box->windowHandle(), nullptr);
    EXPECT_EQ(box->windowHandle()->transientParent(), editor->windowHandle());
    if (QGuiApplication::platformName() == "xcb") {
        EXPECT_EQ(tarvel_xStackedAbove(box->winId(), editor->winId()), 1);
    }

    // Return on the editor presses the focused Load again: still one box.
    QTest::keyClick(editor->windowHandle(), Qt::Key_Return);
    EXPECT_EQ(shownWarningBoxes().size(), 1);
    EXPECT_EQ(shownWarningBoxes().value(0), box.data());

    // The box takes Return although the editor is modal: it closes (on the
    // press; its window may be gone before a release).
    QTest::keyPress(box->windowHandle(), Qt::Key_Return);
    EXPECT_TRUE(box.isNull() || !box->isVisible());
    EXPECT_TRUE(shownWarningBoxes().isEmpty());

    editor->hide();
    editor->setWindowModality(Qt::NonModal);
    QDir(folder).removeRecursively();
}

// Opens the editor for the profile at path as the image profile dialog
// (with the image type given) and the work profile dialog open it, and runs
// check on each editor while it runs. The editors must have records curves.
inline void fromProfileDialogs(const QString &path, std::uint32_t imageSpace, int imageType,
                               int records,
                               const std::function<void(kVR_Tarvel_EditProfileDialog *,
                                                        ScriptedDialogs &)> &check)
{
    for (const bool image : {true, false}) {
        SCOPED_TRACE(image ? "image profile dialog" : "work profile dialog");
        ScriptedDialogs scripted;
        ScopedDialogs scope(&scripted);
        bool makerOnly = false;
        QByteArray bytes;
        std::unique_ptr<QDialog> dialog;
        if (image)
            dialog = std::make_unique<kVR_Tarvel_ImageProfileDialog>(
                &makerOnly, imageSpace, imageType, 5000.0, 0, QString(), 1, QString(), 3, &bytes,
                path);
        else
            dialog = std::make_unique<kVR_Tarvel_WorkProfileDialog>(&makerOnly, &bytes, path, 0, 0);
        int runs = 0;
        scripted.onExec = [&](QDialog *d) {
            auto *editor = qobject_cast<kVR_Tarvel_EditProfileDialog *>(d);
            EXPECT_NE(editor, nullptr);
            if (!editor)
                return int(QDialog::Rejected);
            ++runs;
            EXPECT_EQ(editor->parentWidget(), dialog.get());
            EXPECT_EQ(editor->curveRecords().size(), records);
            if (editor->curveRecords().size() == records)
                check(editor, scripted);
            return int(QDialog::Rejected);
        };
        QMetaObject::invokeMethod(dialog.get(), "catchClickedEditProfile");
        EXPECT_EQ(runs, 1);
    }
}

} // namespace curve_session

#endif

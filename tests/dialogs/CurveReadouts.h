#ifndef TARVEL_TESTS_DIALOGS_CURVEREADOUTS_H
#define TARVEL_TESTS_DIALOGS_CURVEREADOUTS_H

// The tone-curve editor's "in(X)" and "out(Y)" readouts, in English and in
// German: each value the canvas reports is shown whole, measured with the
// fields' own font against the room a line edit draws its text in.

#include "common/Watchdog.h"
#include "dialogs/kVR_Tarvel_EditProfileDialog.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace curve_readouts {

// The width a line edit draws its text in: its contents rectangle as the
// style gives it, less the text margins, the line edit's fixed margin of 2
// pixels on each side and the cursor's pixel (what QLineEdit::paintEvent
// takes before it scrolls the text to the left).
inline int textRoom(const QLineEdit *edit)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->contentsRect();
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth,
                                                                     &option, edit)
                                        : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    if (edit->isReadOnly())
        option.state |= QStyle::State_ReadOnly;
    option.features = QStyleOptionFrame::None;
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    const QMargins text = edit->textMargins();
    return contents.width() - text.left() - text.right() - 2 * 2 - 1;
}

// Runs check on a shown editor that makeEditor makes, once with the
// application's English texts and once with the product's German ones.
inline void inEnglishAndGerman(
    const std::function<std::unique_ptr<kVR_Tarvel_EditProfileDialog>()> &makeEditor,
    const std::function<void(kVR_Tarvel_EditProfileDialog &, const char *language)> &check)
{
    for (const char *language : {"en", "de"}) {
        SCOPED_TRACE(language);
        QTranslator german;
        const bool translated = std::string(language) == "de";
        if (translated) {
            ASSERT_TRUE(german.load(QStringLiteral(TARVEL_RESOURCES_DIR "/tarvel_de")));
            QApplication::installTranslator(&german);
        }
        {
            std::unique_ptr<kVR_Tarvel_EditProfileDialog> editor = makeEditor();
            ASSERT_TRUE(editor);
            ASSERT_TRUE(editor->isReady());
            editor->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(editor.get(), tarvel_test::watchdogMs));
            check(*editor, language);
        }
        if (translated)
            QApplication::removeTranslator(&german);
    }
}

// Values the canvas reports: its corners, points along the curves, and the
// longest texts six significant digits of a float make (a point left of or
// below the curve's range; a sign, leading zeros or an exponent), which a
// canvas panned far enough reports too.
inline const QVector<float> &reportedValues()
{
    static const QVector<float> values = {
        0.0f,       99.99f,        100.0f,        184.87f,       255.0f,       118.4867f,
        254.9999f,  0.01234567f,   -14.98765f,    -0.0123457f,   -0.000888889f, -8.88889e-08f,
        -8.88889e+08f, -3.40282e+38f, -1.17549e-38f};
    return values;
}

// Every reported value, shown as input and as output, fits its field.
inline void expectValuesShownWhole(kVR_Tarvel_EditProfileDialog &editor, const char *language)
{
    auto *input = editor.findChild<QLineEdit *>(QStringLiteral("lineEdit_input"));
    auto *output = editor.findChild<QLineEdit *>(QStringLiteral("lineEdit_output"));
    ASSERT_NE(input, nullptr);
    ASSERT_NE(output, nullptr);
    // Each field and its label lie inside the editor, clear of the canvas and
    // of each other.
    auto *canvas = editor.findChild<QWidget *>(QStringLiteral("frame_spline"));
    ASSERT_NE(canvas, nullptr);
    QVector<QWidget *> readouts;
    for (const char *name : {"label", "lineEdit_input", "label_2", "lineEdit_output"}) {
        auto *w = editor.findChild<QWidget *>(QString::fromLatin1(name));
        ASSERT_NE(w, nullptr) << name;
        const QRect area(w->mapTo(&editor, QPoint(0, 0)), w->size());
        EXPECT_TRUE(w->isVisible()) << name;
        EXPECT_TRUE(editor.rect().contains(area)) << language << " " << name;
        EXPECT_FALSE(area.intersects(QRect(canvas->mapTo(&editor, QPoint(0, 0)), canvas->size())))
            << language << " " << name;
        for (QWidget *other : readouts)
            EXPECT_FALSE(area.intersects(QRect(other->mapTo(&editor, QPoint(0, 0)), other->size())))
                << language << " " << name << " and " << qPrintable(other->objectName());
        readouts << w;
    }
    for (float value : reportedValues()) {
        editor.slotDisplayCurrentValue(value, value);
        for (QLineEdit *field : {input, output}) {
            const int need = field->fontMetrics().horizontalAdvance(field->text());
            EXPECT_LE(need, textRoom(field))
                << language << " " << qPrintable(field->objectName()) << " \""
                << qPrintable(field->text()) << "\" in a field of " << field->width() << " px";
        }
    }
}

} // namespace curve_readouts

#endif

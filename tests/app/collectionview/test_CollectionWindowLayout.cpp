// The colour-management column at the window's default size, in English and
// in German: every control lies inside the column's visible area and no text
// of a label or button is cut, also once an image is shown and picked.
#include "app/kVR_Tarvel_CollectionWindow.h"

#include "SrgbScreenTest.h"

#include "imageview/ImageMatcherTestSupport.h"
#include "imageview/kVR_Tarvel_ImageMatcher.h"
#include "imageview/kVR_Tarvel_ElidedLabel.h"

#include "common/Watchdog.h"
#include "engine/kVR_ColorBuiltinProfiles.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QTranslator>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using tarvel_test::waitUntil;

class CollectionWindowLayout : public SrgbScreenTest, public ::testing::WithParamInterface<const char *>
{
};

// A text a label or button cannot show in full (elided labels shorten on
// purpose and are left out).
QStringList cutTexts(QWidget *column)
{
    QStringList cut;
    for (QWidget *w : column->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(column) || qobject_cast<kVR_Tarvel_ElidedLabel *>(w))
            continue;
        if (auto *label = qobject_cast<QLabel *>(w)) {
            if (!label->text().isEmpty() && !label->wordWrap()
                && label->width() < label->minimumSizeHint().width())
                cut << w->objectName() + ": " + label->text();
        } else if (auto *box = qobject_cast<QCheckBox *>(w)) {
            if (box->width() < box->sizeHint().width())
                cut << w->objectName() + ": " + box->text();
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            // Push buttons ask for a minimum width of the style's; the text
            // itself must fit.
            const int text = button->fontMetrics().horizontalAdvance(
                QString(button->text()).remove(QLatin1Char('&')));
            if (button->width() < text + 8)
                cut << w->objectName() + ": " + button->text();
        }
    }
    return cut;
}

// Widgets that reach beyond the visible area of the column, left or right.
QStringList outside(QScrollArea *area)
{
    QStringList out;
    QWidget *viewport = area->viewport();
    for (QWidget *w : area->widget()->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(area->widget()) || w->width() == 0)
            continue;
        const QRect r(w->mapTo(viewport, QPoint(0, 0)), w->size());
        if (r.left() < 0 || r.right() >= viewport->width())
            out << w->objectName();
    }
    return out;
}

TEST_P(CollectionWindowLayout, EveryControlOfTheColumnIsReachable)
{
    const QString language = QString::fromLatin1(GetParam());
    QTranslator translator;
    if (language != QLatin1String("en")) {
        ASSERT_TRUE(translator.load(QStringLiteral(TARVEL_RESOURCES_DIR "/tarvel_") + language));
        QApplication::installTranslator(&translator);
    }
    const QString path = dir.filePath("grey.tif");
    ASSERT_TRUE(view_test::writeImage(
        path, 40, 30, 3, 8, [](std::uint32_t x, std::uint32_t, int) { return x * 6; },
        kVR_Color_builtinProfileData(3)));

    {
        kVR_Tarvel_CollectionWindow window; // at its default size
        window.show();
        auto *area = window.findChild<QScrollArea *>(QStringLiteral("scaColorManagement"));
        ASSERT_NE(area, nullptr);
        window.setImageList({path});
        kVR_Tarvel_ImageMatcher *view = window.currentImageView();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(waitUntil([&] { return !view->resultImage().isNull(); }));
        // A picked pixel fills the readings with their widest values.
        QMetaObject::invokeMethod(view, "catchMousePosImageViewer", Q_ARG(QPoint, QPoint(2, 2)));
        QCoreApplication::processEvents();

        EXPECT_EQ(outside(area).join(", "), QString()) << qPrintable(language);
        EXPECT_EQ(cutTexts(area->widget()).join(", "), QString()) << qPrintable(language);
        // The image area keeps most of the window.
        EXPECT_GT(window.width() - area->width(), window.width() / 2);

        if (const char *shots = std::getenv("TARVEL_SCREENSHOT_DIR"))
            window.grab().save(QString::fromLocal8Bit(shots) + "/collection-" + language + ".png");
    }
    QApplication::removeTranslator(&translator);
}

INSTANTIATE_TEST_SUITE_P(Languages, CollectionWindowLayout, ::testing::Values("en", "de"));

} // namespace

// The rename dialog and the image tab widget on their own.
#include "app/kVR_Tarvel_RenameDialog.h"
#include "app/kVR_Tarvel_TabWidget.h"
#include "common/PaintCount.h"
#include "common/Watchdog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QLabel>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs the dialog modally; once it shows, edit() runs and then the button
// of the box is clicked.
int runDialog(kVR_Tarvel_RenameDialog &dialog, QDialogButtonBox::StandardButton button,
              const std::function<void(QLineEdit *)> &edit)
{
    QTimer::singleShot(0, &dialog, [&dialog, button, edit]() {
        QLineEdit *line = dialog.findChild<QLineEdit *>("ledName");
        if (line && edit)
            edit(line);
        if (QDialogButtonBox *box = dialog.findChild<QDialogButtonBox *>("buttonBox"))
            box->button(button)->click();
        else
            dialog.reject();
    });
    return dialog.exec();
}

// The tab widget with its drop handler within reach.
class DropTarget : public kVR_Tarvel_TabWidget
{
public:
    using kVR_Tarvel_TabWidget::dropEvent;
};

// Two tabs of the same pages, each page with a label on the frame's colour
// and a label that fills its own ground; the tab widget shown at size.
template <class Tabs>
void fillTabs(Tabs &tabs, const QSize &size)
{
    for (int i = 0; i < 2; ++i) {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->addWidget(new QLabel(QStringLiteral("page %1").arg(i)));
        auto *filled = new QLabel(QStringLiteral("filled %1").arg(i));
        filled->setAutoFillBackground(true);
        layout->addWidget(filled);
        layout->addStretch();
        tabs.addTab(page, QStringLiteral("tab %1").arg(i));
    }
    tabs.resize(size);
    tabs.show();
}

// Keeps, for each frame round the pages it draws, the bounds of the
// painter's clip: the area its lines are walked over. A painter without a
// clip of its own walks them over the whole widget (its paint region only
// masks the pixels).
class FrameClipStyle : public QProxyStyle
{
public:
    FrameClipStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->objectName())) {}
    QVector<QRect> clips;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if (element == PE_FrameTabWidget)
            const_cast<FrameClipStyle *>(this)->clips
                << (painter->hasClipping() ? painter->clipBoundingRect().toAlignedRect()
                                           : widget->rect());
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

} // namespace

TEST(RenameDialog, FormTitleAndText)
{
    kVR_Tarvel_RenameDialog dialog("Rename it", "Reds");
    EXPECT_EQ(dialog.objectName(), QStringLiteral("kVR_Tarvel_RenameDialog"));
    EXPECT_EQ(dialog.size(), QSize(400, 73));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Rename it"));
    ASSERT_NE(dialog.findChild<QVBoxLayout *>("verticalLayout"), nullptr);
    QLineEdit *line = dialog.findChild<QLineEdit *>("ledName");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("Reds"));
    QDialogButtonBox *box = dialog.findChild<QDialogButtonBox *>("buttonBox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->orientation(), Qt::Horizontal);
    EXPECT_EQ(box->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(dialog.text(), QStringLiteral("Reds"));
}

TEST(RenameDialog, OkCancelAndEmptyText)
{
    struct Case
    {
        const char *what;
        QDialogButtonBox::StandardButton button;
        const char *typed; // null: the text stays
        int result;
        const char *text;
    } cases[] = {
        {"ok unchanged", QDialogButtonBox::Ok, nullptr, QDialog::Accepted, "Reds"},
        {"ok edited", QDialogButtonBox::Ok, "Blues", QDialog::Accepted, "Blues"},
        {"ok empty", QDialogButtonBox::Ok, "", QDialog::Accepted, ""},
        {"cancel", QDialogButtonBox::Cancel, "Greens", QDialog::Rejected, "Greens"},
    };
    for (const Case &c : cases) {
        kVR_Tarvel_RenameDialog dialog("Rename", "Reds");
        const char *typed = c.typed;
        const int result = runDialog(dialog, c.button, [typed](QLineEdit *line) {
            if (typed)
                line->setText(QString::fromUtf8(typed));
        });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(dialog.text(), QString::fromUtf8(c.text)) << c.what;
        EXPECT_FALSE(dialog.text().isNull() && c.result == QDialog::Accepted && *c.text)
            << c.what;
    }
}

TEST(TabWidget, AcceptsDragsOfUrlsOnly)
{
    kVR_Tarvel_TabWidget tabs;
    EXPECT_TRUE(tabs.acceptDrops());

    QMimeData text;
    text.setText("plain");
    QDragEnterEvent textEnter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton,
                              Qt::NoModifier);
    textEnter.setAccepted(false);
    QCoreApplication::sendEvent(&tabs, &textEnter);
    EXPECT_FALSE(textEnter.isAccepted());

    QMimeData urls;
    urls.setUrls({QUrl::fromLocalFile("/a.tif")});
    QDragEnterEvent urlEnter(QPoint(5, 5), Qt::CopyAction, &urls, Qt::LeftButton,
                             Qt::NoModifier);
    urlEnter.setAccepted(false);
    QCoreApplication::sendEvent(&tabs, &urlEnter);
    EXPECT_TRUE(urlEnter.isAccepted());

    QDragMoveEvent urlMove(QPoint(6, 6), Qt::CopyAction, &urls, Qt::LeftButton, Qt::NoModifier);
    urlMove.setAccepted(false);
    QCoreApplication::sendEvent(&tabs, &urlMove);
    EXPECT_TRUE(urlMove.isAccepted());
}

TEST(TabWidget, DropReportsTheUrlsOnceInOrder)
{
    DropTarget tabs;
    QList<QList<QUrl>> spy;
    QObject::connect(&tabs, &kVR_Tarvel_TabWidget::dropped,
                     [&spy](const QList<QUrl> &urls) { spy.append(urls); });

    // Plain text: nothing is reported.
    QMimeData text;
    text.setText("plain");
    QDropEvent textDrop(QPointF(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    tabs.dropEvent(&textDrop);
    EXPECT_EQ(spy.count(), 0);

    const QList<QUrl> three = {QUrl::fromLocalFile("/c.tif"), QUrl::fromLocalFile("/a.tif"),
                               QUrl::fromLocalFile("/b.tif")};
    QMimeData urls;
    urls.setUrls(three);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &urls, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    tabs.dropEvent(&drop);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0), three);
    EXPECT_TRUE(drop.isAccepted());
}

// A page whose layout runs again leaves the tab bar and the tab's frame as
// they were painted; a change that moves the tab bar still lays the tab
// widget out and repaints it.
TEST(TabWidget, RepaintsItselfOnlyWhenItsLayoutMovesSomething)
{
    struct Case
    {
        const char *name;
        std::function<void(kVR_Tarvel_TabWidget &, QLabel &)> change;
        bool tabBarPainted;
    };
    const Case cases[] = {
        {"a label of the page grows",
         [](kVR_Tarvel_TabWidget &, QLabel &label) { label.setFixedSize(160, 50); }, false},
        {"a label of the page gets a longer text",
         [](kVR_Tarvel_TabWidget &, QLabel &label) {
             label.setText(QStringLiteral("a much longer text than before"));
         },
         false},
        {"a tab gets a longer title",
         [](kVR_Tarvel_TabWidget &tabs, QLabel &) {
             tabs.setTabText(0, QStringLiteral("a much longer title than before"));
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kVR_Tarvel_TabWidget tabs;
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        auto *label = new QLabel(QStringLiteral("text"));
        layout->addWidget(label);
        layout->addStretch();
        tabs.addTab(page, QStringLiteral("1"));
        tabs.addTab(new QWidget, QStringLiteral("2"));
        tabs.resize(400, 300);
        tabs.show();
        ASSERT_TRUE(tarvel_test::waitUntil(
            [&tabs] { return tabs.windowHandle() && tabs.windowHandle()->isExposed(); }));
        tarvel_test::PaintCount bar(tabs.tabBar());
        tarvel_test::PaintCount shown(label);
        // Whatever the showing set off is done before the change.
        tarvel_test::waitUntil([] { return false; }, 200);
        bar.paints = 0;
        shown.paints = 0;
        c.change(tabs, *label);
        tarvel_test::waitUntil([] { return false; }, 200);
        EXPECT_EQ(bar.paints > 0, c.tabBarPainted);
        if (!c.tabBarPainted)
            EXPECT_GT(shown.paints, 0);
        // The tab bar is as wide as its titles need, wherever it stands.
        EXPECT_GE(tabs.tabBar()->width(), tabs.tabBar()->sizeHint().width());
    }
}

// A tab switched to leaves every pixel of the window as QTabWidget paints
// it, whatever the tab widget's size, its tabs' side, its document mode or
// its palette.
TEST(TabWidget, TabSwitchPaintsAsQTabWidget)
{
    struct Case
    {
        const char *name;
        QSize size;
        QTabWidget::TabPosition position;
        bool documentMode;
        bool darkPalette;
    };
    const Case cases[] = {
        {"north", QSize(400, 300), QTabWidget::North, false, false},
        {"small", QSize(150, 90), QTabWidget::North, false, false},
        {"south", QSize(420, 260), QTabWidget::South, false, false},
        {"west", QSize(380, 320), QTabWidget::West, false, false},
        {"document mode", QSize(400, 300), QTabWidget::North, true, false},
        {"dark palette", QSize(400, 300), QTabWidget::North, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kVR_Tarvel_TabWidget ours;
        QTabWidget plain;
        for (QTabWidget *tabs : {static_cast<QTabWidget *>(&ours), &plain}) {
            tabs->setTabPosition(c.position);
            tabs->setDocumentMode(c.documentMode);
            if (c.darkPalette) {
                QPalette dark = tabs->palette();
                dark.setColor(QPalette::Window, QColor(40, 44, 52));
                dark.setColor(QPalette::WindowText, QColor(220, 220, 200));
                dark.setColor(QPalette::Button, QColor(60, 64, 70));
                dark.setColor(QPalette::Base, QColor(30, 30, 30));
                tabs->setPalette(dark);
            }
        }
        fillTabs(ours, c.size);
        fillTabs(plain, c.size);
        ASSERT_TRUE(tarvel_test::waitUntil([&] {
            return ours.windowHandle() && ours.windowHandle()->isExposed()
                   && plain.windowHandle() && plain.windowHandle()->isExposed();
        }));
        tarvel_test::waitUntil([] { return false; }, 200);
        const QImage before = tarvel_test::storedPixels(&ours);
        ASSERT_FALSE(before.isNull());
        EXPECT_EQ(before, tarvel_test::storedPixels(&plain));
        tarvel_test::PaintCount painted(&ours);
        for (int index : {1, 0, 1}) {
            ours.setCurrentIndex(index);
            plain.setCurrentIndex(index);
            tarvel_test::waitUntil([] { return false; }, 150);
            EXPECT_EQ(tarvel_test::storedPixels(&ours), tarvel_test::storedPixels(&plain))
                << "after the switch to tab " << index;
        }
        EXPECT_GT(painted.paints, 0);
    }
}

// The frame round the pages is drawn for the parts a tab switch asks for,
// each apart: its lines are walked over what was asked only.
TEST(TabWidget, TabSwitchDrawsTheFrameWithinWhatItAsks)
{
    FrameClipStyle style;
    kVR_Tarvel_TabWidget tabs;
    tabs.setStyle(&style);
    fillTabs(tabs, QSize(400, 300));
    ASSERT_TRUE(tarvel_test::waitUntil(
        [&tabs] { return tabs.windowHandle() && tabs.windowHandle()->isExposed(); }));
    tarvel_test::waitUntil([] { return false; }, 200);
    tarvel_test::PaintCount painted(&tabs);
    style.clips.clear();
    tabs.setCurrentIndex(1);
    tarvel_test::waitUntil([] { return false; }, 200);
    ASSERT_FALSE(painted.regions.isEmpty());
    ASSERT_FALSE(style.clips.isEmpty());
    QRegion asked;
    for (const QRegion &region : painted.regions)
        asked += region;
    // A switch asks for the tab bar and the page, not the frame's sides.
    EXPECT_GT(asked.rectCount(), 1);
    for (const QRect &clip : style.clips)
        EXPECT_TRUE((QRegion(clip) - asked).isEmpty()) << "clip " << clip.x() << ',' << clip.y()
                                                       << ' ' << clip.width() << 'x'
                                                       << clip.height();
}

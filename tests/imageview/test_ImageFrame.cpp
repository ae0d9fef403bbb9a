// The frame round an image view's picture: drawn from a shared picture once
// a look was seen, with every pixel as the style draws it.
#include "imageview/kVR_Tarvel_ImageFrame.h"

#include "common/PaintCount.h"
#include "common/Watchdog.h"

#include <QApplication>
#include <QMap>
#include <QPainter>
#include <QPixmapCache>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// Counts the frames the style draws; optionally draws a fill inside them.
class FrameCountingStyle : public QProxyStyle
{
public:
    explicit FrameCountingStyle(QColor inside = QColor())
        : QProxyStyle(QStyleFactory::create(QApplication::style()->objectName())), inside(inside)
    {
    }
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (element == CE_ShapedFrame) {
            ++frames;
            ++framesByState[int(option->state)];
            if (inside.isValid())
                painter->fillRect(option->rect.adjusted(4, 4, -4, -4), inside);
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    mutable int frames = 0;
    // The frames drawn for each state (active window or not, ...).
    mutable QMap<int, int> framesByState;
    QColor inside;
};

// A window on a ground of its own colour with a frame of the class in it.
struct Framed
{
    QWidget window;
    QFrame *frame;
    explicit Framed(QFrame *made) : frame(made)
    {
        window.setAutoFillBackground(true);
        QPalette ground = window.palette();
        ground.setColor(QPalette::Window, QColor(90, 140, 200));
        window.setPalette(ground);
        frame->setParent(&window);
    }
};

// A frame of the class and a plain one, each in a window of its own, with
// no picture of an earlier look kept.
struct FramedPair
{
    FramedPair() { QPixmapCache::clear(); }
    Framed ours{new kVR_Tarvel_ImageFrame};
    Framed plain{new QFrame};
};

// The palette with the colours of a frame's lines changed.
QPalette darkened(QPalette palette)
{
    palette.setColor(QPalette::Light, QColor(120, 20, 20));
    palette.setColor(QPalette::Dark, QColor(10, 200, 30));
    palette.setColor(QPalette::Mid, QColor(200, 200, 10));
    palette.setColor(QPalette::WindowText, QColor(240, 240, 240));
    palette.setColor(QPalette::Highlight, QColor(250, 120, 0));
    return palette;
}

bool exposed(QWidget &window)
{
    return window.windowHandle() && window.windowHandle()->isExposed();
}

// Shows both, hides and shows them again rounds times, and compares what
// their backing stores hold each time.
void expectSamePixels(Framed &ours, Framed &plain, int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        ours.window.show();
        plain.window.show();
        ASSERT_TRUE(tarvel_test::waitUntil([&] { return exposed(ours.window) && exposed(plain.window); }));
        tarvel_test::waitUntil([] { return false; }, 100);
        const QImage a = tarvel_test::storedPixels(&ours.window);
        ASSERT_FALSE(a.isNull());
        EXPECT_EQ(a, tarvel_test::storedPixels(&plain.window));
        ours.window.hide();
        plain.window.hide();
    }
}

} // namespace

// Frames of several shapes, shadows, widths, sizes, states and palettes
// look as plain frames do, drawn the first time, the second (from a picture
// made then) and after.
TEST(ImageFrame, LooksAsAPlainFrame)
{
    struct Case
    {
        const char *name;
        int shape;
        int shadow;
        int lineWidth;
        int midLineWidth;
        QSize size;
        bool disabled;
        bool darkPalette;
    };
    const Case cases[] = {
        {"box sunken", QFrame::Box, QFrame::Sunken, 1, 0, QSize(300, 200), false, false},
        {"box raised", QFrame::Box, QFrame::Raised, 1, 0, QSize(301, 199), false, false},
        {"box plain wide", QFrame::Box, QFrame::Plain, 3, 0, QSize(120, 90), false, false},
        {"box mid line", QFrame::Box, QFrame::Sunken, 2, 1, QSize(200, 150), false, false},
        {"panel", QFrame::Panel, QFrame::Sunken, 2, 0, QSize(250, 180), false, false},
        {"styled panel", QFrame::StyledPanel, QFrame::Sunken, 1, 0, QSize(250, 180), false, false},
        {"win panel", QFrame::WinPanel, QFrame::Raised, 2, 0, QSize(160, 100), false, false},
        {"horizontal line", QFrame::HLine, QFrame::Sunken, 1, 0, QSize(200, 20), false, false},
        {"small box", QFrame::Box, QFrame::Sunken, 1, 0, QSize(5, 5), false, false},
        {"disabled", QFrame::Box, QFrame::Sunken, 1, 0, QSize(300, 200), true, false},
        {"dark palette", QFrame::Box, QFrame::Sunken, 1, 0, QSize(300, 200), false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FramedPair pair;
        Framed &ours = pair.ours, &plain = pair.plain;
        for (Framed *f : {&ours, &plain}) {
            f->window.resize(c.size + QSize(40, 40));
            f->frame->setFrameStyle(c.shape | c.shadow);
            f->frame->setLineWidth(c.lineWidth);
            f->frame->setMidLineWidth(c.midLineWidth);
            f->frame->setGeometry(QRect(QPoint(20, 20), c.size));
            f->frame->setEnabled(!c.disabled);
            if (c.darkPalette)
                f->frame->setPalette(darkened(f->frame->palette()));
        }
        expectSamePixels(ours, plain, 3);
    }
}

// A frame whose look changes once its picture is made (its tab shown
// again and again) looks as a plain frame changed alike: each thing the
// style reads to draw the frame makes a look of its own.
TEST(ImageFrame, ALookChangedAfterItsPictureLooksAsAPlainFrame)
{
    struct Case
    {
        const char *name;
        int shadow;
        bool darkPalette;
        std::function<void(QFrame &)> change;
    };
    const QPalette dark = darkened(QApplication::palette());
    const QPalette application = QApplication::palette();
    const QString applicationStyle = QApplication::style()->objectName();
    const std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("Windows")));
    const Case cases[] = {
        {"foreground role", QFrame::Plain, true,
         [](QFrame &frame) { frame.setForegroundRole(QPalette::Highlight); }},
        {"contents margins", QFrame::Sunken, false,
         [](QFrame &frame) { frame.setContentsMargins(7, 5, 9, 6); }},
        {"frame rect", QFrame::Sunken, false,
         [](QFrame &frame) { frame.setFrameRect(frame.rect().adjusted(4, 3, -6, -5)); }},
        {"line width", QFrame::Sunken, false, [](QFrame &frame) { frame.setLineWidth(3); }},
        {"mid line width", QFrame::Sunken, false, [](QFrame &frame) { frame.setMidLineWidth(2); }},
        {"shadow", QFrame::Sunken, false, [](QFrame &frame) { frame.setFrameShadow(QFrame::Raised); }},
        {"shape", QFrame::Sunken, false, [](QFrame &frame) { frame.setFrameShape(QFrame::Panel); }},
        {"right to left", QFrame::Sunken, false,
         [](QFrame &frame) { frame.setLayoutDirection(Qt::RightToLeft); }},
        {"disabled", QFrame::Sunken, false, [](QFrame &frame) { frame.setEnabled(false); }},
        {"palette", QFrame::Sunken, false, [&](QFrame &frame) { frame.setPalette(dark); }},
        {"application palette", QFrame::Sunken, false,
         [&](QFrame &) { QApplication::setPalette(dark); }},
        {"style", QFrame::Sunken, false, [&](QFrame &frame) { frame.setStyle(windows.get()); }},
        {"application style", QFrame::Sunken, false,
         [](QFrame &) { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows"))); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FramedPair pair;
        Framed &ours = pair.ours, &plain = pair.plain;
        for (Framed *f : {&ours, &plain}) {
            f->window.resize(340, 240);
            f->frame->setFrameStyle(QFrame::Box | c.shadow);
            f->frame->setGeometry(20, 20, 300, 200);
            if (c.darkPalette)
                f->frame->setPalette(dark);
        }
        const int pictures = kVR_Tarvel_ImageFrame::picturesDrawn();
        expectSamePixels(ours, plain, 3);
        EXPECT_GT(kVR_Tarvel_ImageFrame::picturesDrawn(), pictures);
        c.change(*ours.frame);
        c.change(*plain.frame);
        expectSamePixels(ours, plain, 3);
        QApplication::setPalette(application);
        if (QApplication::style()->objectName() != applicationStyle)
            QApplication::setStyle(QStyleFactory::create(applicationStyle));
    }
}

// A style that draws inside the frame, or with pixels between clear and
// opaque, keeps drawing every frame itself.
TEST(ImageFrame, AStyleThatDrawsInsideDrawsEachTime)
{
    QPixmapCache::clear();
    FrameCountingStyle style(QColor(10, 20, 30, 128));
    Framed ours(new kVR_Tarvel_ImageFrame);
    Framed plain(new QFrame);
    for (Framed *f : {&ours, &plain}) {
        f->window.resize(240, 200);
        f->frame->setStyle(&style);
        f->frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
        f->frame->setGeometry(20, 20, 200, 160);
    }
    expectSamePixels(ours, plain, 3);
}

// Frames of one look, shown again and again (their tabs switched to), ask
// the style for one picture, made at the second showing; a new size is
// drawn by the style until it is seen again.
TEST(ImageFrame, AShownLookIsDrawnByTheStyleOnce)
{
    QPixmapCache::clear();
    FrameCountingStyle style;
    QWidget window;
    window.resize(700, 500);
    QVector<kVR_Tarvel_ImageFrame *> frames;
    for (int i = 0; i < 3; ++i) {
        auto *frame = new kVR_Tarvel_ImageFrame(&window);
        frame->setStyle(&style);
        frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
        frame->setGeometry(10, 10, 600, 400);
        frame->hide();
        frames << frame;
    }
    window.show();
    ASSERT_TRUE(tarvel_test::waitUntil([&] { return exposed(window); }));
    const int pictures = kVR_Tarvel_ImageFrame::picturesDrawn();
    for (int round = 0; round < 4; ++round) {
        for (kVR_Tarvel_ImageFrame *frame : frames) {
            tarvel_test::PaintCount painted(frame);
            for (kVR_Tarvel_ImageFrame *other : frames)
                other->setVisible(other == frame);
            ASSERT_TRUE(tarvel_test::waitUntil([&] { return painted.paints > 0; }));
        }
    }
    // The first showing by the style, the second into the picture. Another
    // program's window taking the focus (the X server is shared) makes the
    // window's inactive look a second look, met and pictured the same way.
    int pictured = 0;
    for (int n : style.framesByState) {
        EXPECT_LE(n, 2);
        pictured += n == 2 ? 1 : 0;
    }
    EXPECT_GE(pictured, 1);
    EXPECT_EQ(kVR_Tarvel_ImageFrame::picturesDrawn() - pictures, pictured);

    style.frames = 0;
    style.framesByState.clear();
    frames.first()->resize(601, 400);
    tarvel_test::PaintCount painted(frames.first());
    frames.first()->show();
    ASSERT_TRUE(tarvel_test::waitUntil([&] { return painted.paints > 0; }));
    // A late exposure may paint it again, which makes its picture.
    EXPECT_GE(style.frames, 1);
    for (int n : style.framesByState)
        EXPECT_LE(n, 2);
}

// A window resized step by step, out and back in over the same sizes, has
// its frame drawn by the style at each step: a size met again while the
// frame is resized makes no picture. Once the window keeps its size, the
// frame shown again is copied from a picture.
TEST(ImageFrame, AResizeBackOverItsSizesMakesNoPictures)
{
    QPixmapCache::clear();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *frame = new kVR_Tarvel_ImageFrame;
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    layout->addWidget(frame);
    window.resize(500, 400);
    window.show();
    ASSERT_TRUE(tarvel_test::waitUntil([&] { return exposed(window); }));
    tarvel_test::PaintCount painted(frame);
    const int pictures = kVR_Tarvel_ImageFrame::picturesDrawn();
    const int steps = 12;
    for (int step = 1 - steps; step <= steps; ++step) {
        SCOPED_TRACE(step);
        const int outward = steps - std::abs(step);
        const int before = painted.paints;
        window.resize(500 + 7 * outward, 400 + 5 * outward);
        ASSERT_TRUE(tarvel_test::waitUntil([&] { return painted.paints > before; }));
    }
    EXPECT_EQ(kVR_Tarvel_ImageFrame::picturesDrawn(), pictures);

    for (int showing = 0; showing < 2; ++showing) {
        const int before = painted.paints;
        frame->hide();
        frame->show();
        ASSERT_TRUE(tarvel_test::waitUntil([&] { return painted.paints > before; }));
    }
    EXPECT_EQ(kVR_Tarvel_ImageFrame::picturesDrawn(), pictures + 1);
}

// A frame larger than a 4K screen's is drawn by the style at each showing:
// the whole frame is never drawn into a picture to take its sides from.
TEST(ImageFrame, AFrameLargerThanAScreenIsDrawnByTheStyleEachTime)
{
    QPixmapCache::clear();
    FrameCountingStyle style;
    QWidget window;
    window.resize(3900, 2300);
    auto *frame = new kVR_Tarvel_ImageFrame(&window);
    frame->setStyle(&style);
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    frame->setGeometry(0, 0, 3860, 2180);
    window.show();
    ASSERT_TRUE(tarvel_test::waitUntil([&] { return exposed(window); }));
    const int pictures = kVR_Tarvel_ImageFrame::picturesDrawn();
    tarvel_test::PaintCount painted(frame);
    style.frames = 0;
    for (int showing = 0; showing < 3; ++showing) {
        const int before = painted.paints;
        frame->hide();
        frame->show();
        ASSERT_TRUE(tarvel_test::waitUntil([&] { return painted.paints > before; }));
    }
    EXPECT_EQ(kVR_Tarvel_ImageFrame::picturesDrawn(), pictures);
    EXPECT_EQ(style.frames, painted.paints);
}

#include "imageview/kVR_Tarvel_ReadoutLabel.h"

#include <QApplication>
#include <QFont>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct LabelCase
{
    const char *name;
    QString text;
    Qt::Alignment alignment;
    QSize size;
    int margin = 0;
    bool bold = false;
    int pointSize = 0;
    // Whether the label draws the text from its own layout.
    bool ownLayout = true;
};

// The label's pixels, drawn over its parent's background.
QImage pixels(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_RGB32);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image;
}

// The label's pixels drawn into an image of the given device pixel ratio.
QImage pixelsAt(QWidget *widget, qreal ratio)
{
    QImage image(widget->size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image;
}

// Counts the frames the style draws.
class FrameCountingStyle : public QProxyStyle
{
public:
    explicit FrameCountingStyle(QStyle *base) : QProxyStyle(base) {}
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (element == CE_ShapedFrame)
            ++frames;
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    mutable int frames = 0;
};

QStyle *applicationStyleCopy()
{
    return QStyleFactory::create(QApplication::style()->objectName());
}

// A readout label looks as a label of the same text, alignment, size, margin
// and font, whether it draws a layout of its own or paints as a label.
TEST(ReadoutLabel, LooksAsALabelAndLaysOutEachTextOnce)
{
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const QVector<LabelCase> cases = {
        {"number right", QStringLiteral("123.45"), right, QSize(50, 22)},
        {"negative right", QStringLiteral("-0.75"), right, QSize(50, 17)},
        {"name left", QStringLiteral("L*"), left, QSize(30, 22)},
        {"delta", QStringLiteral("\u0394E00:"), left, QSize(60, 22)},
        {"umlaut centred", QStringLiteral("Ausgabe \u00c4\u00d6\u00dc"),
         Qt::AlignHCenter | Qt::AlignVCenter, QSize(120, 25)},
        {"top left", QStringLiteral("Original"), Qt::AlignLeft | Qt::AlignTop, QSize(90, 30)},
        {"bottom right", QStringLiteral("x:"), Qt::AlignRight | Qt::AlignBottom, QSize(40, 30)},
        {"clipped", QStringLiteral("a text far wider than its label"), right, QSize(40, 22)},
        {"too low", QStringLiteral("Work"), left, QSize(60, 8)},
        {"margin", QStringLiteral("42.0"), right, QSize(60, 26), 3},
        {"bold", QStringLiteral("Output"), left, QSize(80, 22), 0, true},
        {"large", QStringLiteral("9.99"), right, QSize(80, 40), 0, false, 18},
        {"trailing spaces", QStringLiteral("ab  "), right, QSize(60, 22)},
        {"rich text", QStringLiteral("<b>L</b>*"), left, QSize(40, 22), 0, false, 0, false},
        {"two lines", QStringLiteral("a\nb"), left, QSize(40, 40), 0, false, 0, false},
        {"ampersand", QStringLiteral("a&b"), left, QSize(40, 22), 0, false, 0, false},
        {"empty", QString(), left, QSize(40, 22), 0, false, 0, false},
    };
    QWidget parent;
    parent.resize(400, 200);
    for (const LabelCase &c : cases) {
        SCOPED_TRACE(c.name);
        kVR_Tarvel_ReadoutLabel readout(&parent);
        QLabel plain(&parent);
        for (QLabel *label : {static_cast<QLabel *>(&readout), &plain}) {
            label->setText(c.text);
            label->setAlignment(c.alignment);
            label->setMargin(c.margin);
            QFont font = label->font();
            font.setBold(c.bold);
            if (c.pointSize > 0)
                font.setPointSize(c.pointSize);
            label->setFont(font);
            label->setGeometry(QRect(QPoint(5, 5), c.size));
        }
        EXPECT_TRUE(pixels(&readout) == pixels(&plain));
        EXPECT_TRUE(pixels(&readout) == pixels(&plain));
        // One layout for both paints, or none when it paints as a label.
        EXPECT_EQ(readout.layouts(), c.ownLayout ? 1 : 0);

        // A new text, and a new font, are laid out anew.
        if (c.ownLayout) {
            readout.setText(c.text + QStringLiteral("1"));
            plain.setText(c.text + QStringLiteral("1"));
            EXPECT_TRUE(pixels(&readout) == pixels(&plain));
            EXPECT_EQ(readout.layouts(), 2);
            QFont font = readout.font();
            font.setItalic(true);
            readout.setFont(font);
            plain.setFont(font);
            EXPECT_TRUE(pixels(&readout) == pixels(&plain));
            EXPECT_EQ(readout.layouts(), 3);
            // A disabled label paints as a label.
            readout.setEnabled(false);
            plain.setEnabled(false);
            EXPECT_TRUE(pixels(&readout) == pixels(&plain));
            EXPECT_EQ(readout.layouts(), 3);
        }
    }
}

// Whatever changes between two paints, a readout label shows what a label
// shows then: its cached layout never shows a former text, font or colour,
// at any device pixel ratio.
TEST(ReadoutLabel, ChangesBetweenPaintsShowAsALabelShowsThem)
{
    using Change = std::function<void(QLabel &)>;
    struct ChangeCase
    {
        const char *name;
        Change change;
    };
    std::unique_ptr<QStyle> other(QStyleFactory::create(QStringLiteral("Windows")));
    ASSERT_NE(other, nullptr);
    const ChangeCase cases[] = {
        {"a new text", [](QLabel &l) { l.setText(QStringLiteral("-12.5")); }},
        {"the same text", [](QLabel &l) { l.setText(l.text()); }},
        {"empty, then a text",
         [](QLabel &l) {
             l.setText(QString());
             l.repaint();
             l.setText(QStringLiteral("7.25"));
         }},
        {"a longer text than fits",
         [](QLabel &l) { l.setText(QStringLiteral("1234567890.123456789")); }},
        {"a text colour",
         [](QLabel &l) {
             QPalette palette = l.palette();
             palette.setColor(QPalette::WindowText, QColor(200, 30, 40));
             l.setPalette(palette);
         }},
        {"a larger font",
         [](QLabel &l) {
             QFont font = l.font();
             font.setPointSize(font.pointSize() + 5);
             l.setFont(font);
         }},
        {"a font from the parent",
         [](QLabel &l) {
             QFont font = l.parentWidget()->font();
             font.setBold(true);
             l.parentWidget()->setFont(font);
         }},
        {"another style", [&other](QLabel &l) { l.setStyle(other.get()); }},
        {"disabled", [](QLabel &l) { l.setEnabled(false); }},
        {"disabled and enabled again",
         [](QLabel &l) {
             l.setEnabled(false);
             l.repaint();
             l.setEnabled(true);
         }},
        {"another alignment", [](QLabel &l) { l.setAlignment(Qt::AlignCenter); }},
        {"another size", [](QLabel &l) { l.resize(l.width() + 17, l.height() + 4); }},
        {"a margin", [](QLabel &l) { l.setMargin(2); }},
    };
    for (const ChangeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each in a parent of its own, so that a font set on one does not
        // reach the other.
        QWidget readoutParent;
        QWidget plainParent;
        kVR_Tarvel_ReadoutLabel readout(&readoutParent);
        QLabel plain(&plainParent);
        for (QLabel *label : {static_cast<QLabel *>(&readout), &plain}) {
            label->parentWidget()->resize(200, 60);
            label->setText(QStringLiteral("42.75"));
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            label->setGeometry(5, 5, 60, 22);
        }
        for (const qreal ratio : {1.0, 2.0}) {
            ASSERT_TRUE(pixelsAt(&readout, ratio) == pixelsAt(&plain, ratio)) << ratio;
        }
        c.change(readout);
        c.change(plain);
        for (const qreal ratio : {1.0, 2.0, 1.5, 1.0}) {
            EXPECT_TRUE(pixelsAt(&readout, ratio) == pixelsAt(&plain, ratio)) << ratio;
        }
        readout.setStyle(nullptr);
        plain.setStyle(nullptr);
    }
}

// A label whose text was laid out ahead of its first paint draws it from that
// layout, with the pixels a label draws; one that paints as a label lays out
// nothing ahead.
TEST(ReadoutLabel, ATextLaidOutAheadIsDrawnFromThatLayout)
{
    struct Case
    {
        const char *name;
        QString text;
        bool bold;
        bool ownLayout;
    };
    const Case cases[] = {
        {"number", QStringLiteral("-12.5"), false, true},
        {"bold heading", QStringLiteral("Ausgabe"), true, true},
        {"rich text", QStringLiteral("<b>L</b>*"), false, false},
        {"empty", QString(), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget parent;
        parent.resize(200, 60);
        kVR_Tarvel_ReadoutLabel readout(&parent);
        QLabel plain(&parent);
        for (QLabel *label : {static_cast<QLabel *>(&readout), &plain}) {
            label->setText(c.text);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            QFont font = label->font();
            font.setBold(c.bold);
            label->setFont(font);
            label->setGeometry(5, 5, 90, 22);
        }
        parent.ensurePolished();
        readout.prepareLayout();
        EXPECT_EQ(readout.layouts(), c.ownLayout ? 1 : 0);
        // Laid out once: the paints take that layout.
        readout.prepareLayout();
        EXPECT_TRUE(pixels(&readout) == pixels(&plain));
        EXPECT_TRUE(pixelsAt(&readout, 2.0) == pixelsAt(&plain, 2.0));
        EXPECT_EQ(readout.layouts(), c.ownLayout ? 1 : 0);
    }
}

// A label without a frame asks the style for none: the labels of a window
// shown again paint their text only.
TEST(ReadoutLabel, ALabelWithoutAFrameDrawsNone)
{
    FrameCountingStyle style(applicationStyleCopy());
    QWidget parent;
    parent.resize(200, 60);
    kVR_Tarvel_ReadoutLabel readout(&parent);
    readout.setStyle(&style);
    readout.setText(QStringLiteral("3.5"));
    readout.setGeometry(5, 5, 50, 22);
    QLabel plain(QStringLiteral("3.5"), &parent);
    plain.setGeometry(5, 5, 50, 22);
    EXPECT_TRUE(pixels(&readout) == pixels(&plain));
    EXPECT_EQ(style.frames, 0);

    // A framed label draws its frame as a label does.
    for (QLabel *label : {static_cast<QLabel *>(&readout), &plain})
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
    EXPECT_TRUE(pixels(&readout) == pixels(&plain));
    EXPECT_EQ(style.frames, 1);
    readout.setStyle(nullptr);
}

} // namespace

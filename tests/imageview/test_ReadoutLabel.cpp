#include "imageview/kVR_Tarvel_ReadoutLabel.h"

#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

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

} // namespace

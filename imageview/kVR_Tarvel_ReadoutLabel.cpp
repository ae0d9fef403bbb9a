#include "kVR_Tarvel_ReadoutLabel.h"

#include <QPainter>
#include <QPen>
#include <QStyle>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

kVR_Tarvel_ReadoutLabel::kVR_Tarvel_ReadoutLabel(QWidget *parent, Qt::WindowFlags flags)
    : QLabel(parent, flags)
{
}

kVR_Tarvel_ReadoutLabel::~kVR_Tarvel_ReadoutLabel() = default;

bool kVR_Tarvel_ReadoutLabel::drawsOwnLayout() const
{
    const QString shown = text();
    // A label with text shows no picture.
    if (shown.isEmpty())
        return false;
    const Qt::TextFormat format = textFormat();
    if (format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(shown)))
        return false;
    // Selectable text is drawn by a text control; a buddy underlines its
    // shortcut; a frame or indent moves the text; a style sheet brings its
    // own palette.
    if ((textInteractionFlags() & ~Qt::LinksAccessibleByMouse
         & ~Qt::LinksAccessibleByKeyboard)
            != Qt::NoTextInteraction
        || buddy() || wordWrap() || frameWidth() != 0 || indent() > 0
        || testAttribute(Qt::WA_StyleSheet) || !isEnabled() || shown.isRightToLeft())
        return false;
    const QFont shownFont = font();
    if (shownFont.underline() || shownFont.overline() || shownFont.strikeOut())
        return false;
    // One line, no tabs, no mnemonics, no length variants.
    for (const QChar c : shown) {
        const ushort u = c.unicode();
        if (u == '\n' || u == '\r' || u == '\t' || u == '&' || u == 0x9c
            || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return false;
    }
    return true;
}

QTextLine kVR_Tarvel_ReadoutLabel::layoutFor(const QFont &shownFont, int dpi)
{
    const QString shown = text();
    if (!layout || layoutText != shown || !(layoutFont == shownFont) || layoutDpi != dpi) {
        layout.reset(new QTextLayout(shown, shownFont));
        layout->setCacheEnabled(true);
        QTextOption option;
        option.setTextDirection(Qt::LeftToRight);
        option.setAlignment(Qt::AlignLeft);
        layout->setTextOption(option);
        layout->beginLayout();
        QTextLine line = layout->createLine();
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0., 0.));
        layout->endLayout();
        layoutText = shown;
        layoutFont = shownFont;
        layoutDpi = dpi;
        ++layoutCount;
    }
    return layout->lineAt(0);
}

void kVR_Tarvel_ReadoutLabel::prepareLayout()
{
    // A painter on the label starts with the label's font resolved for it.
    if (drawsOwnLayout())
        layoutFor(QFont(font(), this), logicalDpiY());
}

void kVR_Tarvel_ReadoutLabel::paintEvent(QPaintEvent *event)
{
    if (!drawsOwnLayout()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    if (frameShape() != QFrame::NoFrame)
        drawFrame(&painter);
    // As a label draws its text: the contents less the margin, the alignment
    // for left-to-right text, the text role's brush, clipped to the rectangle
    // when the text is larger.
    const int m = margin();
    const QRectF r(contentsRect().adjusted(m, m, -m, -m));
    const int flags = QStyle::visualAlignment(Qt::LeftToRight, alignment());

    const QTextLine line = layoutFor(painter.font(), logicalDpiY());
    const qreal height = line.ascent() + line.descent();
    const qreal width = line.naturalTextWidth();

    qreal yoff = 0;
    if (flags & Qt::AlignBottom)
        yoff = r.height() - height;
    else if (flags & Qt::AlignVCenter)
        yoff = (r.height() - height) / 2;
    qreal xoff = 0;
    if (flags & Qt::AlignRight)
        xoff = r.width() - width;
    else if (flags & Qt::AlignHCenter)
        xoff = (r.width() - width) / 2;
    const QRectF bounds(r.x() + xoff, r.y() + yoff, width, height);
    if (!r.contains(bounds))
        painter.setClipRect(r, Qt::IntersectClip);

    const qreal advance = line.horizontalAdvance();
    xoff = 0;
    if (flags & Qt::AlignRight)
        xoff = r.width() - advance;
    else if (flags & Qt::AlignHCenter)
        xoff = (r.width() - advance) / 2;
    painter.setPen(QPen(palette().brush(foregroundRole()), painter.pen().widthF()));
    line.draw(&painter, QPointF(r.x() + xoff, r.y() + yoff));
}

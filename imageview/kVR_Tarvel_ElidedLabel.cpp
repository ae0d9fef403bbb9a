/*
 * Keeps the complete text apart from the shown text and elides it again to the label's current
 * width whenever the text, the elide mode or the size changes.
 */
#include "kVR_Tarvel_ElidedLabel.h"

#include <QFontMetrics>

kVR_Tarvel_ElidedLabel::kVR_Tarvel_ElidedLabel(QWidget *parent, Qt::WindowFlags flags)
    : QLabel(parent, flags),
      elideMode(Qt::ElideRight)
{
}

kVR_Tarvel_ElidedLabel::~kVR_Tarvel_ElidedLabel() = default;

void kVR_Tarvel_ElidedLabel::setElideMode(Qt::TextElideMode elideMode)
{
    this->elideMode = elideMode;
    elide();
}

void kVR_Tarvel_ElidedLabel::setFullText(const QString &fullText)
{
    this->fullText = fullText;
    elide();
}

void kVR_Tarvel_ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    elide();
}

void kVR_Tarvel_ElidedLabel::elide()
{
    // The whole width is the limit, and flags 0 means no text flags.
    setText(QFontMetrics(font()).elidedText(fullText, elideMode, width(), 0));
}

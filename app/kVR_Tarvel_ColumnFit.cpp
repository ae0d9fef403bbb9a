#include "kVR_Tarvel_ColumnFit.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

void kVR_Tarvel_ColumnFit::keep(QScrollArea *area, int designedWidth)
{
    if (!area || !area->widget())
        return;
    auto *fit = new kVR_Tarvel_ColumnFit(area, designedWidth);
    area->widget()->installEventFilter(fit);
}

kVR_Tarvel_ColumnFit::kVR_Tarvel_ColumnFit(QScrollArea *area, int designedWidth)
    : QObject(area), m_area(area), m_contents(area->widget()), m_designedWidth(designedWidth)
{
}

bool kVR_Tarvel_ColumnFit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_contents.data()
        && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show))
        fit();
    return QObject::eventFilter(watched, event);
}

void kVR_Tarvel_ColumnFit::fit()
{
    // Measured only while shown: before, rows that will be hidden still count.
    QWidget *contents = m_area->widget();
    if (!contents || !contents->isVisible())
        return;
    const int scrollBar = m_area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                              ? 0
                              : m_area->verticalScrollBar()->sizeHint().width();
    const int needed = contents->minimumSizeHint().width() + scrollBar + 2 * m_area->frameWidth();
    const int width = qMax(m_designedWidth, needed);
    if (m_area->minimumWidth() != width || m_area->maximumWidth() != width)
        m_area->setFixedWidth(width);
}

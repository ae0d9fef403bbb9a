/*
 * Fixes a scroll area's width at the larger of a designed width and what its contents' minimum
 * size hint needs, plus the vertical scroll bar and the frame on both sides. keep parents a filter
 * to the area and installs it on the contents widget, whose layout requests and shows each rerun
 * fit; events always pass on.
 */
#include "kVR_Tarvel_ColumnFit.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

void kVR_Tarvel_ColumnFit::keep(QScrollArea *area, int designedWidth)
{
    if (!area || !area->widget())
        return;
    // Parented to area, so it is deleted with the area.
    auto *fit = new kVR_Tarvel_ColumnFit(area, designedWidth);
    area->widget()->installEventFilter(fit);
}

kVR_Tarvel_ColumnFit::kVR_Tarvel_ColumnFit(QScrollArea *area, int designedWidth)
    : QObject(area), m_contents(area->widget()), m_designedWidth(designedWidth)
{
}

bool kVR_Tarvel_ColumnFit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_contents
        && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show))
        fit();
    return QObject::eventFilter(watched, event);
}

void kVR_Tarvel_ColumnFit::fit()
{
    // While the column is being destroyed it is no scroll area any more.
    auto *area = qobject_cast<QScrollArea *>(parent());
    // Measured only while shown: before, rows that will be hidden still count.
    if (!area || area->widget() != m_contents || !m_contents->isVisible())
        return;
    // Any policy but always off reserves the bar's width even while the bar is hidden, so the
    // width stays put when the bar appears.
    const int scrollBar = area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                              ? 0
                              : area->verticalScrollBar()->sizeHint().width();
    // Example: a 300 hint, a 15 bar and a 1 frame need 317; a designed width of 280 gives 317.
    const int needed = m_contents->minimumSizeHint().width() + scrollBar + 2 * area->frameWidth();
    const int width = qMax(m_designedWidth, needed);
    // Set only when it differs, so a repeated request with the same result changes nothing.
    if (area->minimumWidth() != width || area->maximumWidth() != width)
        area->setFixedWidth(width);
}

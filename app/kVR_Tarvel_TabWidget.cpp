#include "kVR_Tarvel_TabWidget.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

kVR_Tarvel_TabWidget::kVR_Tarvel_TabWidget(QWidget *parent) : QTabWidget(parent)
{
    setAcceptDrops(true);
}

void kVR_Tarvel_TabWidget::dragEnterEvent(QDragEnterEvent *event)
{
    // Without URLs the event stays as it came, and Qt refuses the drag.
    if (event->mimeData() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void kVR_Tarvel_TabWidget::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void kVR_Tarvel_TabWidget::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
}

void kVR_Tarvel_TabWidget::dropEvent(QDropEvent *event)
{
    if (event->mimeData() && event->mimeData()->hasUrls())
        emit dropped(event->mimeData()->urls());
    event->acceptProposedAction();
}

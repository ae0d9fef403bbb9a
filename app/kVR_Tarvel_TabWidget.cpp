#include "kVR_Tarvel_TabWidget.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QTabBar>

kVR_Tarvel_TabWidget::kVR_Tarvel_TabWidget(QWidget *parent) : QTabWidget(parent)
{
    setAcceptDrops(true);
}

bool kVR_Tarvel_TabWidget::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest && isVisible() && keepsLayout()) {
        // As QTabWidget does after its layout, without repainting it all.
        updateGeometry();
        return QWidget::event(event);
    }
    return QTabWidget::event(event);
}

void kVR_Tarvel_TabWidget::paintEvent(QPaintEvent *event)
{
    // The frame stands where the last layout put it only while the tab bar
    // and the pages stand there too; otherwise, and in document mode, as
    // QTabWidget paints it. Each part costs the style's setting up of the
    // frame once: a region of many small parts is painted in one.
    const QRegion &region = event->region();
    const int parts = region.rectCount();
    if (documentMode() || parts < 2 || parts > 8 || !keepsLayout()) {
        QTabWidget::paintEvent(event);
        return;
    }
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    option.rect = style()->subElementRect(QStyle::SE_TabWidgetTabPane, &option, this);
    QStylePainter painter(this);
    for (const QRect &part : region) {
        painter.setClipRect(part);
        painter.drawPrimitive(QStyle::PE_FrameTabWidget, option);
    }
}

bool kVR_Tarvel_TabWidget::keepsLayout() const
{
    const auto *stack =
        findChild<const QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly);
    if (!stack || !tabBar())
        return false;
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    const QStyle *s = style();
    if (tabBar()->geometry() != s->subElementRect(QStyle::SE_TabWidgetTabBar, &option, this)
        || stack->geometry() != s->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this))
        return false;
    const QWidget *left = cornerWidget(Qt::TopLeftCorner);
    const QWidget *right = cornerWidget(Qt::TopRightCorner);
    return (!left
            || left->geometry() == s->subElementRect(QStyle::SE_TabWidgetLeftCorner, &option, this))
           && (!right
               || right->geometry()
                      == s->subElementRect(QStyle::SE_TabWidgetRightCorner, &option, this));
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

#ifndef TARVEL_TESTS_IMAGEVIEW_VIEWEREVENTS_H
#define TARVEL_TESTS_IMAGEVIEW_VIEWEREVENTS_H

// Synthetic mouse events for the image viewer tests, delivered the way the
// window system's would be, and the cursor kinds the viewer chooses.

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>

namespace tarvel_test {

inline void sendMouse(QWidget *widget, QEvent::Type type, QPoint pos,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons,
                      modifiers);
    QCoreApplication::sendEvent(widget, &event);
}

inline void press(QWidget *w, QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    sendMouse(w, QEvent::MouseButtonPress, p, m);
}

inline void move(QWidget *w, QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    sendMouse(w, QEvent::MouseMove, p, m);
}

inline void release(QWidget *w, QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    sendMouse(w, QEvent::MouseButtonRelease, p, m);
}

// The pipette: a 40 x 40 picture whose hot spot is the tip at the lower left.
inline bool isPipette(const QCursor &cursor)
{
    return cursor.shape() == Qt::BitmapCursor && cursor.pixmap().size() == QSize(40, 40)
           && cursor.hotSpot() == QPoint(4, 37);
}

} // namespace tarvel_test

#endif

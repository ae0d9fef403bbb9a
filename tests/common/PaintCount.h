#ifndef TARVEL_TEST_PAINTCOUNT_H
#define TARVEL_TEST_PAINTCOUNT_H

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace tarvel_test {

// Counts the paint events a widget receives from its making on.
class PaintCount : public QObject
{
public:
    explicit PaintCount(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

} // namespace tarvel_test

#endif

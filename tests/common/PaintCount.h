#ifndef TARVEL_TEST_PAINTCOUNT_H
#define TARVEL_TEST_PAINTCOUNT_H

#include <QBackingStore>
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QPaintEvent>
#include <QVector>
#include <QWidget>

namespace tarvel_test {

// Counts the paint events a widget receives from its making on, and keeps
// the regions they paint.
class PaintCount : public QObject
{
public:
    explicit PaintCount(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;
    QVector<QRegion> regions;
    // The paints that painted into area (in the widget's coordinates).
    int paintsInto(const QRect &area) const
    {
        int n = 0;
        for (const QRegion &region : regions)
            n += region.intersects(area) ? 1 : 0;
        return n;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            regions << static_cast<QPaintEvent *>(event)->region();
        }
        return false;
    }
};

// What a shown window's backing store holds: the pixels the window system
// is given for it, whatever covers the window on the screen (null where the
// store is not an image).
inline QImage storedPixels(QWidget *window)
{
    QBackingStore *store = window->backingStore();
    QPaintDevice *device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return QImage();
    return static_cast<QImage *>(device)->copy();
}

} // namespace tarvel_test

#endif

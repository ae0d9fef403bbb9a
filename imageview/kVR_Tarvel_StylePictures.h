#ifndef KVR_TARVEL_STYLEPICTURES_H
#define KVR_TARVEL_STYLEPICTURES_H

#include <QString>

class QPainter;
class QSize;
class QStyle;
class QWidget;

// For widgets that draw what the style draws for them once per look into a
// picture kept in the pixmap cache, and copy it from there.

// A number of its own for each style object, for the keys of pictures a
// style drew: a style made where an earlier one was deleted shares no
// picture with it.
QString kVR_Tarvel_styleSerial(QStyle *style);

// Whether a picture of pixels (the widget's size at its ratio) can stand
// in for what the style draws for widget with painter. Drawn into a device
// of another ratio than the widget's own, or by a painter that scales
// (rendered into an image), the style draws there as it draws for that
// painter; a style sheet draws the widget by rules of its own; a picture
// larger than a fair share of the cache would push every other one out.
bool kVR_Tarvel_pictureFits(const QPainter &painter, const QWidget *widget, const QSize &pixels);

#endif

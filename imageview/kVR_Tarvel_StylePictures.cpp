/*
 * Helpers for widgets that cache what a style drew: a serial number for each style object, used in
 * cache keys, and a test of whether a cached picture may stand in for drawing with a given painter
 * and widget.
 */
#include "kVR_Tarvel_StylePictures.h"

#include <QPainter>
#include <QPixmapCache>
#include <QWidget>

#include <QStyle>
#include <QTransform>
#include <QVariant>

QString kVR_Tarvel_styleSerial(QStyle *style)
{
    static const char *const name = "tarvel-style-serial";
    static qulonglong next = 0;
    QVariant serial = style->property(name);
    // The first call for a style stores the next counter value on it as a dynamic property. Later
    // calls read that value back, so a style always keeps the same serial.
    if (!serial.isValid()) {
        serial = QVariant(++next);
        style->setProperty(name, serial);
    }
    return serial.toString();
}

bool kVR_Tarvel_pictureFits(const QPainter &painter, const QWidget *widget, const QSize &pixels)
{
    const qreal ratio = widget->devicePixelRatioF();
    const QTransform toDevice = painter.deviceTransform();
    // The device transform may only scale, and by exactly the widget's ratio on both axes. The
    // size test allows at most 4 bytes per pixel in a quarter of the cache limit, which is given
    // in kilobytes. Example: a limit of 10240 KB allows 2,621,440 bytes, that is 655,360 pixels.
    return toDevice.type() <= QTransform::TxScale && qFuzzyCompare(toDevice.m11(), ratio)
           && qFuzzyCompare(toDevice.m22(), ratio) && !widget->testAttribute(Qt::WA_StyleSheet)
           && !pixels.isEmpty()
           && qint64(pixels.width()) * pixels.height() * 4
                  <= qint64(QPixmapCache::cacheLimit()) * 1024 / 4;
}

/*
 * Gives each style object a serial of its own, kept on the style as a dynamic property and used to
 * key cached pictures.
 */
#include "kVR_Tarvel_StyleSerial.h"

#include <QStyle>
#include <QVariant>

QString kVR_Tarvel_styleSerial(QStyle *style)
{
    static const char *const name = "tarvel-rowbox-serial";
    static qulonglong next = 0;
    QVariant serial = style->property(name);
    if (!serial.isValid()) {
        serial = QVariant(++next);
        style->setProperty(name, serial);
    }
    return serial.toString();
}

#ifndef KVR_TARVEL_STYLESERIAL_H
#define KVR_TARVEL_STYLESERIAL_H

#include <QString>

class QStyle;

// A number of its own for each style object, for the keys of pictures a
// style drew: a style made where an earlier one was deleted shares no
// picture with it.
QString kVR_Tarvel_styleSerial(QStyle *style);

#endif

#ifndef KVR_TARVEL_XMLARRAYENTRY_H
#define KVR_TARVEL_XMLARRAYENTRY_H

// One entry of a stored array of the settings store, read or written only
// within the size the caller has established (see
// kVR_Tarvel_Xml::beginReadHeldArray and storedArraySize).

#include <QSettings>
#include <QString>

#include <utility>

// What read() gives inside entry index of array, or fallback when there is no
// such entry.
template <typename T, typename Read>
T kVR_Tarvel_readArrayEntry(QSettings *settings, const QString &array, int size, int index,
                            T fallback, Read read)
{
    T result = std::move(fallback);
    if (index >= 0 && index < size) {
        settings->beginReadArray(array);
        settings->setArrayIndex(index);
        result = read();
        settings->endArray();
    }
    return result;
}

// Runs write() inside entry index of array, keeping the array's size; nothing
// is written when there is no such entry.
template <typename Write>
void kVR_Tarvel_writeArrayEntryAt(QSettings *settings, const QString &array, int size, int index,
                                  Write write)
{
    settings->beginWriteArray(array, size);
    if (index >= 0 && index < size) {
        settings->setArrayIndex(index);
        write();
    }
    settings->endArray();
}

#endif

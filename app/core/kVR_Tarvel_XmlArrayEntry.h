#ifndef KVR_TARVEL_XMLARRAYENTRY_H
#define KVR_TARVEL_XMLARRAYENTRY_H

// One entry of a stored array of the settings store, read or written only
// among the entries the caller has established (see
// kVR_Tarvel_Xml::heldEntryNumbers and storedArraySize).

#include <QSettings>
#include <QString>
#include <QVector>

#include <utility>

// What read() gives inside the index-th held entry of array (numbers: the
// held entry numbers, increasing), or fallback when there is no such entry.
template <typename T, typename Read>
T kVR_Tarvel_readArrayEntry(QSettings *settings, const QString &array, const QVector<int> &numbers,
                            int index, T fallback, Read read)
{
    T result = std::move(fallback);
    if (index >= 0 && index < numbers.size()) {
        settings->beginReadArray(array);
        settings->setArrayIndex(numbers.at(index) - 1);
        result = read();
        settings->endArray();
    }
    return result;
}

// Runs read() inside each entry of array whose number is in numbers, in
// their order.
template <typename Read>
void kVR_Tarvel_readArrayEntries(QSettings *settings, const QString &array,
                                 const QVector<int> &numbers, Read read)
{
    settings->beginReadArray(array);
    for (int number : numbers) {
        settings->setArrayIndex(number - 1);
        read();
    }
    settings->endArray();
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

// Removes every key of the index-th held entry of array, keeping the array's
// stored size.
inline void kVR_Tarvel_removeArrayEntry(QSettings *settings, const QString &array, int size,
                                        const QVector<int> &numbers, int index)
{
    settings->beginWriteArray(array, size);
    if (index >= 0 && index < numbers.size()) {
        settings->setArrayIndex(numbers.at(index) - 1);
        settings->remove(QString());
    }
    settings->endArray();
}

#endif

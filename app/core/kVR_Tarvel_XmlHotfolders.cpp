// The stored hot folders of the settings store: the array hotfolderList, one
// entry per hot folder of the last run.

#include "kVR_Tarvel_Xml.h"
#include "kVR_Tarvel_XmlArrayEntry.h"

#include "imageview/kVR_Tarvel_ImageParameter.h"

#include <QMutexLocker>
#include <QSettings>

#include <utility>

namespace {

// Every accessor in this file passes this key to the shared array helpers, so counting, reading,
// removing and writing all address the same array, hotfolderList.
const QString hotfolderListKey()
{
    return QStringLiteral("/hotfolderList");
}

} // namespace

// The count is the number of entry numbers heldEntryNumbers gives for the array. Like every access
// here, it is taken under storeMutex.
int kVR_Tarvel_Xml::hotfolderCount() const
{
    QMutexLocker lock(&storeMutex);
    return heldEntryNumbers(hotfolderListKey()).size();
}

namespace {

// What read() gives for the index-th held entry of the array hotfolderList,
// or fallback when there is no such entry.
template <typename T, typename Read>
T readHotfolderEntry(QSettings *settings, const QVector<int> &numbers, int index, T fallback,
                     Read read)
{
    // Fixes the array key, so the callers below pass only the held numbers, the index, the
    // fallback and the reader.
    return kVR_Tarvel_readArrayEntry(settings, hotfolderListKey(), numbers, index,
                                     std::move(fallback), std::move(read));
}

} // namespace

// Gives an empty text both when index has no held entry and when the entry has no value under key.
// The lambda reads through the same settings object under the lock already held.
QString kVR_Tarvel_Xml::hotfolderStoredText(int index, const QString &key) const
{
    QMutexLocker lock(&storeMutex);
    return readHotfolderEntry(settings, heldEntryNumbers(hotfolderListKey()), index, QString(), [&] {
        return settings->value(key, QString()).toString();
    });
}

// These five readers differ only in the field name, which must match the name setHotfolder writes.
QString kVR_Tarvel_Xml::hotfolderName(int index) const
{
    return hotfolderStoredText(index, QStringLiteral("name"));
}

QString kVR_Tarvel_Xml::hotfolderInputFolderPath(int index) const
{
    return hotfolderStoredText(index, QStringLiteral("inputFolderPath"));
}

QString kVR_Tarvel_Xml::hotfolderProcessedFolderPath(int index) const
{
    return hotfolderStoredText(index, QStringLiteral("processedFolderPath"));
}

QString kVR_Tarvel_Xml::hotfolderDoneFolderPath(int index) const
{
    return hotfolderStoredText(index, QStringLiteral("doneFolderPath"));
}

QString kVR_Tarvel_Xml::hotfolderErrorFolderPath(int index) const
{
    return hotfolderStoredText(index, QStringLiteral("errorFolderPath"));
}

kVR_Tarvel_ImageParameter kVR_Tarvel_Xml::hotfolderImageParameter(int index) const
{
    // A default-constructed parameter comes back when index has no held entry. The lambda captures
    // this to reach readImageParameter.
    QMutexLocker lock(&storeMutex);
    return readHotfolderEntry(settings, heldEntryNumbers(hotfolderListKey()), index, kVR_Tarvel_ImageParameter(),
                              [this] { return readImageParameter(); });
}

void kVR_Tarvel_Xml::removeHotfolder(int index)
{
    QMutexLocker lock(&storeMutex);
    removeHeldEntry(hotfolderListKey(), index);
}

// Cached entry numbers are forgotten first, so a later count or read does not use the old
// numbering. The array is opened and closed at once, so only its size is recorded.
void kVR_Tarvel_Xml::setHotfolderCount(int count)
{
    QMutexLocker lock(&storeMutex);
    forgetEntryNumbers(hotfolderListKey());
    settings->beginWriteArray(hotfolderListKey(), count);
    settings->endArray();
}

void kVR_Tarvel_Xml::setHotfolder(int index, const kVR_Tarvel_ImageParameter &imageParameter,
                                  const QString &inputFolderPath,
                                  const QString &processedFolderPath,
                                  const QString &doneFolderPath, const QString &errorFolderPath,
                                  const QString &name)
{
    QMutexLocker lock(&storeMutex);
    // Forgotten for the same reason as in setHotfolderCount. storedArraySize is read before the
    // write and handed, with index, to kVR_Tarvel_writeArrayEntryAt; the lambda then writes the
    // five texts and the image parameter into that entry.
    forgetEntryNumbers(hotfolderListKey());
    kVR_Tarvel_writeArrayEntryAt(
        settings, hotfolderListKey(), storedArraySize(hotfolderListKey()), index, [&] {
            settings->setValue(QStringLiteral("inputFolderPath"), inputFolderPath);
            settings->setValue(QStringLiteral("processedFolderPath"), processedFolderPath);
            settings->setValue(QStringLiteral("doneFolderPath"), doneFolderPath);
            settings->setValue(QStringLiteral("errorFolderPath"), errorFolderPath);
            settings->setValue(QStringLiteral("name"), name);
            writeImageParameter(imageParameter);
        });
}

// The stored hot folders of the settings store: the array hotfolderList, one
// entry per hot folder of the last run.

#include "kVR_Tarvel_Xml.h"

#include "imageview/kVR_Tarvel_ImageParameter.h"

#include <QMutexLocker>
#include <QSettings>

#include <utility>

namespace {

const QString hotfolderListKey()
{
    return QStringLiteral("/hotfolderList");
}

} // namespace

int kVR_Tarvel_Xml::hotfolderCount() const
{
    QMutexLocker lock(&storeMutex);
    const int size = beginReadHeldArray(hotfolderListKey());
    settings->endArray();
    return size;
}

namespace {

// The text of key in entry index, empty when there is no such entry.
template <typename T, typename Read>
T readHotfolderEntry(QSettings *settings, int size, int index, T fallback, Read read)
{
    T result = std::move(fallback);
    if (index >= 0 && index < size) {
        settings->beginReadArray(hotfolderListKey());
        settings->setArrayIndex(index);
        result = read();
        settings->endArray();
    }
    return result;
}

} // namespace

QString kVR_Tarvel_Xml::hotfolderStoredText(int index, const QString &key) const
{
    QMutexLocker lock(&storeMutex);
    return readHotfolderEntry(settings, hotfolderCount(), index, QString(), [&] {
        return settings->value(key, QString()).toString();
    });
}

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
    QMutexLocker lock(&storeMutex);
    return readHotfolderEntry(settings, hotfolderCount(), index, kVR_Tarvel_ImageParameter(),
                              [this] { return readImageParameter(); });
}

void kVR_Tarvel_Xml::removeHotfolder(int index)
{
    QMutexLocker lock(&storeMutex);
    const int size = storedArraySize(hotfolderListKey());
    settings->beginWriteArray(hotfolderListKey(), size);
    if (index >= 0 && index < size) {
        settings->setArrayIndex(index);
        settings->remove(QString());
    }
    settings->endArray();
}

void kVR_Tarvel_Xml::setHotfolderCount(int count)
{
    QMutexLocker lock(&storeMutex);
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
    const int size = storedArraySize(hotfolderListKey());
    settings->beginWriteArray(hotfolderListKey(), size);
    if (index >= 0 && index < size) {
        settings->setArrayIndex(index);
        settings->setValue(QStringLiteral("inputFolderPath"), inputFolderPath);
        settings->setValue(QStringLiteral("processedFolderPath"), processedFolderPath);
        settings->setValue(QStringLiteral("doneFolderPath"), doneFolderPath);
        settings->setValue(QStringLiteral("errorFolderPath"), errorFolderPath);
        settings->setValue(QStringLiteral("name"), name);
        writeImageParameter(imageParameter);
    }
    settings->endArray();
}

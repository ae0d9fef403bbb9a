#include "kVR_Tarvel_CollectionXml.h"

#include "kVR_Tarvel_StoreFile.h"

#include <QMutexLocker>

kVR_Tarvel_CollectionXml::kVR_Tarvel_CollectionXml(const QString &fileName)
    : kVR_Tarvel_Xml(fileName)
{
    // A copy a run killed while storing the file left beside it goes.
    kVR_Tarvel_removeLeftCopy(fileName);
}

kVR_Tarvel_CollectionXml::~kVR_Tarvel_CollectionXml() = default;

void kVR_Tarvel_CollectionXml::clear()
{
    QMutexLocker lock(&storeMutex);
    settings->clear();
    forgetAllEntryNumbers();
}

QSettings::Status kVR_Tarvel_CollectionXml::status() const
{
    QMutexLocker lock(&storeMutex);
    return settings->status();
}

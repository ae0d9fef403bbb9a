#include "kVR_Tarvel_CollectionXml.h"

#include <QMutexLocker>

kVR_Tarvel_CollectionXml::kVR_Tarvel_CollectionXml(const QString &fileName)
    : kVR_Tarvel_Xml(fileName)
{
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

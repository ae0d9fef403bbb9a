#include "kVR_Tarvel_CollectionFiles.h"

#include <QCoreApplication>

namespace {
kVR_Tarvel_CollectionFiles *current = nullptr;

QString notAvailable()
{
    return QCoreApplication::translate("kVR_Tarvel_CollectionFiles", "not available yet",
                                       "Error message dialog text");
}
} // namespace

kVR_Tarvel_CollectionFiles::~kVR_Tarvel_CollectionFiles() = default;

bool kVR_Tarvel_CollectionFiles::write(const kVR_Tarvel_CollectionWindow &window,
                                       const QString &path, QString *errorText)
{
    // Seam: the collection-file format is written here once it exists.
    Q_UNUSED(window)
    Q_UNUSED(path)
    if (errorText)
        *errorText = notAvailable();
    return false;
}

bool kVR_Tarvel_CollectionFiles::read(const QString &path, kVR_Tarvel_CollectionWindow *window,
                                      QString *errorText)
{
    // Seam: the collection-file format is read here once it exists.
    Q_UNUSED(path)
    Q_UNUSED(window)
    if (errorText)
        *errorText = notAvailable();
    return false;
}

kVR_Tarvel_CollectionFiles *kVR_Tarvel_CollectionFiles::instance()
{
    static kVR_Tarvel_CollectionFiles defaultFiles;
    return current ? current : &defaultFiles;
}

void kVR_Tarvel_CollectionFiles::setInstance(kVR_Tarvel_CollectionFiles *files)
{
    current = files;
}

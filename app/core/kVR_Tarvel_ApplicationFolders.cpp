// The folder, name and default-profile functions of the application object.

#include "kVR_Tarvel_Application.h"

#include "kVR_Tarvel_Settings.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

namespace {

constexpr std::uint32_t sigCmyk = 0x434D594Bu; // 'CMYK'
constexpr std::uint32_t sigLab = 0x4C616220u;  // 'Lab '
constexpr std::uint32_t sigRgb = 0x52474220u;  // 'RGB '

// Only the first location counts, and an empty string comes back when the platform reports none; a
// caller appending "/images" then gets just "/images".
QString firstLocation(QStandardPaths::StandardLocation kind)
{
    const QStringList locations = QStandardPaths::standardLocations(kind);
    return locations.isEmpty() ? QString() : locations.first();
}

// One mutex guards both the cached path and its flag, so a read and a recompute on different
// threads never interleave.
QMutex appLocalDataMutex;
QString appLocalData;
// False until the first call of appLocalDataPath or cacheAppLocalDataPath; afterwards only
// cacheAppLocalDataPath changes the cached value.
bool appLocalDataKnown = false;

} // namespace

QString kVR_Tarvel_Application::vendorName()
{
    return QStringLiteral("Corvane");
}

QString kVR_Tarvel_Application::productName()
{
    return QStringLiteral("tarvel");
}

QString kVR_Tarvel_Application::appLocalDataPath()
{
    // The lock is held over the lookup too, so two first callers compute and store the path once.
    QMutexLocker lock(&appLocalDataMutex);
    if (!appLocalDataKnown) {
        appLocalData = firstLocation(QStandardPaths::AppLocalDataLocation);
        appLocalDataKnown = true;
    }
    return appLocalData;
}

void kVR_Tarvel_Application::cacheAppLocalDataPath()
{
    // Looked up outside the lock, which then covers only the store; every folder built on
    // appLocalDataPath follows the names current at this call.
    const QString path = firstLocation(QStandardPaths::AppLocalDataLocation);
    QMutexLocker lock(&appLocalDataMutex);
    appLocalData = path;
    appLocalDataKnown = true;
}

QString kVR_Tarvel_Application::collectionsPath()
{
    return appLocalDataPath() + QStringLiteral("/collections");
}

QString kVR_Tarvel_Application::curvesPath()
{
    return appLocalDataPath() + QStringLiteral("/curves");
}

QString kVR_Tarvel_Application::cgatsFilesPath()
{
    return appLocalDataPath() + QStringLiteral("/CGATS files");
}

QString kVR_Tarvel_Application::imagesPath()
{
    return appLocalDataPath() + QStringLiteral("/images");
}

QString kVR_Tarvel_Application::rawConvCachePath()
{
    return appLocalDataPath() + QStringLiteral("/rawConvCache");
}

QString kVR_Tarvel_Application::spotListsPath()
{
    return appLocalDataPath() + QStringLiteral("/spotLists");
}

QString kVR_Tarvel_Application::spotListPath(const QString &name)
{
    // An empty name gives an empty path rather than the folder itself: "" gives "", "a" gives the
    // spot-list folder + "/a".
    if (name.isEmpty())
        return QString();
    return spotListsPath() + QLatin1Char('/') + name;
}

QString kVR_Tarvel_Application::resourcesPath()
{
    // Relative to the executable's folder, not to the working directory.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Resources");
}

QString kVR_Tarvel_Application::defaultSpotListName()
{
    return QStringLiteral("Spots.CIE");
}

QString kVR_Tarvel_Application::defaultSpotListPath()
{
    return resourcesPath() + QLatin1Char('/') + defaultSpotListName();
}

QString kVR_Tarvel_Application::spectralProfileName()
{
    return QStringLiteral("RDS.icc");
}

QString kVR_Tarvel_Application::spectralProfilePath()
{
    const QString stored = kVR_Tarvel_Settings::instance()->spectralProfilePath();
    // A stored path wins whenever it is non-empty, whether or not the file exists.
    if (!stored.isEmpty())
        return stored;
    return resourcesPath() + QLatin1Char('/') + spectralProfileName();
}

QString kVR_Tarvel_Application::builtInProfileName(std::uint32_t colorSpace)
{
    switch (colorSpace) {
    case sigCmyk:
        return QStringLiteral("ISOcoated_v2_cor.ICC");
    case sigLab:
        return QStringLiteral("Generic_Lab_Profile.icc");
    case sigRgb:
        return QStringLiteral("AdobeRGB1998.icc");
    default:
        return QString();
    }
}

QString kVR_Tarvel_Application::defaultProfilePath(std::uint32_t colorSpace, bool builtInOnly)
{
    QString result;
    // With builtInOnly the settings are never read, so only the built-in file name below can give
    // a result.
    if (!builtInOnly) {
        kVR_Tarvel_Settings *settings = kVR_Tarvel_Settings::instance();
        switch (colorSpace) {
        case sigCmyk:
            result = settings->defaultCMYKProfilePath();
            break;
        case sigLab:
            result = settings->defaultLabProfilePath();
            break;
        case sigRgb:
            result = settings->defaultRGBProfilePath();
            break;
        default:
            break;
        }
    }
    const QString builtIn = builtInProfileName(colorSpace);
    // Example: 'RGB ' with no stored path gives Resources + "/AdobeRGB1998.icc"; a stored path
    // comes back unchanged; a colour space without a built-in name stays empty.
    if (result.isEmpty() && !builtIn.isEmpty())
        result = resourcesPath() + QLatin1Char('/') + builtIn;
    return result;
}

QString kVR_Tarvel_Application::homePath()
{
    return firstLocation(QStandardPaths::HomeLocation);
}

QString kVR_Tarvel_Application::publicDocumentsPath()
{
    return firstLocation(QStandardPaths::GenericDataLocation);
}

QString kVR_Tarvel_Application::vendorDocumentsPath()
{
    // Without a generic data location this path begins directly with "/" followed by the vendor
    // name.
    return publicDocumentsPath() + QLatin1Char('/') + vendorName();
}

QString kVR_Tarvel_Application::illuminantsPath()
{
    return vendorDocumentsPath() + QStringLiteral("/illuminants");
}

QString kVR_Tarvel_Application::desktopPath()
{
    return firstLocation(QStandardPaths::DesktopLocation);
}

QString kVR_Tarvel_Application::picturesPath()
{
    return firstLocation(QStandardPaths::PicturesLocation);
}

QString kVR_Tarvel_Application::tempPath()
{
    return firstLocation(QStandardPaths::TempLocation);
}

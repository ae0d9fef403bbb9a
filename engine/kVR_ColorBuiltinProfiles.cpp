#include "kVR_ColorBuiltinProfiles.h"

#include <QFile>

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace. The engine is a static
// library, so the resource's own initialiser would be dropped by the linker;
// this reference keeps it and registers it.
static void registerResources()
{
    Q_INIT_RESOURCE(kVR_ColorBuiltinProfiles);
}

namespace {

const char *const kNames[kVR_Color_builtinProfileCount] = {
    "Generic Lab Profile.icc",
    "Generic XYZ Profile.icc",
    "AdobeRGB1998.icc",
    "sRGB Profile.icc",
    "VelmiraRGB.icc",
};

} // namespace

void kVR_Color_registerBuiltinProfiles()
{
    static std::once_flag once;
    std::call_once(once, registerResources);
}

QString kVR_Color_builtinProfilePath(int index)
{
    QString path = QString::fromLatin1(kVR_Color_builtinProfilePrefix);
    if (index >= 0 && index < kVR_Color_builtinProfileCount)
        path += QString::fromLatin1(kNames[index]);
    return path;
}

QByteArray kVR_Color_readBuiltinResource(const QString &path)
{
    if (!path.startsWith(QLatin1String(kVR_Color_builtinProfilePrefix), Qt::CaseSensitive))
        return QByteArray();
    kVR_Color_registerBuiltinProfiles();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QByteArray kVR_Color_builtinProfileData(int index)
{
    if (index < 0 || index >= kVR_Color_builtinProfileCount)
        return QByteArray();
    return kVR_Color_readBuiltinResource(kVR_Color_builtinProfilePath(index));
}

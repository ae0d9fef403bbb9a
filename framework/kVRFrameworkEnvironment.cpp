#include "kVRFrameworkEnvironment.h"

#include "kVRStyleDocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QSettings>

namespace kVRFrameworkEnv {

QString systemLanguage()
{
    return QLocale::system().name().left(2);
}

QString programFolder(const QString &given)
{
    const QString folder = given.isEmpty() ? QCoreApplication::applicationDirPath()
                                           : kVRStyle::toSlashes(given);
    return QDir(folder).absolutePath();
}

bool storedLanguage(const QSettings &store, QString *language)
{
    for (const char *key : {"language", "languageCode"}) {
        const QString name = QString::fromLatin1(key);
        if (store.contains(name)) {
            *language = store.value(name).toString();
            return true;
        }
    }
    return false;
}

} // namespace kVRFrameworkEnv

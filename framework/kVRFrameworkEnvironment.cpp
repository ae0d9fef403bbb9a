#include "kVRFrameworkEnvironment.h"

#include "kVRStyleDocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>

#include <sys/stat.h>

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

bool storeIsOpenable(const QString &organisation, const QString &application)
{
    const QString user =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/');
    QStringList files;
    if (!application.isEmpty()) {
        const QString file =
            user + organisation + QLatin1Char('/') + application + QStringLiteral(".conf");
        files << file << file + QStringLiteral(".lock");
    }
    files << user + organisation + QStringLiteral(".conf");
    for (const QString &file : files) {
        struct stat st;
        if (::stat(QFile::encodeName(file).constData(), &st) == 0 && !S_ISREG(st.st_mode))
            return false;
    }
    return true;
}

} // namespace kVRFrameworkEnv

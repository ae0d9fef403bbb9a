/*
 * Works out where the program lives, which language the system uses and which language the user's
 * native settings store names, without opening that store through the settings library.
 * storedLanguage reads the store's files directly. storeIsOpenable uses only stat to check whether
 * the library could open them without blocking. Both build the same user paths under the generic
 * config folder.
 */
#include "kVRFrameworkEnvironment.h"

#include "kVRStyleDocument.h"

#include "engine/kVR_ColorIniText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMap>
#include <QVariant>
#include <QStandardPaths>

#include <sys/stat.h>

namespace kVRFrameworkEnv {

QString systemLanguage()
{
    return QLocale::system().name().left(2);
}

QString programFolder(const QString &given)
{
    // A relative path resolves against the current working directory, so "bin\app" run from
    // /home/u gives /home/u/bin/app.
    const QString folder = given.isEmpty() ? QCoreApplication::applicationDirPath()
                                           : kVRStyle::toSlashes(given);
    return QDir(folder).absolutePath();
}

namespace {

// The user's files of the native store of organisation and application, in
// the order the settings library reads them.
QStringList nativeStoreFiles(const QString &organisation, const QString &application)
{
    const QString user =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/');
    QStringList files;
    // With an empty application only the organisation's file is looked at; otherwise the
    // application's file comes first, as in ~/.config/Org/App.conf before ~/.config/Org.conf.
    if (!application.isEmpty())
        files << user + organisation + QLatin1Char('/') + application + QStringLiteral(".conf");
    files << user + organisation + QStringLiteral(".conf");
    return files;
}

// A settings file larger than this is no settings file to take a language
// from.
const qint64 maxStoreBytes = 64 * 1024 * 1024;

} // namespace

bool storedLanguage(const QString &organisation, const QString &application, QString *language)
{
    for (const QString &file : nativeStoreFiles(organisation, application)) {
        QMap<QString, QVariant> store;
        // A file the reader rejects is skipped and the next one is tried, so no failure stops the
        // search.
        if (!kVR_Color_readIniFile(file, maxStoreBytes, &store))
            continue;
        // The first file holding either key wins, so an application file with only languageCode
        // beats an organisation file with language.
        for (const char *key : {"language", "languageCode"}) {
            const auto found = store.constFind(QString::fromLatin1(key));
            if (found != store.constEnd()) {
                *language = found.value().toString();
                return true;
            }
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
        // A path that does not exist fails stat and so counts as openable; only an existing entry
        // that is not a regular file blocks.
        if (::stat(QFile::encodeName(file).constData(), &st) == 0 && !S_ISREG(st.st_mode))
            return false;
    }
    return true;
}

} // namespace kVRFrameworkEnv

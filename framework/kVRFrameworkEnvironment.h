#ifndef KVRFRAMEWORKENVIRONMENT_H
#define KVRFRAMEWORKENVIRONMENT_H

#include <QString>

// What the framework takes from its surroundings: the program's folder, the
// system language and the language a settings store names.
namespace kVRFrameworkEnv {

// The first two characters of the system locale's name ("de" of "de_DE").
QString systemLanguage();

// The absolute path of the given folder (backslashes read as "/"); for an
// empty text, of the folder of the running program.
QString programFolder(const QString &given);

// The "language", else the "languageCode" of the user's native settings
// store of organisation and application (its file, then the organisation's).
// A key that is present counts even when its text is empty. False when the
// store holds neither. The files are only read (never through an object
// that could write them back), and only when they are regular files.
bool storedLanguage(const QString &organisation, const QString &application,
                    QString *language);

// Whether the user's native settings store of organisation and application
// may be opened: false when its file, its lock or the organisation's file
// exists and is not a regular file (a FIFO or a device would keep the
// settings library waiting in open() for ever). Looked at without opening.
bool storeIsOpenable(const QString &organisation, const QString &application);

} // namespace kVRFrameworkEnv

#endif

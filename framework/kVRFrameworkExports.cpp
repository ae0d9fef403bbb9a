/*
 * Wraps the process-wide framework in functions with C linkage. Each one looks up
 * kVRFramework::instance(), then does nothing or returns an empty text when there is none, and
 * converts texts between UTF-8 and QString. Each text result is copied into a static buffer owned
 * by the function that returns it, so results of different functions never overwrite each other.
 */
#include "kVRFrameworkExports.h"

#include "kVRFramework.h"

#include <QByteArray>
#include <QDir>

namespace {

const char kEmptyText[] = "";

QString fromC(const char *text)
{
    // A null pointer becomes an empty QString, so C callers may pass NULL for any text.
    return text ? QString::fromUtf8(text) : QString();
}

// Keeps a function's result in that function's own buffer, which the next
// call of the same function replaces.
const char *keep(QByteArray &buffer, const QString &text)
{
    // Assigning replaces the buffer's previous bytes, which is what ends the validity of the
    // pointer handed out by the previous call.
    buffer = text.toUtf8();
    return buffer.constData();
}

} // namespace

extern "C" {

void kVR_aboutPanel(const char *libraryVersion)
{
    // A null parent gives the panel no owner window.
    if (kVRFramework *framework = kVRFramework::instance())
        framework->aboutPanel(nullptr, fromC(libraryVersion));
}

void kVR_showSupport(const char *libraryVersion)
{
    if (kVRFramework *framework = kVRFramework::instance())
        framework->supportPanel(nullptr, fromC(libraryVersion));
}

void kVR_showHelp(void)
{
    if (kVRFramework *framework = kVRFramework::instance())
        framework->showHelp();
}

void kVR_splashPanel(void)
{
    if (kVRFramework *framework = kVRFramework::instance())
        framework->splashPanel();
}

void kVR_searchUpdate(void)
{
    // true selects the manual, visible check rather than the automatic one.
    if (kVRFramework *framework = kVRFramework::instance())
        framework->searchUpdate(nullptr, true);
}

const char *kVR_findStyleElement(const char *tag)
{
    static QByteArray result;
    kVRFramework *framework = kVRFramework::instance();
    if (!framework)
        return kEmptyText;
    return keep(result, framework->findStyleElement(fromC(tag)));
}

const char *kVR_findCustomElement(const char *fileName, const char *tag)
{
    static QByteArray result;
    kVRFramework *framework = kVRFramework::instance();
    if (!framework)
        return kEmptyText;
    // The C arguments come as file then tag; the member takes tag then file.
    return keep(result, framework->findCustomElement(fromC(tag), fromC(fileName)));
}

const char *kVR_getAppContentPath(void)
{
    static QByteArray result;
    kVRFramework *framework = kVRFramework::instance();
    if (!framework)
        return kEmptyText;
    // Only here is the path turned into native separators; the framework keeps "/" itself.
    return keep(result, QDir::toNativeSeparators(framework->applicationFolder()));
}

const char *kVR_getPrefsPath(void)
{
    static QByteArray result;
    kVRFramework *framework = kVRFramework::instance();
    if (!framework)
        return kEmptyText;
    return keep(result, QDir::toNativeSeparators(framework->preferencesFolder()));
}

const char *kVR_getPrefsValue(const char *key, bool frameworkScope)
{
    static QByteArray result;
    kVRFramework *framework = kVRFramework::instance();
    if (!framework)
        return kEmptyText;
    return keep(result, framework->prefsValue(fromC(key), frameworkScope));
}

void kVR_setPrefsValue(const char *key, const char *value, bool frameworkScope)
{
    if (kVRFramework *framework = kVRFramework::instance())
        framework->setPrefsValue(fromC(key), fromC(value), frameworkScope);
}

} // extern "C"

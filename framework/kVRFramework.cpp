#include "kVRFramework.h"

namespace {

kVRFramework *theFramework = nullptr;

} // namespace

kVRFramework::kVRFramework()
    : QObject(nullptr)
{
}

kVRFramework *kVRFramework::instance()
{
    if (!theFramework)
        theFramework = new kVRFramework;
    return theFramework;
}

// The information panels and the update check are not built yet: the calls
// below keep the library version the panels will show and otherwise do
// nothing (no window opens, nothing is checked).

void kVRFramework::aboutPanel(QWidget *parent, const QString &libraryVersion)
{
    Q_UNUSED(parent)
    setLibraryVersion(libraryVersion.isEmpty() ? findStyleElement(QStringLiteral("libversion"))
                                               : libraryVersion);
    // TODO: the about dialog.
}

void kVRFramework::supportPanel(QWidget *parent, const QString &libraryVersion)
{
    Q_UNUSED(parent)
    QString version = libraryVersion;
    if (version.isEmpty())
        version = findStyleElement(QStringLiteral("libversion"));
    if (version.isEmpty())
        version = QStringLiteral("N/A");
    setLibraryVersion(version);
    // TODO: the support dialog.
}

void kVRFramework::splashPanel()
{
    // TODO: the splash picture and the automatic update check.
}

void kVRFramework::showHelp()
{
    // TODO: the manual.
}

void kVRFramework::searchUpdate(QWidget *parent, bool manual)
{
    Q_UNUSED(parent)
    Q_UNUSED(manual)
    // TODO: the update dialog.
}

/*
 * Gives the single framework object its public entry points. Each panel and the update check is
 * forwarded to kVRPanels with the object itself as framework.
 */
#include "kVRFramework.h"

#include "kVRFrameworkPanels.h"

namespace {

kVRFramework *theFramework = nullptr;

} // namespace

kVRFramework::kVRFramework()
    : QObject(nullptr)
{
}

kVRFramework *kVRFramework::instance()
{
    // Created on the first call and never deleted.
    if (!theFramework)
        theFramework = new kVRFramework;
    return theFramework;
}

void kVRFramework::aboutPanel(QWidget *parent, const QString &libraryVersion)
{
    kVRPanels::aboutPanel(*this, parent, libraryVersion);
}

void kVRFramework::supportPanel(QWidget *parent, const QString &libraryVersion)
{
    kVRPanels::supportPanel(*this, parent, libraryVersion);
}

void kVRFramework::splashPanel()
{
    kVRPanels::splashPanel(*this);
}

void kVRFramework::showHelp()
{
    kVRPanels::showHelp(*this);
}

void kVRFramework::searchUpdate(QWidget *parent, bool manual)
{
    kVRPanels::searchUpdate(*this, parent, manual);
}

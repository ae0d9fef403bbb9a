// The program entry.

#include "kVR_Tarvel_AutomationHook.h"
#include "kVR_Tarvel_MainApplication.h"

#include "engine/kVR_ColorBackendEntryPoints.h"
#include "framework/kVRFramework.h"

#include <QStringList>

int main(int argc, char **argv)
{
    kVR_Color_setReadOnly(1);
    {
        // Asked once at start; the answer is not used.
        QStringList ids;
        QStringList names;
        kVR_Color_installedCmms(&ids, &names);
    }

    int result = 0;
    {
        kVR_Tarvel_MainApplication app(argc, argv);
        // Names the application after the product description and installs
        // the framework's translators before the event loop runs.
        kVRFramework::instance();
        kVR_Tarvel_AutomationHook::installFromEnvironment();
        result = app.exec();
    }
    return result;
}

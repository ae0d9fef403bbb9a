// Test entry for the image-view parts that listen to the application object:
// the process's one QApplication is a kVR_Tarvel_Application.
#include "app/core/kVR_Tarvel_Application.h"
#include "common/IsolatedHome.h"

#include "common/SessionBusIsolation.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    isolateFromSessionBus();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    kVR_Tarvel_Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

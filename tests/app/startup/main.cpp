// Test entry for the program's start-up: no application object exists
// between the tests; each test constructs the program's own. The tests run in
// a private home and with a German system locale.
#include "common/IsolatedHome.h"

#include <QByteArray>
#include <QtGlobal>

#include "common/SessionBusIsolation.h"

#include <gtest/gtest.h>

// The program killed by the test of stored changes runs as this executable
// started again with the child's environment.
int runStoredChangesChild(int argc, char **argv);

int main(int argc, char **argv)
{
    isolateFromSessionBus();
    // The system locale the first start takes its language from.
    qputenv("LANG", "de_DE.UTF-8");
    qputenv("LC_ALL", "de_DE.UTF-8");
    qunsetenv("LC_MESSAGES");
    qunsetenv("LANGUAGE");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsSet("TARVEL_TEST_STORED_CHANGES_CHILD"))
        return runStoredChangesChild(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// Test entry for the dialogs that call on the application object: the
// process's QApplication is a kVR_Tarvel_Application that counts the calls.
#include "CountingApplication.h"

#include "common/SessionBusIsolation.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    isolateFromSessionBus();
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    CountingApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

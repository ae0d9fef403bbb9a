// Test entry for tests that make widgets: a QApplication exists for the whole
// run. The suite runs under xvfb-run; tests without OpenGL may also run with
// QT_QPA_PLATFORM=offscreen. Listing the tests needs no window system.
#include <QApplication>
#include <gtest/gtest.h>

#include "SessionBusIsolation.h"


int main(int argc, char **argv)
{
    isolateFromSessionBus();
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

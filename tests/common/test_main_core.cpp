// Test entry for tests that need no window system: a QCoreApplication exists
// for the whole run so that Qt's file, settings and event APIs work.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "SessionBusIsolation.h"

int main(int argc, char **argv)
{
    isolateFromSessionBus();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

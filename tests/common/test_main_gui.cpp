// Test entry for tests that make widgets: a QApplication exists for the whole
// run. The suite runs under xvfb-run; tests without OpenGL may also run with
// QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

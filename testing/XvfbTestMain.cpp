// Test entry point for tests of real X11 windows: an X server without a
// screen (Xvfb) for the whole run, and the Qt application on it.
#include "testing/TestProcess.h"
#include "testing/VirtualDisplay.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        testing_support::prepareTestProcess();
        QApplication app(argc, argv);
        return RUN_ALL_TESTS();
    }
    testing_support::VirtualDisplay display(QSize(1600, 1000));
    if (!display.isRunning()) {
        std::fprintf(stderr, "%s\n", qPrintable(display.problem()));
        return 1;
    }
    qputenv("DISPLAY", display.name().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    testing_support::prepareTestProcess();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

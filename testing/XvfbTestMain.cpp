// Test entry point for tests of real X11 windows: an X server without a
// screen (Xvfb) for the whole run, and the Qt application on it.
#include "testing/TestProcess.h"
#include "testing/VirtualDisplay.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        testing_support::prepareTestProcess();
        QApplication app(argc, argv);
        return testing_support::finishTestProcess(RUN_ALL_TESTS());
    }
    if (!testing_support::runEarlySteps())
        return 1;
    const testing_support::VirtualDisplay display(QSize(1600, 1000));
    if (!display.useForThisProcess())
        return 1;
    testing_support::prepareTestProcess();
    QApplication app(argc, argv);
    return testing_support::finishTestProcess(RUN_ALL_TESTS());
}

// Test entry point: GoogleTest with the Qt application object alive, so that
// the main queue, timers and sockets work as they do in the programs.
#include "testing/TestProcess.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing_support::prepareTestProcess();
    ::testing::InitGoogleTest(&argc, argv);
    if (!GTEST_FLAG_GET(list_tests) && !testing_support::runEarlySteps())
        return 1;
    QCoreApplication app(argc, argv);
    return testing_support::finishTestProcess(RUN_ALL_TESTS());
}

// Test entry point for tests that create widgets: GoogleTest with a
// QApplication alive, on the offscreen platform unless one is chosen.
#include "platform/ui/Accessibility.h"
#include "platform/ui/Mnemonics.h"
#include "platform/ui/ReturnKey.h"
#include "testing/TestProcess.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing_support::prepareTestProcess();
    ::testing::InitGoogleTest(&argc, argv);
    if (!GTEST_FLAG_GET(list_tests) && !testing_support::runEarlySteps())
        return 1;
    QApplication app(argc, argv);
    // The letters of the menus show as the application shows them.
    platform::ui::underlineMnemonicsWhileAltIsHeld();
    // Return presses buttons as it does in the application.
    platform::ui::pressButtonsWithReturn();
    // Icon-only buttons are named as the application names them.
    platform::Accessibility::nameIconOnlyButtonsByTheirToolTips();
    return testing_support::finishTestProcess(RUN_ALL_TESTS());
}

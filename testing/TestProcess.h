#pragma once

// What every test process sets up before GoogleTest and the Qt application
// object, and waits for at its end (TestMain.cpp, GuiTestMain.cpp, XvfbTestMain.cpp).

#include "platform/Queue.h"

#include <QByteArray>
#include <QtGlobal>

#include <chrono>

#include <openssl/crypto.h>

namespace testing_support {

inline void prepareTestProcess() {
    // OpenSSL tears its state down when the process exits, also that of network
    // threads that are still ending then; tests keep it to the end instead, so
    // that the leak checker does not take what that teardown races for leaks.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    // Widgets and images run without a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Ends the process with the stacks of its threads when it has not ended a
// minute from now.
void watchTheEnd();

// What a test program must do before any thread starts (entering namespaces
// of its own, say): registered by a static object of its tests, and run by
// the main once the test flags are read, unless the tests are only listed.
// A step that fails ends the program.
using EarlyStep = bool (*)();
bool registerEarlyStep(EarlyStep step);
bool runEarlySteps();

// The tests' result once no queue runs work any more: work that a test left
// running or queued must not meet the process's statics being destroyed. A
// process that hangs on its way out shows where instead of running into the
// test's time-out.
inline int finishTestProcess(int result) {
    platform::Queue::endWorkBeforeExit(std::chrono::seconds(10));
    watchTheEnd();
    return result;
}

} // namespace testing_support

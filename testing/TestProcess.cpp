#include "testing/TestProcess.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

namespace {

std::vector<EarlyStep>& earlySteps() {
    static std::vector<EarlyStep> steps;
    return steps;
}

// How long a test process may take to end once its tests have finished.
constexpr auto EndingLimit = std::chrono::seconds(60);

// Writes without allocating: the forked child may use it too.
void say(std::string_view text) {
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written <= 0)
            return;
        data += written;
        left -= size_t(written);
    }
}

} // namespace

void watchTheEnd() {
    // Everything is prepared now: when the watch fires, the process may be
    // stuck in the middle of destroying its statics.
    const std::string pid = std::to_string(::getpid());
    const std::string notice = "Test process " + pid + " has not ended " + std::to_string(EndingLimit.count()) +
                               " s after its tests; the stacks of its threads follow.\n";
    std::thread([pid, notice] {
        std::this_thread::sleep_for(EndingLimit);
        say(notice);
        // gdb runs as our child: let it attach to its parent.
        ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
        const pid_t debugger = ::fork();
        if (debugger == 0) {
            ::dup2(STDERR_FILENO, STDOUT_FILENO);
            ::execlp("gdb", "gdb", "-p", pid.c_str(), "-batch", "-nx", "-ex", "thread apply all bt", nullptr);
            say("gdb could not be started.\n");
            ::_exit(127);
        }
        if (debugger > 0)
            ::waitpid(debugger, nullptr, 0);
        std::abort();
    }).detach();
}

bool registerEarlyStep(EarlyStep step) {
    earlySteps().push_back(step);
    return true;
}

bool runEarlySteps() {
    for (const EarlyStep step : earlySteps())
        if (!step())
            return false;
    return true;
}

} // namespace testing_support

#pragma once

// The running application as a whole: ending it.

#include <functional>

namespace platform {

class Application {
public:
    // Ends the application: quits the main event loop, from the main queue.
    static void terminate();
    // Tests: what terminate does instead; nullptr restores quitting.
    static void setTerminateHandlerForTesting(std::function<void()> handler);

private:
    Application() = delete;
};

} // namespace platform

#pragma once

// The running application as a whole: ending it.
//
// terminate() runs the termination sequence on the main queue: the
// application's should-terminate handler answers Now (the will-terminate
// handler runs and the main event loop quits), Cancel (nothing happens) or
// Later (the application quits once replyToApplicationShouldTerminate(true)
// comes; false keeps it running). A terminate() while a Later answer waits
// does nothing. Without a should-terminate handler the answer is Now.

#include <functional>

namespace platform {

class Application {
public:
    enum class TerminateReply { Cancel = 0, Now = 1, Later = 2 };

    // Ends the application: runs the termination sequence on the main queue.
    static void terminate();
    // Completes a Later answer. Any thread.
    static void replyToApplicationShouldTerminate(bool shouldTerminate);
    // The application's answers; nullptr removes them. Called on the main queue.
    static void setShouldTerminateHandler(std::function<TerminateReply()> handler);
    static void setWillTerminateHandler(std::function<void()> handler);
    // Tests: what terminate does instead of the whole sequence; nullptr
    // restores it.
    static void setTerminateHandlerForTesting(std::function<void()> handler);

private:
    Application() = delete;
};

} // namespace platform

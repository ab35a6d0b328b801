#pragma once

// The request window's console segment: the container with the case-id
// panel on the left and the console request controller on the right.

#include <memory>

namespace tessera {

class ConsoleApplication;

class OutpostConsoleContainer {
public:
    // Makes the request windows show the console request, whose panels ask
    // the application what they need.
    static void install(std::shared_ptr<const ConsoleApplication> application);
};

} // namespace tessera

#pragma once

// The request window's console segment: the container with the case-id
// panel on the left and the console request controller on the right.

namespace tessera {

class OutpostConsoleContainer {
public:
    // Makes the request windows show the console request.
    static void install();
};

} // namespace tessera

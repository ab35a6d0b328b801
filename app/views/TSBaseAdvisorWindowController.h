#pragma once

// The base of the advisor and request window controllers that the main view
// controller lists.

namespace tessera {

class TSBaseAdvisorWindowController {
public:
    virtual ~TSBaseAdvisorWindowController() = default;
};

} // namespace tessera

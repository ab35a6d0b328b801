#pragma once

// The controller of one advisor window, the multi-session window in which the
// advisor sees customers' screens.

#include "app/views/TSBaseAdvisorWindowController.h"

#include <QString>

namespace tessera {

class TSSAdvisorWindowController : public TSBaseAdvisorWindowController {
public:
    explicit TSSAdvisorWindowController(QString windowID);
    ~TSSAdvisorWindowController() override;

    // The window's identifier: the key of its entry in the advisor session's
    // "WindowList".
    QString windowID() const;

private:
    QString windowID_;
};

} // namespace tessera

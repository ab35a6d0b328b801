#pragma once

// What a session tab asks of the advisor window that owns it: to invite the
// customer again, to hear of a state change, to end the sheet about the host's
// case, and the window's masking of the tab's session.

#include "platform/Error.h"

#include <functional>
#include <memory>

namespace tessera {

class TSScreenSharingSession;
class TSSAdvisorViewController;

class TSSessionViewControllerDelegate {
public:
    virtual ~TSSessionViewControllerDelegate() = default;

    // The tab invites its customer again; the outcome goes to the block.
    virtual void sessionViewControllerDidReturnError(const std::shared_ptr<TSSAdvisorViewController>& tab,
                                                     const platform::OptionalError& error,
                                                     std::function<void(const platform::OptionalError&)> block) = 0;
    virtual void sessionViewcontrollerDidChangeState(const std::shared_ptr<TSSAdvisorViewController>& tab, int state) = 0;
    // Ends the sheet asking to update the host's case, when it is shown.
    virtual void dismissUpdateQuilletSheet() = 0;

    // The masking of the tab's session: the mask back to its start, the
    // pause timer, the overlay's timer.
    virtual void resetOCRMaskForSession(const std::shared_ptr<TSScreenSharingSession>& session) = 0;
    virtual void setIsPauseTimerRunning(bool running) = 0;
    virtual void stopOverlayTimerForSession(const std::shared_ptr<TSScreenSharingSession>& session) = 0;
};

} // namespace tessera

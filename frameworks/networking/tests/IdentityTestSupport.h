#pragma once

// What the tests of the identity sign-in and of the identity-messaging stand-in
// share.

#include "Waiting.h"

#include "LTAutoLoginController.h"
#include "LTAutoLoginControllerDelegate.h"
#include "platform/IdentityMessaging.h"

namespace lintel_test {

inline const QString ScreenSharing = platform::IdentityMessaging::ScreenSharingServiceName;
inline const QString Tessera = LTAutoLoginController::TesseraServiceName;

// Records the sign-in states that the controller reports.
class StateRecorder final : public LTAutoLoginControllerDelegate {
public:
    void autoLoginState(int state) override { states.append(state); }
    Recorded<int> states;
};

} // namespace lintel_test

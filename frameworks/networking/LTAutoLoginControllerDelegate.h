#pragma once

// Told of the progress of an automatic sign-in and of account changes.
class LTAutoLoginControllerDelegate {
public:
    // Values of autoLoginState.
    static constexpr int StateStarted = 1;
    static constexpr int StateSignedIn = 2;
    static constexpr int StateFailed = 3;
    static constexpr int StateAccountChanged = 4;

    virtual ~LTAutoLoginControllerDelegate() = default;
    virtual void autoLoginState(int state) = 0;
};

#pragma once

// The progress states of a diagnostics run as the session manager reports them
// to its window, and the four stages of a session.

#include <QString>

#include <optional>

namespace tessera {

// The raw value equals the state's number for 0 to 10.
enum class NativeBridgeState : int {
    notStarted = 0,
    sendingNotification = 1,
    notificationSuccess = 2,
    notificationFailed = 3,
    inviteAccepted = 4,
    inviteDeclined = 5,
    inviteTimedOut = 6,
    diagnosticsStarted = 7,
    termsTimedOut = 8,
    diagnosticsCompleted = 9,
    diagnosticsFailed = 10,
    badRequest = 400,
    notFound = 404,
    internalServerError = 500,
    serviceUnavailable = 503,
};

// The stages of a session; raw values are the case names.
enum class BubbleState { notificationSuccess, inviteAccepted, diagnosticsStarted, diagnosticsCompleted };

QString rawValue(BubbleState state);
// Exact, case-sensitive match of a case name.
std::optional<BubbleState> bubbleStateFromRawValue(const QString& text);

// Receives every state of a session. Called from any thread; an implementation
// that touches views moves to the main queue itself, and must not wait there
// for the thread that stops the session.
class NativeBridgeDelegate {
public:
    virtual ~NativeBridgeDelegate() = default;
    virtual void didReceivedUpdate(NativeBridgeState state, const QString& statusMessage) = 0;
};

} // namespace tessera

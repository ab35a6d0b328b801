#pragma once

// What the error panel of a session view shows for an error, as plain
// functions: the message, the two buttons' titles, roles and states, and the
// invitation limits; and what a reconnect does for the advisor's sign-in.

#include "platform/Error.h"

#include <QString>

#include <optional>

namespace tessera {

struct ErrorPanelInput {
    platform::Error error;
    QString sessionEndedReason;        // the session's "sessionEndedReason"
    bool liveOrTraining = false;       // live monitoring in progress or a training session
    bool continueClicked = false;      // the request's "isClickedOnContinueSessionForTimerAlert"
    int sessionViewState = 0;          // the session view's state
    qint64 maxDeclineRetries = -1;     // "TS_MAX_RETRIES_FOR_INVITE_DECLINE"; -1 unknown
    std::optional<qint64> declineCount;  // "SessionInviteDeclineCount"
    std::optional<qint64> spamBlock;     // "SessionSpamBlock"
    QString maskedCustomerId;          // the customer as shown to the advisor
};

struct ErrorPanelButton {
    QString titleKey;
    int tag = 0;  // 1001 ends the session, 0 reconnects or tries again
    bool enabled = true;
    bool returnKey = false;
};

struct ErrorPanelState {
    QString message;
    ErrorPanelButton endButton{QStringLiteral("LOC_EndSession"), 1001};
    ErrorPanelButton retryButton{QStringLiteral("LOC_TSReConnect"), 0};
    bool acceptedStepFailed = false;   // the progress panel's accepted step shows failure
    bool stopMasking = false;          // the customer left: overlay timer and recognition stop
    bool inviteLimitReached = false;   // logged "TS_DISABLED_RETRY_AFTER_MULTIPLE_INVITE_DECLINES"
};

// The message followed by " (Code <reason>)" when the session has an end
// reason.
QString errorStringWithErrorCode(const QString& message, const QString& sessionEndedReason);

// The panel for the error (localized texts looked up for the messages).
ErrorPanelState errorPanelState(const ErrorPanelInput& input);

// What the reconnect does: nothing, ask for a new identity-service token
// (the new invitation follows the registration), or invite again now.
enum class ReconnectAction { None, NewToken, NewInvitation };
ReconnectAction reconnectDecision(std::optional<qint64> autoLogin, qint32 registrationState);

} // namespace tessera

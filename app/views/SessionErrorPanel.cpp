#include "app/views/SessionErrorPanel.h"

#include "app/foundation/LocalizedText.h"
#include "platform/Value.h"

namespace tessera {

namespace {

const QString RecoverySuggestionKey = QStringLiteral("NSLocalizedRecoverySuggestion");

QString spamMessage(const QString& customer) {
    return localizedFormat(QStringLiteral("LOC_SessionCreationSpamFailed"), customer);
}

} // namespace

QString errorStringWithErrorCode(const QString& message, const QString& sessionEndedReason) {
    if (sessionEndedReason.isEmpty())
        return message;
    return message + QStringLiteral(" (Code %1)").arg(sessionEndedReason);
}

ErrorPanelState errorPanelState(const ErrorPanelInput& input) {
    ErrorPanelState state;
    const platform::Error& error = input.error;
    const QString domain = error.domain();
    const QVariant suggestion = error.userInfo().value(RecoverySuggestionKey);
    state.message = platform::isString(suggestion) ? suggestion.toString() : QString();

    if (domain == QLatin1String("UserDeclined")) {
        state.acceptedStepFailed = true;
        state.retryButton.titleKey = QStringLiteral("LOC_TSTryAgain");
        state.retryButton.enabled = !input.liveOrTraining;
    } else if (domain == QLatin1String("TSReconnectFailure") || domain == QLatin1String("UserDidNotAnswer") ||
               domain == QLatin1String("ResumeErrorResult")) {
        state.retryButton.titleKey = QStringLiteral("LOC_TSTryAgain");
        state.retryButton.enabled = !input.liveOrTraining;
    } else if (domain == QLatin1String("RemoteUserDisconnected")) {
        // The customer left: the end button reconnects, the other one ends.
        state.acceptedStepFailed = true;
        state.endButton = {QStringLiteral("LOC_TSReConnect"), 0, !input.liveOrTraining};
        state.retryButton = {QStringLiteral("LOC_EndSession"), 1001, true};
        state.stopMasking = true;
    } else if (domain == QLatin1String("serverResponseErrorDomain")) {
        const QVariant description = error.userInfo().value(platform::Error::LocalizedDescriptionKey);
        const QString message = platform::isString(description) ? description.toString() : spamMessage(input.maskedCustomerId);
        state.message = errorStringWithErrorCode(message, input.sessionEndedReason);
        state.retryButton.enabled = false;
    } else if (domain == QLatin1String("com.corvana.Tessera.app") && error.code() == 1096) {
        state.message = error.userInfo().value(QStringLiteral("Message")).toString();
        state.retryButton.enabled = false;
        state.endButton.enabled = true;
    }

    if (error.code() >= 0 && error.code() <= 3) {
        state.retryButton.returnKey = true;
        if (domain != QLatin1String("RemoteUserDisconnected") && input.liveOrTraining)
            state.retryButton.enabled = false;
        state.message = errorStringWithErrorCode(error.localizedDescription(), input.sessionEndedReason);
    }

    if (input.continueClicked && (input.sessionViewState == 0 || input.sessionViewState == 1)) {
        if (domain == QLatin1String("RemoteUserDisconnected"))
            state.endButton.enabled = false;
        else
            state.retryButton.enabled = false;
    }

    const bool declinesUsedUp = input.maxDeclineRetries > 0 && input.declineCount >= input.maxDeclineRetries;
    if (declinesUsedUp || input.spamBlock == 1) {
        state.retryButton.enabled = false;
        state.message = errorStringWithErrorCode(spamMessage(input.maskedCustomerId), input.sessionEndedReason);
        state.inviteLimitReached = true;
    }
    return state;
}

ReconnectAction reconnectDecision(std::optional<qint64> autoLogin, qint32 registrationState) {
    if (autoLogin != 1)
        return ReconnectAction::NewInvitation;
    if (registrationState >= 3)
        return ReconnectAction::NewToken;
    if (registrationState == 2)
        return ReconnectAction::NewInvitation;
    return ReconnectAction::None;
}

} // namespace tessera

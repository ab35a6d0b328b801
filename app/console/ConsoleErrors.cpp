/*
 * Turns a console error code into the domain it is raised in, the text and link that the error
 * view shows, and the effect of that view's buttons. The functions keep no state: each maps its
 * arguments to a plain value. joinStateOf reduces the host's details to the JoinState that
 * recoveryFor needs for the two codes whose retry depends on a join. A code added to the catalogue
 * needs its own case in both switches, or it gets the plain description and a recovery that does
 * nothing.
 */
#include "app/console/ConsoleErrors.h"

#include "app/foundation/LocalizedText.h"
#include "platform/Value.h"

namespace tessera::console {

namespace {

// The plain text, the link, and the closing text when it is not empty.
std::vector<ErrorTextPart> linked(const QString& text, const char* linkKey, const QString& address, const QString& closing) {
    // The link part's visible text is the translation of linkKey, while address is only its
    // target. Plain parts carry nullopt, and that is how a reader of the parts tells them from the
    // link.
    std::vector<ErrorTextPart> parts{{text, std::nullopt}, {localizedText(QLatin1String(linkKey)), address}};
    if (!closing.isEmpty())
        parts.push_back({closing, std::nullopt});
    return parts;
}

} // namespace

platform::Error consoleError(qint64 code) {
    // Codes outside these three, unknown ones included, fall into the second domain: 801 gives the
    // server domain, 303 the other.
    const bool server = code == SessionFailed || code == SignInFailed || code == LicenseLimit;
    return platform::Error(server ? QStringLiteral("serverResponseErrorDomain") : QStringLiteral("com.corvana.Halyard"), code);
}

JoinState joinStateOf(const QVariantMap& hostDetails) {
    // The flag is tested before the type, so an SS_TYPE without a "YES" flag still means NotAsked.
    // The comparison is case-sensitive.
    if (platform::stringValue(hostDetails.value(QStringLiteral("JOIN_SS_FLAG"))) != QLatin1String("YES"))
        return JoinState::NotAsked;
    return platform::stringValue(hostDetails.value(QStringLiteral("SS_TYPE"))) == QLatin1String("RA") ? JoinState::Pending
                                                                                                     : JoinState::OtherType;
}

ErrorPresentation presentationFor(const platform::Error& error, const ErrorTextContext& context) {
    ErrorPresentation presentation;
    presentation.tryAgainTitle = localizedText(QStringLiteral("LOC_TSTryAgain"));
    // Only the code is looked at, not the error's domain. The title set above stays unless a case
    // replaces it, as the two unsent-message cases do.
    switch (error.code()) {
    case SessionFailed:
        presentation.parts = linked(localizedText(QStringLiteral("LOC_SessionCreationFailed")), "LOC_SessionCreationFailedMessage1", context.helpLink,
                                    localizedText(QStringLiteral("LOC_SessionCreationFailedMessage2")));
        break;
    case NotInstalled:
        presentation.parts = linked(localizedText(QStringLiteral("LOC_OutpostInstallRepConsoleMessage")), "LOC_OutpostInstallRepConsoleMessage1",
                                    context.downloadAddress, localizedText(QStringLiteral("LOC_OutpostInstallRepConsoleMessage2")));
        break;
    case VersionMismatch:
        // The text below is built at once from the versions in the context, so the caller needs
        // them filled in before this call.
        presentation.needsConsoleDetails = true;
        presentation.parts = linked(localizedFormat(QStringLiteral("LOC_OutpostVersionMismatchMessage"), context.installedVersion,
                                                    context.expectedVersion),
                                    "LOC_OutpostVersionMismatchMessage1", context.downloadAddress,
                                    localizedFormat(QStringLiteral("LOC_OutpostVersionMismatchMessage2"), context.expectedVersion));
        break;
    case LicenseLimit:
        presentation.parts = linked(localizedText(QStringLiteral("LOC_OutpostLicenseLimitExceedMessage")), "LOC_SessionCreationFailedMessage1", context.helpLink,
                                    localizedText(QStringLiteral("LOC_OutpostLicenseLimitExceedMessage1")));
        break;
    case ChatNotSent:
        presentation.tryAgainTitle = localizedText(QStringLiteral("LOC_GoBackTitle"));
        presentation.parts = {{localizedFormat(QStringLiteral("LOC_UnableToSendChatMessageToQuillet"), context.hostApplication), std::nullopt}};
        break;
    case EmailNotSent:
        presentation.tryAgainTitle = localizedText(QStringLiteral("LOC_GoBackTitle"));
        presentation.parts = linked(localizedText(QStringLiteral("LOC_UnableToSendEmailMessage")), "LOC_SessionCreationFailedMessage1", context.helpLink,
                                    localizedText(QStringLiteral("LOC_UnableToSendEmailMessage1")));
        break;
    case SignInFailed:
        presentation.showsBothButtons = true;
        presentation.parts = linked(localizedText(QStringLiteral("LOC_OutpostSAMLLoginErrorMessage")), "LOC_OutpostSAMLLoginErrorMessage1", context.helpLink,
                                    localizedText(QStringLiteral("LOC_OutpostSAMLLoginErrorMessage2")));
        break;
    // A code outside the catalogue shows the error's own description, without a link.
    default:
        presentation.parts = {{error.localizedDescription(), std::nullopt}};
        break;
    }
    return presentation;
}

// Works in two steps: the code picks both removal flags and the try-again action, then the tag may
// replace the action but leaves the flags. For 801 with a pending join, tag 500 gives {true, true,
// Join}, tag 400 gives {true, true, CloseWindow}, and a tag of 0 gives {true, true, Nothing}.
Recovery recoveryFor(qint64 code, JoinState join, int tag) {
    using Action = Recovery::Action;
    Recovery recovery;
    switch (code) {
    case SessionFailed:
    case LicenseLimit:
        // A join asked for another session type gets Nothing: neither a new key nor a join is
        // started for it.
        recovery = {true, true, join == JoinState::NotAsked ? Action::NewKey : join == JoinState::Pending ? Action::Join : Action::Nothing};
        break;
    case NotInstalled:
        recovery = {true, true, Action::InstallationCheck};
        break;
    case VersionMismatch:
        recovery = {true, true, Action::VersionCheck};
        break;
    case ChatNotSent:
    case EmailNotSent:
        // The container stays, unlike in the cases above; only the error view goes.
        recovery = {true, false, Action::BackToKeyPanel};
        break;
    case SignInFailed:
        recovery = {true, false, Action::SignInAgain};
        break;
    default:
        recovery = {false, false, Action::Nothing};
        break;
    }
    // This runs after the switch so that closing also works for codes that fell to the default.
    if (tag == CloseTag)
        recovery.action = Action::CloseWindow;
    else if (tag != TryAgainTag)
        recovery.action = Action::Nothing;
    return recovery;
}

} // namespace tessera::console

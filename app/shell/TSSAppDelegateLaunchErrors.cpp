// The alert of an error that ends the launch, by the error's domain and code.

#include "app/shell/TSSAppDelegate.h"

#include "app/foundation/LocalizedText.h"
#include "platform/Value.h"

namespace tessera {

namespace {

using Action = TSSAppDelegate::LaunchErrorAlert::Action;

struct Button {
    const char* title;
    Action action;
};

TSSAppDelegate::LaunchErrorAlert alertOf(std::initializer_list<Button> buttons, const QString& message, const QString& informative,
                                         platform::AlertStyle style) {
    TSSAppDelegate::LaunchErrorAlert chosen;
    chosen.alert.messageText = message;
    chosen.alert.informativeText = informative;
    chosen.alert.alertStyle = style;
    for (const Button& button : buttons) {
        chosen.alert.addButtonWithTitle(localizedText(QLatin1String(button.title)));
        chosen.buttonActions.push_back(button.action);
    }
    return chosen;
}

QString text(const char* key) {
    return localizedText(QLatin1String(key));
}

QString userInfoText(const platform::Error& error, const char* key) {
    return platform::stringValue(error.userInfo().value(QLatin1String(key)));
}

} // namespace

std::optional<TSSAppDelegate::LaunchErrorAlert> TSSAppDelegate::launchErrorAlert(const platform::Error& error,
                                                                                const LaunchErrorContext& context) {
    constexpr platform::AlertStyle Critical = platform::AlertStyle::Critical;
    constexpr platform::AlertStyle Default = platform::AlertStyle::Warning;
    const Button quit{"LOC_TSQuitTitle", Action::None};
    const Button close{"LOC_TSClose", Action::None};
    const Button update{"LOC_TSSUpdateBtnLabel", Action::OpenSoftwareUpdate};
    const QString domain = error.domain();
    const qint64 code = error.code();
    const QString description = error.localizedDescription();

    if (domain == QLatin1String("NSURLErrorDomain") || domain == QLatin1String("unknownErrorDomain") ||
        domain == QLatin1String("com.corvana.qor.tolmek.vqservice"))
        return alertOf({quit}, text("LOC_TSSServerCommunicationErrorTitle"), text("LOC_TSSServerCommunicationErrorMsg"), Critical);

    if (domain == QLatin1String("serverResponseErrorDomain")) {
        switch (code) {
        case 1013:
            if (!context.standalone)
                return std::nullopt;
            return alertOf({quit}, text("LOC_TSStandaloneModePermissionTitle"), text("LOC_TSStandaloneModePermissionMessage"), Critical);
        case 1006:
            return alertOf({quit}, text("LOC_TSStandaloneModePermissionTitle"), text("LOC_TSStandaloneModePermissionMessage"), Critical);
        case 1012:
            return alertOf({update, quit}, text("LOC_TSSAppStoreMessageText"),
                           localizedFormat(QStringLiteral("LOC_TSSAppStoreInformationText"), userInfoText(error, "currentTesseraVer"),
                                           userInfoText(error, "newTesseraVer")),
                           Default);
        case 1011:
            return alertOf({quit}, text("LOC_BastionTesseraAuthenticationFailedTitle"),
                           text(context.retailUnit ? "LOC_LumenorTesseraAuthenticationFailedMessage"
                                                   : "LOC_BastionTesseraAuthenticationFailedMessage"),
                           Default);
        case 1010:
            return alertOf({update, quit}, text("LOC_TSOSXUpdateErrorTitle"),
                           localizedFormat(QStringLiteral("LOC_TSOSNotSupported"), userInfoText(error, "minOSXVer"),
                                           userInfoText(error, "currentOSXVer")),
                           Critical);
        case 1007:
            return alertOf({quit}, text("LOC_BastionTesseraAuthenticationFailedTitle"),
                           localizedFormat(QStringLiteral("LOC_TSQuilletModePermissionMessage"), context.hostApp), Default);
        case 1008:
            return alertOf({quit}, text("LOC_TSStandaloneModePermissionTitle"), text("LOC_TSStandaloneModeTesseraPermissionMessage"),
                           Critical);
        default:
            return alertOf({quit}, text("LOC_ApplicationErrorTitle"), description, Default);
        }
    }

    if (domain == QLatin1String("com.corvana.Halyard")) {
        switch (code) {
        case 1: {
            auto chosen = alertOf({quit}, text("LOC_SerialNumberRequired"), text("LOC_SerialNumberMessage"), Critical);
            chosen.queued = true;
            return chosen;
        }
        case 2: {
            auto chosen = context.brisane
                              ? alertOf({close}, text("LOC_ApplicationErrorAgentTitle"),
                                        QStringLiteral("Please contact your Tessera administrator."), Critical)
                              : alertOf({close, {"LOC_TSDownload", Action::OpenDownloadPage}}, text("LOC_ApplicationErrorAgentTitle"),
                                        text("LOC_ApplicationErrorAgentMessage"), Critical);
            chosen.bringToFront = true;
            return chosen;
        }
        case 3:
            return alertOf({close}, text("LOC_LockdownModeAlertMessageText"), text("LOC_LockdownModeAlertInformativeText"), Critical);
        default: {
            auto chosen = alertOf({quit}, text("LOC_ApplicationErrorTitle"), description, Critical);
            chosen.queued = true;
            return chosen;
        }
        }
    }
    return alertOf({quit}, text("LOC_ApplicationErrorTitle"), description, Default);
}

} // namespace tessera

// The alert of an error that ends the launch, by the error's domain and code.

#include "app/shell/TSSAppDelegate.h"

#include "app/foundation/LocalizedText.h"
#include "app/logging/TSApplicationLine.h"
#include "app/foundation/TSEnvironmentTable.h"
#include "app/shell/TSMainViewController.h"
#include "app/views/TSBaseAdvisorWindowController.h"
#include "app/signin/TSUserSession.h"
#include "platform/Application.h"
#include "platform/Queue.h"
#include "platform/Value.h"
#include "platform/ui/SystemUpdater.h"
#include "platform/ui/UrlOpener.h"

#include <QUrl>

#include <vector>

namespace tessera {

namespace {

using Action = TSSAppDelegate::LaunchErrorAlert::Action;

struct Button {
    const char* title;
    Action action;
};

TSSAppDelegate::LaunchErrorAlert alertOf(const std::vector<Button>& buttons, const QString& message, const QString& informative,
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
    const Button systemUpdate{"LOC_TSSUpdateBtnLabel", Action::OpenSoftwareUpdate};
    const QString domain = error.domain();
    const qint64 code = error.code();
    const QString description = error.localizedDescription();

    if (domain == QLatin1String("NSURLErrorDomain") || domain == QLatin1String("unknownErrorDomain") ||
        domain == QLatin1String("com.corvana.qor.tolmek.vqservice"))
        return alertOf({quit}, localizedText(QStringLiteral("LOC_TSSServerCommunicationErrorTitle")), localizedText(QStringLiteral("LOC_TSSServerCommunicationErrorMsg")), Critical);

    if (domain == QLatin1String("serverResponseErrorDomain")) {
        switch (code) {
        case 1013:
            if (!context.standalone)
                return std::nullopt;
            return alertOf({quit}, localizedText(QStringLiteral("LOC_TSStandaloneModePermissionTitle")), localizedText(QStringLiteral("LOC_TSStandaloneModePermissionMessage")), Critical);
        case 1006:
            return alertOf({quit}, localizedText(QStringLiteral("LOC_TSStandaloneModePermissionTitle")), localizedText(QStringLiteral("LOC_TSStandaloneModePermissionMessage")), Critical);
        case 1012:
            // This Tessera's updates are on the environment's download page.
            return alertOf({{"LOC_TSSUpdateBtnLabel", Action::OpenDownloadPage}, quit}, localizedText(QStringLiteral("LOC_TSSAppStoreMessageText")),
                           localizedFormat(QStringLiteral("LOC_TSSAppStoreInformationText"), userInfoText(error, "currentTesseraVer"),
                                           userInfoText(error, "newTesseraVer")),
                           Default);
        case 1011:
            return alertOf({quit}, localizedText(QStringLiteral("LOC_BastionTesseraAuthenticationFailedTitle")),
                           localizedText(context.retailUnit ? QStringLiteral("LOC_LumenorTesseraAuthenticationFailedMessage")
                                                            : QStringLiteral("LOC_BastionTesseraAuthenticationFailedMessage")),
                           Default);
        case 1010:
            // Update opens the desktop's software updater; without one it is not offered.
            return alertOf(context.systemUpdater ? std::vector<Button>{systemUpdate, quit} : std::vector<Button>{quit}, localizedText(QStringLiteral("LOC_TSOSXUpdateErrorTitle")),
                           localizedFormat(QStringLiteral("LOC_TSOSNotSupported"), userInfoText(error, "minOSXVer"),
                                           userInfoText(error, "currentOSXVer")),
                           Critical);
        case 1007:
            return alertOf({quit}, localizedText(QStringLiteral("LOC_BastionTesseraAuthenticationFailedTitle")),
                           localizedFormat(QStringLiteral("LOC_TSQuilletModePermissionMessage"), context.hostApp), Default);
        case 1008:
            return alertOf({quit}, localizedText(QStringLiteral("LOC_TSStandaloneModePermissionTitle")), localizedText(QStringLiteral("LOC_TSStandaloneModeTesseraPermissionMessage")),
                           Critical);
        default:
            return alertOf({quit}, localizedText(QStringLiteral("LOC_ApplicationErrorTitle")), description, Default);
        }
    }

    if (domain == QLatin1String("com.corvana.Halyard")) {
        switch (code) {
        case 1: {
            auto chosen = alertOf({quit}, localizedText(QStringLiteral("LOC_SerialNumberRequired")), localizedText(QStringLiteral("LOC_SerialNumberMessage")), Critical);
            chosen.queued = true;
            return chosen;
        }
        case 2: {
            auto chosen = context.brisane
                              ? alertOf({close}, localizedText(QStringLiteral("LOC_ApplicationErrorAgentTitle")),
                                        localizedText(QStringLiteral("LOC_ContactAdministratorMessage")), Critical)
                              : alertOf({close, {"LOC_TSDownload", Action::OpenDownloadPage}}, localizedText(QStringLiteral("LOC_ApplicationErrorAgentTitle")),
                                        localizedText(QStringLiteral("LOC_ApplicationErrorAgentMessage")), Critical);
            chosen.bringToFront = true;
            return chosen;
        }
        case 3:
            return alertOf({close}, localizedText(QStringLiteral("LOC_LockdownModeAlertMessageText")), localizedText(QStringLiteral("LOC_LockdownModeAlertInformativeText")), Critical);
        default: {
            auto chosen = alertOf({quit}, localizedText(QStringLiteral("LOC_ApplicationErrorTitle")), description, Critical);
            chosen.queued = true;
            return chosen;
        }
        }
    }
    return alertOf({quit}, localizedText(QStringLiteral("LOC_ApplicationErrorTitle")), description, Default);
}

void TSSAppDelegate::displayError(const platform::OptionalError& error) {
    const char* const function = "-[TSSAppDelegate displayError:]";
    TS_LOG_INFO_IN(function, "Application launch error:%@", error ? platform::description(*error) : QStringLiteral("(null)"));
    if (!error)
        return;
    const auto main = coordinator();
    const LaunchErrorContext context{main->isStandalone(), TSUserSession::currentSession()->isRetailUnit(), enableBrisaneEnv(),
                                     main->hostApp(), platform::ui::SystemUpdater::available()};
    if (error->domain() == QLatin1String("serverResponseErrorDomain") && error->code() == 1013)
        TS_LOG_INFO_IN(function, "Tessera and Outpost access denied:%ld", error->code());
    if (error->domain() == QLatin1String("serverResponseErrorDomain") && error->code() == 1008)
        TS_LOG_ERROR_IN(function, "Tessera access denied, error code=%ld, message=%@", error->code(), error->localizedDescription());
    const std::optional<LaunchErrorAlert> chosen = launchErrorAlert(*error, context);
    if (!chosen)
        return;
    const auto act = [actions = chosen->buttonActions, download = TSEnvironmentTable::current().downloadURL](int response) {
        const qsizetype button = response - platform::AlertFirstButtonReturn;
        if (button < 0 || button >= qsizetype(actions.size()))
            return;
        switch (actions[std::size_t(button)]) {
        case LaunchErrorAlert::Action::OpenDownloadPage:
            platform::ui::UrlOpener::open(QUrl(download));
            break;
        case LaunchErrorAlert::Action::OpenSoftwareUpdate:
            if (!platform::ui::SystemUpdater::open())
                TS_LOG_ERROR_IN("-[TSSAppDelegate displayError:]_block_invoke", "%@",
                                QStringLiteral("The desktop's software updater did not start"));
            break;
        case LaunchErrorAlert::Action::None:
            break;
        }
    };
    if (chosen->queued) {
        platform::Queue::main()->async([alert = chosen->alert, act] { platform::AlertPresenter::shared()->runModal(alert, act); });
        return;
    }
    if (chosen->bringToFront) {
        if (const auto front = main->getActiveWindowController())
            front->makeKeyAndOrderFront();
    }
    platform::AlertPresenter::shared()->runModal(chosen->alert, act);
}

void TSSAppDelegate::terminateAppWithError(const platform::Error& error) {
    const char* const function = "-[TSSAppDelegate terminateAppWithError:]";
    TS_LOG_INFO_IN(function, "START");
    const auto alive = weakPtr();
    platform::Queue::main()->async([this, alive, error] {
        if (!alive.get())
            return;
        displayError(error);
        TS_LOG_INFO_IN("-[TSSAppDelegate terminateAppWithError:]_block_invoke",
                       "Application state has been changed to offline mode as error occured while launching the application "
                       "and application will terminate now.");
        TS_LOG_INFO_IN("-[TSSAppDelegate terminateAppWithError:]_block_invoke", "kTSOffline  terminateAppWithError--->%@",
                       platform::description(error));
        coordinator()->setApplicationState(TSMainViewController::Offline);
        platform::Application::terminate();
    });
    TS_LOG_INFO_IN(function, "END");
}

void TSSAppDelegate::displayErrorAndQuitTheApp(const platform::Error& error) {
    const char* const function = "-[TSSAppDelegate displayErrorAndQuitTheApp:]";
    TS_LOG_DEBUG_IN(function, "START");
    if (error.domain() == QLatin1String("serverResponseErrorDomain") && error.code() == 1012)
        TS_LOG_INFO_IN(function, "Mismatch AppStore version error:%@", platform::description(error));
    else
        terminateAppWithError(error);
    TS_LOG_DEBUG_IN(function, "END");
}

} // namespace tessera

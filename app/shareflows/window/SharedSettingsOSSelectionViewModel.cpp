#include "app/shareflows/window/SharedSettingsOSSelectionViewModel.h"

#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/logging/TSApplicationLine.h"
#include "app/requestflow/RequestFlowErrorAlerts.h"
#include "app/requestflow/TSBaseShareSessionModel.h"
#include "app/shell/TSMainViewController.h"
#include "platform/Value.h"

#include <QPalette>

namespace tessera {
namespace {

constexpr const char* OSSelection = "SharedSettingsOSSelectionViewModel";

QString loc(const char* key) {
    return localizedText(QString::fromLatin1(key));
}

void paint(QWidget* box, const QColor& colour) {
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, colour);
    box->setPalette(palette);
    box->setAutoFillBackground(true);
}

} // namespace

void SharedSettingsOSSelectionViewModel::configureSessionRequest(const std::shared_ptr<TSBaseShareModel>& sessionRequest) {
    setSessionRequest(sessionRequest);
}

void SharedSettingsOSSelectionViewModel::select(OS os, QWidget* chosen, QWidget* other, const char* operation) {
    setSelectedOS(os);
    if (!chosen || !other)
        return;
    paint(chosen, chosen->palette().color(QPalette::Highlight));
    paint(other, Qt::transparent);
    const auto session = getActiveSession();
    if (!session) {
        TS_LOG_INFO_IN(OSSelection, "%sActive session not found.", operation);
        return;
    }
    session->setCustomerSessionInfoValue(QStringLiteral("iOSSession"), os == OS::iOS ? QStringLiteral("YES") : QStringLiteral("NO"));
}

void SharedSettingsOSSelectionViewModel::selectMacOSView(QWidget* macOSView, QWidget* iOSView) {
    select(OS::macOS, macOSView, iOSView, "selectMacOSView(macOSView:iOSView:)");
}

void SharedSettingsOSSelectionViewModel::selectiOSView(QWidget* macOSView, QWidget* iOSView) {
    select(OS::iOS, iOSView, macOSView, "selectiOSView(macOSView:iOSView:)");
}

std::optional<QString> SharedSettingsOSSelectionViewModel::errorSheetTitle(qint64 code) {
    switch (code) {
    case 1015:
        return loc("LOC_TSNimbraNotLoggedInMessage1");
    case 1007:
    case 1008:
    case 11111:
        return std::nullopt;
    default:
        return loc("LOC_SessionCreationFailedTitle");
    }
}

void SharedSettingsOSSelectionViewModel::validateMandatoryParametersAndInitializeView(const Screen& screen) {
    setShareType(QStringLiteral("SST"));
    if (const auto error = getAdvisorProfile()) {
        if (const auto text = checkAdvisorAuthorizationStatus(error, screen.view))
            showErrorInSheet(errorSheetTitle(error->code()), text, screen.view);
    } else {
        const QVariant autoLogin = advisorProfileValue(QStringLiteral("autoLogin"));
        if (platform::isInteger(autoLogin) && autoLogin.toLongLong() == 1) {
            if (const auto text = getErrorFromAutoRegistration())
                showErrorInSheet(std::nullopt, text, screen.view);
        }
    }
    selectiOSView(screen.macOSView, screen.iOSView);
}

void SharedSettingsOSSelectionViewModel::handleSigningInStatus(const QString&) {}

std::optional<platform::AttributedString>
SharedSettingsOSSelectionViewModel::authorizationErrorText(qint64 code, std::optional<qint64> autoLogin,
                                                           const std::optional<QStringList>& configuredIds) {
    const QString feedback = diagnosticsCompanionLink();
    const QString& settings = RequestFlowErrorPresenter::SystemSettingsAddress;
    const QString step1 = loc("LOC_NimbraNotMappedMessageStep1");
    const QString reg1 = loc("LOC_AutoRegistrationFailureErrorMsg1");
    const QString reg2 = loc("LOC_AutoRegistrationFailureErrorMsg2");
    const auto accountSuffix = [this]() -> std::optional<QString> {
        QString suffix = QStringLiteral("\n\n");
        const QVariant value = advisorProfileValue(QStringLiteral("NimbraIds"));
        const auto ids = platform::stringList(value);
        if (ids && !ids->isEmpty())
            suffix += loc("LOC_NimbraIdConfiguredMessage") + QLatin1Char('\n') + ids->first();
        return suffix;
    };
    const auto helpLink = [] {
        // A configuration still loading answers later: what is in hand now is used.
        const auto help = std::make_shared<QString>();
        TSConfigurationManager::configurationForName(QStringLiteral("NIMBRA_SETUP_HELP_URL"),
                                                     [help](const QVariant& value, const platform::OptionalError&) {
                                                         *help = platform::isString(value) ? value.toString() : QString();
                                                     });
        return *help;
    };

    ErrorStringBasedOnShareType data;
    switch (code) {
    case 1007: {
        const QString host = TSMainViewController::sharedController()->hostApp();
        data.screenSharingPrefix = localizedFormat(QStringLiteral("LOC_TSQuilletModePermissionMessage"), host);
        data.sharedSettingsPrefix = localizedFormat(QStringLiteral("LOC_SharedSettingsQuilletModePermissionMessage"), host);
        break;
    }
    case 1008:
        data.screenSharingPrefix = loc("LOC_TSStandaloneModeTesseraPermissionMessage");
        data.sharedSettingsPrefix = loc("LOC_SharedSettingsStandaloneModeTesseraPermissionMessage");
        break;
    case 1015:
        if (autoLogin == 1) {
            data = {step1, Hyperlink{reg1, feedback}, reg2,
                    loc("LOC_AutoRegistrationFailureErrorMessage") + step1, Hyperlink{loc("LOC_SubmitFeedback"), feedback}, reg2};
            break;
        }
        if (const auto account = getLoggedinNimbraID(); account && !account->trimmed().isEmpty())
            return std::nullopt;
        data = {loc("LOC_TSNimbraNotLoggedInSystemPreferenceMessage"), Hyperlink{loc("LOC_TSNimbraNotLoggedInMessage3"), settings},
                accountSuffix(), loc("LOC_SharedSettingsNimbraNotLoggedInSystemPreferenceMessage"),
                Hyperlink{loc("LOC_TSNimbraNotLoggedInMessage3"), settings}, accountSuffix()};
        break;
    case 1077:
        if (autoLogin == 1) {
            data = {loc("LOC_AutoRegistrationFailureErrorMsg"), Hyperlink{reg1, feedback}, reg2,
                    loc("LOC_AutoRegistrationFailureErrorMessage"), Hyperlink{loc("LOC_SubmitFeedback"), feedback}, std::nullopt};
            break;
        }
        if (!configuredIds)
            return std::nullopt;
        if (configuredIds->isEmpty()) {
            const QString help = helpLink();
            const QString step2 = loc("LOC_NimbraNotMappedMessageStep2");
            const QString step3 = loc("LOC_NimbraNotMappedMessageStep3");
            data = {step1, Hyperlink{step2, help}, step3, loc("LOC_NimbraNotMappedMessage") + step1, Hyperlink{step2, help}, step3};
            break;
        }
        if (!platform::stringList(advisorProfileValue(QStringLiteral("NimbraIds"))))
            return std::nullopt;
        data = {step1, Hyperlink{loc("LOC_TSNimbraLoggedInWrongNimbraIdMessage2"), settings},
                loc("LOC_TSNimbraLoggedInWrongNimbraIdMessage3") + *accountSuffix(),
                loc("LOC_SharedSettingsNimbraNotLoggedInSystemPreferenceMessage"),
                Hyperlink{loc("LOC_TSNimbraNotLoggedInMessage3"), settings}, accountSuffix()};
        break;
    case 11111:
        data = {step1, Hyperlink{reg1, feedback}, reg2,
                loc("LOC_AutoRegistrationFailureErrorMessage") + step1, Hyperlink{loc("LOC_SubmitFeedback"), feedback}, std::nullopt};
        break;
    default:
        return std::nullopt;
    }
    return getErrorStringUsingShareType(data);
}

} // namespace tessera

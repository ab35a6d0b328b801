#include "app/requestflow/RequestFlowErrorAlerts.h"

#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/logging/TSApplicationLine.h"
#include "app/shareflows/Hyperlink.h"
#include "app/signin/CompanionLaunchLink.h"
#include "platform/LocalIdentityMessaging.h"
#include "platform/Queue.h"
#include "platform/Value.h"

#include <QUrl>

namespace tessera {

namespace {

const QString TicketLinkKey = QStringLiteral("TICKET_SUBMIT_URL");

RequestFlowErrorAlert defaultAlert(const char* title, const char* prefix, const char* link, const char* suffix) {
    RequestFlowErrorAlert alert;
    alert.kind = RequestFlowErrorAlert::Kind::DefaultError;
    alert.title = localizedText(QLatin1String(title));
    alert.prefix = localizedText(QLatin1String(prefix));
    alert.linkText = localizedText(QLatin1String(link));
    alert.linkKey = TicketLinkKey;
    alert.suffix = localizedText(QLatin1String(suffix));
    return alert;
}

} // namespace

RequestFlowErrorAlert alertForRequestFlowError(const platform::Error& error, const RequestFlowErrorContext& context) {
    const QVariantMap info = error.userInfo();
    switch (error.code()) {
    case 1090: {
        const auto description = info.constFind(platform::Error::LocalizedDescriptionKey);
        if (!info.isEmpty() && description != info.cend()) {
            if (!platform::isString(*description))
                return {};
            RequestFlowErrorAlert alert;
            alert.kind = RequestFlowErrorAlert::Kind::LinkedAlert;
            alert.title = description->toString();
            return alert;
        }
        break;
    }
    case 1072: {
        RequestFlowErrorAlert alert;
        alert.kind = RequestFlowErrorAlert::Kind::Sheet;
        alert.title = localizedText(QStringLiteral("LOC_SessionCreationFailedTitle"));
        alert.message = localizedText(QStringLiteral("LOC_SSRSessionBlocked"));
        return alert;
    }
    case 1015: {
        const QVariant autoLogin = context.advisorProfile.value(QStringLiteral("autoLogin"));
        if (platform::isNumber(autoLogin) && platform::integerValue(autoLogin) == 1) {
            if (context.retailUnit) {
                RequestFlowErrorAlert alert;
                alert.kind = RequestFlowErrorAlert::Kind::Sheet;
                alert.title = localizedText(QStringLiteral("LOC_LumenorAutoRegistrationFailureErrorMsgTitle"));
                alert.message = localizedText(QStringLiteral("LOC_LumenorAutoRegistrationFailureErrorMessage"));
                return alert;
            }
            return defaultAlert("LOC_AutoRegistrationFailureErrorMsgTitle", "LOC_AutoRegistrationFailureErrorMessage",
                                "LOC_AutoRegistrationFailureErrorMsg1", "LOC_AutoRegistrationFailureErrorMsg2");
        }
        if (!context.loggedInNimbraID)
            return {};
        RequestFlowErrorAlert alert;
        alert.kind = RequestFlowErrorAlert::Kind::LinkedAlert;
        alert.title = localizedText(QStringLiteral("LOC_TSNimbraNotLoggedInMessage1"));
        alert.prefix = localizedText(QStringLiteral("LOC_TSNimbraNotLoggedInSystemPreferenceMessage"));
        alert.linkText = localizedText(QStringLiteral("LOC_TSNimbraNotLoggedInMessage3"));
        alert.linkAddress = RequestFlowErrorPresenter::accountSettingsAddress();
        // The configured-account text.
        alert.suffix = QStringLiteral("\n\n");
        const QVariant ids = context.advisorProfile.value(QStringLiteral("NimbraIds"));
        const QVariantList list = ids.typeId() == QMetaType::QVariantList ? ids.toList()
                                  : ids.typeId() == QMetaType::QStringList ? QVariantList(ids.toStringList().cbegin(), ids.toStringList().cend())
                                                                           : QVariantList();
        if (!list.isEmpty() && std::all_of(list.cbegin(), list.cend(), [](const QVariant& id) { return platform::isString(id); }))
            alert.suffix += localizedText(QStringLiteral("LOC_NimbraIdConfiguredMessage")) + QLatin1Char('\n') + list.first().toString();
        return alert;
    }
    default:
        break;
    }
    return defaultAlert("LOC_SessionCreationFailedTitle", "LOC_SessionCreationFailedMessage", "LOC_SessionCreationFailedMessage1",
                        "LOC_SessionCreationFailedMessage2");
}

platform::Alert requestFlowErrorAlert(const std::optional<QString>& title, const std::optional<QString>& prefix,
                                      const std::optional<QString>& linkText, const std::optional<QString>& linkAddress,
                                      const std::optional<QString>& suffix) {
    platform::Alert alert;
    alert.alertStyle = platform::AlertStyle::Critical;
    alert.messageText = title.value_or(QString());
    alert.accessoryText = composeLinkedText(prefix.value_or(QString()), linkText.value_or(QString()), linkAddress.value_or(QString()),
                                            suffix.value_or(QString()));
    return alert;
}

void RequestFlowErrorPresenter::displayError(const platform::OptionalError& error, const std::optional<QString>& message) {
    TS_LOG_DEBUG_IN("TSOSSelectionViewController.displayError(_:message:)", "%s", "displayError(_:message:)");
    platform::postTo(weak_.weakPtr(), [error, message](RequestFlowErrorPresenter& presenter) {
        if (presenter.stopProgressIndicator)
            presenter.stopProgressIndicator();
        if (message) {
            presenter.showErrorAlert(*message, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
            TS_LOG_ERROR_IN("TSOSSelectionViewController.displayError(_:message:)", "Error Displayed=%@", *message);
        } else if (error) {
            presenter.handleError(*error);
        }
    });
}

void RequestFlowErrorPresenter::handleError(const platform::Error& error) {
    TS_LOG_ERROR_IN("TSOSSelectionViewController.handleError(_:)", "Tessera Error=%@", error.localizedDescription());
    const RequestFlowErrorAlert alert = alertForRequestFlowError(error, context ? context() : RequestFlowErrorContext());
    switch (alert.kind) {
    case RequestFlowErrorAlert::Kind::None:
        break;
    case RequestFlowErrorAlert::Kind::Sheet:
        if (showErrorSheet)
            showErrorSheet(alert.title, alert.message);
        break;
    case RequestFlowErrorAlert::Kind::LinkedAlert:
        showErrorAlert(alert.title, alert.prefix.isEmpty() ? std::nullopt : std::optional<QString>(alert.prefix),
                       alert.linkText.isEmpty() ? std::nullopt : std::optional<QString>(alert.linkText),
                       alert.linkAddress.isEmpty() ? std::nullopt : std::optional<QString>(alert.linkAddress),
                       alert.suffix.isEmpty() ? std::nullopt : std::optional<QString>(alert.suffix));
        break;
    case RequestFlowErrorAlert::Kind::DefaultError:
        defaultError(alert.title, alert.prefix, alert.linkText, alert.linkKey, alert.suffix);
        break;
    }
}

QString RequestFlowErrorPresenter::accountSettingsAddress() {
    return QUrl::fromLocalFile(platform::LocalIdentityMessaging::defaultPath()).toString();
}

QString RequestFlowErrorPresenter::linkAddressForKey(const QString& linkKey) {
    if (linkKey == TicketLinkKey)
        return companionLaunchLink();
    // Only a value that is there at once counts: a later one would not
    // change the alert already shown.
    const std::optional<QVariant> value = TSConfigurationManager::loadedValueForName(linkKey);
    return value && platform::isString(*value) ? value->toString() : QString();
}

void RequestFlowErrorPresenter::defaultError(const QString& title, const QString& prefix, const QString& linkText,
                                             const QString& linkKey, const QString& suffix) {
    TS_LOG_ERROR_IN("TSOSSelectionViewController.defaultError(_:prefix:hyperLink:hyperLinkKey:suffix:)", "%s",
                    "defaultError(_:prefix:hyperLink:hyperLinkKey:suffix:)");
    showErrorAlert(title, prefix, linkText, linkAddressForKey(linkKey), suffix);
}

void RequestFlowErrorPresenter::showErrorAlert(const std::optional<QString>& title, const std::optional<QString>& prefix,
                                               const std::optional<QString>& linkText, const std::optional<QString>& linkAddress,
                                               const std::optional<QString>& suffix) {
    TS_LOG_ERROR_IN("TSOSSelectionViewController.showErrorAlert", "%s",
                    "showErrorAlert(title:constantAttributedStringPrefix:hyperlink:constantAttributedStringSuffix:)");
    const platform::Alert alert = requestFlowErrorAlert(title, prefix, linkText, linkAddress, suffix);
    QWidget* shownOn = window ? window() : nullptr;
    if (shownOn)
        platform::AlertPresenter::shared()->beginSheetModal(alert, shownOn, nullptr);
    else
        platform::AlertPresenter::shared()->runModal(alert, nullptr);
}

} // namespace tessera

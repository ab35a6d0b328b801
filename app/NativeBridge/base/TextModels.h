#pragma once

// The screen texts of the diagnostics screens as the back end sends them: three
// sections of optional texts under fixed keys (alert texts, common texts under
// "commom", status texts under "diagnosticsStatus"), and the request and reply
// of the translation exchange. A section reads a missing key or null as no
// text, fails on any other non-text value, and ignores keys it does not know;
// it is written with its texts only.

#include "platform/JsonDecoding.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace tessera {

// Member, accessor of BaseViewModel, key.
#define NB_ALERT_TEXTS(X)                                                                                    \
    X(ok, alertOk, "alert.ok.button")                                                                        \
    X(close, alertClose, "alert.close.button")                                                               \
    X(tryAgain, alertTryAgain, "alert.tryAgain.button")                                                      \
    X(reconnect, alertReconnect, "alert.reconnect.button")                                                   \
    X(tryAgainLaterInfo, alertTryAgainLaterInfo, "alert.tryAgainLater.infoLabel")                            \
    X(appOfflineMsg, alertAppOfflineMsg, "alert.appOffline.msgLabel")                                        \
    X(contactAdministratorInfo, alertContactAdministratorInfo, "alert.contactAdministrator.infoLabel")       \
    X(notAuthorizedInfo, alertNotAuthorizedInfo, "alert.notAuthorized.infoLabel")                            \
    X(maxSessionReachedInfo, alertMaxSessionReachedInfo, "alert.maxSessionReached.infoLabel")                \
    X(maximumReachedMsg, alertMaximumReachedMsg, "alert.maximumReached.msgLabel")                            \
    X(tillerDownInfo, alertTillerDownInfo, "alert.tillerDown.infoLabel")                                     \
    X(notProvisionedInfo, alertNotProvisionedInfo, "alert.notProvisioned.infoLabel")                         \
    X(noInternetInfo, alertNoInternetInfo, "alert.noInternet.infoLabel")                                     \
    X(networkUnavailable, alertNetworkUnavailable, "alert.networkUnavailable.msgLabel")                      \
    X(corvanaNetworkUnavailable, alertCorvanaNetworkUnavailable, "alert.corvanaNetworkUnavailable.msgLabel") \
    X(networkDisconnected, alertNetworkDisconnected, "alert.networkDisconnected.msgLabel")                   \
    X(servicesUnavailable, alertServicesUnavailable, "alert.servicesUnavailable.msgLabel")                   \
    X(serviceError, alertServiceError, "alert.serviceError.msgLabel")

#define NB_COMMON_TEXTS(X)                                                                                                \
    X(title, title, "common.title")                                                                                       \
    X(subTitle, subTitle, "common.subTitle")                                                                              \
    X(status, status, "common.status")                                                                                    \
    X(success, success, "common.success")                                                                                 \
    X(completed, completed, "common.completed")                                                                           \
    X(failed, failed, "common.failed")                                                                                    \
    X(testSuite_iOS_sysdiagnose, testSuite_iOS_sysdiagnose, "common.testSuite.iOS.sysdiagnose")                           \
    X(testSuite_macResourceInspector, testSuite_macResourceInspector,                                                     \
      "common.testSuite.macResourceInspector")                                                                            \
    X(testSuite_mobileResourceInspector, testSuite_mobileResourceInspector,                                               \
      "common.testSuite.mobileResourceInspector")                                                                         \
    X(testSuiteNameTitle, testSuiteNameTitle, "common.testSuite.name.title")                                              \
    X(estimatedDuration, estimatedDuration, "common.estimatedDuration")                                                   \
    X(oneMinuteOrLess, oneMinuteOrLess, "common.oneMinuteOrLess")                                                         \
    X(twoMinuteOrLess, twoMinuteOrLess, "common.twoMinuteOrLess")                                                         \
    X(threeMinuteOrLess, threeMinuteOrLess, "common.threeMinuteOrLess")                                                   \
    X(fourMinuteOrLess, fourMinuteOrLess, "common.fourMinuteOrLess")                                                      \
    X(fiveMinuteOrLess, fiveMinuteOrLess, "common.fiveMinuteOrLess")                                                      \
    X(sixMinuteOrLess, sixMinuteOrLess, "common.sixMinuteOrLess")                                                         \
    X(sevenMinuteOrLess, sevenMinuteOrLess, "common.sevenMinuteOrLess")                                                   \
    X(progress_sendingNotification, progress_sendingNotification, "common.progress.sendingNotification")                  \
    X(progress_waitingForAcceptance, progress_waitingForAcceptance, "common.progress.waitingForAcceptance")               \
    X(progress_diagnosticsInProgress, progress_diagnosticsInProgress,                                                     \
      "common.progress.diagnosticsInProgress")                                                                            \
    X(bubble_label_notificationSent, bubble_label_notificationSent, "common.bubble.label.notificationSent")               \
    X(bubble_label_invitationAccepted, bubble_label_invitationAccepted,                                                   \
      "common.bubble.label.invitationAccepted")                                                                           \
    X(bubble_label_diagnosticsSessionStarted, bubble_label_diagnosticsSessionStarted,                                     \
      "common.bubble.label.diagnosticsSessionStarted")                                                                    \
    X(bubble_label_diagnosticsSessionCompleted, bubble_label_diagnosticsSessionCompleted,                                 \
      "common.bubble.label.diagnosticsSessionCompleted")                                                                  \
    X(diagnosticsSession_title, diagnosticsSession_title, "common.title.diagnosticsSession")                              \
    X(diagnosticsSession_info_notificationFailed, diagnosticsSession_info_notificationFailed,                             \
      "common.info.diagnostics.info.notificationFailed")                                                                  \
    X(diagnosticsSession_info_invitationDeclined, diagnosticsSession_info_invitationDeclined,                             \
      "common.info.diagnostics.info.invitationDeclined")                                                                  \
    X(diagnosticsSession_info_diagnosticsFailed, diagnosticsSession_info_diagnosticsFailed,                               \
      "common.info.diagnostics.info.diagnosticsFailed")                                                                   \
    X(diagnosticsSession_info_iOSdiagnosticsNotEligible, diagnosticsSession_info_iOSdiagnosticsNotEligible,               \
      "common.info.diagnostics.info.iOSdiagnosticsNotEligible")                                                           \
    X(diagnosticsSession_info_macOSdiagnosticsNotEligible, diagnosticsSession_info_macOSdiagnosticsNotEligible,           \
      "common.info.diagnostics.info.macOSdiagnosticsNotEligible")                                                         \
    X(diagnosticsSession_info_macOSUseCorvanaDiagnosticsToTest, diagnosticsSession_info_macOSUseCorvanaDiagnosticsToTest, \
      "common.info.diagnostics.info.macOSUseCorvanaDiagnosticsToTest")                                                    \
    X(button_closeWindow, button_closeWindow, "common.button.label.closeWindow")                                          \
    X(button_resendNotification, button_resendNotification, "common.button.label.resendNotification")                     \
    X(button_showDiagnostics, button_showDiagnostics, "common.button.label.showDiagnostics")

#define NB_DIAGNOSTICS_TEXTS(X)                                                                      \
    X(notificationReceived, notificationReceived, "diagnostics.notificationReceived")                \
    X(notificationFailed, notificationFailed, "diagnostics.notificationFailed")                      \
    X(inviteAccepted, inviteAccepted, "diagnostics.inviteAccepted")                                  \
    X(inviteDeclined, inviteDeclined, "diagnostics.inviteDeclined")                                  \
    X(inviteTimedout, inviteTimedout, "diagnostics.inviteTimedout")                                  \
    X(termsAndConditionAccepted, termsAndConditionAccepted, "diagnostics.termsAndConditionAccepted") \
    X(termsAndConditionDeclined, termsAndConditionDeclined, "diagnostics.termsAndConditionDeclined") \
    X(termsAndConditionTimedout, termsAndConditionTimedout, "diagnostics.termsAndConditionTimedout") \
    X(diagnosticsCompleted, diagnosticsCompleted, "diagnostics.completed")                           \
    X(diagnosticsFailed, diagnosticsFailed, "diagnostics.failed")

#define NB_TEXT_KEY_CASE(member, accessor, key) member,
#define NB_TEXT_FIELD(member, accessor, key) std::optional<QString> member;

// Each section: its key enumeration (CodingKeys), the key's text, the key from
// its text (exact match), its optional texts, JSON reading and writing, and the
// section as a dictionary of its texts.
#define NB_TEXT_SECTION(Name, TEXTS)                                     \
    struct Name {                                                        \
        enum class CodingKeys { TEXTS(NB_TEXT_KEY_CASE) };               \
        static QString stringValue(CodingKeys key);                      \
        static std::optional<CodingKeys> codingKey(const QString& text); \
        TEXTS(NB_TEXT_FIELD)                                             \
        static Name fromJson(const platform::JsonObject& json);          \
        QVariantMap toJson() const;                                      \
    };

NB_TEXT_SECTION(AlertModel, NB_ALERT_TEXTS)
NB_TEXT_SECTION(CommonModel, NB_COMMON_TEXTS)
NB_TEXT_SECTION(DiagnosticsModel, NB_DIAGNOSTICS_TEXTS)

#undef NB_TEXT_SECTION
#undef NB_TEXT_FIELD
#undef NB_TEXT_KEY_CASE

// The three sections of a translation map, each optional.
struct NBTranslationMap {
    enum class CodingKeys { alert, commom, diagnosticsStatus };
    static QString stringValue(CodingKeys key);
    // No key for any other text ("common" included).
    static std::optional<CodingKeys> codingKey(const QString& text);

    std::optional<AlertModel> alert;
    std::optional<CommonModel> commom;
    std::optional<DiagnosticsModel> diagnosticsStatus;

    static NBTranslationMap fromJson(const platform::JsonObject& json);
    QVariantMap toJson() const;
};

struct NBResponseStatus {
    qint64 code = 0;
    QString message;
    qint64 errorCode = 0;
    std::optional<QString> errorMessage;

    static NBResponseStatus fromJson(const platform::JsonObject& json);
    QVariantMap toJson() const;
};

struct AppTranslatorResponse {
    NBTranslationMap translationMap;
    NBResponseStatus responseStatus;
    QString locale;

    static AppTranslatorResponse fromJson(const platform::JsonObject& json);
    QVariantMap toJson() const;
};

struct LanguageRequest {
    QString locale;

    static LanguageRequest fromJson(const platform::JsonObject& json);
    QVariantMap toJson() const;
};

} // namespace tessera

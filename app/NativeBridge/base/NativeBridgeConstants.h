#pragma once

// The fixed values of the remote diagnostics bridge: back-end paths and base
// URLs, single-sign-on settings, host-message numbers and keys, language codes
// and sizes, and the small enumerations of devices, back-end events and
// sign-on services.

#include "libs/launchagent/HostMessage.h"
#include "platform/Bundle.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tessera {

namespace NativeBridgeConstants {

// The help article the not-eligible screen links to when the configuration
// names none; the selected language code is appended. The article id goes in
// the query: a link whose authority is not a host name does not parse.
inline const QString articleLinkPrefix = QStringLiteral("bastion://article?articleId=DIAG-0001&locale=");
inline const QString diagnosticsViewControllerIdentifier = QStringLiteral("DiagnosticsViewController");
// "MMM_dd_yyy": three y, as the file names have always been written.
inline const QString fileDateFormat = QStringLiteral("MMM_dd_yyy_HH_mm_ss");
inline const QString utcDateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// The user-defaults key of the user's preferred languages (a list of texts such
// as "fr-FR"); without it the desktop's languages apply.
inline const QString preferredLanguagesKey = QStringLiteral("PreferredLanguages");
// The user-defaults key of the interface style ("Dark" for dark appearance).
inline const QString interfaceStyleKey = QStringLiteral("InterfaceStyle");
inline const QString tesseraId = QStringLiteral("tesseraId");
inline constexpr qint64 diagnosticsResponseMessageId = 4004;
inline constexpr qint64 diagnosticsRequestMessageId = hostmessage::RemoteDiagnosticsRequest;
inline constexpr qint64 closeDiagnosticsMessageId = hostmessage::RemoteDiagnosticsRowClosed;
inline constexpr double pergolaViewHeight = 120.0;
inline constexpr double diagnosticsInfoHeight = 100.0;
inline constexpr double testSuiteStatusHeight = 40.0;
inline constexpr qint64 defaultMaxRetryCount = 3;

// The host-message keys are those of the host message vocabulary.
inline const QString& messageIdKey = hostmessage::MessageIdKey;
inline const QString& tabIdKey = hostmessage::TabIdKey;
inline const QString& suiteIdKey = hostmessage::SuiteIdKey;
inline const QString& serialNoKey = hostmessage::SerialNoKey;
inline const QString& maskedSerialNoKey = hostmessage::MaskedSerialNoKey;
inline const QString& deviceModelKey = hostmessage::DeviceModelKey;
inline const QString& diagnosticsSessionIdKey = hostmessage::DiagnosticsSessionIdKey;
inline const QString& txnGuidKey = hostmessage::TxnGuidKey;
inline const QString& responseCodeKey = hostmessage::ResponseCodeKey;
inline const QString& suiteNameKey = hostmessage::SuiteNameKey;
inline const QString& caseIdKey = hostmessage::CaseIdKey;
inline const QString& customerNameKey = hostmessage::CustomerNameKey;
inline const QString categoryTypeKey = QStringLiteral("CATEGORY_TYPE");

inline const QString userNotProvisionedMessage = QStringLiteral("User not provisioned for application.");
inline const QString appNameKey = QStringLiteral("AppName");
inline const QString eventMessageKey = QStringLiteral("EventMessage");
inline const QStringList communicationTypes = {QStringLiteral("CHAT"), QStringLiteral("VOICE"), QStringLiteral("EMAIL"),
                                               QStringLiteral("RESEARCH"), QStringLiteral("DM")};

// The resource bundle of the bridge; unset, the main bundle and the standard
// user defaults apply.
std::optional<platform::Bundle> bundle();
void setBundle(std::optional<platform::Bundle> bundle);

namespace TestSuiteNames {
inline const QString batteryUsage = QStringLiteral("battery usage");
inline const QString mobileResourceInspector = QStringLiteral("mobile resource inspector");
} // namespace TestSuiteNames

namespace SupportedLanguages {
inline const QString enUS = QStringLiteral("en_US");
inline const QString frFR = QStringLiteral("fr_FR");
inline const QString zhCN = QStringLiteral("zh_CN");
inline const QString jaJP = QStringLiteral("ja_JP");
inline const QString koKR = QStringLiteral("ko_KR");
inline const QString ptBR = QStringLiteral("pt_BR");
} // namespace SupportedLanguages

namespace ServiceConstants {
inline const QString loginPath = QStringLiteral("/login");
inline const QString logoutPath = QStringLiteral("/logout");
inline const QString configPath = QStringLiteral("/api/v1/nativebridge/config");
inline const QString sessionsPath = QStringLiteral("/api/v1/nativebridge/diagnostics/sessions");
// No "/api/v1" in front, unlike the other paths.
inline const QString notificationsPath = QStringLiteral("/nativebridge/diagnostics/notifications");
inline const QString translationsPath = QStringLiteral("/api/v1/windlass/getTranslations");
// Deployment settings of the single sign-on and the two back ends.
inline constexpr qint64 applicationId = 182734;
inline const QString ssoServiceId = QStringLiteral("10394820017736215");
inline constexpr int ssoEnvironment = 0;  // production; 1 is the acceptance environment
inline const QString facadeBaseURL = QStringLiteral("https://nativebridge-facade.prod.corvana.example");
inline const QString webServiceBaseURL = QStringLiteral("https://tessera-ws.prod.corvana.example");
} // namespace ServiceConstants

namespace HTTPStatusCode {
inline constexpr int forbidden = 403;
} // namespace HTTPStatusCode

namespace ErrorCode {
inline constexpr qint64 success = hostmessage::Success;
} // namespace ErrorCode

namespace WindowSize {
inline constexpr double width = 1000;
inline constexpr double height = 600;
} // namespace WindowSize

} // namespace NativeBridgeConstants

namespace NotificationName {
inline const QString updateLocalization = QStringLiteral("UpdateLocalization");
inline const QString effectiveAppearance = QStringLiteral("effectiveAppearance");
} // namespace NotificationName

enum class DeviceType { iPhone, iPad, Mac };
QString rawValue(DeviceType type);
std::optional<DeviceType> deviceTypeFromRawValue(const QString& text);

// The sign-on service calls that can fail.
enum class ServiceError { Login, Logout };
QString rawValue(ServiceError error);
std::optional<ServiceError> serviceErrorFromRawValue(const QString& text);

// The event numbers of the back end's notification replies.
enum class NBEventType : qint64 {
    retry = 0,
    invitationAccepted = 8001,
    invitationDeclined = 8002,
    sessionStarted = 8003,
    sessionPassed = 8004,
    sessionFailed = 8005,
};
std::optional<NBEventType> eventTypeFromRawValue(qint64 value);

enum class NBEventName { invitationAccepted, invitationDeclined, sessionStarted, sessionPassed, sessionFailed };
QString rawValue(NBEventName name);
std::optional<NBEventName> eventNameFromRawValue(const QString& text);

} // namespace tessera

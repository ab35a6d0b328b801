#pragma once

// The shared-settings feature's vocabulary: payload keys and values of its
// web-service calls, keys of the customer's system information, event
// identifiers, key codes, user-defaults keys, layout numbers, its two colours
// and the retry defaults of the newer HTTP client. Several keys share one text
// under two names because different calls use them; each call uses its own.

#include <QString>

class QColor;

namespace tessera {

class SharedSettingsConstants {
public:
    static inline const QString updateCancelAndTryAgainButtonTitle = QStringLiteral("UpdateCancelAndTryAgainButtonTitle");
    static inline const QString handleReValidateAPIAndUpdateUI = QStringLiteral("HandleReValidateAPIAndUpdateUI");
    // Posted by the session engine once it has new device-state counts.
    static inline const QString sharedSettingsNotificationDeviceState = QStringLiteral("sharedSettingsNotificationDeviceState");
    static inline const QString failure = QStringLiteral("failure");
    static inline const QString success = QStringLiteral("success");
    static inline const QString status = QStringLiteral("status");
    static inline const QString resultDateFormat = QStringLiteral("yyyy-MM-dd HH:mm");
    static inline const QString axElementToFocusForLayoutChange = QStringLiteral("AXElementToFocusForLayoutChange");
    // The two "15.0" serve different rules and stay apart.
    static inline const QString unsupportedOSVersionB = QStringLiteral("15.0");
    static inline const QString iOSVersionThreshold = QStringLiteral("18.0");
    static inline const QString unsupportedOSVersionA = QStringLiteral("12.0");
    static inline const QString macOSVersionThreshold = QStringLiteral("15.0");
    static inline const QString advisorMinOS = QStringLiteral("advisorMinOS");
    static inline const QString customerMinOS = QStringLiteral("customerMinOS");
    static inline const QString hidden = QStringLiteral("hidden");
    static inline const QString unsupportedOS = QStringLiteral("unsupportedOS");
    static inline const QString hostApplicationBundleIdentifier = QStringLiteral("com.corvana.qor.quillet.macOS");
    static inline const QString statusForPrefix = QStringLiteral("Status for ");
};

class SharedSettingsCellIdentifier {
public:
    static inline const QString settingHeaderId = QStringLiteral("SettingHeaderId");
    static inline const QString settingCellId = QStringLiteral("SettingCellId");
};

// Keys of the web-service payloads ("inputParams") and replies.
inline const QString statusKey = QStringLiteral("status");
inline const QString tesseraIdKey = QStringLiteral("tesseraId");
inline const QString apiVersionKey = QStringLiteral("apiVersion");
inline const QString tesseraVersionKey = QStringLiteral("tesseraVersion");
inline const QString fromIdKey = QStringLiteral("fromId");
inline const QString toIdKey = QStringLiteral("toId");
inline const QString sessionStatusKey = QStringLiteral("sessionStatus");
inline const QString statusReasonKey = QStringLiteral("statusReason");
inline const QString loginOSVersionKey = QStringLiteral("osVersion");
inline const QString advisorZuidKey = QStringLiteral("advisorZuid");
inline const QString sourceKey = QStringLiteral("source");
inline const QString inputParamsKey = QStringLiteral("inputParams");
inline const QString sstIdKey = QStringLiteral("sstId");
inline const QString deviceInfoKey = QStringLiteral("deviceInfo");
inline const QString caseComponentKey = QStringLiteral("caseComponent");
inline const QString caseIssueKey = QStringLiteral("caseIssue");
inline const QString caseProductKey = QStringLiteral("caseProduct");
inline const QString lsidKey = QStringLiteral("lsid");
inline const QString caseIdKey = QStringLiteral("caseId");
inline const QString interactionIdKey = QStringLiteral("interactionId");
inline const QString customerSettingsKey = QStringLiteral("customerSettings");
inline const QString advisorSiteNameKey = QStringLiteral("advisorSiteName");
inline const QString communicationModeKey = QStringLiteral("communicationMode");
inline const QString modeKey = QStringLiteral("mode");
inline const QString customerCorvanaIdKey = QStringLiteral("customerCorvanaId");
inline const QString osTypeKey = QStringLiteral("osType");
inline const QString typeKey = QStringLiteral("type");
inline const QString emailTypeValue = QStringLiteral("EMAIL");
inline const QString phoneNumberTypeValue = QStringLiteral("PHONENUM");
inline const QString sessionTypeKey = QStringLiteral("sessionType");
inline const QString businessUnitKey = QStringLiteral("businessUnit");
inline const QString deviceCountKey = QStringLiteral("deviceCount");
inline const QString placeStationIdKey = QStringLiteral("placeStationId");
inline const QString eventIdKey = QStringLiteral("eventId");
inline const QString sstSessionIdKey = QStringLiteral("sstSessionId");
inline const QString activeSSTSessionIdKey = QStringLiteral("activeSSTSessionId");
inline const QString localeKey = QStringLiteral("locale");
inline const QString eventTextKey = QStringLiteral("eventText");
inline const QString userNameKey = QStringLiteral("userName");
inline const QString machineNameKey = QStringLiteral("machineName");
inline const QString serialNumberKey = QStringLiteral("serialNumber");
inline const QString machineModelIdKey = QStringLiteral("machineModelId");
inline const QString updateDeviceOSVersionKey = QStringLiteral("osVersion");
inline const QString unavailableValue = QStringLiteral("Unavailable");
inline const QString sharedSettingsAccessKey = QStringLiteral("sharedSettingsAccess");
inline const QString advisorOSSupportedKey = QStringLiteral("advisorOSSupported");
inline const QString standaloneAccessKey = QStringLiteral("standaloneAccess");
inline const QString advisorLocaleKey = QStringLiteral("advisorLocale");
inline const QString issueCodeKey = QStringLiteral("issueCode");
inline const QString componentCodeKey = QStringLiteral("componentCode");
inline const QString issuesBusinessUnitKey = QStringLiteral("businessUnit");
inline const QString deviceDetailsKey = QStringLiteral("deviceDetails");
inline const QString deviceModelIDKey = QStringLiteral("deviceModelID");
inline const QString issuesOSVersionKey = QStringLiteral("osVersion");
inline const QString articleLinkKey = QStringLiteral("articleLink");
inline const QString articleStatusKey = QStringLiteral("articleStatus");

// Keys of the customer's system-information and settings dictionaries.
inline const QString serialNumberInfoKey = QStringLiteral("SerialNumber");
inline const QString shortUserNameInfoKey = QStringLiteral("ShortUserName");
inline const QString computerNameInfoKey = QStringLiteral("ComputerName");
inline const QString computerModelInfoKey = QStringLiteral("ComputerModel");
inline const QString osVersionInfoKey = QStringLiteral("OSVersion");
inline const QString osKey = QStringLiteral("os");
inline const QString reasonInfoKey = QStringLiteral("REASON");

inline const QString issueJsonConfigurationFileName = QStringLiteral("IssueJsonConfiguration");
// Misspelled so; stored values depend on it.
inline const QString sstConfigurationCacheKey = QStringLiteral("sstConfigaurationServerResponse");
inline const QString sstIssueCacheKey = QStringLiteral("sstIssueServerResponse");
inline const QString chevronDownSymbolName = QStringLiteral("chevron.down");
inline const QString chevronForwardSymbolName = QStringLiteral("chevron.forward");
inline constexpr double resultReloadDelay = 0.75;
inline constexpr double osSelectionConstraintConstant = 284.0;

// Event identifiers of the shared-settings event log.
inline constexpr int sstEventLaunchFailed = 3203;
inline constexpr int sstEventNimbraIdNotLoggedIn = 3214;
inline constexpr int sstEventSessionInitiated = 7010;
inline constexpr int sstEventSessionSuccess = 7033;
inline constexpr int sstEventSessionEnded = 7034;
inline constexpr int sstEventProductVisualizer = 7041;

inline constexpr int sstAuthenticationFailedErrorCode = 7890;

// Hardware key codes of keyboard events.
inline constexpr int leftArrowKeyCode = 123;
inline constexpr int rightArrowKeyCode = 124;
inline constexpr int downArrowKeyCode = 125;
inline constexpr int upArrowKeyCode = 126;
inline constexpr int spaceKeyCode = 49;
inline constexpr int escapeKeyCode = 53;
inline constexpr int fKeyCode = 3;
inline constexpr int tKeyCode = 17;
inline constexpr int tabKeyCode = 48;
inline constexpr int iKeyCode = 34;
inline constexpr int aKeyCode = 0;
inline constexpr int sKeyCode = 1;

// Text colours of the result table; each made once and the same object on
// every read.
struct SSTColors {
    static const QColor& green();
    static const QColor& gray();
};

// The retry defaults of the newer HTTP client are in app/shareflows/Constants.h.

} // namespace tessera

#pragma once

// The keys and fixed values of the session-detail dictionaries that the share
// flows hand between screens, view models and operations, the results of an
// account validation, and the customer's operating system.

#include <QString>

#include <optional>

namespace tessera {

namespace StandaloneDetails {
inline const QString dead = QStringLiteral("DEAD");
inline const QString normal = QStringLiteral("NORMAL");
inline const QString na = QStringLiteral("NA");
inline const QString voice = QStringLiteral("VOICE");
inline const QString standalone = QStringLiteral("STANDALONE");
inline const QString quillet = QStringLiteral("QUILLET");
inline const QString email = QStringLiteral("EMAIL");
inline const QString phoneNum = QStringLiteral("PHONENUM");
inline const QString pw = QStringLiteral("PW");
inline const QString tr = QStringLiteral("TR");
inline const QString ts = QStringLiteral("TS");
} // namespace StandaloneDetails

namespace BastionSessionDetailsKeys {
inline const QString caseId = QStringLiteral("CASEID");
inline const QString communicationType = QStringLiteral("COMMUNICATION_TYPE");
inline const QString switchMode = QStringLiteral("SWITCH_MODE");
inline const QString interactionId = QStringLiteral("INTERACTION_ID");
inline const QString placeStationId = QStringLiteral("PLACE_STATION_ID");
inline const QString type = QStringLiteral("type");
inline const QString customerCorvanaId = QStringLiteral("CUSTOMER_CORVANA_ID");
inline const QString primarySession = QStringLiteral("primarySession");
inline const QString ssOrigin = QStringLiteral("SS_ORIGIN");
inline const QString sessionType = QStringLiteral("sessionType");
inline const QString iOSSession = QStringLiteral("iOSSession");
inline const QString serialNo = QStringLiteral("SERIAL_NO");
inline const QString deviceCount = QStringLiteral("deviceCount");
inline const QString isTrainingSession = QStringLiteral("isTrainingSession");
inline const QString lsid = QStringLiteral("LSID");
inline const QString selfsureVerifiedCustomer = QStringLiteral("selfsureVerifiedCustomer");
inline const QString ssType = QStringLiteral("SS_TYPE");
inline const QString joinSsFlag = QStringLiteral("JOIN_SS_FLAG");
inline const QString component = QStringLiteral("COMPONENT");
inline const QString issue = QStringLiteral("ISSUE");
inline const QString problem = QStringLiteral("PROBLEM");
} // namespace BastionSessionDetailsKeys

namespace SelfsureKeys {
inline const QString maskCustomerCorvanaId = QStringLiteral("maskCustomerCorvanaId");
inline const QString customerCorvanaId = QStringLiteral("customerCorvanaId");
inline const QString isVerified = QStringLiteral("isVerified");
inline const QString windowList = QStringLiteral("WindowList");
} // namespace SelfsureKeys

namespace ResponseCodes {
inline constexpr int valid = 0;
inline constexpr int notValid = 1;
inline constexpr int unknownError = 2;
} // namespace ResponseCodes

// The operating system of the customer device a request is for.
enum class OS { iOS = 1, macOS = 2, visionOS = 3 };

inline std::optional<OS> osFromRawValue(int rawValue) {
    if (rawValue < int(OS::iOS) || rawValue > int(OS::visionOS))
        return std::nullopt;
    return OS(rawValue);
}

} // namespace tessera

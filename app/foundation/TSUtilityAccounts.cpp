// Customer account validation of the utility class: the mandatory request
// fields, the customer identifier's form and its check with the identity
// service, and the access flags of the advisor's profile.

#include "app/foundation/TSUtility.h"

#include "app/foundation/ActiveWindowCustomers.h"
#include "app/foundation/FoundationNeighbours.h"
#include "app/foundation/FoundationSupport.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/NSStringTSString.h"
#include "app/foundation/SSTAccessiblities.h"
#include "app/foundation/SignedInAdvisor.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/foundation/TSEventManager.h"
#include "app/logging/Loggable.h"
#include "app/logging/TSApplicationLine.h"
#include "frameworks/networking/LTAutoLoginController.h"
#include "platform/Mutex.h"
#include "platform/Value.h"

#include <memory>
#include <mutex>

namespace tessera {

namespace {

const QString Yes = QStringLiteral("YES");

// A mandatory-field rule: the key, what breaks it, and the text key of the
// error it gives.
struct FieldRule {
    const char* key;
    bool (*broken)(const QString& value);
    const char* textKey;
};

bool isEmptyText(const QString& value) {
    return value.isEmpty();
}
template <qsizetype Limit>
bool isLongerThan(const QString& value) {
    return value.size() > Limit;  // UTF-16 code units, as the platform counts
}

constexpr FieldRule MandatoryFieldRules[] = {
    {"interactionId", isEmptyText, "LOC_TSSInteractionIdEmpty"},
    {"interactionId", isLongerThan<100>, "LOC_TSSInteractionIdLen"},
    {"StationId", isEmptyText, "LOC_TSSStationIdEmpty"},
    {"StationId", isLongerThan<50>, "LOC_TSSStationIdLen"},
    {"CaseId", isLongerThan<20>, "LOC_TSSCaseIdLen"},
};

// The business units whose advisors may have automatic masking.
const QStringList MaskingBusinessUnits{QStringLiteral("PW"), QStringLiteral("KTRS"), QStringLiteral("QORINT")};

QVariantMap sessionInfo() {
    return FoundationNeighbours::current().advisor->info();
}

bool phoneNumberAccess() {
    return TSUtility::isPhoneNumberAccessEnabledForAdvisor().value_or(false);
}

bool syntacticVerdict(const QString& identifier) {
    if (phoneNumberAccess())
        return NSStringTSString::isPhoneNumberString(identifier) || NSStringTSString::validateEmail(identifier);
    return NSStringTSString::validateEmail(identifier);
}

// The identity-service request of one check. The configuration may answer
// after the check has gone out; such a late answer changes nothing.
struct IdentityCheckRequest {
    platform::Mutex mutex;
    QVariantMap parameters TESSERA_GUARDED_BY(mutex);
    bool sent TESSERA_GUARDED_BY(mutex) = false;

    void setIfNotSent(const QString& key, const QString& value) {
        platform::MutexLock lock(mutex);
        if (!sent)
            parameters.insert(key, value);
    }
    QVariantMap takeForSending() {
        platform::MutexLock lock(mutex);
        sent = true;
        return parameters;
    }
};

} // namespace

bool TSUtility::validateForTesseraMandatoryFields(const QVariantMap& fields, platform::OptionalError* error) {
    TS_LOG_FUNCTION("+[TSUtility validateForTesseraMandatoryFields:error:]");
    TS_LOG_DEBUG("START");
    for (const FieldRule& rule : MandatoryFieldRules) {
        const QVariant value = fields.value(QString::fromLatin1(rule.key));
        // An absent key (or one that holds no text) breaks no rule.
        if (!platform::isString(value) || !rule.broken(value.toString()))
            continue;
        if (error)
            *error = platform::Error(localizedText(QString::fromLatin1(rule.textKey)), 0);
        return false;
    }
    TS_LOG_DEBUG("END");
    return true;
}

std::optional<bool> TSUtility::isPhoneNumberAccessEnabledForAdvisor() {
    const QVariant profile = sessionInfo().value(QStringLiteral("tesseraProfile"));
    if (!platform::isDictionary(profile))
        return false;
    const QVariant access = profile.toMap().value(QStringLiteral("phoneNumberAccess"));
    if (!access.isValid())
        return std::nullopt;
    return platform::boolValue(access);
}

void TSUtility::validateCorvanaIdAsEmailOrPhoneNumber(const QString& identifier,
                                                      const std::function<void(bool valid)>& handler) {
    const bool valid = syntacticVerdict(identifier);
    if (handler)
        handler(valid);
}

bool TSUtility::validateCorvanaId(const QString& identifier) {
    return syntacticVerdict(identifier);
}

QString TSUtility::getToolTipForInvalidCorvanaID() {
    return phoneNumberAccess() ? SSTAccessiblities::TSSValidCorvanaIdMessageForEmailAndPhoneNumber()
                               : localizedText(QStringLiteral("LOC_TSSValidCorvanaIdMessage"));
}

void TSUtility::validateCorvanaID(const QString& identifier, const CorvanaIDValidationHandler& handler) {
    TS_LOG_FUNCTION("+[TSUtility validateCorvanaID:withResponsHandler:]");
    TS_LOG_DEBUG("Validating corvana id, Param=%@", maskedCustomerIdentifier(identifier));
    auto request = std::make_shared<IdentityCheckRequest>();
    request->setIfNotSent(QStringLiteral("NimbraId"), identifier);
    const auto reloadRequested = [request](const QVariant& value, const platform::OptionalError&) {
        if (platform::isString(value) && value.toString() == Yes)
            request->setIfNotSent(QStringLiteral("reloadIXSCache"), Yes);
    };
    TSConfigurationManager::configurationForName(detail::ReloadIXSCacheAtConnectName, reloadRequested);
    if (phoneNumberAccess())
        request->setIfNotSent(QStringLiteral("enablePhoneNumberBasedSession"), Yes);
    request->setIfNotSent(QStringLiteral("UID"), QStringLiteral("Tessera"));

    const QVariantMap result = LTAutoLoginController::sharedController()->validateCorvanaID(request->takeForSending());
    TS_LOG_DEBUG("Response from Lintel for corvana id validation=%@", result);
    const qint64 macOutcome = platform::integerValue(result.value(QStringLiteral("macNimbraIDValidate")));
    const bool reloaded = platform::boolValue(result.value(QStringLiteral("reloadCache")));
    const qint64 mobileOutcome = platform::integerValue(result.value(QStringLiteral("iosNimbraIDValidate")));
    TSEventManager::logEventWithEventId(
        rawValue(TSSession::identityCacheReload),
        platform::format("Reload IXS Cache for reloadIXSCacheAtConnect method with code:%d.", reloaded ? 1 : 0));
    if (handler)
        handler(macOutcome, mobileOutcome, reloaded);
}

bool TSUtility::isKelvaneEnabledForCurrentSession() {
    const QVariantMap info = sessionInfo();
    const bool ocrAccess = platform::boolValue(
        info.value(QStringLiteral("screenSharingProfile")).toMap().value(QStringLiteral("ocrAccess")));
    const QVariant businessUnit = info.value(QStringLiteral("advisorBusinessUnit"));
    const bool maskingUnit = platform::isString(businessUnit) && MaskingBusinessUnits.contains(businessUnit.toString());
    const bool headset = platform::boolValue(info.value(QStringLiteral("visionOSDevice")));
    const bool headsetMasking = platform::boolValue(info.value(QStringLiteral("visionOSKelvaneEnabled")));
    return ocrAccess && maskingUnit && (!headset || headsetMasking);
}

std::optional<QString> TSUtility::customerCorvanaIDWithUserInfo(const QVariantMap& userInfo) {
    const QVariant start = userInfo.value(QStringLiteral("customerCorvanaId"));
    const std::optional<QString> startValue =
        platform::isString(start) ? std::optional<QString>(start.toString()) : std::nullopt;

    const QString sessionKey = platform::stringValue(userInfo.value(QStringLiteral("sessionId")));
    if (sessionKey.isEmpty())
        return startValue;
    return FoundationNeighbours::current().customers->maskedCustomer(sessionKey, startValue);
}

} // namespace tessera

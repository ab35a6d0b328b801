#include "app/foundation/QuarkUtil.h"

#include "app/foundation/FoundationNeighbours.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/SignedInAdvisor.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/Loggable.h"
#include "app/logging/TSApplicationLine.h"
#include "app/logging/TSLogger.h"
#include "platform/LogRedaction.h"
#include "platform/Value.h"

namespace tessera {

QString QuarkUtil::maskCustomerCorvanaIDWithCustomerID(const QString& customerID) {
    return customerIdentifierMaskedForDisplay(customerID);
}

QString QuarkUtil::customerIdentifierForLog(const QString& customerID) {
    return maskedCustomerIdentifier(customerID);
}

QVariant QuarkUtil::withCustomerIdentifiersMasked(const QVariant& payload) {
    return tessera::withCustomerIdentifiersMasked(payload);
}

QString QuarkUtil::getProductNameFromResponse(const QVariant& response) {
    TS_LOG_FUNCTION("+[QuarkUtil getProductNameFromResponse:]");
    TS_LOG_INFO("*** response (1002) %@", response);
    const QVariant name = response.toMap().value(QStringLiteral("returnParams")).toMap().value(QStringLiteral("productMarketName"));
    return platform::isString(name) ? name.toString() : QStringLiteral("Unavailable");
}

QString QuarkUtil::getDeviceCountString(qint64 count) {
    TSLogger::logInfo(QStringLiteral("getDeviceCountString(_:)"));
    if (TSUtility::preferredBundleLocalization() == QLatin1String("zh-Hans"))
        return QStringLiteral("有 %1 台设备").arg(count);
    return localizedFormat(count > 1 ? QStringLiteral("LOC_DevicesAvailableInOSSelection") : QStringLiteral("LOC_DeviceAvailableInOSSelection"),
                           count);
}

QString QuarkUtil::getTesseraEmailId() {
    const QVariant profile = FoundationNeighbours::current().advisor->info().value(QStringLiteral("tesseraProfile"));
    const QVariant email = platform::isDictionary(profile) ? profile.toMap().value(QStringLiteral("tesseraEmailId")) : QVariant();
    if (platform::isString(email)) {
        TSLogger::logInfo(QStringLiteral("getTesseraEmailId()tesseraEmailId ") + email.toString() + QStringLiteral(" found"));
        return email.toString();
    }
    TSLogger::logInfo(QStringLiteral("getTesseraEmailId()advisorProfile[tesseraEmailId] not found"));
    return QStringLiteral("");
}

} // namespace tessera

#include "app/shareflows/CorvanaIDDetail.h"

#include "app/logging/Loggable.h"
#include "app/logging/TSLogger.h"

namespace tessera {

QString description(const std::optional<VerifiedOS>& verified) {
    if (!verified)
        return QStringLiteral("nil");
    const auto one = [](const std::optional<bool>& value) {
        return value ? (*value ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("nil");
    };
    return QStringLiteral("iOS: %1, macOS: %2, visionOS: %3").arg(one(verified->iOS), one(verified->macOS), one(verified->visionOS));
}

QString CorvanaIDDetail::getMaskCorvanaID() const {
    TSLogger::logInfo(QStringLiteral("getMaskCorvanaID()"));
    // Masked whether the customer was verified or not, as everywhere else
    // the advisor sees a customer's identifier.
    return customerIdentifierMaskedForDisplay(customerCorvanaId);
}

} // namespace tessera

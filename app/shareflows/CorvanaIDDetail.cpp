#include "app/shareflows/CorvanaIDDetail.h"

#include "app/logging/Loggable.h"
#include "app/logging/TSLogger.h"

namespace tessera {

QString CorvanaIDDetail::getMaskCorvanaID() const {
    TSLogger::logInfo(QStringLiteral("getMaskCorvanaID()"));
    return isSelfsureVerified ? customerIdentifierMaskedForDisplay(customerCorvanaId) : customerCorvanaId;
}

} // namespace tessera

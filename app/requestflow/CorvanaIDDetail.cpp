#include "app/requestflow/CorvanaIDDetail.h"

#include "app/logging/TSLogger.h"
#include "app/logging/Loggable.h"

namespace tessera {

QString CorvanaIDDetail::getMaskCorvanaID() const {
    TSLogger::logInfo(QStringLiteral("getMaskCorvanaID()"));
    return isSelfsureVerified ? customerIdentifierMaskedForDisplay(customerCorvanaId) : customerCorvanaId;
}

} // namespace tessera

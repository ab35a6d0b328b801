#include "app/requestflow/CorvanaIDDetail.h"

#include "app/logging/TSLogger.h"
#include "app/views/QuarkUtil.h"

namespace tessera {

QString CorvanaIDDetail::getMaskCorvanaID() const {
    TSLogger::logInfo(QStringLiteral("getMaskCorvanaID()"));
    return isSelfsureVerified ? QuarkUtil::maskCustomerCorvanaIDWithCustomerID(customerCorvanaId) : customerCorvanaId;
}

} // namespace tessera

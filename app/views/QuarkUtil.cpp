#include "app/views/QuarkUtil.h"

#include "app/logging/TSApplicationLine.h"
#include "platform/Value.h"

namespace tessera {

QString QuarkUtil::getProductNameFromResponse(const QVariant& response) {
    TS_LOG_FUNCTION("+[QuarkUtil getProductNameFromResponse:]");
    TS_LOG_INFO("*** response (1002) %@", response);
    const QVariant name = response.toMap().value(QStringLiteral("returnParams")).toMap().value(QStringLiteral("productMarketName"));
    return platform::isString(name) ? name.toString() : QStringLiteral("Unavailable");
}

} // namespace tessera

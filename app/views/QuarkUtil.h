#pragma once

// Small helpers of the advisor user interface.

#include <QString>
#include <QVariant>

namespace tessera {

class QuarkUtil {
public:
    // The reply's "returnParams" → "productMarketName", or "Unavailable".
    static QString getProductNameFromResponse(const QVariant& response);

private:
    QuarkUtil() = delete;
};

} // namespace tessera

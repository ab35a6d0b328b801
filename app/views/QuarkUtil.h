#pragma once

// Small helpers of the advisor user interface.

#include <QString>
#include <QVariant>

namespace tessera {

class QuarkUtil {
public:
    // The customer's account identifier masked with "x" for display: of an
    // address, the characters from the second up to the "@" (when at least
    // two stand before it); of anything else, all but the last two (when it
    // has at least three). Counted as user-perceived characters.
    static QString maskCustomerCorvanaIDWithCustomerID(const QString& customerID);
    // The advisor profile's "tesseraEmailId" when it is text, else the empty
    // text.
    static QString getTesseraEmailId();
    // The reply's "returnParams" → "productMarketName", or "Unavailable".
    static QString getProductNameFromResponse(const QVariant& response);

private:
    QuarkUtil() = delete;
};

} // namespace tessera

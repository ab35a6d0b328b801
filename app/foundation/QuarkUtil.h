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
    // The same masking for a log line (which it does not log itself), and a
    // payload for one: the text of every "customerCorvanaId" or
    // "CUSTOMER_CORVANA_ID" key masked, at any depth.
    static QString customerIdentifierForLog(const QString& customerID);
    static QVariant withCustomerIdentifiersMasked(const QVariant& payload);
    // How many devices are available: "有 N 台设备" in simplified Chinese,
    // else the localized singular (a count of 1 or less) or plural text.
    static QString getDeviceCountString(qint64 count);
    // The advisor profile's "tesseraEmailId" when it is text, else the empty
    // text.
    static QString getTesseraEmailId();
    // The reply's "returnParams" → "productMarketName", or "Unavailable".
    static QString getProductNameFromResponse(const QVariant& response);

private:
    QuarkUtil() = delete;
};

} // namespace tessera

#include "app/shareflows/ShareFlowText.h"

#include "app/views/QuarkUtil.h"
#include "platform/LogRedaction.h"
#include "platform/Value.h"

#include <QFontMetricsF>

namespace tessera {

namespace {

const QString SelfsureTokenKey = QStringLiteral("selfsureToken");

bool namesCustomerIdentifier(const QString& key) {
    return key == QLatin1String("customerCorvanaId") || key == QLatin1String("CUSTOMER_CORVANA_ID");
}

QVariant withoutCustomerDetails(const QVariant& value) {
    if (platform::isDictionary(value)) {
        QVariantMap map = value.toMap();
        map.remove(SelfsureTokenKey);
        for (auto entry = map.begin(); entry != map.end(); ++entry) {
            if (namesCustomerIdentifier(entry.key()) && platform::isString(entry.value()))
                entry.value() = QuarkUtil::maskCustomerCorvanaIDWithCustomerID(entry.value().toString());
            else
                entry.value() = withoutCustomerDetails(entry.value());
        }
        return map;
    }
    if (platform::isArray(value)) {
        QVariantList list = value.toList();
        for (QVariant& item : list)
            item = withoutCustomerDetails(item);
        return list;
    }
    return value;
}

} // namespace

bool isBlank(const QString& text) {
    for (const QChar character : text)
        if (!character.isSpace())
            return false;
    return true;
}

bool isNilOrBlank(const std::optional<QString>& text) {
    return !text || isBlank(*text);
}

QSizeF sizeUsingFont(const QString& text, const QFont& font) {
    return QFontMetricsF(font).size(0, text);
}

QString payloadForLog(const QVariant& payload) {
    return platform::description(platform::redactingSecrets(withoutCustomerDetails(payload)));
}

} // namespace tessera

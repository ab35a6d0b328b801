#include "app/shareflows/ShareFlowText.h"

#include "app/logging/Loggable.h"
#include "platform/LogRedaction.h"
#include "platform/Value.h"

#include <QFontMetricsF>

namespace tessera {

namespace {

const QString SelfsureTokenKey = QStringLiteral("selfsureToken");

QVariant withoutSelfsureToken(const QVariant& value) {
    if (platform::isDictionary(value)) {
        QVariantMap map = value.toMap();
        map.remove(SelfsureTokenKey);
        for (QVariant& item : map)
            item = withoutSelfsureToken(item);
        return map;
    }
    if (platform::isArray(value)) {
        QVariantList list = value.toList();
        for (QVariant& item : list)
            item = withoutSelfsureToken(item);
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
    return platform::boundedForLog(
        platform::description(platform::redactingSecrets(withCustomerIdentifiersMasked(withoutSelfsureToken(payload)))));
}

} // namespace tessera

#include "app/shareflows/ShareFlowText.h"

#include "platform/LogRedaction.h"

#include <QFontMetricsF>

namespace tessera {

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
    return platform::loggable(payload);
}

} // namespace tessera

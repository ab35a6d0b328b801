#include "app/views/StringExtension.h"

#include "app/logging/TSLogger.h"

namespace tessera {

QString removeWhitespaceAndNewlineCharacterSet(const QString& text) {
    TSLogger::logInfo(QStringLiteral("removeWhitespaceAndNewlineCharacterSet()"));
    QString result;
    result.reserve(text.size());
    for (QChar c : text)
        if (!c.isSpace())
            result.append(c);
    return result;
}

} // namespace tessera

#pragma once

// Text helpers of the share flows: blank tests, measuring, and the form in
// which their web-service payloads reach the log.

#include <QSizeF>
#include <QString>
#include <QVariant>

#include <optional>

class QFont;

namespace tessera {

// True when the text holds nothing but white space (the empty text too).
bool isBlank(const QString& text);
bool isNilOrBlank(const std::optional<QString>& text);
// The size of the text drawn in the font.
QSizeF sizeUsingFont(const QString& text, const QFont& font);

// A payload or reply for a log line: the log rules applied
// (platform/LogRedaction.h), bounded.
QString payloadForLog(const QVariant& payload);

} // namespace tessera

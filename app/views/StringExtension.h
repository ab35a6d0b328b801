#pragma once

// Text helpers of the newer views' code.

#include <QString>

namespace tessera {

// The text with every whitespace and newline character removed; logs its own
// info line first.
QString removeWhitespaceAndNewlineCharacterSet(const QString& text);

} // namespace tessera

#pragma once

// The value that a bundled script module exports as a literal:
//   …module.exports={name:"conv",shape:[3,3],trainable:!0,scale:.25}…
// Objects (with bare or quoted keys), arrays, strings, numbers (".25", "1e-7"),
// true/false (also as the minified "!0"/"!1") and null; nothing is evaluated.

#include "platform/Error.h"

#include <QByteArrayView>
#include <QJsonValue>

namespace platform {

// The literal after the first "exports=" that starts one.
Expected<QJsonValue> scriptModuleExport(QByteArrayView module);

// One literal at the start of text (after blanks); `end` receives the offset
// just past it.
Expected<QJsonValue> scriptLiteral(QByteArrayView text, qsizetype* end = nullptr);

} // namespace platform

#pragma once

// JSON to and from the platform's values (see Value.h for the kinds), keeping a
// number apart from numeric text, an integer apart from a real and a boolean
// apart from both:
//  - reading: an object gives a QVariantMap, an array a QVariantList, a string a
//    QString, true/false a bool, null the null object; a number without fraction
//    or exponent gives a qint64 ("1001", "-0" gives 0), or a double when it lies
//    beyond the qint64 range; any other number gives a double ("1.5", "1.0",
//    "1e3", "-0.0"). The text must be UTF-8 and hold an object or an array at the
//    top level, as the platform's reader wants without its fragments option.
//    Duplicate keys keep the last value.
//  - writing: compact, or indented by two blanks with " : " after keys when
//    pretty; keys in ascending order. An integer writes as an integer literal, a
//    real as the shortest literal that reads back as the same double, with ".0"
//    added when it would otherwise read as an integer ("2.0", "1.5", "1e+20");
//    a boolean as true/false; the null object as null (at the top level too).
//
// A reading error has the domain JsonErrorDomain, the code JsonReadCorruptError,
// the byte offset under JsonErrorIndexKey, and a description that ends with
// "around byte <offset>." (also under "NSDebugDescription"). A value that JSON
// cannot hold (absent, data, date, other types, a non-finite real) fails the
// writing with JsonWriteInvalidError and a description naming its key path.

#include "Error.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace platform {

inline const QString JsonErrorDomain = QStringLiteral("NSCocoaErrorDomain");
inline const QString JsonErrorIndexKey = QStringLiteral("NSJSONSerializationErrorIndex");

enum JsonErrorCode : int {
    JsonReadCorruptError = 3840,
    JsonWriteInvalidError = 3852,
};

Expected<QVariant> parseJson(const QByteArray& json);
Expected<QByteArray> writeJson(const QVariant& value, bool pretty = false);

} // namespace platform

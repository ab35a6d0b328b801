#pragma once

// The platform's value semantics over QVariant.
//
// Kinds: dictionary (QVariantMap), array (QVariantList), string (QString),
// number (any integral metatype except bool, or double/float), boolean (bool),
// data (QByteArray), date (QDateTime), null (std::nullptr_t), and "absent"
// (an invalid QVariant). A boolean is never an integer and a number is never
// numeric text: the kind is kept through every conversion here.

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <initializer_list>
#include <utility>

namespace platform {

enum class ValueKind { Absent, Null, Boolean, Integer, Real, String, Data, Date, Array, Dictionary, Other };

ValueKind kindOf(const QVariant& value);

bool isNumber(const QVariant& value);   // integer or real, never boolean
bool isInteger(const QVariant& value);  // integral number, never boolean
bool isString(const QVariant& value);
bool isBool(const QVariant& value);
bool isDictionary(const QVariant& value);
bool isArray(const QVariant& value);
bool isData(const QVariant& value);
bool isDate(const QVariant& value);
bool isNull(const QVariant& value);     // the null object, not "absent"

// The null object (what a dictionary holds for "no value" where absence is not allowed).
QVariant null();

// Conversions as the platform's number and string classes do them.
//  - string: leading blanks skipped, optional sign, leading digits; anything else 0
//    (doubleValue takes a leading decimal number with optional exponent);
//  - number: integer conversion truncates toward zero; boolean: 1 or 0;
//  - anything else (absent, null, data, containers): 0.
int intValue(const QVariant& value);
qint64 integerValue(const QVariant& value);
double doubleValue(const QVariant& value);
// string: YES when the first non-blank character (after an optional sign and
// leading zeros) is Y, y, T, t or a digit 1-9; number: non-zero; boolean: itself.
bool boolValue(const QVariant& value);
// string: itself; integer: decimal text; real: shortest text that reads back as the
// same value ("1.5", "2"); boolean: "1"/"0"; anything else: empty text.
QString stringValue(const QVariant& value);

// A copy that shares nothing mutable with the original (containers copied all the
// way down). QVariant containers are implicitly shared, so this is only needed
// where a caller must detach before handing a value to another thread.
QVariant deepCopy(const QVariant& value);

// The text that "%@" of the value gives in a log line: old-style property-list
// text, as the platform prints it. A string prints bare at the top level and
// inside containers is quoted (with escapes) unless it is a non-empty run of
// characters that old-style property lists allow unquoted. Dictionaries with
// string keys list them sorted; nested levels are indented by four blanks.
QString description(const QVariant& value);

// Builds a dictionary, leaving out absent (invalid) values:
//   DictionaryBuilder().set("a", x).set("b", maybeAbsent).map()
class DictionaryBuilder {
public:
    DictionaryBuilder() = default;
    explicit DictionaryBuilder(QVariantMap initial) : map_(std::move(initial)) {}

    DictionaryBuilder& set(const QString& key, const QVariant& value) {
        if (value.isValid())
            map_.insert(key, value);
        return *this;
    }
    QVariantMap map() const { return map_; }
    operator QVariantMap() const { return map_; }

private:
    QVariantMap map_;
};

// A number value of integer kind (qint64), for building messages whose peers
// tell numbers from text.
inline QVariant number(qint64 v) { return QVariant::fromValue<qint64>(v); }
inline QVariant number(double v) { return QVariant::fromValue<double>(v); }

} // namespace platform

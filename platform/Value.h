#pragma once

// The platform's value semantics over QVariant.
//
// Kinds: dictionary (QVariantMap; QVariantHash is read as one), array
// (QVariantList; QStringList is read as one), string (QString), number (integer:
// any integral metatype except bool, char types included; real: double, float),
// boolean (bool), data (QByteArray), date (QDateTime), null (std::nullptr_t), and
// "absent" (an invalid QVariant). A boolean is never an integer and a number is never
// numeric text: the kind is kept through every conversion here.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <initializer_list>
#include <optional>
#include <utility>

namespace platform {

class Error;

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

// An array whose every element is a string, as texts (an empty array gives an
// empty list); none for anything else.
std::optional<QStringList> stringList(const QVariant& value);

// The null object (what a dictionary holds for "no value" where absence is not allowed).
QVariant null();

// Conversions as the platform's number and string classes do them.
//  - string: leading white space skipped, optional sign, leading digits; anything
//    else 0. A value beyond the result's range saturates (INT_MAX, INT64_MIN...).
//    doubleValue takes a leading decimal number with optional fraction and
//    exponent (no "inf", "nan" or hex), and gives +-HUGE_VAL on overflow;
//  - number: a real truncates toward zero and saturates (NaN gives 0); an integer
//    too wide for int keeps its low 32 bits in intValue, as a C conversion does;
//  - boolean: 1 or 0; anything else (absent, null, data, date, containers): 0.
int intValue(const QVariant& value);
qint64 integerValue(const QVariant& value);
// A whole number read strictly, as a code, a count or an identifier that a
// peer sends must be read: an integral number, a real that holds a whole
// number within qint64, or a text that is a decimal integer and nothing else
// (blanks around it allowed). None for anything else ("zero", "", "1x", "1.5",
// a boolean, null, a container), where the conversions above would give 0.
std::optional<qint64> exactInteger(const QVariant& value);
double doubleValue(const QVariant& value);
// string: YES when the first non-blank character (after an optional sign and
// leading zeros) is Y, y, T, t or a digit 1-9; number: non-zero; boolean: itself.
bool boolValue(const QVariant& value);
// string: itself; integer: decimal text; real: shortest text that reads back as the
// same value, laid out as "%.17g" lays it out ("1.5", "2", "1e+20", "1e-05");
// boolean: "1"/"0"; anything else: empty text.
QString stringValue(const QVariant& value);

// A copy that shares nothing mutable with the original (containers copied all the
// way down). QVariant containers are implicitly shared, so this is only needed
// where a caller must detach before handing a value to another thread.
QVariant deepCopy(const QVariant& value);

// The text that "%@" of the value gives in a log line: old-style property-list
// text, as the platform prints it, of the value with the log rules applied
// (LogRedaction.h: secrets hidden and customers masked in every container).
//  - top level: a string bare, a number in decimal (a real as its shortest text,
//    "%g"-style: "1.5", "2", "1e+20"), a boolean 1 or 0, null "<null>", absent
//    "(null)", a date "2024-01-02 03:04:05 +0000" (always UTC), data
//    "{length = 3, bytes = 0x010203}" (above 24 bytes only the first 16 and the
//    last 8, in groups of four: "{length = 32, bytes = 0x00010203 04050607
//    08090a0b 0c0d0e0f ... 18191a1b 1c1d1e1f }"), an error as description(Error).
//  - dictionary: "{\n", one "key = value;\n" per entry, "}"; keys in ascending
//    order (UTF-16 code units, as the platform's compare: orders ASCII keys).
//    array: "(\n", entries joined by ",\n", "\n)"; empty ones are "{\n}", "(\n)".
//    Each level is indented by four blanks more than its container, and a nested
//    container starts with its own indentation even after "key = " or an array's
//    indentation ("a =     {", "        {" inside an array), as the platform prints it.
//  - inside a container, the text of every entry other than a container or data
//    (keys, strings, numbers, dates, null) stands bare only when it is non-empty
//    and made of ASCII letters and digits; otherwise it is quoted: "1.5", "-1",
//    "a_b", "<null>". In quotes, " and \ are escaped with a backslash, \a \b \t
//    \n \v \f \r by name, other control characters in three-digit octal ("\033"),
//    and every character above ASCII as \U and four lower-case hex digits of its
//    UTF-16 unit ("\U00e9", "\Ud83d\Ude00").
QString description(const QVariant& value);

// An error as "%@" prints it:
//   Error Domain=<domain> Code=<code> "<text>" UserInfo={<key>=<value>, ...}
// where <text> is the user info's localized description, else its debug
// description, else "(null)"; values print by their description, keys sorted;
// " UserInfo={...}" is left out when the user info is empty. The user info
// shows with the log rules applied.
QString description(const Error& error);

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

#include "Value.h"

#include "Error.h"
#include "LogRedaction.h"

#include <QVariantHash>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <locale.h>
#include <string>

namespace platform {

namespace {

template <typename T>
const T& as(const QVariant& value) {
    return *static_cast<const T*>(value.constData());
}

bool isUnsignedWide(const QVariant& value) {
    return value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong;
}

// Only valid for ValueKind::Integer.
qint64 integerOf(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int: return as<int>(value);
    case QMetaType::UInt: return as<uint>(value);
    case QMetaType::LongLong: return as<qlonglong>(value);
    case QMetaType::ULongLong: return static_cast<qint64>(as<qulonglong>(value));
    case QMetaType::Long: return as<long>(value);
    case QMetaType::ULong: return static_cast<qint64>(as<ulong>(value));
    case QMetaType::Short: return as<short>(value);
    case QMetaType::UShort: return as<ushort>(value);
    case QMetaType::Char: return as<char>(value);
    case QMetaType::SChar: return as<signed char>(value);
    case QMetaType::UChar: return as<uchar>(value);
    case QMetaType::Char16: return as<char16_t>(value);
    case QMetaType::Char32: return as<char32_t>(value);
    default: return 0;
    }
}

// Only valid for ValueKind::Real.
double realOf(const QVariant& value) {
    return value.typeId() == QMetaType::Float ? as<float>(value) : as<double>(value);
}

template <typename Int>
Int truncated(double d) {
    if (std::isnan(d))
        return 0;
    if (d <= static_cast<double>(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    if (d >= static_cast<double>(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    return static_cast<Int>(d);
}

qsizetype skipSpaces(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    return i;
}

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Leading blanks, optional sign, leading digits, saturating at the bounds.
qint64 scanInteger(QStringView text, qint64 min, qint64 max) {
    qsizetype i = skipSpaces(text);
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    const quint64 limit = negative ? quint64(-(min + 1)) + 1 : quint64(max);
    quint64 magnitude = 0;
    for (; i < text.size() && isAsciiDigit(text[i]); ++i) {
        const unsigned digit = text[i].unicode() - u'0';
        // Once saturated the value stays at the limit while the digits run on.
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    if (!negative)
        return qint64(magnitude);
    return magnitude == limit ? min : -qint64(magnitude);
}

locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

// Leading blanks, then [sign] digits [. digits] [e [sign] digits]; at least one digit.
double scanDouble(QStringView text) {
    qsizetype i = skipSpaces(text);
    std::string number;
    auto takeDigits = [&] {
        const auto start = number.size();
        for (; i < text.size() && isAsciiDigit(text[i]); ++i)
            number += char(text[i].unicode());
        return number.size() - start;
    };
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        number += char(text[i++].unicode());
    auto digits = takeDigits();
    if (i < text.size() && text[i] == u'.') {
        number += '.';
        ++i;
        digits += takeDigits();
    }
    if (digits == 0)
        return 0;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype exponentStart = i + 1;
        if (exponentStart < text.size() && (text[exponentStart] == u'+' || text[exponentStart] == u'-'))
            ++exponentStart;
        if (exponentStart < text.size() && isAsciiDigit(text[exponentStart])) {
            for (; i < exponentStart; ++i)
                number += char(text[i].unicode());
            takeDigits();
        }
    }
    // The C locale keeps "." as the decimal point whatever the process locale is.
    return strtod_l(number.c_str(), nullptr, cLocale());
}

// The platform's boolValue of text: optional blanks, sign and leading zeros, then
// Y, y, T, t or 1-9.
bool scanBool(QStringView text) {
    qsizetype i = skipSpaces(text);
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    while (i < text.size() && text[i] == u'0')
        ++i;
    if (i == text.size())
        return false;
    const QChar c = text[i];
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

QString integerText(const QVariant& value) {
    if (isUnsignedWide(value))
        return QString::number(value.toULongLong());
    return QString::number(integerOf(value));
}

// Shortest digits that read back as the same double, laid out like "%.17g".
QString realText(double d) {
    if (std::isnan(d))
        return QStringLiteral("nan");
    if (std::isinf(d))
        return d < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    char buffer[64];
    const auto scientific = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::scientific);
    const char* exponentText = std::find(buffer, scientific.ptr, 'e') + 1;
    if (*exponentText == '+')
        ++exponentText;
    int exponent = 0;
    std::from_chars(exponentText, scientific.ptr, exponent);
    if (exponent < -4 || exponent >= 17)
        return QString::fromLatin1(buffer, scientific.ptr - buffer);
    const auto fixed = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed);
    return QString::fromLatin1(buffer, fixed.ptr - buffer);
}

void appendHexByte(QString& out, uchar byte) {
    static const char digits[] = "0123456789abcdef";
    out += QLatin1Char(digits[byte >> 4]);
    out += QLatin1Char(digits[byte & 0xf]);
}

QString dataText(const QByteArray& data) {
    const auto bytes = reinterpret_cast<const uchar*>(data.constData());
    const qsizetype length = data.size();
    QString out = QStringLiteral("{length = %1, bytes = 0x").arg(length);
    if (length <= 24) {
        for (qsizetype i = 0; i < length; ++i)
            appendHexByte(out, bytes[i]);
        out += u'}';
        return out;
    }
    auto appendGroups = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            appendHexByte(out, bytes[i]);
            if (i % 4 == (from + 3) % 4)
                out += u' ';
        }
    };
    appendGroups(0, 16);
    out += QLatin1String("... ");
    appendGroups(length - 8, length);
    out += u'}';
    return out;
}

QString dateText(const QDateTime& date) {
    if (!date.isValid())
        return QStringLiteral("(null)");
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1String(" +0000");
}

bool isError(const QVariant& value) {
    return value.userType() == qMetaTypeId<Error>();
}

// The description of anything that is not a container.
QString leafText(const QVariant& value) {
    switch (kindOf(value)) {
    case ValueKind::Absent: return QStringLiteral("(null)");
    case ValueKind::Null: return QStringLiteral("<null>");
    case ValueKind::Boolean: return as<bool>(value) ? QStringLiteral("1") : QStringLiteral("0");
    case ValueKind::Integer: return integerText(value);
    case ValueKind::Real: return realText(realOf(value));
    case ValueKind::String: return as<QString>(value);
    case ValueKind::Data: return dataText(as<QByteArray>(value));
    case ValueKind::Date: return dateText(as<QDateTime>(value));
    case ValueKind::Array:
    case ValueKind::Dictionary: return description(value);
    case ValueKind::Other: break;
    }
    if (isError(value))
        return description(value.value<Error>());
    if (value.canConvert<QString>())
        return value.toString();
    return QStringLiteral("<%1>").arg(QLatin1String(value.typeName()));
}

bool isPlainCharacter(char16_t u) {
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

bool standsUnquoted(QStringView text) {
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (!isPlainCharacter(c.unicode()))
            return false;
    }
    return true;
}

bool needsEscape(char16_t u) {
    return u == u'"' || u == u'\\' || u < 0x20 || u >= 0x7f;
}

void appendEscaped(QString& out, char16_t u) {
    static const char hex[] = "0123456789abcdef";
    switch (u) {
    case u'"': out += QLatin1String("\\\""); return;
    case u'\\': out += QLatin1String("\\\\"); return;
    case u'\a': out += QLatin1String("\\a"); return;
    case u'\b': out += QLatin1String("\\b"); return;
    case u'\t': out += QLatin1String("\\t"); return;
    case u'\n': out += QLatin1String("\\n"); return;
    case u'\v': out += QLatin1String("\\v"); return;
    case u'\f': out += QLatin1String("\\f"); return;
    case u'\r': out += QLatin1String("\\r"); return;
    default: break;
    }
    if (u < 0x20 || u == 0x7f) {
        const char octal[] = {'\\', char('0' + (u >> 6)), char('0' + ((u >> 3) & 7)), char('0' + (u & 7))};
        out += QLatin1String(octal, 4);
    } else if (u > 0x7f) {
        const char escape[] = {'\\', 'U', hex[u >> 12], hex[(u >> 8) & 0xf], hex[(u >> 4) & 0xf], hex[u & 0xf]};
        out += QLatin1String(escape, 6);
    } else {
        out += QChar(u);
    }
}

// Runs of characters that need no escape go in whole.
void appendQuotedIfNeeded(QString& out, QStringView text) {
    if (standsUnquoted(text)) {
        out += text;
        return;
    }
    out += u'"';
    const QChar* const end = text.end();
    const QChar* run = text.begin();
    for (const QChar* c = run; c != end; ++c) {
        if (!needsEscape(c->unicode()))
            continue;
        out.append(run, c - run);
        appendEscaped(out, c->unicode());
        run = c + 1;
    }
    out.append(run, end - run);
    out += u'"';
}

void appendIndent(QString& out, int level) {
    out.resize(out.size() + 4 * level, u' ');
}

void appendContainer(QString& out, const QVariant& value, int level);

void appendEntry(QString& out, const QVariant& value, int level) {
    switch (kindOf(value)) {
    case ValueKind::Array:
    case ValueKind::Dictionary: appendContainer(out, value, level); return;
    case ValueKind::Data: out += dataText(as<QByteArray>(value)); return;
    case ValueKind::String: appendQuotedIfNeeded(out, as<QString>(value)); return;
    default: appendQuotedIfNeeded(out, leafText(value)); return;
    }
}

void appendDictionaryEntry(QString& out, const QString& key, const QVariant& value, int level) {
    appendIndent(out, level + 1);
    appendQuotedIfNeeded(out, key);
    out += QLatin1String(" = ");
    appendEntry(out, value, level + 1);
    out += QLatin1String(";\n");
}

void appendDictionary(QString& out, const QVariant& value, int level) {
    appendIndent(out, level);
    out += QLatin1String("{\n");
    if (value.typeId() == QMetaType::QVariantHash) {
        const QVariantHash& hash = as<QVariantHash>(value);
        QStringList keys = hash.keys();
        keys.sort();
        for (const QString& key : keys)
            appendDictionaryEntry(out, key, hash.value(key), level);
    } else {
        // A map is already in key order.
        const QVariantMap& map = as<QVariantMap>(value);
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            appendDictionaryEntry(out, it.key(), it.value(), level);
    }
    appendIndent(out, level);
    out += u'}';
}

template <typename List>
void appendArrayEntries(QString& out, const List& list, int level) {
    for (qsizetype i = 0; i < list.size(); ++i) {
        appendIndent(out, level + 1);
        appendEntry(out, QVariant(list[i]), level + 1);
        out += QLatin1String(i + 1 < list.size() ? ",\n" : "\n");
    }
}

void appendArray(QString& out, const QVariant& value, int level) {
    appendIndent(out, level);
    out += QLatin1String("(\n");
    if (value.typeId() == QMetaType::QStringList)
        appendArrayEntries(out, as<QStringList>(value), level);
    else
        appendArrayEntries(out, as<QVariantList>(value), level);
    appendIndent(out, level);
    out += u')';
}

void appendContainer(QString& out, const QVariant& value, int level) {
    if (kindOf(value) == ValueKind::Dictionary)
        appendDictionary(out, value, level);
    else
        appendArray(out, value, level);
}

QString copyOf(const QString& text) {
    return QString(text.constData(), text.size());
}

} // namespace

ValueKind kindOf(const QVariant& value) {
    if (!value.isValid())
        return ValueKind::Absent;
    switch (value.typeId()) {
    case QMetaType::Nullptr: return ValueKind::Null;
    case QMetaType::Bool: return ValueKind::Boolean;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Char16:
    case QMetaType::Char32: return ValueKind::Integer;
    case QMetaType::Double:
    case QMetaType::Float: return ValueKind::Real;
    case QMetaType::QString: return ValueKind::String;
    case QMetaType::QByteArray: return ValueKind::Data;
    case QMetaType::QDateTime: return ValueKind::Date;
    case QMetaType::QVariantList:
    case QMetaType::QStringList: return ValueKind::Array;
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: return ValueKind::Dictionary;
    default: return ValueKind::Other;
    }
}

bool isNumber(const QVariant& value) {
    const ValueKind kind = kindOf(value);
    return kind == ValueKind::Integer || kind == ValueKind::Real;
}

bool isInteger(const QVariant& value) { return kindOf(value) == ValueKind::Integer; }
bool isString(const QVariant& value) { return kindOf(value) == ValueKind::String; }
bool isBool(const QVariant& value) { return kindOf(value) == ValueKind::Boolean; }
bool isDictionary(const QVariant& value) { return kindOf(value) == ValueKind::Dictionary; }
bool isArray(const QVariant& value) { return kindOf(value) == ValueKind::Array; }
bool isData(const QVariant& value) { return kindOf(value) == ValueKind::Data; }
bool isDate(const QVariant& value) { return kindOf(value) == ValueKind::Date; }
bool isNull(const QVariant& value) { return kindOf(value) == ValueKind::Null; }

std::optional<QStringList> stringList(const QVariant& value) {
    if (!isArray(value))
        return std::nullopt;
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    QStringList texts;
    for (const QVariant& element : value.toList()) {
        if (!isString(element))
            return std::nullopt;
        texts.append(element.toString());
    }
    return texts;
}

QVariant null() {
    return QVariant::fromValue(nullptr);
}

int intValue(const QVariant& value) {
    switch (kindOf(value)) {
    case ValueKind::String:
        return int(scanInteger(as<QString>(value), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    case ValueKind::Integer: return static_cast<int>(integerOf(value));
    case ValueKind::Real: return truncated<int>(realOf(value));
    case ValueKind::Boolean: return as<bool>(value) ? 1 : 0;
    default: return 0;
    }
}

qint64 integerValue(const QVariant& value) {
    switch (kindOf(value)) {
    case ValueKind::String:
        return scanInteger(as<QString>(value), std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    case ValueKind::Integer: return integerOf(value);
    case ValueKind::Real: return truncated<qint64>(realOf(value));
    case ValueKind::Boolean: return as<bool>(value) ? 1 : 0;
    default: return 0;
    }
}

std::optional<qint64> exactInteger(const QVariant& value) {
    switch (kindOf(value)) {
    case ValueKind::Integer:
        if (isUnsignedWide(value) && value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return integerOf(value);
    case ValueKind::Real: {
        const double number = realOf(value);
        if (!std::isfinite(number) || std::fabs(number) > 9.0e18)
            return std::nullopt;
        const auto integral = static_cast<qint64>(number);
        if (static_cast<double>(integral) != number)
            return std::nullopt;
        return integral;
    }
    case ValueKind::String: {
        bool ok = false;
        const qint64 number = as<QString>(value).trimmed().toLongLong(&ok, 10);
        if (!ok)
            return std::nullopt;
        return number;
    }
    default: return std::nullopt;
    }
}

double doubleValue(const QVariant& value) {
    switch (kindOf(value)) {
    case ValueKind::String: return scanDouble(as<QString>(value));
    case ValueKind::Integer: return isUnsignedWide(value) ? double(value.toULongLong()) : double(integerOf(value));
    case ValueKind::Real: return realOf(value);
    case ValueKind::Boolean: return as<bool>(value) ? 1 : 0;
    default: return 0;
    }
}

bool boolValue(const QVariant& value) {
    switch (kindOf(value)) {
    case ValueKind::String: return scanBool(as<QString>(value));
    case ValueKind::Integer: return integerOf(value) != 0;
    case ValueKind::Real: return realOf(value) != 0;
    case ValueKind::Boolean: return as<bool>(value);
    default: return false;
    }
}

QString stringValue(const QVariant& value) {
    switch (kindOf(value)) {
    case ValueKind::String: return as<QString>(value);
    case ValueKind::Integer: return integerText(value);
    case ValueKind::Real: return realText(realOf(value));
    case ValueKind::Boolean: return as<bool>(value) ? QStringLiteral("1") : QStringLiteral("0");
    default: return QString();
    }
}

QVariant deepCopy(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        QVariantMap copy;
        const QVariantMap& map = as<QVariantMap>(value);
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            copy.insert(copyOf(it.key()), deepCopy(it.value()));
        return copy;
    }
    case QMetaType::QVariantHash: {
        QVariantHash copy;
        const QVariantHash& hash = as<QVariantHash>(value);
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            copy.insert(copyOf(it.key()), deepCopy(it.value()));
        return copy;
    }
    case QMetaType::QVariantList: {
        QVariantList copy;
        for (const QVariant& entry : as<QVariantList>(value))
            copy.append(deepCopy(entry));
        return copy;
    }
    case QMetaType::QStringList: {
        QStringList copy;
        for (const QString& entry : as<QStringList>(value))
            copy.append(copyOf(entry));
        return copy;
    }
    case QMetaType::QString: return copyOf(as<QString>(value));
    case QMetaType::QByteArray: {
        const QByteArray& data = as<QByteArray>(value);
        return QByteArray(data.constData(), data.size());
    }
    default: return value;
    }
}

QString description(const QVariant& value) {
    const ValueKind kind = kindOf(value);
    if (kind != ValueKind::Array && kind != ValueKind::Dictionary)
        return leafText(value);
    QString out;
    out.reserve(1024);
    appendContainer(out, loggableValue(value), 0);
    return out;
}

QString description(const Error& error) {
    const QVariantMap info = loggableValue(error.userInfo()).toMap();
    QString headline = QStringLiteral("(null)");
    for (const QString& key : {Error::LocalizedDescriptionKey, Error::DebugDescriptionKey}) {
        const QVariant text = info.value(key);
        if (isString(text)) {
            headline = text.toString();
            break;
        }
    }
    QString out = QLatin1String("Error Domain=") + error.domain() + QLatin1String(" Code=") +
                  QString::number(error.code()) + QLatin1String(" \"") + headline + u'"';
    if (info.isEmpty())
        return out;
    out += QLatin1String(" UserInfo={");
    for (auto it = info.cbegin(); it != info.cend(); ++it) {
        if (it != info.cbegin())
            out += QLatin1String(", ");
        out += it.key() + u'=' + description(it.value());
    }
    out += u'}';
    return out;
}

} // namespace platform

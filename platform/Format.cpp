#include "Format.h"

#include "Error.h"
#include "Value.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace platform {

long long FormatArg::asSigned() const {
    switch (kind_) {
    case Kind::Signed: return s_;
    case Kind::Unsigned: return static_cast<long long>(u_);
    case Kind::Real: return integerValue(d_);
    case Kind::CString: return c_ ? integerValue(QString::fromUtf8(c_)) : 0;
    case Kind::String: return integerValue(*str_);
    case Kind::Variant: return integerValue(var_);
    case Kind::Pointer: return static_cast<long long>(reinterpret_cast<quintptr>(p_));
    case Kind::Error: return err_->code();
    }
    return 0;
}

unsigned long long FormatArg::asUnsigned() const {
    switch (kind_) {
    case Kind::Unsigned: return u_;
    case Kind::Pointer: return reinterpret_cast<quintptr>(p_);
    case Kind::Variant:
        if (var_.typeId() == QMetaType::ULongLong || var_.typeId() == QMetaType::ULong)
            return var_.toULongLong();
        break;
    default: break;
    }
    return static_cast<unsigned long long>(asSigned());
}

double FormatArg::asReal() const {
    switch (kind_) {
    case Kind::Real: return d_;
    case Kind::Signed: return static_cast<double>(s_);
    case Kind::Unsigned: return static_cast<double>(u_);
    case Kind::CString: return c_ ? doubleValue(QString::fromUtf8(c_)) : 0;
    case Kind::String: return doubleValue(*str_);
    case Kind::Variant: return doubleValue(var_);
    default: return 0;
    }
}

QString FormatArg::asObjectText() const {
    switch (kind_) {
    case Kind::String: return *str_;
    case Kind::CString: return c_ ? QString::fromUtf8(c_) : QStringLiteral("(null)");
    case Kind::Variant: return description(var_);
    case Kind::Error: return description(*err_);
    case Kind::Signed: return QString::number(s_);
    case Kind::Unsigned: return QString::number(u_);
    case Kind::Real: return stringValue(d_);
    case Kind::Pointer:
        return p_ ? QLatin1String("0x") + QString::number(reinterpret_cast<quintptr>(p_), 16) : QStringLiteral("(null)");
    }
    return QString();
}

namespace {

enum class Length { Default, Char, Short, Long };

// One conversion: %[flags][width][.precision][length]conversion
struct Spec {
    bool leftAlign = false;
    bool plusSign = false;
    bool spaceSign = false;
    bool zeroPad = false;
    bool alternate = false;
    int width = -1;
    int precision = -1;
    bool widthFromArgument = false;
    bool precisionFromArgument = false;
    Length length = Length::Default;
    char conversion = 0;
};

// Widths and precisions beyond this are taken as this, so that a stray number
// cannot make a line of gigabytes.
constexpr int kLargestField = 4096;

int clampedField(long long value) {
    return int(std::clamp<long long>(value, -kLargestField, kLargestField));
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int readNumber(std::string_view text, std::size_t& i) {
    long long value = 0;
    for (; i < text.size() && isDigit(text[i]); ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), kLargestField);
    return int(value);
}

void readFlags(std::string_view text, std::size_t& i, Spec& spec) {
    for (; i < text.size(); ++i) {
        switch (text[i]) {
        case '-': spec.leftAlign = true; break;
        case '+': spec.plusSign = true; break;
        case ' ': spec.spaceSign = true; break;
        case '0': spec.zeroPad = true; break;
        case '#': spec.alternate = true; break;
        default: return;
        }
    }
}

void readLength(std::string_view text, std::size_t& i, Spec& spec) {
    if (i >= text.size())
        return;
    switch (text[i]) {
    case 'h':
        ++i;
        spec.length = Length::Short;
        if (i < text.size() && text[i] == 'h') {
            ++i;
            spec.length = Length::Char;
        }
        break;
    case 'l':
        ++i;
        spec.length = Length::Long;
        if (i < text.size() && text[i] == 'l')
            ++i;
        break;
    case 'q':
    case 'z':
    case 'j':
    case 't':
        ++i;
        spec.length = Length::Long;
        break;
    case 'L': ++i; break;
    default: break;
    }
}

// Reads the conversion that starts after a '%' at `i`; returns false (with `i`
// past what was read) when the text ends first.
bool readSpec(std::string_view text, std::size_t& i, Spec& spec) {
    readFlags(text, i, spec);
    if (i < text.size() && text[i] == '*') {
        spec.widthFromArgument = true;
        ++i;
    } else if (i < text.size() && isDigit(text[i])) {
        spec.width = readNumber(text, i);
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (i < text.size() && text[i] == '*') {
            spec.precisionFromArgument = true;
            ++i;
        } else {
            spec.precision = readNumber(text, i);
        }
    }
    readLength(text, i, spec);
    if (i >= text.size())
        return false;
    spec.conversion = text[i++];
    return true;
}

void appendLiteral(QString& out, std::string_view run) {
    for (char c : run) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            out += QString::fromUtf8(run.data(), qsizetype(run.size()));
            return;
        }
    }
    out += QLatin1String(run.data(), qsizetype(run.size()));
}

void appendPadding(QString& out, int count, char16_t fill) {
    if (count > 0)
        out.resize(out.size() + count, fill);
}

// Lays out prefix (sign, "0x") and body within the width, as printf does.
void appendField(QString& out, const Spec& spec, QLatin1String prefix, QLatin1String body, bool zeroPadAllowed) {
    const int padding = spec.width - int(prefix.size() + body.size());
    if (spec.leftAlign) {
        out += prefix;
        out += body;
        appendPadding(out, padding, u' ');
    } else if (spec.zeroPad && zeroPadAllowed) {
        out += prefix;
        appendPadding(out, padding, u'0');
        out += body;
    } else {
        appendPadding(out, padding, u' ');
        out += prefix;
        out += body;
    }
}

QLatin1String signPrefix(const Spec& spec, bool negative) {
    if (negative)
        return QLatin1String("-");
    if (spec.plusSign)
        return QLatin1String("+");
    if (spec.spaceSign)
        return QLatin1String(" ");
    return QLatin1String("");
}

void appendInteger(QString& out, const Spec& spec, bool negative, unsigned long long magnitude, int base, bool upper) {
    char digits[96];
    char* const end = digits + sizeof digits;
    char* start = end;
    if (magnitude != 0 || spec.precision != 0) {
        auto result = std::to_chars(digits, end, magnitude, base);
        const std::size_t count = std::size_t(result.ptr - digits);
        start = end - count;
        std::memmove(start, digits, count);
    }
    const int minimumDigits = std::min(spec.precision, int(sizeof digits) - 2);
    while (end - start < minimumDigits)
        *--start = '0';
    if (base == 8 && spec.alternate && (start == end || *start != '0'))
        *--start = '0';
    if (upper)
        for (char* p = start; p != end; ++p)
            *p = char(std::toupper(static_cast<unsigned char>(*p)));

    QLatin1String prefix = signPrefix(spec, negative);
    if (base == 16 && spec.alternate && magnitude != 0)
        prefix = QLatin1String(upper ? "0X" : "0x");
    appendField(out, spec, prefix, QLatin1String(start, end - start), spec.precision < 0);
}

unsigned long long narrowedUnsigned(const Spec& spec, const FormatArg& arg) {
    const unsigned long long value = arg.asUnsigned();
    switch (spec.length) {
    case Length::Char: return static_cast<unsigned char>(value);
    case Length::Short: return static_cast<unsigned short>(value);
    case Length::Long: return value;
    case Length::Default: break;
    }
    // A negative int goes through as its 32-bit pattern, as in C.
    if (arg.kind() == FormatArg::Kind::Signed) {
        const long long s = arg.asSigned();
        if (s < 0 && s >= std::numeric_limits<int>::min())
            return static_cast<unsigned int>(s);
    }
    return value;
}

long long narrowedSigned(const Spec& spec, const FormatArg& arg) {
    const long long value = arg.asSigned();
    switch (spec.length) {
    case Length::Char: return static_cast<signed char>(value);
    case Length::Short: return static_cast<short>(value);
    default: return value;
    }
}

void appendSigned(QString& out, const Spec& spec, const FormatArg& arg) {
    const long long value = narrowedSigned(spec, arg);
    const unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value) : value;
    appendInteger(out, spec, value < 0, magnitude, 10, false);
}

void appendUnsigned(QString& out, const Spec& spec, const FormatArg& arg) {
    Spec unsignedSpec = spec;
    unsignedSpec.plusSign = unsignedSpec.spaceSign = false;
    const int base = spec.conversion == 'o' ? 8 : (spec.conversion == 'u' ? 10 : 16);
    appendInteger(out, unsignedSpec, false, narrowedUnsigned(spec, arg), base, spec.conversion == 'X');
}

void appendReal(QString& out, const Spec& spec, double value) {
    const char conversion = char(std::tolower(static_cast<unsigned char>(spec.conversion)));
    const bool upper = spec.conversion != conversion;
    const bool negative = std::signbit(value) && !std::isnan(value);
    const double magnitude = std::fabs(value);

    std::string text;
    if (!std::isfinite(magnitude)) {
        text = std::isnan(magnitude) ? "nan" : "inf";
    } else {
        const int precision = spec.precision < 0 ? 6 : spec.precision;
        const auto format = conversion == 'f' ? std::chars_format::fixed
                            : conversion == 'e' ? std::chars_format::scientific
                                                : std::chars_format::general;
        text.resize(std::size_t(precision) + 330);
        const auto result = std::to_chars(text.data(), text.data() + text.size(), magnitude, format, precision);
        text.resize(std::size_t(result.ptr - text.data()));
    }
    if (upper)
        for (char& c : text)
            c = char(std::toupper(static_cast<unsigned char>(c)));
    appendField(out, spec, signPrefix(spec, negative), QLatin1String(text.data(), qsizetype(text.size())),
                std::isfinite(magnitude));
}

void appendText(QString& out, const Spec& spec, const QString& text) {
    const qsizetype length = spec.precision >= 0 ? std::min<qsizetype>(spec.precision, text.size()) : text.size();
    const int padding = spec.width - int(length);
    if (!spec.leftAlign)
        appendPadding(out, padding, u' ');
    out += QStringView(text).left(length);
    if (spec.leftAlign)
        appendPadding(out, padding, u' ');
}

void appendCharacter(QString& out, const Spec& spec, const FormatArg& arg) {
    const long long code = arg.asSigned();
    QString text;
    if (code > 0 && code <= 0x10ffff) {
        const char32_t character = char32_t(code);
        text = QString::fromUcs4(&character, 1);
    }
    Spec characterSpec = spec;
    characterSpec.precision = -1;
    appendText(out, characterSpec, text);
}

void appendPointer(QString& out, const Spec& spec, const FormatArg& arg) {
    Spec pointerSpec = spec;
    pointerSpec.alternate = false;
    QString text = QLatin1String("0x") + QString::number(arg.asUnsigned(), 16);
    appendText(out, pointerSpec, text);
}

// Anything else (%n among them) is copied as it stands, taking no argument.
bool isKnownConversion(char c) {
    static constexpr std::string_view known = "diuxXofFeEgGs@cp";
    return known.find(c) != std::string_view::npos;
}

void appendConversion(QString& out, const Spec& spec, const FormatArg& arg) {
    switch (spec.conversion) {
    case 'd':
    case 'i': appendSigned(out, spec, arg); break;
    case 'u':
    case 'x':
    case 'X':
    case 'o': appendUnsigned(out, spec, arg); break;
    case 's':
    case '@': appendText(out, spec, arg.asObjectText()); break;
    case 'c': appendCharacter(out, spec, arg); break;
    case 'p': appendPointer(out, spec, arg); break;
    default: appendReal(out, spec, arg.asReal()); break;
    }
}

} // namespace

QString formatArgs(std::string_view format, const FormatArg* args, std::size_t count) {
    QString out;
    out.reserve(qsizetype(format.size() + 32 * count));
    std::size_t nextArg = 0;
    auto takeArg = [&]() -> const FormatArg* { return nextArg < count ? &args[nextArg++] : nullptr; };

    std::size_t i = 0;
    while (i < format.size()) {
        const std::size_t percent = format.find('%', i);
        appendLiteral(out, format.substr(i, percent - i));
        if (percent == std::string_view::npos)
            break;
        i = percent + 1;
        Spec spec;
        if (!readSpec(format, i, spec) || (spec.conversion != '%' && !isKnownConversion(spec.conversion))) {
            appendLiteral(out, format.substr(percent, i - percent));
            continue;
        }
        if (spec.conversion == '%') {
            out += u'%';
            continue;
        }
        if (spec.widthFromArgument) {
            const FormatArg* width = takeArg();
            spec.width = width ? clampedField(width->asSigned()) : -1;
            if (width && spec.width < 0) {  // a negative width means left-aligned, as in printf
                spec.leftAlign = true;
                spec.width = -spec.width;
            }
        }
        if (spec.precisionFromArgument) {
            const FormatArg* precision = takeArg();
            spec.precision = precision ? std::max(-1, clampedField(precision->asSigned())) : -1;
        }
        if (const FormatArg* arg = takeArg())
            appendConversion(out, spec, *arg);
    }
    return out;
}

} // namespace platform

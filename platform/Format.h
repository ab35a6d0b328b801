#pragma once

// printf-style formatting with the platform's object specifier:
//   platform::format("user %@ has %d items (%.1f%%)", name, count, ratio)
// Supported conversions: %@ (any value: QString as is, QVariant by its
// description, Error by its description), d i u x X o c s f F e E g G (with the
// flags - + blank 0 #, width and precision, "*" for either, and the length
// modifiers h hh l ll q z j t L of printf), p and %%. The format is UTF-8.
//
// Each argument is read as its own type, so nothing is lost to a mismatched
// modifier: "%d" of a qint64 prints all of it, while h and hh narrow as in C
// ("%hu" of 65541 is 5), and "%u"/"%x" of a negative int show its 32-bit pattern.
// %s and %@ take any argument (a number prints in decimal); a null C string or
// absent value prints "(null)". A conversion without a matching argument prints
// nothing instead of reading garbage; surplus arguments are ignored; anything
// else after a "%" (%n, positional "%1$@") is copied as it stands. Widths and
// precisions are bounded at 4096.

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

class Error;

// One argument of format(), stored without copying its text.
class FormatArg {
public:
    enum class Kind { Signed, Unsigned, Real, CString, String, Variant, Pointer, Error };

    template <typename T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>, int> = 0>
    FormatArg(T v) : kind_(Kind::Signed), s_(static_cast<long long>(v)) {}
    template <typename T, std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T>, int> = 0>
    FormatArg(T v) : kind_(Kind::Unsigned), u_(static_cast<unsigned long long>(v)) {}
    template <typename T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
    FormatArg(T v) : kind_(Kind::Signed), s_(static_cast<long long>(v)) {}
    FormatArg(double v) : kind_(Kind::Real), d_(v) {}
    FormatArg(float v) : kind_(Kind::Real), d_(v) {}
    FormatArg(const char* v) : kind_(Kind::CString), c_(v) {}
    FormatArg(const std::string& v) : kind_(Kind::CString), c_(v.c_str()) {}
    FormatArg(const QByteArray& v) : kind_(Kind::CString), c_(v.constData()) {}
    FormatArg(const QString& v) : kind_(Kind::String), str_(&v) {}
    // Values printed by their description; held by value (QVariant shares its data).
    FormatArg(const QVariant& v) : kind_(Kind::Variant), var_(v) {}
    FormatArg(const QVariantMap& v) : kind_(Kind::Variant), var_(v) {}
    FormatArg(const QVariantList& v) : kind_(Kind::Variant), var_(v) {}
    FormatArg(const QStringList& v) : kind_(Kind::Variant), var_(v) {}
    FormatArg(const QDateTime& v) : kind_(Kind::Variant), var_(v) {}
    FormatArg(const Error& v) : kind_(Kind::Error), err_(&v) {}
    FormatArg(const void* v) : kind_(Kind::Pointer), p_(v) {}

    Kind kind() const { return kind_; }
    long long asSigned() const;
    unsigned long long asUnsigned() const;
    double asReal() const;
    QString asObjectText() const;   // what %@ and %s print
    const void* asPointer() const { return kind_ == Kind::Pointer ? p_ : nullptr; }

private:
    Kind kind_;
    union {
        long long s_;
        unsigned long long u_;
        double d_;
        const char* c_;
        const QString* str_;
        const Error* err_;
        const void* p_;
    };
    QVariant var_;
};

QString formatArgs(std::string_view format, const FormatArg* args, std::size_t count);

template <typename... Args>
QString format(std::string_view fmt, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return formatArgs(fmt, nullptr, 0);
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return formatArgs(fmt, list, sizeof...(Args));
    }
}

} // namespace platform

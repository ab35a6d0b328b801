#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <utility>
#include <variant>

namespace platform {

// An error object: a string domain, an integer code, free-form user info and a
// localized description. Two errors are equal when domain and code are equal.
class Error {
public:
    // User-info keys with the platform's meaning.
    static inline const QString LocalizedDescriptionKey = QStringLiteral("NSLocalizedDescription");
    static inline const QString LocalizedFailureReasonKey = QStringLiteral("NSLocalizedFailureReason");
    static inline const QString UnderlyingErrorKey = QStringLiteral("NSUnderlyingError");
    static inline const QString DebugDescriptionKey = QStringLiteral("NSDebugDescription");

    Error() = default;
    Error(QString domain, qint64 code, QVariantMap userInfo = {});
    Error(QString domain, qint64 code, const QString& localizedDescription);

    const QString& domain() const { return domain_; }
    qint64 code() const { return code_; }
    const QVariantMap& userInfo() const { return userInfo_; }

    // The description key of the user info when present, otherwise the platform's
    // generic text "The operation couldn’t be completed. (<domain> error <code>.)".
    QString localizedDescription() const;

    // Property-list form {"domain", "code", "userInfo"} so that an error can cross
    // the link between processes. User-info values must be property-list values;
    // an underlying error is carried in its own property-list form.
    QVariantMap toPropertyList() const;
    static std::optional<Error> fromPropertyList(const QVariant& value);

    friend bool operator==(const Error& a, const Error& b) { return a.code_ == b.code_ && a.domain_ == b.domain_; }

private:
    QString domain_;
    qint64 code_ = 0;
    QVariantMap userInfo_;
};

using OptionalError = std::optional<Error>;

// A value or an error.
template <typename T>
class Expected {
public:
    Expected(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Expected(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    const Error& error() const { return std::get<1>(v_); }

    T valueOr(T fallback) const { return ok() ? value() : std::move(fallback); }

    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

private:
    std::variant<T, Error> v_;
};

// For operations that give no value: success, or an error.
template <>
class Expected<void> {
public:
    Expected() = default;
    Expected(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return *error_; }

private:
    std::optional<Error> error_;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::Error)

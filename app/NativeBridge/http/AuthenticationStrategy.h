#pragma once

// How the newer code's HTTP client authenticates a caller: a strategy names
// the path of the authentication request, the header fields that go on every
// request, and how to read the back end's authentication reply (the session
// expiry and the signed-in user, whose identifier is the attribute "prsId").
//
// Strategies are plain values: copying one copies its fields, and each copy
// belongs to the thread that holds it.

#include "app/NativeBridge/http/HTTPTransport.h"

#include "platform/JsonDecoding.h"
#include "platform/UnifiedLog.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace tessera {

namespace AuthConstants {
namespace AuthPath {
inline const QString login = QStringLiteral("/login");
}
namespace Headers {
inline const QString clientType = QStringLiteral("X-Corvana-Client-Type");
inline const QString iosSSOToken = QStringLiteral("X-Corvana-iOS-SSO-Token");
inline const QString osxSSOToken = QStringLiteral("X-Corvana-OSX-SSO-Token");
inline const QString pwmToken = QStringLiteral("X-Corvana-PWM-Token");
inline const QString hvToken = QStringLiteral("X-Corvana-HV-Token");
inline const QString appInfo = QStringLiteral("X-Corvana-App-Info");
inline const QString userName = QStringLiteral("X-Corvana-ZU-Username");
inline const QString identityId = QStringLiteral("X-Corvana-I-Identity-Id");
} // namespace Headers
namespace OperatingSystem {
inline const QString iOS = QStringLiteral("IOS");
inline const QString macOS = QStringLiteral("MACOS");
} // namespace OperatingSystem
inline const QStringList storedHeaderNames = {QStringLiteral("Authentication"), QStringLiteral("Cookie")};
} // namespace AuthConstants

// A signed-in user.
class FeldsparNativeClientUser {
public:
    virtual ~FeldsparNativeClientUser() = default;
    virtual QString id() const = 0;
    virtual QMap<QString, QString> attributes() const = 0;
};

class DefaultFeldsparNativeClientUser : public FeldsparNativeClientUser {
public:
    DefaultFeldsparNativeClientUser(QString id, QMap<QString, QString> attributes)
        : id_(std::move(id)), attributes_(std::move(attributes)) {}

    QString id() const override { return id_; }
    QMap<QString, QString> attributes() const override { return attributes_; }

private:
    QString id_;
    QMap<QString, QString> attributes_;
};

// The body of an authentication reply.
struct AuthenticationResponse {
    qint64 sessionExpiry = 0;
    QMap<QString, QString> userAttributes;

    static AuthenticationResponse fromJson(const platform::JsonObject& json);
    QVariantMap toJson() const;
};

class AuthenticationStrategy {
public:
    virtual ~AuthenticationStrategy() = default;

    virtual QString authenticationPath() const = 0;
    virtual QString authenticationToken() const = 0;
    virtual QString userName() const = 0;
    virtual HTTPHeaders authenticationHeaders() const = 0;
    virtual std::optional<qint64> sessionExpiry(const QByteArray& body, const platform::http::Response& response) const = 0;
    virtual std::optional<DefaultFeldsparNativeClientUser> user(const QByteArray& body,
                                                                const platform::http::Response& response) const = 0;
    // A copy of this strategy.
    virtual std::shared_ptr<AuthenticationStrategy> clone() const = 0;

    // The user of the reply as the wanted type, made from its id and attributes.
    template <typename User>
    std::optional<User> user(const QByteArray& body, const platform::http::Response& response) const {
        const std::optional<DefaultFeldsparNativeClientUser> found = user(body, response);
        if (!found)
            return std::nullopt;
        return User(found->id(), found->attributes());
    }

    // A copy of the request with the strategy's fields and then every stored
    // field added; a field already set gets the value appended after ",".
    platform::http::Request authenticatedRequest(const platform::http::Request& request, const HTTPHeaders& headers) const;
};

// The reading of an authentication reply that the token strategies share:
// the body decodes as an AuthenticationResponse (else nothing is read; the
// body itself reaches the unified log only as a redacted argument).
class TokenAuthenticationStrategy : public AuthenticationStrategy {
public:
    TokenAuthenticationStrategy(QString authenticationPath, QString authenticationToken, QString userName,
                                platform::UnifiedLog logger);

    QString authenticationPath() const override { return authenticationPath_; }
    void setAuthenticationPath(QString path) { authenticationPath_ = std::move(path); }
    QString authenticationToken() const override { return authenticationToken_; }
    void setAuthenticationToken(QString token) { authenticationToken_ = std::move(token); }
    QString userName() const override { return userName_; }
    void setUserName(QString name) { userName_ = std::move(name); }
    const platform::UnifiedLog& logger() const { return logger_; }

    std::optional<qint64> sessionExpiry(const QByteArray& body, const platform::http::Response& response) const override;
    std::optional<DefaultFeldsparNativeClientUser> user(const QByteArray& body, const platform::http::Response& response) const override;
    using AuthenticationStrategy::user;

private:
    std::optional<AuthenticationResponse> extract(const QByteArray& body) const;

    QString authenticationPath_;
    QString authenticationToken_;
    QString userName_;
    platform::UnifiedLog logger_;
};

// The single-sign-on token as it is: "X-Corvana-PWM-Token".
class PasswellAuthenticationStrategy : public TokenAuthenticationStrategy {
public:
    PasswellAuthenticationStrategy(QString authenticationPath, QString authenticationToken, QString userName,
                                   platform::UnifiedLog logger = {})
        : TokenAuthenticationStrategy(std::move(authenticationPath), std::move(authenticationToken), std::move(userName),
                                      std::move(logger)) {}

    HTTPHeaders authenticationHeaders() const override;
    std::shared_ptr<AuthenticationStrategy> clone() const override;
};

// The token's UTF-8 bytes in Base64: "X-Corvana-OSX-SSO-Token".
class LegacyPasswellAuthenticationStrategy : public TokenAuthenticationStrategy {
public:
    LegacyPasswellAuthenticationStrategy(QString authenticationPath, QString authenticationToken, QString userName,
                                         platform::UnifiedLog logger = {})
        : TokenAuthenticationStrategy(std::move(authenticationPath), std::move(authenticationToken), std::move(userName),
                                      std::move(logger)) {}

    HTTPHeaders authenticationHeaders() const override;
    std::shared_ptr<AuthenticationStrategy> clone() const override;
};

// No authentication: no fields, and every reply gives the user "123456".
class NoOpAuthenticationStrategy : public AuthenticationStrategy {
public:
    QString authenticationPath() const override { return QString(); }
    QString authenticationToken() const override { return QString(); }
    QString userName() const override { return QString(); }
    HTTPHeaders authenticationHeaders() const override { return {}; }
    std::optional<qint64> sessionExpiry(const QByteArray&, const platform::http::Response&) const override { return std::nullopt; }
    std::optional<DefaultFeldsparNativeClientUser> user(const QByteArray& body, const platform::http::Response& response) const override;
    using AuthenticationStrategy::user;
    std::shared_ptr<AuthenticationStrategy> clone() const override;
};

} // namespace tessera

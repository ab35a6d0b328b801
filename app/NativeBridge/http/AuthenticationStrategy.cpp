#include "app/NativeBridge/http/AuthenticationStrategy.h"

#include "platform/Base64.h"
#include "platform/JsonDecoding.h"
#include "platform/Value.h"

namespace tessera {

namespace {

const QString PersonIdKey = QStringLiteral("prsId");
const QString NoOpUserId = QStringLiteral("123456");

// The attributes of a reply: an object whose values are all texts.
struct UserAttributes {
    QMap<QString, QString> values;

    static UserAttributes fromJson(const platform::JsonObject& object) {
        UserAttributes attributes;
        for (const QString& key : object.keys())
            attributes.values.insert(key, object.value<QString>(key));
        return attributes;
    }
};

} // namespace

AuthenticationResponse AuthenticationResponse::fromJson(const platform::JsonObject& json) {
    AuthenticationResponse response;
    response.sessionExpiry = json.value<qint64>(QStringLiteral("sessionExpiry"));
    response.userAttributes = json.value<UserAttributes>(QStringLiteral("userAttributes")).values;
    return response;
}

QVariantMap AuthenticationResponse::toJson() const {
    QVariantMap attributes;
    for (auto attribute = userAttributes.cbegin(); attribute != userAttributes.cend(); ++attribute)
        attributes.insert(attribute.key(), attribute.value());
    return {{QStringLiteral("sessionExpiry"), platform::number(sessionExpiry)}, {QStringLiteral("userAttributes"), attributes}};
}

platform::http::Request AuthenticationStrategy::authenticatedRequest(const platform::http::Request& request,
                                                                     const HTTPHeaders& headers) const {
    platform::http::Request authenticated = request;
    const HTTPHeaders own = authenticationHeaders();
    for (auto field = own.cbegin(); field != own.cend(); ++field)
        authenticated.addValueForHTTPHeaderField(field.value(), field.key());
    for (auto field = headers.cbegin(); field != headers.cend(); ++field)
        authenticated.addValueForHTTPHeaderField(field.value(), field.key());
    return authenticated;
}

TokenAuthenticationStrategy::TokenAuthenticationStrategy(QString authenticationPath, QString authenticationToken, QString userName,
                                                         platform::UnifiedLog logger)
    : authenticationPath_(std::move(authenticationPath)),
      authenticationToken_(std::move(authenticationToken)),
      userName_(std::move(userName)),
      logger_(std::move(logger)) {}

std::optional<AuthenticationResponse> TokenAuthenticationStrategy::extract(const QByteArray& body) const {
    logger_.debug("Extracting authentication payload from server %s", QString::fromUtf8(body));
    platform::Expected<AuthenticationResponse> decoded = platform::decodeJson<AuthenticationResponse>(body);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded).value();
}

std::optional<qint64> TokenAuthenticationStrategy::sessionExpiry(const QByteArray& body, const platform::http::Response&) const {
    const std::optional<AuthenticationResponse> reply = extract(body);
    if (!reply)
        return std::nullopt;
    return reply->sessionExpiry;
}

std::optional<DefaultFeldsparNativeClientUser> TokenAuthenticationStrategy::user(const QByteArray& body,
                                                                                 const platform::http::Response&) const {
    const std::optional<AuthenticationResponse> reply = extract(body);
    if (!reply || !reply->userAttributes.contains(PersonIdKey))
        return std::nullopt;
    return DefaultFeldsparNativeClientUser(reply->userAttributes.value(PersonIdKey), reply->userAttributes);
}

HTTPHeaders PasswellAuthenticationStrategy::authenticationHeaders() const {
    return {{AuthConstants::Headers::userName, userName()},
            {AuthConstants::Headers::pwmToken, authenticationToken()},
            {AuthConstants::Headers::clientType, AuthConstants::OperatingSystem::macOS}};
}

std::shared_ptr<AuthenticationStrategy> PasswellAuthenticationStrategy::clone() const {
    return std::make_shared<PasswellAuthenticationStrategy>(*this);
}

HTTPHeaders LegacyPasswellAuthenticationStrategy::authenticationHeaders() const {
    return {{AuthConstants::Headers::userName, userName()},
            {AuthConstants::Headers::osxSSOToken, platform::base64Encode(authenticationToken().toUtf8())},
            {AuthConstants::Headers::clientType, AuthConstants::OperatingSystem::macOS}};
}

std::shared_ptr<AuthenticationStrategy> LegacyPasswellAuthenticationStrategy::clone() const {
    return std::make_shared<LegacyPasswellAuthenticationStrategy>(*this);
}

std::optional<DefaultFeldsparNativeClientUser> NoOpAuthenticationStrategy::user(const QByteArray&,
                                                                                const platform::http::Response&) const {
    return DefaultFeldsparNativeClientUser(NoOpUserId, {});
}

std::shared_ptr<AuthenticationStrategy> NoOpAuthenticationStrategy::clone() const {
    return std::make_shared<NoOpAuthenticationStrategy>(*this);
}

} // namespace tessera

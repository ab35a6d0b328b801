#include "LTJWT.h"

#include "LintelLog.h"

#include "platform/Base64.h"
#include "platform/Clock.h"
#include "platform/Json.h"
#include "platform/Value.h"

#include <jwt.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

const QString Issuer = QStringLiteral("Corvana Inc.");
const QString Subject = QStringLiteral("Token");

struct JwtDeleter {
    void operator()(jwt_t* token) const { jwt_free(token); }
};
struct JwtTextDeleter {
    void operator()(char* text) const { std::free(text); }  // the library allocates with malloc
};

void logFailure() {
    lintel::infoLog("+[LTJWT generateJWTPayload:withExpiry:secret:algorithm:]", __LINE__,
                    QStringLiteral("JWT creation failed!."));
}

QVariantMap claims(const QVariantMap& payload, double expiry, const platform::Clock& clock) {
    const double lifetime = expiry > 0 ? expiry : LTJWT::DefaultExpiry;
    const double expiration = std::floor(double(clock.currentTimeMillis()) / 1000.0 + lifetime);
    QVariantMap all{{QStringLiteral("iss"), Issuer},
                    {QStringLiteral("sub"), Subject},
                    {QStringLiteral("exp"), platform::number(qint64(expiration))}};
    for (auto entry = payload.begin(); entry != payload.end(); ++entry)
        all.insert(entry.key(), entry.value());
    return all;
}

std::optional<QString> encode(const QByteArray& claimsJson, jwt_alg_t algorithm, const QByteArray& key) {
    jwt_t* created = nullptr;
    if (jwt_new(&created) != 0)
        return std::nullopt;
    const std::unique_ptr<jwt_t, JwtDeleter> token(created);
    if (jwt_add_grants_json(token.get(), claimsJson.constData()) != 0)
        return std::nullopt;
    // An unsigned token takes no key.
    const bool unsigned_ = algorithm == JWT_ALG_NONE;
    if (jwt_set_alg(token.get(), algorithm, unsigned_ ? nullptr : reinterpret_cast<const unsigned char*>(key.constData()),
                    unsigned_ ? 0 : int(key.size()))
        != 0)
        return std::nullopt;
    const std::unique_ptr<char, JwtTextDeleter> text(jwt_encode_str(token.get()));
    if (!text)
        return std::nullopt;
    return QString::fromUtf8(text.get());
}

} // namespace

std::optional<QString> LTJWT::generateJWTPayload(const QVariantMap& payload, double withExpiry, const QString& secret,
                                                 const QString& algorithm) {
    return generateJWTPayload(payload, withExpiry, secret, algorithm, *platform::Clock::system());
}

std::optional<QString> LTJWT::generateJWTPayload(const QVariantMap& payload, double withExpiry, const QString& secret,
                                                 const QString& algorithm, const platform::Clock& clock) {
    const auto key = platform::base64UrlDecode(secret);
    const jwt_alg_t named = jwt_str_alg(algorithm.toUtf8().constData());
    const auto json = platform::writeJson(claims(payload, withExpiry, clock));
    std::optional<QString> token;
    if (key && named != JWT_ALG_INVAL && json)
        token = encode(*json, named, *key);
    if (!token)
        logFailure();
    return token;
}

#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace platform {
class Clock;
}

// JSON Web Tokens signed with a JSON Web Token library.
class LTJWT {
public:
    static constexpr double DefaultExpiry = 28800;  // 8 hours

    // Claims "iss" "Corvana Inc.", "sub" "Token" and "exp" (seconds since the
    // epoch: now plus the expiry, or plus DefaultExpiry when the expiry is not
    // above 0), with the payload's entries over them; signed with the secret
    // (Base64URL text) by the algorithm of that name ("HS256", ...). None, with a
    // log line, when the secret, the algorithm or the payload cannot be used.
    static std::optional<QString> generateJWTPayload(const QVariantMap& payload, double withExpiry,
                                                     const QString& secret, const QString& algorithm);
    static std::optional<QString> generateJWTPayload(const QVariantMap& payload, double withExpiry,
                                                     const QString& secret, const QString& algorithm,
                                                     const platform::Clock& clock);
};

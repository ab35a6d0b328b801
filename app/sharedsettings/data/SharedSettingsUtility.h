#pragma once

// Two helpers of the shared-settings flows: decoding a reply dictionary into
// a model (through its JSON text, strictly), and building an error from a
// reply's code.

#include "platform/Error.h"
#include "platform/Json.h"
#include "platform/JsonDecoding.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace tessera {

using platform::decodeThroughJson;

// Why a reply that should be a dictionary is not one: the transport's error,
// or the decoder's refusal of a value of another kind.
template <typename T>
platform::Error replyKindError(const QVariant& reply, const platform::OptionalError& error) {
    if (error)
        return *error;
    platform::Expected<T> decoded = decodeThroughJson<T>(reply);
    if (!decoded)
        return decoded.error();
    return platform::Error(platform::JsonErrorDomain, platform::JsonDecodingCorruptError);
}

class SharedSettingsUtility {
public:
    static std::shared_ptr<SharedSettingsUtility> shared();

    // The dictionary written as JSON and decoded as T (a model with fromJson);
    // nothing when either step fails, after printing the error's description
    // on standard output.
    template <typename T>
    std::optional<T> decode(const QVariantMap& dictionary) const {
        platform::Expected<T> decoded = decodeThroughJson<T>(dictionary);
        if (!decoded) {
            report(decoded.error());
            return std::nullopt;
        }
        return std::move(decoded).value();
    }

    // An error with the domain (the empty text when none), the code and the
    // user information.
    platform::Error makeError(qint64 code, const std::optional<QString>& domain = std::nullopt,
                              const std::optional<QVariantMap>& userInfo = std::nullopt) const;

private:
    static void report(const platform::Error& error);
};

} // namespace tessera

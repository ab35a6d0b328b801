#pragma once

// Writing the bridge's JSON records: an optional key is written only when it
// has a value, never as null.

#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <type_traits>

namespace tessera::json_coding {

template <typename T>
void putOptional(QVariantMap& json, const QString& key, const std::optional<T>& value) {
    if (!value)
        return;
    if constexpr (std::is_same_v<T, qint64>)
        json.insert(key, QVariant::fromValue<qint64>(*value));
    else if constexpr (requires { value->toJson(); })
        json.insert(key, value->toJson());
    else
        json.insert(key, QVariant::fromValue(*value));
}

} // namespace tessera::json_coding

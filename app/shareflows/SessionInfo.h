#pragma once

// The session identifiers that the shared-settings initiate replies (api 5004,
// 5005) return under "returnParams". Each identifier is optional text; one
// present with a value that is not text fails the whole decoding.

#include "platform/JsonDecoding.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace tessera {

struct SessionDetails {
    std::optional<QString> sstId;
    std::optional<QString> ssToken;  // the only one that changes after creation
    std::optional<QString> sstSessionId;
    std::optional<QString> ssType;
    std::optional<QString> lsid;

    static SessionDetails fromJson(const platform::JsonObject& json);
    // The same keys, absent fields left out.
    QVariantMap toJson() const;
    // For log lines: "sstId: <value> \n ssToken: ... \n lsid: <value> \n ".
    QString description() const;
};

struct SessionInfo {
    std::optional<SessionDetails> sessionDetails;  // "returnParams"

    static SessionInfo fromJson(const platform::JsonObject& json);
    QVariantMap toJson() const;
};

} // namespace tessera

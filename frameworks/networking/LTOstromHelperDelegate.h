#pragma once

#include "platform/Error.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

// The caller of the upload service client: it receives the connection events,
// the service's upload events and log lines, and answers token requests.
class LTOstromHelperDelegate {
public:
    enum class Method { UpdateEvent, LogEvent };
    using TokenHandler = std::function<void(const QVariant& token, const platform::OptionalError& error)>;

    virtual ~LTOstromHelperDelegate() = default;

    // The optional methods below are called only when listed here.
    virtual bool implements(Method) const { return false; }

    // Connection events 3051 and 3052: {"event", "eventmessage"}.
    virtual void updateUserEvent(const QVariantMap& event, const platform::OptionalError& error) = 0;
    // A metadata upload token for the file the request describes.
    virtual void uploadTokenRequested(const QVariant& request, TokenHandler handler) = 0;

    // The service's upload events: {"event", "sessionId", "metaDataType", "eventmessage"}.
    virtual void updateEvent(const QVariantMap& /*event*/, const platform::OptionalError& /*error*/) {}
    virtual void logEvent(const QString& /*text*/) {}
};

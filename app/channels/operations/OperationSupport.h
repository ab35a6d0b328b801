#pragma once

// What every operation of host messages shares: the queues it moves work to,
// the application's protocol version, sending to the host, the web-service
// refusal error, and host messages as log text without their tokens.

#include "platform/Error.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace platform {
class Queue;
}

namespace tessera {
class ApplicationMode;
}

namespace tessera::operations {

// The main queue of the operations' user-interface and delayed work, and the
// background queue of their retries: the platform's main and global queues,
// unless a test installs its own (platform::ScopedOverride).
std::shared_ptr<platform::Queue> mainQueue();
std::shared_ptr<platform::Queue> setMainQueue(std::shared_ptr<platform::Queue> queue);
std::shared_ptr<platform::Queue> backgroundQueue();
std::shared_ptr<platform::Queue> setBackgroundQueue(std::shared_ptr<platform::Queue> queue);

// The application's information-list value "ApiVersion"; absent when the
// information list has none, so that replies leave API_VERSION out.
QVariant apiVersion();

// Sends a host message on channel 1 unless the application runs standalone
// (then nothing is sent). An error that the channel reports goes to onError;
// channel 1 reports none for host messages.
void sendToHostUnlessStandalone(const ApplicationMode& mode, const QVariantMap& message,
                                std::function<void(const platform::Error& error)> onError = nullptr);

// The reply to a host event: its API_VERSION and MESSAGE_ID, its TXN_GUID (2002)
// or TXN_ID (1002), RESPONSE_CODE as decimal text and the event type.
QVariantMap eventReply(const QVariantMap& event, qint64 code, const QString& eventType);

// The web service's refusal: domain "TWSResponse", the reply's code, and its
// "responseMessage" as description ("Empty Data" without one).
inline const QString WebServiceRefusalDomain = QStringLiteral("TWSResponse");
platform::Error webServiceRefusal(qint64 code, const QVariant& responseMessage);

// "responseCode" of a web-service reply; none when the reply is no dictionary
// or has no code.
std::optional<qint64> responseCode(const QVariant& reply);

} // namespace tessera::operations

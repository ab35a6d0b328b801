#include "app/channels/operations/OperationSupport.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/foundation/ApplicationMode.h"
#include "app/foundation/LocalizedText.h"
#include "libs/launchagent/HostMessage.h"
#include "platform/Bundle.h"
#include "platform/Queue.h"
#include "platform/SharedInstance.h"
#include "platform/Value.h"


namespace tessera::operations {

namespace {

platform::SharedInstance<platform::Queue>& mainQueueSlot() {
    static platform::SharedInstance<platform::Queue> slot([] { return platform::Queue::main(); });
    return slot;
}

platform::SharedInstance<platform::Queue>& backgroundQueueSlot() {
    static platform::SharedInstance<platform::Queue> slot([] { return platform::Queue::global(); });
    return slot;
}

} // namespace

std::shared_ptr<platform::Queue> mainQueue() {
    return mainQueueSlot().get();
}

std::shared_ptr<platform::Queue> setMainQueue(std::shared_ptr<platform::Queue> queue) {
    return mainQueueSlot().set(std::move(queue));
}

std::shared_ptr<platform::Queue> backgroundQueue() {
    return backgroundQueueSlot().get();
}

std::shared_ptr<platform::Queue> setBackgroundQueue(std::shared_ptr<platform::Queue> queue) {
    return backgroundQueueSlot().set(std::move(queue));
}

QVariant apiVersion() {
    return platform::Bundle::main().objectForInfoDictionaryKey(QStringLiteral("ApiVersion"));
}

void sendToHostUnlessStandalone(const ApplicationMode& mode, const QVariantMap& message,
                                std::function<void(const platform::Error&)> onError) {
    if (mode.isStandalone())
        return;
    const auto channel = TSCommunicationChannel::channelWithIdentifier(1);
    if (!channel)
        return;
    channel->sendData(message, [onError = std::move(onError)](const QVariant&, const platform::OptionalError& error) {
        if (error && onError)
            onError(*error);
    });
}

QVariantMap eventReply(const QVariantMap& event, qint64 code, const QString& eventType) {
    using namespace hostmessage;
    QVariantMap reply;
    putIfPresent(reply, ApiVersionKey, event.value(ApiVersionKey));
    putIfPresent(reply, MessageIdKey, event.value(MessageIdKey));
    const auto messageId = messageIdentifier(event);
    if (messageId == Event)
        putIfPresent(reply, TxnGuidKey, event.value(TxnGuidKey));
    else if (messageId == OlderEvent)
        putIfPresent(reply, TxnIdKey, event.value(TxnIdKey));
    reply.insert(ResponseCodeKey, QString::number(code));
    reply.insert(EventTypeKey, eventType);
    return reply;
}

platform::Error webServiceRefusal(qint64 code, const QVariant& responseMessage) {
    const QString message = platform::stringValue(responseMessage);
    return platform::Error(WebServiceRefusalDomain, code,
                           message.isEmpty() ? QStringLiteral("Empty Data") : message);
}

std::optional<qint64> responseCode(const QVariant& reply) {
    if (!platform::isDictionary(reply))
        return std::nullopt;
    const QVariant code = reply.toMap().value(QStringLiteral("responseCode"));
    if (!code.isValid() || platform::isNull(code))
        return std::nullopt;
    return platform::integerValue(code);
}

} // namespace tessera::operations

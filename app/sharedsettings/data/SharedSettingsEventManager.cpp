#include "app/sharedsettings/data/SharedSettingsEventManager.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/logging/TSLogger.h"
#include "platform/Value.h"

namespace tessera {

std::shared_ptr<SharedSettingsEventManager> SharedSettingsEventManager::shared() {
    static const auto instance = std::make_shared<SharedSettingsEventManager>();
    return instance;
}

void SharedSettingsEventManager::logUserEvent(const QVariantMap& payload, Completion completion) const {
    logEvent(QStringLiteral("User"), payload, std::move(completion));
}

void SharedSettingsEventManager::logSessionEvent(const QVariantMap& payload, Completion completion) const {
    logEvent(QStringLiteral("Session"), payload, std::move(completion));
}

void SharedSettingsEventManager::logEvent(const QString& kind, const QVariantMap& payload, Completion completion) const {
    const QString prefix = QStringLiteral("Shared Settings Log %1 Event ").arg(kind);
    TSLogger::logInfo(prefix + QStringLiteral("with Payload=") + platform::description(payload));
    const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
    if (!channel)
        return;
    channel->sendData(payload, [prefix, completion = std::move(completion)](const QVariant& reply,
                                                                           const platform::OptionalError& error) {
        if (error) {
            TSLogger::logInfo(prefix + QStringLiteral("failure=") + platform::description(*error));
            if (completion)
                completion(QVariant(), error);
            return;
        }
        if (!platform::isDictionary(reply))
            return;
        TSLogger::logInfo(prefix + QStringLiteral("response=") + platform::description(reply));
        if (completion)
            completion(reply, std::nullopt);
    });
}

} // namespace tessera

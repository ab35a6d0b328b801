#pragma once

// The shared-settings event log: sends one prepared event payload (api "5006",
// user and session events alike; TSBaseViewModel::getEventPayload builds
// them) over the web-service channel and hands the reply back. Without the
// channel nothing is sent; a reply that is no dictionary ends the call
// without a completion. The completion runs on the channel's reply queue.

#include "platform/Error.h"

#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace tessera {

class SharedSettingsEventManager {
public:
    using Completion = std::function<void(const QVariant& reply, const platform::OptionalError& error)>;

    static std::shared_ptr<SharedSettingsEventManager> shared();

    void logUserEvent(const QVariantMap& payload, Completion completion) const;
    void logSessionEvent(const QVariantMap& payload, Completion completion) const;

private:
    void logEvent(const QString& kind, const QVariantMap& payload, Completion completion) const;
};

} // namespace tessera

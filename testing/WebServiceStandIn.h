#pragma once

// The web service on channel 0 for tests of the application: every request is
// recorded; events are answered with success at once; the client
// configuration (api 1052) is answered with the entries the test gave, or
// held until it gives them.

#include "app/channels/TSTWSChannel.h"
#include "app/foundation/ApplicationEnvironment.h"
#include "app/foundation/ApplicationMode.h"
#include "app/foundation/SignedInAdvisor.h"
#include "platform/Value.h"

#include <QStringList>
#include <QVariant>
#include <QMap>
#include <QVariantMap>

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

namespace testing_support {

// What a web-service stand-in that answers each send itself is made with:
// the channel's own request path, which reads them, never runs, so fresh
// instances do.
inline tessera::ChannelNeighbours standInChannelNeighbours() {
    return tessera::ChannelNeighbours(std::make_shared<tessera::ApplicationMode>(),
                                      std::make_shared<tessera::ApplicationEnvironment>(),
                                      std::make_shared<tessera::SignedInAdvisor>());
}

class WebServiceStandIn : public tessera::TSTWSChannel {
public:
    WebServiceStandIn() : TSTWSChannel(standInChannelNeighbours()) {}

    void setConfiguration(const QVariantMap& values) {
        std::vector<ReplyHandler> held;
        {
            std::lock_guard lock(mutex_);
            configuration_ = values;
            held.swap(held_);
        }
        for (const ReplyHandler& handler : held)
            handler(configurationReply(values), std::nullopt);
    }

    // The reply to every later request of that api.
    void setReplyForApi(qint64 api, const QVariantMap& reply) {
        std::lock_guard lock(mutex_);
        replies_.insert(api, reply);
    }

    // Reads are answered as sends are.
    void getData(const QVariant& request, ReplyHandler handler) override { sendData(request, std::move(handler)); }

    void sendData(const QVariant& payload, ReplyHandler handler) override {
        std::optional<QVariantMap> configuration;
        std::optional<QVariantMap> scripted;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(payload.toMap());
            const qint64 api = platform::integerValue(payload.toMap().value(QStringLiteral("api")));
            if (replies_.contains(api))
                scripted = replies_.value(api);
        }
        if (scripted) {
            handler(*scripted, std::nullopt);
            return;
        }
        {
            std::lock_guard lock(mutex_);
            if (!isConfigurationRequest(payload)) {
                configuration = QVariantMap();
            } else if (configuration_) {
                configuration = configuration_;
            } else {
                held_.push_back(std::move(handler));
                return;
            }
        }
        if (!isConfigurationRequest(payload))
            handler(QVariantMap{{QStringLiteral("responseCode"), platform::number(qint64(0))}}, std::nullopt);
        else
            handler(configurationReply(*configuration), std::nullopt);
    }

    // The "reasonText" of every user event (api 1011) so far.
    QStringList userEventTexts(qint64 eventId) const { return eventTexts(1011, eventId); }
    // The "reasonText" of every event of that api (1003 session events, 1011
    // user events) and identifier so far.
    QStringList eventTexts(qint64 api, qint64 eventId) const {
        QStringList texts;
        for (const QVariantMap& parameters : inputParamsOf(api))
            if (platform::integerValue(parameters.value(QStringLiteral("eventId"))) == eventId)
                texts.append(parameters.value(QStringLiteral("reasonText")).toString());
        return texts;
    }

    // The input parameters of every request of that api so far.
    QList<QVariantMap> inputParamsOf(qint64 api) const {
        std::lock_guard lock(mutex_);
        QList<QVariantMap> parameters;
        for (const QVariantMap& request : requests_)
            if (platform::integerValue(request.value(QStringLiteral("api"))) == api)
                parameters.append(request.value(QStringLiteral("inputParams")).toMap());
        return parameters;
    }

    // How many requests of that api came so far.
    int requestCount(qint64 api) const {
        std::lock_guard lock(mutex_);
        return int(std::count_if(requests_.begin(), requests_.end(), [api](const QVariantMap& request) {
            return platform::integerValue(request.value(QStringLiteral("api"))) == api;
        }));
    }

    std::size_t configurationRequestCount() const {
        std::lock_guard lock(mutex_);
        return std::count_if(requests_.begin(), requests_.end(), [](const QVariantMap& r) { return isConfigurationRequest(r); });
    }

private:
    static bool isConfigurationRequest(const QVariant& payload) {
        return platform::stringValue(payload.toMap().value(QStringLiteral("api"))) == QStringLiteral("1052");
    }
    static QVariantMap configurationReply(const QVariantMap& values) {
        QVariantList entries;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            entries.append(QVariantMap{{QStringLiteral("name"), it.key()}, {QStringLiteral("value"), it.value()}});
        return {{QStringLiteral("responseCode"), platform::number(qint64(0))},
                {QStringLiteral("returnParams"), QVariantMap{{QStringLiteral("clientConfigs"), entries}}}};
    }

    mutable std::mutex mutex_;
    std::vector<QVariantMap> requests_;
    std::optional<QVariantMap> configuration_;
    std::vector<ReplyHandler> held_;
    QMap<qint64, QVariantMap> replies_;
};

} // namespace testing_support

#pragma once

// The object the application vends to the agent on the link
// (TSDistributedServerChannel vends it through TSLaunchAgentLinkObject): the
// application's one entry for host messages, which become operations or go to
// the remote diagnostics bridge, for the agent's launch state, which starts
// the application's set-up, for auto-registration progress, live-monitoring
// token checks and the agent's own error reports. Its calls arrive on the
// link's thread, one at a time; alerts and quitting move to the main queue.

#include "app/channels/operations/OperationNeighbours.h"
#include "libs/launchagent/TSLaunchAgentInterface.h"

#include "platform/AlertPresenter.h"
#include "platform/Mutex.h"

#include <chrono>
#include <memory>
#include <optional>

namespace tessera {

// Made with std::make_shared: its alerts hold it weakly.
class TSInterfaceImp : public TSLaunchAgentInterface, public std::enable_shared_from_this<TSInterfaceImp> {
public:
    // How long a live-monitoring token check waits for the web service before
    // it counts as failed (the channel answers every request well before).
    static constexpr std::chrono::minutes TokenValidationPatience{5};

    explicit TSInterfaceImp(OperationNeighbours neighbours);
    ~TSInterfaceImp() override;

    platform::Expected<void> sendData(const QVariant& data, const platform::OptionalError& error) override;
    platform::Expected<bool> setConfiguration(const QVariant& configuration) override;
    platform::Expected<void> setRequestObject(const QVariantList& requests) override;
    platform::Expected<QVariant> autoRegistrationHandshake(const QVariantMap& request) override;
    platform::Expected<void> validateKQToken(const QVariantMap& request) override;

    // The web-service request (api 1021) that validates a live-monitoring token.
    static QVariantMap validateLMTokenPayload(const QVariantMap& request);

    // The standalone-mode alert while it is on screen; none otherwise.
    std::optional<platform::Alert> standaloneModeAlert() const;

    // Tests: how long a token check waits (none: TokenValidationPatience).
    static void setTokenValidationPatienceForTesting(std::optional<std::chrono::milliseconds> patience);

private:
    void handleHostMessage(const QVariantMap& message);
    void handleAgentError(const platform::OptionalError& error);
    void showStandaloneModeAlert();

    const OperationNeighbours neighbours_;
    mutable platform::Mutex mutex_;
    std::optional<platform::Alert> standaloneModeAlert_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace tessera

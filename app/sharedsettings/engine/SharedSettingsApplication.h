#pragma once

// What the shared-settings window and its engine ask of the application: how
// it runs (standalone or host-started, the host's protocol and name), the
// application's environment number and what every channel asks (how it runs,
// its environment, the signed-in advisor) for the push channel, and the diagnostics
// companion or window behind the progress screen's help link. The
// application hands it to each window it opens; tests hand a fake.

#include "app/channels/ChannelNeighbours.h"

#include <memory>
#include <optional>

namespace tessera {

class ApplicationMode;

class SharedSettingsApplication {
public:
    virtual ~SharedSettingsApplication() = default;

    virtual std::shared_ptr<const ApplicationMode> mode() const = 0;
    // The application delegate's environment number; none before there is a
    // delegate.
    virtual std::optional<int> appEnvironment() const = 0;
    // What the push channel asks of the application as its channels do.
    virtual ChannelNeighbours channelNeighbours() const = 0;
    // The diagnostics companion when the advisor has it, else the
    // diagnostics window; nothing before there is a delegate.
    virtual void launchPlexaOrWindlass() = 0;
};

} // namespace tessera

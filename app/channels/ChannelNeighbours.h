#pragma once

// What the application's channels ask of the rest of the application: how it
// runs (the web service refuses requests while offline, the agent's link
// tells the agent the launch mode and quits with the agent), the environment
// (base URLs, the long-polling URL, the speed test, single sign-on) and the
// signed-in advisor (its identifiers, its window list, the automatic
// registration's state). The application's composition hands them to the
// channel maker (installApplicationChannels); tests hand them to the channel
// they make. All of them are there: making the set with one missing stops
// the program at once.

#include <memory>

namespace tessera {

class ApplicationEnvironment;
class ApplicationMode;
class SignedInAdvisor;

struct ChannelNeighbours {
    ChannelNeighbours(std::shared_ptr<ApplicationMode> mode, std::shared_ptr<ApplicationEnvironment> environment,
                      std::shared_ptr<SignedInAdvisor> advisor);

    std::shared_ptr<ApplicationMode> mode;
    std::shared_ptr<ApplicationEnvironment> environment;
    std::shared_ptr<SignedInAdvisor> advisor;
};

} // namespace tessera

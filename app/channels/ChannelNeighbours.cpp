#include "app/channels/ChannelNeighbours.h"

#include <QtGlobal>

namespace tessera {

ChannelNeighbours::ChannelNeighbours(std::shared_ptr<ApplicationMode> mode,
                                     std::shared_ptr<ApplicationEnvironment> environment,
                                     std::shared_ptr<SignedInAdvisor> advisor)
    : mode(std::move(mode)), environment(std::move(environment)), advisor(std::move(advisor)) {
    if (!this->mode || !this->environment || !this->advisor)
        qFatal("The channels were composed without one of their neighbours");
}

} // namespace tessera

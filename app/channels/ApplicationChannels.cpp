#include "app/channels/ApplicationChannels.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/TSDistributedServerChannel.h"
#include "app/channels/TSLintelChannel.h"
#include "app/channels/TSPlexaXPCChannel.h"
#include "app/channels/TSTWSChannel.h"

namespace tessera {

void installApplicationChannels(ChannelNeighbours neighbours) {
    TSCommunicationChannel::setChannelMaker([neighbours = std::move(neighbours)] {
        // Made in identifier order; none is opened here. The web-service
        // channel configures its service client once it is owned.
        TSCommunicationChannel::Channels channels;
        auto webService = std::make_shared<TSTWSChannel>(neighbours);
        webService->configureVQServiceChannel();
        channels[0] = webService;
        channels[1] = std::make_shared<TSDistributedServerChannel>(neighbours);
        channels[2] = std::make_shared<TSLintelChannel>(neighbours);
        channels[3] = std::make_shared<TSPlexaXPCChannel>();
        return channels;
    });
}

} // namespace tessera

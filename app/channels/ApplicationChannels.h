#pragma once

// The application's four channels, installed into the channel registry
// (TSCommunicationChannel::channelWithIdentifier) at start.

#include "app/channels/ChannelNeighbours.h"

namespace tessera {

// From now on the registry's first lookup makes the product web service, the
// link to the agent, the server event transport and the local diagnostics
// agent, each with the neighbours it asks. Installing again changes nothing
// already made.
void installApplicationChannels(ChannelNeighbours neighbours);

} // namespace tessera

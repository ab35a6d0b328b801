#pragma once

// The application's four channels, installed into the channel registry
// (TSCommunicationChannel::channelWithIdentifier) at start.

namespace tessera {

// From now on the registry's first lookup makes the product web service, the
// link to the agent, the server event transport and the local diagnostics
// agent. Installing again changes nothing already made.
void installApplicationChannels();

} // namespace tessera

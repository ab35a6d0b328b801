#pragma once

// Channel 0: the product web service. Callers that must talk to the web
// service check for this class before they send.

#include "app/channels/TSCommunicationChannel.h"

namespace tessera {

class TSTWSChannel : public TSCommunicationChannel {
public:
    TSTWSChannel();
    ~TSTWSChannel() override;
};

} // namespace tessera

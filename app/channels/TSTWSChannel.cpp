#include "app/channels/TSTWSChannel.h"

namespace tessera {

TSTWSChannel::TSTWSChannel() = default;

TSTWSChannel::~TSTWSChannel() = default;

} // namespace tessera

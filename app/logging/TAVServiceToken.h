#pragma once

// The token kind that TAVHTTPService accepts: hasExpired,
// renewTokenWithCompletionHandler and attachTokenToRequest. No token ships
// with the system; a caller supplies the implementation.

#include "libs/transfer/ServiceToken.h"

namespace tav {

using TAVServiceToken = transfer::ServiceToken;

} // namespace tav

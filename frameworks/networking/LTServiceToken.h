#pragma once

// The token kind that LTHTTPService accepts: hasExpired,
// renewTokenWithCompletionHandler and attachTokenToRequest. A caller supplies
// the implementation.

#include "libs/transfer/ServiceToken.h"

using LTServiceToken = transfer::ServiceToken;

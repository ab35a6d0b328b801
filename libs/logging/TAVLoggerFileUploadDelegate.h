#pragma once

// The delegate of the log-file uploader: adds its credentials to each upload
// request (only requests to an https endpoint are given to it) and hears of
// failed uploads. Held weakly.

#include "platform/Error.h"

namespace platform::http {
class Request;
}

namespace tav {

class TAVLoggerFileUploadDelegate {
public:
    virtual ~TAVLoggerFileUploadDelegate() = default;

    // Called with the request before it is sent; the request goes whatever the
    // answer.
    virtual bool attachAuthTokenToRequest(platform::http::Request& request) = 0;
    virtual void didFailToUploadWithError(const platform::Error&) {}
};

} // namespace tav

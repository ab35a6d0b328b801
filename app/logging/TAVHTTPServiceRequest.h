#pragma once

// One request of the logging library's HTTP client (TAVHTTPService): an
// operation that builds its URL request when it starts, runs the exchange and
// keeps the response, the body, the transfer figures and the connection's
// failure (the engine and its rules: transfer::HTTPServiceRequest).
//
// Parameters: each entry of urlParameters() is split at its first "="; an
// entry without a value is dropped; values are percent-encoded for
// * ! ' ( ) ; : @ + $ , / ? % # [ ] " < > ~ ` { } | ^ . \ & = and the blank,
// and the entries are added to the URL's query ("?" or "&" before them).
// A method code other than 0 GET, 1 POST, 2 PUT, 3 DELETE goes out as GET.
// The first flag of the authentication-challenge handler means "continue
// without a credential". A failed transfer keeps no body.

#include "libs/transfer/HTTPServiceRequest.h"

namespace tav {

class TAVHTTPService;

class TAVHTTPServiceRequest : public transfer::HTTPServiceRequest {
public:
    // The URL text is parsed; a text that is no valid URL leaves url() empty.
    TAVHTTPServiceRequest(const QString& url, qint32 httpMethod, const QByteArray& httpBody);
    TAVHTTPServiceRequest(const QString& url, qint32 httpMethod, std::shared_ptr<platform::InputStream> httpInputStream);

    // A new request with the same URL text, method, body (or body stream),
    // timeout, cookie handling, progress, cancel and challenge handlers; header
    // fields, parameters, context, token and the prerequisite setting are not
    // copied.
    std::shared_ptr<TAVHTTPServiceRequest> copy() const;

    // The service that queued the request, while it lives.
    std::shared_ptr<TAVHTTPService> service() const;
};

} // namespace tav

#pragma once

// One request of the networking framework's HTTP client (LTHTTPService): an
// operation that builds its URL request when it starts, runs the exchange over
// a URL session of its own and keeps the response, the body, the transfer
// figures and the failure (the engine and its rules:
// transfer::HTTPServiceRequest).
//
// What differs from the logging library's requests: header fields also become
// the session's additional headers (each is still sent once); the session lives
// as long as the request and is invalidated, with what is outstanding
// cancelled, at cancellation and when the request goes away; a failed transfer
// keeps the body bytes received before the failure; the first flag of the
// authentication-challenge handler means "default handling".
//
// Method codes: 0 GET, 1 POST, 2 PUT, 3 DELETE; any other code goes out as GET.

#include "libs/transfer/HTTPServiceRequest.h"

class LTHTTPService;

class LTHTTPServiceRequest : public transfer::HTTPServiceRequest {
public:
    // The URL text is parsed; a text that is no valid URL leaves url() empty.
    LTHTTPServiceRequest(const QString& url, qint32 httpMethod, const QByteArray& httpBody);
    LTHTTPServiceRequest(const QString& url, qint32 httpMethod, std::shared_ptr<platform::InputStream> httpInputStream);

    // A new request with the same URL text, method, body (or body stream),
    // timeout, cookie handling, progress, cancel and challenge handlers; header
    // fields, parameters, context, token and the prerequisite setting are not
    // copied.
    std::shared_ptr<LTHTTPServiceRequest> copy() const;

    // The service that queued the request, while it lives.
    std::shared_ptr<LTHTTPService> service() const;
};

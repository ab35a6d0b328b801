#pragma once

// One request of the older storage client: an operation that builds its URL
// request when its service's queue starts it and runs it on a connection of
// its own. Parameter values keep only ASCII letters, digits, "-" and "_"
// (everything else is percent-escaped), and the parameters always follow a
// "?". cancel() ends a running request at once. A request without a
// receive-progress handler keeps the body it received; with one, the chunks
// go to the handler and the body stays empty. HTTP error statuses are no
// failure here: callers read httpResponse() and error() once it finished.
// The engine and its rules: transfer::HTTPServiceRequest.

#include "libs/transfer/HTTPServiceRequest.h"

namespace legacystorage {

class OFSService;

class OFSServiceRequest : public transfer::HTTPServiceRequest {
public:
    enum Method : qint32 { GET = HTTPMethodGET, POST = HTTPMethodPOST, PUT = HTTPMethodPUT, DELETE = HTTPMethodDELETE };

    static std::shared_ptr<OFSServiceRequest> initWithURL(const QString& url, qint32 httpMethod, const QByteArray& body);
    static std::shared_ptr<OFSServiceRequest> initWithURL(const QString& url, qint32 httpMethod,
                                                          std::shared_ptr<platform::InputStream> stream,
                                                          StreamProvider newStreamProvider = nullptr);

    // The status of the response; 0 without one.
    int statusCode() const;

    // A new request with the same URL, method and body (stream or bytes),
    // timeout, cookie flag, progress handlers and challenge handler.
    std::shared_ptr<OFSServiceRequest> copy() const;

    // The service that queued the request, while it lives.
    std::shared_ptr<OFSService> service() const;

private:
    OFSServiceRequest(const QString& url, qint32 httpMethod, const QByteArray& body,
                      std::shared_ptr<platform::InputStream> stream);
};

using OFSServiceRequestPtr = std::shared_ptr<OFSServiceRequest>;

} // namespace legacystorage

#pragma once

#include "platform/http/ClientIdentity.h"
#include "platform/http/CookieStore.h"
#include "platform/http/HeaderFields.h"
#include "platform/http/Request.h"

#include <memory>
#include <optional>

namespace platform::http {

// The settings of a URL session (the platform's session configuration), with the
// platform's defaults.
struct SessionConfiguration {
    // The idle time-out of requests that set none of their own, in seconds.
    double timeoutIntervalForRequest = 60.0;
    // The whole reply's time of requests that set none of their own, in
    // seconds (Request::replyTimeoutInterval): a server that answers a byte
    // at a time never trips the idle time-out, and a minute is what a reply
    // may take at the most. 0 or less: no such limit.
    double timeoutIntervalForReply = 60.0;
    // Kept for callers; no response cache is kept (see Request::CachePolicy).
    Request::CachePolicy requestCachePolicy = Request::CachePolicy::UseProtocolCachePolicy;
    // Cookies: sent from and stored into httpCookieStorage when this is true and
    // the request handles cookies. No store means no cookies.
    bool httpShouldSetCookies = true;
    std::shared_ptr<CookieStore> httpCookieStorage = CookieStore::shared();
    // Sent with every request; a field the request sets itself wins.
    HeaderFields httpAdditionalHeaders;
    int httpMaximumConnectionsPerHost = 6;

    // TLS, in place of the keychain and the system trust settings:
    // a client certificate presented whenever a server asks for one (without it,
    // the delegate's client-certificate challenge decides),
    std::optional<ClientIdentity> clientIdentity;
    // a PEM file of certificate authorities trusted instead of the system's.
    QString certificateAuthorityFile;
};

} // namespace platform::http

#pragma once

// What differs between the two copies of the operation-based HTTP client: the
// logging library's (over a connection) and the networking framework's (over
// a URL session of its own per request).

#include <QString>

namespace transfer {

struct HTTPClientFlavor {
    // Meaning of the first flag that an authentication-challenge handler may set.
    enum class FirstChallengeFlag { ContinueWithoutCredential, PerformDefaultHandling };
    enum class Transport {
        // The request's transfer ends with its own end; header fields go on the
        // URL request only.
        Connection,
        // The request owns a session for its life: header fields are also the
        // session configuration's additional headers, the session is
        // invalidated (outstanding work cancelled) at cancellation and when the
        // request is released, and the session's invalidation ends the request.
        Session,
    };

    // Queue labels; "%i" is filled with a fresh random 32-bit number.
    QString serviceDelegateQueueLabel;
    QString requestCallbackQueueLabel;
    // A failed transfer keeps the body bytes received before the failure.
    bool keepsBodyOfFailedRequest = false;
    FirstChallengeFlag firstChallengeFlag = FirstChallengeFlag::ContinueWithoutCredential;
    Transport transport = Transport::Connection;

    static const HTTPClientFlavor& logging();
    static const HTTPClientFlavor& networking();

    // A queue label of the format above with a fresh random number.
    static QString queueLabel(const QString& format);
};

} // namespace transfer

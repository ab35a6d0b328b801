#pragma once

// Authentication challenges of TLS connections, answered by the session delegate.
//
// Server trust: the server's chain is offered for evaluation before it is
// accepted. Answering with a credential for the trust accepts the chain (the host
// name is still checked against the certificate), cancelling fails the request with
// -999, default handling verifies the chain against the session's certificate
// authorities.
// Client certificate: the server asks for a certificate and the session has no
// identity of its own configured. Answering with an identity presents it; default
// handling presents none.
//
// Password challenges of HTTP ("WWW-Authenticate") are not raised: the 401 response
// reaches the caller as it is.

#include "platform/http/ClientIdentity.h"

#include <QString>

#include <memory>
#include <optional>

namespace platform::http {

class ServerTrust;

struct AuthenticationChallenge {
    // The platform's authentication methods that occur here.
    enum class Method { ServerTrust, ClientCertificate };

    Method authenticationMethod = Method::ServerTrust;
    QString host;
    int port = 0;
    std::shared_ptr<ServerTrust> serverTrust;  // for Method::ServerTrust
};

// The platform's challenge dispositions.
enum class ChallengeDisposition {
    UseCredential = 0,
    PerformDefaultHandling = 1,
    CancelAuthenticationChallenge = 2,
    RejectProtectionSpace = 3,  // handled as default handling
};

// The answer to a challenge: a trust that was accepted, or a client identity.
class Credential {
public:
    static Credential forTrust(std::shared_ptr<ServerTrust> trust) { return Credential(std::move(trust), {}); }
    static Credential withIdentity(ClientIdentity identity) { return Credential(nullptr, std::move(identity)); }

    const std::shared_ptr<ServerTrust>& serverTrust() const { return trust_; }
    const std::optional<ClientIdentity>& identity() const { return identity_; }

private:
    Credential(std::shared_ptr<ServerTrust> trust, std::optional<ClientIdentity> identity)
        : trust_(std::move(trust)), identity_(std::move(identity)) {}
    std::shared_ptr<ServerTrust> trust_;
    std::optional<ClientIdentity> identity_;
};

struct ChallengeResponse {
    ChallengeDisposition disposition = ChallengeDisposition::PerformDefaultHandling;
    std::optional<Credential> credential;
};

} // namespace platform::http

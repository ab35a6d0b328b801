#pragma once

// The certificate chain a TLS server presented, to be evaluated by a challenge
// handler (the platform's trust object). Evaluation checks the chain against the
// trusted anchors (the session's certificate authorities, plus the anchor
// certificates set here, or only those) and the server's host name.

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace platform::http {

class ServerTrust {
public:
    // The platform's trust result values.
    enum class Result {
        Invalid = 0,
        Proceed = 1,
        Deny = 3,
        Unspecified = 4,               // trusted, without an explicit user decision
        RecoverableTrustFailure = 5,
        FatalTrustFailure = 6,
        OtherError = 7,
    };

    ~ServerTrust();
    ServerTrust(const ServerTrust&) = delete;
    ServerTrust& operator=(const ServerTrust&) = delete;

    const QString& host() const;
    // The server's certificate first, then the rest of the chain it sent (DER).
    QList<QByteArray> certificates() const;

    // Certificates (DER or PEM) trusted as anchors for this evaluation.
    void setAnchorCertificates(const QList<QByteArray>& certificates);
    // When true, only the anchor certificates are trusted, not the session's
    // certificate authorities. False unless set.
    void setAnchorCertificatesOnly(bool only);

    Result evaluate();

    // For the session layer: made from the OpenSSL verification context.
    static std::shared_ptr<ServerTrust> fromVerificationContext(void* storeContext, const QString& host);

private:
    ServerTrust();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform::http

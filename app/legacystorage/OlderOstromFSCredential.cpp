/*
 * Builds a user's credential, with or without a certificate identity, and turns a held identity
 * into answers to authentication challenges. The certificate factory starts from the plain one and
 * adds the identity, whose presence later decides whether a request gets a handler at all.
 */
#include "app/legacystorage/OlderOstromFSCredential.h"

#include "app/legacystorage/OlderOFSServiceRequest.h"
#include "app/legacystorage/OlderOstromFSTypes.h"

#include "frameworks/networking/storage/OstromFSRecordsCore.h"

#include "platform/Format.h"
#include "platform/http/ServerTrust.h"

namespace legacystorage {

std::shared_ptr<OstromFSCredential> OstromFSCredential::makeforUserWithZUID(const QVariant& userZUID,
                                                                            const QString& userName) {
    std::shared_ptr<OstromFSCredential> credential(new OstromFSCredential());
    credential->userZUID_ = userZUID;
    credential->userName_ = userName;
    return credential;
}

platform::Expected<std::shared_ptr<OstromFSCredential>> OstromFSCredential::makeWithCertificateAtPath(
    const QString& certificatePath, const QString& certificatePassword, const QVariant& userZUID, const QString& userName) {
    // The certificate is opened before anything is built, so a file or pass phrase that yields no
    // identity returns its error and never a half-filled credential.
    auto identity = ostromfs::core::identityOfCertificateAtPath(certificatePath, certificatePassword);
    if (!identity)
        return identity.error();
    auto credential = makeforUserWithZUID(userZUID, userName);
    credential->certificateURL_ = certificatePath;
    credential->certificatePassword_ = certificatePassword;
    credential->credential_ = std::move(identity.value());
    return credential;
}

bool OstromFSCredential::_attachCredentialToRequest(OFSServiceRequest& request, const QString&, QString&,
                                                    ErrorLogger logger) const {
    if (!credential_)
        return false;
    // The handler captures copies of the identity and the logger instead of this object, so it can
    // still answer after the credential is gone.
    const platform::http::ClientIdentity identity = *credential_;
    request.setAuthenticationChallengeHandler([identity, logger](const platform::http::AuthenticationChallenge& challenge,
                                                                 std::optional<platform::http::Credential>& answer, bool&,
                                                                 bool& cancel) {
        using Method = platform::http::AuthenticationChallenge::Method;
        // One handler serves both kinds of challenge, since a connection can ask for the server to
        // be judged and for a client certificate. For another method, or a server challenge
        // without a trust object, answer and cancel stay as they came in.
        if (challenge.authenticationMethod == Method::ServerTrust && challenge.serverTrust) {
            // The anchors have to be set before evaluate(), which judges the server by them.
            challenge.serverTrust->setAnchorCertificates(identity.certificates());
            challenge.serverTrust->setAnchorCertificatesOnly(false);
            const auto result = challenge.serverTrust->evaluate();
            // Unspecified is the one result that lets the connection go on. Any other cancels the
            // challenge, leaves answer unset and reports the result's number if there is a logger.
            if (result != platform::http::ServerTrust::Result::Unspecified) {
                cancel = true;
                if (logger)
                    logger(platform::format("Server not trusted (%ld). Canceling authentication...", qint64(result)));
            } else {
                answer = platform::http::Credential::forTrust(challenge.serverTrust);
            }
        } else if (challenge.authenticationMethod == Method::ClientCertificate) {
            answer = platform::http::Credential::withIdentity(identity);
        }
    });
    return true;
}

QString OstromFSCredential::description() const {
    // Only the fact that an identity is held is passed on, not the identity itself.
    return ostromfs::core::credentialDescription(userZUID_, userName_, credential_.has_value(), certificateURL_);
}

} // namespace legacystorage

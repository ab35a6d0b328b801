#pragma once

// On whose behalf the older storage client works: the user's directory ID and
// name, and optionally a client certificate identity. The older build gives
// every request that carries a bucket its own challenge handler, which
// presents the identity and trusts its certificates as the server's anchors
// besides the system's. The identity and its pass phrase live in memory
// only; neither is printed, logged or stored.
// A credential does not change once made: any thread reads it.
// A class of its own: the storage client's takes a role, offers keychains and
// does not attach itself to a request.

#include "platform/Error.h"
#include "platform/http/ClientIdentity.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace legacystorage {

class OFSServiceRequest;

class OstromFSCredential {
public:
    // Where the handler reports a server that failed the trust evaluation.
    using ErrorLogger = std::function<void(const QString& message)>;

    static std::shared_ptr<OstromFSCredential> makeforUserWithZUID(const QVariant& userZUID, const QString& userName);
    // With the identity of a PKCS #12 file.
    static platform::Expected<std::shared_ptr<OstromFSCredential>>
    makeWithCertificateAtPath(const QString& certificatePath, const QString& certificatePassword,
                              const QVariant& userZUID, const QString& userName);

    const QString& certificateURL() const { return certificateURL_; }
    const QString& certificatePassword() const { return certificatePassword_; }
    const std::optional<platform::http::ClientIdentity>& credential() const { return credential_; }
    const QVariant& userZUID() const { return userZUID_; }
    const QString& userName() const { return userName_; }

    // Without a certificate identity: false, nothing done. Else puts a
    // challenge handler on the request and returns true. The bucket is not
    // used; no error message is set by this build.
    bool _attachCredentialToRequest(OFSServiceRequest& request, const QString& bucketID, QString& errorMessage,
                                    ErrorLogger logger = nullptr) const;

    QString description() const;

private:
    OstromFSCredential() = default;

    QString certificateURL_;
    QString certificatePassword_;
    std::optional<platform::http::ClientIdentity> credential_;
    QVariant userZUID_;
    QString userName_;
};

using OstromFSCredentialPtr = std::shared_ptr<OstromFSCredential>;

} // namespace legacystorage

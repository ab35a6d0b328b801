#pragma once

// A client certificate with its private key and chain (the platform's identity),
// held in memory for the life of the object and never written anywhere. Sessions
// present it when a server asks for a client certificate.
//
// Import failures give domain "NSOSStatusErrorDomain" with the platform's status
// codes: -25293 (errSecAuthFailed) for a wrong pass phrase, -26275 (errSecDecode)
// for bytes that are not a certificate and key of the expected form; an unreadable
// file gives "NSPOSIXErrorDomain" with the errno.

#include "platform/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace platform::http {

class ClientIdentity {
public:
    static inline const QString StatusErrorDomain = QStringLiteral("NSOSStatusErrorDomain");
    enum Status : int { AuthFailed = -25293, Decode = -26275 };

    // A PKCS #12 archive (DER bytes or a file); the first certificate with its key
    // is the identity, further certificates its chain.
    static Expected<ClientIdentity> fromPkcs12(const QByteArray& der, const QString& passphrase);
    static Expected<ClientIdentity> fromPkcs12File(const QString& path, const QString& passphrase);
    // PEM text: the certificate (followed by its chain, if any) and the private key,
    // which may be encrypted with the pass phrase.
    static Expected<ClientIdentity> fromPem(const QByteArray& certificatesPem, const QByteArray& keyPem,
                                            const QString& passphrase = {});

    // The certificate first, then its chain, each in DER form.
    QList<QByteArray> certificates() const;

    // For the session layer: the OpenSSL objects (X509*, EVP_PKEY*, STACK_OF(X509)*).
    void* certificateHandle() const;
    void* privateKeyHandle() const;
    void* chainHandle() const;

private:
    struct Impl;
    explicit ClientIdentity(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<Impl> impl_;
};

} // namespace platform::http

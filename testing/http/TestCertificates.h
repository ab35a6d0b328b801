#pragma once

// Certificates for TLS tests, made fresh in memory: an authority, a server
// certificate for 127.0.0.1 and localhost, and a client certificate, both issued
// by the authority, plus a second authority that issued neither.

#include <QByteArray>
#include <QString>

namespace testing_support {

struct TestCertificates {
    QByteArray authorityPem;
    QByteArray otherAuthorityPem;
    QByteArray serverCertificatePem;
    QByteArray serverKeyPem;
    QByteArray clientCertificatePem;
    QByteArray clientKeyPem;
    QByteArray clientPkcs12;  // the client certificate and key, protected by pkcs12Passphrase
    QString pkcs12Passphrase;

    static TestCertificates generate();
};

} // namespace testing_support

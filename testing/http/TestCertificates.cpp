#include "TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace testing_support {

namespace {

struct Issued {
    X509* certificate = nullptr;
    EVP_PKEY* key = nullptr;
};

void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// A certificate for `commonName`, signed by `issuer` (self-signed without one).
Issued issue(const char* commonName, const Issued* issuer, bool authority, const char* subjectAltName = nullptr) {
    static long serial = 1;
    Issued result;
    result.key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial++);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, result.key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* issuerCertificate = issuer ? issuer->certificate : certificate;
    X509_set_issuer_name(certificate, X509_get_subject_name(issuerCertificate));
    if (authority) {
        addExtension(certificate, issuerCertificate, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(certificate, issuerCertificate, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(certificate, issuerCertificate, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(certificate, issuerCertificate, NID_ext_key_usage, "serverAuth,clientAuth");
    }
    addExtension(certificate, issuerCertificate, NID_subject_key_identifier, "hash");
    if (subjectAltName)
        addExtension(certificate, issuerCertificate, NID_subject_alt_name, subjectAltName);
    X509_sign(certificate, issuer ? issuer->key : result.key, EVP_sha256());
    result.certificate = certificate;
    return result;
}

QByteArray pemOf(X509* certificate) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, length);
    BIO_free(bio);
    return pem;
}

QByteArray pemOf(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, length);
    BIO_free(bio);
    return pem;
}

QByteArray pkcs12Of(const Issued& identity, const QString& passphrase) {
    const QByteArray pass = passphrase.toUtf8();
    PKCS12* archive = PKCS12_create(pass.constData(), "client", identity.key, identity.certificate, nullptr, 0, 0, 0, 0, 0);
    unsigned char* der = nullptr;
    const int length = i2d_PKCS12(archive, &der);
    QByteArray bytes(reinterpret_cast<const char*>(der), length);
    OPENSSL_free(der);
    PKCS12_free(archive);
    return bytes;
}

void release(Issued& issued) {
    X509_free(issued.certificate);
    EVP_PKEY_free(issued.key);
}

} // namespace

TestCertificates TestCertificates::generate() {
    Issued authority = issue("Tessera Test Authority", nullptr, true);
    Issued other = issue("Tessera Other Authority", nullptr, true);
    Issued server = issue("127.0.0.1", &authority, false, "IP:127.0.0.1,DNS:localhost");
    Issued client = issue("tessera-client", &authority, false);

    TestCertificates result;
    result.authorityPem = pemOf(authority.certificate);
    result.otherAuthorityPem = pemOf(other.certificate);
    result.serverCertificatePem = pemOf(server.certificate);
    result.serverKeyPem = pemOf(server.key);
    result.clientCertificatePem = pemOf(client.certificate);
    result.clientKeyPem = pemOf(client.key);
    result.pkcs12Passphrase = QStringLiteral("pass phrase");
    result.clientPkcs12 = pkcs12Of(client, result.pkcs12Passphrase);
    for (Issued* issued : {&authority, &other, &server, &client})
        release(*issued);
    return result;
}

} // namespace testing_support

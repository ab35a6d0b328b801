#include "ClientIdentity.h"

#include "platform/PosixError.h"

#include <QFile>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstring>

namespace platform::http {

struct ClientIdentity::Impl {
    X509* certificate = nullptr;
    EVP_PKEY* key = nullptr;
    STACK_OF(X509)* chain = nullptr;

    ~Impl() {
        X509_free(certificate);
        EVP_PKEY_free(key);
        sk_X509_pop_free(chain, X509_free);
    }
};

namespace {

Error statusError(int status) {
    return Error(ClientIdentity::StatusErrorDomain, status);
}

// PKCS #12 and PEM failures both leave the reason on OpenSSL's error queue: a bad
// MAC or decryption failure means the pass phrase was wrong.
int importFailureStatus() {
    const unsigned long error = ERR_peek_last_error();
    ERR_clear_error();
    const int reason = ERR_GET_REASON(error);
    if (reason == PKCS12_R_MAC_VERIFY_FAILURE || reason == EVP_R_BAD_DECRYPT || reason == PEM_R_BAD_PASSWORD_READ ||
        reason == PEM_R_BAD_DECRYPT)
        return ClientIdentity::AuthFailed;
    return ClientIdentity::Decode;
}

struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using BioPtr = std::unique_ptr<BIO, BioDeleter>;

BioPtr memoryBio(const QByteArray& bytes) {
    return BioPtr(BIO_new_mem_buf(bytes.constData(), int(bytes.size())));
}

} // namespace

Expected<ClientIdentity> ClientIdentity::fromPkcs12(const QByteArray& der, const QString& passphrase) {
    ERR_clear_error();
    BioPtr bio = memoryBio(der);
    PKCS12* archive = d2i_PKCS12_bio(bio.get(), nullptr);
    if (!archive)
        return statusError(importFailureStatus());
    auto impl = std::make_shared<Impl>();
    const QByteArray pass = passphrase.toUtf8();
    const int parsed = PKCS12_parse(archive, pass.constData(), &impl->key, &impl->certificate, &impl->chain);
    PKCS12_free(archive);
    if (!parsed || !impl->certificate || !impl->key)
        return statusError(parsed ? Decode : importFailureStatus());
    return ClientIdentity(std::move(impl));
}

Expected<ClientIdentity> ClientIdentity::fromPkcs12File(const QString& path, const QString& passphrase) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        const int code = file.error() == QFileDevice::OpenError && !file.exists() ? ENOENT : EACCES;
        return posixError(code, path);
    }
    return fromPkcs12(file.readAll(), passphrase);
}

Expected<ClientIdentity> ClientIdentity::fromPem(const QByteArray& certificatesPem, const QByteArray& keyPem,
                                                 const QString& passphrase) {
    ERR_clear_error();
    auto impl = std::make_shared<Impl>();
    BioPtr certificates = memoryBio(certificatesPem);
    impl->certificate = PEM_read_bio_X509(certificates.get(), nullptr, nullptr, nullptr);
    if (!impl->certificate)
        return statusError(Decode);
    impl->chain = sk_X509_new_null();
    while (X509* extra = PEM_read_bio_X509(certificates.get(), nullptr, nullptr, nullptr))
        sk_X509_push(impl->chain, extra);
    ERR_clear_error();  // the end of the PEM text leaves a "no start line" entry

    QByteArray pass = passphrase.toUtf8();
    BioPtr key = memoryBio(keyPem);
    impl->key = PEM_read_bio_PrivateKey(key.get(), nullptr, nullptr, pass.data());
    if (!impl->key)
        return statusError(importFailureStatus());
    if (X509_check_private_key(impl->certificate, impl->key) != 1) {
        ERR_clear_error();
        return statusError(Decode);
    }
    return ClientIdentity(std::move(impl));
}

QList<QByteArray> ClientIdentity::certificates() const {
    QList<QByteArray> result;
    auto append = [&](X509* certificate) {
        unsigned char* der = nullptr;
        const int length = i2d_X509(certificate, &der);
        if (length > 0)
            result.append(QByteArray(reinterpret_cast<const char*>(der), length));
        OPENSSL_free(der);
    };
    append(impl_->certificate);
    for (int i = 0; impl_->chain && i < sk_X509_num(impl_->chain); ++i)
        append(sk_X509_value(impl_->chain, i));
    return result;
}

void* ClientIdentity::certificateHandle() const {
    return impl_->certificate;
}

void* ClientIdentity::privateKeyHandle() const {
    return impl_->key;
}

void* ClientIdentity::chainHandle() const {
    return impl_->chain;
}

} // namespace platform::http

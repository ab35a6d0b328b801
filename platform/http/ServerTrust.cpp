#include "ServerTrust.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

namespace platform::http {

namespace {

QByteArray derOf(X509* certificate) {
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate, &der);
    QByteArray bytes = length > 0 ? QByteArray(reinterpret_cast<const char*>(der), length) : QByteArray();
    OPENSSL_free(der);
    return bytes;
}

X509* certificateFrom(const QByteArray& bytes) {
    const auto* der = reinterpret_cast<const unsigned char*>(bytes.constData());
    if (X509* certificate = d2i_X509(nullptr, &der, long(bytes.size())))
        return certificate;
    BIO* bio = BIO_new_mem_buf(bytes.constData(), int(bytes.size()));
    X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    ERR_clear_error();
    return certificate;
}

} // namespace

struct ServerTrust::Impl {
    QString host;
    X509* leaf = nullptr;
    STACK_OF(X509)* untrusted = nullptr;
    X509_STORE* sessionStore = nullptr;  // the connection's certificate authorities
    STACK_OF(X509)* anchors = sk_X509_new_null();
    bool anchorsOnly = false;

    ~Impl() {
        X509_free(leaf);
        sk_X509_pop_free(untrusted, X509_free);
        X509_STORE_free(sessionStore);
        sk_X509_pop_free(anchors, X509_free);
    }

    X509_STORE* makeStore() const {
        X509_STORE* store = X509_STORE_new();
        if (!anchorsOnly && sessionStore) {
            STACK_OF(X509)* authorities = X509_STORE_get1_all_certs(sessionStore);
            for (int i = 0; i < sk_X509_num(authorities); ++i)
                X509_STORE_add_cert(store, sk_X509_value(authorities, i));
            sk_X509_pop_free(authorities, X509_free);
        }
        for (int i = 0; i < sk_X509_num(anchors); ++i)
            X509_STORE_add_cert(store, sk_X509_value(anchors, i));
        return store;
    }
};

ServerTrust::ServerTrust() : impl_(std::make_unique<Impl>()) {}
ServerTrust::~ServerTrust() = default;

std::shared_ptr<ServerTrust> ServerTrust::fromVerificationContext(void* storeContext, const QString& host) {
    auto* context = static_cast<X509_STORE_CTX*>(storeContext);
    std::shared_ptr<ServerTrust> trust(new ServerTrust());
    Impl& impl = *trust->impl_;
    impl.host = host;
    if (X509* leaf = X509_STORE_CTX_get0_cert(context)) {
        X509_up_ref(leaf);
        impl.leaf = leaf;
    }
    if (STACK_OF(X509)* untrusted = X509_STORE_CTX_get0_untrusted(context))
        impl.untrusted = X509_chain_up_ref(untrusted);
    if (X509_STORE* store = X509_STORE_CTX_get0_store(context)) {
        X509_STORE_up_ref(store);
        impl.sessionStore = store;
    }
    return trust;
}

const QString& ServerTrust::host() const {
    return impl_->host;
}

QList<QByteArray> ServerTrust::certificates() const {
    QList<QByteArray> result;
    if (impl_->leaf)
        result.append(derOf(impl_->leaf));
    for (int i = 0; impl_->untrusted && i < sk_X509_num(impl_->untrusted); ++i) {
        X509* certificate = sk_X509_value(impl_->untrusted, i);
        if (X509_cmp(certificate, impl_->leaf) != 0)
            result.append(derOf(certificate));
    }
    return result;
}

void ServerTrust::setAnchorCertificates(const QList<QByteArray>& certificates) {
    sk_X509_pop_free(impl_->anchors, X509_free);
    impl_->anchors = sk_X509_new_null();
    for (const QByteArray& bytes : certificates) {
        if (X509* certificate = certificateFrom(bytes))
            sk_X509_push(impl_->anchors, certificate);
    }
}

void ServerTrust::setAnchorCertificatesOnly(bool only) {
    impl_->anchorsOnly = only;
}

ServerTrust::Result ServerTrust::evaluate() {
    if (!impl_->leaf)
        return Result::Invalid;
    X509_STORE* store = impl_->makeStore();
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    Result result = Result::OtherError;
    if (X509_STORE_CTX_init(context, store, impl_->leaf, impl_->untrusted) == 1) {
        X509_STORE_CTX_set_default(context, "ssl_server");
        X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(context);
        const QByteArray host = impl_->host.toUtf8();
        // An address is matched against the certificate's addresses, a name against its names.
        if (X509_VERIFY_PARAM_set1_ip_asc(parameters, host.constData()) != 1)
            X509_VERIFY_PARAM_set1_host(parameters, host.constData(), size_t(host.size()));
        result = X509_verify_cert(context) == 1 ? Result::Unspecified : Result::RecoverableTrustFailure;
    }
    X509_STORE_CTX_free(context);
    X509_STORE_free(store);
    ERR_clear_error();
    return result;
}

} // namespace platform::http

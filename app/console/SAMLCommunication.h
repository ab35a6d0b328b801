#pragma once

// The advisor's SAML sign-in into the remote-support console, as three HTTP
// exchanges: the console's sign-in page gives the SAML request and the
// identity provider's address; the identity provider turns the request, the
// advisor's single-sign-on ticket and the console's application id into a
// SAML token; the console's assertion consumer turns the token into a launch
// token. Then the console starts signed in with it. One object serves one
// sign-in; its listener hears the launch token or error 802, once.
//
// The service ticket goes only to an identity provider on the environment's
// allow-list (the bundle's "SAMLIdentityProviders" table: "host", at the
// scheme's own port, or "host:port"), over https, or over http to this
// machine in the development environment. A redirect of the identity
// provider or of the assertion consumer is followed off its origin only to
// a host of that list, so that neither the ticket nor the assertion reaches
// another.

#include "app/requestflow/ConsoleSAMLSignIn.h"
#include "platform/Error.h"
#include "platform/http/Request.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace tav {
class TAVHTTPService;
class TAVHTTPServiceRequest;
}

namespace tessera {

class ApplicationMode;

class SAMLCommunication : public std::enable_shared_from_this<SAMLCommunication> {
public:
    using Listener = ConsoleSAMLSignIn::TokenHandler;
    using LaunchCompletion = std::function<void(const platform::OptionalError& error)>;

    // The mode tells whether the application is offline, when nothing is sent.
    static std::shared_ptr<SAMLCommunication> create(std::shared_ptr<const ApplicationMode> mode);
    // Makes this sign-in the console's, for the join coordinator and the
    // console request.
    static void install(std::shared_ptr<const ApplicationMode> mode);

    // Starts the chain off the calling thread; the listener hears once.
    void authenticateAndLaunch(Listener listener);
    void listenWithBlock(Listener listener);
    // Starts the console with the launch token; the completion hears the
    // start's error, 301 without an installed console, or none.
    static void launchWithToken(const QString& token, LaunchCompletion completion);

    static std::optional<QString> decodeStringTo64(const QString& text);
    static QString encodeStringTo64(const QString& text);
    // An identity provider the service ticket may go to in this environment.
    static bool isAllowedIdentityProvider(const QUrl& address);

    QString samlRequest() const { return samlRequest_; }
    QString samlResponse() const { return samlResponse_; }

    // The steps, each started by the one before.
    void getSAMLRequest();
    void getSamlResponseFromIDP(const std::optional<QString>& actionURL);
    void postSamlResponseToSP();

private:
    explicit SAMLCommunication(std::shared_ptr<const ApplicationMode> mode) : mode_(std::move(mode)) {}
    bool isOffline() const;
    using Reply = std::function<void(const std::shared_ptr<tav::TAVHTTPServiceRequest>& request, const platform::OptionalError& error)>;
    // A redirect check decides each redirect of the request off its origin before it is followed.
    void send(const QString& url, qint32 method, const QByteArray& body, const QVariantMap& headers, Reply reply,
              platform::http::Request::RedirectCheck redirectCheck = {});
    void finish(const QString& token, const platform::OptionalError& error);

    std::shared_ptr<tav::TAVHTTPService> service_;
    Listener listener_;
    const std::shared_ptr<const ApplicationMode> mode_;
    QString samlRequest_;
    QString samlResponse_;
    qint64 stepStart_ = 0;
};

} // namespace tessera

#pragma once

// The advisor's SAML sign-in into the remote-support console, which the
// console integration provides. Until it installs its factory every sign-in
// ends with error 802 of the server-response domain.

#include "platform/Error.h"

#include <QString>

#include <functional>
#include <memory>

namespace tessera {

class ConsoleSAMLSignIn {
public:
    // A non-empty launch token and no error, or no token and the error; once.
    using TokenHandler = std::function<void(const QString& token, const platform::OptionalError& error)>;
    using Factory = std::function<std::shared_ptr<ConsoleSAMLSignIn>()>;

    static std::shared_ptr<ConsoleSAMLSignIn> make();
    // Installs the maker of sign-ins; none brings back the failing default.
    static void setFactory(Factory factory);

    virtual ~ConsoleSAMLSignIn();

    // Signs the advisor in, off the calling thread.
    virtual void authenticateAndLaunch(TokenHandler handler);
    // Starts the console signed in with the token.
    virtual void launchWithToken(const QString& token, std::function<void()> completion);

    // Error 802: the sign-in gave no token.
    static platform::Error signInFailedError();
};

} // namespace tessera

#pragma once

// The advisor's SAML sign-in into the remote-support console, which the
// console integration provides. Until it installs its own every sign-in ends
// with error 802 of the server-response domain.

#include "platform/Error.h"

#include <QString>

#include <functional>
#include <memory>

namespace tessera {

class ConsoleSAMLSignIn {
public:
    // A non-empty launch token and no error, or no token and the error; once.
    using TokenHandler = std::function<void(const QString& token, const platform::OptionalError& error)>;
    static std::shared_ptr<ConsoleSAMLSignIn> shared();
    static std::shared_ptr<ConsoleSAMLSignIn> setShared(std::shared_ptr<ConsoleSAMLSignIn> signIn);

    virtual ~ConsoleSAMLSignIn();

    // Signs the advisor in, off the calling thread; sign-ins may overlap.
    virtual void authenticateAndLaunch(TokenHandler handler);
    // Starts the console signed in with the token.
    virtual void launchWithToken(const QString& token, std::function<void()> completion);

    // Error 802: the sign-in gave no token.
    static platform::Error signInFailedError();
};

} // namespace tessera

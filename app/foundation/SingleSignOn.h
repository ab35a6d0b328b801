#pragma once

// Signing the advisor on for a service ticket, as the web-service channel asks
// for one. The sign-in's single-sign-on wrapper (PasswellWrapper) is one; the
// environment hands out the one made for it
// (ApplicationEnvironment::singleSignOn).

#include "platform/Error.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace tessera {

class SingleSignOn {
public:
    // The account name and the service ticket, each none when the client gave
    // none, and an error or none.
    using AuthenticationHandler = std::function<void(const std::optional<QString>& accountName,
                                                     const std::optional<QByteArray>& serviceTicket,
                                                     const platform::OptionalError& error)>;

    virtual ~SingleSignOn() = default;

    // Signs on, for the given user name or the one signed in.
    virtual void authenticateUser(const std::optional<QString>& userName, AuthenticationHandler handler) = 0;
};

} // namespace tessera

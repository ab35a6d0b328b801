#pragma once

// What the foundation asks of the advisor windows, which lie above it: the
// masked customer that the advisor window in front lists for a session. The
// advisor window installs its answer when the application starts (tests
// install it too); without it, no window is asked.

#include <QString>

#include <memory>
#include <optional>

namespace tessera {

class ActiveWindowCustomers {
public:
    // Installed only by app/window, whose advisor window is the only answer;
    // read by the account checks' masked customer (TSUtility).
    static std::shared_ptr<ActiveWindowCustomers> shared();
    static std::shared_ptr<ActiveWindowCustomers> setShared(std::shared_ptr<ActiveWindowCustomers> customers);

    virtual ~ActiveWindowCustomers();

    // The masked identifier that the advisor window in front lists for the
    // session (none when it lists the session without one); `clear` when no
    // advisor window is in front or it does not list the session.
    virtual std::optional<QString> maskedCustomer(const QString& sessionKey, const std::optional<QString>& clear);
};

} // namespace tessera

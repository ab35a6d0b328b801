#pragma once

// What the foundation asks of the advisor windows, which lie above it: the
// masked customer that the advisor window in front lists for a session. The
// application composes the foundation with the advisor window's answer
// (FoundationNeighbours); this base class is the answer of an application
// without advisor windows, which asks no window.

#include <QString>

#include <optional>

namespace tessera {

class ActiveWindowCustomers {
public:
    virtual ~ActiveWindowCustomers();

    // The masked identifier that the advisor window in front lists for the
    // session (none when it lists the session without one); `clear` when no
    // advisor window is in front or it does not list the session.
    virtual std::optional<QString> maskedCustomer(const QString& sessionKey, const std::optional<QString>& clear);
};

} // namespace tessera

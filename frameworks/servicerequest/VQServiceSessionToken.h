#pragma once

#include "VQServiceRequest.h"

#include <QDateTime>

// An application-provided server session: headers sent with every request while
// the token is current, and when it expires.
class VQServiceSessionToken {
public:
    VQServiceHeaders headers;
    QDateTime expiryTime;  // invalid: never expires

    // True only when an expiry time is set and `now` is later than it.
    bool hasExpired(const QDateTime& now) const;
    bool hasExpired() const;
};

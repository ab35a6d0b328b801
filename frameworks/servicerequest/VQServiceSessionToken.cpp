#include "VQServiceSessionToken.h"

bool VQServiceSessionToken::hasExpired(const QDateTime& now) const {
    return expiryTime.isValid() && now > expiryTime;
}

bool VQServiceSessionToken::hasExpired() const {
    return hasExpired(QDateTime::currentDateTimeUtc());
}

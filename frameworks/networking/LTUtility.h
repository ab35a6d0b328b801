#pragma once

#include "platform/Mutex.h"
#include <QList>
#include <QString>
#include <QVariantMap>

#include <mutex>
#include <optional>

// Process list and identifier, the reload of the identity service's cache and
// the phone-number form of a customer identifier.
class LTUtility {
public:
    // The process name of the identity service's daemon, which reloads its cache
    // on SIGUSR1.
    static inline const QString IdentityServiceDaemonName = QStringLiteral("tessera-ixsd");

    // Created once per process, also under concurrent first calls.
    static LTUtility& sharedUtility();

    // Every process, in kernel order: "processID", "processName", and "userID"
    // and "userName" when the user database knows the effective user.
    QList<QVariantMap> getBSDProcessList() const;
    // The first process whose name is exactly `processName`, or -1.
    qint64 getProcessID(const QString& processName) const;
    // Signals the identity daemons of this user with SIGUSR1 through "kill" and
    // waits for it: the raw wait status of "kill" (0 when a daemon was signalled),
    // the error number when it could not be started, 0 when waiting failed.
    // Callers are served one at a time.
    int reloadIXSCache();
    // The number of the framework's phone destination for the text; none for an
    // empty text or an e-mail address.
    std::optional<QString> getPhoneNumberCorvanaIDFromIXSAPI(const QString& text) const;

private:
    LTUtility() = default;
    platform::Mutex reloadLock_;  // one reload at a time: the daemons are signalled once for each
};

#pragma once

// Who is on the other end of a local connection, and the rules a listener
// applies to it.
//
// Every listener refuses peers of another user id (the kernel's SO_PEERCRED
// credentials of the socket). Where the platform would read a signed
// entitlement of the peer, a listener is given PeerRequirements instead: an
// entitlement name and the executables that hold it. A peer holds the
// entitlement when the resolved path of its executable (/proc/<pid>/exe) is one
// of them.

#include "platform/Error.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace platform::ipc {

struct PeerCredentials {
    qint64 processIdentifier = 0;
    unsigned userIdentifier = 0;
    unsigned groupIdentifier = 0;
    // The resolved path of the peer's executable; empty when it could not be
    // read (the process is gone, or it is not ours to inspect).
    QString executablePath;

    // The credentials of the peer of a connected Unix-domain socket.
    static Expected<PeerCredentials> ofSocket(int socketDescriptor);
};

class PeerRequirement {
public:
    PeerRequirement(QString entitlement, QStringList allowedExecutables);

    const QString& entitlement() const { return entitlement_; }
    // The allowed executables, resolved (symbolic links followed) where they exist.
    const QStringList& allowedExecutables() const { return allowedExecutables_; }

    bool isSatisfiedBy(const PeerCredentials& peer) const;

private:
    QString entitlement_;
    QStringList allowedExecutables_;
};

// The first check of every listener: the peer must run as `ownUserId`. Gives an
// EACCES error naming both ids otherwise.
Expected<void> checkPeerUser(const PeerCredentials& peer, unsigned ownUserId);

// The value of an entitlement for a peer, as the platform reports it: true when
// a requirement of that name is satisfied by the peer, absent (an invalid
// QVariant) otherwise.
QVariant entitlementValue(const PeerCredentials& peer, const QList<PeerRequirement>& requirements,
                          const QString& entitlement);

} // namespace platform::ipc

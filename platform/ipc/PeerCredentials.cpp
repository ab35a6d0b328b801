#include "platform/ipc/PeerCredentials.h"

#include "platform/ipc/IpcError.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::ipc {

namespace {

QString resolved(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

// The kernel's own resolved path. A replaced executable reads "<path> (deleted)"
// and so never matches its successor.
QString executableOf(qint64 pid) {
    const QByteArray link = QStringLiteral("/proc/%1/exe").arg(pid).toLatin1();
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link.constData(), target, sizeof(target));
    if (length <= 0 || length == static_cast<ssize_t>(sizeof(target)))
        return {};
    return QFile::decodeName(QByteArray(target, length));
}

} // namespace

Expected<PeerCredentials> PeerCredentials::ofSocket(int socketDescriptor) {
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return systemError(errno, QStringLiteral("The peer's credentials cannot be read"));
    PeerCredentials peer;
    peer.processIdentifier = credentials.pid;
    peer.userIdentifier = credentials.uid;
    peer.groupIdentifier = credentials.gid;
    if (credentials.pid > 0)
        peer.executablePath = executableOf(credentials.pid);
    return peer;
}

PeerRequirement::PeerRequirement(QString entitlement, QStringList allowedExecutables)
    : entitlement_(std::move(entitlement)) {
    for (const QString& path : allowedExecutables)
        allowedExecutables_.append(resolved(path));
}

bool PeerRequirement::isSatisfiedBy(const PeerCredentials& peer) const {
    return !peer.executablePath.isEmpty() && allowedExecutables_.contains(peer.executablePath);
}

Expected<void> checkPeerUser(const PeerCredentials& peer, unsigned ownUserId) {
    if (peer.userIdentifier == ownUserId)
        return {};
    return ipcError(EACCES, QStringLiteral("The peer (process %1) runs as user %2, not as user %3.")
                                .arg(peer.processIdentifier)
                                .arg(peer.userIdentifier)
                                .arg(ownUserId));
}

QVariant entitlementValue(const PeerCredentials& peer, const QList<PeerRequirement>& requirements,
                          const QString& entitlement) {
    for (const PeerRequirement& requirement : requirements) {
        if (requirement.entitlement() == entitlement && requirement.isSatisfiedBy(peer))
            return true;
    }
    return {};
}

} // namespace platform::ipc

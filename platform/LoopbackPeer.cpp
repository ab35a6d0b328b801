#include "platform/LoopbackPeer.h"

#include "platform/PosixError.h"

#include <QFile>
#include <QHostAddress>
#include <QtEndian>

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

Error accessError(const QString& text) {
    return Error(PosixErrorDomain, EACCES, text);
}

// The plain form of an address, so that a mapped IPv4 address equals its IPv4 self.
QHostAddress plain(const QHostAddress& address) {
    bool isIPv4 = false;
    const quint32 v4 = address.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(v4) : address;
}

// "0100007F:1F90": the address as the kernel keeps it (32-bit words in host
// order, so little-endian here) and the port in hexadecimal.
std::optional<std::pair<QHostAddress, quint16>> parseEndpoint(const QByteArray& text) {
    const qsizetype colon = text.indexOf(':');
    if (colon < 0)
        return std::nullopt;
    const QByteArray address = QByteArray::fromHex(text.left(colon));
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok, 16);
    if (!ok || port > 0xffff || (address.size() != 4 && address.size() != 16))
        return std::nullopt;

    quint8 bytes[16];
    for (qsizetype word = 0; word < address.size() / 4; ++word) {
        quint32 value;
        std::memcpy(&value, address.constData() + word * 4, 4);
        qToBigEndian(value, bytes + word * 4);  // host order to network order
    }
    const QHostAddress host = address.size() == 4 ? QHostAddress(qFromBigEndian<quint32>(bytes)) : QHostAddress(bytes);
    return std::pair{plain(host), quint16(port)};
}

bool sameEndpoint(const std::pair<QHostAddress, quint16>& endpoint, const QString& host, quint16 port) {
    return endpoint.second == port && endpoint.first == plain(QHostAddress(host));
}

Expected<QByteArray> readTable(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error(PosixErrorDomain, EIO, QStringLiteral("Cannot read %1").arg(path));
    return file.readAll();
}

} // namespace

namespace {

// The columns of the peer's socket in one table (sl local_address rem_address
// st tx:rx tr:when retrnsmt uid timeout inode ...), or none; an old socket of
// the same ends in TIME_WAIT only when there is no other, and when asked for.
std::optional<QList<QByteArray>> peerRow(const QByteArray& table, const TcpEndpoints& connection, bool withTimeWait) {
    constexpr qsizetype LocalColumn = 1, RemoteColumn = 2, StateColumn = 3, InodeColumn = 9;
    const QByteArray TimeWait = "06";
    std::optional<QList<QByteArray>> waiting;
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> columns = line.simplified().split(' ');
        if (columns.size() <= InodeColumn)
            continue;
        const auto local = parseEndpoint(columns[LocalColumn]);
        const auto remote = parseEndpoint(columns[RemoteColumn]);
        if (!local || !remote)
            continue;
        if (!sameEndpoint(*local, connection.peerHost, connection.peerPort)
            || !sameEndpoint(*remote, connection.localHost, connection.localPort))
            continue;
        if (columns[StateColumn] != TimeWait)
            return columns;
        if (withTimeWait && !waiting)
            waiting = columns;
    }
    return waiting;
}

} // namespace

std::optional<unsigned> socketOwnerInTable(const QByteArray& table, const TcpEndpoints& connection) {
    constexpr qsizetype UidColumn = 7;
    // A socket in TIME_WAIT belongs to nobody any more (the table shows uid 0).
    const auto columns = peerRow(table, connection, false);
    bool ok = false;
    const unsigned uid = columns ? columns->at(UidColumn).toUInt(&ok) : 0;
    return ok ? std::optional(uid) : std::nullopt;
}

std::optional<bool> peerClosedInTable(const QByteArray& table, const TcpEndpoints& connection) {
    constexpr qsizetype StateColumn = 3, InodeColumn = 9;
    const QByteArray Established = "01";
    const auto columns = peerRow(table, connection, true);
    if (!columns)
        return std::nullopt;
    // An open connection is established and held by a process (an inode);
    // a socket its process closed is orphaned (no inode) while the kernel
    // still sends what it held.
    return columns->at(StateColumn) != Established || columns->at(InodeColumn) == "0";
}

bool loopbackPeerHasClosed(const TcpEndpoints& connection) {
    for (const QString& path : {QStringLiteral("/proc/net/tcp"), QStringLiteral("/proc/net/tcp6")}) {
        const auto table = readTable(path);
        if (!table)
            continue;
        if (const auto closed = peerClosedInTable(*table, connection))
            return *closed;
    }
    // Not in the tables at all: gone.
    return true;
}

Expected<unsigned> loopbackPeerUserId(const TcpEndpoints& connection) {
    if (!plain(QHostAddress(connection.peerHost)).isLoopback())
        return accessError(QStringLiteral("The peer %1 is not on this machine").arg(connection.peerHost));
    for (const QString& path : {QStringLiteral("/proc/net/tcp"), QStringLiteral("/proc/net/tcp6")}) {
        const auto table = readTable(path);
        if (!table)
            continue;
        if (const auto owner = socketOwnerInTable(*table, connection))
            return *owner;
    }
    return accessError(QStringLiteral("No socket of this machine is the peer %1:%2")
                           .arg(connection.peerHost)
                           .arg(connection.peerPort));
}

Expected<void> checkLoopbackPeerIsOwnUser(const TcpEndpoints& connection) {
    const auto owner = loopbackPeerUserId(connection);
    if (!owner)
        return owner.error();
    const unsigned own = ::getuid();
    if (*owner != own)
        return accessError(QStringLiteral("The peer runs as user %1, not as user %2").arg(*owner).arg(own));
    return {};
}

} // namespace platform

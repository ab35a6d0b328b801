#pragma once

// Who owns the other end of a TCP connection that arrived over the loopback
// interface: the kernel's socket tables (/proc/net/tcp and /proc/net/tcp6) list
// every socket of this network namespace with the user id of its owner, so the
// peer's socket is the entry whose local end is the connection's remote end and
// whose remote end is the connection's local end. This stands in for the peer
// credentials that Unix-domain sockets carry, for services that must speak TCP.

#include "Error.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

struct TcpEndpoints {
    QString localHost;  // address literals, IPv4-mapped IPv6 read as IPv4
    quint16 localPort = 0;
    QString peerHost;
    quint16 peerPort = 0;
};

// The user id that owns the peer's socket. Fails with EACCES when the peer is
// not on this machine or its socket cannot be found (it closed already).
Expected<unsigned> loopbackPeerUserId(const TcpEndpoints& connection);

// The step behind it, on the text of one socket table (either format).
std::optional<unsigned> socketOwnerInTable(const QByteArray& table, const TcpEndpoints& connection);

// Whether the peer has closed its end: its socket is no longer an open
// connection of a process (the kernel may still be sending what it held,
// behind a backlog the reader has not reached), or is gone from the tables.
bool loopbackPeerHasClosed(const TcpEndpoints& connection);

// The step behind it, on the text of one socket table: none when the table
// has no such socket.
std::optional<bool> peerClosedInTable(const QByteArray& table, const TcpEndpoints& connection);

// The first check of a listener: the peer runs as this process's user. Gives an
// EACCES error naming both ids otherwise.
Expected<void> checkLoopbackPeerIsOwnUser(const TcpEndpoints& connection);

} // namespace platform

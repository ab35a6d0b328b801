#pragma once

#include <QList>
#include <QString>

enum class NetworkProtocol { TCP, UDP };

// A server the connectivity check connects to.
struct NetworkEndpoint {
    QString host;
    int port = 0;
    NetworkProtocol protocol = NetworkProtocol::TCP;

    friend bool operator==(const NetworkEndpoint&, const NetworkEndpoint&) = default;
};

using NetworkEndpointList = QList<NetworkEndpoint>;

#pragma once

#include "NetworkEndpoint.h"
#include "UnifiedLog.h"
#include "tsdSynchronizedArray.h"

#include <QString>

// Checks whether TCP connections can be opened to the servers the system and the
// outside remote-support console depend on, all at once, and writes one line
// per check into the connectivity report.
class tsdConnectivity {
public:
    // The lists come from the tool's settings.
    explicit tsdConnectivity(int connectTimeout);
    tsdConnectivity(int connectTimeout, NetworkEndpointList outpostServers, NetworkEndpointList tesseraServers);

    // Checks every endpoint of both lists, waits for all of them, writes the report.
    void checkConnectivity(const QString& reportPath);

    // "Outpost Servers ==> host:443 ==> connect success ==> true"
    static QString resultLine(const QString& title, const NetworkEndpoint& endpoint, bool success, const QString& outcome);

private:
    class CheckGroup;

    void checkServers(CheckGroup& group, const QString& title, const NetworkEndpointList& servers);

    UnifiedLog log;
    tsdSynchronizedArray<QString> resultarray;
    int connectTimeout;
    NetworkEndpointList outpostServers;
    NetworkEndpointList tesseraServers;
};

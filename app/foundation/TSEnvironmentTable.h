#pragma once

// The environment table: the addresses of the back-end services that depend
// on the environment the application runs in (all but the web service's own,
// which its channel takes from a table of its own). The host of each kind of
// service is a deployment setting, read from the bundle's
// "TSEnvironmentHosts" table; the application delegate fills the current
// values when the application is set up.

#include <QString>

namespace tessera {

struct TSEnvironmentValues {
    QString environmentName;   // kTSEnvironmentName
    QString logServiceURL;     // kTSLogServiceURL
    QString uploadURL;         // kTSUploadURL
    QString speedTestURL;      // kTSSpeedTestURL
    QString serviceHostName;   // kTSServiceHostName
    QString downloadURL;       // kTSDownloadURL
    QString storageHostName;   // kTSStorageHostName
    QString windlassLaunchURL; // kTSWindlassLaunchURL: "%@" for the version, then the job role

    bool operator==(const TSEnvironmentValues&) const = default;
};

// The hosts of each kind: a base address (scheme, host and port, no path)
// for the facades, a host name for the others.
struct TSEnvironmentHosts {
    QString integrationFacade;
    QString acceptanceFacade;
    QString acceptanceServiceHost;
    QString development;
    QString dataCentreFacade;
    QString corporateFacade;
    QString pilotFacade;
    QString testStorageHost;
    QString productionStorageHost;

    // From the bundle's "TSEnvironmentHosts" table; a kind the table lacks
    // stays empty.
    static TSEnvironmentHosts fromBundle();
};

class TSEnvironmentTable {
public:
    // The values of the row for an environment index (0 IT to 5 BRISANE) over
    // the previous ones: an index outside the table keeps every previous
    // value, and the development row keeps the previous link template.
    static TSEnvironmentValues row(int index, const TSEnvironmentHosts& hosts, const TSEnvironmentValues& previous);

    // The current values, empty until the application is set up.
    static TSEnvironmentValues current();
    static void setCurrent(const TSEnvironmentValues& values);
};

} // namespace tessera

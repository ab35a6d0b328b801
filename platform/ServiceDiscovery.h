#pragma once

// Service discovery among the programs of this machine, in place of the
// platform's multicast DNS services: a program publishes a service (type such as
// "_TS<serial>._tcp.", domain "local.", name, port), others browse for a type and
// resolve what they find to a host and a port.
//
// The backend is a folder of records, one small JSON file per published service,
// in the user's runtime folder (platform::Paths; TESSERA_HOME moves it):
//
//   <runtime>/services/<sha1 of "domain\ntype\nname", lower case, hex>.json
//   {"pid": 4242, "processStart": 123456, "token": "<random>", "domain": "local.",
//    "type": "_TS1234._tcp.", "name": "host", "host": "localhost", "port": 50123,
//    "txt": "<base64>"}
//
// "processStart" is the start time of the publishing process (field 22 of
// /proc/<pid>/stat). A record counts only while a process with that pid and that
// start time runs, so the records of dead processes are ignored even when their
// pid has been reused. A live record of the same domain, type and name makes a
// new publication fail with a collision; a dead one is replaced. Browsers poll
// the folder and report services as they come and go.
//
// Failures reach the delegates as the platform's error dictionaries:
// {"NSNetServicesErrorCode": <code>, "NSNetServicesErrorDomain": 10}.

#include "platform/DiscoverableService.h"
#include "platform/ServiceBrowser.h"

#include <QString>
#include <QVariantMap>

namespace platform {

class ServiceDiscovery {
public:
    static inline const QString ErrorCodeKey = QStringLiteral("NSNetServicesErrorCode");
    static inline const QString ErrorDomainKey = QStringLiteral("NSNetServicesErrorDomain");
    // The value under ErrorDomainKey for errors of the discovery service itself.
    static constexpr qint64 NetServicesErrorDomain = 10;

    // The platform's codes.
    enum ErrorCode : qint64 {
        UnknownError = -72000,
        CollisionError = -72001,
        NotFoundError = -72002,
        ActivityInProgress = -72003,
        BadArgumentError = -72004,
        CancelledError = -72005,
        InvalidError = -72006,
        TimeoutError = -72007,
    };

    static inline const QString DefaultDomain = QStringLiteral("local.");
    // The host name that resolved services carry: every service runs here.
    static inline const QString LocalHostName = QStringLiteral("localhost");

    static QVariantMap errorDictionary(ErrorCode code);

    // The folder of the records (not created by this call).
    static QString recordFolder();
    // Withdraws every publication of this process, for a program that ends
    // without destroying them (std::_Exit): its records go with it, also
    // before the readers would see that it has ended.
    static void withdrawAllPublications();
};

} // namespace platform
